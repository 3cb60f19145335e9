// Snapshots against the emulator: written before a store, listed per account,
// damaged files refused, and a restore that brings the service back to what
// a snapshot holds after stores that renamed, deleted, created and changed
// records.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <memory>

#include "contact_fields.h"
#include "emulator.h"
#include "file_checks.h"
#include "model.h"
#include "qt_print.h"
#include "snapshots.h"

namespace {

using testsupport::Emulator;

// As large as the client's default answer limit.
constexpr qint64 kAnswerLimit = qint64(1) << 30;
const QDateTime kNoon = QDateTime(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());

class SnapshotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::EmulatorOptions options;
    options.seedContacts = 8;
    options.seedGroups = 3;
    emulator = std::make_unique<Emulator>(options);
  }
  static void TearDownTestSuite() { emulator.reset(); }

  void SetUp() override {
    emulator->reset();
    emulator->clearFaults();
    connect(book);
    ASSERT_TRUE(book.Download());
    folder = dir.filePath(QStringLiteral("snapshots"));
  }

  static void connect(TYContacts& into) {
    emulator->configure(into);
    into.OnGetCode = [](TYContacts&, bool& ok, QByteArray& code) {
      code = emulator->approve();
      ok = true;
    };
  }

  // The service's book as a fresh download sees it.
  std::unique_ptr<TYContacts> downloadAgain() {
    auto fresh = std::make_unique<TYContacts>();
    connect(*fresh);
    EXPECT_TRUE(fresh->Download());
    return fresh;
  }

  static std::unique_ptr<TYContacts> read(const QString& path) {
    auto out = std::make_unique<TYContacts>();
    ReadSnapshot(path, *out, kAnswerLimit);
    return out;
  }

  static std::unique_ptr<Emulator> emulator;
  TYContacts book;
  QTemporaryDir dir;
  QString folder;
};

std::unique_ptr<Emulator> SnapshotTest::emulator;

// A contact's values with its memberships as group names, so that books
// whose records have other ids compare.
QString describe(const TYContacts& book, const TYContact& contact) {
  QStringList parts;
  for (const TContactTextField& field : kContactTextFields) parts << contact.*field.member;
  parts << QString::number(contact.Birthday);
  for (const auto& field : contact.UserFields) parts << field->Name + u'=' + field->Value;
  QStringList groups;
  for (const auto& group : book.GroupList)
    if (contact.InGroup(*group)) groups << group->Name;
  groups.sort();
  parts << groups.join(u',');
  return parts.join(u'|');
}

QStringList describeAll(const TYContacts& book) {
  QStringList out;
  for (const auto& contact : book.ContactList) out << describe(book, *contact);
  for (const auto& group : book.GroupList) out << QStringLiteral("group ") + group->Name;
  out.sort();
  return out;
}

TEST_F(SnapshotTest, WrittenOwnerOnlyOncePerDownloadAndKeptToTheLimit) {
  const QString first = WriteSnapshot(folder, book, kNoon, 3);
  EXPECT_EQ(testsupport::modeBits(first), 0600);
  EXPECT_EQ(testsupport::modeBits(folder), 0700);
  // The same download again: no second file.
  EXPECT_EQ(WriteSnapshot(folder, book, kNoon.addSecs(60), 3), first);

  QList<QString> written{first};
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(book.Download());
    written.append(WriteSnapshot(folder, book, kNoon.addSecs(3600 * i), 3));
  }
  const QList<TSnapshotInfo> listed = ListSnapshots(folder, SnapshotAccount(book));
  ASSERT_EQ(listed.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(listed[i].Path, written[4 - i]);  // newest first
  EXPECT_FALSE(QFile::exists(written[0]));
  EXPECT_FALSE(QFile::exists(written[1]));
  EXPECT_EQ(listed[0].Taken, kNoon.addSecs(4 * 3600));
  EXPECT_EQ(listed[0].Contacts, book.ContactCount());
  EXPECT_EQ(listed[0].Groups, book.GroupCount());

  // Another account's snapshots are not listed, nor do they count.
  EXPECT_TRUE(ListSnapshots(folder, "other account").isEmpty());
  EXPECT_THROW(WriteSnapshot(folder, TYContacts(), kNoon, 3), SnapshotError);
}

TEST_F(SnapshotTest, ReadsBackTheBookAsDownloaded) {
  const QString path = WriteSnapshot(folder, book, kNoon, 10);
  const std::unique_ptr<TYContacts> snapshot = read(path);
  ASSERT_EQ(snapshot->ContactCount(), book.ContactCount());
  ASSERT_EQ(snapshot->GroupCount(), book.GroupCount());
  for (int i = 0; i < book.ContactCount(); ++i) {
    TYContact* contact = snapshot->GetContact(i);
    contact->Owner = &book;
    EXPECT_TRUE(contact->SameContent(*book.GetContact(i))) << i;
  }
}

TEST_F(SnapshotTest, DamagedSnapshotsAreRefusedAndNotListed) {
  const QString path = WriteSnapshot(folder, book, kNoon, 10);
  const QByteArray good = testsupport::readAll(path);
  const qsizetype body = good.indexOf("\n\n") + 2;
  struct Damage {
    const char* name;
    std::function<QByteArray(QByteArray)> change;
    bool listed;  // the header alone still reads
  };
  const std::vector<Damage> damages = {
      {"empty", [](QByteArray) { return QByteArray(); }, false},
      {"other format", [](QByteArray b) { return b.replace("snapshot 1", "snapshot 9"); }, false},
      {"header cut", [body](QByteArray b) { return b.left(body - 5); }, false},
      {"answers cut", [](QByteArray b) { return b.chopped(10); }, true},
      {"flipped byte in the contacts",
       [](QByteArray b) {
         b[b.size() - 20] = char(b[b.size() - 20] ^ 0x55);
         return b;
       },
       true},
      {"length out of range", [body](QByteArray b) { return b.replace(body, 2, "\xff\xff"); },
       true},
      {"trailing bytes", [](QByteArray b) { return b + "x"; }, true},
  };
  for (const Damage& damage : damages) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(damage.change(good));
    file.close();
    TYContacts into;
    EXPECT_THROW(ReadSnapshot(path, into, kAnswerLimit), SnapshotError) << damage.name;
    EXPECT_EQ(ListSnapshots(folder, SnapshotAccount(book)).size(), damage.listed ? 1 : 0)
        << damage.name;
  }
}

// No answer is decompressed past the answer limit a download keeps to: one
// whose stated size is over it is refused before, one that inflates past
// the size it states is damage.
TEST_F(SnapshotTest, AnswersAreDecompressedWithinTheLimit) {
  const QString path = WriteSnapshot(folder, book, kNoon, 10);
  const QByteArray good = testsupport::readAll(path);
  const qsizetype body = good.indexOf("\n\n") + 2;
  // The parts: an 8-byte length, then qCompress's stated size and stream.
  const quint64 groupsLength = qFromBigEndian<quint64>(good.constData() + body);
  const qsizetype contactsAt = body + 8 + qsizetype(groupsLength);
  const qint64 largest = std::max(qFromBigEndian<quint32>(good.constData() + body + 8),
                                  qFromBigEndian<quint32>(good.constData() + contactsAt + 8));
  QByteArray bomb = qCompress(QByteArray(4 << 20, ' '), 9);
  qToBigEndian<quint32>(16, bomb.data());
  QByteArray lengthOfBomb(8, '\0');
  qToBigEndian<quint64>(quint64(bomb.size()), lengthOfBomb.data());
  const QByteArray withBomb = good.left(contactsAt) + lengthOfBomb + bomb;

  struct Case {
    const char* name;
    QByteArray file;
    qint64 limit;
    const char* refusal;  // a piece of the error, or nullptr: read
  };
  const Case cases[] = {
      {"the largest answer at the limit", good, largest, nullptr},
      {"one byte over", good, largest - 1, "limit"},
      {"a small limit", good, 100, "limit of 100 bytes"},
      {"an answer that inflates past its stated size", withBomb, qint64(1) << 20,
       "does not decompress"},
  };
  for (const Case& c : cases) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.file);
    file.close();
    TYContacts into;
    try {
      ReadSnapshot(path, into, c.limit);
      EXPECT_EQ(c.refusal, nullptr) << c.name << ": read";
      EXPECT_EQ(into.ContactCount(), book.ContactCount()) << c.name;
    } catch (const SnapshotError& e) {
      ASSERT_NE(c.refusal, nullptr) << c.name << ": " << e.what();
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.refusal)))
          << c.name << ": " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// The service is changed in every way a store can, then restored: it holds
// exactly what the snapshot holds, records that were deleted re-created.
TEST_F(SnapshotTest, RestoreBringsTheServiceBackToTheSnapshot) {
  ASSERT_GE(book.GroupCount(), 3);
  ASSERT_GE(book.ContactCount(), 6);
  const QString path = WriteSnapshot(folder, book, kNoon, 10);
  const QStringList before = describeAll(book);

  book.GetGroup(0)->SetName(QStringLiteral("Renamed"));
  book.GetGroup(1)->Delete();
  TYGroup* added = book.AddGroup();
  added->SetName(QStringLiteral("Added"));
  book.GetContact(0)->SetFirstName(QStringLiteral("Changed"));
  book.GetContact(0)->SetBirthday(0);
  book.GetContact(1)->MarkDeleted();
  book.GetContact(2)->AddUserField(QStringLiteral("Key"), QStringLiteral("Value"));
  book.GetContact(3)->AddToGroup(*added);
  book.GetContact(4)->SetNotes(QString());
  book.AddContact()->SetLastName(QStringLiteral("Created"));
  ASSERT_TRUE(book.StoreChanges());
  ASSERT_EQ(book.PendingChangeCount(), 0);
  ASSERT_NE(describeAll(*downloadAgain()), before);

  ASSERT_TRUE(book.Download());
  const std::unique_ptr<TYContacts> snapshot = read(path);
  const TRestoreCounts counts = PrepareRestore(book, *snapshot);
  EXPECT_EQ(counts.Created, 2);  // the deleted group and the deleted contact
  EXPECT_EQ(counts.Deleted, 2);  // the added group and the created contact
  EXPECT_GE(counts.Changed, 5);
  EXPECT_EQ(describeAll(book).size(), before.size() + 2);  // deletions still listed
  ASSERT_TRUE(book.StoreChanges());
  EXPECT_EQ(book.PendingChangeCount(), 0);

  EXPECT_EQ(describeAll(*downloadAgain()), before);
  EXPECT_EQ(describeAll(book), before);
  // A restore with changes pending is refused and changes nothing.
  book.GetContact(0)->SetCity(QStringLiteral("Pending"));
  EXPECT_THROW(PrepareRestore(book, *snapshot), SnapshotError);
  EXPECT_EQ(book.PendingChangeCount(), 1);
}

}  // namespace
