// Faults of the network and of the service against "Connect" (Download) and
// "Store changes" (StoreChanges): the local contacts service answers with an
// injected fault, directly or through a real proxy, and each command ends as
// the failure rules say: an error or false, the records kept where nothing
// was read, the pending changes still there; and the next attempt, once the
// fault is gone, succeeds and leaves the book equal to what the service holds.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contact_fields.h"
#include "emulator.h"
#include "errors.h"
#include "http_client.h"
#include "model.h"
#include "tinyproxy.h"
#include "xml.h"

// Qt 6.4 keeps the default collator of QString::localeAwareCompare (the
// user-field order) in per-thread storage that it never frees; LeakSanitizer
// reports that at exit. It is Qt's, not this program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:QCollator::defaultCompare\n";
}

namespace {

using testsupport::Emulator;
using testsupport::EmulatorOptions;

enum class Command { download, store };

enum class Fault {
  refused,       // nothing listens on the API port
  closeMidBody,  // the service closes the connection half-way through the body
  silent,        // the service says nothing for longer than the read time-out
  status404,
  status500,
  status304,
  redirectTwice,  // a 302 to a 302: the second one ends the request
  malformed,      // status 200, a body that is not well-formed XML
  noDiff,         // status 200, an upload answer without "diff"
  failedEntries,  // status 200, every entry of the upload answered "failure"
  wrongCertHost,  // the login endpoint's certificate names another host
  proxyDown,      // the proxy set for the connection does not answer
};

// The request that meets the fault.
enum class Target { categories, contacts, upload, login };

enum class Route { direct, proxy };

enum class Result { returnsTrue, returnsFalse, transportError, protocolError, xmlError };

// What a list holds afterwards.
enum class Records {
  kept,         // exactly as before the command: no record changed
  service,      // replaced by the service's version (the earlier download)
  emptied,      // emptied by a reader that met a malformed answer
  settled,      // nothing pending any more
  keptButSent,  // kept, except records created and deleted before any upload
};

struct MatrixCase {
  Command command;
  Fault fault;
  Target target;
  Route route;
  Result result;
  int status;  // of a protocol error, or of the answer returned without one
  Records groups;
  Records contacts;
  bool serviceChanged;  // the service stored the upload although the client saw a failure
};

const char* name(Command c) {
  return c == Command::download ? "Download" : "StoreChanges";
}
const char* name(Fault f) {
  switch (f) {
    case Fault::refused:
      return "ConnectionRefused";
    case Fault::closeMidBody:
      return "ClosedMidBody";
    case Fault::silent:
      return "SilentPastReadTimeout";
    case Fault::status404:
      return "Status404";
    case Fault::status500:
      return "Status500";
    case Fault::status304:
      return "Status304";
    case Fault::redirectTwice:
      return "RedirectToRedirect";
    case Fault::malformed:
      return "MalformedBody";
    case Fault::noDiff:
      return "AnswerWithoutDiff";
    case Fault::failedEntries:
      return "EveryEntryFailed";
    case Fault::wrongCertHost:
      return "WrongCertificateHost";
    case Fault::proxyDown:
      return "ProxyDown";
  }
  return "?";
}
const char* name(Target t) {
  switch (t) {
    case Target::categories:
      return "OnCategories";
    case Target::contacts:
      return "OnContacts";
    case Target::upload:
      return "OnUpload";
    case Target::login:
      return "OnLogin";
  }
  return "?";
}
const char* name(Route r) {
  return r == Route::direct ? "Direct" : "ViaProxy";
}

void PrintTo(const MatrixCase& c, std::ostream* os) {
  *os << name(c.command) << '/' << name(c.fault) << '/' << name(c.target) << '/' << name(c.route);
}

using R = Records;
using F = Fault;
using T = Target;
using X = Result;
constexpr auto D = Command::download;
constexpr auto S = Command::store;

// The matrix. Download fills the groups first and the contacts second; a
// fault on the second request finds the groups already replaced.
std::vector<MatrixCase> matrix() {
  // clang-format off
  std::vector<MatrixCase> cases = {
    // command, fault, request, route, result, status, groups, contacts, service stored
    {D, F::refused,       T::categories, Route::direct, X::transportError, 0, R::kept, R::kept, false},
    {D, F::wrongCertHost, T::login,      Route::direct, X::transportError, 0, R::kept, R::kept, false},
    {D, F::proxyDown,     T::login,      Route::proxy,  X::transportError, 0, R::kept, R::kept, false},
    {S, F::refused,       T::upload,     Route::direct, X::transportError, 0, R::kept, R::kept, false},
    {S, F::wrongCertHost, T::login,      Route::direct, X::transportError, 0, R::kept, R::kept, false},
    {S, F::proxyDown,     T::upload,     Route::proxy,  X::transportError, 0, R::kept, R::kept, false},
  };
  for (const Route route : {Route::direct, Route::proxy}) {
    const std::vector<MatrixCase> viaRoute = {
      {D, F::closeMidBody,  T::categories, route, X::transportError, 0,   R::kept,    R::kept,    false},
      {D, F::closeMidBody,  T::contacts,   route, X::transportError, 0,   R::service, R::kept,    false},
      {D, F::silent,        T::categories, route, X::transportError, 0,   R::kept,    R::kept,    false},
      {D, F::silent,        T::contacts,   route, X::transportError, 0,   R::service, R::kept,    false},
      {D, F::status404,     T::categories, route, X::protocolError,  404, R::kept,    R::kept,    false},
      {D, F::status404,     T::contacts,   route, X::protocolError,  404, R::service, R::kept,    false},
      {D, F::status500,     T::categories, route, X::protocolError,  500, R::kept,    R::kept,    false},
      {D, F::status500,     T::contacts,   route, X::protocolError,  500, R::service, R::kept,    false},
      {D, F::status304,     T::categories, route, X::protocolError,  304, R::kept,    R::kept,    false},
      {D, F::status304,     T::contacts,   route, X::protocolError,  304, R::service, R::kept,    false},
      // A status that comes back without an error keeps the groups and the
      // download goes on; on the contacts it makes the result false.
      {D, F::redirectTwice, T::categories, route, X::returnsTrue,    200, R::kept,    R::service, false},
      {D, F::redirectTwice, T::contacts,   route, X::returnsFalse,   302, R::service, R::kept,    false},
      {D, F::malformed,     T::categories, route, X::xmlError,       0,   R::emptied, R::kept,    false},
      {D, F::malformed,     T::contacts,   route, X::xmlError,       0,   R::service, R::emptied, false},
      // The service has stored the upload when its answer is cut off; a late
      // answer to an upload sent whole is waited for past the read time-out.
      {S, F::closeMidBody,  T::upload,     route, X::transportError, 0,   R::kept,    R::kept,    true},
      {S, F::silent,        T::upload,     route, X::returnsTrue,    200, R::settled, R::settled, true},
      {S, F::status404,     T::upload,     route, X::protocolError,  404, R::kept,    R::kept,    false},
      {S, F::status500,     T::upload,     route, X::protocolError,  500, R::kept,    R::kept,    false},
      {S, F::status304,     T::upload,     route, X::protocolError,  304, R::kept,    R::kept,    false},
      {S, F::redirectTwice, T::upload,     route, X::returnsFalse,   302, R::kept,    R::kept,    false},
      {S, F::malformed,     T::upload,     route, X::xmlError,       0,   R::kept,    R::kept,    false},
      {S, F::noDiff,        T::upload,     route, X::returnsTrue,    200, R::settled, R::settled, true},
      {S, F::failedEntries, T::upload,     route, X::returnsTrue,    200, R::kept,    R::keptButSent, false},
    };
    cases.insert(cases.end(), viaRoute.begin(), viaRoute.end());
  }
  // clang-format on
  return cases;
}

// ---------------------------------------------------------------- records

QStringList groupLines(const TYContacts& book) {
  QStringList lines;
  for (const auto& g : book.GroupList)
    lines << QStringLiteral("%1|%2|%3").arg(QString::fromUtf8(g->Id), g->Name).arg(g->ChangeState);
  return lines;
}

// Everything a contact holds, its state and its lists included, in list order.
QStringList contactLines(const TYContacts& book) {
  QStringList lines;
  for (const auto& c : book.ContactList) {
    QStringList parts{QString::fromUtf8(c->Id), QString::number(c->ChangeState),
                      QString::number(c->Birthday)};
    for (const auto& field : kContactTextFields) parts << (*c).*field.member;
    for (const auto& f : c->UserFields) parts << f->Name + QLatin1Char('=') + f->Value;
    for (const TIdList* list : {&c->Categories, &c->LoadedCategories, &c->FieldIds})
      parts << QString::fromUtf8(list->Items().join(','));
    lines << parts.join(QLatin1Char('|'));
  }
  return lines;
}

// What the user sees of the book, in no particular order: groups by id and
// name, contacts by id, texts, user fields and groups.
QStringList content(const TYContacts& book) {
  QStringList lines;
  for (const auto& g : book.GroupList)
    lines << QStringLiteral("group|%1|%2").arg(QString::fromUtf8(g->Id), g->Name);
  for (const auto& c : book.ContactList) {
    QStringList parts{QStringLiteral("contact"), QString::fromUtf8(c->Id)};
    for (const auto& field : kContactTextFields) parts << (*c).*field.member;
    for (const auto& f : c->UserFields) parts << f->Name + QLatin1Char('=') + f->Value;
    QList<QByteArray> groups = c->Categories.Items();
    std::sort(groups.begin(), groups.end());
    parts << QString::fromUtf8(groups.join(','));
    lines << parts.join(QLatin1Char('|'));
  }
  lines.sort();
  return lines;
}

bool pending(const TYContacts& book) {
  for (const auto& g : book.GroupList)
    if (g->ChangeState != csUnchanged) return true;
  for (const auto& c : book.ContactList)
    if (c->ChangeState != csUnchanged) return true;
  return false;
}

// One pending change of every kind: a group renamed, one deleted, one added;
// a contact changed and put into the new group, one deleted, one added, and
// one added and deleted again before any upload.
void makePendingChanges(TYContacts& book) {
  ASSERT_GE(book.GroupCount(), 3);
  ASSERT_GE(book.ContactCount(), 3);
  TYGroup* added = book.AddGroup();
  added->SetName(QStringLiteral("Matrix group"));
  book.GetGroup(0)->SetName(QStringLiteral("Renamed in the matrix"));
  book.GetGroup(1)->Delete();
  book.GetContact(0)->SetFirstName(QStringLiteral("Changed"));
  book.GetContact(0)->SetNotes(QStringLiteral("Line one\r\nLine two"));
  book.GetContact(0)->AddToGroup(*added);
  book.GetContact(1)->MarkDeleted();
  TYContact* fresh = book.AddContact();
  fresh->SetFirstName(QStringLiteral("Fresh"));
  fresh->SetLastName(QStringLiteral("Contact"));
  fresh->SetEMail(QStringLiteral("fresh@example.org"));
  fresh->AddToGroup(*added);
  TYContact* gone = book.AddContact();
  gone->SetFirstName(QStringLiteral("Never stored"));
  gone->MarkDeleted();
}

// ---------------------------------------------------------------- outcome

struct Outcome {
  Result result = Result::returnsTrue;
  int status = 0;
  std::string message;
};

const char* name(Result r) {
  switch (r) {
    case Result::returnsTrue:
      return "true";
    case Result::returnsFalse:
      return "false";
    case Result::transportError:
      return "transport error";
    case Result::protocolError:
      return "protocol error";
    case Result::xmlError:
      return "XML error";
  }
  return "?";
}

template <typename Call>
Outcome run(TYContacts& book, Call call) {
  Outcome out;
  try {
    out.result = call() ? Result::returnsTrue : Result::returnsFalse;
    out.status = book.HTTP->responseCode();
  } catch (const HttpTransportError& e) {
    out.result = Result::transportError;
    out.message = e.what();
  } catch (const HttpProtocolError& e) {
    out.result = Result::protocolError;
    out.status = e.statusCode();
    out.message = e.what();
  } catch (const XmlError& e) {
    out.result = Result::xmlError;
    out.message = e.what();
  }
  return out;
}

// ---------------------------------------------------------------- the suite

struct Session {
  QByteArray token, tokenSecret, sessionHandle, userGuid;
  qint64 issued = 0, expiresIn = 0;
};

class FaultMatrix : public testing::TestWithParam<MatrixCase> {
 protected:
  static void SetUpTestSuite() {
    emu_ = new Emulator(EmulatorOptions{});
    EmulatorOptions wrongHost;
    wrongHost.certHost = "wrong-host.example";
    wrongHost.seedContacts = 1;
    wrongHost.seedGroups = 1;
    wrongCert_ = new Emulator(wrongHost);
    proxy_ = new testsupport::Tinyproxy();
    // One sign-in for the whole suite; every test starts with a fresh token.
    TYContacts book;
    emu_->configure(book);
    book.OnGetCode = [](TYContacts&, bool& ok, QByteArray& code) {
      code = emu_->approve();
      ok = true;
    };
    ASSERT_TRUE(book.Authorize());
    session_ = {book.Token,    book.TokenSecret, book.SessionHandle,
                book.UserGuid, book.TokenIssued, book.TokenExpiresIn};
  }
  static void TearDownTestSuite() {
    delete proxy_;
    delete wrongCert_;
    delete emu_;
  }

  void SetUp() override {
    proxy_->clearLog();
    emu_->clearFaults();
    emu_->reset();
    emu_->clearRequests();
  }
  void TearDown() override {
    emu_->clearFaults();
    remember(book_);
  }

  // A renewal replaced the token of this container; the containers made
  // after it start with the one the service holds now.
  static void remember(const TYContacts& book) {
    if (!book.UserGuid.isEmpty() && book.Token != session_.token)
      session_ = {book.Token,    book.TokenSecret, book.SessionHandle,
                  book.UserGuid, book.TokenIssued, book.TokenExpiresIn};
  }

  // A container as the main window holds it after a sign-in in this run.
  static void connect(TYContacts& book, Route route) {
    emu_->configure(book);
    book.Token = session_.token;
    book.TokenSecret = session_.tokenSecret;
    book.SessionHandle = session_.sessionHandle;
    book.UserGuid = session_.userGuid;
    book.TokenIssued = session_.issued;
    book.TokenExpiresIn = session_.expiresIn;
    if (route == Route::proxy) {
      book.SetProxyServer(proxy_->host());
      book.SetProxyPort(proxy_->port());
    }
  }

  // Sets the fault up; returns what undoes the parts of it that the
  // container holds.
  static std::function<void(TYContacts&)> inject(const MatrixCase& c, TYContacts& book) {
    QJsonObject fault;
    const QByteArray path =
        emu_->apiPath(c.target == Target::categories ? "categories" : "contacts");
    fault[QStringLiteral("path")] = QString::fromUtf8(path);
    fault[QStringLiteral("method")] =
        c.target == Target::upload ? QStringLiteral("PUT") : QStringLiteral("GET");
    auto kind = [&](const char* k) { fault[QStringLiteral("kind")] = QLatin1String(k); };
    switch (c.fault) {
      case Fault::refused: {
        const QByteArray apiHost = book.Service.apiHost;
        book.Service.apiHost = "127.0.0.1:" + QByteArray::number(testsupport::FreeLoopbackPort());
        return [apiHost](TYContacts& b) { b.Service.apiHost = apiHost; };
      }
      case Fault::proxyDown: {
        book.SetProxyServer("127.0.0.1");
        book.SetProxyPort(testsupport::FreeLoopbackPort());
        // An expired token: the download's first request goes to the login endpoint.
        if (c.target == Target::login) book.TokenIssued -= 2 * book.TokenExpiresIn;
        return [](TYContacts& b) {
          b.SetProxyServer({});
          b.SetProxyPort(0);
        };
      }
      case Fault::wrongCertHost: {
        const QByteArray loginHost = book.Service.loginHost;
        const QString caFile = book.Service.caFile;
        book.Service.loginHost = wrongCert_->loginHost();
        book.Service.caFile = wrongCert_->caFile();   // trusted: only the host name is wrong
        book.TokenIssued -= 2 * book.TokenExpiresIn;  // expired: renew at the login endpoint
        return [loginHost, caFile](TYContacts& b) {
          b.Service.loginHost = loginHost;
          b.Service.caFile = caFile;
        };
      }
      case Fault::closeMidBody:
        kind("close");
        break;
      case Fault::silent:
        // A margin of seconds on both sides: the requests before the silent
        // one must still be answered in time on a busy machine.
        kind("delay");
        fault[QStringLiteral("seconds")] = 5;
        book.HTTP->readTimeoutMs = 2500;
        break;
      case Fault::status404:
        kind("status");
        fault[QStringLiteral("status")] = 404;
        break;
      case Fault::status500:
        kind("status");
        fault[QStringLiteral("status")] = 500;
        break;
      case Fault::status304:
        kind("status");
        fault[QStringLiteral("status")] = 304;
        break;
      case Fault::redirectTwice:
        kind("redirect");
        fault[QStringLiteral("status")] = 302;
        fault[QStringLiteral("count")] = 2;
        break;
      case Fault::malformed:
        kind("malformed");
        break;
      case Fault::noDiff:
        kind("no_diff");
        break;
      case Fault::failedEntries:
        kind("failure");
        break;
    }
    emu_->fault(fault);
    return [](TYContacts& b) { b.HTTP->readTimeoutMs = 10000; };
  }

  // Waits until the service has finished the faulted request (a delayed one
  // goes on after the client gave up).
  static void waitForFaultedRequest() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : emu_->requests())
        if (entry.toObject().contains(QStringLiteral("fault"))) return;
      QThread::msleep(50);
    }
  }

  static void expectRecords(Records expected, const QStringList& now, const QStringList& before,
                            const QStringList& service, const char* list) {
    switch (expected) {
      case Records::kept:
        EXPECT_EQ(now, before) << list << ": a record changed";
        break;
      case Records::service:
        EXPECT_EQ(now, service) << list << ": not the service's version";
        break;
      case Records::emptied:
        EXPECT_TRUE(now.isEmpty()) << list << ": not emptied by the refused answer";
        break;
      case Records::settled:
      case Records::keptButSent:
        break;  // checked by the caller
    }
  }

  TYContacts book_;  // the test's container
  static Emulator* emu_;
  static Emulator* wrongCert_;
  static testsupport::Tinyproxy* proxy_;
  static Session session_;
};

Emulator* FaultMatrix::emu_ = nullptr;
Emulator* FaultMatrix::wrongCert_ = nullptr;
testsupport::Tinyproxy* FaultMatrix::proxy_ = nullptr;
Session FaultMatrix::session_;

TEST_P(FaultMatrix, EndsAsPrescribedAndTheNextAttemptSucceeds) {
  const MatrixCase& c = GetParam();
  TYContacts& book = book_;
  connect(book, c.route);
  ASSERT_TRUE(book.Download());
  const QStringList serviceGroups = groupLines(book);
  const QStringList serviceContacts = contactLines(book);
  makePendingChanges(book);
  const QStringList groupsBefore = groupLines(book);
  const QStringList contactsBefore = contactLines(book);
  const QJsonObject stateBefore = emu_->state();
  emu_->clearRequests();

  const auto undo = inject(c, book);
  const Outcome out = c.command == Command::download
                          ? run(book, [&] { return book.Download(); })
                          : run(book, [&] { return book.StoreChanges(); });
  undo(book);
  if (c.target != Target::login && c.fault != Fault::refused && c.fault != Fault::proxyDown)
    waitForFaultedRequest();

  EXPECT_EQ(name(out.result), std::string(name(c.result))) << out.message;
  if (c.route == Route::proxy && c.fault != Fault::proxyDown) {
    EXPECT_FALSE(proxy_->requestLines().isEmpty()) << "nothing went through the proxy";
  }
  if (c.status) {
    EXPECT_EQ(out.status, c.status) << out.message;
  }
  if (out.result == Result::protocolError || out.result == Result::transportError) {
    EXPECT_FALSE(out.message.empty());
  }

  expectRecords(c.groups, groupLines(book), groupsBefore, serviceGroups, "groups");
  expectRecords(c.contacts, contactLines(book), contactsBefore, serviceContacts, "contacts");
  if (c.groups == Records::settled || c.contacts == Records::settled) {
    EXPECT_FALSE(pending(book)) << "a confirmed change is still pending";
  }
  if (c.contacts == Records::keptButSent) {
    // Only the contact that was created and deleted before any upload leaves.
    QStringList expected = contactsBefore;
    expected.removeLast();
    EXPECT_EQ(contactLines(book), expected);
  }
  if (c.command == Command::store) {
    if (c.serviceChanged) {
      EXPECT_NE(emu_->state(), stateBefore) << "the service was expected to store the upload";
    } else {
      EXPECT_EQ(emu_->state(), stateBefore) << "the service stored part of a refused upload";
    }
  }

  // An upload sent whole whose answer was lost or unreadable, or answered
  // with an error that is not the service's refusal (a 500 may come part way
  // through): the service may have applied it, so the book refuses to send it
  // again (that would add the new records twice) until a download has
  // brought it in line.
  const bool answerLost = c.command == Command::store && c.target == Target::upload &&
                          (c.fault == Fault::closeMidBody || c.fault == Fault::malformed ||
                           c.fault == Fault::status500 || c.fault == Fault::status304);
  EXPECT_EQ(book.Service.storeOutcomeUnknown, answerLost);

  // The fault is gone: the same command succeeds, nothing stays pending, and
  // the book equals what a fresh download of the service gives.
  emu_->clearFaults();
  if (answerLost) {
    const QJsonObject stateAfter = emu_->state();
    EXPECT_THROW(book.StoreChanges(), StoreOutcomeUnknownError);
    EXPECT_EQ(emu_->state(), stateAfter) << "the lost upload was sent again";
    EXPECT_TRUE(book.Download());
    EXPECT_FALSE(book.Service.storeOutcomeUnknown);
    EXPECT_FALSE(pending(book));
  } else if (c.command == Command::store) {
    EXPECT_TRUE(book.StoreChanges());
    EXPECT_FALSE(pending(book)) << "a change is still pending after a successful store";
  } else {
    EXPECT_TRUE(book.Download());
    EXPECT_EQ(groupLines(book), serviceGroups);
    EXPECT_EQ(contactLines(book), serviceContacts);
  }
  remember(book);
  TYContacts fresh;
  connect(fresh, Route::direct);
  ASSERT_TRUE(fresh.Download());
  EXPECT_EQ(content(book), content(fresh)) << "the book and the service differ";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, testing::ValuesIn(matrix()),
                         [](const testing::TestParamInfo<MatrixCase>& paramInfo) {
                           const MatrixCase& c = paramInfo.param;
                           return std::string(name(c.command)) + "_" + name(c.fault) + "_" +
                                  name(c.target) + "_" + name(c.route);
                         });

}  // namespace
