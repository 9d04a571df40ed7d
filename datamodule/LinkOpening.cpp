// Opening link texts (OpenLink and its web, mail, Jotlet, database and file
// routes), the built-in browser's windows and the help launcher.
#include <algorithm>
#include <filesystem>

#include "controls/plixRegistry.h"
#include "datamodule/AppSettings.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/MakerAddresses.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/InstanceChannel.h"
#include "platform/vcl/ShellLauncher.h"
#include "platform/win/CommandLine.h"
#include "platform/win/NamedMutex.h"

namespace {

// Finds the part anywhere in the text, not just at its start, and is case-sensitive.
bool HasText(const AnsiString& Text, const char* Part) { return Text.find(Part) != AnsiString::npos; }

// Takes out the first occurrence only; a text without the part comes back unchanged.
AnsiString WithoutFirst(const AnsiString& Text, const char* Part) {
  AnsiString result = Text;
  const size_t at = result.find(Part);
  if (at != AnsiString::npos) result.erase(at, std::char_traits<char>::length(Part));
  return result;
}

// Extension must be given in lower case with its dot, as only the file name is lowered. The name
// has to be longer than the extension: "a.jtl" matches ".jtl", but a file named just ".jtl"
// doesn't.
bool HasExtension(const AnsiString& Path, const char* Extension) {
  const AnsiString name = LowerCase(ExtractFileName(Path));
  const AnsiString extension = Extension;
  return name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

bool StartsWithText(const AnsiString& Text, const char* Prefix) {
  const AnsiString upper = UpperCase(Text);
  const AnsiString prefix = UpperCase(AnsiString(Prefix));
  // compare stops at the end of a text shorter than the prefix, so such a text simply doesn't
  // match.
  return upper.compare(0, prefix.size(), prefix) == 0;
}

// The last stand-alone browser window of the screen's form order.
TSectionBrowser* LastBrowserWindow(TSectionBrowsers* Browsers) {
  if (Browsers == nullptr) return nullptr;
  const std::vector<TSectionBrowser*> windows = Browsers->Windows();
  return windows.empty() ? nullptr : windows.back();
}

bool PathExists(const AnsiString& Path) {
  // With an error code passed in, a path that can't be examined counts as missing instead of
  // raising an exception.
  std::error_code error;
  return !Path.empty() && std::filesystem::exists(std::filesystem::path(Path), error);
}

AnsiString UserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored and the ".config" folder under HOME is used.
  if (config != nullptr && config[0] == '/') return IncludeTrailingPathDelimiter(config);
  const char* home = std::getenv("HOME");
  return IncludeTrailingPathDelimiter(home != nullptr ? home : "") + ".config/";
}

}  // namespace

void Tdm::OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) {
  const AnsiString url = Trim(URL);
  if (url.empty() || Browsers == nullptr) return;
  const WideString wide = UTF8Decode(url);
  const std::vector<TSectionBrowser*> windows = Browsers->Windows();
  // The windows are searched from the last to the first.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Integer number = (*it)->WindowNumber();
    // Target 3 matches window 3 and loads the page there; 1003 matches the same window but adds a
    // tab. Windows numbered below 1 are never matched, so a Target of 0 goes on to a new window.
    if (number < 1 || (number != Target && number != Target - 1000)) continue;
    if (Target > 1000)
      (*it)->AddTab(wide, true);
    else
      (*it)->Navigate(wide);
    return;
  }
  if (TSectionBrowser* window = Browsers->NewWindow()) {
    window->ShowInFront();
    window->Navigate(wide);
  }
}

WideString Tdm::GetBrowserPageInfo(const AnsiString& Service) {
  // Outside browsers are not asked: this platform has no way to reach them.
  if (Service != "vxBrowser" || Browsers == nullptr) return WideString();
  // A stand-alone window takes precedence over the embedded browsers, which are asked only when
  // their own section is the current one.
  if (TSectionBrowser* window = LastBrowserWindow(Browsers)) {
    window->ShowInFront();
    return window->PageInfo();
  }
  for (const Integer section : {SectionBookmarks, SectionMessages})
    if (CurrentSection == section)
      if (TSectionBrowser* embedded = Browsers->EmbeddedBrowser(section, false)) return embedded->PageInfo();
  return WideString();
}

// Passing true keeps web addresses out of the built-in browser; the other kinds of link take the
// same routes as in OpenLink.
void Tdm::OpenLinkExternal(const AnsiString& Text) { OpenLink(Text, 0, true); }

void Tdm::OpenLink(const AnsiString& Text, Integer Target, bool ExternalOnly) {
  const AnsiString text = Trim(Text);
  if (text.empty()) return;
  if (HasText(text, "vxhelp://")) {
    ShowHelpTopic(WithoutFirst(text, "vxhelp://"));
    return;
  }

  // A "mailto:" link is a mail address, not a host name to put "http://"
  // before.
  const bool mailLink = StartsWithText(text, "mailto:");
  const bool fileLink = StartsWithText(text, "file://");
  const AnsiString localPath = fileLink ? "/" + text.substr(std::min(text.find_first_not_of('/', 7), text.size())) : text;
  // A program behind a file address takes the file route, which never
  // starts it.
  const bool program = IsProgramFile(localPath);
  if (!mailLink && !(fileLink && program) && HasURLPrefix(text)) {
    const AnsiString url = HasText(text, "://") ? text : "http://" + text;
    const WideString wide = UTF8Decode(url);
    if (Settings.Browser_LaunchURLsInvxBrowser && !ExternalOnly && Browsers != nullptr) {
      TSectionBrowser* browser = nullptr;
      // Target 0 reuses the last stand-alone window, 1 means the bookmarks section's browser and 2
      // the one in messages.
      if (Target == 0) {
        browser = LastBrowserWindow(Browsers);
        if (browser != nullptr) browser->ShowInFront();
      } else if (Target == 1 || Target == 2) {
        browser = Browsers->EmbeddedBrowser(Target == 1 ? SectionBookmarks : SectionMessages, true);
      }
      // Reached for other targets too, and when the wanted browser isn't there: the last
      // stand-alone window is used, or a new one. If that fails as well, the desktop gets the
      // address.
      if (browser == nullptr) {
        browser = LastBrowserWindow(Browsers);
        if (browser == nullptr) browser = Browsers->NewWindow();
        if (browser != nullptr) browser->ShowInFront();
      }
      if (browser != nullptr) {
        browser->Navigate(wide);
        return;
      }
    }
    // No outside browser answers a conversation here; the desktop opens it.
    ShellLauncher().OpenDocument(wide);
    return;
  }

  if (mailLink || IsEmailAddress(text)) {
    bool showAgain = Settings.AskBeforeLaunchingMail;
    if (showAgain) {
      const WideString question =
          UTF8Decode(text) + u"\r\n\r\nAre you sure you want to launch the default Mail client with this Mail address?";
      const Integer answer = AskOnce(TDataModuleMessage::Confirmation, question, {u"&Launch", u"&Cancel"}, showAgain);
      if (answer != mrFirstButton) return;
      // Stored only after Launch; a cancelled question leaves the setting alone.
      Settings.AskBeforeLaunchingMail = showAgain;
    }
    // The test is made in upper case, so a link starting with "MAILTO:" doesn't get a second
    // prefix.
    ShellLauncher().OpenDocument(UTF8Decode(HasText(UpperCase(text), "MAILTO:") ? text : "mailto:" + text));
    return;
  }

  // A file or a folder. A program, or an entry that starts one, is never
  // run from a link (a link in received mail must not start anything): its
  // folder opens instead, and the question is asked whatever the setting.
  const AnsiString target = program ? ExtractFilePath(localPath) : localPath;
  bool showAgain = Settings.AskBeforeLaunchingFile;
  if (showAgain || program) {
    const WideString question = UTF8Decode(target) + u"\r\n\r\nAre you sure you want to open this file/folder?";
    const Integer answer = AskOnce(TDataModuleMessage::Confirmation, question, {u"&Launch", u"&Cancel"}, showAgain);
    if (answer != mrFirstButton) return;
    // A question forced by a program while the setting is off must not change the setting.
    if (Settings.AskBeforeLaunchingFile) Settings.AskBeforeLaunchingFile = showAgain;
  }
  if (!program && HasExtension(localPath, ".jtl")) {
    ExecuteLinkURL("jotlet://" + localPath, Target);
    return;
  }
  if (!program && HasExtension(localPath, ".vxm")) {
    const AnsiString openFile = FVxOrg->GetDatabaseFileName();
    // A missing database, or the one already open, is passed over without a message.
    if (!PathExists(localPath) || (FDatabaseOpen && localPath == openFile)) return;
    OpenDatabaseInPlace(UTF8Decode(localPath));
    return;
  }
  // The desktop reports only whether it took the file, so a missing one is
  // found here, with the shell's own text.
  const Integer code = !PathExists(target) ? 2 : ShellLauncher().OpenDocument(UTF8Decode(target)) ? 33 : 31;
  if (code <= 32) ShowMessage(TDataModuleMessage::Error, UTF8Decode(target + "\r\n" + ShellErrorText(code)));
}

Integer Tdm::ShowHelpTopic(const AnsiString& Topic) {
  // A double quote would end the quoted topic of the hand-over early.
  AnsiString topic;
  for (char c : Topic)
    if (c != '"') topic += c;
  // Also catches a topic that held nothing but quotes.
  if (topic.empty()) topic = "Introduction";

  {
    // The topic is written and the store closed before the knock below, because Knock is given
    // only the socket and can't carry the topic itself.
    TplixRegistry store(HelpParamsFile.empty() ? UserConfigFolder() + "Folioscope.ini" : HelpParamsFile);
    if (store.OpenKey("Software\\Harlaxon\\Folioscope\\", true)) {
      store.WriteString("LastParams", "-goto \"" + topic + "\"");
      store.CloseKey();
    }
    store.Close();
  }

  // A path set explicitly wins, then the user's runtime folder. With neither the path is empty and
  // the knock is skipped.
  const AnsiString socket = !HelpSocketPath.empty()         ? HelpSocketPath
                            : !UserRuntimeFolder().empty() ? UserRuntimeFolder() + "vellumixhelp"
                                                           : AnsiString();
  // An answered knock means no program has to be started. The result is 1 only when this method
  // starts one.
  if (!socket.empty() && TInstanceChannel::Knock(socket)) return 0;

  const AnsiString folder =
      IncludeTrailingPathDelimiter(HelpReaderFolder.empty() ? ExtractFilePath(ParamStr(0)) : HelpReaderFolder);
  if (PathExists(folder + "vxHelp")) {
    ShellLauncher().StartProgram(folder + "vxHelp", {"-nosplash", "-goto", topic});
    return 1;
  }
  // This reader gets its help file as the first argument, so both files must be there.
  if (PathExists(folder + "Vellumixhelp") && PathExists(folder + "Vellumixhelp.qlp")) {
    ShellLauncher().StartProgram(folder + "Vellumixhelp", {folder + "Vellumixhelp.qlp", "-nosplash", "-goto", topic});
    return 1;
  }
  // The last resort is the online page: the topic "Introduction" adds "?Introduction.html" to the
  // address. Target 0 matches no window number, so it opens in a new browser window.
  OpenURLInBrowserWindow((OnlineHelpAddress.empty() ? OnlineHelpPageAddress() : OnlineHelpAddress) + "?" + topic +
                             ".html",
                         0);
  return 0;
}
