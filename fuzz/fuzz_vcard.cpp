// Fuzz target: a .vcf file through the vCard reader. Every card it reads,
// added to a book and written out again (3.0 and 4.0), reads back as the
// same card: the same texts, birthday, user fields and groups. Read in
// pieces on two threads (cut wherever a piece may end), the file reads as
// one reader reads it: the same cards, faults, skipped lines and lines.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "model.h"
#include "vcard.h"

namespace {

bool sameCard(const TVCard& a, const TVCard& b) {
  if (a.texts != b.texts || a.Birthday != b.Birthday || a.Groups != b.Groups) return false;
  // The record sorts its user fields; the card keeps them as read.
  auto sorted = [](std::vector<TYUserField> fields) {
    std::sort(fields.begin(), fields.end(), [](const TYUserField& x, const TYUserField& y) {
      return x.Name != y.Name ? x.Name < y.Name : x.Value < y.Value;
    });
    return fields;
  };
  return sorted(a.UserFields) == sorted(b.UserFields);
}

bool sameFaults(const std::vector<TVCardFault>& a, const std::vector<TVCardFault>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].line != b[i].line || a[i].reason != b[i].reason) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TVCardFile file =
      ReadVCards(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  for (const TVCardFault& fault : file.faults)
    if (fault.line < 1 || fault.reason.isEmpty()) std::abort();
  const TVCardFile pieces = ReadVCardsInPieces(
      QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), 2, 1);
  if (!sameFaults(pieces.faults, file.faults) || !sameFaults(pieces.skipped, file.skipped) ||
      pieces.cards.size() != file.cards.size())
    std::abort();
  for (size_t i = 0; i < file.cards.size(); ++i)
    if (pieces.cards[i].line != file.cards[i].line || !sameCard(pieces.cards[i], file.cards[i]))
      std::abort();
  if (file.cards.empty()) return 0;
  TYContacts book;
  std::vector<const TVCard*> cards;
  for (const TVCard& card : file.cards) cards.push_back(&card);
  const std::vector<TYContact*> added = AddVCards(book, cards);
  const std::vector<const TYContact*> contacts(added.begin(), added.end());
  for (const TVCardVersion version : {TVCardVersion::v3_0, TVCardVersion::v4_0}) {
    const TVCardFile again = ReadVCards(WriteVCards(contacts, version));
    if (!again.faults.empty() || again.cards.size() != file.cards.size()) std::abort();
    for (size_t i = 0; i < file.cards.size(); ++i)
      if (!sameCard(file.cards[i], again.cards[i])) std::abort();
  }
  return 0;
}
