/*
 * Keeps the book's records and their pending state. A group or contact saves a copy of its
 * confirmed content as Original, through keepOriginal, just before its first change. MarkModified
 * then moves it from unchanged to modified, and MarkDeleted or Delete marks it deleted. The revert
 * methods use the Original to put everything back and erase records that never had one. A TIdList
 * holds a contact's memberships packed into one byte array, each id as a kHeader-byte length
 * followed by its bytes.
 */
#include "model.h"

#include <algorithm>
#include <utility>

#include "contact_fields.h"
#include "errors.h"
#include "http_client.h"
#include "member_values.h"
#include "signing.h"

namespace {
// Every code unit at or below 32 counts as blank, control characters included; non-ASCII spaces do
// not.
bool isBlankChar(QChar c) {
  return c.unicode() <= 32;
}

// IsLocalId looks for this marker, so it tells apart the ids newRecordId makes here from ids that
// carry no marker.
const char* const kLocalIdMarker = "REFID";

QByteArray newRecordId() {
  return kLocalIdMarker + MakeNonce();
}

// As the user sees a field: memberships are a set.
template <typename T>
bool sameField(const T& a, const T& b) {
  // The generic case defers to SameMemberValue; the TIdList overload below compares memberships as
  // a set, ignoring order.
  return SameMemberValue(a, b);
}
bool sameField(const TIdList& a, const TIdList& b) {
  return a.SameIds(b);
}
// Each text field named in kContactTextFields is compared exactly, letter case included.
bool sameTexts(const TYContact& a, const TYContact& b) {
  return std::all_of(
      kContactTextFields.begin(), kContactTextFields.end(),
      [&](const TContactTextField& field) { return a.*field.member == b.*field.member; });
}
}  // namespace

bool TIdList::SameIds(const TIdList& other) const {
  // Lists of different lengths can never match, so the sorting below runs only for equal counts.
  if (count_ != other.count_) return false;
  // Each id as often in one list as in the other: {A, A} is not {A, B}.
  const auto sorted = [](const TIdList& list) {
    // Each id is lower-cased before sorting, so {"Ab", "c"} and {"C", "ab"} both become ["ab",
    // "c"] and compare equal.
    std::vector<QByteArray> ids;
    ids.reserve(size_t(list.count_));
    for (const QByteArrayView id : list) ids.push_back(id.toByteArray().toLower());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  return sorted(*this) == sorted(other);
}

// The marker may stand anywhere in the id and is matched with its letter case.
bool IsLocalId(QByteArrayView id) {
  return id.contains(kLocalIdMarker);
}

// ---------------------------------------------------------------- helpers

bool IsBlank(const QString& text) {
  // An empty text is blank too, because all_of holds on an empty range.
  return std::all_of(text.begin(), text.end(), isBlankChar);
}

QString TrimBlanks(const QString& text) {
  // Example: "  ab \t" gives first 2 and last 4, hence "ab"; an all-blank text stops with first
  // equal to last and gives an empty text.
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && isBlankChar(text[first])) ++first;
  while (last > first && isBlankChar(text[last - 1])) --last;
  return text.mid(first, last - first);
}

int CompareUserFields(const TYUserField& a, const TYUserField& b) {
  // Name and value are joined before the locale-aware comparison, so ("a", "bc") and ("ab", "c")
  // compare equal.
  return QString::localeAwareCompare(a.Name + a.Value, b.Name + b.Value);
}

const char* TIdList::entry(qsizetype index) const {
  // Entries have different lengths, so reaching entry n walks past the n entries before it, each
  // kHeader plus its length.
  CheckListIndex(index, count_);
  const char* at = packed_.constData();
  for (; index > 0; --index) at += kHeader + lengthAt(at);
  return at;
}

QByteArray TIdList::operator[](qsizetype index) const {
  // Returns a copy of the id's bytes, without the length header.
  const char* at = entry(index);
  return QByteArray(at + kHeader, lengthAt(at));
}

// Finds the first entry of the same length whose bytes match regardless of letter case; -1 when
// none does.
qsizetype TIdList::IndexOf(QByteArrayView id) const {
  const char* at = packed_.constData();
  for (qsizetype i = 0; i < count_; ++i) {
    const qsizetype length = lengthAt(at);
    if (length == id.size() && qstrnicmp(at + kHeader, length, id.data(), id.size()) == 0) return i;
    at += kHeader + length;
  }
  return -1;
}

QList<QByteArray> TIdList::Items() const {
  QList<QByteArray> items;
  items.reserve(count_);
  for (const QByteArrayView id : *this) items.append(id.toByteArray());
  return items;
}

void TIdList::Append(QByteArrayView id) {
  // One resize and two copies: QByteArray::append is far slower for pieces
  // this small, and a download appends a dozen ids per contact.
  const Length length = Length(id.size());
  // The length goes in first, copied as kHeader raw bytes, then the id; an empty id gets only its
  // header.
  const qsizetype at = packed_.size();
  packed_.resize(at + kHeader + id.size());
  char* const to = packed_.data() + at;
  std::memcpy(to, &length, kHeader);
  if (!id.isEmpty()) std::memcpy(to + kHeader, id.data(), size_t(id.size()));
  ++count_;
}

void TIdList::RemoveAt(qsizetype index) {
  // Removes the entry's header and bytes in one step, so later entries move up and stay readable.
  const char* at = entry(index);
  packed_.remove(at - packed_.constData(), kHeader + lengthAt(at));
  --count_;
}

// ---------------------------------------------------------------- TYGroup

TYGroup::TYGroup(TYContacts* owner) : Owner(owner), Id(newRecordId()) {
  // A new group gets a fresh local id, and Created and Updated share one timestamp.
  Created = NowDateTime();
  Updated = Created;
}

void TYGroup::keepOriginal() {
  // Saves the state only once, while the group is unchanged and has none: later changes keep the
  // first saved name, which RevertGroup restores.
  if (ChangeState == csUnchanged && !Original) Original = Confirmed{Name, Updated};
}

void TYGroup::SetName(const QString& name) {
  // Setting the same name returns early, so the group gets neither an Original nor the modified
  // state.
  if (name == Name) return;
  keepOriginal();
  Name = name;
  MarkModified();
}

void TYGroup::MarkModified() {
  keepOriginal();
  // New and deleted groups keep their state; Updated takes the current time in every case.
  if (ChangeState == csUnchanged) ChangeState = csModified;
  Updated = NowDateTime();
}

void TYGroup::Delete() {
  // Before the group is marked deleted, each member in the owning book loses the membership (which
  // marks that contact modified), and its id goes into DeletedFrom so RevertGroup can give the
  // membership back.
  keepOriginal();
  if (Owner) {
    for (const auto& contact : Owner->ContactList)
      if (contact->InGroup(*this)) {
        DeletedFrom.append(contact->Id);
        contact->RemoveFromGroup(*this);
      }
  }
  ChangeState = csDeleted;
}

// ---------------------------------------------------------------- TYContact

TYContact::TYContact(TYContacts* owner) : Owner(owner), Id(newRecordId()) {
  // Like a new group: a fresh local id and one timestamp for Created and Updated.
  Created = NowDateTime();
  Updated = Created;
}

// Takes no id and no timestamps; keepOriginal builds the saved copy with it.
TYContact::TYContact(TYContacts* owner, Unread) : Owner(owner) {}

void TYContact::TakeContentOf(TYContact& other) {
  // Moves every member whose role is not local, the text fields one by one as kContactTextFields
  // lists them.
  ForEachContactMember([&](const auto& entry) {
    if constexpr (kIsTexts<decltype(entry)>) {
      for (const TContactTextField& field : kContactTextFields)
        this->*field.member = std::move(other.*field.member);
    } else if constexpr (kRoleOf<decltype(entry)> != TMemberRole::local) {
      this->*entry.member = std::move(other.*entry.member);
    }
  });
}

void TYContact::keepOriginal() {
  // A record that is already pending, or already has its copy, keeps the copy it has.
  if (ChangeState != csUnchanged || Original) return;
  Original = std::make_unique<TYContact>(Owner, Unread{});
  Original->copyContentFrom(*this);
}

void TYContact::copyContentFrom(const TYContact& other) {
  // Copies every member whose role is not local and leaves local members as they are.
  ForEachContactMember([&](const auto& entry) {
    if constexpr (kIsTexts<decltype(entry)>) {
      for (const TContactTextField& field : kContactTextFields)
        this->*field.member = other.*field.member;
    } else if constexpr (kRoleOf<decltype(entry)> != TMemberRole::local) {
      CopyMemberValue(this->*entry.member, other.*entry.member);
    }
  });
}

void TYContact::assign(QString TYContact::*field, const QString& value) {
  // An equal value returns before keepOriginal, so assigning the same text leaves a confirmed
  // contact unchanged.
  if (this->*field == value) return;
  keepOriginal();
  this->*field = value;
  MarkModified();
}

void TYContact::SetFirstName(const QString& value) {
  // Each text setter below goes through assign with its own member.
  assign(&TYContact::FirstName, value);
}
void TYContact::SetLastName(const QString& value) {
  assign(&TYContact::LastName, value);
}
void TYContact::SetMiddleName(const QString& value) {
  assign(&TYContact::MiddleName, value);
}
void TYContact::SetMobile(const QString& value) {
  assign(&TYContact::Mobile, value);
}
void TYContact::SetPhone(const QString& value) {
  assign(&TYContact::Phone, value);
}
void TYContact::SetEMail(const QString& value) {
  assign(&TYContact::EMail, value);
}
void TYContact::SetAddress(const QString& value) {
  assign(&TYContact::Address, value);
}
void TYContact::SetCity(const QString& value) {
  assign(&TYContact::City, value);
}
void TYContact::SetState(const QString& value) {
  assign(&TYContact::State, value);
}
void TYContact::SetCountry(const QString& value) {
  assign(&TYContact::Country, value);
}
void TYContact::SetPostal(const QString& value) {
  assign(&TYContact::Postal, value);
}
void TYContact::SetBusMobile(const QString& value) {
  assign(&TYContact::BusMobile, value);
}
void TYContact::SetBusAddress(const QString& value) {
  assign(&TYContact::BusAddress, value);
}
void TYContact::SetBusCountry(const QString& value) {
  assign(&TYContact::BusCountry, value);
}
void TYContact::SetCompany(const QString& value) {
  assign(&TYContact::Company, value);
}
void TYContact::SetBusCity(const QString& value) {
  assign(&TYContact::BusCity, value);
}
void TYContact::SetBusFax(const QString& value) {
  assign(&TYContact::BusFax, value);
}
void TYContact::SetBusState(const QString& value) {
  assign(&TYContact::BusState, value);
}
void TYContact::SetJobTitle(const QString& value) {
  assign(&TYContact::JobTitle, value);
}
void TYContact::SetBusPhone(const QString& value) {
  assign(&TYContact::BusPhone, value);
}
void TYContact::SetBusPostal(const QString& value) {
  assign(&TYContact::BusPostal, value);
}
void TYContact::SetBusEMail(const QString& value) {
  assign(&TYContact::BusEMail, value);
}
void TYContact::SetBusWebPage(const QString& value) {
  assign(&TYContact::BusWebPage, value);
}
void TYContact::SetICQ(const QString& value) {
  assign(&TYContact::ICQ, value);
}
void TYContact::SetWebPage(const QString& value) {
  assign(&TYContact::WebPage, value);
}
void TYContact::SetMSN(const QString& value) {
  assign(&TYContact::MSN, value);
}
void TYContact::SetNotes(const QString& value) {
  assign(&TYContact::Notes, value);
}

void TYContact::SetBirthday(TDateTime value) {
  // Same steps as assign: an equal value changes nothing; otherwise the Original is saved first,
  // then the value is set and the contact marked modified.
  if (value == Birthday) return;
  keepOriginal();
  Birthday = value;
  MarkModified();
}

void TYContact::MarkModified() {
  keepOriginal();
  if (ChangeState == csUnchanged) ChangeState = csModified;
  Updated = NowDateTime();
}

void TYContact::MarkDeleted() {
  // Any state becomes deleted, a new contact's included; Updated keeps its value.
  keepOriginal();
  ChangeState = csDeleted;
}

bool TYContact::InGroup(const TYGroup& group) const {
  return Categories.Contains(group.Id);
}

void TYContact::AddToGroup(const TYGroup& group) {
  // An existing membership returns early, so the id never goes into Categories twice this way.
  if (InGroup(group)) return;
  keepOriginal();
  Categories.Append(group.Id);
  MarkModified();
}

void TYContact::RemoveFromGroup(const TYGroup& group) {
  // Only the first matching entry goes; a missing membership changes nothing.
  const qsizetype index = Categories.IndexOf(group.Id);
  if (index < 0) return;
  keepOriginal();
  Categories.RemoveAt(index);
  MarkModified();
}

QString TYContact::DisplayName() const {
  // One allocation: the joined name is trimmed where it is.
  QString name;
  // Example: FirstName "" and LastName "Doe" join to " Doe", and the leading blank is removed to
  // give "Doe"; two empty names give "".
  name.reserve(FirstName.size() + 1 + LastName.size());
  name.append(FirstName).append(QLatin1Char(' ')).append(LastName);
  qsizetype last = name.size();
  while (last > 0 && isBlankChar(name[last - 1])) --last;
  name.truncate(last);
  qsizetype first = 0;
  while (first < last && isBlankChar(name[first])) ++first;
  if (first > 0) name.remove(0, first);
  return name;
}

int TYContact::AddUserField(const QString& name, const QString& value) {
  // A blank name or value adds nothing and returns -1.
  if (IsBlank(name) || IsBlank(value)) return -1;
  // The number returned is the field count before adding. The stable sort then orders the fields
  // by CompareUserFields, and equal fields keep the order they were added in.
  const int position = UserFieldCount();
  keepOriginal();
  UserFields.push_back(std::make_unique<TYUserField>(TYUserField{name, value}));
  std::stable_sort(UserFields.begin(), UserFields.end(),
                   [](const auto& a, const auto& b) { return CompareUserFields(*a, *b) < 0; });
  MarkModified();
  return position;
}

void TYContact::SetUserField(int index, const QString& name, const QString& value) {
  CheckListIndex(index, UserFieldCount());
  // A blank name or value deletes the field instead of storing it; the fields are not sorted again
  // afterwards.
  if (IsBlank(name) || IsBlank(value)) {
    DeleteUserField(index);
    return;
  }
  keepOriginal();
  TYUserField& field = *UserFields[static_cast<size_t>(index)];
  field.Name = name;
  field.Value = value;
  MarkModified();
}

void TYContact::DeleteUserField(int index) {
  CheckListIndex(index, UserFieldCount());
  keepOriginal();
  UserFields.erase(UserFields.begin() + index);
  MarkModified();
}

void TYContact::ClearUserFields() {
  // Deleting from the end keeps the lower indexes valid; the final MarkModified marks the contact
  // even when there were no fields.
  for (int i = UserFieldCount() - 1; i >= 0; --i) DeleteUserField(i);
  MarkModified();
}

TYUserField TYContact::GetUserField(int index) const {
  CheckListIndex(index, UserFieldCount());
  return *UserFields[static_cast<size_t>(index)];
}

// Compares the texts and only the members whose role is field, with TIdList members compared as
// sets; SameContent below compares every member whose role is not local.
bool TYContact::SameFields(const TYContact& o) const {
  bool same = true;
  ForEachContactMember([&](const auto& entry) {
    if constexpr (kIsTexts<decltype(entry)>) {
      same = same && sameTexts(*this, o);
    } else if constexpr (kRoleOf<decltype(entry)> == TMemberRole::field) {
      same = same && sameField(this->*entry.member, o.*entry.member);
    }
  });
  return same;
}

bool TYContact::SameContent(const TYContact& o) const {
  bool same = true;
  ForEachContactMember([&](const auto& entry) {
    if constexpr (kIsTexts<decltype(entry)>) {
      same = same && sameTexts(*this, o);
    } else if constexpr (kRoleOf<decltype(entry)> != TMemberRole::local) {
      same = same && SameMemberValue(this->*entry.member, o.*entry.member);
    }
  });
  return same;
}

// ---------------------------------------------------------------- TYContacts

TYContacts::TYContacts() : HTTP(std::make_unique<THttpClient>()) {}

// Out of line: THttpClient is complete here. Its destructor closes the
// connections.
TYContacts::~TYContacts() = default;

TYGroup* TYContacts::AddGroup() {
  // The book owns each record through a unique_ptr, so the pointer returned stays valid while
  // other records are added, until this one is erased.
  GroupList.push_back(std::make_unique<TYGroup>(this));
  return GroupList.back().get();
}

TYContact* TYContacts::AddContact() {
  ContactList.push_back(std::make_unique<TYContact>(this));
  return ContactList.back().get();
}

// Counts every record that is not unchanged, deleted ones included.
int TYContacts::PendingChangeCount() const {
  auto pending = [](const auto& list) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [](const auto& record) {
      return record->ChangeState != csUnchanged;
    }));
  };
  return pending(GroupList) + pending(ContactList);
}

TYGroup* TYContacts::GetGroup(int index) const {
  CheckListIndex(index, GroupCount());
  return GroupList[static_cast<size_t>(index)].get();
}

TYContact* TYContacts::GetContact(int index) const {
  CheckListIndex(index, ContactCount());
  return ContactList[static_cast<size_t>(index)].get();
}

namespace {

template <typename Record>
void eraseRecord(std::vector<std::unique_ptr<Record>>& list, const Record* record) {
  // Finds the record by pointer; a record not in the list is left alone, while erasing one
  // destroys it.
  const auto at = std::find_if(list.begin(), list.end(),
                               [record](const auto& entry) { return entry.get() == record; });
  if (at != list.end()) list.erase(at);
}

// The pending records of a list, as plain pointers that outlive changes of
// the list.
template <typename Record>
std::vector<Record*> pendingRecords(const std::vector<std::unique_ptr<Record>>& list) {
  // The pointers are collected first because RevertContact and RevertGroup may erase entries of
  // the list the loop would otherwise walk.
  std::vector<Record*> pending;
  for (const auto& record : list)
    if (record->ChangeState != csUnchanged) pending.push_back(record.get());
  return pending;
}

}  // namespace

void TYContacts::RevertContact(TYContact* contact) {
  if (contact->ChangeState == csUnchanged) return;
  // A contact without an Original has no confirmed state to return to, so it is erased, and the
  // caller's pointer must not be used afterwards.
  if (!contact->Original) {
    eraseRecord(ContactList, contact);
    return;
  }
  // The Original is moved out, so the contact holds no saved copy once its content is restored.
  std::unique_ptr<TYContact> original = std::move(contact->Original);
  contact->copyContentFrom(*original);
  // A group deleted since takes its members with it, as its deletion did;
  // the contact keeps that change pending.
  for (const auto& group : GroupList) {
    if (group->ChangeState == csDeleted && contact->InGroup(*group))
      contact->RemoveFromGroup(*group);
  }
}

void TYContacts::RevertGroup(TYGroup* group) {
  if (group->ChangeState == csUnchanged) return;
  const QByteArray id = group->Id;
  // Contacts whose memberships come back to what the service holds settle.
  auto settleIfOriginal = [this](TYContact& contact) {
    // A modified contact whose fields now equal its Original is reverted as a whole, so it stops
    // counting as pending.
    if (contact.Original && contact.ChangeState == csModified &&
        contact.SameFields(*contact.Original))
      RevertContact(&contact);
  };
  if (!group->Original) {
    // A group without an Original is erased. Its id leaves each contact's Categories through
    // RemoveAt directly, which marks no contact modified.
    for (const auto& contact : ContactList) {
      const qsizetype index = contact->Categories.IndexOf(id);
      if (index < 0) continue;
      contact->Categories.RemoveAt(index);
      settleIfOriginal(*contact);
    }
    eraseRecord(GroupList, group);
    return;
  }
  const bool wasDeleted = group->ChangeState == csDeleted;
  // DeletedFrom is emptied here and kept only for the loop below.
  const QList<QByteArray> deletedFrom = std::exchange(group->DeletedFrom, {});
  group->Name = group->Original->Name;
  group->Updated = group->Original->Updated;
  group->ChangeState = csUnchanged;
  group->Original.reset();
  if (!wasDeleted) return;
  // Back to the members the service knows and to those the deletion took it
  // from (new contacts, memberships added before it) unless they were
  // reverted since.
  for (const auto& contact : ContactList) {
    // Deleted contacts and contacts already holding the id are skipped, so no membership is added
    // twice.
    if (contact->ChangeState == csDeleted || contact->Categories.Contains(id)) continue;
    const bool memberOnTheService = contact->Original && contact->Original->Categories.Contains(id);
    const bool takenByTheDeletion =
        contact->ChangeState != csUnchanged && deletedFrom.contains(contact->Id);
    if (!memberOnTheService && !takenByTheDeletion) continue;
    // Appended directly rather than through AddToGroup, so the contact is not marked modified;
    // settleIfOriginal then reverts it if nothing else differs.
    contact->Categories.Append(id);
    settleIfOriginal(*contact);
  }
}

void TYContacts::RevertAll() {
  // Contacts first: a contact keeps the loss of a deleted group's membership
  // until the group itself comes back, which settles it.
  for (TYContact* contact : pendingRecords(ContactList)) RevertContact(contact);
  // Runs over its own snapshot, taken after the contacts were reverted, because RevertGroup may
  // erase groups.
  for (TYGroup* group : pendingRecords(GroupList)) RevertGroup(group);
}
