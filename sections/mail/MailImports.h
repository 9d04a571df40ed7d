// The messages window's imports into the focused folder (message files,
// ".dbx" mail stores, the wizard's page for the other program's mail) and
// its commands that make contacts of senders, find a sender's contact and
// open a contact from a vCard attachment.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TAction;
class TMailsForm;

class TMailImports {
public:
  explicit TMailImports(TMailsForm& AForm);
  TMailImports(const TMailImports&) = delete;
  TMailImports& operator=(const TMailImports&) = delete;

  TAction* actImportEMLFromFile = nullptr;
  TAction* actImportFromOutlookExpress = nullptr;
  TAction* actImportFromOutlook = nullptr;
  TAction* actAddSenderToContacts = nullptr;
  TAction* actLocateContact = nullptr;
  TAction* actAddContactFromVCard = nullptr;

  void ImportEMLFromFile();
  void ImportFromOutlookExpress();
  // Imports the ".dbx" file into the folder, telling its progress in the
  // status bar caption; the number of messages stored.
  Integer ImportDbxFile(Integer FolderId, const WideString& FileName);
  // The text in the section's status bar caption, painted at once.
  void ShowStatusCaption(const WideString& Text);
  // Told each text the caption shows (the import's progress).
  std::function<void(const WideString& Text)> OnStatusCaption;
  void AddSenderToContacts();
  void LocateContact();
  void AddContactFromVCard();

private:
  void BuildActions();
  Integer FocusedFolderId() const;
  // The contacts folder chosen for new contacts; -1 when none.
  Integer ChooseContactsFolder();
  void ShowContacts(Integer FolderId, const std::vector<Integer>& Ids);
  TMailsForm& Form;
  WideString FOpenFolder;
};
