// The journal of pending changes: what it keeps of each record, how it
// refuses damaged and foreign files, that a writer ended before its commit
// leaves the previous journal, and how a journal is merged into a fresh
// download, conflicts included.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <optional>

#include "errors.h"
#include "file_checks.h"
#include "journal.h"
#include "journal_book.h"
#include "qt_print.h"

using journaltest::changeEverything;
using journaltest::downloadedBook;

namespace {

constexpr qint64 kNow = 1'760'000'000'000;

const TYContact* contactById(const TYContacts& book, const QByteArray& id) {
  for (const auto& c : book.ContactList)
    if (c->Id == id) return c.get();
  return nullptr;
}

const TYGroup* groupById(const TYContacts& book, const QByteArray& id) {
  for (const auto& g : book.GroupList)
    if (g->Id == id) return g.get();
  return nullptr;
}

const TYGroup* groupByName(const TYContacts& book, const QString& name) {
  for (const auto& g : book.GroupList)
    if (g->Name == name) return g.get();
  return nullptr;
}

const TYContact* contactByName(const TYContacts& book, const QString& first) {
  for (const auto& c : book.ContactList)
    if (c->FirstName == first) return c.get();
  return nullptr;
}

QByteArray journalOf(const TYContacts& book) {
  TChangeStamps stamps;
  return EncodeJournal(book, stamps, kNow);
}

// ---------------------------------------------------------------- round trip

TEST(Journal, KeepsEveryPendingRecordWholeWithItsBase) {
  auto book = downloadedBook();
  changeEverything(*book);
  // Texts that a careless format would bend: empty and null, a NUL, a lone
  // surrogate, a line break.
  TYContact* c1 = book->ContactList[0].get();
  c1->SetMobile(QString(QChar(0)) + QChar(0xD800) + QStringLiteral("\n"));
  c1->MiddleName = QString();
  book->Service.storeOutcomeUnknown = true;
  // What the lost upload sent of the new contact and the new group.
  for (const auto& contact : book->ContactList)
    if (contact->ChangeState == csNew) contact->SentFields = ContactFieldsFingerprint(*contact);
  for (const auto& group : book->GroupList)
    if (group->ChangeState == csNew) group->SentName = QStringLiteral("Sent \u00e4");

  const TJournal journal = DecodeJournal(journalOf(*book));
  EXPECT_EQ(journal.Account, TJournalAccount::Of(*book));
  EXPECT_EQ(journal.WrittenAt, kNow);
  EXPECT_EQ(journal.Revision, 17);
  EXPECT_TRUE(journal.StoreOutcomeUnknown);

  // Every pending record but the deletion of one never stored, in book
  // order; then, unchanged, the groups that pending contacts are members of
  // (Work: Alan is changed and still in it).
  std::vector<const TYGroup*> groups;
  for (const auto& g : book->GroupList)
    if (IsJournalled(*g)) groups.push_back(g.get());
  ASSERT_EQ(groups.size(), 3u);
  groups.push_back(groupById(*book, "g2"));
  ASSERT_EQ(groups.back()->ChangeState, csUnchanged);
  std::vector<const TYContact*> contacts;
  for (const auto& c : book->ContactList)
    if (IsJournalled(*c)) contacts.push_back(c.get());
  ASSERT_EQ(contacts.size(), 5u);
  ASSERT_EQ(journal.Groups.size(), groups.size());
  ASSERT_EQ(journal.Contacts.size(), contacts.size());
  EXPECT_EQ(journal.Count(csNew), 2);
  EXPECT_EQ(journal.Count(csModified), 4);
  EXPECT_EQ(journal.Count(csDeleted), 2);

  for (size_t i = 0; i < groups.size(); ++i) {
    const TJournalGroup& read = journal.Groups[i];
    EXPECT_EQ(read.Id, groups[i]->Id);
    EXPECT_EQ(read.Name, groups[i]->Name);
    EXPECT_EQ(read.Created, groups[i]->Created);
    EXPECT_EQ(read.Updated, groups[i]->Updated);
    EXPECT_EQ(read.ChangeState, groups[i]->ChangeState);
    ASSERT_EQ(read.Original.has_value(), groups[i]->Original.has_value());
    if (read.Original) {
      EXPECT_EQ(read.Original->Name, groups[i]->Original->Name);
      EXPECT_EQ(read.Original->Updated, groups[i]->Original->Updated);
    }
    EXPECT_EQ(read.ChangedAt, read.ChangeState == csUnchanged ? 0 : kNow);
    EXPECT_EQ(read.SentName, groups[i]->SentName);
  }
  EXPECT_EQ(journal.Count(), 8);
  EXPECT_EQ(journal.FirstChange(), kNow);
  for (size_t i = 0; i < contacts.size(); ++i) {
    const TJournalContact& read = journal.Contacts[i];
    EXPECT_TRUE(read.Record->SameContent(*contacts[i])) << contacts[i]->Id.toStdString();
    EXPECT_EQ(read.Record->NeedsReread, contacts[i]->NeedsReread);
    EXPECT_EQ(read.Record->SentFields, contacts[i]->SentFields);
    ASSERT_EQ(bool(read.Original), bool(contacts[i]->Original)) << contacts[i]->Id.toStdString();
    if (read.Original) {
      EXPECT_TRUE(read.Original->SameContent(*contacts[i]->Original));
    }
  }
  EXPECT_TRUE(journal.Contacts[0].Record->MiddleName.isNull());
  EXPECT_EQ(journal.Contacts[0].Record->Mobile, c1->Mobile);
}

TEST(Journal, StampsARecordWhenItChangesAndKeepsTheStampOtherwise) {
  auto book = downloadedBook();
  TChangeStamps stamps;
  book->ContactList[0]->SetCity(QStringLiteral("Paris"));
  book->ContactList[1]->MarkDeleted();
  EncodeJournal(*book, stamps, 1000);
  // Deleting changes the state but not Updated; a setter moves Updated.
  book->ContactList[0]->MarkDeleted();
  book->ContactList[2]->SetCity(QStringLiteral("Rome"));
  const TJournal journal = DecodeJournal(EncodeJournal(*book, stamps, 2000));
  ASSERT_EQ(journal.Contacts.size(), 3u);
  EXPECT_EQ(journal.Contacts[0].ChangedAt, 2000);  // c1 deleted after its edit
  EXPECT_EQ(journal.Contacts[1].ChangedAt, 1000);  // c2 as it was
  EXPECT_EQ(journal.Contacts[2].ChangedAt, 2000);  // c3 new in this journal
  EXPECT_EQ(journal.FirstChange(), 1000);
  EXPECT_EQ(journal.LastChange(), 2000);
}

// ---------------------------------------------------------------- damage

struct Damage {
  const char* name;
  std::function<QByteArray(QByteArray)> damage;
  TJournalDamage expected;
};

QByteArray withVersion(QByteArray bytes, std::uint32_t version) {
  version = qToLittleEndian(version);
  std::memcpy(bytes.data() + 8, &version, 4);
  return bytes;
}

const Damage kDamages[] = {
    {"empty", [](QByteArray) { return QByteArray(); }, TJournalDamage::empty},
    {"not ours: a session file", [](QByteArray) { return QByteArray("[Session]\nToken=abc\n"); },
     TJournalDamage::notJournal},
    {"not ours: first byte flipped",
     [](QByteArray b) {
       b[0] = char(b[0] ^ 0x20);
       return b;
     },
     TJournalDamage::notJournal},
    {"other version", [](QByteArray b) { return withVersion(b, kJournalVersion + 1); },
     TJournalDamage::otherVersion},
    {"truncated: last byte", [](QByteArray b) { return b.left(b.size() - 1); },
     TJournalDamage::truncated},
    {"truncated: half", [](QByteArray b) { return b.left(b.size() / 2); },
     TJournalDamage::truncated},
    {"truncated: head only", [](QByteArray b) { return b.left(10); }, TJournalDamage::truncated},
    {"a byte too many", [](QByteArray b) { return b + 'x'; }, TJournalDamage::truncated},
    {"flipped byte in a text",
     [](QByteArray b) {
       const qsizetype at = b.indexOf(QByteArray("L\0o\0n\0d\0o\0n", 11));
       b[at] = 'l';
       return b;
     },
     TJournalDamage::checksum},
    {"flipped bit in the checksum",
     [](QByteArray b) {
       b[b.size() - 1] = char(b[b.size() - 1] ^ 1);
       return b;
     },
     TJournalDamage::checksum},
    {"flipped bit in the size",
     [](QByteArray b) {
       b[12] = char(b[12] ^ 1);
       return b;
     },
     TJournalDamage::truncated},
};

class JournalDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(JournalDamage, IsRefusedWithItsKindAndSetAsideUnchanged) {
  auto book = downloadedBook();
  changeEverything(*book);
  const QByteArray damaged = GetParam().damage(journalOf(*book));
  try {
    DecodeJournal(damaged);
    FAIL() << "a damaged journal was read";
  } catch (const TJournalError& error) {
    EXPECT_EQ(error.damage(), GetParam().expected) << error.what();
    EXPECT_STRNE(error.what(), "");
  }

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("journal"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
  }
  EXPECT_THROW(ReadJournalFile(path), TJournalError);
  const QString aside = SetJournalAside(path, QStringLiteral("damaged"));
  ASSERT_FALSE(aside.isEmpty());
  EXPECT_TRUE(aside.startsWith(path + QStringLiteral(".damaged-"))) << aside.toStdString();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(testsupport::readAll(aside), damaged);
  // A second one in the same second does not replace the first.
  QFile::copy(aside, path);
  const QString second = SetJournalAside(path, QStringLiteral("damaged"));
  EXPECT_NE(second, aside);
  EXPECT_EQ(testsupport::readAll(second), damaged);
}

// A journal of a version older than any this program reads is never read
// as this one: the message names both formats, so that the user knows which
// program wrote it.
TEST(JournalVersion, AFormatOlderThanAnyReadIsRefusedNamingBothFormats) {
  auto book = downloadedBook();
  changeEverything(*book);
  try {
    DecodeJournal(withVersion(journalOf(*book), kJournalOldestVersion - 1));
    FAIL() << "a journal of an older format was read";
  } catch (const TJournalError& error) {
    EXPECT_EQ(error.damage(), TJournalDamage::otherVersion);
    EXPECT_EQ(QString::fromUtf8(error.what()),
              QStringLiteral("The journal was written in format %1; this version of Pellucard "
                             "reads format %2.")
                  .arg(kJournalOldestVersion - 1)
                  .arg(kJournalVersion));
  }
}

// Users have journals of the first format on disk (written before a new
// contact kept what its upload sent): they are read whole, only that is
// left empty. The fixture was written by that version: a renamed group, a
// changed contact and a new one, after a store whose answer was lost.
TEST(JournalVersion, AJournalOfTheFirstFormatIsRead) {
  QFile file(QStringLiteral(PELLUCARD_FIXTURES "/journal/version1.journal"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const TJournal journal = DecodeJournal(file.readAll());
  EXPECT_EQ(journal.Account, TJournalAccount::Of(*downloadedBook()));
  EXPECT_EQ(journal.WrittenAt, kNow);
  EXPECT_EQ(journal.Revision, 17);
  EXPECT_TRUE(journal.StoreOutcomeUnknown);
  ASSERT_EQ(journal.Groups.size(), 1u);
  EXPECT_EQ(journal.Groups[0].Id, "g1");
  EXPECT_EQ(journal.Groups[0].Name, QStringLiteral("Kin"));
  ASSERT_TRUE(journal.Groups[0].Original);
  EXPECT_EQ(journal.Groups[0].Original->Name, QStringLiteral("Family"));
  ASSERT_EQ(journal.Contacts.size(), 2u);
  const TYContact& ada = *journal.Contacts[0].Record;
  EXPECT_EQ(ada.Id, "c1");
  EXPECT_EQ(ada.ChangeState, csModified);
  EXPECT_EQ(ada.City, QStringLiteral("London"));
  ASSERT_EQ(ada.UserFields.size(), 1u);
  EXPECT_EQ(ada.UserFields[0]->Value, QStringLiteral("Cat"));
  EXPECT_TRUE(ada.Categories.SameIds(ada.LoadedCategories));
  ASSERT_TRUE(journal.Contacts[0].Original);
  EXPECT_TRUE(journal.Contacts[0].Original->City.isEmpty());
  const TYContact& made = *journal.Contacts[1].Record;
  EXPECT_EQ(made.ChangeState, csNew);
  EXPECT_EQ(made.FirstName, QStringLiteral("New"));
  EXPECT_EQ(made.EMail, QStringLiteral("new@example.org"));
  EXPECT_TRUE(made.SentFields.isEmpty());
  EXPECT_FALSE(journal.Contacts[1].Original);
  // It is written again in this version's format.
  TChangeStamps stamps;
  EXPECT_EQ(DecodeJournal(EncodeJournal(*JournalBook(journal), stamps, kNow)).Contacts.size(), 2u);
}

// Journals of the second format (before a new group kept the name its
// upload sent) are read whole, only that is left empty. The fixture was
// written by that version: a group renamed, a group made, a changed contact
// and a new one in the new group, after a store whose answer was lost.
TEST(JournalVersion, AJournalOfTheSecondFormatIsRead) {
  QFile file(QStringLiteral(PELLUCARD_FIXTURES "/journal/version2.journal"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const TJournal journal = DecodeJournal(file.readAll());
  EXPECT_EQ(journal.Account, TJournalAccount::Of(*downloadedBook()));
  EXPECT_TRUE(journal.StoreOutcomeUnknown);
  ASSERT_EQ(journal.Groups.size(), 2u);
  EXPECT_EQ(journal.Groups[0].Name, QStringLiteral("Kin"));
  ASSERT_TRUE(journal.Groups[0].Original);
  EXPECT_EQ(journal.Groups[0].Original->Name, QStringLiteral("Family"));
  EXPECT_EQ(journal.Groups[1].Name, QStringLiteral("Choir"));
  EXPECT_EQ(journal.Groups[1].ChangeState, csNew);
  for (const TJournalGroup& group : journal.Groups) EXPECT_TRUE(group.SentName.isEmpty());
  ASSERT_EQ(journal.Contacts.size(), 2u);
  EXPECT_EQ(journal.Contacts[0].Record->City, QStringLiteral("London"));
  const TYContact& made = *journal.Contacts[1].Record;
  EXPECT_EQ(made.FirstName, QStringLiteral("New"));
  EXPECT_FALSE(made.SentFields.isEmpty());
  EXPECT_TRUE(made.Categories.Contains(journal.Groups[1].Id));
  TChangeStamps stamps;
  EXPECT_EQ(DecodeJournal(EncodeJournal(*JournalBook(journal), stamps, kNow)).Groups.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, JournalDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                           std::string name;
                           for (const char* c = param.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// ---------------------------------------------------------------- files

TEST(JournalFile, IsWrittenForItsOwnerOnlyIntoAFolderItMakes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("data/Pellucard/journal"));
  auto book = downloadedBook();
  changeEverything(*book);
  const QByteArray bytes = journalOf(*book);
  QString error;
  ASSERT_TRUE(WriteJournalFile(path, bytes, &error)) << error.toStdString();
  EXPECT_EQ(testsupport::modeBits(path), 0600);
  EXPECT_EQ(testsupport::readAll(path), bytes);
  EXPECT_EQ(ReadJournalFile(path).Count(), 8);
}

TEST(JournalFile, AFailureBeforeTheCommitLeavesThePreviousJournal) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("journal"));
  auto book = downloadedBook();
  changeEverything(*book);
  const QByteArray before = journalOf(*book);
  ASSERT_TRUE(WriteJournalFile(path, before));
  book->ContactList[4]->SetCity(QStringLiteral("Boston"));
  JournalBeforeCommitHook = [] { throw std::runtime_error("ended before the commit"); };
  EXPECT_THROW(WriteJournalFile(path, journalOf(*book)), std::runtime_error);
  JournalBeforeCommitHook = nullptr;
  EXPECT_EQ(testsupport::readAll(path), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("journal")});
}

// A writer killed (SIGKILL) between writing the new journal and its commit.
TEST(JournalFile, AWriterKilledBeforeItsCommitLeavesThePreviousJournal) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("journal"));
  QProcess child;
  child.start(QStringLiteral(JOURNAL_WRITE_CHILD), {path});
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray said;
  while (!said.contains("committing") && child.state() == QProcess::Running) {
    child.waitForReadyRead(10000);
    said += child.readAllStandardOutput();
  }
  ASSERT_TRUE(said.contains("committing")) << said.toStdString();
  child.kill();  // SIGKILL
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  // The first journal, whole: the second one's change is not in it.
  const TJournal journal = ReadJournalFile(path);
  EXPECT_EQ(journal.Count(), 8);
  for (const TJournalContact& c : journal.Contacts)
    EXPECT_NE(c.Record->City, QStringLiteral("Boston"));
}

// ---------------------------------------------------------------- applying

// The journal of changeEverything merged into a fresh download that
// `service` changed first, every conflict decided as `choice`.
struct Applied {
  std::unique_ptr<TYContacts> fresh;
  TJournal journal;
  TMerge merge;
  TChangeStamps stamps;
  int pending = 0;
};

std::unique_ptr<Applied> applyJournal(TJournal journal,
                                      const std::function<void(TYContacts&)>& service,
                                      TMergeConflict::Choice choice) {
  auto applied = std::make_unique<Applied>();
  applied->journal = std::move(journal);
  applied->fresh = downloadedBook();
  service(*applied->fresh);
  const auto mine = JournalBook(applied->journal);
  const TMergeOptions options = JournalMergeOptions(applied->journal);
  applied->merge = PlanMerge(*mine, *applied->fresh, options);
  TMerge decided = applied->merge;
  decided.DecideAll(choice);
  ApplyMerge(decided, *mine, *applied->fresh, options);
  applied->pending = StampJournalRecords(applied->journal, *applied->fresh, applied->stamps);
  return applied;
}

std::unique_ptr<Applied> applyAfter(const std::function<void(TYContacts&)>& service,
                                    TMergeConflict::Choice choice = TMergeConflict::Choice::mine) {
  auto book = downloadedBook();
  changeEverything(*book);
  return applyJournal(DecodeJournal(journalOf(*book)), service, choice);
}

TEST(JournalApply, WithoutConflictsGivesTheSamePendingBook) {
  auto book = downloadedBook();
  changeEverything(*book);
  const auto a = applyAfter([](TYContacts&) {});
  EXPECT_TRUE(a->merge.conflicts.empty());
  EXPECT_TRUE(a->merge.lookAlikes.empty());
  const TYContacts& fresh = *a->fresh;
  EXPECT_EQ(JournalledCount(fresh), JournalledCount(*book));
  EXPECT_EQ(a->pending, JournalledCount(*book));

  const TYGroup* added = groupByName(fresh, QStringLiteral("Friends \u00e4\u00f6\u00fc"));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->ChangeState, csNew);
  EXPECT_TRUE(IsLocalId(added->Id));
  EXPECT_EQ(groupById(fresh, "g1")->ChangeState, csModified);
  EXPECT_EQ(groupById(fresh, "g1")->Name, QStringLiteral("Kin"));
  EXPECT_EQ(groupById(fresh, "g1")->Original->Name, QStringLiteral("Family"));
  EXPECT_EQ(groupById(fresh, "g3")->ChangeState, csDeleted);

  const TYContact* made = contactByName(fresh, QStringLiteral("New"));
  ASSERT_TRUE(made);
  const TYContact* madeBefore = contactByName(*book, QStringLiteral("New"));
  EXPECT_EQ(made->ChangeState, csNew);
  EXPECT_TRUE(IsLocalId(made->Id));
  EXPECT_TRUE(made->Categories.Contains(added->Id));
  EXPECT_TRUE(made->Categories.Contains("g2"));
  EXPECT_EQ(made->Birthday, madeBefore->Birthday);
  EXPECT_EQ(made->Notes, madeBefore->Notes);
  EXPECT_EQ(made->UserFields.size(), 1u);

  // Changed contacts: the journal's fields, the download as their base,
  // the download's field ids.
  for (const char* id : {"c1", "c2", "c3"}) {
    const TYContact* now = contactById(fresh, id);
    const TYContact* before = contactById(*book, id);
    EXPECT_EQ(now->ChangeState, csModified) << id;
    ASSERT_TRUE(now->Original) << id;
    EXPECT_TRUE(now->Original->SameFields(*before->Original)) << id;
    EXPECT_EQ(now->FieldIds, before->FieldIds) << id;
    EXPECT_EQ(now->LoadedCategories, before->LoadedCategories) << id;
  }
  const TYContact* c1 = contactById(fresh, "c1");
  EXPECT_EQ(c1->City, QStringLiteral("London"));
  EXPECT_EQ(c1->UserFields[0]->Value, QStringLiteral("Dog"));
  EXPECT_FALSE(c1->Categories.Contains("g1"));
  EXPECT_TRUE(c1->Categories.Contains(added->Id));
  EXPECT_FALSE(contactById(fresh, "c2")->Categories.Contains("g3"));
  EXPECT_EQ(contactById(fresh, "c4")->ChangeState, csDeleted);
  EXPECT_EQ(contactById(fresh, "c5")->ChangeState, csUnchanged);
}

void removeContact(TYContacts& book, const QByteArray& id) {
  std::erase_if(book.ContactList, [&](const auto& c) { return c->Id == id; });
}
void removeGroup(TYContacts& book, const QByteArray& id) {
  std::erase_if(book.GroupList, [&](const auto& g) { return g->Id == id; });
}

using Kind = TMergeConflict::Kind;

// What the service changed meanwhile, the conflict that makes (none when
// field is null and kind unset), and the book after it was decided.
struct ServiceChange {
  const char* name;
  std::function<void(TYContacts&)> change;
  std::optional<Kind> kind;  // the one conflict, if any
  const char* field;         // of a field conflict
  // The record's fate: after "Mine", after "The service's".
  std::function<void(const TYContacts&)> mine;
  std::function<void(const TYContacts&)> theirs;
};

// c1 ("Ada"): City, Birthday and the user field "Pet" changed here, moved
// from Family (g1) to the new group; c4 deleted; g1 renamed "Kin"; g3 deleted.
const ServiceChange kServiceChanges[] = {
    {"another field of a changed contact changed there",
     [](TYContacts& b) { b.ContactList[0]->Notes = QStringLiteral("theirs"); }, std::nullopt,
     nullptr,
     [](const TYContacts& b) {
       const TYContact* c1 = contactById(b, "c1");
       EXPECT_EQ(c1->ChangeState, csModified);
       EXPECT_EQ(c1->City, QStringLiteral("London"));
       EXPECT_EQ(c1->Notes, QStringLiteral("theirs"));
       EXPECT_EQ(c1->Original->Notes, QStringLiteral("theirs"));
     },
     nullptr},
    {"changed contact given a group there",
     [](TYContacts& b) {
       b.ContactList[0]->Categories.Append("g2");
       b.ContactList[0]->LoadedCategories.Append("g2");
     },
     std::nullopt, nullptr,
     [](const TYContacts& b) {
       const TYContact* c1 = contactById(b, "c1");
       EXPECT_TRUE(c1->Categories.Contains("g2"));
       EXPECT_FALSE(c1->Categories.Contains("g1"));
       EXPECT_EQ(c1->LoadedCategories.Count(), 2);  // what the service holds
     },
     nullptr},
    {"same field of a changed contact, same value there",
     [](TYContacts& b) { b.ContactList[0]->City = QStringLiteral("London"); }, std::nullopt,
     nullptr,
     [](const TYContacts& b) {
       EXPECT_EQ(contactById(b, "c1")->City, QStringLiteral("London"));
       EXPECT_EQ(contactById(b, "c1")->ChangeState, csModified);  // the rest is still mine
     },
     nullptr},
    {"same field of a changed contact, other value there",
     [](TYContacts& b) { b.ContactList[0]->City = QStringLiteral("Paris"); }, Kind::field, "City",
     [](const TYContacts& b) {
       const TYContact* c1 = contactById(b, "c1");
       EXPECT_EQ(c1->City, QStringLiteral("London"));
       EXPECT_EQ(c1->Original->City, QStringLiteral("Paris"));
     },
     [](const TYContacts& b) {
       const TYContact* c1 = contactById(b, "c1");
       EXPECT_EQ(c1->City, QStringLiteral("Paris"));
       // The other fields changed here still go.
       EXPECT_EQ(c1->ChangeState, csModified);
       EXPECT_EQ(c1->UserFields[0]->Value, QStringLiteral("Dog"));
     }},
    {"changed contact removed there", [](TYContacts& b) { removeContact(b, "c1"); },
     Kind::changedHereRemovedThere, nullptr,
     [](const TYContacts& b) {
       const TYContact* again = contactByName(b, QStringLiteral("Ada"));
       ASSERT_TRUE(again);
       EXPECT_EQ(again->ChangeState, csNew);
       EXPECT_EQ(again->City, QStringLiteral("London"));
     },
     [](const TYContacts& b) { EXPECT_FALSE(contactByName(b, QStringLiteral("Ada"))); }},
    {"deleted contact changed there",
     [](TYContacts& b) { b.ContactList[3]->Phone = QStringLiteral("000"); },
     Kind::removedHereChangedThere, nullptr,
     [](const TYContacts& b) { EXPECT_EQ(contactById(b, "c4")->ChangeState, csDeleted); },
     [](const TYContacts& b) {
       EXPECT_EQ(contactById(b, "c4")->ChangeState, csUnchanged);
       EXPECT_EQ(contactById(b, "c4")->Phone, QStringLiteral("000"));
     }},
    {"renamed group renamed there",
     [](TYContacts& b) { b.GroupList[0]->Name = QStringLiteral("Clan"); }, Kind::field, "Name",
     [](const TYContacts& b) {
       EXPECT_EQ(groupById(b, "g1")->ChangeState, csModified);
       EXPECT_EQ(groupById(b, "g1")->Name, QStringLiteral("Kin"));
     },
     [](const TYContacts& b) {
       EXPECT_EQ(groupById(b, "g1")->ChangeState, csUnchanged);
       EXPECT_EQ(groupById(b, "g1")->Name, QStringLiteral("Clan"));
     }},
    {"renamed group removed there", [](TYContacts& b) { removeGroup(b, "g1"); },
     Kind::changedHereRemovedThere, nullptr,
     [](const TYContacts& b) {
       const TYGroup* again = groupByName(b, QStringLiteral("Kin"));
       ASSERT_TRUE(again);
       EXPECT_EQ(again->ChangeState, csNew);
     },
     [](const TYContacts& b) {
       EXPECT_FALSE(groupByName(b, QStringLiteral("Kin")));
       EXPECT_FALSE(groupById(b, "g1"));
     }},
    {"deleted group renamed there",
     [](TYContacts& b) { b.GroupList[2]->Name = QStringLiteral("Society"); },
     Kind::removedHereChangedThere, nullptr,
     [](const TYContacts& b) { EXPECT_EQ(groupById(b, "g3")->ChangeState, csDeleted); },
     [](const TYContacts& b) {
       EXPECT_EQ(groupById(b, "g3")->ChangeState, csUnchanged);
       EXPECT_EQ(groupById(b, "g3")->Name, QStringLiteral("Society"));
       // Leaving the group was all that had changed for its members: they
       // get it back and settle.
       for (const char* id : {"c2", "c3"}) {
         EXPECT_TRUE(contactById(b, id)->Categories.Contains("g3")) << id;
         EXPECT_EQ(contactById(b, id)->ChangeState, csUnchanged) << id;
       }
     }},
};

class JournalConflict : public ::testing::TestWithParam<ServiceChange> {};

TEST_P(JournalConflict, IsMergedOrDecidedEitherWay) {
  const ServiceChange& change = GetParam();
  for (const auto choice : {TMergeConflict::Choice::mine, TMergeConflict::Choice::theirs}) {
    SCOPED_TRACE(choice == TMergeConflict::Choice::mine ? "mine" : "the service's");
    const auto a = applyAfter(change.change, choice);
    if (!change.kind) {
      EXPECT_TRUE(a->merge.conflicts.empty());
    } else {
      ASSERT_EQ(a->merge.conflicts.size(), 1u);
      EXPECT_EQ(a->merge.conflicts[0].kind, *change.kind);
      if (change.field) {
        EXPECT_EQ(a->merge.conflicts[0].field, QLatin1String(change.field));
      }
    }
    const auto& check =
        choice == TMergeConflict::Choice::theirs && change.theirs ? change.theirs : change.mine;
    check(*a->fresh);
    // Every record without a conflict is applied either way.
    EXPECT_EQ(groupByName(*a->fresh, QStringLiteral("Friends \u00e4\u00f6\u00fc"))->ChangeState,
              csNew);
    EXPECT_EQ(contactByName(*a->fresh, QStringLiteral("New"))->ChangeState, csNew);
    if (!change.kind) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, JournalConflict, ::testing::ValuesIn(kServiceChanges),
                         [](const ::testing::TestParamInfo<ServiceChange>& param) {
                           std::string name;
                           for (const char* c = param.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// The book made of a journal, mine for the merge, holds each journalled
// contact whole: its content, this program's notes and its base.
TEST(JournalApply, TheJournalsBookHoldsEachContactWhole) {
  auto book = downloadedBook();
  changeEverything(*book);
  book->ContactList[0]->NeedsReread = true;
  for (const auto& contact : book->ContactList)
    if (contact->ChangeState == csNew) contact->SentFields = ContactFieldsFingerprint(*contact);
  const TJournal journal = DecodeJournal(journalOf(*book));
  ASSERT_TRUE(journal.Contacts[0].Record->NeedsReread);

  const auto mine = JournalBook(journal);
  ASSERT_EQ(mine->ContactList.size(), journal.Contacts.size());
  bool sentFieldsSeen = false;
  for (size_t i = 0; i < journal.Contacts.size(); ++i) {
    const TYContact& made = *mine->ContactList[i];
    const TJournalContact& read = journal.Contacts[i];
    const std::string id = read.Record->Id.toStdString();
    EXPECT_TRUE(made.SameContent(*read.Record)) << id;
    EXPECT_EQ(made.NeedsReread, read.Record->NeedsReread) << id;
    EXPECT_EQ(made.SentFields, read.Record->SentFields) << id;
    sentFieldsSeen = sentFieldsSeen || !made.SentFields.isEmpty();
    ASSERT_EQ(bool(made.Original), bool(read.Original)) << id;
    if (made.Original) {
      EXPECT_TRUE(made.Original->SameContent(*read.Original)) << id;
    }
  }
  EXPECT_TRUE(sentFieldsSeen);
}

TEST(JournalApply, ARecordRemovedOnBothSidesIsNoConflict) {
  const auto a = applyAfter([](TYContacts& b) {
    removeContact(b, "c4");
    removeGroup(b, "g3");
  });
  EXPECT_TRUE(a->merge.conflicts.empty());
  EXPECT_FALSE(contactById(*a->fresh, "c4"));
  EXPECT_FALSE(groupById(*a->fresh, "g3"));
}

// c5 was added to "Work" (g2, unchanged here) on this side only; the service
// removed "Work" meanwhile. The journal carries the group along, so the
// merge asks, as it does for a book that was never closed: "Mine" makes the
// group again with c5 in it, the service's answer lets the membership go.
TEST(JournalApply, AMembershipOfAGroupTheServiceRemovedIsAskedAbout) {
  for (const auto choice : {TMergeConflict::Choice::mine, TMergeConflict::Choice::theirs}) {
    SCOPED_TRACE(choice == TMergeConflict::Choice::mine ? "mine" : "the service's");
    auto book = downloadedBook();
    book->ContactList[4]->AddToGroup(*book->GroupList[1]);
    const TJournal journal = DecodeJournal(journalOf(*book));
    // Carried along, not counted as a change.
    EXPECT_EQ(journal.Count(), 1);
    EXPECT_EQ(journal.Count(csUnchanged), 1);
    const auto a = applyJournal(
        DecodeJournal(journalOf(*book)),
        [](TYContacts& fresh) {
          removeGroup(fresh, "g2");
          for (const auto& c : fresh.ContactList) {
            const qsizetype at = c->Categories.IndexOf("g2");
            if (at >= 0) c->Categories.RemoveAt(at);
            const qsizetype loaded = c->LoadedCategories.IndexOf("g2");
            if (loaded >= 0) c->LoadedCategories.RemoveAt(loaded);
          }
        },
        choice);
    ASSERT_EQ(a->merge.conflicts.size(), 1u);
    EXPECT_EQ(a->merge.conflicts[0].kind, Kind::groupRemovedThere);
    const TYContact* c5 = contactById(*a->fresh, "c5");
    if (choice == TMergeConflict::Choice::mine) {
      const TYGroup* again = groupByName(*a->fresh, QStringLiteral("Work"));
      ASSERT_TRUE(again);
      EXPECT_EQ(again->ChangeState, csNew);
      EXPECT_EQ(c5->ChangeState, csModified);
      EXPECT_TRUE(c5->Categories.Contains(again->Id));
      EXPECT_EQ(a->pending, 2);
    } else {
      // Nothing is left to send for c5: it settles as it was.
      EXPECT_FALSE(groupByName(*a->fresh, QStringLiteral("Work")));
      EXPECT_EQ(c5->ChangeState, csUnchanged);
      EXPECT_EQ(c5->Categories.Count(), 0);
      EXPECT_EQ(a->pending, 0);
    }
  }
}

TEST(JournalApply, AppliedRecordsKeepTheirTimeOfChange) {
  auto book = downloadedBook();
  book->ContactList[1]->SetCity(QStringLiteral("Manchester"));
  TChangeStamps stamps;
  const auto a = applyJournal(
      DecodeJournal(EncodeJournal(*book, stamps, 5000)),
      [](TYContacts& fresh) { fresh.ContactList[1]->Notes = QStringLiteral("theirs"); },
      TMergeConflict::Choice::mine);
  const TJournal again = DecodeJournal(EncodeJournal(*a->fresh, a->stamps, 9000));
  ASSERT_EQ(again.Contacts.size(), 1u);
  EXPECT_EQ(again.Contacts[0].Record->City, QStringLiteral("Manchester"));
  EXPECT_EQ(again.Contacts[0].Record->Notes, QStringLiteral("theirs"));
  EXPECT_EQ(again.Contacts[0].ChangedAt, 5000);
  EXPECT_EQ(again.WrittenAt, 9000);
}

// A journal written just before an upload, or from a book whose store
// outcome is unknown, says that the service may hold its changes already:
// new records the service holds just so settle onto them instead of being
// made a second time. Without that mark a contact the service gained that
// looks the same is only pointed out.
TEST(JournalApply, AStoreUnderWaySettlesWhatTheServiceHoldsAlready) {
  struct Case {
    const char* name;
    bool underWay;        // written just before an upload
    bool outcomeUnknown;  // of the book it was written from
    bool serviceHasNew;   // the service holds the new group and contact
    bool settles;
    // The new contact was edited after the upload that the service took.
    bool editedSince = false;
  };
  for (const Case& c :
       {Case{"pending only, the service gained the same", false, false, true, false},
        Case{"store under way, stored", true, false, true, true},
        Case{"answer lost, stored", false, true, true, true},
        Case{"store under way, not stored", true, false, false, false},
        // Found by what the upload sent, kept in the journal: the edit goes
        // onto the service's record instead of a second contact.
        Case{"store under way, stored, edited since", true, false, true, true, true},
        Case{"answer lost, stored, edited since", false, true, true, true, true}}) {
    SCOPED_TRACE(c.name);
    auto book = downloadedBook();
    changeEverything(*book);
    book->Service.storeOutcomeUnknown = c.outcomeUnknown;
    TYContact* made = nullptr;
    for (const auto& contact : book->ContactList)
      if (contact->FirstName == QLatin1String("New")) made = contact.get();
    ASSERT_NE(made, nullptr);
    // The upload sent it as it is now.
    made->SentFields = ContactFieldsFingerprint(*made);
    if (c.editedSince) made->SetCompany(QStringLiteral("Acme"));
    TChangeStamps stamps;
    TJournal journal = DecodeJournal(EncodeJournal(*book, stamps, kNow, c.underWay));
    EXPECT_EQ(journal.StoreOutcomeUnknown, c.underWay || c.outcomeUnknown);

    const auto a = applyJournal(
        std::move(journal),
        [&](TYContacts& fresh) {
          if (!c.serviceHasNew) return;
          TYGroup* group = journaltest::downloadedGroup(fresh, "g9", "Friends \u00e4\u00f6\u00fc");
          TYContact* stored = journaltest::downloadedContact(fresh, "c9", "New", "Person");
          stored->Phone.clear();
          stored->Prefix.clear();
          stored->EMail = made->EMail;
          stored->Birthday = made->Birthday;
          stored->Notes = made->Notes;
          stored->UserFields.push_back(std::make_unique<TYUserField>(*made->UserFields[0]));
          stored->Categories.Append(group->Id);
          stored->Categories.Append("g2");
        },
        TMergeConflict::Choice::mine);
    int newContacts = 0, newGroups = 0;
    for (const auto& contact : a->fresh->ContactList)
      if (contact->FirstName == QLatin1String("New") && contact->ChangeState == csNew)
        ++newContacts;
    for (const auto& group : a->fresh->GroupList)
      if (group->Name.startsWith(QLatin1String("Friends")) && group->ChangeState == csNew)
        ++newGroups;
    EXPECT_EQ(newContacts, c.settles ? 0 : 1);
    EXPECT_EQ(newGroups, c.settles ? 0 : 1);
    EXPECT_EQ(a->merge.lookAlikes.size(), c.serviceHasNew && !c.settles ? 1u : 0u);
    // The other changes are applied either way, and the book stores as
    // any other: the merge has told what the service holds.
    EXPECT_EQ(contactById(*a->fresh, "c1")->ChangeState, csModified);
    EXPECT_FALSE(a->fresh->Service.storeOutcomeUnknown);
    if (c.editedSince) {
      const TYContact* stored = contactById(*a->fresh, "c9");
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(stored->ChangeState, csModified);
      EXPECT_EQ(stored->Company, QStringLiteral("Acme"));
    }
  }
}

}  // namespace
