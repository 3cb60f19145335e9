// A journal taken back after a restart: its records as a book of their own
// (mine, for the merge with the fresh download) and their times of change.
#include <QHash>
#include <memory>
#include <type_traits>

#include "contact_fields.h"
#include "journal.h"
#include "model.h"

// ---------------------------------------------------------------- applying

namespace {

// Every member of a journalled contact (kContactMembers, this program's
// notes included) into a record of the book.
void copyJournalled(TYContact& to, const TYContact& from) {
  // The texts entry stands for the whole table, so one branch copies every text of
  // kContactTextFields; any other member is assigned plainly unless it is a user-field list.
  ForEachContactMember([&](const auto& entry) {
    using Entry = std::decay_t<decltype(entry)>;
    if constexpr (kIsTexts<Entry>) {
      for (const TContactTextField& field : kContactTextFields)
        to.*field.member = from.*field.member;
    } else if constexpr (std::is_same_v<typename Entry::Type, TUserFieldList>) {
      // User fields are held through unique_ptr, so each one is copied into a new TYUserField; the
      // target list is cleared first, so copying onto a filled record replaces its fields rather
      // than appending.
      TUserFieldList& fields = to.*entry.member;
      fields.clear();
      fields.reserve((from.*entry.member).size());
      for (const auto& field : from.*entry.member)
        fields.push_back(std::make_unique<TYUserField>(*field));
    } else {
      to.*entry.member = from.*entry.member;
    }
  });
}

QByteArray stampKey(bool group, QByteArrayView id) {
  // The prefix keeps a group and a contact with the same id apart, and lowering the case makes ids
  // that differ only in letter case share one key, e.g. group "AB1" gives "gab1".
  return (group ? QByteArrayLiteral("g") : QByteArrayLiteral("c")) + id.toByteArray().toLower();
}

}  // namespace

// Contacts and their Originals are built with this book as owner and filled member by member, and
// groups come from AddGroup with every journalled field set, Original and SentName included.
std::unique_ptr<TYContacts> JournalBook(const TJournal& journal) {
  auto book = std::make_unique<TYContacts>();
  book->UserGuid = journal.Account.UserGuid;
  book->ConsumerKey = journal.Account.ConsumerKey;
  book->Service.apiHost = journal.Account.ApiHost;
  book->Revision = journal.Revision;
  book->GroupList.reserve(journal.Groups.size());
  for (const TJournalGroup& journalled : journal.Groups) {
    TYGroup* group = book->AddGroup();
    group->Id = journalled.Id;
    group->Name = journalled.Name;
    group->Created = journalled.Created;
    group->Updated = journalled.Updated;
    group->ChangeState = journalled.ChangeState;
    group->Original = journalled.Original;
    group->SentName = journalled.SentName;
  }
  book->ContactList.reserve(journal.Contacts.size());
  for (const TJournalContact& journalled : journal.Contacts) {
    auto contact = std::make_unique<TYContact>(book.get(), TYContact::Unread{});
    copyJournalled(*contact, *journalled.Record);
    // A null Original marks a new record, so a base is made only when the journal holds one.
    if (journalled.Original) {
      contact->Original = std::make_unique<TYContact>(book.get(), TYContact::Unread{});
      copyJournalled(*contact->Original, *journalled.Original);
    }
    book->ContactList.push_back(std::move(contact));
  }
  return book;
}

TMergeOptions JournalMergeOptions(const TJournal& journal) {
  TMergeOptions options;
  options.outcomeUnknown = journal.StoreOutcomeUnknown;
  return options;
}

int StampJournalRecords(const TJournal& journal, const TYContacts& book, TChangeStamps& stamps) {
  // With a repeated id, the later entry's time wins, since insert replaces.
  QHash<QByteArray, qint64> times;
  times.reserve(qsizetype(journal.Count()));
  for (const TJournalGroup& group : journal.Groups)
    times.insert(stampKey(true, group.Id), group.ChangedAt);
  for (const TJournalContact& contact : journal.Contacts)
    times.insert(stampKey(false, contact.Record->Id), contact.ChangedAt);
  // Only book records that IsJournalled accepts are counted and seeded; a pending record the
  // journal does not hold gets no seed, so the next Stamp sees it as new and stamps it then.
  int pending = 0;
  for (const auto& group : book.GroupList) {
    if (!IsJournalled(*group)) continue;
    ++pending;
    if (const auto at = times.constFind(stampKey(true, group->Id)); at != times.cend())
      stamps.Seed(true, group->Id, group->ChangeState, group->Updated, *at);
  }
  for (const auto& contact : book.ContactList) {
    if (!IsJournalled(*contact)) continue;
    ++pending;
    if (const auto at = times.constFind(stampKey(false, contact->Id)); at != times.cend())
      stamps.Seed(false, contact->Id, contact->ChangeState, contact->Updated, *at);
  }
  return pending;
}
