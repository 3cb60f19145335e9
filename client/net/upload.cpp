// The upload of every pending change in one signed PUT, and the reconciliation
// of the local records with the service's answer.
//
// The answer is indexed once ("results" by element, key and operation, "diff"
// by id and operation, the last entry winning), so reconciling tens of
// thousands of records takes linear time. Records to remove are marked while
// the lists are walked and taken out in one pass at the end, on the error path
// as well, so the lists keep their order and no removal costs a shift of the
// whole list.
//
// A contact that the service confirms but does not send back in "diff" takes
// its service id and becomes unchanged, holding what was sent (which is what
// the service stored); its field ids and loaded memberships are unknown then,
// so it is marked NeedsReread. Before the next upload sends a change of such a
// contact, StoreChanges reads the contact list once and takes the current
// field ids and memberships of those contacts from it. That way the contact is
// never added twice, an update removes exactly the entries the service holds
// (no duplicated fields), and the local change is still what is sent.
#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "api_requests.h"
#include "errors.h"
#include "http_client.h"
#include "merge.h"
#include "model.h"
#include "reading_context.h"
#include "xml.h"

namespace {

bool equals(const XmlValue& value, const char* literal) {
  return value && *value == QLatin1String(literal);
}

enum class Kind : char { group = 'G', contact = 'C' };
enum class Op : char { add = 'a', update = 'u', remove = 'r' };

// The matching entries of an answer, found once.
class AnswerIndex {
 public:
  explicit AnswerIndex(pugi::xml_node root) {
    if (pugi::xml_node results = FindChild(root, "results"))
      for (pugi::xml_node child : results.children()) indexResult(child);
    if (pugi::xml_node diff = FindChild(root, "diff"))
      for (pugi::xml_node child : diff.children()) indexDiff(child);
  }

  // The last successful "results" entry for a record, or a null node.
  pugi::xml_node result(Kind kind, Op op, const QByteArray& key) const {
    return results_.value(resultKey(kind, op, key));
  }
  // The last "diff" contact element with this id and operation, or a null node.
  pugi::xml_node diff(const char* op, const QByteArray& id) const {
    return diff_.value(diffKey(QByteArray(op), id));
  }

 private:
  static QByteArray resultKey(Kind kind, Op op, const QByteArray& key) {
    QByteArray text;
    text.reserve(key.size() + 2);
    text += static_cast<char>(kind);
    text += static_cast<char>(op);
    text += key;
    return text;
  }
  static QByteArray diffKey(const QByteArray& op, const QByteArray& id) { return op + '\0' + id; }

  void indexResult(const pugi::xml_node& child) {
    Kind kind;
    if (IsElementNamed(child, "categories"))
      kind = Kind::group;
    else if (IsElementNamed(child, "contacts"))
      kind = Kind::contact;
    else
      return;
    if (!equals(ChildValue(child, "response"), "success")) return;
    const XmlValue opText = ChildValue(child, "op");
    Op op;
    const char* keyName;
    if (equals(opText, "add")) {
      op = Op::add;
      keyName = "refid";
    } else if (equals(opText, "update")) {
      op = Op::update;
      keyName = "id";
    } else if (equals(opText, "remove")) {
      op = Op::remove;
      keyName = "id";
    } else {
      return;
    }
    const XmlValue key = ChildValue(child, keyName);
    if (!key) return;
    results_.insert(resultKey(kind, op, ValueToId(key)), child);
  }

  void indexDiff(const pugi::xml_node& child) {
    if (!IsElementNamed(child, "contacts")) return;
    const XmlValue id = ChildValue(child, "id");
    const XmlValue op = ChildValue(child, "op");
    if (!id || !op) return;
    diff_.insert(diffKey(op->toUtf8(), ValueToId(id)), child);
  }

  QHash<QByteArray, pugi::xml_node> results_;
  QHash<QByteArray, pugi::xml_node> diff_;
};

// Reconciles in two steps. plan() reads every part of the answer that a
// record will take (service ids, the stored versions in "diff") and changes
// nothing; apply() then changes the records and reads nothing, so an answer
// that cannot be read leaves every record as it was, and a read answer is
// applied whole.
class Reconciliation {
 public:
  Reconciliation(TYContacts& book, const AnswerIndex& answer)
      : book_(book),
        answer_(answer),
        groups_(book.GroupList.size()),
        contacts_(book.ContactList.size()) {}

  // Changes the records as the answer says and reports what became of each
  // pending one.
  TStoreReport run() {
    plan();
    apply();
    return std::move(report_);
  }

 private:
  enum class Step : std::uint8_t { keep, settle, remove };
  struct GroupStep {
    Step step = Step::keep;
    QByteArray serviceId;  // for a new group the service stored
  };
  struct ContactStep {
    Step step = Step::keep;
    QByteArray serviceId;               // for a new contact the service stored
    std::unique_ptr<TYContact> stored;  // the service's version from "diff", if readable
  };

  void plan() {
    for (size_t i = 0; i < groups_.size(); ++i) {
      const TYGroup& group = *book_.GroupList[i];
      GroupStep& step = groups_[i];
      switch (group.ChangeState) {
        case csNew:
          if (pugi::xml_node entry = answer_.result(Kind::group, Op::add, group.Id)) {
            step.serviceId = ValueToId(ChildValue(entry, "id"));
            step.step = Step::settle;
          }
          break;
        case csModified:
          if (answer_.result(Kind::group, Op::update, group.Id)) step.step = Step::settle;
          break;
        case csDeleted:
          if (IsLocalId(group.Id) || answer_.result(Kind::group, Op::remove, group.Id))
            step.step = Step::remove;
          break;
        case csUnchanged:
          break;
      }
    }
    for (size_t i = 0; i < contacts_.size(); ++i) {
      const TYContact& contact = *book_.ContactList[i];
      ContactStep& step = contacts_[i];
      switch (contact.ChangeState) {
        case csNew:
          if (pugi::xml_node entry = answer_.result(Kind::contact, Op::add, contact.Id)) {
            step.serviceId = ValueToId(ChildValue(entry, "id"));
            step.stored = storedVersion("add", step.serviceId);
            step.step = Step::settle;
          }
          break;
        case csModified:
          if (answer_.result(Kind::contact, Op::update, contact.Id)) {
            step.stored = storedVersion("update", contact.Id);
            step.step = Step::settle;
          }
          break;
        case csDeleted:
          if (IsLocalId(contact.Id) || answer_.result(Kind::contact, Op::remove, contact.Id))
            step.step = Step::remove;
          break;
        case csUnchanged:
          break;
      }
    }
  }

  // The "diff" element of a stored contact, read; nullptr when there is none
  // or it cannot be read. The service has stored the change either way, so a
  // version that cannot be read only costs the re-read before the next upload.
  std::unique_ptr<TYContact> storedVersion(const char* op, const QByteArray& id) {
    const pugi::xml_node element = answer_.diff(op, id);
    if (!element) return nullptr;
    auto stored = std::make_unique<TYContact>(&book_, TYContact::Unread{});
    try {
      stored->LoadFromXml(element, context_);
    } catch (const std::runtime_error&) {  // XmlError, ConversionError, DateError
      return nullptr;
    }
    return stored;
  }

  void apply() {
    using Fate = TStoreReport::Fate;
    std::vector<bool> removeGroup(groups_.size(), false);
    for (size_t i = 0; i < groups_.size(); ++i) {
      TYGroup& group = *book_.GroupList[i];
      GroupStep& step = groups_[i];
      if (group.ChangeState == csUnchanged) continue;
      if (step.step == Step::remove) {
        report_.add(true, group.Id, Fate::removed);
        removeGroup[i] = true;
      } else if (step.step == Step::settle) {
        report_.add(true, group.Id, Fate::accepted);
        if (group.ChangeState == csNew) {
          newGroupIds_.insert(group.Id, step.serviceId);
          group.Id = std::move(step.serviceId);
        }
        group.ChangeState = csUnchanged;
        group.Original.reset();
        group.StoreRefused = false;
      } else {
        report_.add(true, group.Id, Fate::refused);
        group.StoreRefused = true;
      }
    }
    renameMemberships();

    std::vector<bool> removeContact(contacts_.size(), false);
    for (size_t i = 0; i < contacts_.size(); ++i) {
      TYContact& contact = *book_.ContactList[i];
      ContactStep& step = contacts_[i];
      if (contact.ChangeState == csUnchanged) continue;
      if (step.step == Step::remove) {
        report_.add(false, contact.Id, Fate::removed);
        removeContact[i] = true;
      } else if (step.step == Step::settle) {
        report_.add(false, contact.Id, step.stored ? Fate::accepted : Fate::settled);
        if (contact.ChangeState == csNew) contact.Id = std::move(step.serviceId);
        takeServiceVersion(contact, std::move(step.stored));
        contact.StoreRefused = false;
      } else {
        report_.add(false, contact.Id, Fate::refused);
        contact.StoreRefused = true;
      }
    }
    compact(book_.GroupList, removeGroup);
    compact(book_.ContactList, removeContact);
  }

  // The service stored the contact: settle it as stored but not yet re-read,
  // or take the version it sent back.
  void takeServiceVersion(TYContact& contact, std::unique_ptr<TYContact> stored) {
    contact.Original.reset();
    if (stored) {
      contact.TakeContentOf(*stored);
      contact.NeedsReread = false;
      return;
    }
    contact.ChangeState = csUnchanged;
    contact.NeedsReread = true;
    contact.FieldIds.Clear();
    TIdList confirmed;
    for (const QByteArrayView groupId : contact.Categories)
      if (!IsLocalId(groupId)) confirmed.Append(groupId);
    contact.LoadedCategories = confirmed;
  }

  // Contacts keep naming a new group by its local id until they are re-read;
  // give them the id that the service assigned.
  void renameMemberships() {
    if (newGroupIds_.isEmpty()) return;
    // Ids are looked up through byte arrays over the list's own bytes: no copies.
    auto key = [](QByteArrayView id) { return QByteArray::fromRawData(id.data(), id.size()); };
    for (const auto& contact : book_.ContactList) {
      TYContact& c = *contact;
      if (std::none_of(c.Categories.begin(), c.Categories.end(),
                       [&](QByteArrayView id) { return newGroupIds_.contains(key(id)); }))
        continue;
      TIdList renamed;
      for (const QByteArrayView id : c.Categories)
        renamed.Append(newGroupIds_.value(key(id), key(id)));
      c.Categories = renamed;
    }
  }

  template <typename T>
  static void compact(std::vector<std::unique_ptr<T>>& list, const std::vector<bool>& remove) {
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (i < remove.size() && remove[i]) continue;
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
    list.resize(kept);
  }

  TYContacts& book_;
  const AnswerIndex& answer_;
  std::vector<GroupStep> groups_;
  std::vector<ContactStep> contacts_;
  TReadingContext context_;
  QHash<QByteArray, QByteArray> newGroupIds_;
  TStoreReport report_;
};

// Contacts that an earlier upload left without their service field ids and
// that have been changed since: read the contact list and take their current
// field ids and memberships from it, keeping the local content. False when
// the list could not be had (authorization refused, or a status other than
// 200); nothing is changed then. *reread counts the contacts it took.
bool rereadStoredContacts(TYContacts& book, int* reread) {
  std::vector<TYContact*> pending;
  for (const auto& contact : book.ContactList)
    if (contact->NeedsReread && contact->ChangeState == csModified)
      pending.push_back(contact.get());
  if (pending.empty()) return true;

  if (!book.Authorize()) return false;
  book.ReportStep({QCoreApplication::translate("TYContacts", "Downloading contacts")});
  const QByteArray body = book.HTTP->get(ContactListUrl(book));
  if (book.HTTP->responseCode() != 200) return false;

  const std::unique_ptr<pugi::xml_document> document = ParseXml(body);
  QHash<QByteArray, pugi::xml_node> byId;
  for (pugi::xml_node child : document->document_element().children()) {
    if (!IsElementNamed(child, "contacts")) continue;
    const XmlValue id = ChildValue(child, "id");
    if (id) byId.insert(ValueToId(id), child);
  }

  // Read everything first, so that an element that cannot be read changes nothing.
  std::vector<std::pair<TYContact*, std::unique_ptr<TYContact>>> found;
  TReadingContext context;
  for (TYContact* contact : pending) {
    const pugi::xml_node element = byId.value(contact->Id);
    if (!element) continue;  // gone from the service: the update will be refused there
    auto fresh = std::make_unique<TYContact>(&book);
    fresh->LoadFromXml(element, context);
    found.emplace_back(contact, std::move(fresh));
  }
  for (auto& [contact, fresh] : found) {
    contact->FieldIds = fresh->FieldIds;
    contact->LoadedCategories = fresh->LoadedCategories;
    contact->NeedsReread = false;
  }
  *reread = int(found.size());
  return true;
}

// Statuses with which the service itself refuses a whole upload before
// applying any of it: a document it does not take (400), an OAuth refusal
// (400, 401), another user's book (403), a path or method it does not serve
// (404, 405), a body too large (413) or of another type (415). Any other
// answer to an upload that went out whole may come from a gateway that
// forwarded it (502, 503, 504), or from a service that failed part way
// (500): the service may have applied it.
bool refusedBeforeApplying(int status) {
  switch (status) {
    case 400:
    case 401:
    case 403:
    case 404:
    case 405:
    case 413:
    case 415:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TYContacts::StoreChanges() {
  if (Service.storeOutcomeUnknown) throw StoreOutcomeUnknownError();
  Service.lastStore = TStoreReport();
  int reread = 0;
  if (!rereadStoredContacts(*this, &reread)) return false;

  std::unique_ptr<pugi::xml_document> document = WriteChangeDocument();
  if (!Authorize()) return false;

  const QByteArray url = SignedApiUrl(*this, "PUT", "contacts");
  const QByteArray body = SerializeXml(*document);
  document.reset();
  HTTP->setContentType(QByteArrayLiteral("application/xml"));
  const int changes = PendingChangeCount();
  ReportStep(
      {changes == 1
           ? QCoreApplication::translate("TYContacts", "Uploading 1 change")
           : QCoreApplication::translate("TYContacts", "Uploading %1 changes").arg(changes)});
  // From here on the upload may reach the service.
  for (const auto& group : GroupList)
    if (group->ChangeState == csNew && IsLocalId(group->Id)) group->SentName = group->Name;
  for (const auto& contact : ContactList)
    if (contact->ChangeState == csNew) contact->SentFields = ContactFieldsFingerprint(*contact);
  if (Service.onUploadStarting) Service.onUploadStarting(*this);
  QByteArray answer;
  try {
    answer = HTTP->put(url, body);
  } catch (const HttpProtocolError& error) {
    // Only the service's own refusal says that nothing was applied.
    if (HTTP->lastRequestSent() && !refusedBeforeApplying(error.statusCode()))
      Service.storeOutcomeUnknown = true;
    throw;
  } catch (...) {
    // The upload went out whole and its answer is lost: the service may have
    // applied it.
    if (HTTP->lastRequestSent()) Service.storeOutcomeUnknown = true;
    throw;
  }
  if (const int status = HTTP->responseCode(); status != 200) {
    // A redirect that was not followed says the upload belongs elsewhere; any
    // other answer without an error (201, 202, 204) does not say what the
    // service did with an upload it received whole.
    if (HTTP->lastRequestSent() && !(status >= 300 && status < 400))
      Service.storeOutcomeUnknown = true;
    return false;
  }

  // The service has stored the changes: the records take its answer whole,
  // and there is nothing left to stop.
  ReportStep({QCoreApplication::translate("TYContacts", "Applying the answer"), false});
  try {
    // The whole answer is parsed before any record changes.
    const std::unique_ptr<pugi::xml_document> answerDocument = ParseXml(answer);
    ApplyChangeResults(answerDocument->document_element());
    Service.lastStore.reread = reread;
  } catch (...) {
    // The service accepted the upload, but which records it took is not known.
    Service.storeOutcomeUnknown = true;
    throw;
  }
  return true;
}

void TYContacts::ApplyChangeResults(pugi::xml_node root) {
  const AnswerIndex answer(root);
  Service.lastStore = Reconciliation(*this, answer).run();
}
