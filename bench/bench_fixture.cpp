/*
 * Generates, for one book size, the category, contact and upload-answer bodies at full and tenth
 * size, puts them on the loopback server and reads both books back, each signed in against it. The
 * full book is then marked changed throughout to serialise the change document. The server also
 * serves that document under kSameSizePath for the GET baseline. Up to kPacedMaxContacts, two
 * paced servers, one gzip-coding and one not, get the same bodies, and pacedLimitSeconds is worked
 * out from the coded bytes. SignIn and MarkAllModified are shared with the benchmarks, which call
 * them again to reset a book between runs.
 */
#include "bench_fixture.h"

#include <stdexcept>

#include "clock.h"
#include "model.h"
#include "xml.h"

namespace bench {

namespace {

std::string userPath(const char* tail) {
  return std::string("/v1/user/") + kUserGuid + tail;
}

// Throws when the parsed count differs from the generated one, so a book that does not read back
// whole stops the preparation of its size.
std::unique_ptr<TYContacts> readBook(const QByteArray& body, int expected,
                                     const LoopbackServer& server) {
  auto book = std::make_unique<TYContacts>();
  SignIn(*book, server);
  book->ParseContacts(body);
  if (book->ContactCount() != expected)
    throw std::runtime_error("the generated book did not read back whole");
  return book;
}

}  // namespace

// The token counts as issued now with an hour's lifetime, so it stays fresh through the
// benchmarks; both hosts point at the loopback server.
void SignIn(TYContacts& contacts, const LoopbackServer& server) {
  contacts.ConsumerKey = "bench-consumer-key";
  contacts.ConsumerSecret = "bench-consumer-secret";
  contacts.Token = "bench-token";
  contacts.TokenSecret = "bench-token-secret";
  contacts.SessionHandle = "bench-session";
  contacts.UserGuid = kUserGuid;
  contacts.TokenIssued = LocalClockSeconds();
  contacts.TokenExpiresIn = 3600;
  contacts.Service.loginHost = server.hostAndPort();
  contacts.Service.apiHost = server.hostAndPort();
}

void MarkAllModified(TYContacts& contacts) {
  for (int i = 0; i < contacts.ContactCount(); ++i) {
    TYContact& contact = *contacts.ContactList[size_t(i)];
    contact.ChangeState = csModified;
    // Every tenth contact also leaves one group and joins another.
    if (i % 10 == 0 && contact.Categories == contact.LoadedCategories &&
        !contact.Categories.IsEmpty()) {
      contact.Categories.RemoveAt(0);
      contact.Categories.Append(GroupId(i % 7));
    }
  }
}

// tenth is at least 1: 25,000 gives 2,500, and 5 gives 1.
SizeFixture::SizeFixture(int contacts_) : contacts(contacts_), tenth(std::max(1, contacts_ / 10)) {
  options.contacts = contacts;
  tenthOptions.contacts = tenth;

  categoriesBody = CategoriesBody(options);
  contactsBody = ContactsBody(options);
  answerBody = UploadAnswerBody(options);
  tenthContactsBody = ContactsBody(tenthOptions);
  tenthAnswerBody = UploadAnswerBody(tenthOptions);

  server.setGetBody(categoriesPath(), categoriesBody);
  server.setGetBody(contactsPath(), contactsBody);
  server.setPutAnswer(contactsPath(), EmptyUploadAnswerBody(options));

  book = readBook(contactsBody, contacts, server);
  tenthBook = readBook(tenthContactsBody, tenth, server);

  MarkAllModified(*book);
  changeBody = SerializeXml(*book->WriteChangeDocument());
  server.setGetBody(kSameSizePath, changeBody);

  if (contacts <= kPacedMaxContacts) {
    pacedServer = std::make_unique<LoopbackServer>(
        Link{kPacedBitsPerSecond, kPacedRoundTripMs, /*gzip=*/true});
    pacedPlainServer = std::make_unique<LoopbackServer>(
        Link{kPacedBitsPerSecond, kPacedRoundTripMs, /*gzip=*/false});
    qsizetype codedBytes = 0;
    for (const std::string& path : {categoriesPath(), contactsPath()}) {
      const QByteArray& body = path == categoriesPath() ? categoriesBody : contactsBody;
      pacedServer->setGetBody(path, body);
      pacedPlainServer->setGetBody(path, body);
      // Counts the bytes the gzip-coding server sends for the path, not the body's own size.
      codedBytes += pacedServer->servedBytes(path);
    }
    // For 8,000,000 coded bytes: 64,000,000 bits / 50,000,000 = 1.28 s, plus 3 × 40 ms = 0.12 s,
    // gives 1.40 s.
    pacedLimitSeconds = double(codedBytes) * 8.0 / double(kPacedBitsPerSecond) +
                        kPacedRoundTrips * kPacedRoundTripMs / 1000.0;
  }
}

SizeFixture::~SizeFixture() = default;

std::string SizeFixture::categoriesPath() const {
  return userPath("/categories");
}

std::string SizeFixture::contactsPath() const {
  return userPath("/contacts");
}

}  // namespace bench
