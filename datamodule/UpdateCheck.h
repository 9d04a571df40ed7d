// The update check: the program's name and version against the one line
// the maker's version page publishes, and the offer of the download page
// when they differ. The page's answer is outside input: only its first line
// counts, cut to a short text of printable characters, and nothing of it
// reaches an address, a file or markup.
#pragma once

#include "datamodule/DataModuleDialogs.h"
#include "platform/rtl/Types.h"

// The program's own name and version as the version page names releases.
inline constexpr const char16_t* ProductNameAndVersion = u"Vellumix 1.2";
// The longest answer read, and the longest text of it shown.
inline constexpr Int64 UpdateAnswerMaxBytes = 4096;
inline constexpr std::size_t UpdateAnswerMaxChars = 80;

struct TUpdateCheckPages {
  // The version page ("?gver=1.2" is added) and the download page; an empty
  // version page sends nothing.
  AnsiString VersionPage;
  AnsiString DownloadPage;
};
// The pages of the build (VX_UPDATE_VERSION_PAGE, VX_UPDATE_DOWNLOAD_PAGE).
TUpdateCheckPages BuildUpdateCheckPages();

// The release a version page's body names: its first line, trimmed, with
// every control character, every byte that is not valid UTF-8 and every
// character outside the basic plane dropped, cut to UpdateAnswerMaxChars.
WideString UpdateAnswerText(const AnsiString& Body);

// The check. ShowResult: the messages of "no other version" and of a failed
// connection are shown. QuestionKind: the kind of the question box. Without
// Dialogs nothing is asked (as "&Continue"). True when the user chose
// "&Get New Version" and ShowResult was false.
bool RunUpdateCheck(const TUpdateCheckPages& Pages, bool ShowResult, TDataModuleMessage QuestionKind,
                    TDataModuleDialogs* Dialogs);

// The texts of the check.
WideString UpdateDifferentVersionText(const WideString& Release);
WideString UpdateNoOtherVersionText();
inline constexpr const char16_t* UpdateConnectionFailedText =
    u"A connection cannot be established with the Harlaxon server. It either timed out or busy. Please try again "
    u"later.";
