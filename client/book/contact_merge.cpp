/*
 * Builds a merge of several contacts of one book. The constructor picks the kept contact and, for
 * each text field except the notes and then for the birthday, collects every contact's trimmed
 * value and picks one; the results go into fields_. setKept and choose change that plan.
 * overflowFields, joinedNotes and leftOut work out from it what the merge adds or drops, and apply
 * writes it into the kept record and marks the others deleted. The values in fields_ are read
 * once, at construction, while apply copies from the contacts' members as they are when it runs.
 */
#include "contact_merge.h"

#include <QCoreApplication>
#include <QSet>
#include <stdexcept>

#include "contact_fields.h"
#include "duplicates.h"
#include "record_text.h"

namespace {

using C = TYContact;

// The fields with one slot per kind whose other values become user fields,
// by kind: how two values of a kind are compared.
enum class Kind { other, phone, email, web };

// Only the five phone slots, the two e-mail slots and the two web pages get a kind other than
// other. A negative field, the birthday, is other too, so it never overflows.
Kind kindOf(int field) {
  if (field < 0) return Kind::other;
  const QString C::*member = kContactTextFields[size_t(field)].member;
  for (QString C::*phone : {&C::Mobile, &C::Phone, &C::BusMobile, &C::BusPhone, &C::BusFax})
    if (member == phone) return Kind::phone;
  if (member == &C::EMail || member == &C::BusEMail) return Kind::email;
  if (member == &C::WebPage || member == &C::BusWebPage) return Kind::web;
  return Kind::other;
}

// Two values of one kind that mean the same: one phone number written two
// ways, one address in other letter case.
QString sameKey(Kind kind, const QString& value) {
  // Phones and e-mail addresses are compared through PhoneKey and EMailKey; web pages and every
  // other field are compared as trimmed text.
  switch (kind) {
    case Kind::phone:
      return PhoneKey(value);
    case Kind::email:
      return EMailKey(value);
    case Kind::web:
    case Kind::other:
      break;
  }
  return TrimBlanks(value);
}

// The birthday becomes text and every other field is trimmed, so two values that differ only in
// surrounding blanks count as one value.
QString valueOf(const TYContact& contact, int field) {
  if (field == TMergeField::kBirthday) return BirthdayText(contact.Birthday);
  return TrimBlanks(contact.*kContactTextFields[size_t(field)].member);
}

// Notes are not chosen like the other fields: the constructor skips them and apply joins them
// through joinedNotes.
constexpr int kNotes = TextFieldIndex(&C::Notes);

// Indexed by position in kContactTextFields, so the labels must follow that table's order; the
// assertion below checks only their count. They are translated in the context TContactMerge.
constexpr const char* kLabels[] = {
    QT_TRANSLATE_NOOP("TContactMerge", "First name"),
    QT_TRANSLATE_NOOP("TContactMerge", "Last name"),
    QT_TRANSLATE_NOOP("TContactMerge", "Middle name"),
    QT_TRANSLATE_NOOP("TContactMerge", "Name prefix"),
    QT_TRANSLATE_NOOP("TContactMerge", "Name suffix"),
    QT_TRANSLATE_NOOP("TContactMerge", "First name (spoken)"),
    QT_TRANSLATE_NOOP("TContactMerge", "Last name (spoken)"),
    QT_TRANSLATE_NOOP("TContactMerge", "Mobile"),
    QT_TRANSLATE_NOOP("TContactMerge", "Phone"),
    QT_TRANSLATE_NOOP("TContactMerge", "E-mail"),
    QT_TRANSLATE_NOOP("TContactMerge", "Address"),
    QT_TRANSLATE_NOOP("TContactMerge", "City"),
    QT_TRANSLATE_NOOP("TContactMerge", "State"),
    QT_TRANSLATE_NOOP("TContactMerge", "Country"),
    QT_TRANSLATE_NOOP("TContactMerge", "Postal code"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business mobile"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business address"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business country"),
    QT_TRANSLATE_NOOP("TContactMerge", "Company"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business city"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business fax"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business state"),
    QT_TRANSLATE_NOOP("TContactMerge", "Job title"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business phone"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business postal code"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business e-mail"),
    QT_TRANSLATE_NOOP("TContactMerge", "Business web page"),
    QT_TRANSLATE_NOOP("TContactMerge", "ICQ"),
    QT_TRANSLATE_NOOP("TContactMerge", "Web page"),
    QT_TRANSLATE_NOOP("TContactMerge", "MSN"),
    QT_TRANSLATE_NOOP("TContactMerge", "Notes"),
};
static_assert(std::size(kLabels) == size_t(kContactTextCount));

}  // namespace

// Each non-empty value is compared with the previous non-empty one, and empty values are skipped:
// {"a", "", "a"} gives false, {"a", "", "b"} gives true, and all empty values give false.
bool TMergeField::differs() const {
  const QString* first = nullptr;
  for (const QString& value : values) {
    if (value.isEmpty()) continue;
    if (first && *first != value) return true;
    first = &value;
  }
  return false;
}

// field must be kBirthday or a position in kContactTextFields, because kLabels is indexed with it
// directly.
QString TContactMerge::fieldLabel(int field) {
  if (field == TMergeField::kBirthday)
    return QCoreApplication::translate("TContactMerge", "Birthday");
  return QCoreApplication::translate("TContactMerge", kLabels[size_t(field)]);
}

TContactMerge::TContactMerge(std::vector<TYContact*> contacts) : contacts_(std::move(contacts)) {
  // Fewer than two contacts throw std::invalid_argument before anything is chosen.
  if (contacts_.size() < 2) throw std::invalid_argument("a merge needs two contacts");
  // The kept contact is the first whose ChangeState is not csNew; when all are new, it stays
  // contact 0.
  kept_ = 0;
  for (size_t i = 0; i < contacts_.size(); ++i)
    if (contacts_[i]->ChangeState != csNew) {
      kept_ = int(i);
      break;
    }
  // The contact changed last wins where values differ; of equal times the
  // kept one, then the earlier one.
  std::vector<int> byRecency;
  // byRecency starts with the kept contact and then lists the rest in index order. The stable sort
  // by Updated, latest first, keeps that order among equal times. Example: with contact 1 kept out
  // of three, the order is 1, 0, 2; if contact 2 changed last and contacts 0 and 1 changed at the
  // same time, it becomes 2, 1, 0.
  byRecency.push_back(kept_);
  for (int i = 0; i < int(contacts_.size()); ++i)
    if (i != kept_) byRecency.push_back(i);
  std::stable_sort(byRecency.begin(), byRecency.end(), [this](int a, int b) {
    return contacts_[size_t(a)]->Updated > contacts_[size_t(b)]->Updated;
  });

  // values[i] belongs to contacts_[i]. A field that no contact holds is never added, so fields()
  // lists only the fields that are held.
  auto addField = [&](int field) {
    TMergeField merged;
    merged.field = field;
    merged.overflows = kindOf(field) != Kind::other;
    bool any = false;
    for (const TYContact* contact : contacts_) {
      merged.values.push_back(valueOf(*contact, field));
      any = any || !merged.values.back().isEmpty();
    }
    if (!any) return;
    // One value among them: the kept record's, where it has it, changes nothing.
    if (!merged.differs() && !merged.values[size_t(kept_)].isEmpty()) {
      merged.chosen = kept_;
      fields_.push_back(std::move(merged));
      return;
    }
    // Otherwise the first contact by recency with a non-empty value wins. One exists because any
    // was true, so chosen is never left at -1 here.
    for (const int i : byRecency)
      if (!merged.values[size_t(i)].isEmpty()) {
        merged.chosen = i;
        break;
      }
    fields_.push_back(std::move(merged));
  };
  // Text fields come in table order and the birthday comes last, so fields_ follows the order of
  // the record.
  for (int field = 0; field < kContactTextCount; ++field) {
    if (field == kNotes) continue;
    addField(field);
  }
  addField(TMergeField::kBirthday);
}

// Only the record that receives the merge changes; the chosen values stay as they were picked at
// construction.
void TContactMerge::setKept(int contact) {
  if (contact < 0 || contact >= int(contacts_.size())) throw std::out_of_range("no such contact");
  kept_ = contact;
}

// index counts in fields_, not in kContactTextFields. contact may be one whose value is empty, and
// apply then writes that field as empty.
void TContactMerge::choose(int index, int contact) {
  if (index < 0 || index >= int(fields_.size()) || contact < 0 || contact >= int(contacts_.size()))
    throw std::out_of_range("no such field or contact");
  fields_[size_t(index)].chosen = contact;
}

// Checks whether a chosen slot of the same kind holds value, compared by sameKey. For example, a
// number that one contact has as its mobile counts as kept when the chosen home phone holds it.
// For the kind other, only the same field counts.
bool TContactMerge::inKept(const TMergeField& field, const QString& value) const {
  const Kind kind = kindOf(field.field);
  const QString key = sameKey(kind, value);
  for (const TMergeField& other : fields_) {
    if (other.chosen < 0 || kindOf(other.field) != kind) continue;
    if (kind == Kind::other && other.field != field.field) continue;
    if (sameKey(kind, other.values[size_t(other.chosen)]) == key) return true;
  }
  return false;
}

// For each overflowing field, every non-empty value of a contact other than the chosen one becomes
// a user field named with the field's label, unless inKept finds it already in the kept record.
std::vector<TYUserField> TContactMerge::overflowFields() const {
  std::vector<TYUserField> added;
  QSet<QString> keys;
  for (const TMergeField& field : fields_) {
    if (!field.overflows) continue;
    const Kind kind = kindOf(field.field);
    for (size_t i = 0; i < contacts_.size(); ++i) {
      const QString& value = field.values[i];
      if (value.isEmpty() || int(i) == field.chosen || inKept(field, value)) continue;
      // The key joins the kind's number and the value's sameKey. So the same number from two
      // contacts, or from two phone slots, is added once, while a phone and an e-mail address
      // never share a key.
      const QString key = QString::number(int(kind)) + QLatin1Char('\n') + sameKey(kind, value);
      if (keys.contains(key)) continue;
      keys.insert(key);
      added.push_back({fieldLabel(field.field), value});
    }
  }
  return added;
}

QString TContactMerge::joinedNotes() const {
  // The kept contact's notes first; the same notes once.
  std::vector<const TYContact*> order{contacts_[size_t(kept_)]};
  for (size_t i = 0; i < contacts_.size(); ++i)
    if (int(i) != kept_) order.push_back(contacts_[i]);
  QStringList notes;
  // only points at the untrimmed notes of the first contact that adds a text. With a single
  // distinct text, those notes are returned unchanged; with several, the trimmed texts are joined
  // by an empty line; with none, the join gives an empty string.
  const QString* only = nullptr;
  for (const TYContact* contact : order) {
    if (IsBlank(contact->Notes)) continue;
    const QString trimmed = TrimBlanks(contact->Notes);
    if (notes.contains(trimmed)) continue;
    notes << trimmed;
    only = &contact->Notes;
  }
  if (notes.size() == 1) return *only;
  return notes.join(QLatin1String("\n\n"));
}

// Covers the non-overflowing fields, the birthday among them. Each distinct value that differs
// from the chosen value is listed once, under the first contact holding it. Notes never appear
// because they are joined, and overflowing values become user fields instead.
std::vector<TMergeLeftOut> TContactMerge::leftOut() const {
  std::vector<TMergeLeftOut> out;
  for (const TMergeField& field : fields_) {
    if (field.overflows) continue;
    QSet<QString> named;
    for (size_t i = 0; i < contacts_.size(); ++i) {
      const QString& value = field.values[i];
      if (value.isEmpty() || named.contains(value)) continue;
      if (field.chosen >= 0 && field.values[size_t(field.chosen)] == value) continue;
      named.insert(value);
      out.push_back({int(i), field.field, value});
    }
  }
  return out;
}

void TContactMerge::apply() const {
  TYContact& kept = *contacts_[size_t(kept_)];
  for (const TMergeField& field : fields_) {
    // The chosen contact is read at apply time: a text field copies its member untrimmed, not the
    // trimmed entry in values. With no contact chosen, the field is cleared and the birthday set
    // to 0.
    const TYContact* from = field.chosen >= 0 ? contacts_[size_t(field.chosen)] : nullptr;
    if (field.field == TMergeField::kBirthday) {
      kept.SetBirthday(from ? from->Birthday : 0);
      continue;
    }
    const TContactTextField& text = kContactTextFields[size_t(field.field)];
    const QString value = from ? from->*text.member : QString();
    // A field without a setter of its own is assigned directly, with MarkModified first, and only
    // when the value changes.
    if (text.setter) {
      (kept.*text.setter)(value);
    } else if (kept.*text.member != value) {
      kept.MarkModified();
      kept.*text.member = value;
    }
  }
  // joinedNotes is evaluated before SetNotes, so it still reads the kept contact's own notes
  // before they are replaced.
  kept.SetNotes(joinedNotes());

  // User fields of every contact and the values that left their slot, each
  // once; memberships of every contact in groups that are not deleted.
  QSet<QString> fields;
  // Keys join name and value with a newline, so a user field is added only when none with the same
  // name and value is there yet. The other contacts' user fields are added before the overflowing
  // values.
  for (const auto& field : kept.UserFields)
    fields.insert(field->Name + QLatin1Char('\n') + field->Value);
  auto addField = [&](const QString& name, const QString& value) {
    const QString key = name + QLatin1Char('\n') + value;
    if (fields.contains(key)) return;
    fields.insert(key);
    kept.AddUserField(name, value);
  };
  for (size_t i = 0; i < contacts_.size(); ++i) {
    if (int(i) == kept_) continue;
    for (const auto& field : contacts_[i]->UserFields) addField(field->Name, field->Value);
  }
  for (const TYUserField& field : overflowFields()) addField(field.Name, field.Value);
  // Group ids are compared without regard to letter case, and groups marked csDeleted are skipped.
  for (size_t i = 0; i < contacts_.size(); ++i) {
    if (int(i) == kept_) continue;
    for (const QByteArrayView id : contacts_[i]->Categories)
      for (const auto& group : kept.Owner->GroupList)
        if (group->ChangeState != csDeleted && group->Id.compare(id, Qt::CaseInsensitive) == 0)
          kept.AddToGroup(*group);
  }
  // The others are marked deleted last, after their user fields, notes and memberships have been
  // read.
  for (size_t i = 0; i < contacts_.size(); ++i)
    if (int(i) != kept_) contacts_[i]->MarkDeleted();
}
