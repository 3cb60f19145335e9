// Undo and redo of the commands that change the book (client/book/edit_history.h):
// each kind of command, undone, gives back the book exactly as it was (every
// record's fields, change state, Original and place in its list), redone the
// book as the command left it; a new command drops what could be redone.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <ostream>

#include "contact_fields.h"
#include "contact_merge.h"
#include "edit_history.h"
#include "model.h"
#include "vcard.h"

namespace {

// ---------------------------------------------------------------- the book

QString text(const QString& value) {
  return value.isNull() ? QStringLiteral("<null>") : value;
}
QString text(const QByteArray& value) {
  return QString::fromLatin1(value);
}
QString text(double value) {
  return QString::number(value, 'g', 17);
}
QString text(bool value) {
  return value ? QStringLiteral("yes") : QStringLiteral("no");
}
QString text(ChangeState value) {
  return QString::number(int(value));
}
QString text(const TIdList& ids) {
  return QString::fromLatin1(ids.Items().join(','));
}
QString text(const TUserFieldList& fields) {
  QStringList parts;
  for (const auto& field : fields) parts << field->Name + QLatin1Char('=') + field->Value;
  return parts.join(QLatin1Char(';'));
}

QString contactText(const TYContact& contact) {
  QStringList parts;
  ForEachContactMember([&](const auto& entry) {
    if constexpr (kIsTexts<decltype(entry)>) {
      for (const TContactTextField& field : kContactTextFields)
        parts << text(contact.*field.member);
    } else {
      parts << text(contact.*entry.member);
    }
  });
  return parts.join(QLatin1Char('|'));
}

// Every record's whole state, in the order of its list.
QStringList dump(const TYContacts& book) {
  QStringList lines;
  for (const auto& g : book.GroupList) {
    const QString original =
        g->Original ? text(g->Original->Name) + QLatin1Char('@') + text(g->Original->Updated)
                    : QStringLiteral("none");
    lines << QStringLiteral("G %1|%2|%3|%4|%5|original %6|from %7|refused %8")
                 .arg(text(g->Id), text(g->Name), text(g->Created), text(g->Updated),
                      text(g->ChangeState), original,
                      QString::fromLatin1(QByteArrayList(g->DeletedFrom).join(',')),
                      text(g->StoreRefused));
  }
  for (const auto& c : book.ContactList)
    lines << QStringLiteral("C %1|original %2|refused %3|sent %4")
                 .arg(contactText(*c),
                      c->Original ? contactText(*c->Original) : QStringLiteral("none"),
                      text(c->StoreRefused), text(c->SentFields));
  return lines;
}

// The records belong to the book they are in.
void expectOwned(const TYContacts& book) {
  for (const auto& g : book.GroupList) EXPECT_EQ(g->Owner, &book);
  for (const auto& c : book.ContactList) {
    EXPECT_EQ(c->Owner, &book);
    if (c->Original) {
      EXPECT_EQ(c->Original->Owner, &book);
    }
  }
}

TYContact* contactNamed(TYContacts& book, const char* first) {
  for (const auto& c : book.ContactList)
    if (c->FirstName == QLatin1String(first)) return c.get();
  ADD_FAILURE() << "no contact " << first;
  return nullptr;
}

TYGroup* groupNamed(TYContacts& book, const char* name) {
  for (const auto& g : book.GroupList)
    if (g->Name == QLatin1String(name)) return g.get();
  ADD_FAILURE() << "no group " << name;
  return nullptr;
}

// As a download leaves a book, then with changes pending from earlier
// commands: groups Family and Work as the service holds them, Team new;
// Ann (Family, Work, a user field) and Cy as the service holds them, Bob
// changed, Eve deleted, Dee new (in Team).
void fillBook(TYContacts& book) {
  int id = 10;
  for (const char* name : {"Family", "Work"}) {
    TYGroup* g = book.AddGroup();
    g->Id = QByteArray::number(id++);
    g->Name = QString::fromLatin1(name);
    g->ChangeState = csUnchanged;
  }
  struct Person {
    const char* first;
    const char* last;
    std::vector<const char*> groups;
  };
  id = 100;
  for (const Person& p : {Person{"Ann", "Alpha", {"10", "11"}}, Person{"Bob", "Beta", {}},
                          Person{"Cy", "Cole", {"11"}}, Person{"Eve", "Echo", {}}}) {
    TYContact* c = book.AddContact();
    c->Id = QByteArray::number(id++);
    c->FirstName = QString::fromLatin1(p.first);
    c->LastName = QString::fromLatin1(p.last);
    for (const char* g : p.groups) c->Categories.Append(g);
    c->LoadedCategories = c->Categories;
    c->ChangeState = csUnchanged;
  }
  book.ContactList[0]->UserFields.push_back(
      std::make_unique<TYUserField>(TYUserField{QStringLiteral("Hobby"), QStringLiteral("chess")}));
  book.ContactList[1]->SetCompany(QStringLiteral("New Co"));
  book.ContactList[3]->MarkDeleted();
  TYGroup* team = book.AddGroup();
  team->SetName(QStringLiteral("Team"));
  TYContact* dee = book.AddContact();
  dee->SetFirstName(QStringLiteral("Dee"));
  dee->AddToGroup(*team);
}

// ---------------------------------------------------------------- commands

struct TCommandCase {
  const char* name;
  const char* label;
  std::function<void(TYContacts&)> command;
};

void PrintTo(const TCommandCase& c, std::ostream* out) {
  *out << c.name;
}

const TCommandCase kCommands[] = {
    {"create_contact", "creation of Zoe Zeta",
     [](TYContacts& book) {
       TYContact* zoe = book.AddContact();
       zoe->SetFirstName(QStringLiteral("Zoe"));
       zoe->SetLastName(QStringLiteral("Zeta"));
       zoe->AddToGroup(*groupNamed(book, "Family"));
     }},
    {"edit_unchanged_contact", "edit of Ann Alpha",
     [](TYContacts& book) {
       TYContact* ann = contactNamed(book, "Ann");
       ann->SetFirstName(QStringLiteral("Anna"));
       ann->SetBirthday(30000);
     }},
    {"edit_pending_contact", "edit of Bob Beta",
     [](TYContacts& book) { contactNamed(book, "Bob")->SetCompany(QStringLiteral("Newer Co")); }},
    {"edit_new_contact", "edit of Dee",
     [](TYContacts& book) { contactNamed(book, "Dee")->SetMobile(QStringLiteral("0170 1")); }},
    {"delete_unchanged_contact", "delete of Cy Cole",
     [](TYContacts& book) { contactNamed(book, "Cy")->MarkDeleted(); }},
    {"delete_pending_contact", "delete of Bob Beta",
     [](TYContacts& book) { contactNamed(book, "Bob")->MarkDeleted(); }},
    {"delete_new_contact", "delete of Dee",
     [](TYContacts& book) { contactNamed(book, "Dee")->MarkDeleted(); }},
    {"memberships", "memberships of Ann Alpha",
     [](TYContacts& book) {
       TYContact* ann = contactNamed(book, "Ann");
       ann->RemoveFromGroup(*groupNamed(book, "Family"));
       ann->AddToGroup(*groupNamed(book, "Team"));
     }},
    {"user_fields", "user fields of Ann Alpha",
     [](TYContacts& book) {
       TYContact* ann = contactNamed(book, "Ann");
       ann->AddUserField(QStringLiteral("Pet"), QStringLiteral("Cat"));
       ann->SetUserField(0, QStringLiteral("Hobby"), QStringLiteral("go"));
     }},
    {"delete_user_field", "user fields of Ann Alpha",
     [](TYContacts& book) { contactNamed(book, "Ann")->DeleteUserField(0); }},
    {"create_group", "creation of group Club",
     [](TYContacts& book) {
       TYGroup* club = book.AddGroup();
       club->SetName(QStringLiteral("Club"));
       contactNamed(book, "Cy")->AddToGroup(*club);
     }},
    {"rename_group", "edit of group Work",
     [](TYContacts& book) { groupNamed(book, "Work")->SetName(QStringLiteral("Office")); }},
    {"delete_group", "delete of group Family",
     [](TYContacts& book) { groupNamed(book, "Family")->Delete(); }},
    {"delete_new_group", "delete of group Team",
     [](TYContacts& book) { groupNamed(book, "Team")->Delete(); }},
    {"revert_changed_contact", "revert of Bob Beta",
     [](TYContacts& book) { book.RevertContact(contactNamed(book, "Bob")); }},
    {"revert_deleted_contact", "revert of Eve Echo",
     [](TYContacts& book) { book.RevertContact(contactNamed(book, "Eve")); }},
    // The record leaves the book: undo makes it again, in its place.
    {"revert_new_contact", "revert of Dee",
     [](TYContacts& book) { book.RevertContact(contactNamed(book, "Dee")); }},
    {"revert_new_group", "revert of group Team",
     [](TYContacts& book) { book.RevertGroup(groupNamed(book, "Team")); }},
    {"revert_all", "revert of every change", [](TYContacts& book) { book.RevertAll(); }},
    {"import", "import of 2 contacts",
     [](TYContacts& book) {
       const TVCardFile file = ReadVCards(
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yu;Yan;;;\r\nFN:Yan Yu\r\nCATEGORIES:Work,Choir\r\n"
           "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Xu;Xia;;;\r\nFN:Xia Xu\r\n"
           "EMAIL:xia@example.org\r\nEND:VCARD\r\n");
       ASSERT_EQ(file.cards.size(), 2u);
       AddVCards(book, {&file.cards[0], &file.cards[1]});
     }},
    {"merge", "merge of Ann Alpha",
     [](TYContacts& book) {
       TContactMerge({contactNamed(book, "Ann"), contactNamed(book, "Cy")}).apply();
     }},
};

class EditHistoryCommandTest : public ::testing::TestWithParam<TCommandCase> {
 protected:
  void SetUp() override {
    fillBook(book);
    history.Reset();  // as a download leaves it
  }
  TYContacts book;
  TEditHistory history{book};
};

TEST_P(EditHistoryCommandTest, UndoGivesBackTheBookAndRedoMakesTheCommandAgain) {
  const TCommandCase& c = GetParam();
  const QString label = QString::fromLatin1(c.label);
  const QStringList before = dump(book);

  history.Begin(label);
  c.command(book);
  history.End();
  const QStringList after = dump(book);
  ASSERT_NE(after, before);
  ASSERT_TRUE(history.CanUndo());
  EXPECT_EQ(history.UndoLabel(), label);
  EXPECT_FALSE(history.CanRedo());

  // Twice both ways: what the history keeps after an undo and a redo holds.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(dump(book), before) << "round " << round;
    expectOwned(book);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.RedoLabel(), label);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(dump(book), after) << "round " << round;
    expectOwned(book);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.UndoLabel(), label);
  }

  // A command on top of the redone one is undone on its own.
  history.Begin(QStringLiteral("creation of Later"));
  book.AddContact()->SetFirstName(QStringLiteral("Later"));
  history.End();
  const QStringList later = dump(book);
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(dump(book), after);
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(dump(book), before);

  // A new command drops what could be redone.
  history.Begin(QStringLiteral("creation of group Other"));
  book.AddGroup()->SetName(QStringLiteral("Other"));
  history.End();
  EXPECT_FALSE(history.CanRedo());
  EXPECT_FALSE(history.Redo());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(dump(book), before);
  EXPECT_FALSE(history.CanUndo());
}

INSTANTIATE_TEST_SUITE_P(EachCommand, EditHistoryCommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto& row) { return std::string(row.param.name); });

class EditHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fillBook(book);
    history.Reset();
  }
  void run(const TCommandCase& c) {
    history.Begin(QString::fromLatin1(c.label));
    c.command(book);
    history.End();
  }
  const TCommandCase& command(const char* name) {
    for (const TCommandCase& c : kCommands)
      if (qstrcmp(c.name, name) == 0) return c;
    throw std::logic_error(name);
  }
  TYContacts book;
  TEditHistory history{book};
};

// Commands one after another, records made, changed and taken out by
// several of them: undo walks back through every state, redo forward again.
TEST_F(EditHistoryTest, UndoAndRedoWalkThroughEveryStateOfASequence) {
  std::vector<QStringList> states{dump(book)};
  for (const char* name :
       {"create_contact", "revert_new_contact", "create_group", "delete_group", "import", "merge",
        "revert_new_group", "edit_pending_contact", "revert_all", "edit_unchanged_contact"}) {
    run(command(name));
    states.push_back(dump(book));
  }
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(history.Undo()) << i;
    EXPECT_EQ(dump(book), states[i - 1]) << "undo to " << i - 1;
    expectOwned(book);
  }
  EXPECT_FALSE(history.Undo());
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(history.Redo()) << i;
    EXPECT_EQ(dump(book), states[i]) << "redo to " << i;
  }
  EXPECT_FALSE(history.Redo());
}

// A dialog cancelled, a value set to what it was: no step, and what could be
// redone stays.
TEST_F(EditHistoryTest, CommandThatChangesNothingLeavesNoStep) {
  run(command("delete_unchanged_contact"));
  ASSERT_TRUE(history.Undo());
  const QStringList before = dump(book);
  history.Begin(QStringLiteral("edit of Ann Alpha"));
  contactNamed(book, "Ann")->SetFirstName(QStringLiteral("Ann"));
  // A contact made for a dialog and dropped again when it is cancelled.
  book.RevertContact(book.AddContact());
  history.End();
  EXPECT_EQ(dump(book), before);
  EXPECT_FALSE(history.CanUndo());
  ASSERT_TRUE(history.CanRedo());
  EXPECT_EQ(history.RedoLabel(), QStringLiteral("delete of Cy Cole"));
}

// An undo while a command is open ends it first and takes it back.
TEST_F(EditHistoryTest, UndoEndsACommandStillOpen) {
  const QStringList before = dump(book);
  history.Begin(QStringLiteral("user fields of Ann Alpha"));
  contactNamed(book, "Ann")->AddUserField(QStringLiteral("Pet"), QStringLiteral("Cat"));
  EXPECT_TRUE(history.IsOpen());
  ASSERT_TRUE(history.Undo());
  EXPECT_FALSE(history.IsOpen());
  EXPECT_EQ(dump(book), before);
  EXPECT_EQ(history.RedoLabel(), QStringLiteral("user fields of Ann Alpha"));
}

// After a store or a download the book is where undo stops; what a command
// changes afterwards is taken back to that book.
TEST_F(EditHistoryTest, ResetStartsANewHistory) {
  run(command("create_contact"));
  run(command("delete_group"));
  ASSERT_TRUE(history.Undo());
  // As a store leaves the book: everything confirmed.
  for (const auto& g : book.GroupList) {
    g->ChangeState = csUnchanged;
    g->Original.reset();
    g->DeletedFrom.clear();
  }
  for (const auto& c : book.ContactList) {
    c->ChangeState = csUnchanged;
    c->Original.reset();
  }
  history.Reset();
  const QStringList stored = dump(book);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(dump(book), stored);

  run(command("edit_pending_contact"));
  run(command("delete_new_contact"));
  ASSERT_TRUE(history.Undo());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(dump(book), stored);
  EXPECT_FALSE(history.CanUndo());
}

}  // namespace
