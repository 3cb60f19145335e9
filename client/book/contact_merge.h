#pragma once
// Merging contacts that are one person into one record.
//
// One contact is kept (its id, so the service keeps its record); the others
// are deleted. Field by field the merge keeps one contact's value: by
// default the non-empty one, and of different ones the value of the contact
// changed last; the user may choose another. Nothing is lost without the
// user's word:
//   - a phone number, e-mail address or web page that the chosen value
//     pushes out of its one slot becomes a user field of the kept record
//     (unless the kept record holds the same number or address elsewhere);
//   - memberships and user fields are combined, notes are joined;
//   - every other value that is not kept is listed by LeftOut(), which the
//     window shows before OK.
// Apply() changes the book through the records' own operations: the kept
// contact becomes changed and the others deleted, all pending, so the review
// shows the merge and "Revert changes" takes it back.
#include <QString>
#include <vector>

#include "model.h"

struct TMergeField {
  // The position in kContactTextFields, or kBirthday.
  int field = 0;
  static constexpr int kBirthday = -1;
  // Each contact's value (the birthday as "YYYY-MM-DD"), trimmed.
  std::vector<QString> values;
  // The contact whose value is kept; -1 when none has one.
  int chosen = -1;
  // Values of other contacts that differ from the chosen one become user
  // fields of the kept record (phones, e-mail addresses, web pages).
  bool overflows = false;
  // Whether the contacts hold more than one different value: a choice.
  bool differs() const;
};

struct TMergeLeftOut {
  int contact;  // whose value it is
  int field;    // as TMergeField::field
  QString value;
};

class TContactMerge {
 public:
  // At least two contacts of one book, none deleted. The kept one is the
  // first the service holds already (a new one when none is), the values
  // chosen as described above.
  explicit TContactMerge(std::vector<TYContact*> contacts);

  const std::vector<TYContact*>& contacts() const { return contacts_; }
  int kept() const { return kept_; }
  void setKept(int contact);
  // Every field that any of the contacts holds, in the order of the record.
  const std::vector<TMergeField>& fields() const { return fields_; }
  // Keeps contact's value of fields()[index] (an empty one too).
  void choose(int index, int contact);

  // What OK adds to the kept record beside the chosen values.
  std::vector<TYUserField> overflowFields() const;
  QString joinedNotes() const;
  // The values that OK would leave out.
  std::vector<TMergeLeftOut> leftOut() const;

  // Makes the kept contact hold the merge and deletes the others.
  void apply() const;

  // The name of a field for the user and for the user fields that take
  // overflowing values ("Mobile", "E-mail", "Birthday").
  static QString fieldLabel(int field);

 private:
  bool inKept(const TMergeField& field, const QString& value) const;

  std::vector<TYContact*> contacts_;
  int kept_ = 0;
  std::vector<TMergeField> fields_;
};
