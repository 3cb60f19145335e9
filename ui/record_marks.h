#pragma once
// How the lists mark a record's change state: a coloured dot for new,
// changed and deleted records, a ringed one for a change the service refused
// at the last store (TYContact::StoreRefused, TYGroup::StoreRefused), and the
// tooltip that says so.
#include <QIcon>
#include <QString>

#include "model.h"

// Whether the mark of a refused change shows: only while the record is pending.
inline bool ShowsRefused(::ChangeState state, bool storeRefused) {
  return storeRefused && state != csUnchanged;
}
QIcon RecordStateIcon(::ChangeState state, bool storeRefused);
// Empty for an unchanged record.
QString RecordStateText(::ChangeState state, bool storeRefused);
