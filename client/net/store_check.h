#pragma once
// The check before a store: the book as the service holds it now, read by a
// download into a book of its own, with the pending changes of the window's
// book merged into it (client/book/merge.h). The window's book is not touched
// until the user sends: then the merged book takes its place.
#include <functional>
#include <memory>
#include <vector>

#include "merge.h"

class TYContact;
class TYContacts;
class TYGroup;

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

// Downloads the book as the service holds it now into `into`, with book's
// session and the same requests as TYContacts::Download; book's records,
// revision and last answers stay as they were; `into` takes the account's
// user id, consumer key and hosts (no secret). False as Download.
bool DownloadServiceBook(TYContacts& book, TYContacts& into);

// The records a book held before TakeMergedBook replaced them. Freeing the
// records of a large book takes a while: the holder chooses when and where.
class TFormerRecords {
 public:
  TFormerRecords();
  TFormerRecords(TFormerRecords&&) noexcept;
  TFormerRecords& operator=(TFormerRecords&&) noexcept;
  ~TFormerRecords();

  std::vector<std::unique_ptr<TYGroup>> groups;
  std::vector<std::unique_ptr<TYContact>> contacts;
};

// The merged book replaces book's records: its lists, its revision and the
// answers of its download (for the snapshot before a store). book's session
// stays; merged is left empty. Returns book's former records.
[[nodiscard]] TFormerRecords TakeMergedBook(TYContacts& book, TYContacts& merged);

// Frees former records beside the caller (RunDisposal); the caller does not
// wait. Nothing may point into them any more.
void FreeInBackground(TFormerRecords records);

// Runs task on the one thread of a pool kept for freeing what a command
// leaves behind (records, lines, reviews); the caller does not wait. Never
// Qt's global pool: Qt's image work during a paint waits for threads of
// that one, so a window painting while thousands of records are freed there
// stalls until they are.
void RunDisposal(std::function<void()> task);
