#include "store_check.h"

#include "model.h"

TServiceCheck::TServiceCheck(const TYContacts& book, std::unique_ptr<TYContacts> fresh,
                             TMergeOptions options)
    : options_(options), merged_(std::move(fresh)) {
  merge_ = PlanAndApplyMerge(book, *merged_, options_);
}

TServiceCheck::~TServiceCheck() = default;

void TServiceCheck::remerge(const TYContacts& book) {
  auto next = std::make_unique<TYContacts>();
  next->Service.lastDownload = merged_->Service.lastDownload;
  next->ParseCategories(next->Service.lastDownload.Groups);
  next->ParseContacts(next->Service.lastDownload.Contacts);
  next->Revision = merged_->Revision;
  ApplyMerge(merge_, book, *next, options_);
  merged_ = std::move(next);
}
