// Hostile answers through the three readers of the service's XML: the
// category list, the contact list and the upload's answer. Each answer ends in
// an error or in a harmless read, with bounded memory; nothing is
// fetched from anywhere; and the records are left as the failure rules say.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <string>

#include "contact_fields.h"
#include "errors.h"
#include "model.h"
#include "xml.h"

namespace {

constexpr const char* kMarker = "MARKER-7f3c9-LOCAL-FILE-CONTENT";
constexpr int kNesting = 200000;

QByteArray fixture(const char* name) {
  QFile file(QStringLiteral(PELLUCARD_FIXTURES "/hostile/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing fixture " << name;
  return file.readAll();
}

// A loopback port that listens for the fetch that must not happen.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // Whether anybody connected since the last call (pending connections are taken).
  bool contacted() {
    bool any = false;
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client >= 0) ::close(client);
      any = true;
    }
    return any;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

long peakRssMb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// ---------------------------------------------------------------- the cases

enum class Outcome {
  refused,   // the parser's XmlError; nothing is read
  harmless,  // an error or a read, with no text larger than the answer itself
};

struct HostileCase {
  const char* label;
  const char* fixture;  // nullptr: generated
  Outcome outcome;
  // Generated without a fixture and with any of these: the small content
  // of the fixtures with inText in every text the readers keep, inTag in
  // the start tag of each record's element and prolog before the root.
  const char* inText = nullptr;
  const char* inTag = nullptr;
  const char* prolog = nullptr;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.label;
}

const HostileCase kCases[] = {
    // A document type declaration is refused: the service never sends one.
    {"billion_laughs", "billion_laughs.xml", Outcome::refused},
    {"quadratic_blowup", "quadratic_blowup.xml", Outcome::refused},
    {"external_file_entity", "external_file.xml", Outcome::refused},
    {"external_http_entity_and_dtd", "external_http.xml", Outcome::refused},
    {"nested_200000_deep", nullptr, Outcome::harmless},
    {"invalid_utf8", "invalid_utf8.xml", Outcome::refused},
    {"two_root_elements", "two_roots.xml", Outcome::refused},
    {"nul_byte", "nul_byte.xml", Outcome::refused},
    {"empty_body", "empty.xml", Outcome::refused},
    {"truncated_body", "truncated.xml", Outcome::refused},
    // Not well-formed, and each once read as damaged or cut text.
    {"reference_to_nul", nullptr, Outcome::refused, "Ada&#0;Berg"},
    {"reference_to_a_surrogate", nullptr, Outcome::refused, "Ada&#xD800;"},
    {"reference_beyond_unicode", nullptr, Outcome::refused, "Ada&#x110000;"},
    {"reference_to_fffe", nullptr, Outcome::refused, "Ada&#xFFFE;"},
    {"reference_to_a_control", nullptr, Outcome::refused, "Ada&#1;"},
    {"raw_control_byte", nullptr, Outcome::refused, "Ada\x01"},
    {"undefined_entity", nullptr, Outcome::refused, "Berg &co;"},
    {"bare_ampersand", nullptr, Outcome::refused, "Berg & Co"},
    {"internal_entity", nullptr, Outcome::refused, "Berg &co;", nullptr,
     "<!DOCTYPE answer [<!ENTITY co \"and Company\">]>"},
    {"repeated_attribute", nullptr, Outcome::refused, nullptr,
     " svc:created=\"2001-01-01T00:00:00Z\""},
    {"less_than_in_an_attribute", nullptr, Outcome::refused, nullptr, " note=\"a<b\""},
};

enum class Reader { categories, contacts, upload };
const char* readerName(Reader r) {
  switch (r) {
    case Reader::categories:
      return "ParseCategories";
    case Reader::contacts:
      return "ParseContacts";
    case Reader::upload:
      return "UploadAnswer";
  }
  return "?";
}
void PrintTo(Reader r, std::ostream* os) {
  *os << readerName(r);
}

// ---------------------------------------------------------------- records

// Every text the records hold, ids included.
QStringList allTexts(const TYContacts& book) {
  QStringList texts;
  for (const auto& g : book.GroupList) texts << QString::fromUtf8(g->Id) << g->Name;
  for (const auto& c : book.ContactList) {
    texts << QString::fromUtf8(c->Id);
    for (const auto& field : kContactTextFields) texts << (*c).*field.member;
    for (const auto& f : c->UserFields) texts << f->Name << f->Value;
    for (const TIdList* list : {&c->Categories, &c->LoadedCategories, &c->FieldIds})
      for (const QByteArrayView id : *list) texts << QString::fromUtf8(id);
  }
  return texts;
}

// What a record is, state included, one line per record.
QStringList snapshot(const TYContacts& book) {
  QStringList lines;
  for (const auto& g : book.GroupList)
    lines << QStringLiteral("group %1 %2 %3")
                 .arg(QString::fromUtf8(g->Id), g->Name)
                 .arg(int(g->ChangeState));
  for (const auto& c : book.ContactList) {
    QStringList parts{QString::fromUtf8(c->Id), QString::number(int(c->ChangeState))};
    for (const auto& field : kContactTextFields) parts << (*c).*field.member;
    for (const TIdList* list : {&c->Categories, &c->LoadedCategories, &c->FieldIds})
      parts << QString::fromUtf8(list->Items().join(','));
    lines << QStringLiteral("contact ") + parts.join(QLatin1Char('|'));
  }
  return lines;
}

// Downloaded group 1 and contact 1, then pending changes: both renamed, a new
// group and a new contact in it. The answers confirm the update of contact 1.
void fillPendingBook(TYContacts& book) {
  TYGroup* group = book.AddGroup();
  group->Id = "1";
  group->Name = QStringLiteral("Family");
  group->ChangeState = csUnchanged;
  TYContact* contact = book.AddContact();
  contact->Id = "1";
  contact->FirstName = QStringLiteral("Ada");
  contact->FieldIds.Append("1");
  contact->ChangeState = csUnchanged;
  group->SetName(QStringLiteral("Relatives"));
  contact->SetFirstName(QStringLiteral("Adele"));
  TYGroup* added = book.AddGroup();
  added->Name = QStringLiteral("Climbing");
  TYContact* fresh = book.AddContact();
  fresh->FirstName = QStringLiteral("Bo");
  fresh->AddToGroup(*added);
}

// ---------------------------------------------------------------- the test

class HostileXml : public testing::TestWithParam<std::tuple<HostileCase, Reader>> {
 protected:
  static void SetUpTestSuite() {
    listener_ = new Listener;
    dir_ = new QTemporaryDir;
    QFile marker(dir_->filePath(QStringLiteral("local.txt")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(kMarker);
  }
  static void TearDownTestSuite() {
    delete listener_;
    delete dir_;
  }

  static QByteArray body(const HostileCase& c) {
    if (c.inText || c.inTag || c.prolog) {
      QByteArray text = fixture("generated.xml.in");
      text.replace("@PROLOG@", c.prolog ? c.prolog : "");
      text.replace("@TAG@", c.inTag ? c.inTag : "");
      text.replace("@TEXT@", c.inText ? c.inText : "Ada");
      return text;
    }
    if (!c.fixture) {
      QByteArray deep =
          "<answer xmlns:svc=\"urn:pellucard:contactsync:svc\" svc:rev=\"1\"><category><id>1</id>"
          "<name>Deep</name></category><contacts><id>1</id></contacts>";
      deep.reserve(deep.size() + kNesting * 13 + 64);
      for (int i = 0; i < kNesting; ++i) deep += "<d>";
      for (int i = 0; i < kNesting; ++i) deep += "</d>";
      return deep + "</answer>";
    }
    QByteArray bytes = fixture(c.fixture);
    bytes.replace("@FILE@", dir_->filePath(QStringLiteral("local.txt")).toUtf8());
    bytes.replace("@PORT@", QByteArray::number(listener_->port()));
    return bytes;
  }

  static Listener* listener_;
  static QTemporaryDir* dir_;
};

Listener* HostileXml::listener_ = nullptr;
QTemporaryDir* HostileXml::dir_ = nullptr;

TEST_P(HostileXml, EndsInAnErrorOrAHarmlessRead) {
  const auto& [c, reader] = GetParam();
  const QByteArray answer = body(c);

  TYContacts book;
  fillPendingBook(book);  // records the readers must replace or keep
  const QStringList before = snapshot(book);
  const long rssBefore = peakRssMb();

  bool xmlError = false;
  std::string message;
  try {
    switch (reader) {
      case Reader::categories:
        book.ParseCategories(answer);
        break;
      case Reader::contacts:
        book.ParseContacts(answer);
        break;
      case Reader::upload: {
        // StoreChanges after a status 200: parse, then reconcile.
        const auto document = ParseXml(answer);
        book.ApplyChangeResults(document->document_element());
        break;
      }
    }
  } catch (const XmlError& e) {
    xmlError = true;
    message = e.what();
  } catch (const std::runtime_error& e) {
    // ConversionError, DateError: the readers' own refusals.
    message = e.what();
  }
  // Anything else (std::bad_alloc, std::length_error) escapes and fails the test.

  EXPECT_LT(peakRssMb() - rssBefore, 512)
      << "peak memory grew by " << peakRssMb() - rssBefore << " MB";
  EXPECT_FALSE(listener_->contacted()) << "the reader fetched something over the network";

  if (c.outcome == Outcome::refused) {
    EXPECT_TRUE(xmlError) << "expected the parser's error, got: "
                          << (message.empty() ? "(no error)" : message);
  }
  if (xmlError) {
    // The parser refused the answer: nothing of it reached the records.
    switch (reader) {
      case Reader::categories:
        EXPECT_EQ(book.GroupCount(), 0) << "the group list is emptied before the parse";
        EXPECT_EQ(book.ContactCount(), 2);
        break;
      case Reader::contacts:
        EXPECT_EQ(book.ContactCount(), 0) << "the contact list is emptied before the parse";
        EXPECT_EQ(book.GroupCount(), 2);
        break;
      case Reader::upload:
        EXPECT_EQ(snapshot(book), before) << "a refused answer changed the records";
        break;
    }
  }
  // The book's own texts are short; none that a reader stored may outgrow the answer.
  const qsizetype bound = std::max<qsizetype>(answer.size(), 64);
  for (const QString& text : allTexts(book)) {
    EXPECT_LE(text.toUtf8().size(), bound) << "a text larger than the answer: expanded";
    EXPECT_FALSE(text.contains(QLatin1String(kMarker))) << "a local file was read into a record";
    EXPECT_FALSE(text.contains(QChar(0))) << "a NUL character reached a record";
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << "invalid text reached a record";
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileXml,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Reader::categories, Reader::contacts,
                                                          Reader::upload)),
                         [](const testing::TestParamInfo<HostileXml::ParamType>& paramInfo) {
                           return std::string(std::get<0>(paramInfo.param).label) + "_" +
                                  readerName(std::get<1>(paramInfo.param));
                         });

}  // namespace
