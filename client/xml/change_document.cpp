// The change document: one "contactsync" element holding every pending change
// of the address book (groups first, then contacts, each in list order).
//
// The tree is built with pugixml directly. Each name-value pair is appended to
// an element that was created a moment before and holds no child of that name
// yet, so appending is what "set the named child's text" amounts to here; no
// child is ever searched for. Every wide text is converted to UTF-8 once, into
// a buffer that is reused for the whole document.
#include <QStringEncoder>
#include <cstdio>
#include <string>

#include "contact_fields.h"
#include "datetime.h"
#include "model.h"

namespace {

class DocumentWriter {
 public:
  // Appends an element named `name` whose only content is `text`; an empty
  // text leaves the element empty.
  pugi::xml_node add(pugi::xml_node parent, const char* name, const QString& text) {
    pugi::xml_node element = parent.append_child(name);
    if (!text.isEmpty()) {
      const std::string_view utf8 = toUtf8(text);
      element.append_child(pugi::node_pcdata).set_value(utf8.data(), utf8.size());
    }
    return element;
  }

  // Spelled out: a QByteArray would match both the QString and the view form.
  pugi::xml_node add(pugi::xml_node parent, const char* name, const QByteArray& text) {
    return add(parent, name, QByteArrayView(text));
  }

  pugi::xml_node add(pugi::xml_node parent, const char* name, QByteArrayView text) {
    pugi::xml_node element = parent.append_child(name);
    if (!text.isEmpty())
      element.append_child(pugi::node_pcdata)
          .set_value(text.data(), static_cast<size_t>(text.size()));
    return element;
  }

  pugi::xml_node add(pugi::xml_node parent, const char* name, const char* text) {
    pugi::xml_node element = parent.append_child(name);
    element.append_child(pugi::node_pcdata).set_value(text);
    return element;
  }

  pugi::xml_node add(pugi::xml_node parent, const char* name, int number) {
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%d", number);
    pugi::xml_node element = parent.append_child(name);
    element.append_child(pugi::node_pcdata).set_value(digits, static_cast<size_t>(length));
    return element;
  }

  void writeGroup(pugi::xml_node root, const TYGroup& group);
  void writeContact(pugi::xml_node root, const TYContact& contact);

 private:
  std::string_view toUtf8(const QString& text) {
    const qsizetype needed = encoder_.requiredSpace(text.size());
    if (buffer_.size() < static_cast<size_t>(needed)) buffer_.resize(static_cast<size_t>(needed));
    char* end = encoder_.appendToBuffer(buffer_.data(), text);
    return std::string_view(buffer_.data(), static_cast<size_t>(end - buffer_.data()));
  }

  void writeMemberships(pugi::xml_node element, const TYContact& contact);
  void writeFields(pugi::xml_node element, const TYContact& contact);
  // A "fields" element with "op" = "add", "type" and, when given, the
  // qualifier child ("flags" or "title"); the caller appends "value".
  pugi::xml_node addField(pugi::xml_node element, const char* type,
                          const char* qualifierName = nullptr, const char* qualifier = nullptr);
  // One entry of the contact's fields as kContactEntries describes it.
  void writeEntry(pugi::xml_node element, const TContactEntry& entry, const TYContact& c);
  void writeBirthday(pugi::xml_node element, TDateTime birthday);

  QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
  std::string buffer_;
};

void DocumentWriter::writeGroup(pugi::xml_node root, const TYGroup& group) {
  switch (group.ChangeState) {
    case csNew: {
      pugi::xml_node element = root.append_child("categories");
      add(element, "op", "add");
      add(element, "refid", group.Id);
      add(element, "name", group.Name);
      break;
    }
    case csModified: {
      pugi::xml_node element = root.append_child("categories");
      add(element, "op", "update");
      add(element.append_child("old"), "id", group.Id);
      add(element.append_child("new"), "name", group.Name);
      break;
    }
    case csDeleted:
      if (!IsLocalId(group.Id)) {
        pugi::xml_node element = root.append_child("categories");
        add(element, "op", "remove");
        add(element, "id", group.Id);
      }
      break;
    case csUnchanged:
      break;
  }
}

void DocumentWriter::writeContact(pugi::xml_node root, const TYContact& contact) {
  switch (contact.ChangeState) {
    case csNew:
    case csModified: {
      pugi::xml_node element = root.append_child("contacts");
      if (contact.ChangeState == csNew) {
        add(element, "op", "add");
        add(element, "refid", contact.Id);
      } else {
        add(element, "op", "update");
        add(element, "id", contact.Id);
      }
      writeMemberships(element, contact);
      for (const QByteArrayView fieldId : contact.FieldIds) {
        pugi::xml_node removal = element.append_child("fields");
        add(removal, "op", "remove");
        add(removal, "id", fieldId);
      }
      writeFields(element, contact);
      break;
    }
    case csDeleted:
      if (!IsLocalId(contact.Id)) {
        pugi::xml_node element = root.append_child("contacts");
        add(element, "op", "remove");
        add(element, "id", contact.Id);
      }
      break;
    case csUnchanged:
      break;
  }
}

void DocumentWriter::writeMemberships(pugi::xml_node element, const TYContact& contact) {
  for (const QByteArrayView groupId : contact.Categories) {
    if (contact.LoadedCategories.Contains(groupId)) continue;
    pugi::xml_node membership = element.append_child("categories");
    add(membership, "op", "addTo");
    add(membership, IsLocalId(groupId) ? "refid" : "id", groupId);
  }
  for (const QByteArrayView groupId : contact.LoadedCategories) {
    if (contact.Categories.Contains(groupId)) continue;
    pugi::xml_node membership = element.append_child("categories");
    add(membership, "op", "removeFrom");
    add(membership, "id", groupId);
  }
}

pugi::xml_node DocumentWriter::addField(pugi::xml_node element, const char* type,
                                        const char* qualifierName, const char* qualifier) {
  pugi::xml_node field = element.append_child("fields");
  add(field, "op", "add");
  add(field, "type", type);
  if (qualifierName) add(field, qualifierName, qualifier);
  return field;
}

void DocumentWriter::writeEntry(pugi::xml_node element, const TContactEntry& entry,
                                const TYContact& c) {
  auto text = [&](int k) -> const QString& {
    return c.*kContactTextFields[size_t(entry.fields[size_t(k)])].member;
  };
  auto blank = [&] {
    for (int k = 0; k < entry.count; ++k)
      if (!IsBlank(text(k))) return false;
    return true;
  };
  const char* qualifierName = entry.qualifier == TQualifier::flags   ? "flags"
                              : entry.qualifier == TQualifier::title ? "title"
                                                                     : nullptr;
  switch (entry.value) {
    case TEntryValue::text:
    case TEntryValue::notes:
      if (blank()) return;
      add(addField(element, EntryTypeName(entry.type), qualifierName, entry.qualifierValue),
          "value", text(0));
      return;
    case TEntryValue::parts: {
      // The name is written for every contact sent, even with all parts empty.
      if (entry.rule != TEntryRule::always && blank()) return;
      pugi::xml_node value =
          addField(element, EntryTypeName(entry.type), qualifierName, entry.qualifierValue)
              .append_child("value");
      for (int k = 0; k < entry.count; ++k) add(value, entry.parts[size_t(k)].text, text(k));
      return;
    }
    case TEntryValue::birthday:
      if (c.Birthday != 0) writeBirthday(element, c.Birthday);
      return;
    case TEntryValue::userField:
      // User fields go out as they are, without a blank test.
      for (const auto& userField : c.UserFields) {
        pugi::xml_node field = addField(element, "custom");
        add(field, "title", userField->Name);
        add(field, "value", userField->Value);
      }
      return;
  }
}

void DocumentWriter::writeBirthday(pugi::xml_node element, TDateTime birthday) {
  int year = 0, month = 0, day = 0;
  DecodeDate(birthday, year, month, day);
  pugi::xml_node value = addField(element, "birthday").append_child("value");
  add(value, "day", day);
  add(value, "month", month);
  // The service keeps birthdays without a year; 1900 (1896 for 29 February)
  // stands for "no year" when one is read, and years up to 1901 are sent
  // without one.
  if (year > 1901) add(value, "year", year);
}

void DocumentWriter::writeFields(pugi::xml_node element, const TYContact& c) {
  for (const TContactEntry& entry : kContactEntries) writeEntry(element, entry, c);
}

}  // namespace

std::unique_ptr<pugi::xml_document> TYContacts::WriteChangeDocument() const {
  auto document = std::make_unique<pugi::xml_document>();
  pugi::xml_node declaration = document->append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");

  pugi::xml_node root = document->append_child("contactsync");
  root.append_attribute("xmlns").set_value(Service.namespaceUri.constData(),
                                           static_cast<size_t>(Service.namespaceUri.size()));
  root.append_attribute("rev").set_value(Revision);

  DocumentWriter writer;
  for (const auto& group : GroupList) writer.writeGroup(root, *group);
  for (const auto& contact : ContactList) writer.writeContact(root, *contact);
  return document;
}
