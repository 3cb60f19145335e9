#pragma once
// vCard files: contacts written out for other programs (vCard 3.0 or 4.0,
// RFC 2426 / RFC 6350) and cards of vCard 2.1, 3.0 or 4.0 read in as new
// contacts.
//
// Writing. One card per contact, UTF-8, CR LF line ends, lines folded at 75
// octets without splitting a UTF-8 sequence, text values escaped (\\ \, \;
// \n). The record's fields map to N, FN, TEL (cell, home, work, fax, work
// cell), EMAIL (home, work), ADR (home, work), ORG, TITLE, URL (home, work),
// BDAY, NOTE, CATEGORIES (the names of the contact's groups), IMPP (icq:,
// msnim:), X-PHONETIC-FIRST-NAME / X-PHONETIC-LAST-NAME for the name sounds
// and X-PELLUCARD-FIELD (name;value) for each user field, except the user
// fields that reading makes of a card's own FN and NICKNAME: the first user
// field named "FN" is written as FN, each one named "NICKNAME" as NICKNAME.
//
// Birthdays without a year (the record keeps them in 1900, or 1896 for 29
// February) are written in the truncated ISO 8601 form: "--MMDD" in 4.0 (RFC 6350 4.3.1)
// and "--MM-DD" in 3.0, whose date type has no form without a year; the
// reader takes both, with and without the hyphen.
//
// Reading. Lines are unfolded (a line break followed by a space or a tab),
// property names, groups ("item1.TEL"), parameter names and values are taken
// without regard to letter case; 2.1's bare type parameters ("TEL;WORK;FAX"),
// ENCODING=QUOTED-PRINTABLE with its soft line breaks and CHARSET are
// understood; a TYPE list is split whether it is quoted or not. Text that is
// not UTF-8 and has no CHARSET is read as
// ISO-8859-1. In 2.1 only "\;" is an escape; 3.0 and 4.0 unescape \\ \, \;
// \n \N. A TEL given as a URI (VALUE=uri) loses its "tel:". A card
// without N takes its FN as the given name, unless FN only repeats the
// company or an e-mail address; a card with N keeps an FN that is not made of
// N's words (a nickname, a company) as the user field "FN", and each NICKNAME
// as a user field "NICKNAME". Values the record has no free place for (a
// second home phone, a third e-mail address, a pager, an IMPP of another
// service, a birthday that is no date) become user fields named after their
// property and types ("TEL (pager)").
//
// The properties and the fields they carry are one table, kCardProperties
// (vcard_mapping.h), that the writer and the reader both walk; the text of
// the lines is vcard_codec.h's, the import's rules vcard_import.cpp's.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "contact_fields.h"
#include "model.h"

enum class TVCardVersion { v3_0, v4_0 };

// The cards of these contacts, in this order; the group names come from the
// contacts' owner. Deleted contacts are written like any other: the caller
// chooses.
QByteArray WriteVCards(const std::vector<const TYContact*>& contacts, TVCardVersion version);

// The same, written to the file atomically (QSaveFile): the old file or the
// new one, never half; readable and writable by its owner only (0600). Raises std::runtime_error
// with the reason when the file cannot be written.
void SaveVCardFile(const QString& path, const std::vector<const TYContact*>& contacts,
                   TVCardVersion version);

// One card as read: the record's texts by their kContactTextFields position,
// the birthday (0: none), the user fields and the group names of CATEGORIES.
struct TVCard {
  int line = 0;  // the line of its BEGIN:VCARD, from 1
  std::array<QString, kContactTextCount> texts;
  TDateTime Birthday = 0;
  std::vector<TYUserField> UserFields;
  QStringList Groups;

  QString& text(QString TYContact::*member) { return texts[size_t(TextFieldIndex(member))]; }
  const QString& text(QString TYContact::*member) const {
    return texts[size_t(TextFieldIndex(member))];
  }
};

// A card that could not be read: the line of the fault, from 1, and why.
struct TVCardFault {
  int line = 0;
  QString reason;
};

struct TVCardFile {
  std::vector<TVCard> cards;
  std::vector<TVCardFault> faults;
  // What was left out of cards that were read: the line, and what it was.
  std::vector<TVCardFault> skipped;
};

// Every card of the bytes of a .vcf file. A card with a fault is left out
// whole and reported; the others are read. A card without END:VCARD ends
// where the next BEGIN:VCARD starts (and is reported). Lines of base64 text
// that follow a base64 value without the indent of continued lines are
// skipped, the card read, and the skip reported in `skipped`.
TVCardFile ReadVCards(QByteArrayView data);

// ReadVCards reads a long file in pieces of about kVCardPieceBytes, cut
// between two cards, on up to kVCardReaders threads at once, and joins what
// they read in order: the same cards, faults and line numbers as one reader
// of the whole file (which reads it instead when a piece cannot stand alone).
inline constexpr int kVCardReaders = 4;
inline constexpr qsizetype kVCardPieceBytes = qsizetype(256) << 10;
// The same with the threads and the size of a piece given.
TVCardFile ReadVCardsInPieces(QByteArrayView data, int threads, qsizetype pieceBytes);

// The file's cards; raises std::runtime_error when the file cannot be read.
TVCardFile LoadVCardFile(const QString& path);

// For each card, whether it looks like a contact the book holds already (not
// deleted), by the rules of duplicates.h: an e-mail address or a phone number
// in common, or the same name and company.
std::vector<bool> LooksLikeExisting(const TYContacts& book, const std::vector<TVCard>& cards);

// Adds the cards to the book as new contacts (state csNew), each joined to
// the groups of its CATEGORIES; a group that the book holds under that name
// (not deleted) is taken, any other is created. Returns the new contacts.
std::vector<TYContact*> AddVCards(TYContacts& book, const std::vector<const TVCard*>& cards);
