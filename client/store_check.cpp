/*
 * Rebuilds the service's book from the groups and contacts a download stored, and merges the
 * window's pending changes into it by a plan. remerge reapplies that plan to a new copy once the
 * user's choices change.
 */
#include "store_check.h"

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
  // Starts again from the download that merged_ keeps, not from its merged records.
  std::unique_ptr<TYContacts> next = DownloadedCopy(*merged_);
  ApplyMerge(merge_, book, *next, options_);
  merged_ = std::move(next);
}
