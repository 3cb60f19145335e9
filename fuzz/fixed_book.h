#pragma once
// The address book that fuzz_change_results reconciles, and whose upload to
// the local contacts service gave that target's seed answers: the groups and
// contacts with the ids 1, 2 and 3 as downloaded, then one pending change of
// every kind.
#include "model.h"

namespace fuzzbook {

// Bare downloaded records with the ids 1 to 3, for a book without a service.
inline void AddDownloadedRecords(TYContacts& book) {
  for (const char* id : {"1", "2", "3"}) {
    TYGroup* group = book.AddGroup();
    group->Id = id;
    group->Name = QStringLiteral("Group ") + QLatin1String(id);
    group->ChangeState = csUnchanged;
    TYContact* contact = book.AddContact();
    contact->Id = id;
    contact->FirstName = QStringLiteral("Contact ") + QLatin1String(id);
    contact->ChangeState = csUnchanged;
  }
}

template <typename Record>
Record* FindById(const std::vector<std::unique_ptr<Record>>& list, const QByteArray& id) {
  for (const auto& record : list)
    if (record->Id == id) return record.get();
  return nullptr;
}

// Group 1 and contact 1 stay unchanged; 2 is changed, 3 deleted; a new group
// and a new contact arrive, and one more of each is created and deleted again.
// Returns false when the book lacks one of the records 1 to 3.
inline bool MakePendingChanges(TYContacts& book) {
  TYGroup* g[3];
  TYContact* c[3];
  for (int i = 0; i < 3; ++i) {
    const QByteArray id = QByteArray::number(i + 1);
    g[i] = FindById(book.GroupList, id);
    c[i] = FindById(book.ContactList, id);
    if (!g[i] || !c[i]) return false;
  }
  TYGroup* added = book.AddGroup();
  added->Id = "REFIDFUZZG1";
  added->Name = QStringLiteral("Climbing");
  TYGroup* dropped = book.AddGroup();
  dropped->Id = "REFIDFUZZG2";
  dropped->Name = QStringLiteral("Never stored");
  g[1]->SetName(QStringLiteral("Renamed group"));
  c[1]->SetFirstName(QStringLiteral("Renamed"));
  c[1]->SetMobile(QStringLiteral("+49 151 0000000"));
  c[1]->AddToGroup(*added);
  TYContact* fresh = book.AddContact();
  fresh->Id = "REFIDFUZZC1";
  fresh->FirstName = QStringLiteral("Ada");
  fresh->LastName = QStringLiteral("Berg");
  fresh->EMail = QStringLiteral("ada.berg@example.org");
  fresh->AddUserField(QStringLiteral("Hobby"), QStringLiteral("chess"));
  fresh->AddToGroup(*g[0]);
  fresh->AddToGroup(*added);
  TYContact* gone = book.AddContact();
  gone->Id = "REFIDFUZZC2";
  gone->FirstName = QStringLiteral("Never stored");
  gone->MarkDeleted();
  dropped->Delete();
  c[2]->MarkDeleted();
  g[2]->Delete();
  return true;
}

}  // namespace fuzzbook
