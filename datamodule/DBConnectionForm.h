// The dialog of "Open Remote Database...": where the server is, whom to log
// in as and which database to open. It remembers its values in the section
// "DBConnectionForm" of the settings file: the last 20 hosts and database
// names, the port, the user, the compression box and the password.
//
// The password is never stored in the clear: it is enciphered (AES-128 in
// CBC mode with a random initialisation vector, and an HMAC-SHA1 tag) under
// a random key of the user's own, kept in a file beside the settings file
// that only the user may read (mode 0600) and made on first use. A stored
// value that does not decipher under that key (an older or foreign value,
// or one from before the key was lost) is read as it stands, and replaced by
// an enciphered one at the next save.
#pragma once

#include <functional>

#include "controls/WinMagnetForm.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;

// The password enciphered under the key in KeyFile (made when missing), as
// the text stored in the settings; empty for an empty password. Raises when
// the key file can be neither read nor made (no password is stored then).
AnsiString ProtectRememberedPassword(const WideString& Password, const AnsiString& KeyFile);
// The password of a stored text; a text that does not decipher under the
// key in KeyFile (or without that file) comes back unchanged.
WideString UnprotectRememberedPassword(const AnsiString& Stored, const AnsiString& KeyFile);

class TDBConnectionForm : public TWinMagnetForm {
  VX_CLASS(TDBConnectionForm, TWinMagnetForm)

  // Reads its section of SettingsFile (the program's "VellumixSettings.ini");
  // the password key lies in the same folder.
  TDBConnectionForm(TComponent* AOwner, const AnsiString& SettingsFile);
  // On DefaultSettingsFile, which the program sets at start-up.
  explicit TDBConnectionForm(TComponent* AOwner) : TDBConnectionForm(AOwner, DefaultSettingsFile) {}
  static inline AnsiString DefaultSettingsFile;

  // The most entries each remembered list keeps.
  static constexpr Integer MaxRemembered = 20;

  TLabel* lblHost;
  TComboBox* cbHosts;
  TLabel* lblPort;
  TEdit* edPort;
  TLabel* lblUsername;
  TEdit* edUsername;
  TLabel* lblPassword;
  TEdit* edPassword;
  TLabel* lblDatabaseName;
  TComboBox* cbDatabaseNames;
  TCheckBox* cbUseCompression;
  TButton* btnConnect;
  TButton* btnCancel;
  TButton* btnHelp;

  // Opens the help viewer at a topic (empty for its start page); the
  // program sets it, nothing happens without it.
  std::function<void(const AnsiString& Topic)> ShowHelpTopic;

  void btnConnectClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);
  void btnHelpClick(TObject* Sender);
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

  const AnsiString& SettingsFile() const noexcept { return FSettingsFile; }
  // The password key file beside the settings file.
  AnsiString PasswordKeyFile() const;
  // The port box as a number; 3306 when it holds none.
  Integer PortNumber() const;

private:
  AnsiString FSettingsFile;
};
