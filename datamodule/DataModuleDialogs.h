// What the data module asks of the user and shows while it opens, creates,
// closes and maintains a database: message boxes, the password dialogs, the
// save dialog of a new database and the two progress windows of the
// maintenance commands. The program supplies the real windows; tests answer
// through an object of their own. Without one, questions are answered with
// Cancel and the messages are not shown.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// The kinds of message box.
enum class TDataModuleMessage : Byte { Warning, Error, Information, Confirmation };

// The answers of a message box with buttons: the first, the second, the
// third button (Cancel, also for a box closed in any other way).
inline constexpr Integer mrFirstButton = 6;
inline constexpr Integer mrSecondButton = 7;
inline constexpr Integer mrThirdButton = 2;

// The save dialog of "Create Database...".
struct TNewDatabaseFileDialog {
  WideString Title;
  WideString InitialFolder;
  WideString DefaultExtension;
  WideString Filter;
  bool OverwritePrompt = true;
  bool HideReadOnly = true;
  bool PathMustExist = true;
  bool Resizable = true;
};

// A save dialog of the data module's commands; the chosen file type
// (FilterIndex, from 1) comes back in it.
struct TSaveFileDialog {
  WideString Title;
  WideString InitialFolder;
  WideString DefaultExtension;
  WideString Filter;
  Integer FilterIndex = 1;
  // The file name proposed (none when empty).
  WideString FileName;
};

// The open dialog of "Open Database...".
struct TOpenDatabaseFileDialog {
  WideString Title;
  WideString InitialFolder;
  WideString Filter;
  Integer FilterIndex = 1;
  bool HideReadOnly = true;
  bool PathMustExist = true;
  bool FileMustExist = true;
  bool EnableSizing = true;
};

// The password change dialog's answers.
struct TPasswordChange {
  WideString ExistingPassword;
  WideString NewPassword;
  WideString RepeatedPassword;
  // The encryption item chosen ("Rijndael 128", ..., "DES Triple 24"), empty
  // when none was.
  WideString Algorithm;
};

// The engine progress window ("Vellumix Progress"): a bar in percent.
class TEngineProgressWindow {
public:
  virtual ~TEngineProgressWindow() = default;
  // Shown with the bar at Position.
  virtual void Show(Integer Position) = 0;
  virtual void SetPosition(Integer Percent) = 0;
  // The bar at its maximum, the window closed (it stays for the next use).
  virtual void Close() = 0;
};

// The copy progress window ("Vellumix Backup Database Progress").
class TCopyProgressWindow {
public:
  virtual ~TCopyProgressWindow() = default;
  virtual void Show() = 0;
  // The overall bar "Indicator2" (tables done).
  virtual void SetOverall(Integer Position, Integer Max) = 0;
  // The per-table bar "Indicator".
  virtual void SetTableProgress(Integer Percent) = 0;
  virtual void SetFirstLabel(const WideString& Text) = 0;
  virtual void SetSecondLabel(const WideString& Text) = 0;
  virtual void SetMemo(const WideString& Text) = 0;
  // The cancel button becomes "&Close", which closes the window.
  virtual void CancelBecomesClose() = 0;
  // Whether "&Cancel" was pressed.
  virtual bool Cancelled() const = 0;
};

class TDataModuleDialogs {
public:
  virtual ~TDataModuleDialogs() = default;
  // A message box with an OK button.
  virtual void ShowMessage(TDataModuleMessage Kind, const WideString& Text) = 0;
  // A message box with three buttons (the third being Cancel), or with the
  // two given; the answer is mrFirstButton, mrSecondButton or mrThirdButton.
  virtual Integer Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) = 0;
  // The database password dialog; false when cancelled.
  virtual bool AskDatabasePassword(const WideString& Caption, const WideString& FileName, WideString& Password) = 0;
  // The password change dialog with its encryption choice; false when
  // cancelled.
  virtual bool AskPasswordChange(const WideString& Caption, const WideString& FileName,
                                 const WideString& CurrentPassword, TPasswordChange& Answer) = 0;
  // The save dialog; false when nothing was chosen.
  virtual bool AskNewDatabaseFile(const TNewDatabaseFileDialog& Dialog, WideString& FileName) = 0;
  // A save dialog; false when nothing was chosen. Dialog.FilterIndex takes
  // the file type chosen.
  virtual bool AskSaveFile(TSaveFileDialog& Dialog, WideString& FileName) {
    (void)Dialog;
    (void)FileName;
    return false;
  }
  // The open dialog; false when nothing was chosen (none here).
  virtual bool AskOpenDatabaseFile(const TOpenDatabaseFileDialog& Dialog, WideString& FileName) {
    (void)Dialog;
    (void)FileName;
    return false;
  }
  // The open dialog with several files selectable; false when nothing was
  // chosen. Here it asks for one file through AskOpenDatabaseFile.
  virtual bool AskOpenFiles(const TOpenDatabaseFileDialog& Dialog, std::vector<WideString>& FileNames);
  // The disk-folder dialog with the prompt as its title, starting at Folder;
  // true with the chosen folder in Folder. Here the registered dialog, else
  // the platform's folder dialog.
  virtual bool SelectDiskFolder(const WideString& Prompt, WideString& Folder);
  // The printer setup dialog, modal.
  virtual void ShowPrinterSetup();
  // A question the user can switch off with "Don't show this again.":
  // ShowAgain comes in true and goes out false once ticked. Here it is
  // asked as Ask asks.
  virtual Integer AskOnce(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons,
                          bool& ShowAgain) {
    (void)ShowAgain;
    return Ask(Kind, Text, Buttons);
  }
  // A question with two buttons and no Cancel: mrFirstButton,
  // mrSecondButton, or mrThirdButton when the box is dismissed. Here it is
  // asked as Ask asks.
  virtual Integer AskTwoButtons(TDataModuleMessage Kind, const WideString& Text, const WideString& Yes,
                                const WideString& No) {
    return Ask(Kind, Text, {Yes, No});
  }
  // Lets the windows repaint and the buttons be pressed.
  virtual void ProcessMessages() = 0;
  // The nested busy cursor.
  virtual void SetBusyCursor(bool On) = 0;
  // The two maintenance windows, made on first use and kept.
  virtual TEngineProgressWindow& EngineProgress() = 0;
  virtual TCopyProgressWindow& CopyProgress() = 0;
};

// The select-folder dialog of the tool windows (prompt, caption, in/out
// folder), registered as the program starts.
void RegisterDiskFolderDialog(bool (*Dialog)(const WideString& Prompt, const WideString& Caption, WideString& Folder));
