// "Add Bookmark": the built-in browser's foreground page, its thumbnail and
// the bookmark editor; and the page-description lookup the editor offers.
#include <filesystem>
#include <algorithm>
#include <fstream>

#include "datamodule/AppFolders.h"
#include "datamodule/AppSettings.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/SingleInstance.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Forms.h"

namespace {

// The title texts by which the window of an outside browser kind is found.
std::vector<WideString> BrowserTitleTexts(Integer Kind) {
  // Kinds without a case, such as 8 and 9, give an empty list, so the capture loop finds no window
  // for them.
  switch (Kind) {
    case 1: return {u"- Microsoft Internet Explorer", u"- Windows Internet Explorer", u"- Maxthon Browser"};
    case 2: return {u"Mozilla"};
    case 3: return {u"Firebird"};
    case 4: return {u"Netscape"};
    case 5: return {u"Opera"};
    case 6: return {u"Firefox"};
    case 7: return {u"- Google Chrome"};
    case 10: return {u"- vxBrowser"};
    default: return {};
  }
}

}  // namespace

void Tdm::actAddBookmarkExecute(TObject*) {
  LastBrowserPageURL.clear();
  LastBrowserPageTitle.clear();
  // Only the built-in browser answers here (no outside browser can be
  // asked for its page on this platform).
  WideString answer = GetBrowserPageInfo("vxBrowser");
  // Kind 0 makes AddBookmarkFromBrowser skip the capture step; the editor still opens, with an
  // empty page.
  const Integer kind = answer.empty() ? 0 : 10;
  std::erase(answer, u'"');
  // The answer is split at its first comma once the quotes are gone. A title part of "News, today"
  // then loses its own comma too and becomes "News  today" with two spaces.
  const size_t comma = answer.find(u',');
  if (comma != WideString::npos) {
    LastBrowserPageURL = answer.substr(0, comma);
    LastBrowserPageTitle = answer.substr(comma + 1);
    std::replace(LastBrowserPageTitle.begin(), LastBrowserPageTitle.end(), u',', u' ');
  } else {
    LastBrowserPageURL = answer;
  }
  AddBookmarkFromBrowser(LastBrowserPageURL, LastBrowserPageTitle, kind);
}

// Takes the optional thumbnail first and opens the bookmark editor last, so the page is captured
// before the editor can cover it. Without a URL or with a kind outside 1 to 10 it goes straight to
// the editor.
void Tdm::AddBookmarkFromBrowser(const WideString& URL, const WideString& Title, Integer Kind) {
  if (!URL.empty() && Kind > 0 && Kind <= 10) {
    bool capture = false;
    switch (Settings.GetBrowserImagefromWindowType) {
      case 1:
      case 4: capture = true; break;
      case 3: {
        bool showAgain = true;
        const Integer answer =
            AskOnce(TDataModuleMessage::Confirmation, u"Do you want to capture a thumbnail image of the web page?",
                    {u"Capture &Thumbnail", u"&No Thumbnail"}, showAgain);
        // Any other answer, such as closing the prompt, drops the whole command: no thumbnail is
        // taken and no editor opens.
        if (answer != mrFirstButton && answer != mrSecondButton) return;
        capture = answer == mrFirstButton;
        // Turns the answer into a fixed mode, 1 for capture and 2 for none, so that the prompt is
        // not reached next time. Mode 2 has no case above and falls to the default.
        if (!showAgain) Settings.GetBrowserImagefromWindowType = capture ? 1 : 2;
        break;
      }
      default: break;
    }
    if (capture) {
      const AnsiString file = Folders().ProgramFolder + "LastCapture.bmp";
      if (Kind == 10) {
        TSectionBrowser* window = nullptr;
        if (Browsers != nullptr) {
          // The last window in the list is taken. The browser embedded in the section is used only
          // when there is no separate window.
          const std::vector<TSectionBrowser*> windows = Browsers->Windows();
          if (!windows.empty()) window = windows.back();
          if (window != nullptr) {
            window->ShowInFront();
          } else if (CurrentSection == SectionBookmarks || CurrentSection == SectionMessages) {
            window = Browsers->EmbeddedBrowser(CurrentSection, false);
          }
        }
        if (window != nullptr) window->CaptureToFile(file);
      } else {
        // Only this program's own windows can be seen here.
        for (const WideString& text : BrowserTitleTexts(Kind))
          if (TCustomForm* form = FindWindowByTitle(text)) {
            ProcessMessages();
            CaptureWindowToFile(form, file);
            break;
          }
      }
    }
  }
  TNewBookmark bookmark;
  // The bare prefix stands for "no page" and is what the user completes in the editor. The test
  // below recognises it and then leaves the visit date and count at their initial values.
  bookmark.URL = URL.empty() ? WideString(u"http://www.") : URL;
  bookmark.Title = Title;
  bookmark.CreatedOn = Now();
  if (bookmark.URL != u"http://www.") {
    bookmark.LastVisited = bookmark.CreatedOn;
    bookmark.VisitCount = 1;
  }
  if (CommandWindows != nullptr) CommandWindows->OpenNewBookmarkEditor(bookmark);
}

// Downloads the page into memory, writes it to a temporary file and lets GetMetaDescription read
// it from there. True means that a page was fetched and examined, even if the description found is
// empty.
bool Tdm::GetPageMetaDescription(const WideString& URL, WideString& Description) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::path(Folders().ProgramFolder) / "temp";
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder, error)) return false;
  const fs::path file = folder / "pagedata.html";
  ::SetBusyCursor(true);
  TMemoryStream page;
  const Integer code = DownloadURLToStream(page, UTF8Encode(URL), "", false);
  bool found = false;
  if (code == 200 || code == 302) {
    {
      // The inner block closes the stream, and so flushes it, before the file is read back.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(static_cast<const char*>(page.Memory()), static_cast<std::streamsize>(page.Size()));
    }
    if (fs::exists(file, error)) {
      Description = UTF8Decode(GetMetaDescription(file.string()));
      found = true;
    }
  }
  // Runs after failed downloads as well; with an error code, a file that was not written raises
  // nothing.
  fs::remove(file, error);
  ::SetBusyCursor(false);
  return found;
}
