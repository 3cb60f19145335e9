// Writes a journal, then begins a second one and stops before its commit,
// saying "committing" on standard output, until it is killed. The journal's
// file test kills it there.
#include <chrono>
#include <cstdio>
#include <thread>

#include "journal.h"
#include "journal_book.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: journal_write_child PATH\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  auto book = journaltest::downloadedBook();
  journaltest::changeEverything(*book);
  TChangeStamps stamps;
  if (!WriteJournalFile(path, EncodeJournal(*book, stamps, 1000))) return 1;
  book->ContactList[4]->SetCity(QStringLiteral("Boston"));
  JournalBeforeCommitHook = [] {
    std::printf("committing\n");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  };
  WriteJournalFile(path, EncodeJournal(*book, stamps, 2000));
  return 1;
}
