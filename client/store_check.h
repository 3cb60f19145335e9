#pragma once
// The check before a store: the book as the service holds it now, read by a
// download into a book of its own, with the pending changes of the window's
// book merged into it (client/merge.h). The window's book is not touched
// until the user sends: then the merged book takes its place.
#include <memory>

#include "merge.h"

class TYContacts;

// The records of book's last download read again into a book of their own
// (the service's book as that download left it), with its revision.
std::unique_ptr<TYContacts> DownloadedCopy(const TYContacts& book);

class TServiceCheck {
 public:
  // fresh: the service's book as the check's download left it.
  TServiceCheck(const TYContacts& book, std::unique_ptr<TYContacts> fresh, TMergeOptions options);
  ~TServiceCheck();

  // The plan: its conflicts carry the user's choices.
  TMerge& merge() { return merge_; }
  const TMerge& merge() const { return merge_; }
  // The service's book with the pending changes merged in as the choices
  // say (an undecided conflict keeps the service's version).
  TYContacts& merged() { return *merged_; }
  // Merges again after the choices changed: the check's answers are read
  // again into a new book (the one handed out before is released).
  void remerge(const TYContacts& book);
  // Whether the user has something to look at or decide.
  bool needsReview() const { return !merge_.conflicts.empty() || !merge_.lookAlikes.empty(); }

 private:
  TMerge merge_;
  TMergeOptions options_;
  std::unique_ptr<TYContacts> merged_;
};
