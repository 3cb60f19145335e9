#pragma once
// What the benchmarks of one book size share: the prepared bodies, the
// loopback server that serves them, and the address books they work on.
#include <QByteArray>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "book_generator.h"
#include "loopback_server.h"

class TYContacts;

namespace bench {

// The user id under which the server serves the book.
inline constexpr char kUserGuid[] = "BENCHUSER7Q2";

// The user's link of the paced benchmarks, and the largest book they run at
// (an uncompressed 25,000 takes some five seconds on it).
inline constexpr long long kPacedBitsPerSecond = 50'000'000;
inline constexpr int kPacedRoundTripMs = 40;
inline constexpr int kPacedMaxContacts = 30000;
// A download on a fresh connection: its handshake and the two requests.
inline constexpr int kPacedRoundTrips = 3;

struct SizeFixture {
  explicit SizeFixture(int contacts);
  ~SizeFixture();

  int contacts;
  int tenth;  // the smaller book of the scaling figure
  BookOptions options;
  BookOptions tenthOptions;

  QByteArray categoriesBody;
  QByteArray contactsBody;
  QByteArray answerBody;  // confirms every contact and holds it in "diff"
  QByteArray tenthContactsBody;
  QByteArray tenthAnswerBody;
  QByteArray changeBody;  // the serialised change document with every contact changed

  LoopbackServer server;
  // The same bodies on the paced link, gzip-coded and as they are (only up
  // to kPacedMaxContacts; null above).
  std::unique_ptr<LoopbackServer> pacedServer;
  std::unique_ptr<LoopbackServer> pacedPlainServer;
  // The time the gzip-coded bodies of a download need on the paced link:
  // bytes / bandwidth + round trips, the link's physical limit.
  double pacedLimitSeconds = 0;

  // The book at full size, signed in against the server. Benchmarks that
  // need every contact changed mark them so before they run.
  std::unique_ptr<TYContacts> book;
  std::unique_ptr<TYContacts> tenthBook;

  std::string categoriesPath() const;
  std::string contactsPath() const;
  static constexpr char kSameSizePath[] = "/bench/same-size-as-upload";
};

// Signs a container in against the server without a request: a fresh token
// that Authorize accepts as it is.
void SignIn(TYContacts& contacts, const LoopbackServer& server);
// Marks every contact changed, as an edit of each one would.
void MarkAllModified(TYContacts& contacts);

}  // namespace bench
