#pragma once
// Deterministic address books for the benchmarks: the service's category list
// and contact list as XML bodies, and the service's answer to an upload that
// changed every contact. The same options always give the same bytes, and
// contact i is the same in every book that holds it, so books of different
// sizes differ only in their number of contacts.
//
// A contact takes about 1 KB of XML: a name, phones of every flag, e-mail,
// home and work addresses, instant-messenger ids, web pages, birthday (with
// and without a year), company and job title, business e-mail and web page,
// notes with line breaks, user fields, entries the reader ignores, and two to
// four group memberships. Texts mix ASCII with accented and non-Latin letters
// and characters that XML escapes.
#include <QByteArray>
#include <cstdint>

namespace bench {

struct BookOptions {
  int contacts = 1000;
  int groups = 60;
  std::uint64_t seed = 0x5eed2024;
  int revision = 4711;
};

// The answer to GET /v1/user/<guid>/categories.
QByteArray CategoriesBody(const BookOptions& options);
// The answer to GET /v1/user/<guid>/contacts?...&rev=0&view=sync.
QByteArray ContactsBody(const BookOptions& options);
// The answer to a PUT that sent every contact of the book as changed: for each
// contact a "results" entry (op "update", response "success") and a "diff"
// entry with the contact as the service now holds it. Both lists are in a
// shuffled order, so that matching by position cannot work.
QByteArray UploadAnswerBody(const BookOptions& options);
// An answer that confirms nothing: the upload leaves every record as it was.
QByteArray EmptyUploadAnswerBody(const BookOptions& options);

// The service's id of contact `index` and of group `index`, as the bodies hold them.
QByteArray ContactId(int index);
QByteArray GroupId(int index);

}  // namespace bench
