/*
 * Builds the icons and tooltip texts that mark a record's change state in the lists. make draws
 * one 12-pixel icon from a colour and a ring flag, and stateColour picks the colour for each
 * pending state. RecordStateIcon keeps every variant in static arrays so each is drawn once. Both
 * public functions ask ShowsRefused whether the refused-store mark applies.
 */
#include "record_marks.h"

#include <QColor>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

namespace {

// An invalid colour leaves the pixmap fully transparent, so an unchanged record still gets an icon
// of the same size and its text stays aligned. With ringed, a white disc with a 2-pixel red ring
// sits under a smaller 5-pixel dot instead of the 8-pixel one.
QIcon make(const QColor& colour, bool ringed) {
  QPixmap picture(12, 12);
  picture.fill(Qt::transparent);
  if (colour.isValid()) {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (ringed) {
      painter.setPen(QPen(QColor(0xc0, 0x10, 0x10), 2));
      painter.setBrush(Qt::white);
      painter.drawEllipse(QRectF(1, 1, 10, 10));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(ringed ? QRectF(3.5, 3.5, 5, 5) : QRectF(2, 2, 8, 8));
  }
  return QIcon(picture);
}

// Any state other than the three pending ones yields an invalid QColor, which make turns into the
// blank icon.
QColor stateColour(::ChangeState state) {
  switch (state) {
    case csNew:
      return QColor(0x2e, 0x9d, 0x3a);
    case csModified:
      return QColor(0xd9, 0x8a, 0x00);
    case csDeleted:
      return QColor(0xc0, 0x30, 0x30);
    default:
      return QColor();
  }
}

}  // namespace

// The arrays are built on the first call and shared by every later call. Entry 0 is the blank icon
// in both arrays.
QIcon RecordStateIcon(::ChangeState state, bool storeRefused) {
  static const QIcon plain[] = {make(QColor(), false), make(stateColour(csNew), false),
                                make(stateColour(csModified), false),
                                make(stateColour(csDeleted), false)};
  static const QIcon refused[] = {make(QColor(), false), make(stateColour(csNew), true),
                                  make(stateColour(csModified), true),
                                  make(stateColour(csDeleted), true)};
  // A state value above 3 falls back to entry 0, the blank icon.
  const int index = int(state) <= 3 ? int(state) : 0;
  return ShowsRefused(state, storeRefused) ? refused[index] : plain[index];
}

// Any state other than the three pending ones returns empty before the refusal note is considered,
// so a stale refusal flag on an unchanged record never produces a tooltip.
QString RecordStateText(::ChangeState state, bool storeRefused) {
  QString text;
  switch (state) {
    case csNew:
      text = QCoreApplication::translate("RecordMarks", "New, not stored yet");
      break;
    case csModified:
      text = QCoreApplication::translate("RecordMarks", "Changed, not stored yet");
      break;
    case csDeleted:
      text = QCoreApplication::translate("RecordMarks", "Deleted, not stored yet");
      break;
    default:
      return {};
  }
  // The refusal note goes on its own line under the state text.
  if (ShowsRefused(state, storeRefused))
    text += QLatin1Char('\n') +
            QCoreApplication::translate("RecordMarks",
                                        "The service did not accept this change at the last "
                                        "store. It is kept and will be sent again with the next "
                                        "store, unless you revert it.");
  return text;
}
