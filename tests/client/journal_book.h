#pragma once
// A small downloaded book and local changes of every kind on it, for the
// journal's tests: three groups and five contacts as the service holds them,
// then a new group, a renamed one and a deleted one, a new contact in the new
// group, changed contacts (texts, birthday, user fields, memberships) and a
// deleted one.
#include <memory>

#include "datetime.h"
#include "model.h"

namespace journaltest {

inline TYGroup* downloadedGroup(TYContacts& book, const char* id, const char* name) {
  TYGroup* g = book.AddGroup();
  g->Id = id;
  g->Name = QString::fromUtf8(name);
  g->Updated = 45000.5;
  g->ChangeState = csUnchanged;
  return g;
}

inline TYContact* downloadedContact(TYContacts& book, const char* id, const char* first,
                                    const char* last) {
  TYContact* c = book.AddContact();
  c->Id = id;
  c->FirstName = QString::fromUtf8(first);
  c->LastName = QString::fromUtf8(last);
  c->Phone = QStringLiteral("+49 30 1234");
  c->Prefix = QStringLiteral("Dr.");
  c->FieldIds.Append(QByteArray(id) + "-f1");
  c->FieldIds.Append(QByteArray(id) + "-f2");
  c->Updated = 45100.25;
  c->ChangeState = csUnchanged;
  return c;
}

// The book as a download leaves it: everything unchanged.
inline std::unique_ptr<TYContacts> downloadedBook() {
  auto book = std::make_unique<TYContacts>();
  book->UserGuid = "GUID42";
  book->ConsumerKey = "key-1";
  book->Service.apiHost = "127.0.0.1:8080";
  book->Revision = 17;
  downloadedGroup(*book, "g1", "Family");
  downloadedGroup(*book, "g2", "Work");
  downloadedGroup(*book, "g3", "Club");
  const char* const people[][3] = {{"c1", "Ada", "Lorrimer"},
                                   {"c2", "Alan", "Tolley"},
                                   {"c3", "Grace", "Hobart"},
                                   {"c4", "Edwin", "Dunsmore"},
                                   {"c5", "Barbara", "Lisney"}};
  for (const auto& p : people) downloadedContact(*book, p[0], p[1], p[2]);
  // c1 in Family, c2 in Work and Club, c3 in Club.
  auto member = [&](int contact, const char* group) {
    book->ContactList[size_t(contact)]->Categories.Append(group);
    book->ContactList[size_t(contact)]->LoadedCategories.Append(group);
  };
  member(0, "g1");
  member(1, "g2");
  member(1, "g3");
  member(2, "g3");
  book->ContactList[0]->UserFields.push_back(
      std::make_unique<TYUserField>(TYUserField{QStringLiteral("Pet"), QStringLiteral("Cat")}));
  return book;
}

// Changes of every kind, as the windows make them.
inline void changeEverything(TYContacts& book) {
  TYGroup* added = book.AddGroup();
  added->SetName(QStringLiteral("Friends \u00e4\u00f6\u00fc"));
  book.GroupList[0]->SetName(QStringLiteral("Kin"));  // g1 renamed
  book.GroupList[2]->Delete();                        // g3 deleted: c2, c3 lose it

  TYContact* fresh = book.AddContact();
  fresh->SetFirstName(QStringLiteral("New"));
  fresh->SetLastName(QStringLiteral("Person"));
  fresh->SetEMail(QStringLiteral("new@example.org"));
  fresh->SetBirthday(EncodeDate(1975, 3, 5));
  fresh->SetNotes(QStringLiteral("line one\r\nline two"));
  fresh->AddUserField(QStringLiteral("Shoe size"), QStringLiteral("42"));
  fresh->AddToGroup(*added);
  fresh->AddToGroup(*book.GroupList[1]);

  TYContact* c1 = book.ContactList[0].get();
  c1->SetCity(QStringLiteral("London"));
  c1->SetBirthday(EncodeDate(1815, 12, 10));
  c1->SetUserField(0, QStringLiteral("Pet"), QStringLiteral("Dog"));
  c1->AddToGroup(*added);
  c1->RemoveFromGroup(*book.GroupList[0]);

  book.ContactList[3]->MarkDeleted();  // c4
  // A contact made and deleted before any store sends nothing.
  book.AddContact()->MarkDeleted();
}

}  // namespace journaltest
