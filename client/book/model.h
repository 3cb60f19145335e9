#pragma once
// The in-memory address book: the container TYContacts with the session state
// and two owning lists, groups (TYGroup) and contacts (TYContact), each record
// with a change state that the editing operations keep current.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "datetime.h"
#include "service_session.h"

class THttpClient;
class TYContacts;
struct TReadingContext;

enum ChangeState : std::uint8_t {
  csUnchanged = 0,  // as downloaded, or as confirmed by the last upload
  csNew = 1,        // created locally, not yet known to the service
  csModified = 2,   // downloaded record changed locally
  csDeleted = 3,    // marked for deletion; stays in its list until the upload removes it
};

// A plain list of 8-bit ids that keeps order and duplicates and looks entries
// up without regard to letter case. The ids stand one after another in one
// byte array, each behind its length: a contact holds three of these lists
// with a dozen short ids between them, and a download makes one allocation
// per list instead of one per id.
class TIdList {
 public:
  // Walks the ids in order, each as a view of its bytes in the list (valid
  // until the list changes).
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QByteArrayView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = QByteArrayView;

    const_iterator() = default;
    QByteArrayView operator*() const { return QByteArrayView(at_ + kHeader, lengthAt(at_)); }
    const_iterator& operator++() {
      at_ += kHeader + lengthAt(at_);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const = default;

   private:
    friend class TIdList;
    explicit const_iterator(const char* at) : at_(at) {}
    const char* at_ = nullptr;
  };

  qsizetype Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // The id at index; out of range raises ListIndexError.
  QByteArray operator[](qsizetype index) const;
  // Position of the first entry equal to id ignoring ASCII letter case, or -1.
  qsizetype IndexOf(QByteArrayView id) const;
  bool Contains(QByteArrayView id) const { return IndexOf(id) >= 0; }
  void Append(QByteArrayView id);
  // Room for about count more ids of a usual length.
  void Reserve(qsizetype count) { packed_.reserve(packed_.size() + count * (kHeader + 8)); }
  // Out of range raises ListIndexError.
  void RemoveAt(qsizetype index);
  void Clear() {
    packed_.clear();
    count_ = 0;
  }
  QList<QByteArray> Items() const;
  const_iterator begin() const { return const_iterator(packed_.constData()); }
  const_iterator end() const { return const_iterator(packed_.constData() + packed_.size()); }
  // The same ids in any order, letter case aside (memberships are a set).
  bool SameIds(const TIdList& other) const;
  // The same ids in the same order (the packed bytes say exactly that).
  bool operator==(const TIdList& other) const {
    return count_ == other.count_ && packed_ == other.packed_;
  }

 private:
  using Length = std::uint32_t;
  static constexpr qsizetype kHeader = sizeof(Length);
  static qsizetype lengthAt(const char* at) {
    Length length;
    std::memcpy(&length, at, sizeof length);
    return qsizetype(length);
  }
  // Where the id at index starts (its header).
  const char* entry(qsizetype index) const;

  QByteArray packed_;
  qsizetype count_ = 0;
};

// An id that this program made for a new record ("REFID" and a nonce): the
// service has never stored the record under it.
bool IsLocalId(QByteArrayView id);

struct TYUserField {
  QString Name;
  QString Value;
  bool operator==(const TYUserField& other) const = default;
};

// The sort order of user fields: Name directly followed by Value, compared
// with the user's locale collation, case-sensitive.
int CompareUserFields(const TYUserField& a, const TYUserField& b);

// A blank text: empty once every leading and trailing character with a code
// of 32 or lower is removed.
bool IsBlank(const QString& text);
// The text without its leading and trailing characters of code 32 or lower.
QString TrimBlanks(const QString& text);

class TYGroup {
 public:
  explicit TYGroup(TYContacts* owner);
  ~TYGroup() = default;
  TYGroup(const TYGroup&) = delete;
  TYGroup& operator=(const TYGroup&) = delete;

  void SetName(const QString& name);
  void MarkModified();
  // Removes the group from every contact of the owner, then marks it deleted.
  void Delete();

  TYContacts* Owner;
  QByteArray Id;
  QString Name;
  TDateTime Created = 0;
  TDateTime Updated = 0;
  ::ChangeState ChangeState = csNew;
  // The name and times the service last confirmed, kept from the group's
  // first change on (see TYContact::Original). Unset while the group is
  // unchanged and for a group never stored.
  struct Confirmed {
    QString Name;
    TDateTime Updated = 0;
  };
  std::optional<Confirmed> Original;
  // The ids of the contacts Delete() took the group from, so that reverting
  // the deletion gives it back to each (new contacts and memberships added
  // before the deletion too, which the contacts' Original does not hold).
  QList<QByteArray> DeletedFrom;
  // Set by a store whose answer did not confirm the group's change (and
  // cleared by one that did); it means something only while the group is
  // pending. Nothing here is sent.
  bool StoreRefused = false;
  // The name the last upload sent for this new group; empty when none went.
  // After a store whose answer was lost the service may hold the group under
  // this name: the merge finds it there even when it was renamed here since.
  QString SentName;

 private:
  friend class TYContacts;
  void keepOriginal();
};

class TYContact {
 public:
  explicit TYContact(TYContacts* owner);
  // A record that LoadFromXml fills at once: no id or times of its own.
  struct Unread {};
  TYContact(TYContacts* owner, Unread);
  ~TYContact() = default;
  TYContact(const TYContact&) = delete;
  TYContact& operator=(const TYContact&) = delete;

  TYContacts* Owner;
  QByteArray Id;
  TDateTime Created = 0;
  TDateTime Updated = 0;
  ::ChangeState ChangeState = csNew;
  QString FirstName;
  QString LastName;
  QString MiddleName;
  QString Prefix;
  QString Suffix;
  QString FirstNameSound;
  QString LastNameSound;
  TIdList Categories;        // ids of the groups the contact belongs to now
  TIdList LoadedCategories;  // ids of the groups it belonged to when read
  TIdList FieldIds;          // service ids of the field entries the reader took
  QString Mobile;
  QString Phone;
  QString EMail;
  QString Address;
  QString City;
  QString State;  // home state or province
  QString Country;
  QString Postal;
  QString BusMobile;
  QString BusAddress;
  QString BusCountry;
  QString Company;
  QString BusCity;
  QString BusFax;
  QString BusState;
  QString JobTitle;
  QString BusPhone;
  QString BusPostal;
  QString BusEMail;
  QString BusWebPage;
  TDateTime Birthday = 0;  // 0: none
  QString ICQ;
  QString WebPage;
  QString MSN;
  QString Notes;
  std::vector<std::unique_ptr<TYUserField>> UserFields;
  // The record as the service last confirmed it (read by a download or
  // settled by a store), copied just before the record's first change, so
  // that a review can show each field before and after and a revert can
  // bring the record back. Empty while the record is unchanged, and for a
  // record the service has never stored. Nothing here is sent.
  std::unique_ptr<TYContact> Original;
  // Set by an upload that the service confirmed without returning the stored
  // version (upload.cpp): FieldIds and LoadedCategories are not the service's
  // yet, so the next upload reads them again before it sends a change.
  bool NeedsReread = false;
  // Set by a store whose answer did not confirm the contact's change (and
  // cleared by one that did); it means something only while the contact is
  // pending.
  bool StoreRefused = false;
  // A new contact's fields as its last upload sent them
  // (ContactFieldsFingerprint), set as the upload starts. When that upload's
  // answer is lost and the contact is edited afterwards, the merge still
  // finds the record the service made of it and sends the edit as a change
  // instead of making the contact a second time. Journalled, so that this
  // holds across a restart too.
  QString SentFields;

  // Each setter assigns and marks the record modified only when the value
  // differs (exact comparison; letter case counts).
  void SetFirstName(const QString& value);
  void SetLastName(const QString& value);
  void SetMiddleName(const QString& value);
  void SetMobile(const QString& value);
  void SetPhone(const QString& value);
  void SetEMail(const QString& value);
  void SetAddress(const QString& value);
  void SetCity(const QString& value);
  void SetState(const QString& value);
  void SetCountry(const QString& value);
  void SetPostal(const QString& value);
  void SetBusMobile(const QString& value);
  void SetBusAddress(const QString& value);
  void SetBusCountry(const QString& value);
  void SetCompany(const QString& value);
  void SetBusCity(const QString& value);
  void SetBusFax(const QString& value);
  void SetBusState(const QString& value);
  void SetJobTitle(const QString& value);
  void SetBusPhone(const QString& value);
  void SetBusPostal(const QString& value);
  void SetBusEMail(const QString& value);
  void SetBusWebPage(const QString& value);
  void SetBirthday(TDateTime value);
  void SetICQ(const QString& value);
  void SetWebPage(const QString& value);
  void SetMSN(const QString& value);
  void SetNotes(const QString& value);

  void MarkModified();
  void MarkDeleted();

  bool InGroup(const TYGroup& group) const;
  void AddToGroup(const TYGroup& group);
  void RemoveFromGroup(const TYGroup& group);

  // FirstName, a space, LastName, trimmed of blanks.
  QString DisplayName() const;

  // -1 when the name or the value is blank; otherwise the position at which
  // the field was appended before the list was sorted again.
  int AddUserField(const QString& name, const QString& value);
  // A blank name or value deletes the field; the list is not sorted again.
  void SetUserField(int index, const QString& name, const QString& value);
  void DeleteUserField(int index);
  void ClearUserFields();
  TYUserField GetUserField(int index) const;
  int UserFieldCount() const { return static_cast<int>(UserFields.size()); }

  // Replaces the whole content of the record with a contact element of the
  // service (contact_reader.cpp). A reader of many contacts hands its
  // context over, which keeps what recurs from one contact to the next.
  void LoadFromXml(pugi::xml_node element);
  void LoadFromXml(pugi::xml_node element, TReadingContext& context);

  // Takes over the whole content of a record that LoadFromXml filled: id,
  // times, state, texts, birthday, memberships, field ids and user fields.
  // Owner and NeedsReread stay.
  void TakeContentOf(TYContact& other);

  // Field-by-field equality of two records' content (ids, state, times, texts,
  // lists and user fields); Owner is not compared.
  bool SameContent(const TYContact& other) const;
  // What a user edits and a store sends: the texts, the birthday, the
  // memberships and the user fields (ids, times and states aside).
  bool SameFields(const TYContact& other) const;

 private:
  friend class TYContacts;
  void assign(QString TYContact::*field, const QString& value);
  // Copies the record into Original unless it is pending already.
  void keepOriginal();
  void copyContentFrom(const TYContact& other);
};

class TYContacts {
 public:
  // Called with ok false and code empty; set ok to hand the code over.
  using GetCodeCallback = std::function<void(TYContacts& sender, bool& ok, QByteArray& code)>;
  using WrongCodeCallback = std::function<void(TYContacts& sender)>;

  TYContacts();
  ~TYContacts();
  TYContacts(const TYContacts&) = delete;
  TYContacts& operator=(const TYContacts&) = delete;

  TYGroup* AddGroup();
  TYContact* AddContact();
  TYGroup* GetGroup(int index) const;
  int GroupCount() const { return static_cast<int>(GroupList.size()); }
  TYContact* GetContact(int index) const;
  int ContactCount() const { return static_cast<int>(ContactList.size()); }
  // Groups and contacts whose change state is not csUnchanged: what the next
  // store would send (or, for a deleted record never stored, drop).
  int PendingChangeCount() const;

  // Bring a changed or deleted record back to the version the service last
  // confirmed (TYContact::Original), and take a record the service has never
  // stored out of the book (the pointer is then gone). A record without
  // pending changes stays as it is. Reverting a group puts it back into the
  // contacts that lost it with its deletion; reverting a new group takes it
  // out of every contact. A contact whose fields come back to its Original
  // that way is settled as unchanged.
  void RevertContact(TYContact* contact);
  void RevertGroup(TYGroup* group);
  // Reverts every pending record: the book holds what the service last
  // confirmed.
  void RevertAll();

  // authorize.cpp
  bool Authorize();
  void SetProxyServer(const QByteArray& host);
  void SetProxyPort(int port);

  // download.cpp
  bool Download();
  void ParseCategories(const QByteArray& body);
  void ParseContacts(const QByteArray& body);

  // change_document.cpp
  std::unique_ptr<pugi::xml_document> WriteChangeDocument() const;

  // upload.cpp
  bool StoreChanges();
  void ApplyChangeResults(pugi::xml_node root);

  std::unique_ptr<THttpClient> HTTP;
  std::vector<std::unique_ptr<TYContact>> ContactList;
  std::vector<std::unique_ptr<TYGroup>> GroupList;
  QByteArray ConsumerKey;
  QByteArray ConsumerSecret;
  QByteArray Token;
  QByteArray TokenSecret;
  qint64 TokenIssued = 0;
  qint64 TokenExpiresIn = 0;
  QByteArray SessionHandle;
  int Revision = 0;
  QByteArray UserGuid;
  GetCodeCallback OnGetCode;
  WrongCodeCallback OnWrongCode;

  // Where the service is, what a command tells along the way, and what the
  // last download and store left (service_session.h).
  TServiceSession Service;

  // Calls Service.onStep.
  void ReportStep(const TStep& step) {
    if (Service.onStep) Service.onStep(*this, step);
  }
};
