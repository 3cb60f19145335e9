#pragma once
// What the main window's flows (the store, restore and revert, the vCard
// commands) may do with the window: read and show its book, move its lists,
// write its status bar and run a command that talks to the service. They
// see nothing else of it; the window implements this for them.
#include <functional>
#include <vector>

#include "contact_list.h"
#include "network_command.h"

class QSettings;
#include <QString>

class QWidget;
class TYContact;
class TYContacts;
class TYGroup;

// The name of a contact in the history's labels ("(no name)" without one).
QString RecordName(const TYContact& contact);

class TWindowSide {
 public:
  // The book the window shows.
  virtual TYContacts& Book() = 0;
  // The parent of the flows' dialogs and messages.
  virtual QWidget* DialogParent() = 0;
  // The settings file; nullptr without one.
  virtual const QSettings* Settings() const = 0;

  // The lists, as the window's own commands move them.
  virtual void FillGroups() = 0;
  virtual void FillContacts(TYGroup* filter) = 0;
  // The contact lines let go of their records (before records may go).
  virtual void ForgetContactLines() = 0;
  // The contact lines show their records again after a network command
  // that left the window's records alone.
  virtual void ThawContactLines() = 0;
  // The contact lines keep showing what they show while a worker holds the
  // book (ThawContactLines ends that).
  virtual void FreezeContactLines() = 0;
  // What the lines keep of each record (text, key, place), handed to a
  // worker that prepares the next records' and given back.
  virtual TLineEntries TakeLineEntries() = 0;
  virtual void AdoptLineEntries(TLineEntries entries) = 0;
  // Entries a worker prepared for the book's records, taken by the next
  // FillContacts (TContactLines::takePrepared).
  virtual void PrepareContactLines(TLineEntries entries) = 0;
  virtual TYContact* CurrentContact() const = 0;
  virtual TYGroup* GroupFilter() const = 0;
  virtual bool GroupsHighlightMode() const = 0;
  // The records of the selected contact lines, in the order of the lines.
  virtual std::vector<TYContact*> SelectedLines() const = 0;
  // The contact's line becomes the current one, as after a click on it
  // (nothing happens when the list does not show it).
  virtual void SelectContact(const TYContact* contact) = 0;
  // The group's line becomes the current one (when listed; nullptr: none),
  // and the group list is clicked: its contacts are shown.
  virtual void SelectGroup(const TYGroup* group) = 0;

  // "Store changes" on or off.
  virtual void SetStoreEnabled(bool enabled) = 0;
  virtual bool HasPendingChanges() const = 0;
  virtual void UpdateStatusBar() = 0;
  // A message in the status bar for timeoutMs.
  virtual void ShowStatus(const QString& text, int timeoutMs) = 0;
  // The journal of pending changes is written at once.
  virtual void JournalNow() = 0;
  // The edit history (undo/redo): a command that changes the book begins its
  // step before it changes a record; after a store, a download or a restore
  // the book as it is now is where undo stops.
  virtual void BeginEdit(const QString& label) = 0;
  virtual void NewHistory() = 0;
  // Runs work on a worker thread with the progress window (network_command.h).
  virtual TNetworkCommand::Outcome RunNetworkCommand(
      const std::function<bool(TYContacts&)>& work) = 0;

 protected:
  virtual ~TWindowSide() = default;
};
