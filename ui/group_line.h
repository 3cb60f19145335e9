#pragma once
// Group lines carry their record in a QVariant under a declared type, so that
// what goes in is what comes out: a group, or no group at all.
#include <QListWidgetItem>
#include <QMetaType>

#include "model.h"

Q_DECLARE_METATYPE(TYGroup*)

// The group a list line carries; nullptr for none (or for no line).
inline TYGroup* GroupOfItem(const QListWidgetItem* line, int role) {
  return line ? line->data(role).value<TYGroup*>() : nullptr;
}
inline void SetGroupOfItem(QListWidgetItem& line, int role, TYGroup* group) {
  line.setData(role, QVariant::fromValue(group));
}
