#include "store_check.h"

#include <QThreadPool>
#include <utility>

#include "model.h"

std::unique_ptr<TYContacts> DownloadedCopy(const TYContacts& book) {
  auto copy = std::make_unique<TYContacts>();
  copy->Service.lastDownload = book.Service.lastDownload;
  copy->ParseCategories(copy->Service.lastDownload.Groups);
  copy->ParseContacts(copy->Service.lastDownload.Contacts);
  copy->Revision = book.Revision;
  return copy;
}

TServiceCheck::TServiceCheck(const TYContacts& book, std::unique_ptr<TYContacts> fresh,
                             TMergeOptions options)
    : options_(options), merged_(std::move(fresh)) {
  merge_ = PlanAndApplyMerge(book, *merged_, options_);
}

TServiceCheck::~TServiceCheck() = default;

void TServiceCheck::remerge(const TYContacts& book) {
  std::unique_ptr<TYContacts> next = DownloadedCopy(*merged_);
  ApplyMerge(merge_, book, *next, options_);
  merged_ = std::move(next);
}

namespace {

// The records, revision and last answers of a book, held aside.
struct TBookRecords {
  std::vector<std::unique_ptr<TYGroup>> groups;
  std::vector<std::unique_ptr<TYContact>> contacts;
  int revision = 0;
  TServiceSession::DownloadedAnswers answers;
  bool outcomeUnknown = false;

  static TBookRecords takeFrom(TYContacts& book) {
    TBookRecords records;
    records.groups = std::move(book.GroupList);
    records.contacts = std::move(book.ContactList);
    book.GroupList.clear();
    book.ContactList.clear();
    records.revision = book.Revision;
    records.answers = std::exchange(book.Service.lastDownload, {});
    records.outcomeUnknown = book.Service.storeOutcomeUnknown;
    return records;
  }
  void putInto(TYContacts& book) {
    book.GroupList = std::move(groups);
    book.ContactList = std::move(contacts);
    book.Revision = revision;
    book.Service.lastDownload = answers;
    book.Service.storeOutcomeUnknown = outcomeUnknown;
    for (const auto& group : book.GroupList) group->Owner = &book;
    for (const auto& contact : book.ContactList) {
      contact->Owner = &book;
      if (contact->Original) contact->Original->Owner = &book;
    }
  }
};

}  // namespace

bool DownloadServiceBook(TYContacts& book, TYContacts& into) {
  // The download fills book's lists; book's own records wait aside and come
  // back on every path.
  struct Restore {
    TYContacts& book;
    TBookRecords held;
    ~Restore() { held.putInto(book); }
  } restore{book, TBookRecords::takeFrom(book)};
  // Without the group list the service's groups are not known: every
  // membership would look removed.
  if (!book.Download() || book.Service.lastDownload.Groups.isEmpty()) return false;
  TBookRecords fresh = TBookRecords::takeFrom(book);
  fresh.outcomeUnknown = false;
  fresh.putInto(into);
  // The account the records belong to (what a snapshot of them is filed
  // under); no secret.
  into.UserGuid = book.UserGuid;
  into.ConsumerKey = book.ConsumerKey;
  into.Service.apiHost = book.Service.apiHost;
  into.Service.loginHost = book.Service.loginHost;
  into.Service.namespaceUri = book.Service.namespaceUri;
  return true;
}

TFormerRecords::TFormerRecords() = default;
TFormerRecords::TFormerRecords(TFormerRecords&&) noexcept = default;
TFormerRecords& TFormerRecords::operator=(TFormerRecords&&) noexcept = default;
TFormerRecords::~TFormerRecords() = default;

TFormerRecords TakeMergedBook(TYContacts& book, TYContacts& merged) {
  TFormerRecords former;
  former.groups = std::move(book.GroupList);
  former.contacts = std::move(book.ContactList);
  book.GroupList.clear();
  book.ContactList.clear();
  TBookRecords records = TBookRecords::takeFrom(merged);
  records.outcomeUnknown = false;
  records.putInto(book);
  return former;
}

void FreeInBackground(TFormerRecords records) {
  if (records.groups.empty() && records.contacts.empty()) return;
  // The records share no unguarded data with any book: their texts and id
  // lists are counted atomically.
  // Owned by the task alone, so the last reference never drops here.
  auto* held = new TFormerRecords(std::move(records));
  RunDisposal([held] { delete held; });
}

void RunDisposal(std::function<void()> task) {
  // Its end (at the program's end) waits for what is still being freed.
  static QThreadPool pool;
  static const bool once = [] {
    pool.setMaxThreadCount(1);
    pool.setObjectName(QStringLiteral("Disposal"));
    return true;
  }();
  Q_UNUSED(once);
  pool.start(std::move(task));
}
