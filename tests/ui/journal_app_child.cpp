// The program's windows in a process of their own, for the journal's test:
// connects with a saved session, makes changes of every kind, says "journal
// written" once the journal has followed them (after its pause), and then
// runs on until the test kills it. With "store", the only change is a new
// contact, and once the journal has followed it the child says "storing" and
// starts "Store changes" (the settings turn the review off); the test kills
// it while the upload is on its way.
//
//   journal_app_child SETTINGS SESSION JOURNAL [store]
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app_windows.h"
#include "command_guard.h"
#include "journal_keeper.h"
#include "main_window.h"
#include "model.h"
#include "settings.h"

namespace {

TYGroup* groupById(TYContacts& book, const char* id) {
  for (const auto& g : book.GroupList)
    if (g->Id == id) return g.get();
  return nullptr;
}

TYContact* contactById(TYContacts& book, const char* id) {
  for (const auto& c : book.ContactList)
    if (c->Id == id) return c.get();
  return nullptr;
}

// The same changes as TestJournalKeeper::expectEveryChange checks.
bool changeEverything(TYContacts& book) {
  TYGroup* family = groupById(book, "10");
  TYGroup* work = groupById(book, "11");
  TYGroup* club = groupById(book, "12");
  TYContact* ann = contactById(book, "100");
  TYContact* bob = contactById(book, "101");
  if (!family || !work || !club || !ann || !bob) return false;

  TYGroup* friends = book.AddGroup();
  friends->SetName(QStringLiteral("Friends"));
  family->SetName(QStringLiteral("Kin"));
  club->Delete();

  TYContact* zoe = book.AddContact();
  zoe->SetFirstName(QStringLiteral("Zoe"));
  zoe->SetLastName(QStringLiteral("Zeta"));
  zoe->SetEMail(QStringLiteral("zoe@example.org"));
  zoe->SetBirthday(EncodeDate(1982, 6, 15));
  zoe->SetNotes(QStringLiteral("first line\r\nsecond line"));
  zoe->AddUserField(QStringLiteral("Pet"), QStringLiteral("Cat"));
  zoe->AddToGroup(*friends);
  zoe->AddToGroup(*work);

  ann->SetCity(QStringLiteral("London"));
  ann->SetBirthday(EncodeDate(1815, 12, 10));
  ann->AddUserField(QStringLiteral("Colour"), QStringLiteral("green"));
  ann->AddToGroup(*friends);
  ann->RemoveFromGroup(*family);

  bob->MarkDeleted();
  return true;
}

// A new contact, the one the store sends.
bool addContact(TYContacts& book) {
  TYContact* zoe = book.AddContact();
  zoe->SetFirstName(QStringLiteral("Zoe"));
  zoe->SetLastName(QStringLiteral("Zeta"));
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  SetUpApplication(QStringLiteral("test"));
  const bool store = argc == 5 && qstrcmp(argv[4], "store") == 0;
  if (argc != 4 && !store) {
    std::fprintf(stderr, "usage: journal_app_child SETTINGS SESSION JOURNAL [store]\n");
    return 2;
  }
  const std::unique_ptr<QSettings> settings = OpenSettings(QString::fromLocal8Bit(argv[1]));
  TAppWindows windows(settings.get(), QString::fromLocal8Bit(argv[2]));
  TMainFormCont& window = windows.mainForm();
  window.EnableJournal(QString::fromLocal8Bit(argv[3]));
  window.show();

  window.ConnectBtn->click();
  if (window.Contacts().ContactCount() == 0 ||
      !(store ? addContact(window.Contacts()) : changeEverything(window.Contacts()))) {
    std::fprintf(stderr, "journal_app_child: the book is not the one expected\n");
    return 1;
  }
  if (store) window.StoreBtn->setEnabled(true);
  // As after a command that changed records: the journal follows after its pause.
  bool storing = false;
  QObject::connect(window.Journal(), &TJournalKeeper::Written, &app, [&] {
    std::printf("journal written\n");
    std::fflush(stdout);
    if (!store || storing) return;
    storing = true;
    std::printf("storing\n");
    std::fflush(stdout);
    QTimer::singleShot(0, window.StoreBtn, &QPushButton::click);
  });
  window.Journal()->RecordChanged();
  return app.exec();
}
