// The client's benchmarks, each beside the baseline it is divided by: the same
// work done with pugixml and libcurl alone, on the same bytes, in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_registry.h"
#include "clock.h"
#include "duplicates.h"
#include "http_client.h"
#include "journal.h"
#include "merge.h"
#include "model.h"
#include "store_check.h"
#include "vcard.h"
#include "xml.h"

namespace bench {
namespace {

// Gathers pugixml's save output in memory, so the baseline pays for serialising into a string and
// not for any file.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// libcurl write callback: appends each chunk to the std::string given as CURLOPT_WRITEDATA.
// Returning size * count reports the whole chunk taken; any other value would end the transfer
// with a write error.
size_t appendToString(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A plain libcurl GET on a fresh connection, as the client makes one after
// Authorize has closed the previous connection.
std::string curlGet(const std::string& url) {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The handle is released before the status is checked, so a failed GET does not leak it when it
  // throws; guarded turns the exception into a failed benchmark.
  curl_easy_cleanup(curl);
  if (result != CURLE_OK || status != 200) throw std::runtime_error("baseline GET failed");
  return body;
}

// True for an empty book too; the apply benchmark uses it to see that every contact marked
// modified was confirmed.
bool allUnchanged(const TYContacts& contacts) {
  for (const auto& contact : contacts.ContactList)
    if (contact->ChangeState != csUnchanged) return false;
  return true;
}

// A book of n as downloaded, with 1,000 pending changes made through the
// records' own operations (so that each changed contact keeps its base):
// 850 contacts changed (some also join a group), 100 deleted, 50 new.
struct PendingBook {
  // Built lazily by ensure and shared through a shared_ptr by the three journal benchmarks, so it
  // is made once, outside the timed loop.
  std::unique_ptr<TYContacts> book;
  // Holds the journal file; removed with its contents when the PendingBook is destroyed.
  QTemporaryDir dir;

  void ensure(const SizeFixture& f) {
    if (book) return;
    book = std::make_unique<TYContacts>();
    book->UserGuid = kUserGuid;
    book->ParseCategories(f.categoriesBody);
    book->ParseContacts(f.contactsBody);
    // Spreads the 950 picks over the book: 25,000 contacts give a step of 26, so indices 0 to
    // 24,674.
    const int step = book->ContactCount() / 950;
    for (int i = 0; i < 950; ++i) {
      TYContact& contact = *book->ContactList[size_t(i * step)];
      // i % 19 is 0 or 1 for 2 of every 19 picks; 950 picks are 50 full cycles, so 100 deletions
      // and 850 moves.
      if (i % 19 < 2) {
        contact.MarkDeleted();
        continue;
      }
      contact.SetCity(contact.City + QStringLiteral(" (moved)"));
      // Only changed contacts reach here; every tenth of them joins a group taken in turn from the
      // group list, skipped when the book has none.
      if (i % 10 == 0 && book->GroupCount() > 0)
        contact.AddToGroup(*book->GetGroup(i % book->GroupCount()));
    }
    // With these 50 the book holds 1,000 pending changes, the count the journal benchmark reads
    // back.
    for (int i = 0; i < 50; ++i) {
      TYContact* contact = book->AddContact();
      contact->SetFirstName(QStringLiteral("New"));
      contact->SetLastName(QStringLiteral("Contact %1").arg(i));
      contact->SetEMail(QStringLiteral("new%1@example.org").arg(i));
      contact->SetMobile(QStringLiteral("+49 170 %1").arg(1000 + i));
    }
  }
};

template <typename Body>
void guarded(benchmark::State& state, Body&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    Fail(state, error.what());
  }
}

}  // namespace

void RegisterClientBenchmarks(SizeFixture& f, const BenchPlan& plan) {
  // Each name is "<contacts>/<name>", e.g. "25000/" + kParseContacts; bench_main's ratio looks
  // samples up with the same prefix.
  const std::string n = std::to_string(f.contacts) + "/";

  // ---- ParseContacts / pugixml load_buffer. Both build into nothing (a new
  // book, a new document) and release what they built outside the measured
  // time: the figure is the cost of reading, as at the first connection.
  plan.add(n + kParseContacts, [&f](benchmark::State& state) {
    guarded(state, [&] {
      for (auto _ : state) {
        state.PauseTiming();
        auto book = std::make_unique<TYContacts>();
        state.ResumeTiming();
        book->ParseContacts(f.contactsBody);
        state.PauseTiming();
        // The count check and the release run with the timing paused, so only the parse is
        // measured.
        if (book->ContactCount() != f.contacts) Fail(state, "contacts missing");
        book.reset();
        state.ResumeTiming();
      }
    });
  });
  plan.add(n + kPugiLoad, [&f](benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      auto document = std::make_unique<pugi::xml_document>();
      state.ResumeTiming();
      const auto result =
          document->load_buffer(f.contactsBody.constData(), size_t(f.contactsBody.size()));
      state.PauseTiming();
      if (!result) Fail(state, "pugixml could not parse the book");
      document.reset();
      state.ResumeTiming();
    }
  });

  // ---- Download / (libcurl GET + pugixml parse) of both bodies, likewise
  // into a new book and new documents.
  plan.add(n + kDownload, [&f](benchmark::State& state) {
    guarded(state, [&] {
      for (auto _ : state) {
        state.PauseTiming();
        auto book = std::make_unique<TYContacts>();
        // Signing in happens before the timer resumes, so Download's time holds no token request.
        SignIn(*book, f.server);
        state.ResumeTiming();
        const bool ok = book->Download();
        state.PauseTiming();
        if (!ok) Fail(state, "Download returned false");
        if (book->ContactCount() != f.contacts) Fail(state, "contacts missing");
        book.reset();
        state.ResumeTiming();
      }
    });
  });
  plan.add(n + kCurlGetParse, [&f](benchmark::State& state) {
    // Built once; each iteration makes two GETs on fresh curl handles, both paths with
    // "?count=max", and parses each body.
    const std::string base = "http://" + f.server.hostAndPort().toStdString();
    guarded(state, [&] {
      for (auto _ : state) {
        std::vector<std::unique_ptr<pugi::xml_document>> documents;
        for (const std::string& path : {f.categoriesPath(), f.contactsPath()}) {
          const std::string body = curlGet(base + path + "?count=max");
          documents.push_back(std::make_unique<pugi::xml_document>());
          if (!documents.back()->load_buffer(body.data(), body.size()))
            Fail(state, "pugixml could not parse a body");
        }
        state.PauseTiming();
        documents.clear();
        state.ResumeTiming();
      }
    });
  });

  // ---- Download on the paced link, compressed and not, each into a new book
  // on a fresh connection. The link's time dominates: fewer repetitions do.
  if (f.pacedServer) {
    // A copy of the plan with at most 5 repetitions: 15 become 5, while 3 stay 3.
    BenchPlan paced = plan;
    paced.repetitions = std::min(plan.repetitions, 5);
    // Makes one benchmark body per server; the server is captured by reference, and both paced
    // servers live as long as the fixture.
    auto pacedDownload = [&f](LoopbackServer& server) {
      return [&f, &server](benchmark::State& state) {
        guarded(state, [&] {
          for (auto _ : state) {
            state.PauseTiming();
            auto book = std::make_unique<TYContacts>();
            SignIn(*book, server);
            state.ResumeTiming();
            const bool ok = book->Download();
            state.PauseTiming();
            if (!ok) Fail(state, "Download returned false");
            if (book->ContactCount() != f.contacts) Fail(state, "contacts missing");
            book.reset();
            state.ResumeTiming();
          }
        });
      };
    };
    paced.add(n + kPacedDownload, pacedDownload(*f.pacedServer));
    paced.add(n + kPacedDownloadPlain, pacedDownload(*f.pacedPlainServer));
  }

  // ---- WriteChangeDocument + SerializeXml / pugixml save of the same document
  plan.add(n + kWriteChanges, [&f](benchmark::State& state) {
    guarded(state, [&] {
      // Marked again here because another benchmark on the same book, the apply one, leaves every
      // contact unchanged, and repetitions run interleaved.
      MarkAllModified(*f.book);
      qsizetype size = 0;
      for (auto _ : state) {
        const auto document = f.book->WriteChangeDocument();
        const QByteArray body = SerializeXml(*document);
        size = body.size();
      }
      // Checks only the last iteration's size against half of the fixture's change document.
      if (size < f.changeBody.size() / 2) Fail(state, "change document too small");
    });
  });
  plan.add(n + kPugiSave, [&f](benchmark::State& state) {
    guarded(state, [&] {
      MarkAllModified(*f.book);
      // The document is built once outside the loop, so only pugixml's save is measured.
      const auto document = f.book->WriteChangeDocument();
      for (auto _ : state) {
        StringWriter writer;
        document->save(writer, "", pugi::format_raw, pugi::encoding_utf8);
        benchmark::DoNotOptimize(writer.out.data());
      }
    });
  });

  // ---- the journal of 1,000 pending changes / the change document of them
  auto pending = std::make_shared<PendingBook>();
  plan.add(n + kJournalWrite, [&f, pending](benchmark::State& state) {
    guarded(state, [&] {
      pending->ensure(f);
      const QString path = pending->dir.filePath(QStringLiteral("journal"));
      TChangeStamps stamps;
      for (auto _ : state) {
        // Every iteration encodes the whole book and overwrites the same file.
        if (!WriteJournalFile(path, EncodeJournal(*pending->book, stamps, 1)))
          Fail(state, "the journal was not written");
      }
      // 850 changed + 100 deleted + 50 new = 1,000 records.
      if (ReadJournalFile(path).Count() != 1000) Fail(state, "not 1,000 records in the journal");
    });
  });
  plan.add(n + kJournalEncode, [&f, pending](benchmark::State& state) {
    guarded(state, [&] {
      pending->ensure(f);
      TChangeStamps stamps;
      // Encoding alone, without the write, separates the two costs of the journal.
      for (auto _ : state) benchmark::DoNotOptimize(EncodeJournal(*pending->book, stamps, 1));
    });
  });
  plan.add(n + kJournalChangeDoc, [&f, pending](benchmark::State& state) {
    guarded(state, [&] {
      pending->ensure(f);
      for (auto _ : state) {
        const auto document = pending->book->WriteChangeDocument();
        benchmark::DoNotOptimize(SerializeXml(*document));
      }
    });
  });

  // ---- vCard export / the change document; vCard import / ParseContacts.
  // Both sides take the same contacts: the book as downloaded.
  auto allContacts = [&f] {
    // Pointers into f.book's contacts, taken at call time; they stay valid while f.book owns them.
    std::vector<const TYContact*> contacts;
    for (const auto& contact : f.book->ContactList) contacts.push_back(contact.get());
    return contacts;
  };
  plan.add(n + kVCardExport, [&f, allContacts](benchmark::State& state) {
    guarded(state, [&] {
      const std::vector<const TYContact*> contacts = allContacts();
      qsizetype size = 0;
      for (auto _ : state) {
        const QByteArray cards = WriteVCards(contacts, TVCardVersion::v3_0);
        size = cards.size();
      }
      // A lower bound of 100 bytes a contact: 25,000 contacts need at least 2,500,000 bytes.
      if (size < qsizetype(f.contacts) * 100) Fail(state, "vCard file too small");
    });
  });
  auto cards = std::make_shared<QByteArray>();
  plan.add(n + kVCardImport, [&f, allContacts, cards](benchmark::State& state) {
    guarded(state, [&] {
      // The cards are written once, on the first run outside the loop, and shared with later runs.
      if (cards->isEmpty()) *cards = WriteVCards(allContacts(), TVCardVersion::v3_0);
      for (auto _ : state) {
        state.PauseTiming();
        auto book = std::make_unique<TYContacts>();
        state.ResumeTiming();
        const TVCardFile file = ReadVCards(*cards);
        std::vector<const TVCard*> read;
        read.reserve(file.cards.size());
        // The pointers refer into file.cards, so file has to outlive AddVCards.
        for (const TVCard& card : file.cards) read.push_back(&card);
        AddVCards(*book, read);
        state.PauseTiming();
        // A fault from the reader fails the run as well as a missing contact.
        if (book->ContactCount() != f.contacts || !file.faults.empty())
          Fail(state, "cards missing");
        book.reset();
        state.ResumeTiming();
      }
    });
  });

  // ---- FindDuplicates / ParseContacts: the book as downloaded.
  plan.add(n + kFindDuplicates, [&f](benchmark::State& state) {
    guarded(state, [&] {
      for (auto _ : state) benchmark::DoNotOptimize(FindDuplicates(*f.book));
    });
  });

  // ---- ApplyChangeResults at n / at n/10
  auto apply = [](TYContacts& book, const QByteArray& answer) {
    // Every iteration marks all contacts modified again and parses the answer fresh, because
    // ApplyChangeResults leaves the contacts confirmed.
    return [&book, &answer](benchmark::State& state) {
      guarded(state, [&] {
        std::unique_ptr<pugi::xml_document> document;
        for (auto _ : state) {
          // Marking and parsing, and releasing the previous document, are
          // not measured.
          state.PauseTiming();
          MarkAllModified(book);
          // Assigning releases the previous iteration's document while the timing is paused.
          document = ParseXml(answer);
          state.ResumeTiming();
          book.ApplyChangeResults(document->document_element());
        }
        // Checked once after the loop, on the last iteration's result.
        if (!allUnchanged(book)) Fail(state, "some contact was not confirmed");
      });
    };
  };
  // ---- a store of 1,000 pending changes: with the check / download + store
  auto store = [&f](bool check) {
    // Each iteration builds a new book with 1,000 pending changes. Both variants download once and
    // store once, so the ratio is the check's extra cost.
    return [&f, check](benchmark::State& state) {
      guarded(state, [&] {
        for (auto _ : state) {
          state.PauseTiming();
          auto pendingBook = std::make_unique<PendingBook>();
          pendingBook->ensure(f);
          TYContacts& book = *pendingBook->book;
          SignIn(book, f.server);
          auto fresh = std::make_unique<TYContacts>();
          state.ResumeTiming();
          if (check) {
            // The checked path downloads the service's book into fresh and merges it with book
            // before storing.
            if (!DownloadServiceBook(book, *fresh)) Fail(state, "the check did not download");
            TServiceCheck merged(book, std::move(fresh), {});
            FreeInBackground(TakeMergedBook(book, merged.merged()));
          } else {
            // The unchecked path downloads into a separate book that the store does not use.
            SignIn(*fresh, f.server);
            if (!fresh->Download()) Fail(state, "Download returned false");
          }
          if (!book.StoreChanges()) Fail(state, "StoreChanges returned false");
          state.PauseTiming();
          // The teardown of both books is kept out of the measured time.
          pendingBook.reset();
          fresh.reset();
          state.ResumeTiming();
        }
      });
    };
  };
  plan.add(n + kStoreChecked, store(true));
  plan.add(n + kStoreUnchecked, store(false));

  // ---- the merge alone (planned and applied), n/25 pending changes, at n and at n/10
  auto merge = [&f](const QByteArray* contactsBody) {
    return [&f, contactsBody](benchmark::State& state) {
      guarded(state, [&] {
        auto read = [&] {
          auto book = std::make_unique<TYContacts>();
          book->ParseCategories(f.categoriesBody);
          book->ParseContacts(*contactsBody);
          return book;
        };
        // mine is read once and keeps its pending changes; theirs is read again for every
        // iteration.
        const auto mine = read();
        // One pending change per 25 contacts: 25,000 give a count of 1,000 with step 25, and the
        // 2,500 of the tenth book give 100 with step 25.
        const int count = mine->ContactCount() / 25;
        // The max guards keep a book under 25 contacts from dividing by zero: count is 0, the step
        // is the contact count, and the loop makes no change.
        const int step = std::max(1, mine->ContactCount() / std::max(1, count));
        for (int i = 0; i < count; ++i) {
          TYContact& contact = *mine->ContactList[size_t(i * step)];
          if (i % 19 < 2) {
            contact.MarkDeleted();
            continue;
          }
          contact.SetCity(contact.City + QStringLiteral(" (moved)"));
          if (i % 10 == 0 && mine->GroupCount() > 0)
            contact.AddToGroup(*mine->GetGroup(i % mine->GroupCount()));
        }
        int pendingAfter = 0;
        for (auto _ : state) {
          state.PauseTiming();
          auto theirs = read();
          state.ResumeTiming();
          benchmark::DoNotOptimize(PlanAndApplyMerge(*mine, *theirs));
          state.PauseTiming();
          // Counted on theirs after the merge, which must have taken on each of mine's pending
          // changes; only the last iteration's count is checked.
          pendingAfter = theirs->PendingChangeCount();
          theirs.reset();
          state.ResumeTiming();
        }
        if (pendingAfter != count) Fail(state, "the merge did not keep every pending change");
      });
    };
  };
  plan.add(n + kMergeFull, merge(&f.contactsBody));
  plan.add(n + kMergeTenth, merge(&f.tenthContactsBody));

  plan.add(n + kApplyFull, apply(*f.book, f.answerBody));
  plan.add(n + kApplyTenth, apply(*f.tenthBook, f.tenthAnswerBody));

  // ---- the upload's PUT / a GET of the same size, same client, same server
  plan.add(n + kHttpPut, [&f](benchmark::State& state) {
    const QByteArray url =
        "http://" + f.server.hostAndPort() + QByteArray(f.contactsPath().c_str());
    guarded(state, [&] {
      THttpClient& http = *f.book->HTTP;
      for (auto _ : state) {
        // Disconnecting first puts every PUT on a fresh connection, the same as every GET of the
        // baseline.
        http.disconnect();
        http.setContentType("application/xml");
        benchmark::DoNotOptimize(http.put(url, f.changeBody));
      }
      // The server records the size of the last PUT body, which must equal the document sent.
      if (f.server.lastPutBodyBytes() != f.changeBody.size())
        Fail(state, "the server did not receive the whole body");
    });
  });
  plan.add(n + kHttpGet, [&f](benchmark::State& state) {
    // This path serves the serialised change document, so the GET moves as many bytes as the PUT.
    const QByteArray url = "http://" + f.server.hostAndPort() + SizeFixture::kSameSizePath;
    guarded(state, [&] {
      THttpClient& http = *f.book->HTTP;
      for (auto _ : state) {
        http.disconnect();
        http.setContentType("application/xml");
        const QByteArray body = http.get(url);
        if (body.size() != f.changeBody.size()) Fail(state, "short GET");
      }
    });
  });

  // ---- StoreChanges end to end (for the record; the answer confirms nothing,
  // so every run sends the same document)
  plan.add(n + kStoreChanges, [&f](benchmark::State& state) {
    guarded(state, [&] {
      MarkAllModified(*f.book);
      // Signed in once before the loop; marking once is enough, since the empty PUT answer leaves
      // every contact marked modified.
      SignIn(*f.book, f.server);
      for (auto _ : state)
        if (!f.book->StoreChanges()) Fail(state, "StoreChanges returned false");
    });
  });
}

}  // namespace bench
