/*
 * Asks a version page for the current release, compares the answer with the running product's name
 * and version, and offers the download page when they differ. CreateUpdateCheck stores the two
 * page addresses in the data module and has to run before either check. Both entry points then
 * pass through RunUpdateCheck and differ in the kind of question and in how they choose whether to
 * report a result.
 */
#include "datamodule/UpdateCheck.h"

#include "datamodule/MakerAddresses.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ShellLauncher.h"

namespace {

constexpr const char* ProductVersion = "1.2";

// Whether a character of the answer may be shown: no control character, no
// stand-in for an undecodable byte, no half of a pair.
bool Showable(char16_t C) { return C >= 0x20 && C != 0x7F && !(C >= 0x80 && C < 0xA0) && C != 0xFFFD && (C < 0xD800 || C > 0xDFFF); }

}  // namespace

TUpdateCheckPages BuildUpdateCheckPages() { return {UpdateVersionPageAddress(), UpdateDownloadPageAddress()}; }

// Reduces the answer to one short displayable line: "Vellumix 1.3\r\nnotes" becomes "Vellumix
// 1.3". The result is both compared and shown.
WideString UpdateAnswerText(const AnsiString& Body) {
  const AnsiString line = Body.substr(0, Body.find_first_of("\r\n"));
  WideString text;
  for (char16_t c : UTF8Decode(line))
    if (Showable(c)) text += c;
  text = Trim(text);
  // Trimmed once more because the cut can fall just after a space.
  if (text.size() > UpdateAnswerMaxChars) text = TrimRight(text.substr(0, UpdateAnswerMaxChars));
  return text;
}

WideString UpdateDifferentVersionText(const WideString& Release) {
  return WideString(u"You are using: \r\n") + ProductNameAndVersion + u". \r\n\r\nThere is a different version available: \r\n" +
         Release;
}

WideString UpdateNoOtherVersionText() {
  return WideString(u"You are using: \r\n") + ProductNameAndVersion +
         u". \r\n\r\nThere is no other version available at this time.";
}

// Returns true only when the user chose the new version in a check with ShowResult off. An empty
// version page ends it before any request.
bool RunUpdateCheck(const TUpdateCheckPages& Pages, bool ShowResult, TDataModuleMessage QuestionKind,
                    TDataModuleDialogs* Dialogs) {
  if (Pages.VersionPage.empty()) return false;
  // An address that already has a query is continued with "&", so the version arrives as a further
  // parameter.
  const AnsiString separator = Pages.VersionPage.find('?') == AnsiString::npos ? "?" : "&";
  AnsiString body;
  SetBusyCursor(true);
  const Integer code = HttpGetBody(Pages.VersionPage + separator + "gver=" + ProductVersion, AnsiString(),
                                   "Vellumix", 5000, body, UpdateAnswerMaxBytes);
  SetBusyCursor(false);
  bool result = false;
  if (code == 200 || code == 302) {
    const WideString release = UpdateAnswerText(body);
    if (release != ProductNameAndVersion) {
      const Integer answer =
          Dialogs != nullptr ? Dialogs->AskTwoButtons(QuestionKind, UpdateDifferentVersionText(release),
                                                      u"&Get New Version", u"&Continue")
                             : mrSecondButton;
      if (answer == mrFirstButton) {
        // The download page is the build's, never an address of the answer.
        if (!Pages.DownloadPage.empty()) ShellLauncher().OpenDocument(UTF8Decode(Pages.DownloadPage));
        result = !ShowResult;
      }
    } else if (ShowResult && Dialogs != nullptr) {
      Dialogs->ShowMessage(TDataModuleMessage::Information, UpdateNoOtherVersionText());
    }
  } else if (ShowResult && Dialogs != nullptr) {
    Dialogs->ShowMessage(TDataModuleMessage::Error, UpdateConnectionFailedText);
  }
  return result;
}

void Tdm::CreateUpdateCheck() {
  const TUpdateCheckPages pages = BuildUpdateCheckPages();
  UpdateVersionPage = pages.VersionPage;
  UpdateDownloadPage = pages.DownloadPage;
}

bool Tdm::CheckForNewVersion(bool ShowResult) {
  return RunUpdateCheck({UpdateVersionPage, UpdateDownloadPage}, ShowResult, TDataModuleMessage::Information,
                        Dialogs);
}

// A null Sender makes the check quiet: the up-to-date and failure messages are left out, but a
// different version is still offered.
void Tdm::actCheckForUpdatesExecute(TObject* Sender) {
  RunUpdateCheck({UpdateVersionPage, UpdateDownloadPage}, Sender != nullptr, TDataModuleMessage::Confirmation,
                 Dialogs);
}
