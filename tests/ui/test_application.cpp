// What holds for every window of the application: the names it gives itself
// at start-up, and the error box of the command guard.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <stdexcept>

#include "command_guard.h"
#include "modal_answer.h"

class TestApplication : public QObject {
  Q_OBJECT

 private slots:
  void windowTitlesAreTheCaptions();
  void windowsCarryTheProgramsIcon();
  void errorBoxShowsItsTextAsItIs_data();
  void errorBoxShowsItsTextAsItIs();
};

// A desktop shows a window's caption followed by " — " and the application's
// display name whenever one was set ("Edit contact — Pellucard"). Left unset,
// the display name follows the application name and nothing is added, so the
// dialogs carry exactly their captions.
void TestApplication::windowTitlesAreTheCaptions() {
  SetUpApplication(QStringLiteral("1.2.3"));
  QCOMPARE(QCoreApplication::applicationName(), AppTitle());
  QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.2.3"));
  QCOMPARE(QGuiApplication::applicationDisplayName(), AppTitle());

  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  const QString displayName = QGuiApplication::applicationDisplayName();
  QCoreApplication::setApplicationName(AppTitle());
  QCOMPARE(displayName, QStringLiteral("probe"));  // not set on its own
}

// The icon is the SVG compiled into the program, drawn at every size a desktop
// asks for: a missing resource or SVG library leaves it null or blank.
void TestApplication::windowsCarryTheProgramsIcon() {
  SetUpApplication(QStringLiteral("1.2.3"));
  const QIcon icon = QApplication::windowIcon();
  QVERIFY(!icon.isNull());
  QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.pellucard.Pellucard"));
  for (const int size : {16, 32, 48, 256}) {
    const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    int opaque = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
    QVERIFY2(opaque > size * size / 4, qPrintable(QStringLiteral("%1 px").arg(size)));
    QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);  // the corners stay see-through
  }
}

// Error texts come from outside (the service's status line and answer, curl,
// the records): markup in them is shown as written, never as formatting or as
// a link.
void TestApplication::errorBoxShowsItsTextAsItIs_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("a link") << QStringLiteral(
      "HTTP/1.1 500 <a href=\"file:///etc/passwd\">see the log</a>");
  QTest::newRow("markup") << QStringLiteral("<b>Bold</b> &amp; <i>italic</i>");
  QTest::newRow("plain") << QStringLiteral("Connection refused");
}

void TestApplication::errorBoxShowsItsTextAsItIs() {
  QFETCH(QString, text);
  modal::TWatchdog watchdog;
  QWidget window;
  window.show();
  modal::TMessage seen;
  modal::AcceptNextMessage(&seen);
  const bool ran = RunCommand(&window, [&] { throw std::runtime_error(text.toStdString()); });

  QVERIFY(!ran);
  QCOMPARE(seen.title, QStringLiteral("Pellucard"));
  QCOMPARE(seen.icon, QMessageBox::Critical);
  QCOMPARE(seen.text, text);
  QCOMPARE(seen.format, Qt::PlainText);
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
