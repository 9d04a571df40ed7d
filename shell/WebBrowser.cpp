/*
 * Puts web pages behind the tabs of a browser form. FPages maps a tab's TWBData to its browser
 * control, which is made when the tab first navigates and destroyed when the tab closes. Engine
 * events arrive through BindEvents, find their tab by the control that sent them, and update the
 * tab's data, the address bar, history and bookmarks. Commands are actions whose states
 * UpdateCommands sets together, and those of the page menu carry their target in their Hint. A
 * timer counts down two status bars at the bottom.
 */
#include "shell/WebBrowser.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/uluDynaMess.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/TextLines.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/tabs/SmartTabs.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/ShellOpen.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/web/BrowserControl.h"
#include "platform/win/Files.h"
#include "platform/win/WholeFile.h"
#include "shell/BookmarkCards.h"
#include "shell/BrowserForm.h"
#include "shell/BrowserHistoryRules.h"
#include "shell/BrowserWinForm.h"
#include "shell/SmallMain.h"
#include "shell/vxDownloader.h"

namespace {

// A page's browser control as a text input: text typed into its focused
// field, the clipboard untouched.
class TPageBrowserControl : public TBrowserControl, public TTextInputTarget {
public:
  using TBrowserControl::TBrowserControl;
  void InsertText(const WideString& Text) override {
    // Every character escaped, so that no text can end the script's string.
    WideString literal = u"'";
    for (const char16_t c : Text) {
      // An escape is six characters plus the closing zero, and a char16_t cannot exceed four hex
      // digits, so eight bytes are enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      literal += UTF8Decode(hex);
    }
    literal += u"'";
    ExecuteJavaScript(u"document.execCommand('insertText', false, " + literal + u");");
  }
};


// The status bar's countdowns, in ticks of the 100 ms status timer.
constexpr Integer StatusTicks = 30;
// The import wizard's iCalendar step.
constexpr Integer ImportICalendarStep = 43;

// Narrow strings in this code hold UTF-8; this is the short way to the wide strings that the
// controls take.
WideString Wide(const AnsiString& S) { return UTF8Decode(S); }

}  // namespace

// Full screen is offered only when the form is a TBrowserWinForm; another kind of form leaves it
// off. The controls are built before the actions because the actions' handlers and the bar's
// layout use them.
TWebBrowser::TWebBrowser(TBrowserForm& AForm) : Form(AForm) {
  FullScreen.Allowed = dynamic_cast<TBrowserWinForm*>(&Form) != nullptr;
  BuildControls();
  BuildActions();
}

// The developer's tools go first, because CloseAllDevTools finds each tab's browser through
// FPages. Clearing FPages then destroys the browsers, whose handlers all hold a pointer to this
// object.
TWebBrowser::~TWebBrowser() {
  CloseAllDevTools();
  FPages.clear();
}

// ---- controls -----------------------------------------------------------------

void TWebBrowser::BuildControls() {
  // The window's security text, which a page's own findings overwrite.
  tbtSSLstatus = Form.tbtSSLstatus;
  tbtSSLstatus->SetShowHint(true);

  edSearch = new TEdit(&Form);
  edSearch->SetName("edSearch");
  edSearch->SetParent(Form.tbMainNavBar);
  edSearch->SetBounds(820, 4, 170, 23);
  edSearch->SetText(WideString());
  edSearch->Hide();
  // Searches while the user types. The last argument is false here for a new search; Find Next and
  // Find Previous pass true and differ in the direction. Empty text is skipped, so clearing the
  // box by code starts no search.
  edSearch->OnChange = [this](TObject*) {
    if (TBrowserControl* b = CurrentBrowser(); b != nullptr && !edSearch->Text().empty())
      b->Find(edSearch->Text(), true, false, false);
  };

  tbStatusBar = new TPanel(&Form);
  tbStatusBar->SetName("tbStatusBar");
  tbStatusBar->SetParent(&Form);
  tbStatusBar->SetAlign(alBottom);
  tbStatusBar->SetHeight(22);
  tbStatusBar->SetBevelOuter(bvNone);
  tbStatusBar->SetCaption(WideString());
  tbStatusBar->Hide();
  StatusBarCaption = new TLabel(&Form);
  StatusBarCaption->SetName("StatusBarCaption");
  StatusBarCaption->SetParent(tbStatusBar);
  StatusBarCaption->SetBounds(8, 4, 900, 16);
  StatusBarCaption->SetCaption(WideString());

  DownloadStatusBar = new TPanel(&Form);
  DownloadStatusBar->SetName("DownloadStatusBar");
  DownloadStatusBar->SetParent(&Form);
  DownloadStatusBar->SetAlign(alBottom);
  DownloadStatusBar->SetHeight(26);
  DownloadStatusBar->SetBevelOuter(bvNone);
  DownloadStatusBar->SetCaption(WideString());
  DownloadStatusBar->Hide();
  auto label = [this](const AnsiString& Name, Integer Left, Integer Width) {
    auto* l = new TLabel(&Form);
    l->SetName(Name);
    l->SetParent(DownloadStatusBar);
    l->SetBounds(Left, 6, Width, 16);
    l->SetCaption(WideString());
    l->SetShowHint(true);
    return l;
  };
  StatusBarCaption3 = label("StatusBarCaption3", 8, 260);
  StatusBarCaption4 = label("StatusBarCaption4", 276, 80);
  labDownloadStatus1 = label("labDownloadStatus1", 364, 180);
  labDownloadStatus2 = label("labDownloadStatus2", 552, 160);
  labDownloadStatus3 = label("labDownloadStatus3", 720, 260);

  pmDownload = new TPopupMenu(&Form);
  pmDownload->SetName("pmDownload");
  // Makes an item of the download menu, owned by the form. The callers keep the returned pointer,
  // since visibility and hint change as the download goes on.
  auto item = [this](const AnsiString& Name, const WideString& Caption, std::function<void()> Click) {
    auto* i = new TMenuItem(&Form);
    i->SetName(Name);
    i->SetCaption(Caption);
    i->OnClick = [Click](TObject*) { Click(); };
    pmDownload->Items()->Add(i);
    return i;
  };
  spiDownloadLaunch = item("spiDownloadLaunch", u"Run...", [this] {
    // The hint carries the download's full path, written by ChromiumObjDownloadUpdated. The file
    // is looked for again at the click, because it may have been moved or deleted since.
    const WideString file = spiDownloadLaunch->Hint();
    if (file.empty() || !FileExists(UTF8Encode(file))) return;
    // The answer 6 stands for the first button, here Run; closing the question in another way
    // starts nothing.
    if (AskQuestion(mkConfirmation,
                    Wide(ExtractFileName(UTF8Encode(file))) +
                        u"\r\n\r\nHold on! You've just downloaded this file from the Internet. Are you sure you "
                        u"want to run it?",
                    AnsiString(), u"&Run", u"&Cancel") == 6)
      ShellOpen(file);
  });
  spiDownloadLocate = item("spiDownloadLocate", u"Open Destination Folder", [this] {
    const WideString file = spiDownloadLocate->Hint();
    if (file.empty() || !FileExists(UTF8Encode(file))) return;
    ShellOpen(Wide(ExtractFilePath(UTF8Encode(file))));
  });
  // The click only sets a flag. The next ChromiumObjDownloadUpdated hands it to the engine as
  // Cancel and clears it, so the download stops at its next progress report.
  spiDownloadCancel = item("spiDownloadCancel", u"Stop and Cancel Download", [this] { CancelDownload = true; });
  // No download exists yet; the items appear when progress is first reported.
  for (TMenuItem* i : {spiDownloadLaunch, spiDownloadLocate, spiDownloadCancel}) i->SetVisible(false);
  StatusBarCaption3->SetPopupMenu(pmDownload);

  DevToolsPanel = new TPanel(&Form);
  DevToolsPanel->SetName("DevToolsPanel");
  DevToolsPanel->SetParent(Form.PanelBrowserBody);
  DevToolsPanel->SetAlign(alRight);
  DevToolsPanel->SetWidth(400);
  DevToolsPanel->SetBevelOuter(bvNone);
  DevToolsPanel->SetCaption(WideString());
  DevToolsPanel->Hide();

  // StatusTimer uses both status bars and the download captions, so the timer is made after them.
  TimerBrowserStatus = new TTimer(&Form);
  TimerBrowserStatus->SetInterval(100);
  TimerBrowserStatus->OnTimer = [this](TObject*) { StatusTimer(); };
  TimerBrowserStatus->SetEnabled(true);
}

// Makes an action owned by the form and adds it to ActionList1, which must therefore exist before
// the first call. Membership in that list is also what brings the action into the shared update.
TAction* TWebBrowser::NewAction(const AnsiString& Name, const WideString& Caption, std::function<void()> Execute) {
  auto* a = new TAction(&Form);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->SetActionList(ActionList1);
  a->OnExecute = [Execute](TObject*) { Execute(); };
  return a;
}

void TWebBrowser::BuildActions() {
  // A list of the page's commands beside the tab strip's, whose update
  // answers for all of them at once.
  ActionList1 = new TActionList(&Form);
  ActionList1->SetName("ActionListWeb");
  // The handlers ask for the current browser at each run instead of keeping a pointer, because the
  // tab in front changes and a closed tab's control is destroyed. No browser means the command
  // does nothing.
  actBack = NewAction("actBack", u"Back", [this] {
    if (TBrowserControl* b = CurrentBrowser()) b->GoBack();
  });
  actForward = NewAction("actForward", u"Forward", [this] {
    if (TBrowserControl* b = CurrentBrowser()) b->GoForward();
  });
  actRefresh = NewAction("actRefresh", u"Reload", [this] {
    // GetKeyState is negative while the key is down, so holding Ctrl passes true to Reload.
    if (TBrowserControl* b = CurrentBrowser()) b->Reload(GetKeyState(VK_CONTROL) < 0);
  });
  actStop = NewAction("actStop", u"Stop", [this] {
    // Cleared here at once, so the tab does not depend on a load-end event to stop counting as
    // loading.
    if (TWBData* tab = TabData(Form.CurrentTab)) tab->Loading = false;
    if (TBrowserControl* b = CurrentBrowser()) b->StopLoad();
  });
  actHome = NewAction("actHome", u"Home", [] {});
  // The tab strip's own command, which its list keeps up to date.
  actNewTab = Form.actNewTab;
  // The link comes from the action's hint, which ChromiumObjBeforeContextMenu fills before the
  // page menu opens. The other link commands work the same way, and an empty hint means the click
  // was not on a link.
  actOpenLinkNewTab = NewAction("actOpenLinkNewTab", u"Open Link in a New Tab", [this] {
    if (!actOpenLinkNewTab->Hint().empty()) Form.AddTab(UTF8Encode(actOpenLinkNewTab->Hint()), false, WideString());
  });
  actOpenInThisTab = NewAction("actOpenInThisTab", u"Open Link in This Tab", [this] {
    if (!actOpenInThisTab->Hint().empty()) Form.Navigate(actOpenInThisTab->Hint());
  });
  actCopyLinkLocation = NewAction("actCopyLinkLocation", u"Copy Link Location", [this] {
    if (!actCopyLinkLocation->Hint().empty()) Clipboard()->SetAsText(actCopyLinkLocation->Hint());
  });
  actBookmarkThisLink = NewAction("actBookmarkThisLink", u"Bookmark This Link", [this] {
    const WideString url = actBookmarkThisLink->Hint();
    if (!BookmarkableURL(url) || dm == nullptr || !dm->DatabaseOpen()) return;
    // A link that is already a bookmark opens in the editor instead of being added twice.
    // BookmarkIdOf answers -1 for an unknown address.
    const Integer id = BookmarkIdOf(url);
    if (id >= 0) {
      dm->DatabaseState.CurrentBookmarkID = id;
      dm->actEditBookmarkExecute(nullptr);
    } else {
      dm->AddBookmarkFromBrowser(url, Wide(GuessSiteName(UTF8Encode(url))), 0);
    }
  });
  actSaveImageAs = NewAction("actSaveImageAs", u"Save Image As", [this] { SaveImageAs(); });
  actBlockServerContent = NewAction("actBlockServerContent", u"Block This Content", [this] { BlockServerContent(); });
  actCut = NewAction("actCut", u"Cut", [this] {
    if (TBrowserControl* b = CurrentBrowser()) b->Cut();
  });
  actCopy = NewAction("actCopy", u"Copy", [this] {
    if (TBrowserControl* b = CurrentBrowser()) b->Copy();
  });
  actPaste = NewAction("actPaste", u"Paste", [this] {
    if (TBrowserControl* b = CurrentBrowser()) b->Paste();
  });
  actSelectAll = NewAction("actSelectAll", u"Select All", [this] {
    if (TBrowserControl* b = CurrentBrowser()) b->SelectAll();
  });
  actSelectAllCopy = NewAction("actSelectAllCopy", u"Select All and Copy", [this] {
    if (TBrowserControl* b = CurrentBrowser()) {
      b->SelectAll();
      b->Copy();
    }
  });
  actPasteGo = NewAction("actPasteGo", u"Paste and go", [this] {
    const WideString text = Trim(Clipboard()->AsText());
    if (!text.empty()) Form.Navigate(text);
  });
  actOpenInExternalBrowser = NewAction("actOpenInExternalBrowser", u"Open In External Browser", [this] {
    if (dm != nullptr && !Form.edURL->Text().empty()) dm->OpenLinkExternal(UTF8Encode(Form.edURL->Text()));
  });
  actURLBookmark = NewAction("actURLBookmark", u"URL Bookmark", [this] {
    const WideString url = Form.edURL->Text();
    // Reset before the checks, so an address that cannot be bookmarked, or is not yet, leaves 0
    // for no bookmark. UpdateCommands passes this value on when it picks the state and picture of
    // the bookmark button.
    CurrentBookmarkId = 0;
    if (!BookmarkableURL(url) || dm == nullptr || !dm->DatabaseOpen()) return;
    const Integer id = BookmarkIdOf(url);
    if (id >= 0) {
      CurrentBookmarkId = id;
      dm->DatabaseState.CurrentBookmarkID = id;
      dm->actEditBookmarkExecute(nullptr);
    } else {
      dm->actAddBookmarkExecute(nullptr);
    }
  });
  // The text comes from the hint of the web research item, set when the page menu opens, so the
  // clipboard keeps its content in spite of the caption.
  actCopyPasteGo = NewAction("actCopyPasteGo", u"Copy, Paste and Go", [this] {
    if (CurrentBrowser() == nullptr) return;
    const WideString text = Trim(pmiResearchWeb->Hint());
    if (!text.empty()) Form.Navigate(text);
  });
  actCreateDocumentsNoteFromContent =
      NewAction("actCreateDocumentsNoteFromContent", u"Create New Document from selection", [this] {
        TWBData* tab = TabData(Form.CurrentTab);
        if (dm == nullptr || tab == nullptr) return;
        // The page title, cut to 80 characters, names the document. The selection is cleared after
        // use, because the context menu replaces it only when there is a new one.
        dm->CreateDocumentNote(tab->Title.substr(0, 80), SelectionText);
        SelectionText.clear();
      });
  actCreateNewWindow = NewAction("actCreateNewWindow", u"Open New Window", [this] { OpenNewWindow(false); });
  actOpenNewWindow = NewAction("actOpenNewWindow", u"Open Link in New Window", [this] { OpenNewWindow(true); });
  // The same toggle as the developer's tools, offered on the page.
  actInspect = NewAction("actInspect", u"Inspect", [this] { actDevTools->Execute(); });
  actGo = NewAction("actGo", u"Go", [this] {
    const WideString text = Trim(Form.edURL->Text());
    if (!text.empty()) Form.Navigate(text);
  });
  // The security picture's command: it does nothing itself; resting on the
  // picture shows the connection's balloon while it is enabled.
  actURLStatus = NewAction("actURLStatus", u"URL Status", [] {});
  Form.tbiurlstatus->OnMouseEnter = [this](TObject*) {
    if (actURLStatus->Enabled()) Form.tbiurlstatusDrawHint();
  };
  actSearchBegin = NewAction("actSearchBegin", u"Find...", [this] {
    // The find box sits on the address bar, which full screen may have hidden, so the bar is shown
    // before the box can take the focus.
    Form.tbMainNavBar->Show();
    edSearch->Show();
    actSearchBegin->SetVisible(false);
    actSearchNext->SetVisible(true);
    actSearchPrev->SetVisible(true);
    actSearchHide->SetVisible(true);
    // Clearing the text does not end a search, since the box's change handler ignores empty text;
    // StopFinding does that.
    if (TBrowserControl* b = CurrentBrowser()) {
      edSearch->SetText(WideString());
      b->StopFinding();
    }
    Form.tbMainNavBarResize();
    if (edSearch->CanFocus()) edSearch->SetFocus();
  });
  actSearchHide = NewAction("actSearchHide", u"Close Find", [this] {
    edSearch->Hide();
    actSearchBegin->SetVisible(true);
    actSearchNext->SetVisible(false);
    actSearchPrev->SetVisible(false);
    actSearchHide->SetVisible(false);
    if (TBrowserControl* b = CurrentBrowser()) {
      edSearch->SetText(WideString());
      b->StopFinding();
    }
    Form.tbMainNavBarResize();
  });
  actSearchNext = NewAction("actSearchNext", u"Find Next", [this] {
    if (TBrowserControl* b = CurrentBrowser()) b->Find(edSearch->Text(), true, false, true);
  });
  actSearchPrev = NewAction("actSearchPrev", u"Find Previous", [this] {
    if (TBrowserControl* b = CurrentBrowser()) b->Find(edSearch->Text(), false, false, true);
  });
  // Shared by Zoom In and Zoom Out, which differ in the sign of the step. The change is the step
  // times ZoomSteps, and the spin value is worked out once at the end from the level reached.
  auto zoom = [this](double Step) {
    // Small steps with the messages run between them: the page zooms
    // smoothly.
    for (Integer i = 0; i < ZoomSteps; ++i) {
      // Looked up again in each round: the messages run below may switch or close the tab, and a
      // pointer kept from the round before could then be dangling.
      TBrowserControl* b = CurrentBrowser();
      if (b == nullptr) return;
      b->SetZoomLevel(b->ZoomLevel() + Step);
      Application->ProcessMessages();
    }
    if (TBrowserControl* b = CurrentBrowser()) ZoomSpinValue = ZoomPercent(b->ZoomLevel());
  };
  actZoomIn = NewAction("actZoomIn", u"Zoom In", [zoom] { zoom(ZoomStep); });
  actZoomOut = NewAction("actZoomOut", u"Zoom Out", [zoom] { zoom(-ZoomStep); });
  actZoomReset = NewAction("actZoomReset", u"Reset to 100%", [this] {
    TBrowserControl* b = CurrentBrowser();
    if (b == nullptr) return;
    ZoomSpinValue = 100;
    if (brZoomSpin != nullptr) {
      // While this flag is set, the spin box's change handler returns at once, so showing 100 does
      // not set the zoom a second time. The level itself is 0 at 100%, as set below.
      Form.SettingURLText = true;
      brZoomSpin->SetValue(100);
      Form.SettingURLText = false;
    }
    b->SetZoomLevel(0);
  });
  actPrint = NewAction("actPrint", u"Print...", [this] {
    TBrowserControl* b = CurrentBrowser();
    if (b == nullptr) return;
    TPrintDialog dialog(nullptr);
    if (dialog.Execute()) b->Print({});
  });
  actPrintToPDF = NewAction("actPrintToPDF", u"Save to PDF...", [this] {
    TBrowserControl* b = CurrentBrowser();
    if (b == nullptr || dm == nullptr || dm->Dialogs == nullptr) return;
    // One at a time (the engine writes one); the chosen file is not touched.
    if (b->PrintingToPDF()) {
      dm->Dialogs->ShowMessage(TDataModuleMessage::Information,
                               u"This page is still being saved as a PDF file. Try again when it has finished.");
      return;
    }
    // A tab that has shown no page has nothing to save; no file is asked for.
    if (b->MainFrameURL().empty()) {
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"Unable to save this page as a PDF file.");
      return;
    }
    TSaveFileDialog& dialog = dm->SaveDialog1;
    dialog.Title = u"Vellumix  - Save as...";
    dialog.DefaultExtension = u"pdf";
    dialog.Filter = u"Portable Document Format (pdf)|*.pdf";
    dialog.FilterIndex = 1;
    WideString fileName;
    if (!dm->Dialogs->AskSaveFile(dialog, fileName) || fileName.empty()) return;
    // The engine writes the file without asking whether it is in use: a
    // file held open (the open database chosen by mistake) is refused here
    // with the system's error instead of being written over.
    RefuseFileHeldOpen(UTF8Encode(fileName));
    // A print the engine fails is told, not dropped.
    b->PrintToPDF(fileName, [fileName](bool Ok) {
      // The callback holds only a copy of the file name and tests dm afresh, because it may run
      // after this handler has returned.
      if (!Ok && dm != nullptr && dm->Dialogs != nullptr)
        dm->Dialogs->ShowMessage(TDataModuleMessage::Error, fileName + u"\n\nUnable to save this page as a PDF file.");
    });
  });
  actShowSource = NewAction("actShowSource", u"View Page Source", [this] {
    TBrowserControl* b = CurrentBrowser();
    if (b == nullptr) return;
    b->GetSource([](const WideString& Source) {
      if (dm != nullptr) dm->ShowTextViewer(Source);
    });
  });
  actDevTools = NewAction("actDevTools", u"Developer's Tools", [this] {
    TBrowserControl* b = CurrentBrowser();
    TWBData* tab = TabData(Form.CurrentTab);
    if (b == nullptr || tab == nullptr) return;
    // Read before CloseAllDevTools, which clears the flag of each tab. Without the copy the
    // command could open the tools but not close them again.
    const bool shown = tab->DevToolsShown;
    CloseAllDevTools();
    if (shown) {
      DevToolsPanel->Hide();
    } else {
      // One control shows the tools for whichever tab asks, made at the first use. That is why the
      // tools of other tabs are closed before they are shown here.
      if (DeveloperTools == nullptr) {
        DeveloperTools = new TBrowserControl(&Form);
        DeveloperTools->SetName("DeveloperTools");
        DeveloperTools->SetParent(DevToolsPanel);
        DeveloperTools->SetAlign(alClient);
      }
      DevToolsPanel->Show();
      b->ShowDevTools(DeveloperTools);
      tab->DevToolsShown = true;
    }
    // Gives the pages their new width, narrowed for a tab whose tools are shown and full for the
    // rest.
    PanelBrowserBodyResize();
  });
  actToggleFullScreen = NewAction("actToggleFullScreen", u"Full Screen", [this] {
    if (FullScreen.Allowed) SetFullScreen(!FullScreen.FullScreen);
  });
  // One update of all commands per idle step: the list asks once per
  // action, and the first one answers for all.
  ActionList1->OnUpdate = [this](TObject* Action, bool& Handled) {
    // The whole update hangs on this one action, so actBack has to stay in the list. Marking the
    // others as handled leaves them as UpdateCommands set them.
    if (Action == actBack) UpdateCommands();
    Handled = true;
  };

  pmPage = new TPopupMenu(&Form);
  pmPage->SetName("pmPage");
  // Adds an action to the page menu, or a separator for nullptr. The item takes its caption, state
  // and click from the action, so UpdateCommands reaches the menu too.
  auto add = [this](TAction* Action) {
    auto* i = new TMenuItem(&Form);
    if (Action != nullptr) {
      i->SetName("pmi" + Action->Name());
      i->SetAction(Action);
    } else {
      i->SetCaption(u"-");
    }
    pmPage->Items()->Add(i);
    return i;
  };
  add(actBack);
  add(actForward);
  add(actRefresh);
  add(actStop);
  add(nullptr);
  add(actOpenLinkNewTab);
  add(actOpenInThisTab);
  add(actOpenNewWindow);
  add(actCopyLinkLocation);
  add(actBookmarkThisLink);
  add(nullptr);
  add(actSaveImageAs);
  add(actBlockServerContent);
  add(nullptr);
  add(actCut);
  add(actCopy);
  add(actPaste);
  // "Paste from" > "Scratchpad": the data module's phrase menu, built into
  // a submenu of its own and shown through these items.
  pmiPasteFrom = new TMenuItem(&Form);
  pmiPasteFrom->SetName("pmiPasteFrom");
  pmiPasteFrom->SetCaption(u"Paste from");
  pmiPasteFrom->SetVisible(false);
  pmPage->Items()->Add(pmiPasteFrom);
  pmiPasteScratchpad = new TMenuItem(&Form);
  pmiPasteScratchpad->SetName("pmiPasteScratchpad");
  pmiPasteScratchpad->SetCaption(u"Scratchpad");
  pmiPasteFrom->Add(pmiPasteScratchpad);
  // Made without an owner, so the unique_ptr alone destroys it.
  SpTBXSubmenuItem14 = std::make_unique<TSpTBXSubmenuItem>(nullptr);
  SpTBXSubmenuItem14->SetCaption(u"Scratchpad");
  add(actSelectAll);
  add(actCopyPasteGo);
  add(actCreateDocumentsNoteFromContent);
  // Makes a research item that stays hidden until the page menu opens with research offered;
  // captions and hints are set at that time.
  auto research = [this](const AnsiString& Name) {
    auto* i = new TMenuItem(&Form);
    i->SetName(Name);
    i->SetVisible(false);
    pmPage->Items()->Add(i);
    return i;
  };
  pmiResearchDO = research("pmiResearchDO");
  pmiResearchDO->OnClick = [this](TObject*) { pmiResearchDOClick(); };
  // A submenu of the research services, filled as the page menu opens.
  pmiResearchWeb = research("pmiResearchWeb");
  add(nullptr);
  add(actSearchBegin);
  add(actZoomIn);
  add(actZoomOut);
  add(actZoomReset);
  add(actPrint);
  add(actPrintToPDF);
  add(actShowSource);
  add(actDevTools);
  add(actInspect);
  add(actToggleFullScreen);
  // These builders attach actions made above, so they come after them. The zoom menu is last, and
  // the null tests on brZoomSpin elsewhere cover the time before it exists.
  BuildAddressMenus();
  BuildGridCommands();
  BuildPageButtons();
  BuildZoomMenu();
  // Hidden until Find... swaps them in. UpdateCommands changes whether they are enabled but not
  // whether they show, so this choice lasts.
  actSearchNext->SetVisible(false);
  actSearchPrev->SetVisible(false);
  actSearchHide->SetVisible(false);
}

// Collects the state of tab, engine, settings, clipboard and sign-in into one record, lets
// PageCommandStates decide, and writes the answers to the actions. Commands with a target in their
// hint, the grid's commands and the bar's buttons follow, since they depend on hints or on actions
// already set.
void TWebBrowser::UpdateCommands() {
  TPageCommandInputs in;
  in.TabCount = Form.TabCount();
  in.MaxTabs = Form.MaxTabs;
  TBrowserControl* b = CurrentBrowser();
  TWBData* tab = TabData(Form.CurrentTab);
  in.CurrentIsWebPage = b != nullptr;
  if (b != nullptr && tab != nullptr) {
    // Copied into the tab's own data, which thus holds the engine's latest answer as well as the
    // inputs record.
    tab->CanGoBack = b->CanGoBack();
    tab->CanGoForward = b->CanGoForward();
    // Set by the navigation before the engine starts; cleared by the end,
    // the failure or the stop of the load.
    if (b->IsLoading()) tab->Loading = true;
    in.Loading = tab->Loading;
    in.CanGoBack = tab->CanGoBack;
    in.CanGoForward = tab->CanGoForward;
    // Taken from the engine each time, so tools closed in some other way than by the command no
    // longer count as shown.
    tab->DevToolsShown = b->HasDevTools();
  }
  in.DeveloperToolsSetting = dm == nullptr || dm->Settings.Browser_ShowBrowserDeveloperTools;
  in.FullScreenAllowed = FullScreen.Allowed;
  in.FullScreen = FullScreen.FullScreen;
  in.FindText = edSearch->Text();
  in.AddressText = Form.edURL->Text();
  // The text is fetched only when the clipboard reports some; otherwise an empty string stands for
  // nothing to paste.
  in.ClipboardText = ClipboardHasText() ? Clipboard()->AsText() : WideString();
  in.DatabaseOpen = dm != nullptr && dm->DatabaseOpen();
  in.EditBookmarksRight = dm != nullptr && dm->SignInState().SignedIn && dm->SignInState().HasRight(RightEditBookmarks);
  in.CurrentBookmarkId = CurrentBookmarkId;
  const TPageCommandStates s = PageCommandStates(in);
  // SetVisible is false for actions that stay put or whose visibility is set elsewhere, such as
  // Find Next, which the find commands show and hide.
  auto apply = [](TAction* A, const TPageCommandState& S, bool SetVisible) {
    A->SetEnabled(S.Enabled);
    A->SetChecked(S.Checked);
    if (SetVisible) A->SetVisible(S.Visible);
  };
  apply(actBack, s.Back, false);
  apply(actForward, s.Forward, false);
  apply(actRefresh, s.Refresh, true);
  apply(actStop, s.Stop, true);
  apply(actHome, s.Home, true);
  apply(actSearchBegin, s.SearchBegin, false);
  apply(actSearchNext, s.SearchNext, false);
  apply(actSearchPrev, s.SearchPrev, false);
  apply(actZoomIn, s.ZoomIn, false);
  apply(actZoomOut, s.ZoomOut, false);
  apply(actZoomReset, s.ZoomReset, true);
  if (brZoomSpin != nullptr) {
    brZoomSpin->SetEnabled(actZoomReset->Enabled());
    brZoomSpin->SetVisible(actZoomReset->Visible());
  }
  apply(actPrint, s.Print, true);
  apply(actPrintToPDF, s.PrintToPDF, true);
  apply(actShowSource, s.ShowSource, true);
  TPageCommandState dev = s.DevTools;
  // The inputs do not say whether the tools are open, so the check mark is filled in here from the
  // tab before the state is applied.
  dev.Checked = tab != nullptr && b != nullptr && tab->DevToolsShown;
  apply(actDevTools, dev, true);
  apply(actToggleFullScreen, s.ToggleFullScreen, true);
  apply(actSelectAll, s.SelectAll, true);
  apply(actSelectAllCopy, s.SelectAllCopy, true);
  apply(actPasteGo, s.PasteGo, false);
  apply(actOpenInExternalBrowser, s.OpenInExternalBrowser, false);
  apply(actURLBookmark, s.URLBookmark, false);
  actURLBookmark->SetImageIndex(s.URLBookmarkImage);
  apply(actURLStatus, s.URLStatus, false);
  // "Go" shows while the address box has the focus, usable with a text.
  actGo->SetVisible(Form.edURL->Focused());
  actGo->SetEnabled(actGo->Visible() && !Trim(Form.edURL->Text()).empty());
  Form.tbiurlstatus->SetEnabled(actURLStatus->Enabled());
  // A command whose target is empty is hidden and disabled.
  for (TAction* a : {actOpenLinkNewTab, actOpenInThisTab, actCopyLinkLocation, actBookmarkThisLink, actSaveImageAs}) {
    a->SetEnabled(!a->Hint().empty());
    a->SetVisible(!a->Hint().empty());
  }
  actBlockServerContent->SetEnabled(!actBlockServerContent->Hint().empty());
  actBlockServerContent->SetVisible(!actBlockServerContent->Hint().empty());
  // The link in a new window reads the link target of the tab command.
  actOpenNewWindow->SetEnabled(!actOpenLinkNewTab->Hint().empty());
  actOpenNewWindow->SetVisible(!actOpenLinkNewTab->Hint().empty());
  const bool inspect = b != nullptr && dm != nullptr && dm->Settings.Browser_ShowBrowserDeveloperTools;
  actInspect->SetEnabled(inspect);
  actInspect->SetVisible(inspect);
  UpdateGridCommands();
  UpdatePageButtons();
}

// ---- tabs ---------------------------------------------------------------------------

TWBData* TWebBrowser::TabData(Integer Index) const {
  // An index out of range gives nullptr, including the -1 that TabOfBrowser returns. The pointer
  // is borrowed; the tab list owns the data.
  if (Index < 0 || Index >= Form.TabCount()) return nullptr;
  return Form.TabList[static_cast<size_t>(Index)].get();
}

// Gives nullptr for a tab that has no browser yet, and does not add an entry as the map's []
// would. The const_cast lets callers change the page's AskedThisLoad through this const method.
TWebBrowser::TTabPage* TWebBrowser::PageOf(Integer Index) const {
  TWBData* tab = TabData(Index);
  if (tab == nullptr) return nullptr;
  auto it = FPages.find(tab);
  return it == FPages.end() ? nullptr : const_cast<TTabPage*>(&it->second);
}

TBrowserControl* TWebBrowser::TabBrowser(Integer Index) const {
  TTabPage* page = PageOf(Index);
  return page == nullptr ? nullptr : page->Browser.get();
}

// Gives nullptr for a tab of another kind even if it still has a browser from an earlier page, so
// page commands do not act on a control that is hidden.
TBrowserControl* TWebBrowser::CurrentBrowser() const {
  TWBData* tab = TabData(Form.CurrentTab);
  if (tab == nullptr || tab->Kind != TabKindWebPage) return nullptr;
  return TabBrowser(Form.CurrentTab);
}

// Maps an engine event back to its tab. The -1 for a closing form or an unknown control is what
// the event handlers test first, so late events change nothing.
Integer TWebBrowser::TabOfBrowser(const TBrowserControl* Browser) const {
  if (Browser == nullptr || Form.Closing) return -1;
  for (Integer i = 0; i < Form.TabCount(); ++i)
    if (TabBrowser(i) == Browser) return i;
  return -1;
}

// Makes the tab's browser once and answers true when one is there, so each later navigation reuses
// it. False means the tab has none, either because the engine is not ready or because creating it
// failed.
bool TWebBrowser::CreateTabBrowser(Integer Index) {
  TWBData* tab = TabData(Index);
  if (tab == nullptr) return false;
  if (TabBrowser(Index) != nullptr) return true;
  // Without the engine (a test of the window alone) a web tab stays blank.
  if (!BrowserEnginePrepared()) return false;
  SetBusyCursor(true);
  try {
    std::unique_ptr<TBrowserControl> browser = std::make_unique<TPageBrowserControl>(nullptr);
    browser->SetParent(Form.PanelBrowserBody);
    browser->SetBounds(0, 0, Form.PanelBrowserBody->ClientWidth(), Form.PanelBrowserBody->ClientHeight());
    browser->SetAlign(alClient);
    browser->SetTabStop(true);
    // Shown when its tab is activated; a tab loaded behind stays hidden.
    browser->SetVisible(false);
    tab->FaviconIndex = -1;
    BindEvents(*browser);
    // Stored only when it is fully set up. If a step before this throws, the local pointer frees
    // the control and the tab gets no half-made browser.
    FPages[tab].Browser = std::move(browser);
  } catch (const std::exception&) {
    // The tab stays without a browser: it shows nothing.
  }
  // Reached after success and after a caught failure alike, so the busy cursor does not stay on.
  SetBusyCursor(false);
  return TabBrowser(Index) != nullptr;
}

// Connects a new browser to the handlers of this object. Each handler receives the sender, so one
// set serves all tabs, and TabOfBrowser finds the tab at the time of the event rather than by an
// index fixed here, which would go stale when tabs close.
void TWebBrowser::BindEvents(TBrowserControl& B) {
  B.OnAddressChange = [this](TBrowserControl* S, const AnsiString& U) { ChromiumObjAddressChange(S, U); };
  B.OnTitleChange = [this](TBrowserControl* S, const WideString& T) { ChromiumObjTitleChange(S, T); };
  B.OnLoadStart = [this](TBrowserControl* S) { ChromiumObjLoadStart(S); };
  B.OnLoadEnd = [this](TBrowserControl* S) { ChromiumObjLoadEnd(S); };
  B.OnLoadError = [this](TBrowserControl* S, Integer C, const WideString& T, const AnsiString& U) {
    ChromiumObjLoadError(S, C, T, U);
  };
  B.OnBeforePopup = [this](TBrowserControl* S, const AnsiString& U, bool G, bool N) {
    ChromiumObjBeforePopup(S, U, G, N);
  };
  B.OnBeforeResourceLoad = [this](TBrowserControl* S, TBrowserRequest& R) { ChromiumObjBeforeResourceLoad(S, R); };
  B.OnBeforeContextMenu = [this](TBrowserControl* S, const TBrowserContextMenu& M) {
    ChromiumObjBeforeContextMenu(S, M);
  };
  B.OnCertificateError = [this](TBrowserControl* S, Integer C, const AnsiString& U) {
    ChromiumObjCertificateError(S, C, U);
  };
  B.OnBeforeDownload = [this](TBrowserControl* S, const TBrowserDownloadItem& I, const WideString& N,
                              WideString& P) { ChromiumObjBeforeDownload(S, I, N, P); };
  B.OnDownloadUpdated = [this](TBrowserControl* S, const TBrowserDownloadItem& I, bool& C) {
    ChromiumObjDownloadUpdated(S, I, C);
  };
  B.OnFindResult = [this](TBrowserControl* S, Integer C) { ChromiumObjFindResult(S, C); };
  B.OnStatusMessage = [this](TBrowserControl* S, const WideString& T) { ChromiumObjStatusMessage(S, T); };
  B.OnFullScreenModeChange = [this](TBrowserControl* S, bool On) { ChromiumObjFullScreenModeChange(S, On); };
}

void TWebBrowser::NavigateTab(Integer Index) {
  TWBData* tab = TabData(Index);
  if (tab == nullptr || Form.Closing) return;
  // Set before the engine starts, so the tab counts as loading from the moment it is asked to
  // navigate.
  tab->Loading = true;
  // A new navigation may ask once more about opening an outside link. A tab without a browser has
  // no page entry yet, and nothing to reset.
  if (TTabPage* page = PageOf(Index)) page->AskedThisLoad = false;
  if (!CreateTabBrowser(Index)) return;
  const WideString text = UTF8Decode(tab->URL);
  const WideString search = dm != nullptr ? dm->Settings.DefaultSearchEngine_URL : WideString();
  const bool https = dm != nullptr && dm->Settings.AlwaysEnforceHTTPS;
  try {
    // The tab's URL may be text typed by the user; ResolveWebText gets the search address and the
    // https setting to turn it into what is loaded.
    TabBrowser(Index)->LoadURL(ResolveWebText(text, search, https));
  } catch (const Exception&) {
    // The tab keeps its address and shows what the engine shows.
  }
}

// Waits in two steps, first until loading ends or the time is up, then about 300 ms more while a
// browser is in front. A limit of 2000 can therefore take about 2300 ms. Messages run throughout,
// so other handlers may run during the call.
void TWebBrowser::WaitForCurrentPage(Cardinal TimeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  // Looks up the tab and browser on each pass, because messages handled while waiting may close or
  // switch the tab. Both the tab's flag and the engine must say that loading is over.
  auto loading = [this] {
    TWBData* tab = TabData(Form.CurrentTab);
    TBrowserControl* b = CurrentBrowser();
    return tab != nullptr && b != nullptr && (tab->Loading || b->IsLoading());
  };
  while (loading() && std::chrono::steady_clock::now() < end) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The page paints its first frame a moment after it loaded.
  const auto painted = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (CurrentBrowser() != nullptr && std::chrono::steady_clock::now() < painted) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Shows the browser of the given tab and hides those of all others. If that tab is not a web page,
// or the index is out of range, no browser is shown.
void TWebBrowser::TabActivated(Integer Index) {
  const TWBData* current = TabData(Index);
  for (Integer i = 0; i < Form.TabCount(); ++i) {
    TBrowserControl* b = TabBrowser(i);
    if (b == nullptr) continue;
    const bool shown = i == Index && current != nullptr && current->Kind == TabKindWebPage;
    b->SetVisible(shown);
    if (shown) b->BringToFront();
  }
}

// Has to run while the tab is still in the form's list, because its data is the key to its page. A
// tab that never had a browser needs nothing here.
void TWebBrowser::TabClosing(Integer Index) {
  TWBData* tab = TabData(Index);
  if (tab == nullptr) return;
  auto it = FPages.find(tab);
  if (it == FPages.end()) return;
  if (it->second.Browser != nullptr && it->second.Browser->HasDevTools()) {
    it->second.Browser->CloseDevTools();
    DevToolsPanel->Hide();
  }
  // Destroys the tab's browser, so its developer's tools are closed before this.
  FPages.erase(it);
}

// ---- engine events --------------------------------------------------------------------

void TWebBrowser::ChromiumObjAddressChange(TBrowserControl* Sender, const AnsiString& URL) {
  // Handlers of this kind stop when the sender belongs to no open tab, which also makes the
  // TabData pointer below valid to dereference.
  const Integer i = TabOfBrowser(Sender);
  if (i < 0) return;
  TWBData& tab = *TabData(i);
  tab.URL = URL;
  // A page loading in a background tab updates its own data but must not replace the address the
  // user sees.
  if (i == Form.CurrentTab) {
    Form.SettingURLText = true;
    Form.edURL->SetText(Wide(URL));
    Form.SettingURLText = false;
  }
  // A redirect or an enforced https changes what the frame should say.
  ShowTabSecurity(tab);
  CountBookmarkVisit(URL);
  Form.brTabs->Invalidate();
}

// Compares the whole address as stored, so a bookmark that differs by a trailing slash is not
// found. The first match is returned, or -1 for none. dm must be set and its database open, which
// the callers check.
Integer TWebBrowser::BookmarkIdOf(const WideString& URL) const {
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT id FROM Bookmarks WHERE URL = :url;");
  query.ParamByName("url")->SetAsWideString(URL);
  query.Open();
  return query.GetEof() ? -1 : query.GetInteger("id");
}

// Finds the bookmark of an address, remembers its id and raises its visit count, held in flag3: a
// stored 4 becomes 5, with the time of the visit. An address without a bookmark leaves
// CurrentBookmarkId at 0.
void TWebBrowser::CountBookmarkVisit(const AnsiString& URL) {
  CurrentBookmarkId = 0;
  if (!BookmarkableURL(Wide(URL)) || dm == nullptr || !dm->DatabaseOpen()) return;
  dm->StartTransaction();
  try {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT id, flag3 FROM Bookmarks WHERE URL = :url;");
    query.ParamByName("url")->SetAsWideString(Wide(URL));
    query.Open();
    if (!query.GetEof()) {
      CurrentBookmarkId = query.GetInteger("id");
      const Integer visits = query.GetInteger("flag3");
      // The values needed are already copied, so the reading query is closed before the same row
      // is updated.
      query.Close();
      TPlixDBQuery update(&dm->VxOrg());
      update.SetDatabaseName(dm->VxOrg().DatabaseName());
      update.GetSQL().SetText(u"UPDATE Bookmarks SET flag3 = :visits, LastVisit = :now WHERE id = :id;");
      update.ParamByName("visits")->SetAsInteger(visits + 1);
      update.ParamByName("now")->SetAsDateTime(Now());
      update.ParamByName("id")->SetAsInteger(CurrentBookmarkId);
      update.ExecSQL();
    }
    dm->CommitTransaction();
  } catch (const std::exception&) {
    // A failed count is undone and dropped, because it must not disturb the page that is loading.
    dm->RollbackTransaction();
  }
}

void TWebBrowser::ChromiumObjTitleChange(TBrowserControl* Sender, const WideString& Title) {
  const Integer i = TabOfBrowser(Sender);
  if (i < 0) return;
  TWBData& tab = *TabData(i);
  tab.Title = Title;
  // The window's caption and the holder above the tabs follow the front tab; a background tab just
  // keeps its title for later.
  if (i == Form.CurrentTab) {
    Form.PanHolder->SetCaption(WideString(18, u' ') + Title);
    Form.SetCaption(Title + u" - Vellumix");
  }
  if (tab.Kind < 0) Form.brTabs->SetTabCaption(i, Title);
  Form.brTabs->Invalidate();
}

void TWebBrowser::ChromiumObjLoadStart(TBrowserControl* Sender) {
  const Integer i = TabOfBrowser(Sender);
  if (i < 0) return;
  TWBData& tab = *TabData(i);
  tab.Loading = true;
  // A tab that showed something else becomes a web page here, which is what makes CurrentBrowser
  // return its control.
  tab.Kind = TabKindWebPage;
  // Each load has its own single question about outside links, including loads the page starts
  // itself without NavigateTab.
  if (TTabPage* page = PageOf(i)) page->AskedThisLoad = false;
  Form.edURL->SetColor(ThemeWindow);
  TimerBrowserStatus->SetEnabled(true);
  Form.brTabs->Invalidate();
}

void TWebBrowser::ChromiumObjLoadEnd(TBrowserControl* Sender) {
  const Integer i = TabOfBrowser(Sender);
  if (i < 0) return;
  TWBData& tab = *TabData(i);
  tab.Loading = false;
  // The front tab is activated again now that its page is there. The history entry below is
  // written for background tabs as well.
  if (i == Form.CurrentTab) Form.ActivateTab(Form.CurrentTab);
  if (dm != nullptr) dm->AddWebHistoryVisit(Wide(tab.URL), tab.Title);
  Form.brTabs->Invalidate();
}

void TWebBrowser::ChromiumObjLoadError(TBrowserControl* Sender, Integer Code, const WideString& Text,
                                       const AnsiString& URL) {
  const Integer i = TabOfBrowser(Sender);
  if (i < 0) return;
  TabData(i)->Loading = false;
  // Code -3 is Chromium's aborted load, as when a load is stopped or another replaces it. It ends
  // the loading state but must not cover the page with an error.
  if (Code == -3) return;
  Sender->LoadErrorPage(ErrorPageHtml(Code, Text, URL));
}

void TWebBrowser::ChromiumObjBeforePopup(TBrowserControl* Sender, const AnsiString& URL, bool UserGesture,
                                         bool NewTab) {
  if (TabOfBrowser(Sender) < 0) return;
  PopupURL = URL;
  // Without a data module the mode is 1, the same value that Never Allow stores below, so both
  // cases are judged alike.
  const Integer mode = dm != nullptr ? dm->Settings.Browser_PopupNewPageMode : 1;
  // A tab the user asked for (a middle click) comes with a gesture too;
  // a script's window.open asks for a tab as well, without one.
  (void)NewTab;
  switch (PopupPolicy(UserGesture, GetKeyState(VK_SHIFT) < 0, mode)) {
    case TPopupAnswer::NewTab:
      Form.AddTab(PopupURL, false, WideString());
      return;
    case TPopupAnswer::Ask: {
      // The answer 6 opens the tab and 7 is Never Allow, which changes the setting for later
      // popups too. Cancel drops this one popup and leaves the setting alone.
      const TModalResult answer = AskYesNoCancel(mkConfirmation, PopupQuestion(URL), AnsiString(),
                                                 u"&Open New Page Tab", u"&Never Allow", u"&Cancel");
      if (answer == 6)
        Form.AddTab(PopupURL, false, WideString());
      else if (answer == 7 && dm != nullptr)
        dm->Settings.Browser_PopupNewPageMode = 1;
      return;
    }
    case TPopupAnswer::Block:
      return;
  }
}

void TWebBrowser::ChromiumObjBeforeResourceLoad(TBrowserControl* Sender, TBrowserRequest& Request) {
  const Integer i = TabOfBrowser(Sender);
  if (i < 0 || dm == nullptr) return;
  TWBData& tab = *TabData(i);
  // Gives the filter the settings, the list of blocked servers and a way to act, so that it needs
  // no knowledge of tabs or windows. The two security pointers lead into the tab itself: what the
  // filter finds there stays with the tab.
  TResourceFilterContext c;
  c.AlwaysEnforceHTTPS = dm->Settings.AlwaysEnforceHTTPS;
  c.BlockAdverts = dm->Settings.BlockAdvertsInBrowser;
  c.EnableDNT = dm->Settings.EnableDNT;
  c.UseMessages = dm->Settings.UseMessages;
  c.AdServers = &dm->AdServers;
  c.TabURL = tab.URL;
  c.SecurityProblem = &tab.SecurityProblem;
  c.SecurityText = &tab.SecurityText;
  c.IsEmailAddressText = [](const AnsiString& U) { return IsEmailAddress(U); };
  // The deferred calls below keep this number instead of the form, so they hold no pointer to a
  // window that may close before they run.
  const Integer window = Form.WindowNumber();
  c.ExecuteLinkURL = [window](const AnsiString& U) { return dm != nullptr && dm->ExecuteLinkURL(U, window); };
  // Opening a mail window is put off through Defer rather than done inside the engine's request
  // event. The address is copied, since the caller's string may be gone by then.
  c.ComposeTo = [Sender](const AnsiString& Address) {
    Sender->Defer([Address] {
      if (dm != nullptr) dm->ComposeNewMail(WideString(), UTF8Decode(Address), WideString());
    });
  };
  c.OpenLink = [Sender, window](const AnsiString& U) {
    Sender->Defer([U, window] {
      if (dm != nullptr) dm->OpenLink(U, window, false);
    });
  };
  c.AskToOpen = [this, Sender, window](const AnsiString& U) {
    const Integer tab = TabOfBrowser(Sender);
    TTabPage* page = PageOf(tab);
    // A page can request outside links again and again; the mark allows one question for each
    // load, whatever the answer. It is set before the question is deferred, so a second request in
    // the meantime is dropped.
    if (page == nullptr || page->AskedThisLoad) return;
    page->AskedThisLoad = true;
    Sender->Defer([U, window] {
      if (AskQuestion(mkConfirmation, u"This web page wants Vellumix to open:\r\n\r\n" + UTF8Decode(U), AnsiString(),
                      u"&Allow", u"&Cancel") == 6 &&
          dm != nullptr)
        dm->ExecuteLinkURL(U, window);
    });
  };
  // Holds the tab by reference, which is sound because the context lives no longer than this
  // handler and the filter is called directly below.
  c.MarkInsecure = [this, &tab] {
    tbtSSLstatus->SetHint(tab.SecurityText);
    ShowTabSecurity(tab);
  };
  FilterResourceRequest(Request, c);
}

void TWebBrowser::ChromiumObjBeforeContextMenu(TBrowserControl* Sender, const TBrowserContextMenu& Menu) {
  if (TabOfBrowser(Sender) < 0) return;
  // Decides from the click's details and the clipboard what the menu offers. The results go into
  // hints, captions and visibility first; UpdateCommands then turns the hints into states, and
  // only after that does the menu open.
  const TPageMenuState s = PageMenuState(Menu, ClipboardHasText());
  actSaveImageAs->SetHint(Wide(s.SaveImageHint));
  actBlockServerContent->SetHint(Wide(s.BlockContentHint));
  actBlockServerContent->SetCaption(s.BlockContentCaption);
  for (TAction* a : {actOpenLinkNewTab, actCopyLinkLocation, actOpenInThisTab, actBookmarkThisLink})
    a->SetHint(Wide(s.LinkHint));
  // UpdateCommands does not touch Cut, Copy and Paste, so the visibility set here holds when the
  // menu appears.
  actCut->SetVisible(s.CutVisible);
  actCopy->SetVisible(s.CopyVisible);
  actPaste->SetVisible(s.PasteVisible);
  // A phrase is typed into the field, not pasted, so an editable field
  // is all it needs.
  pmiPasteFrom->SetVisible(Menu.IsEditable);
  // The phrases are fetched again for each menu on an editable field, so changes to them show up
  // without a restart.
  if (Menu.IsEditable) SpTBXSubmenuItem14Popup();
  actSelectAll->SetVisible(false);
  actCopyPasteGo->SetVisible(s.CopyPasteGoVisible);
  actCreateDocumentsNoteFromContent->SetVisible(s.CreateDocumentVisible);
  // An empty selection keeps the earlier text, which the new-document command clears once it has
  // used it.
  if (!s.SelectionText.empty()) SelectionText = s.SelectionText;
  pmiResearchDO->SetVisible(s.ResearchVisible && ResearchInProgramAllowed());
  pmiResearchWeb->SetVisible(s.ResearchVisible);
  if (s.ResearchVisible) {
    pmiResearchDO->SetHint(s.ResearchHint);
    pmiResearchWeb->SetHint(s.ResearchHint);
    pmiResearchDO->SetCaption(s.ResearchDOCaption);
    pmiResearchWeb->SetCaption(s.ResearchWebCaption);
    pmiResearchWebPopup();
  }
  // Has to follow the hints set above: a link, image or block command with an empty hint is hidden
  // by it.
  UpdateCommands();
  ShowPageMenu();
}

void TWebBrowser::ShowPageMenu() {
  const TPoint p = GetCursorPos();
  pmPage->Popup(p.X, p.Y);
}

void TWebBrowser::ChromiumObjCertificateError(TBrowserControl* Sender, Integer Code, const AnsiString&) {
  const Integer i = TabOfBrowser(Sender);
  if (i < 0) return;
  TWBData& tab = *TabData(i);
  // The tab's flag and text are set before ShowTabSecurity, which passes the tab on to be shown. A
  // background tab keeps them until it is activated.
  tab.SecurityProblem = true;
  const WideString caption = u"Certificate Error: " + NetErrorText(Code) + u" : ";
  tab.SecurityText = caption;
  tbtSSLstatus->SetHint(u"(" + Wide(IntToStr(Code)) + u") ");
  ShowTabSecurity(tab);
}

void TWebBrowser::ShowTabSecurity(const TWBData& Tab) {
  // Only the tab in front owns the address bar; the others show theirs
  // when they are activated.
  if (TabData(Form.CurrentTab) != &Tab) return;
  Form.ShowSecurity(Tab);
}

// Gives the engine its target through Path. A path built from the download folder, the suggested
// name and a fallback folder is used as it is when there is no dialog; otherwise it presets the
// dialog, and a cancelled dialog leaves Path empty.
void TWebBrowser::ChromiumObjBeforeDownload(TBrowserControl*, const TBrowserDownloadItem&,
                                            const WideString& SuggestedName, WideString& Path) {
  const WideString folder = dm != nullptr ? dm->Settings.DefaultDownloadFolder : WideString();
  Path = DownloadTargetPath(folder, SuggestedName, Wide(GetSpecialFolderPath(4)));
  // The program's own save dialog, preset to that path.
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  TSaveFileDialog& dialog = dm->SaveDialog1;
  dialog.Title = u"Vellumix  - Save as...";
  dialog.InitialFolder = Wide(ExtractFilePath(UTF8Encode(Path)));
  dialog.DefaultExtension.clear();
  dialog.Filter = u"All files (*.*)|*";
  dialog.FilterIndex = 1;
  WideString fileName = Path;
  if (!dm->Dialogs->AskSaveFile(dialog, fileName) || fileName.empty())
    Path.clear();
  else
    Path = fileName;
}

void TWebBrowser::ChromiumObjDownloadUpdated(TBrowserControl*, const TBrowserDownloadItem& Item, bool& Cancel) {
  // Passes on a click on Stop and Cancel. The flag is cleared at once, so it does not cancel the
  // next download as well.
  if (CancelDownload) {
    Cancel = true;
    CancelDownload = false;
  }
  // All texts and decisions for this report come from the item in one go; the code below puts them
  // on the bar, in the records and in the settings.
  const TDownloadBarTexts t = DownloadBarTexts(Item);
  if (Item.IsCancelled) {
    StatusBarCaption3->SetCaption(t.Caption3);
    spiDownloadLaunch->SetVisible(false);
    spiDownloadLocate->SetVisible(false);
    spiDownloadCancel->SetVisible(false);
  } else if (Item.IsInProgress) {
    spiDownloadCancel->SetVisible(t.CancelVisible);
    spiDownloadLaunch->SetVisible(t.RunVisible);
    spiDownloadLocate->SetVisible(t.LocateVisible);
    // All three items carry the path, which Run and Open Destination Folder read at the click.
    for (TMenuItem* i : {spiDownloadLaunch, spiDownloadLocate, spiDownloadCancel}) i->SetHint(Item.FullPath);
    StatusBarCaption3->SetHint(t.Hint3);
    StatusBarCaption3->SetCaption(t.Caption3);
    StatusBarCaption4->SetCaption(t.Caption4);
    labDownloadStatus1->SetCaption(t.Host);
    // Without a new speed the last one stays, so the label does not flicker or go blank between
    // measurements.
    if (t.SpeedChanged) labDownloadStatus2->SetCaption(t.Speed);
    labDownloadStatus3->SetCaption(t.Size);
    DownloadStatusBar->Show();
    DownloadStatusBar->BringToFront();
  }
  // Each report sets the countdown anew, so a running download keeps its bar; StatusTimer hides it
  // when reports have stopped for that many ticks.
  FDownloadCountdown = t.Countdown;
  DownloadStatusBar->SetTag(t.Countdown);
  if (t.Record && dm != nullptr)
    dm->SaveDownloadRecord(static_cast<Integer>(Item.Id), Item.StartTime, Now(),
                           static_cast<Integer>(Item.ReceivedBytes), static_cast<Integer>(Item.TotalBytes),
                           static_cast<Integer>(Item.CurrentSpeed), 0, 0, t.RecordComplete, t.RecordCancelled,
                           Item.FullPath, Wide(Item.URL));
  if (t.Finished && dm != nullptr) {
    // The folder the user really saved to becomes the preset for the next download.
    dm->Settings.DefaultDownloadFolder = Wide(ExtractFilePath(UTF8Encode(Item.FullPath)));
    if (t.OfferICalendar && dm->CommandWindows != nullptr &&
        AskQuestion(mkConfirmation,
                    Item.FullPath + u"\r\n\r\nWould you like to import this iCalendar file into your Calendar?",
                    AnsiString(), u"&OK", u"&Cancel") == 6)
      dm->CommandWindows->ShowImportExportWizard(ImportICalendarStep, Item.FullPath);
  }
}

void TWebBrowser::ChromiumObjFindResult(TBrowserControl* Sender, Integer Count) {
  if (TabOfBrowser(Sender) < 0) return;
  ShowStatus(u"Found " + Wide(IntToStr(Count)), StatusTicks);
}

void TWebBrowser::ChromiumObjStatusMessage(TBrowserControl* Sender, const WideString& Text) {
  if (TabOfBrowser(Sender) < 0) return;
  // Page text can be of any length, so it is cut to 200 characters. The bar ignores blank text and
  // keeps its last message, while the main window receives blank text too and so has its own
  // cleared.
  const WideString cut = Text.substr(0, 200);
  const WideString shown = Trim(cut);
  if (!shown.empty()) ShowStatus(shown, StatusTicks);
  if (SmallMain != nullptr) SmallMain->SetStatusText(cut);
}

void TWebBrowser::ChromiumObjFullScreenModeChange(TBrowserControl* Sender, bool On) {
  if (TabOfBrowser(Sender) < 0) return;
  SetFullScreen(On);
}

// Shows a message for the given number of timer ticks; a new message replaces the old one and
// starts the count again. At 100 ms a tick, 30 ticks last about 3 seconds.
void TWebBrowser::ShowStatus(const WideString& Text, Integer Ticks) {
  StatusBarCaption->SetCaption(Text);
  tbStatusBar->Show();
  tbStatusBar->BringToFront();
  FStatusCountdown = Ticks;
  tbStatusBar->SetTag(Ticks);
}

void TWebBrowser::StatusTimer() {
  // The first test stops the count at 0, so the bar is hidden once, on the step from 1 to 0, and
  // an idle timer does nothing more. The download bar below works the same way, and the tags
  // mirror both counts.
  if (FStatusCountdown > 0 && --FStatusCountdown == 0) tbStatusBar->Hide();
  tbStatusBar->SetTag(FStatusCountdown);
  if (FDownloadCountdown > 0 && --FDownloadCountdown == 0) {
    DownloadStatusBar->Hide();
    StatusBarCaption3->SetCaption(WideString());
    StatusBarCaption4->SetCaption(WideString());
  }
  DownloadStatusBar->SetTag(FDownloadCountdown);
}

// ---- page tools -------------------------------------------------------------------------

void TWebBrowser::CloseAllDevTools() {
  // Closes the tools of each tab marked as showing them and clears the mark. The panel itself is
  // left as it is; callers hide it or use it again.
  for (Integer i = Form.TabCount() - 1; i >= 0; --i) {
    TBrowserControl* b = TabBrowser(i);
    TWBData* tab = TabData(i);
    if (b == nullptr || tab == nullptr || !tab->DevToolsShown) continue;
    tab->DevToolsShown = false;
    b->CloseDevTools();
  }
}

void TWebBrowser::PanelBrowserBodyResize() {
  if (Form.Closing) return;
  Integer width = Form.PanelBrowserBody->ClientWidth();
  for (Integer i = 0; i < Form.TabCount(); ++i) {
    TBrowserControl* b = TabBrowser(i);
    if (b == nullptr) continue;
    // Only a tab with its tools open gives up room. With a body 1200 wide and a panel of 400, its
    // page gets 800 and the pages of the other tabs keep 1200.
    const bool narrowed = TabData(i)->DevToolsShown && DevToolsPanel->Visible();
    // The browser is made with alClient, which would override the bounds set next, so the
    // alignment is taken off first.
    b->SetAlign(alNone);
    b->SetBounds(0, 0, narrowed ? width - DevToolsPanel->Width() : width, Form.PanelBrowserBody->ClientHeight());
  }
}

void TWebBrowser::SetFullScreen(bool On) {
  // Records which bars are visible now; Set replaces these with the ones wanted, and they are
  // applied below.
  TFullScreenBars bars{false, Form.tbMainNavBar->Visible(), Form.PanHolder->Visible()};
  // Taken before any bar or size changes, so it is the place to return to. If Set refuses,
  // FSavedBounds keeps its earlier value.
  const TRect bounds = Form.BoundsRect();
  if (!FullScreen.Set(On, bars)) return;
  Form.tbMainNavBar->SetVisible(bars.AddressBar);
  Form.PanHolder->SetVisible(bars.Tabs);
  if (On) {
    FSavedBounds = bounds;
    Form.SetBounds(0, 0, Screen->Width(), Screen->Height());
    // At 100 ms a tick, the hint stays for about 10 seconds.
    ShowStatus(FullScreenHint, 100);
  } else {
    Form.SetWindowState(wsNormal);
    // The saved rectangle holds edges, while SetBounds takes a width and a height: Left 100 and
    // Right 900 give a width of 800.
    Form.SetBounds(FSavedBounds.Left, FSavedBounds.Top, FSavedBounds.Right - FSavedBounds.Left,
                   FSavedBounds.Bottom - FSavedBounds.Top);
  }
}

void TWebBrowser::SaveImageAs() {
  const WideString url = actSaveImageAs->Hint();
  if (url.empty() || dm == nullptr || dm->Dialogs == nullptr) return;
  TSaveFileDialog& dialog = dm->SaveDialog1;
  dialog.Title = u"Vellumix  - Save as...";
  // The last part of the image's address is offered as the file name; the user may change it or
  // cancel.
  WideString fileName = Wide(URLLastPart(UTF8Encode(url)));
  if (!dm->Dialogs->AskSaveFile(dialog, fileName) || fileName.empty()) return;
  StartDownloader(url, fileName);
}

void TWebBrowser::BlockServerContent() {
  if (dm == nullptr) return;
  // An empty host means there is nothing to add, judged from the hint and the list of servers
  // already blocked.
  const AnsiString host = HostToBlock(UTF8Encode(actBlockServerContent->Hint()), dm->AdServers);
  if (host.empty()) return;
  if (AskQuestion(mkInformation, u"Are you sure you want to block content from:\r\n\r\n" + Wide(host), AnsiString(),
                  u"&OK", u"&Cancel") != 6)
    return;
  // Requests are filtered against this same list, so the block works from the next request on; the
  // file keeps it for later runs.
  dm->AdServers.push_back(Wide(host));
  SaveTextLines(dm->Folders().DataFolder + "/adsvrslist.txt", dm->AdServers);
  // Blocking affects new requests, so content already on the page goes only when the page loads
  // again.
  if (dm->Settings.ReloadPageAfterBlockContent)
    if (TBrowserControl* b = CurrentBrowser()) b->Reload(false);
}

// ---- research ------------------------------------------------------------------

bool TWebBrowser::ResearchInProgramAllowed() const {
  // Needs an open database, a signed-in user and either one of the two search rights, and is
  // refused while mail is being received.
  return dm != nullptr && !dm->MailReceiving && dm->DatabaseOpen() && dm->SignInState().SignedIn &&
         (dm->SignInState().HasRight(RightSearchAdvancedSQL) || dm->SignInState().HasRight(RightSearchSimple));
}

void TWebBrowser::pmiResearchDOClick() {
  // Tested again at the click, because sign-in or mail receiving may have changed since the menu
  // opened.
  if (!ResearchInProgramAllowed() || pmiResearchDO->Hint().empty()) return;
  // The data module's research in the program: the search window takes the
  // words (cut to 80) and searches unless its results come as one types; a
  // program without that window says so.
  if (dm->mnurvResearchWeb == nullptr) return;
  dm->mnurvResearchWeb->SetHint(pmiResearchDO->Hint());
  dm->mnurvResearchDOClick(nullptr);
}

void TWebBrowser::pmiResearchWebPopup() {
  // The submenu is filled again each time the page menu offers research, so the old items go
  // first.
  pmiResearchWeb->Clear();
  std::vector<TResearchEntry> entries = DefaultResearchEntries();
  std::vector<WideString> lines;
  // A file that can be read replaces the built-in entries as a whole; the two lists are not
  // merged. Without one the defaults stay.
  if (dm != nullptr && LoadTextLines(dm->Folders().DataFolder + "/WebResearch.txt", lines))
    entries = ParseResearchEntries(lines);
  for (const TResearchEntry& entry : entries) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(entry.Caption);
    item->SetHint(entry.Template);
    item->SetImageIndex(33);
    item->OnClick = [this, item](TObject*) {
      // The words are read at the click and joined with the template kept in the item's own hint.
      const WideString selection = pmiResearchWeb->Hint();
      if (selection.empty()) return;
      Form.AddTab(ResearchURL(item->Hint(), selection), false, WideString());
    };
    pmiResearchWeb->Add(item);
  }
  auto* separator = new TMenuItem(nullptr);
  separator->SetCaption(u"-");
  pmiResearchWeb->Add(separator);
  auto* edit = new TMenuItem(nullptr);
  edit->SetCaption(u"Edit Research URLs");
  edit->SetTag(17);
  edit->OnClick = [edit](TObject*) {
    if (dm != nullptr) dm->smiDefaultRichTextTemplateClick(edit);
  };
  pmiResearchWeb->Add(edit);
}

// ---- phrases -------------------------------------------------------------------

namespace {

// The phrase menu's items as page menu items: each click runs the phrase
// item's own; a folder's level is filled as the data module fills it.
void MirrorPhraseMenu(TTBCustomItem* From, TMenuItem* To, Integer Depth) {
  // Emptied first, as the same menu item is filled anew for each page menu.
  To->Clear();
  for (Integer i = 0; i < From->Count(); ++i) {
    TTBCustomItem* source = From->Items(i);
    auto* item = new TMenuItem(nullptr);
    To->Add(item);
    if (source->ItemKind() == ikSeparator) {
      item->SetCaption(u"-");
      continue;
    }
    item->SetCaption(source->Caption());
    item->SetHint(source->Hint());
    item->SetImageIndex(source->ImageIndex());
    if (source->ItemKind() == ikLabel) {
      item->SetEnabled(false);
      item->SetDefault(true);
    } else if (source->HasSubmenu()) {
      // The page menu has no event for a submenu's opening: deeper levels
      // are filled with the menu, a few levels down.
      source->DoPopup();
      // The first call has depth 0 and the last allowed one depth 6, so seven levels are mirrored.
      // The limit also ends the recursion should a folder keep producing subfolders.
      if (Depth < 6) MirrorPhraseMenu(source, item, Depth + 1);
    } else {
      // The pointer leads into the phrase menu, so the copy may be used only until that menu is
      // filled again; SpTBXSubmenuItem14Popup renews both together.
      item->OnClick = [source](TObject*) { source->Click(); };
    }
  }
}

}  // namespace

// Lets the data module fill the hidden submenu, then copies it into the page menu. The order
// matters, as the mirror copies whatever the source holds at that moment.
void TWebBrowser::SpTBXSubmenuItem14Popup() {
  SpTBXSubmenuItem14->SetTag(0);
  SpTBXSubmenuItem14->SetCaption(u"Scratchpad");
  if (dm != nullptr) dm->sbmInsCommonPhrasePopup(SpTBXSubmenuItem14.get());
  MirrorPhraseMenu(SpTBXSubmenuItem14.get(), pmiPasteScratchpad, 0);
}

// ---- windows and the address box's menus --------------------------------------------

void TWebBrowser::OpenNewWindow(bool WithLink) {
  // Owned by the application rather than by this form, so the new window lives on when this one
  // closes.
  auto* window = new TBrowserWinForm(Application);
  window->Show();
  window->BringToFront();
  const WideString link = actOpenLinkNewTab->Hint();
  if (WithLink && !link.empty()) window->AddTab(UTF8Encode(link), false, WideString());
}

void TWebBrowser::BuildAddressMenus() {
  pmEditURL = new TPopupMenu(&Form);
  pmEditURL->SetName("pmEditURL");
  // Adds an entry to the address box's menu. An empty function leaves the item without a click, as
  // for separators and for an entry whose handler is set afterwards.
  auto item = [this](const char16_t* Caption, std::function<void()> Click) {
    auto* i = new TMenuItem(&Form);
    i->SetCaption(Caption);
    if (Click) i->OnClick = [Click](TObject*) { Click(); };
    pmEditURL->Items()->Add(i);
    return i;
  };
  TEdit* url = Form.edURL;
  // The box's own editing, as its keys do it.
  item(u"Cut", [url] {
    if (url->SelText().empty()) return;
    Clipboard()->SetAsText(url->SelText());
    url->SetSelText(WideString());
  });
  item(u"Copy", [url] {
    if (!url->SelText().empty()) Clipboard()->SetAsText(url->SelText());
  });
  item(u"Paste", [url] {
    if (ClipboardHasText()) url->SetSelText(Clipboard()->AsText());
  });
  item(u"-", nullptr);
  item(u"Select All", [url] { url->SelectAll(); });
  item(u"Clear", [url] { url->SetText(WideString()); });
  auto* pasteGo = new TMenuItem(&Form);
  pasteGo->SetAction(actPasteGo);
  pmEditURL->Items()->Add(pasteGo);
  item(u"-", nullptr);
  TMenuItem* research = item(u"Edit Research URLs", nullptr);
  research->SetTag(17);
  research->OnClick = [research](TObject*) {
    if (dm != nullptr) dm->smiDefaultRichTextTemplateClick(research);
  };
  // Updates the actions as the menu opens, so Paste and go reflects what the clipboard holds at
  // that time.
  pmEditURL->OnPopup = [this](TObject*) { ActionList1->UpdateActions(); };
  url->SetPopupMenu(pmEditURL);

  // The address bar's bookmarks, filled by the data module as it drops down.
  pmBookmarks = new TSpTBXPopupMenu(&Form);
  pmBookmarks->SetName("SpTBXSubmenuItem2");
  pmBookmarks->OnPopup = [this](TObject*) {
    TTBCustomItem* root = pmBookmarks->Items();
    // The window's number is handed over in the root item's help context before the data module
    // fills the menu.
    root->SetHelpContext(Form.WindowNumber());
    if (dm != nullptr) dm->sbmGoToURLsPopup(root);
  };
}

void TWebBrowser::BuildZoomMenu() {
  brsubZoom = new TSpTBXSubmenuItem(&Form);
  brsubZoom->SetName("brsubZoom");
  brsubZoom->SetCaption(u"Zoom");
  brZoomSpin = new TTBXSpinEditItem(&Form);
  brZoomSpin->SetName("brZoomSpin");
  brZoomSpin->SetEditCaption(u"Page Zoom");
  brZoomSpin->SetCaption(u"Page Zoom");
  brZoomSpin->SetEditWidth(75);
  brZoomSpin->SetImageIndex(161);
  brZoomSpin->SetValueType(evtFloat);
  brZoomSpin->SetDecimal(0);
  brZoomSpin->SetIncrement(5);
  brZoomSpin->SetMinValue(-100);
  brZoomSpin->SetMaxValue(300);
  brZoomSpin->SetValue(100);
  brZoomSpin->OnValueChange = [this](TObject*, double Value) {
    // Values written by the program come with this flag set and must not zoom the page; only the
    // user's own changes go on to the browser.
    if (Form.SettingURLText) return;
    if (TBrowserControl* b = CurrentBrowser()) {
      b->SetZoomLevel(ZoomLevelOfPercent(Value));
      ZoomSpinValue = Value;
    }
  };
  brsubZoom->Add(brZoomSpin);
  for (TAction* a : {actZoomIn, actZoomOut, actZoomReset}) {
    auto* item = new TSpTBXItem(&Form);
    item->SetAction(a);
    brsubZoom->Add(item);
  }
  brsubZoom->OnPopup = [this](TObject*) { brsubZoomPopup(); };
  // A form without this menu still gets the zoom items, just not attached, so code that uses
  // brZoomSpin needs no special case.
  if (Form.pmBrowser != nullptr) {
    Form.pmBrowser->Items()->Add(new TSpTBXSeparatorItem(&Form));
    Form.pmBrowser->Items()->Add(brsubZoom);
  }
}

// Brings the spin box up to the zoom of the page in front as the menu opens. The flag keeps that
// from being taken for a change by the user.
void TWebBrowser::brsubZoomPopup() {
  TBrowserControl* b = CurrentBrowser();
  if (b == nullptr) return;
  Form.SettingURLText = true;
  brZoomSpin->SetValue(ZoomPercent(b->ZoomLevel()));
  Form.SettingURLText = false;
}

void TWebBrowser::DropDownBookmarks() {
  // The menu opens 20 pixels below the top of the address box, converted to screen coordinates as
  // Popup needs.
  const TPoint at = Form.edURL->ClientToScreen(TPoint{0, 20});
  pmBookmarks->Popup(at.X, at.Y);
}

// ---- the bookmark cards' commands -----------------------------------------------------

void TWebBrowser::BuildGridCommands() {
  actOpenBookmarkNewTab = NewAction("actOpenBookmarkNewTab", u"Open Bookmark", [this] {
    if (dm == nullptr || !dm->DatabaseOpen() || !dm->SignInState().SignedIn) return;
    const Integer id = FocusedCardBookmarkId();
    WideString url;
    Integer folder = 0;
    // Nothing opens without a focused card or when its row has been deleted since the cards were
    // drawn.
    if (id < 0 || !ReadBookmark(id, url, folder)) return;
    // The dispatcher hands web addresses back: they open in a new tab here.
    if (!dm->ExecuteLinkURL(UTF8Encode(url), Form.WindowNumber())) Form.AddTab(UTF8Encode(url), false, WideString());
  });
  actLocateBookmark = NewAction("actLocateBookmark", u"Locate Bookmark", [this] {
    if (dm == nullptr || !dm->DatabaseOpen() || !dm->SignInState().HasRight(RightAccessBookmarks)) return;
    const Integer id = FocusedCardBookmarkId();
    if (id < 0) return;
    WideString url;
    Integer folder = 0;
    if (!ReadBookmark(id, url, folder)) {
      if (dm->Dialogs != nullptr)
        dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                                 u"Unable to locate this URL record because it no longer exists in the database.");
      return;
    }
    dm->ExecuteLinkURL("urlbookmark://" + IntToStr(folder) + "/" + IntToStr(id), Form.WindowNumber());
  });
  // The data module's editor command: it tells of a row that is gone and
  // brings an editor already open for the bookmark to the front.
  actEditBookmark = NewAction("actEditBookmark", u"Edit Bookmark", [this] {
    if (dm == nullptr || !dm->DatabaseOpen() || !dm->SignInState().SignedIn) return;
    const Integer id = FocusedCardBookmarkId();
    if (id < 0) return;
    dm->DatabaseState.CurrentBookmarkID = id;
    dm->actEditBookmarkExecute(dm->actEditBookmark);
  });
  actSortByMostVisited = NewAction("actSortByMostVisited", u"Sort By Most Visited", [this] {
    // The order is kept on the form, and the cards are then shown anew to apply it.
    Form.BookmarkGridSortBy = BookmarkSortMostVisited;
    Form.ShowBookmarkThumbnails();
  });
  actSortByRecentlyVisited = NewAction("actSortByRecentlyVisited", u"Sort By Recently Visited", [this] {
    Form.BookmarkGridSortBy = 0;
    Form.ShowBookmarkThumbnails();
  });

  pmGrid = new TPopupMenu(&Form);
  pmGrid->SetName("pmGrid");
  // The empty pointer marks the separator. Its cast is needed because all elements of the braced
  // list must have one type.
  for (TAction* a : {actOpenBookmarkNewTab, actLocateBookmark, actEditBookmark, static_cast<TAction*>(nullptr),
                     actSortByMostVisited, actSortByRecentlyVisited}) {
    auto* i = new TMenuItem(&Form);
    if (a != nullptr)
      i->SetAction(a);
    else
      i->SetCaption(u"-");
    pmGrid->Items()->Add(i);
  }
  // Brings the commands up to date with the card selected at the moment the menu opens.
  pmGrid->OnPopup = [this](TObject*) { UpdateCommands(); };
  Form.BookmarkGrid->SetPopupMenu(pmGrid);
}

void TWebBrowser::UpdateGridCommands() {
  // The commands act on the focused card alone, so they are offered for exactly one selected card,
  // with the database open and the right to see bookmarks.
  const bool on = Form.BookmarkGrid->SelectedCount() == 1 && dm != nullptr && dm->DatabaseOpen() &&
                  dm->SignInState().HasRight(RightAccessBookmarks);
  for (TAction* a : {actOpenBookmarkNewTab, actLocateBookmark, actEditBookmark}) a->SetEnabled(on);
  actSortByMostVisited->SetChecked(Form.BookmarkGridSortBy == BookmarkSortMostVisited);
  actSortByRecentlyVisited->SetChecked(Form.BookmarkGridSortBy == 0);
}

// The card's ID is the bookmark's id in the database; -1 stands for no focused card, and callers
// treat a negative id as nothing to do.
Integer TWebBrowser::FocusedCardBookmarkId() const {
  const TcgCellObject* card = Form.BookmarkGrid->FocusedCell();
  return card == nullptr ? -1 : card->ID;
}

// Returns false for a deleted bookmark and leaves both outputs untouched. Callers must have
// checked dm and the open database.
bool TWebBrowser::ReadBookmark(Integer Id, WideString& URL, Integer& FolderId) const {
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT URL, FolderId FROM Bookmarks WHERE id = :id;");
  query.ParamByName("id")->SetAsInteger(Id);
  query.Open();
  if (query.GetEof()) return false;
  URL = query.GetWideString("URL");
  FolderId = query.GetInteger("FolderId");
  return true;
}

// ---- the address bar's page buttons ---------------------------------------------------

namespace {
// A button's width and the room the buttons take before the address box.
constexpr Integer PageButtonWidth = 26;
// Four places of 26 and a margin of 4 make 108 pixels. Four are enough for five buttons because
// Reload and Stop share one.
constexpr Integer PageButtonsRoom = 4 * PageButtonWidth + 4;

// A flat button of the address bar that shows a picture of the browser's
// image list, centred, faded while disabled; its Tag is the picture.
class TBarButton : public TSpeedButton {
public:
  // The list is borrowed and read at each paint, so it must live as long as the button; both are
  // owned by the form.
  TBarButton(TComponent* AOwner, TCustomImageList* AImages) : TSpeedButton(AOwner), Images(AImages) {}

protected:
  void Paint() override {
    TSpeedButton::Paint();
    // A picture number outside the list draws nothing, so a missing picture leaves a plain button
    // instead of an error.
    if (Images == nullptr || Tag() < 0 || Tag() >= Images->Count()) return;
    // Centres the picture: a 16-pixel image on a button of 26 by 25 is drawn at 5 and, rounded
    // down, 4.
    Images->Draw(Canvas(), (Width() - Images->Width()) / 2, (Height() - Images->Height()) / 2,
                 static_cast<Integer>(Tag()), Enabled());
  }

private:
  TCustomImageList* Images;
};
}  // namespace

// Fills the image list, makes the buttons and moves the address box aside for them. It is meant to
// run once, as each run would push the address box another 108 pixels to the right.
void TWebBrowser::BuildPageButtons() {
  // The window's own list of the program's pictures for its bar.
  ImageListBrowser = new TPlixPngImageList(&Form);
  ImageListBrowser->SetName("ImageListBrowser");
  ImageListBrowser->SetSize(16, 16);
  // Without these resources the list stays empty and the buttons appear without pictures, but
  // still work.
  if (ResourceExists("PNGICON", "BrowserBar_0000")) LoadPngIconResources(ImageListBrowser, "BrowserBar_", 10);
  auto button = [this](const AnsiString& Name, Integer Image, TAction* Action) {
    auto* b = new TBarButton(&Form, ImageListBrowser);
    b->SetName(Name);
    b->SetParent(Form.tbMainNavBar);
    b->SetFlat(true);
    // The tag selects the picture; UpdatePageButtons changes it later for the bookmark button.
    b->SetTag(Image);
    b->SetHint(Action->Caption());
    b->SetShowHint(true);
    b->OnClick = [Action](TObject*) { Action->Execute(); };
    return b;
  };
  btnBack = button("btnBack", BrowserImageBack, actBack);
  btnForward = button("btnForward", BrowserImageForward, actForward);
  btnRefresh = button("btnRefresh", BrowserImageReload, actRefresh);
  btnStop = button("btnStop", BrowserImageStop, actStop);
  btnURLBookmark = button("btnURLBookmark", actURLBookmark->ImageIndex(), actURLBookmark);
  // Placed after the address box by the bar's layout, while the box has the
  // focus.
  btnGo = button("btnGo", BrowserImageGo, actGo);
  btnGo->SetVisible(false);
  // The address box, its status picture and text make room on the left.
  for (TControl* c : {static_cast<TControl*>(Form.edURLFrame), static_cast<TControl*>(Form.tbiurlstatus),
                      static_cast<TControl*>(Form.tbtSSLstatus)})
    c->SetLeft(c->Left() + PageButtonsRoom);
  UpdatePageButtons();
  Form.tbMainNavBarResize();
}

// Copies the actions' states to the buttons and lays them out again. UpdateCommands calls it last,
// once the actions have their new states.
void TWebBrowser::UpdatePageButtons() {
  auto follow = [](TSpeedButton* B, TAction* A) {
    B->SetEnabled(A->Enabled());
    B->SetVisible(A->Visible());
  };
  follow(btnBack, actBack);
  follow(btnForward, actForward);
  follow(btnRefresh, actRefresh);
  follow(btnStop, actStop);
  follow(btnURLBookmark, actURLBookmark);
  // Only the enabled state is copied; showing and placing this button is left to the bar's layout.
  btnGo->SetEnabled(actGo->Enabled());
  // Reload and Stop share a place: only one is shown at a time.
  Integer x = 2;
  // Visible buttons are packed from the left: Back at 2, Forward at 28, then Reload or Stop at 54.
  // A hidden one takes no room, so the shared place needs no special handling.
  for (TSpeedButton* b : {btnBack, btnForward, btnRefresh, btnStop}) {
    if (!b->Visible()) continue;
    b->SetBounds(x, 3, PageButtonWidth, 25);
    x += PageButtonWidth;
  }
  // Has a fixed place at 80, the fourth one, so it does not move when Reload and Stop change over.
  // It ends at 106, within the 108 pixels kept free.
  btnURLBookmark->SetBounds(2 + 3 * PageButtonWidth, 3, PageButtonWidth, 25);
  // A filled star for an address that is a bookmark already.
  if (btnURLBookmark->Tag() != actURLBookmark->ImageIndex()) {
    // Changing the tag does not redraw a control, so the button is invalidated as well. The
    // comparison above avoids a repaint at each idle update.
    btnURLBookmark->SetTag(actURLBookmark->ImageIndex());
    btnURLBookmark->Invalidate();
  }
}
