// The shell routines that need the data module's settings or questions:
// the dialler, starting programs, item shortcuts on the desktop, the mail
// handler registration and the shared list editor.
#include <filesystem>

#include "datamodule/AppSettings.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ShellLauncher.h"
#include "platform/win/CommandLine.h"
#include "platform/win/DesktopEntry.h"

namespace {

// This program's file as a full path, as desktop entries start it.
AnsiString ProgramFile() {
  std::error_code error;
  // The error_code form keeps a failed lookup from throwing; the program name is then used just as
  // the command line gave it.
  const std::filesystem::path program = std::filesystem::absolute(std::filesystem::path(ParamStr(0)), error);
  return error ? ParamStr(0) : program.string();
}

}  // namespace

void Tdm::DialPhoneNumber(const AnsiString& Number) {
  // No telephony service here: the desktop's handler of "tel:" addresses
  // dials, and "callto://" goes to whatever handles that scheme.
  AnsiString link;
  AnsiString shown = Number;
  if (Settings.UseSystemDefaultDialler) {
    link = "tel:" + Number;
  } else {
    link = Number.find("callto://") != AnsiString::npos ? Number : "callto://" + Number;
    shown = link;
  }
  if (Settings.AskBeforeStartingDialler) {
    bool showAgain = true;
    const WideString question = UTF8Decode(shown) + u"\r\n\r\nAre you sure you want to dial this number?";
    const Integer answer = AskOnce(TDataModuleMessage::Confirmation, question,
                                   {u"&Start Dialler", u"&Cancel"}, showAgain);
    // Leaving here skips the store below, so a cancelled call neither dials nor changes whether
    // the question is asked next time.
    if (answer != mrFirstButton) return;
    Settings.AskBeforeStartingDialler = showAgain;
  }
  ShellLauncher().OpenDocument(UTF8Decode(link));
}

bool Tdm::RunCommandLine(const AnsiString& Program, const std::vector<AnsiString>& Parameters) {
  return !Program.empty() && ShellLauncher().StartProgram(Program, Parameters);
}

// Fails at once on an empty text. An item text that yields no link still gets a desktop entry, but
// one that starts the program without arguments; otherwise the entry passes the database file,
// "-go" and the link, in that order.
bool Tdm::CreateItemShortcut(const AnsiString& Text, const AnsiString& DatabaseFile) {
  if (Text.empty()) return false;
  const AnsiString link = ItemShortcutLink(Text);
  TDesktopEntry entry;
  entry.Name = ItemShortcutName(Text);
  entry.Program = ProgramFile();
  if (!link.empty()) entry.Arguments = {DatabaseFile, "-go", link};
  entry.WorkingFolder = ExtractFilePath(entry.Program);
  entry.Icon = "vellumix-item-" + std::to_string(ItemShortcutIconIndex(link));
  // The entry's name doubles as its file name, and the folder is joined to it without a separator,
  // so the folder path has to end with one.
  return entry.SaveToFile(GetSpecialFolderPath(3) + entry.Name + ".desktop");
}

// Asks the desktop who handles "mailto" and stops if it is this program already. A query that
// fails counts as "not registered", so the question is still asked.
void Tdm::RegisterDefaultMailClient() {
  TShellLauncher& launcher = ShellLauncher();
  AnsiString current;
  if (launcher.RunProgram("xdg-mime", {"query", "default", "x-scheme-handler/mailto"}, &current) == 0 &&
      Trim(current) == MailHandlerEntryName())
    return;
  bool showAgain = Settings.CheckDefaultMessagesClient;
  const Integer answer = AskOnce(TDataModuleMessage::Confirmation,
                                 u"Would you like to set Vellumix as your Windows default Mail client?",
                                 {u"&Use Vellumix for Mail", u"Do &Not Change"}, showAgain);
  // Stored before the answer is looked at, unlike in DialPhoneNumber, so that the choice about
  // asking again also holds after "Do Not Change".
  Settings.CheckDefaultMessagesClient = showAgain;
  if (answer != mrFirstButton) return;
  TDesktopEntry entry;
  entry.Name = "Vellumix";
  entry.Comment = "Vellumix Mail";
  entry.Program = ProgramFile();
  entry.Arguments = {"-compose"};
  entry.FieldCode = "%u";
  entry.Icon = "vellumix";
  entry.MimeType = "x-scheme-handler/mailto;";
  entry.NoDisplay = true;
  // The entry file must exist before xdg-mime is told to use it by name, so a failed save ends the
  // registration here.
  if (!entry.SaveToFile(UserApplicationsFolder() + MailHandlerEntryName())) return;
  launcher.RunProgram("xdg-mime", {"default", MailHandlerEntryName(), "x-scheme-handler/mailto"});
}

// Returns "ok" when the edited list was accepted, otherwise the text it was given. The text joins
// the list before the editor opens and stays there even if the editor is cancelled.
AnsiString Tdm::EditStringList(const AnsiString& Text, TStrings& List) {
  if (List.IndexOf(Text) < 0) List.Add(Text);
  std::vector<WideString> entries;
  // The editor works on this copy, so cancelling loses only the edits; accepting replaces the
  // whole list with it.
  for (Integer i = 0; i < List.Count(); ++i) entries.push_back(UTF8Decode(List.Strings(i)));
  if (CommandWindows == nullptr || !CommandWindows->EditItemHistoryAt(entries, UTF8Decode(Text))) return Text;
  List.Clear();
  for (const WideString& entry : entries) List.Add(UTF8Encode(entry));
  return "ok";
}

bool Tdm::PromptFilePassword(WideString& Password, const WideString& Caption, const WideString& FileName) {
  if (Dialogs == nullptr) return false;
  WideString typed;
  if (!Dialogs->AskDatabasePassword(Caption, FileName, typed)) return false;
  // The caller's password is written only after the dialog was confirmed; on a false result it
  // keeps its earlier value.
  Password = typed;
  return true;
}

WideString Tdm::ShowScratchpad() { return CommandWindows != nullptr ? CommandWindows->ShowScratchpad() : WideString(); }

Integer Tdm::ShowIconLibrary(TIcon* Icon) {
  if (Icon == nullptr) return 0;
  // An icon library that is set takes precedence, and its answer is final: a cancel there does not
  // fall through to the command windows.
  if (IconLibrary != nullptr) return IconLibrary->ShowIconLibrary(*Icon) ? 1 : 0;
  if (CommandWindows == nullptr) return 0;
  return CommandWindows->PickIconFromLibrary(Icon) == 1 ? 1 : 0;
}

void Tdm::ShowQuickCalculator() { ShowToolWindow(twQuickCalculator); }

void Tdm::ShowTextViewer(const WideString& Text) {
  // The viewer is made on first use and kept, so ShowTextViewer and ShowTextInViewer share one
  // viewer whichever runs first.
  if (FTextViewer == nullptr && CommandWindows != nullptr) FTextViewer = CommandWindows->CreateTextViewer();
  if (FTextViewer != nullptr) FTextViewer->ShowText(Text);
}

void Tdm::ShowTextInViewer(TStream& Stream) {
  if (FTextViewer == nullptr && CommandWindows != nullptr) FTextViewer = CommandWindows->CreateTextViewer();
  if (FTextViewer != nullptr) FTextViewer->ShowStream(Stream);
}
