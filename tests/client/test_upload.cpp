// The upload: reconciliation of the records with the service's answer
// (matching rules, last match, diff re-read, removals, errors part way,
// linear time), and StoreChanges against the emulator (the signed PUT, the
// statuses that refuse or raise, malformed answers, authorization refused,
// operations that the service refuses one by one).
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "datetime.h"
#include "emulator.h"
#include "errors.h"
#include "gateway.h"
#include "http_client.h"
#include "model.h"
#include "qt_print.h"
#include "xml.h"

namespace {

// ---------------------------------------------------------------- answers

std::string answerXml(const std::string& results, const std::string& diff = {},
                      const char* root = "contactsync") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><") + root +
         " xmlns=\"urn:pellucard:contactsync\" xmlns:svc=\"urn:pellucard:contactsync:svc\""
         " svc:rev=\"5\"><results>" +
         results + "</results><diff>" + diff + "</diff></" + root + ">";
}

// One "results" child; an empty text leaves the child out.
std::string entry(const std::string& kind, const std::string& op, const std::string& refid,
                  const std::string& id, const std::string& response = "success") {
  std::string out = "<" + kind + "><op>" + op + "</op>";
  if (!refid.empty()) out += "<refid>" + refid + "</refid>";
  if (!id.empty()) out += "<id>" + id + "</id>";
  if (!response.empty()) out += "<response>" + response + "</response>";
  return out + "</" + kind + ">";
}

// A contact element as the service sends it in "diff".
std::string diffContact(const std::string& id, const std::string& op, const std::string& given,
                        const std::string& fieldId, const std::string& group = {}) {
  std::string out =
      "<contacts svc:created=\"2008-01-01T10:00:00Z\" svc:updated=\"2008-02-01T10:00:00Z\">"
      "<id>" +
      id + "</id><op>" + op +
      "</op>"
      "<fields><id>" +
      fieldId + "</id><type>name</type><value><givenName>" + given +
      "</givenName></value></fields>"
      "<fields><id>" +
      fieldId +
      "1</id><type>custom</type><title>Hobby</title><value>chess</value></fields>"
      "<fields><id>" +
      fieldId + "2</id><type>pager</type><value>kept by the service</value></fields>";
  if (!group.empty()) out += "<categories><id>" + group + "</id></categories>";
  return out + "</contacts>";
}

void applyAnswer(TYContacts& book, const std::string& xml) {
  const auto document = ParseXml(QByteArray::fromStdString(xml));
  book.ApplyChangeResults(document->document_element());
}

// The contact that reading `xml`'s diff element with this id directly gives.
std::unique_ptr<TYContact> readDiff(const std::string& xml, const char* id) {
  const auto document = ParseXml(QByteArray::fromStdString(xml));
  auto contact = std::make_unique<TYContact>(nullptr);
  for (pugi::xml_node c : FindChild(document->document_element(), "diff").children())
    if (VariantToText(ChildValue(c, "id")) == QLatin1String(id)) contact->LoadFromXml(c);
  return contact;
}

TYGroup* group(TYContacts& book, const char* id, ::ChangeState state) {
  TYGroup* g = book.AddGroup();
  g->Id = id;
  g->Name = QStringLiteral("Group %1").arg(QLatin1String(id));
  g->ChangeState = state;
  return g;
}

TYContact* contact(TYContacts& book, const char* id, ::ChangeState state) {
  TYContact* c = book.AddContact();
  c->Id = id;
  c->ChangeState = state;
  c->FirstName = QStringLiteral("Local");
  c->Mobile = QStringLiteral("0170 1");
  return c;
}

std::string ids(const TYContacts& book) {
  std::string out;
  for (const auto& g : book.GroupList) out.append("g").append(g->Id.toStdString()).append(" ");
  for (const auto& c : book.ContactList) out.append("c").append(c->Id.toStdString()).append(" ");
  return out;
}

// ---------------------------------------------------------------- matching table

struct ReconcileCase {
  const char* name;
  std::function<void(TYContacts&)> setup;
  std::string answer;
  std::function<void(TYContacts&)> check;
};

std::ostream& operator<<(std::ostream& os, const ReconcileCase& c) {
  return os << c.name;
}

class ReconcileTest : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(ReconcileTest, AppliesTheAnswer) {
  TYContacts book;
  GetParam().setup(book);
  applyAnswer(book, GetParam().answer);
  GetParam().check(book);
}

const std::string kModifiedAnswer = answerXml(entry("contacts", "update", "", "c1"),
                                              diffContact("c1", "update", "Service", "f5", "9"));
const std::string kTwoDiffs = answerXml(entry("contacts", "update", "", "c1"),
                                        diffContact("c1", "update", "Earlier", "f5") +
                                            diffContact("c1", "update", "Later", "f7") +
                                            diffContact("c1", "add", "OtherOp", "f8"));

const ReconcileCase kReconcileCases[] = {
    {"NewGroupTakesTheServiceId", [](TYContacts& b) { group(b, "REFIDG1", csNew); },
     answerXml(entry("categories", "add", "REFIDG1", "11")),
     [](TYContacts& b) {
       EXPECT_EQ(b.GetGroup(0)->Id, "11");
       EXPECT_EQ(b.GetGroup(0)->ChangeState, csUnchanged);
       EXPECT_EQ(b.GetGroup(0)->Name, QStringLiteral("Group REFIDG1"));
     }},
    {"OnlyAnExactMatchCounts", [](TYContacts& b) { group(b, "REFIDG1", csNew); },
     answerXml(
         entry("categories", "add", "REFIDG1", "11", "Success") +
         entry("categories", "add", "REFIDG1", "12", "SUCCESS") +
         entry("categories", "add", "REFIDG1", "13", "failure") +
         entry("categories", "add", "REFIDG1", "14", "") +
         entry("categories", "update", "REFIDG1", "15") +
         entry("categories", "add", "", "REFIDG1") + entry("categories", "add", "refidg1", "16") +
         entry("contacts", "add", "REFIDG1", "17") + entry("category", "add", "REFIDG1", "18") +
         "<categories><op>add</op><refid>REFIDG1</refid><id>19</id>"
         "<response> success</response></categories>"),
     [](TYContacts& b) {
       EXPECT_EQ(b.GetGroup(0)->Id, "REFIDG1");
       EXPECT_EQ(b.GetGroup(0)->ChangeState, csNew);
     }},
    {"LastMatchCounts", [](TYContacts& b) { group(b, "REFIDG1", csNew); },
     answerXml(entry("categories", "add", "REFIDG1", "11") +
               entry("categories", "add", "REFIDG1", "12") +
               entry("categories", "add", "REFIDG1", "13", "failure") +
               entry("categories", "add", "REFIDG1", "14", "Success")),
     [](TYContacts& b) { EXPECT_EQ(b.GetGroup(0)->Id, "12"); }},
    {"ChangedGroupBecomesUnchanged", [](TYContacts& b) { group(b, "7", csModified); },
     answerXml(entry("categories", "update", "", "7")),
     [](TYContacts& b) {
       EXPECT_EQ(b.GetGroup(0)->ChangeState, csUnchanged);
       EXPECT_EQ(b.GetGroup(0)->Name, QStringLiteral("Group 7"));
     }},
    {"ConfirmedDeletionsLeaveOthersStay",
     [](TYContacts& b) {
       group(b, "7", csDeleted);
       group(b, "8", csDeleted);
       contact(b, "c1", csDeleted);
       contact(b, "c2", csDeleted);
     },
     answerXml(entry("categories", "remove", "", "7") + entry("contacts", "remove", "", "c2") +
               entry("categories", "remove", "", "8", "failure")),
     [](TYContacts& b) {
       EXPECT_EQ(ids(b), "g8 cc1 ");
       EXPECT_EQ(b.GetGroup(0)->ChangeState, csDeleted);
       EXPECT_EQ(b.GetContact(0)->ChangeState, csDeleted);
     }},
    {"NeverStoredDeletionsLeaveWithoutAnyAnswer",
     [](TYContacts& b) {
       group(b, "REFIDG1", csDeleted);
       group(b, "3", csUnchanged);
       contact(b, "REFIDC1", csDeleted);
       contact(b, "c1", csDeleted);
       contact(b, "xREFIDy", csDeleted);
     },
     "<?xml version=\"1.0\"?><contactsync/>", [](TYContacts& b) { EXPECT_EQ(ids(b), "g3 cc1 "); }},
    {"UnchangedRecordsAreLeftAlone",
     [](TYContacts& b) {
       group(b, "7", csUnchanged);
       contact(b, "c1", csUnchanged);
     },
     answerXml(entry("categories", "remove", "", "7") + entry("contacts", "update", "", "c1"),
               diffContact("c1", "update", "Service", "f5")),
     [](TYContacts& b) {
       EXPECT_EQ(ids(b), "g7 cc1 ");
       EXPECT_EQ(b.GetContact(0)->FirstName, QStringLiteral("Local"));
       EXPECT_FALSE(b.GetContact(0)->NeedsReread);
     }},
    {"ChangedContactIsReadFromDiff", [](TYContacts& b) { contact(b, "c1", csModified); },
     kModifiedAnswer,
     [](TYContacts& b) {
       const TYContact& c = *b.GetContact(0);
       EXPECT_TRUE(c.SameContent(*readDiff(kModifiedAnswer, "c1")));
       EXPECT_EQ(c.ChangeState, csUnchanged);
       EXPECT_EQ(c.FirstName, QStringLiteral("Service"));
       EXPECT_TRUE(c.Mobile.isEmpty());
       EXPECT_EQ(c.FieldIds.Items(), (QList<QByteArray>{"f51", "f5"}));
       EXPECT_EQ(c.Categories.Items(), QList<QByteArray>{"9"});
       EXPECT_FALSE(c.NeedsReread);
       EXPECT_EQ(c.Owner, &b);
     }},
    {"NewContactTakesIdAndIsReadFromDiff", [](TYContacts& b) { contact(b, "REFIDC1", csNew); },
     answerXml(entry("contacts", "add", "REFIDC1", "21"),
               diffContact("21", "add", "Service", "f1")),
     [](TYContacts& b) {
       const TYContact& c = *b.GetContact(0);
       EXPECT_EQ(c.Id, "21");
       EXPECT_EQ(c.ChangeState, csUnchanged);
       EXPECT_EQ(c.FirstName, QStringLiteral("Service"));
       EXPECT_EQ(c.UserFieldCount(), 1);
     }},
    {"LastDiffElementWithTheSameOpCounts", [](TYContacts& b) { contact(b, "c1", csModified); },
     kTwoDiffs,
     [](TYContacts& b) { EXPECT_EQ(b.GetContact(0)->FirstName, QStringLiteral("Later")); }},
    {"ConfirmedWithoutDiffIsSettledForAReread",
     [](TYContacts& b) {
       TYContact* c = contact(b, "c1", csModified);
       c->FieldIds.Append("f1");
       c->Categories.Append("4");
       c->Categories.Append("REFIDG9");
       c->LoadedCategories.Append("3");
       contact(b, "REFIDC2", csNew);
     },
     answerXml(entry("contacts", "update", "", "c1") + entry("contacts", "add", "REFIDC2", "22"),
               diffContact("c1", "add", "WrongOp", "f9") +
                   diffContact("REFIDC2", "add", "WrongId", "f9")),
     [](TYContacts& b) {
       for (int i = 0; i < 2; ++i) {
         const TYContact& c = *b.GetContact(i);
         EXPECT_EQ(c.ChangeState, csUnchanged) << i;
         EXPECT_TRUE(c.NeedsReread) << i;
         EXPECT_EQ(c.FirstName, QStringLiteral("Local")) << i;
         EXPECT_TRUE(c.FieldIds.IsEmpty()) << i;
       }
       EXPECT_EQ(b.GetContact(1)->Id, "22");
       EXPECT_EQ(b.GetContact(0)->LoadedCategories.Items(), QList<QByteArray>{"4"});
     }},
    {"RootNameIsNotLookedAt", [](TYContacts& b) { group(b, "REFIDG1", csNew); },
     answerXml(entry("categories", "add", "REFIDG1", "11"), "", "answer"),
     [](TYContacts& b) { EXPECT_EQ(b.GetGroup(0)->Id, "11"); }},
};

INSTANTIATE_TEST_SUITE_P(Upload, ReconcileTest, ::testing::ValuesIn(kReconcileCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---------------------------------------------------------------- single behaviours

TEST(Reconcile, RemovingSeveralRecordsKeepsTheOthersInOrder) {
  TYContacts book;
  for (const char* id : {"1", "2", "3", "4", "5"}) group(book, id, csDeleted);
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) contact(book, id, csDeleted);
  applyAnswer(
      book,
      answerXml(entry("categories", "remove", "", "1") + entry("categories", "remove", "", "3") +
                entry("categories", "remove", "", "5") + entry("contacts", "remove", "", "b") +
                entry("contacts", "remove", "", "c") + entry("contacts", "remove", "", "f")));
  EXPECT_EQ(ids(book), "g2 g4 ca cd ce ");
}

// A new group's service id replaces its local id in the memberships of
// contacts that are not re-read, so they stay in the group and a later store
// names it by the id the service knows.
TEST(Reconcile, NewGroupIdReachesContactsThatAreNotReRead) {
  TYContacts book;
  TYGroup* g = group(book, "REFIDG1", csNew);
  TYContact* c = contact(book, "c1", csModified);
  c->AddToGroup(*g);
  applyAnswer(book, answerXml(entry("categories", "add", "REFIDG1", "11") +
                              entry("contacts", "update", "", "c1", "failure")));
  EXPECT_EQ(c->Categories.Items(), QList<QByteArray>{"11"});
  EXPECT_EQ(c->ChangeState, csModified);
  EXPECT_TRUE(c->InGroup(*g));
}

// The reconciliation reports what became of each pending record, by the id
// the upload named it with, and marks the records the answer did not
// confirm; a record it confirms loses the mark of an earlier refusal.
TEST(Reconcile, ReportsEachRecordsFateAndMarksTheRefused) {
  using Fate = TStoreReport::Fate;
  TYContacts book;
  group(book, "REFIDG1", csNew);
  TYGroup* refusedGroup = group(book, "g2", csModified);
  group(book, "g3", csUnchanged);
  TYContact* updated = contact(book, "c1", csModified);
  updated->StoreRefused = true;  // refused by an earlier store
  contact(book, "REFIDC2", csNew);
  contact(book, "REFIDC3", csDeleted);
  contact(book, "c4", csDeleted);
  TYContact* refused = contact(book, "c5", csModified);
  contact(book, "c6", csUnchanged);
  applyAnswer(book, answerXml(entry("categories", "add", "REFIDG1", "11") +
                                  entry("categories", "update", "", "g2", "failure") +
                                  entry("contacts", "update", "", "c1") +
                                  entry("contacts", "add", "REFIDC2", "12") +
                                  entry("contacts", "remove", "", "c4") +
                                  entry("contacts", "update", "", "c5", "failure"),
                              diffContact("c1", "update", "Stored", "f1")));

  const struct {
    bool group;
    const char* id;
    Fate fate;
  } expected[] = {
      {true, "REFIDG1", Fate::accepted}, {true, "g2", Fate::refused},
      {false, "c1", Fate::accepted},     {false, "REFIDC2", Fate::settled},
      {false, "REFIDC3", Fate::removed}, {false, "c4", Fate::removed},
      {false, "c5", Fate::refused},
  };
  const TStoreReport& report = book.Service.lastStore;
  ASSERT_EQ(report.records.size(), std::size(expected));
  for (const auto& e : expected) {
    const TStoreReport::Record* record = report.find(e.group, e.id);
    ASSERT_NE(record, nullptr) << e.id;
    EXPECT_EQ(record->fate, e.fate) << e.id;
  }
  EXPECT_EQ(report.find(true, "g3"), nullptr);   // unchanged: not sent
  EXPECT_EQ(report.find(false, "g2"), nullptr);  // a group's id names no contact
  EXPECT_EQ(report.count(Fate::refused), 2);
  EXPECT_TRUE(refusedGroup->StoreRefused);
  EXPECT_TRUE(refused->StoreRefused);
  EXPECT_FALSE(updated->StoreRefused);
  EXPECT_FALSE(book.GetContact(1)->StoreRefused);
}

// An answer whose "add" entry lacks its id raises before any record changes:
// the answer is read whole first, so no record takes half of it.
TEST(Reconcile, SuccessfulAddWithoutIdRaisesAndChangesNothing) {
  QFile file(QStringLiteral(PELLUCARD_FIXTURES "/upload/answer_add_without_id.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto document = ParseXml(file.readAll());

  TYContacts book;
  group(book, "REFIDG1", csNew);
  group(book, "REFIDG2", csDeleted);
  contact(book, "REFIDC0", csDeleted);
  contact(book, "REFIDC1", csNew);
  contact(book, "c2", csModified);
  contact(book, "REFIDC3", csDeleted);
  EXPECT_THROW(book.ApplyChangeResults(document->document_element()), ConversionError);

  EXPECT_EQ(ids(book), "gREFIDG1 gREFIDG2 cREFIDC0 cREFIDC1 cc2 cREFIDC3 ");
  const ::ChangeState states[] = {csDeleted, csNew, csModified, csDeleted};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(book.GetContact(i)->ChangeState, states[i]) << i;
    EXPECT_EQ(book.GetContact(i)->FirstName, QStringLiteral("Local")) << i;
  }
  EXPECT_EQ(book.GetGroup(0)->ChangeState, csNew);
}

// A diff element that cannot be read does not stop the reconciliation: its
// contact is stored on the service all the same, so it keeps its service id,
// is settled and is re-read before its next change; the other stored
// contacts take their versions. No stored change is left pending, so none is
// sent twice.
TEST(Reconcile, UnreadableDiffElementLeavesTheContactSettled) {
  TYContacts book;
  contact(book, "REFIDC0", csNew);
  contact(book, "REFIDC1", csNew);
  contact(book, "REFIDC2", csNew);
  const std::string answer = answerXml(
      entry("contacts", "add", "REFIDC0", "20") + entry("contacts", "add", "REFIDC1", "21") +
          entry("contacts", "add", "REFIDC2", "22"),
      diffContact("20", "add", "Early", "f0") +
          "<contacts><id>21</id><op>add</op><fields><id>f1</id><type>birthday</type>"
          "<value><day>x</day><month>3</month></value></fields></contacts>" +
          diffContact("22", "add", "Late", "f2"));
  EXPECT_NO_THROW(applyAnswer(book, answer));
  EXPECT_EQ(ids(book), "c20 c21 c22 ");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(book.GetContact(i)->ChangeState, csUnchanged) << i;
  const TYContact& unreadable = *book.GetContact(1);
  EXPECT_TRUE(unreadable.NeedsReread);
  EXPECT_EQ(unreadable.FirstName, QStringLiteral("Local"));
  EXPECT_EQ(book.GetContact(0)->FirstName, QStringLiteral("Early"));
  EXPECT_FALSE(book.GetContact(0)->NeedsReread);
  EXPECT_EQ(book.GetContact(2)->FirstName, QStringLiteral("Late"));
}

// Entries are read before any record changes: an entry that breaks the
// reading rules anywhere in the answer changes nothing.
TEST(Reconcile, BrokenEntryChangesNothing) {
  TYContacts book;
  group(book, "REFIDG1", csNew);
  contact(book, "REFIDC1", csDeleted);
  EXPECT_THROW(applyAnswer(book, answerXml(entry("categories", "add", "REFIDG1", "11") +
                                           "<contacts><op>add</op><refid>X</refid>"
                                           "<response><b>success</b></response></contacts>")),
               XmlError);
  EXPECT_EQ(ids(book), "gREFIDG1 cREFIDC1 ");
}

// ---------------------------------------------------------------- StoreChanges

class StoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::EmulatorOptions options;
    options.seedContacts = 6;
    options.seedGroups = 3;
    emulator = std::make_unique<testsupport::Emulator>(options);
  }
  static void TearDownTestSuite() { emulator.reset(); }

  void SetUp() override {
    emulator->reset();
    emulator->clearFaults();
    emulator->configure(book);
    book.OnGetCode = [](TYContacts&, bool& ok, QByteArray& code) {
      code = emulator->approve();
      ok = true;
    };
    ASSERT_TRUE(book.Download());
    // One change of each kind, and one record never stored and deleted.
    newGroup = book.AddGroup();
    newGroup->Name = QStringLiteral("New group");
    book.GetContact(0)->SetFirstName(QStringLiteral("Changed"));
    book.AddContact()->SetLastName(QStringLiteral("Created"));
    book.AddContact()->MarkDeleted();
    before = snapshot();
    emulator->clearRequests();
  }

  // Ids and states of every record, in list order.
  std::string snapshot() const {
    std::string out;
    for (const auto& g : book.GroupList)
      out += g->Id.toStdString() + ":" + std::to_string(g->ChangeState) + " ";
    for (const auto& c : book.ContactList)
      out += c->Id.toStdString() + ":" + std::to_string(c->ChangeState) + " ";
    return out;
  }

  QList<QJsonObject> apiRequests() const {
    QList<QJsonObject> out;
    for (const QJsonValue& value : emulator->requests())
      if (value[QLatin1String("endpoint")].toString() == QLatin1String("api"))
        out.append(value.toObject());
    return out;
  }

  static std::unique_ptr<testsupport::Emulator> emulator;
  TYContacts book;
  TYGroup* newGroup = nullptr;
  std::string before;
};

std::unique_ptr<testsupport::Emulator> StoreTest::emulator;

TEST_F(StoreTest, SendsOneSignedPutAndReconciles) {
  const int contactsBefore = book.ContactCount();
  ASSERT_TRUE(book.StoreChanges());

  const QList<QJsonObject> requests = apiRequests();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0][QLatin1String("method")].toString(), QLatin1String("PUT"));
  EXPECT_EQ(requests[0][QLatin1String("path")].toString().toUtf8(), emulator->apiPath("contacts"));
  EXPECT_EQ(requests[0][QLatin1String("status")].toInt(), 200);
  QStringList names;
  for (const auto& pair :
       QUrlQuery(requests[0][QLatin1String("query")].toString()).queryItems(QUrl::FullyEncoded))
    names.append(pair.first);
  EXPECT_EQ(names.join(QLatin1Char(',')),
            QStringLiteral("oauth_consumer_key,oauth_nonce,oauth_signature_method,oauth_timestamp,"
                           "oauth_token,oauth_version,oauth_signature"));
  EXPECT_EQ(book.HTTP->contentType(), "application/xml");

  EXPECT_FALSE(newGroup->Id.contains("REFID"));
  EXPECT_EQ(newGroup->ChangeState, csUnchanged);
  EXPECT_EQ(book.ContactCount(), contactsBefore - 1);  // the never-stored deletion left
  for (const auto& c : book.ContactList) EXPECT_EQ(c->ChangeState, csUnchanged);
}

// The steps a store reports: the upload may still be stopped, the applying
// of its answer may not (the service has stored the changes by then).
TEST_F(StoreTest, OnlyApplyingTheAnswerCannotBeCancelled) {
  std::vector<TStep> steps;
  book.Service.onStep = [&steps](TYContacts&, const TStep& step) { steps.push_back(step); };
  ASSERT_TRUE(book.StoreChanges());
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps.back().text, QStringLiteral("Applying the answer"));
  EXPECT_FALSE(steps.back().cancellable);
  for (size_t i = 0; i + 1 < steps.size(); ++i)
    EXPECT_TRUE(steps[i].cancellable) << steps[i].text.toStdString();
}

TEST_F(StoreTest, RefusedAuthorizationSendsNothing) {
  book.Token.clear();
  book.TokenSecret.clear();
  book.SessionHandle.clear();
  book.OnGetCode = [](TYContacts&, bool& ok, QByteArray&) { ok = false; };
  EXPECT_FALSE(book.StoreChanges());
  EXPECT_TRUE(apiRequests().isEmpty());
  EXPECT_EQ(snapshot(), before);
}

struct StatusCase {
  const char* name;
  QJsonObject fault;
  enum { refused, protocolError, xmlError } outcome;
  // The upload went out whole and the answer does not say that the service
  // refused it: the service may have applied it.
  bool outcomeUnknown;
};

std::ostream& operator<<(std::ostream& os, const StatusCase& c) {
  return os << c.name;
}

QJsonObject fault(const char* kind, int status = 0) {
  QJsonObject rule{{QStringLiteral("path"), QStringLiteral("/v1/")},
                   {QStringLiteral("method"), QStringLiteral("PUT")},
                   {QStringLiteral("kind"), QLatin1String(kind)}};
  if (status) rule[QStringLiteral("status")] = status;
  return rule;
}

class StoreStatusTest : public StoreTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StoreStatusTest, ChangesNoRecord) {
  emulator->fault(GetParam().fault);
  switch (GetParam().outcome) {
    case StatusCase::refused:
      EXPECT_FALSE(book.StoreChanges());
      break;
    case StatusCase::protocolError:
      EXPECT_THROW(book.StoreChanges(), HttpProtocolError);
      break;
    case StatusCase::xmlError:
      EXPECT_THROW(book.StoreChanges(), XmlError);
      break;
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(apiRequests().size(), 1);
  EXPECT_EQ(book.Service.storeOutcomeUnknown, GetParam().outcomeUnknown);
}

INSTANTIATE_TEST_SUITE_P(
    Upload, StoreStatusTest,
    ::testing::Values(
        StatusCase{"Status201", fault("status", 201), StatusCase::refused, true},
        StatusCase{"Status204", fault("status", 204), StatusCase::refused, true},
        StatusCase{"Status400", fault("status", 400), StatusCase::protocolError, false},
        StatusCase{"Status404", fault("status", 404), StatusCase::protocolError, false},
        StatusCase{"Status500", fault("status", 500), StatusCase::protocolError, true},
        StatusCase{"MalformedAnswer", fault("malformed"), StatusCase::xmlError, true}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---------------------------------------------------------------- through a gateway

// What stands between the client and the service during the upload.
enum class Between {
  gatewayAfterForwarding,  // the service applies the upload, the client gets the gateway's status
  gatewayClosesAfterForwarding,  // the service applies it, the client gets no answer
  gatewayBeforeForwarding,       // the gateway answers its status without passing the upload on
  serviceRefusesDocument,        // the service's own 400, passed back by the gateway
  serviceRefusesToken,           // the service's own OAuth refusal (401), passed back
};

struct GatewayCase {
  const char* name;
  Between between;
  int status;           // the gateway's, where it answers
  bool stored;          // the service holds the upload afterwards
  bool outcomeUnknown;  // the book refuses to send it again until a download
};

std::ostream& operator<<(std::ostream& os, const GatewayCase& c) {
  return os << c.name;
}

class GatewayStoreTest : public StoreTest, public ::testing::WithParamInterface<GatewayCase> {
 protected:
  static void SetUpTestSuite() {
    StoreTest::SetUpTestSuite();
    gateway = std::make_unique<testsupport::Gateway>(emulator->apiHost());
  }
  static void TearDownTestSuite() {
    gateway.reset();
    StoreTest::TearDownTestSuite();
  }

  // How many contacts named "Created" (the one SetUp adds) the service holds.
  static int createdOnService() {
    int copies = 0;
    for (const QJsonValue contact : emulator->state()[QLatin1String("contacts")].toArray())
      for (const QJsonValue field : contact[QLatin1String("fields")].toArray())
        if (field[QLatin1String("type")].toString() == QLatin1String("name") &&
            field[QLatin1String("value")][QLatin1String("familyName")].toString() ==
                QLatin1String("Created"))
          ++copies;
    return copies;
  }

  static std::unique_ptr<testsupport::Gateway> gateway;
};

std::unique_ptr<testsupport::Gateway> GatewayStoreTest::gateway;

// Once the upload has gone out whole, only the service's own refusal says
// that it was not applied: a gateway's error may come after the service
// applied it, so the book must not send the same new records again.
TEST_P(GatewayStoreTest, OnlyTheServicesRefusalLeavesTheOutcomeKnown) {
  const GatewayCase& c = GetParam();
  gateway->clear();
  book.Service.apiHost = gateway->host();
  testsupport::GatewayRule rule;
  rule.pathPrefix = emulator->apiPath("contacts");
  rule.status = c.status;
  switch (c.between) {
    case Between::gatewayAfterForwarding:
      break;
    case Between::gatewayClosesAfterForwarding:
      rule.status = 0;
      break;
    case Between::gatewayBeforeForwarding:
      rule.forward = false;
      break;
    case Between::serviceRefusesDocument:
      emulator->fault(fault("status", 400));
      break;
    case Between::serviceRefusesToken:
      emulator->revokeTokens();
      break;
  }
  const bool gatewayFails = c.between == Between::gatewayAfterForwarding ||
                            c.between == Between::gatewayClosesAfterForwarding ||
                            c.between == Between::gatewayBeforeForwarding;
  if (gatewayFails) gateway->addRule(rule);

  EXPECT_ANY_THROW(book.StoreChanges());
  EXPECT_EQ(book.Service.storeOutcomeUnknown, c.outcomeUnknown);
  EXPECT_EQ(snapshot(), before) << "a record changed without an answer";
  EXPECT_EQ(createdOnService(), c.stored ? 1 : 0);
  const QJsonArray passed = gateway->log();
  ASSERT_EQ(passed.size(), 1);
  EXPECT_EQ(passed[0][QLatin1String("method")].toString(), QLatin1String("PUT"));

  // With nothing in the way any more, the next attempt never stores the new
  // contact a second time.
  gateway->clear();
  emulator->clearFaults();
  book.TokenIssued = 0;  // renew first (a revoked session: the whole sign-in)
  if (c.outcomeUnknown) {
    EXPECT_THROW(book.StoreChanges(), StoreOutcomeUnknownError);
    EXPECT_TRUE(gateway->log().isEmpty()) << "the upload was sent again";
    ASSERT_TRUE(book.Download());
    EXPECT_FALSE(book.Service.storeOutcomeUnknown);
    EXPECT_EQ(book.PendingChangeCount(), 0);
  } else {
    EXPECT_TRUE(book.StoreChanges());
  }
  EXPECT_EQ(createdOnService(), c.stored || !c.outcomeUnknown ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Upload, GatewayStoreTest,
    ::testing::Values(
        // clang-format off
        GatewayCase{"Gateway504AfterTheService", Between::gatewayAfterForwarding, 504, true, true},
        GatewayCase{"Gateway502AfterTheService", Between::gatewayAfterForwarding, 502, true, true},
        GatewayCase{"Gateway503AfterTheService", Between::gatewayAfterForwarding, 503, true, true},
        GatewayCase{"GatewayClosesAfterTheService", Between::gatewayClosesAfterForwarding, 0, true, true},
        // The client cannot tell this one from the above: the changes wait
        // for a download all the same.
        GatewayCase{"Gateway503InsteadOfTheService", Between::gatewayBeforeForwarding, 503, false, true},
        GatewayCase{"ServiceRefusesTheDocument400", Between::serviceRefusesDocument, 0, false, false},
        GatewayCase{"ServiceRefusesTheToken401", Between::serviceRefusesToken, 0, false, false}),
    // clang-format on
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// An answer that confirms nothing still counts as a store; only the records
// that were never stored and are deleted leave.
TEST_F(StoreTest, AnswerMatchingNothingRemovesOnlyNeverStoredDeletions) {
  emulator->fault(fault("failure"));
  const int contactsBefore = book.ContactCount();
  EXPECT_TRUE(book.StoreChanges());
  EXPECT_EQ(book.ContactCount(), contactsBefore - 1);
  EXPECT_TRUE(newGroup->Id.contains("REFID"));
  EXPECT_EQ(newGroup->ChangeState, csNew);
  EXPECT_EQ(book.GetContact(0)->ChangeState, csModified);
  EXPECT_EQ(book.GetContact(contactsBefore - 2)->ChangeState, csNew);
  // What the window reports as not accepted: the new group, the changed and
  // the created contact.
  EXPECT_EQ(book.PendingChangeCount(), 3);
}

// A birthday without a year on 29 February goes to the service and comes back
// as the same day, in the store's answer and in the next download; the
// contact stored beside it is settled once.
TEST_F(StoreTest, BirthdayOn29FebruaryWithoutAYearSurvivesStoreAndDownload) {
  TYContact* early = book.AddContact();
  early->SetFirstName(QStringLiteral("Early"));
  TYContact* leap = book.AddContact();
  leap->SetFirstName(QStringLiteral("Leap"));
  leap->SetBirthday(EncodeDate(1896, 2, 29));
  ASSERT_TRUE(book.StoreChanges());
  EXPECT_EQ(book.PendingChangeCount(), 0);
  EXPECT_FALSE(IsLocalId(early->Id));
  EXPECT_EQ(leap->Birthday, EncodeDate(1896, 2, 29));

  TYContacts again;
  emulator->configure(again);
  again.OnGetCode = book.OnGetCode;
  ASSERT_TRUE(again.Download());
  int earlyCount = 0;
  for (const auto& c : again.ContactList) {
    if (c->FirstName == QLatin1String("Early")) ++earlyCount;
    if (c->FirstName == QLatin1String("Leap")) {
      EXPECT_EQ(c->Birthday, EncodeDate(1896, 2, 29));
    }
  }
  EXPECT_EQ(earlyCount, 1);
}

// Changes of records that the service has lost or changed since the download
// are refused one by one: each of them stays pending as it was, and the other
// changes of the same store are stored and settled.
TEST_F(StoreTest, RefusedChangesStayPendingAndTheOthersAreStored) {
  ASSERT_GE(book.GroupCount(), 3);
  TYGroup* renamed = book.GetGroup(0);
  TYGroup* deleted = book.GetGroup(1);
  TYContact* changed = book.GetContact(0);  // changed by SetUp
  TYContact* removed = book.GetContact(1);
  TYContact* reentered = book.GetContact(2);
  TYContact* stored = book.GetContact(3);
  TYContact* joining = nullptr;
  for (int i = 4; i < 6 && !joining; ++i)
    if (!book.GetContact(i)->InGroup(*renamed)) joining = book.GetContact(i);
  ASSERT_NE(joining, nullptr) << "the sample data has no contact outside the first group";
  const QByteArray createdId = book.GetContact(book.ContactCount() - 2)->Id;
  const int contactsBefore = book.ContactCount();

  renamed->SetName(QStringLiteral("Renamed"));
  deleted->Delete();
  removed->MarkDeleted();
  reentered->SetJobTitle(QStringLiteral("Refused title"));
  stored->SetJobTitle(QStringLiteral("Stored title"));
  joining->AddToGroup(*renamed);

  // Meanwhile the service lost both groups and two contacts, and gave the
  // entries of a third new ids.
  const auto isOneOf = [](const QJsonValue& id, std::initializer_list<const QByteArray*> ids) {
    for (const QByteArray* known : ids)
      if (id.toString().toUtf8() == *known) return true;
    return false;
  };
  QJsonObject service = emulator->state();
  QJsonArray groups;
  for (const QJsonValue& g : service[QLatin1String("groups")].toArray())
    if (!isOneOf(g[QLatin1String("id")], {&renamed->Id, &deleted->Id})) groups.append(g);
  QJsonArray contacts;
  for (const QJsonValue& value : service[QLatin1String("contacts")].toArray()) {
    QJsonObject c = value.toObject();
    if (isOneOf(c[QLatin1String("id")], {&changed->Id, &removed->Id})) continue;
    QJsonArray categories;
    for (const QJsonValue& g : c[QLatin1String("categories")].toArray())
      if (!isOneOf(g, {&renamed->Id, &deleted->Id})) categories.append(g);
    c[QStringLiteral("categories")] = categories;
    if (isOneOf(c[QLatin1String("id")], {&reentered->Id})) {
      QJsonArray fields;
      for (const QJsonValue& f : c[QLatin1String("fields")].toArray()) {
        QJsonObject field = f.toObject();
        field[QStringLiteral("id")] = QStringLiteral("9") + field[QLatin1String("id")].toString();
        fields.append(field);
      }
      c[QStringLiteral("fields")] = fields;
    }
    contacts.append(c);
  }
  service[QStringLiteral("groups")] = groups;
  service[QStringLiteral("contacts")] = contacts;
  emulator->load(service);
  service = emulator->state();

  // How a partly refused store is reported is left to the caller; what the
  // records and the service hold afterwards is checked here.
  (void)book.StoreChanges();

  EXPECT_EQ(renamed->ChangeState, csModified);
  EXPECT_EQ(renamed->Name, QStringLiteral("Renamed"));
  EXPECT_EQ(deleted->ChangeState, csDeleted);
  EXPECT_EQ(book.GetGroup(1), deleted) << "a refused group removal left the list";
  EXPECT_EQ(changed->ChangeState, csModified);
  EXPECT_EQ(removed->ChangeState, csDeleted);
  EXPECT_EQ(book.GetContact(1), removed) << "a refused contact removal left the list";
  EXPECT_EQ(reentered->ChangeState, csModified);
  EXPECT_EQ(reentered->JobTitle, QStringLiteral("Refused title"));
  EXPECT_EQ(joining->ChangeState, csModified);
  EXPECT_TRUE(joining->InGroup(*renamed));

  // Refused records keep what the service last confirmed, so that they can
  // still be reviewed and reverted; stored ones need it no longer.
  for (const TYContact* c : {removed, reentered, joining}) EXPECT_TRUE(c->Original);
  EXPECT_TRUE(renamed->Original);
  EXPECT_FALSE(stored->Original);

  EXPECT_EQ(stored->ChangeState, csUnchanged);
  EXPECT_EQ(newGroup->ChangeState, csUnchanged);
  EXPECT_FALSE(IsLocalId(newGroup->Id));
  TYContact* created = book.GetContact(contactsBefore - 2);
  EXPECT_EQ(created->ChangeState, csUnchanged);
  EXPECT_FALSE(IsLocalId(created->Id)) << createdId.constData();
  EXPECT_EQ(book.ContactCount(), contactsBefore - 1);  // the never-stored deletion left

  // The service holds the accepted changes and nothing of the refused ones.
  const QJsonObject after = emulator->state();
  QStringList groupNames;
  for (const QJsonValue& g : after[QLatin1String("groups")].toArray())
    groupNames.append(g[QLatin1String("name")].toString());
  EXPECT_TRUE(groupNames.contains(QStringLiteral("New group")))
      << groupNames.join(u',').toStdString();
  EXPECT_FALSE(groupNames.contains(QStringLiteral("Renamed")));
  QHash<QString, QJsonObject> byId;
  for (const QJsonValue& c : after[QLatin1String("contacts")].toArray())
    byId.insert(c[QLatin1String("id")].toString(), c.toObject());
  EXPECT_FALSE(byId.contains(QString::fromUtf8(changed->Id)));
  EXPECT_TRUE(byId.contains(QString::fromUtf8(created->Id)));
  const auto holdsValue = [&](const QByteArray& id, const QString& value) {
    for (const QJsonValue& f : byId.value(QString::fromUtf8(id))[QLatin1String("fields")].toArray())
      if (f[QLatin1String("value")].toString() == value) return true;
    return false;
  };
  EXPECT_TRUE(holdsValue(stored->Id, QStringLiteral("Stored title")));
  EXPECT_FALSE(holdsValue(reentered->Id, QStringLiteral("Refused title")));
  for (const QJsonValue& c : service[QLatin1String("contacts")].toArray()) {
    const QString id = c[QLatin1String("id")].toString();
    if (id.toUtf8() == reentered->Id || id.toUtf8() == joining->Id) {
      EXPECT_EQ(byId.value(id), c.toObject()) << "a refused contact change was stored in part";
    }
  }
}

TEST_F(StoreTest, NothingPendingSendsTheBareDocument) {
  TYContacts fresh;
  emulator->configure(fresh);
  fresh.OnGetCode = book.OnGetCode;
  ASSERT_TRUE(fresh.Download());
  const QJsonObject state = emulator->state();
  emulator->clearRequests();
  EXPECT_TRUE(fresh.StoreChanges());
  EXPECT_EQ(apiRequests().size(), 1);
  EXPECT_EQ(emulator->state(), state);
  for (const auto& c : fresh.ContactList) EXPECT_EQ(c->ChangeState, csUnchanged);
}

}  // namespace
