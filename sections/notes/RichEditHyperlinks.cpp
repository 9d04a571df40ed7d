/*
 * Finds, marks, lists and launches the hyperlinks of one rich text editor. A detection run first
 * removes the automatic link marks and then, unless only clearing was asked for, scans the text
 * again, with URLScanEvent supplying the style of each change. The link list is a flat copy in
 * FRows, and its tree nodes hold row numbers that stay valid until the next refresh. Clicks, list
 * commands, the shortcut and the dialog's launch button all end in LaunchHyperlinkTarget, which
 * asks the user before it opens commands and local files. Collect and SelectNthHyperlink must walk
 * the document in the same order, because a list position is turned back into a link by counting.
 */
#include "sections/notes/RichEditHyperlinks.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVEditCommands.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/URLScan.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Kernel.h"
#include "platform/rtl/Numbers.h"
#include "sections/notes/uBaseRichEditForm.h"
#include "sections/notes/uRichHyperlinkForm.h"

namespace {

// Milliseconds a detection run may take before ScanURLandMails turns automatic detection off; it
// is not a wait before the run.
constexpr Cardinal kDetectionDelay = 2000;
constexpr Integer kLaunchBrowserTarget = 1001;

// Ignores case by searching an upper-case copy and erasing at the same position in the text
// itself, which relies on upper-casing keeping the length. Each pass starts from the front again,
// so a marker formed by a removal goes too: "mamailto:ilto:x" ends as "x". Marker must not be
// empty, since an empty one is found at 0 every time and the loop would not end.
WideString RemoveEvery(WideString Text, const WideString& Marker) {
  const WideString upperMarker = WideUpperCase(Marker);
  for (;;) {
    const std::size_t at = WideUpperCase(Text).find(upperMarker);
    if (at == WideString::npos) return Text;
    Text.erase(at, Marker.size());
  }
}

// Cuts at the first colon, so "a:b:c" gives "a"; a text without a colon comes back whole.
WideString BeforeColon(const WideString& Text) {
  const std::size_t colon = Text.find(u':');
  return colon == WideString::npos ? Text : Text.substr(0, colon);
}

WideString HintNumber(Integer Value) { return UTF8Decode(std::to_string(Value)); }

// Sets a flag for the length of a scope and puts back the value it had before, not plain false, so
// that an inner guard does not release an outer one. The flag must outlive the guard.
class THyperlinkBusy {
public:
  explicit THyperlinkBusy(bool& Flag) : FFlag(Flag), FWas(Flag) { FFlag = true; }
  ~THyperlinkBusy() { FFlag = FWas; }
  THyperlinkBusy(const THyperlinkBusy&) = delete;
  THyperlinkBusy& operator=(const THyperlinkBusy&) = delete;

private:
  bool& FFlag;
  bool FWas;
};

// The caret as a count of positions from the document's start (a text
// character or a whole other item each count one), so that it survives the
// scanner splitting and joining items.
Integer LinearCaret(TCustomRichViewEdit& Edit) {
  Integer startNo = 0, startOffs = 0, endNo = 0, endOffs = 0;
  Edit.GetSelectionBounds(startNo, startOffs, endNo, endOffs, true);
  TCustomRVData& data = Edit.RVData();
  // -1 stands for no usable caret, and RestoreLinearCaret does nothing with it.
  if (endNo < 0 || endNo >= data.ItemCount()) return -1;
  Integer linear = 0;
  for (Integer i = 0; i < endNo; ++i) linear += data.GetItem(i).IsText() ? data.GetItem(i).TextLength() : 1;
  // Offsets in a text item start at 1, while other items use 0 for before and 1 for behind. With
  // "abc", a picture and "hello", a caret at offset 3 of "hello" counts 3 + 1 + 2 = 6.
  return linear + (data.GetItem(endNo).IsText() ? endOffs - 1 : endOffs);
}

// Reverses LinearCaret by using up the count item by item. For "abc", a picture and "hello", 6
// becomes 3 after the first item and 2 after the picture, which is offset 3 in "hello".
void RestoreLinearCaret(TCustomRichViewEdit& Edit, Integer Linear) {
  if (Linear < 0) return;
  TCustomRVData& data = Edit.RVData();
  for (Integer i = 0; i < data.ItemCount(); ++i) {
    const TCustomRVItemInfo& item = data.GetItem(i);
    const Integer length = item.IsText() ? item.TextLength() : 1;
    // A count that equals a text item's length stays at the end of that item. A non-text item
    // takes only the position before it; the one behind it passes on to the next item as 0.
    if (Linear <= length && (item.IsText() || Linear == 0)) {
      const Integer offset = item.IsText() ? Linear + 1 : 0;
      Edit.SetSelectionBounds(i, offset, i, offset);
      return;
    }
    Linear -= length;
  }
  // Reached when the count goes past the last item that can take it, for example with the caret
  // behind a closing picture, where offset 1 is the place behind it.
  Edit.SetSelectionBounds(data.ItemCount() - 1, 1, data.ItemCount() - 1, 1);
}

}  // namespace

Integer NoteIdFromItemLink(const WideString& Link) {
  WideString text = RemoveEvery(Trim(Link), u"quillary://id.");
  if (const std::size_t hash = text.find(u'#'); hash != WideString::npos) text.erase(hash);
  Integer id = 0;
  return TryStrToInt(UTF8Encode(text), id) ? id : -1;
}

bool HyperlinkTargetNeedsConfirmation(const WideString& Target) {
  const AnsiString url = UTF8Encode(Trim(Target));
  const AnsiString lower = LowerCase(url);
  // The markers are looked for anywhere in the lower-cased text, not just at its start, so one
  // that follows other words still brings up the question.
  for (const char* command : {"vxsys://", "vx://", "jotlet://", "jotletrecd://", "file:"})
    if (lower.find(command) != AnsiString::npos) return true;
  if (!url.empty() && (url[0] == '/' || url[0] == '~' || url[0] == '\\')) return true;
  return IsLinkText(url) == 4;
}

// The gate for launching: an empty target does nothing, and when confirmation is needed any answer
// but Yes stops here. New ways of launching should call this function, so that the question is not
// passed by.
void LaunchHyperlinkTarget(const WideString& Target) {
  if (Target.empty() || dm == nullptr) return;
  if (HyperlinkTargetNeedsConfirmation(Target) &&
      AskYesNo(mkConfirmation,
               u"This hyperlink runs a program command or opens a local file:\r\n\r\n" + Target +
                   u"\r\n\r\nDo you want to open it?",
               "") != mrYes)
    return;
  const AnsiString url = UTF8Encode(Target);
  // The program's own link handling comes first; only when it returns false does the target go on
  // to a browser window.
  if (dm->ExecuteLinkURL(url, kLaunchBrowserTarget)) return;
  if (dm->LinkServices != nullptr)
    dm->LinkServices->OpenURLInBrowserWindow(url, kLaunchBrowserTarget);
  else
    dm->OpenURLInBrowserWindow(url, kLaunchBrowserTarget);
}

// The handlers installed here capture this object, so it must live as long as the editor, the
// timer and the list can raise events. dm may be null, in which case the list has no images.
TRichEditHyperlinks::TRichEditHyperlinks(TBaseRichEditForm& Form) : FForm(Form) {
  BuildCommands();
  TplixRichViewEdit* rve = FForm.rve;
  rve->OnJump = [this](TObject*, Integer ItemNo) { rveJump(ItemNo); };
  rve->OnItemHint = [this](TObject*, TCustomRVData* Data, Integer ItemNo, WideString& HintText) {
    rveItemHint(Data, ItemNo, HintText);
  };
  FForm.HyperlinksTimer->OnTimer = [this](TObject*) { HyperlinksTimerTimer(); };
  TVirtualStringTree* list = FForm.vstHyperlinks;
  if (dm != nullptr) list->SetImages(dm->ImageListSmall);
  list->OnGetText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType,
                           WideString& CellText) {
    // A node stores its row number plus one: 1 means FRows[0], and 0 means no row. The upper bound
    // is checked as well, so a node that does not match FRows shows a fixed text instead of
    // reading past the end.
    const auto index = reinterpret_cast<std::uintptr_t>(*static_cast<void**>(Sender->GetNodeData(Node)));
    CellText = index == 0 || index > FRows.size() ? WideString(u"Broken Link") : RowText(FRows[index - 1]);
  };
  list->OnGetImageIndex = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex,
                                 bool&, Integer& ImageIndex) {
    // Other image kinds, such as state or overlay images, are left unset.
    if (Kind != ikNormal && Kind != ikSelected) return;
    const auto index = reinterpret_cast<std::uintptr_t>(*static_cast<void**>(Sender->GetNodeData(Node)));
    if (index > 0 && index <= FRows.size()) ImageIndex = RowIcon(FRows[index - 1].Kind);
  };
  list->OnDblClick = [this](TObject*) {
    if (FForm.vstHyperlinks->FocusedNode() != nullptr) actHyperlinkLaunch->Execute();
  };
  if (FForm.RVActions)
    FForm.RVActions->OnHyperlinkForm = [this](TrvAction* Action, WideString& Target) {
      return HyperlinkForm(Action, Target);
    };
}

TRichEditHyperlinks::~TRichEditHyperlinks() {
  // The handler captures this object, so it is withdrawn before the object goes. The form must
  // still be alive at this point.
  if (FForm.RVActions) FForm.RVActions->OnHyperlinkForm = nullptr;
}

void TRichEditHyperlinks::BuildCommands() {
  // Makes an action owned by the form, which therefore frees it. A null Enabled installs no
  // OnUpdate, so that action stays enabled unless a handler is attached later.
  auto action = [this](const char* Name, const char16_t* Caption, const char16_t* Hint, std::function<void()> Execute,
                       std::function<bool()> Enabled) {
    auto* a = new TAction(&FForm);
    a->SetName(Name);
    a->SetCaption(Caption);
    if (Hint != nullptr) a->SetHint(Hint);
    a->SetCategory(u"Hyperlinks");
    a->SetActionList(FForm.RichEditActionList);
    a->OnExecute = [Execute](TObject*) { Execute(); };
    if (Enabled) a->OnUpdate = [Enabled, a](TObject*) { a->SetEnabled(Enabled()); };
    return a;
  };
  TVirtualStringTree* list = FForm.vstHyperlinks;
  auto listFocused = [this, list] { return FForm.PanelTools_Hyperlinks->Visible() && list->FocusedNode() != nullptr; };
  // Turns a node's one-based number into its row, or null when there is none. The pointer holds
  // only until RefreshHyperlinkList rebuilds FRows.
  auto rowOf = [this, list](TVirtualNode* Node) -> const THyperlinkRow* {
    if (Node == nullptr) return nullptr;
    const auto index = reinterpret_cast<std::uintptr_t>(*static_cast<void**>(list->GetNodeData(Node)));
    return index == 0 || index > FRows.size() ? nullptr : &FRows[index - 1];
  };
  actHyperlinkLaunch = action(
      "actHyperlinkLaunch", u"Launch", u"Launch Hyperlink",
      [rowOf, list] {
        if (const THyperlinkRow* row = rowOf(list->FocusedNode())) LaunchHyperlinkTarget(row->Target);
      },
      listFocused);
  actHyperlinkLocate = action(
      "actHyperlinkLocate", u"Locate", u"Locate Hyperlink",
      [this, list] {
        TVirtualNode* focused = list->FocusedNode();
        if (focused == nullptr) return;
        // The node's place in the list serves as the link's number in the document. This fits as
        // long as the document holds the same links as at the last refresh.
        Integer n = 0;
        for (TVirtualNode* node = list->GetFirst(); node != nullptr && node != focused; node = list->GetNext(node)) ++n;
        if (SelectNthHyperlink(n) && FForm.rve->CanFocus()) FForm.rve->SetFocus();
      },
      listFocused);
  actHyperlinkCopy = action(
      "actHyperlinkCopy", u"Copy", u"Copy Selected Hyperlinks To Clipboard",
      [rowOf, list] {
        WideString text;
        // A separate flag, not a test for empty text, decides on the separator, so a row that is
        // empty once its prefix is removed still keeps its line.
        bool first = true;
        for (TVirtualNode* node = list->GetFirstSelected(); node != nullptr; node = list->GetNextSelected(node)) {
          const THyperlinkRow* row = rowOf(node);
          if (row == nullptr) continue;
          if (!first) text += u"\r\n";
          first = false;
          text += RemoveEvery(RemoveEvery(row->Target, u"dial://"), u"mailto:");
        }
        Clipboard()->SetAsText(text);
      },
      [this, list] { return FForm.PanelTools_Hyperlinks->Visible() && list->SelectedCount() > 0; });
  actHyperlinkRefresh =
      action("actHyperlinkRefresh", u"Refresh", u"Refresh Hyperlinks List", [this] { RefreshHyperlinkList(); }, nullptr);
  auto editorActive = [] {
    return dynamic_cast<TCustomRichViewEdit*>(Screen->ActiveControl()) != nullptr;
  };
  actAutoDetectHyperlinks = action(
      "actAutoDetectHyperlinks", u"Auto-detect Hyperlinks and URLs", nullptr,
      [this] {
        if (dm == nullptr) return;
        // Switching on scans at once instead of waiting for the timer; switching off leaves the
        // links already marked as they are.
        dm->Settings.AutoScanDocForHyperLinks = !dm->Settings.AutoScanDocForHyperLinks;
        actAutoDetectHyperlinks->SetChecked(dm->Settings.AutoScanDocForHyperLinks);
        if (dm->Settings.AutoScanDocForHyperLinks) {
          ScanURLandMails(false);
          FForm.rve->Invalidate();
        }
      },
      nullptr);
  // The check mark follows the setting on each update, because the setting also changes elsewhere:
  // after a slow run in ScanURLandMails and through the two manual commands below.
  actAutoDetectHyperlinks->OnUpdate = [this](TObject*) {
    actAutoDetectHyperlinks->SetChecked(dm != nullptr && dm->Settings.AutoScanDocForHyperLinks);
  };
  // Shared by the manual scan and clear commands, both of which switch automatic detection off.
  // The note is set as modified here because ScanURLandMails does not do so itself, and this
  // happens even if the scan found nothing to change.
  auto detectionCommand = [this](bool ClearOnly) {
    if (dm != nullptr) dm->Settings.AutoScanDocForHyperLinks = false;
    ScanURLandMails(ClearOnly);
    FForm.rve->Invalidate();
    FForm.SetIsModified(true);
  };
  actQuickScanURLs = action("actQuickScanURLs", u"Quick Scan and Mark URLs", nullptr,
                            [detectionCommand] { detectionCommand(false); }, editorActive);
  actClearAutoURLs = action("actClearAutoURLs", u"Clear Auto Marked URLs", nullptr,
                            [detectionCommand] { detectionCommand(true); }, editorActive);
  actLaunchHyperlink = action(
      "actLaunchHyperlink", u"Launch Hyperlink", nullptr,
      [this] { LaunchHyperlinkTarget(RVECurrentHyperlink(*FForm.rve)); },
      [this] { return !RVECurrentHyperlink(*FForm.rve).empty(); });
  actLaunchHyperlink->SetShortCut(ShortCut('G', scCtrl));

  // The list's toolbar above it.
  HyperlinksDock = new TSpTBXDock(&FForm);
  HyperlinksDock->SetName("HyperlinksDock");
  HyperlinksDock->SetParent(FForm.PanelTools_Hyperlinks);
  HyperlinksDock->SetPosition(dpTop);
  tbHyperlinksList = new TSpTBXToolbar(&FForm);
  tbHyperlinksList->SetName("tbHyperlinksList");
  tbHyperlinksList->SetCaption(u"Hyperlinks List");
  tbHyperlinksList->SetParent(HyperlinksDock);
  for (TAction* a : {actHyperlinkLaunch, actHyperlinkLocate, actHyperlinkCopy, actHyperlinkRefresh}) {
    auto* item = new TSpTBXItem(tbHyperlinksList);
    item->SetAction(a);
    tbHyperlinksList->Items()->Add(item);
  }
}

// ---- targets and launching -------------------------------------------------------

bool TRichEditHyperlinks::IsHyperlink(const TCustomRVData& Data, Integer ItemNo) const {
  // ItemNo must be in range; the callers check it. Pictures and hotspots are links by their kind,
  // whereas text is one only through the Jump flag of its style, so a style number outside the
  // style table counts as no link.
  const TCustomRVItemInfo& item = Data.GetItem(ItemNo);
  if (item.Kind == rvkHotPicture || item.Kind == rvkHotspot) return true;
  const TRVStyle* style = FForm.rve->Style();
  return item.IsText() && style != nullptr && item.StyleNo >= 0 && item.StyleNo < style->TextStyleCount() &&
         style->TextStyles[static_cast<std::size_t>(item.StyleNo)].Jump;
}

// The tag holds the target when there is one; otherwise the visible text is the target. Callers
// read an empty result as "nothing to launch or list".
WideString TRichEditHyperlinks::ItemTarget(const TCustomRVData& Data, Integer ItemNo) const {
  if (!IsHyperlink(Data, ItemNo)) return {};
  const TCustomRVItemInfo& item = Data.GetItem(ItemNo);
  return item.Tag.empty() ? item.TextW() : item.Tag;
}

void TRichEditHyperlinks::rveJump(Integer ItemNo) {
  TCustomRVData& data = FForm.rve->RVData();
  if (ItemNo < 0 || ItemNo >= data.ItemCount()) return;
  // An item that is no link yields an empty target, which LaunchHyperlinkTarget ignores.
  LaunchHyperlinkTarget(ItemTarget(data, ItemNo));
}

void TRichEditHyperlinks::rveMouseUp(Integer ItemNo, bool DoubleClick) {
  if (dm == nullptr) return;
  const Integer mode = dm->Settings.HyperlinkClickMode;
  // Mode 1 launches on a click and mode 3 on a double click; any other value leaves launching to
  // Ctrl + click. rveItemHint words its hint by the same values, so the two must change together.
  if (mode != 1 && mode != 3) return;
  if (mode == 3 && !DoubleClick) return;
  // Ctrl + click is the editor's own activation, which launched already.
  if (GetKeyState(VK_CONTROL) < 0) return;
  TCustomRVData& data = FForm.rve->RVData();
  if (ItemNo < 0 || ItemNo >= data.ItemCount() || !IsHyperlink(data, ItemNo)) return;
  LaunchHyperlinkTarget(ItemTarget(data, ItemNo));
}

// ---- hints ------------------------------------------------------------------------

void TRichEditHyperlinks::rveItemHint(TCustomRVData* Data, Integer ItemNo, WideString& HintText) {
  if (Data == nullptr || ItemNo < 0 || ItemNo >= Data->ItemCount() || dm == nullptr) return;
  const TCustomRVItemInfo& item = Data->GetItem(ItemNo);
  // A hot picture is a link too, but is left out here and gets the picture details below instead.
  if (IsHyperlink(*Data, ItemNo) && item.Kind != rvkHotPicture) {
    const Integer mode = dm->Settings.HyperlinkClickMode;
    const WideString click = mode == 1 ? u"Left Click" : mode == 3 ? u"Double Click" : u"Ctrl+LeftClick";
    const WideString target = ItemTarget(*Data, ItemNo);
    WideString shown = target;
    // For a link to a note, the note's name can stand in for the raw target. A part behind '#' is
    // added in brackets, so "#top" appends " (top)"; a bare '#' at the end adds nothing.
    if (dm->Settings.ShowHyperlinkURLhintasTitle && IsLinkText(UTF8Encode(target)) == 100) {
      shown = dm->GetFolderName(NoteIdFromItemLink(target));
      if (const std::size_t hash = target.find(u'#'); hash != WideString::npos && hash + 1 < target.size())
        shown += u" (" + target.substr(hash + 1) + u")";
    }
    if (!HintText.empty()) HintText += u" ";
    HintText += target.empty() ? click + u" to launch this hyperlink" : click + u" to launch \r\n" + shown;
    // In a VCL hint the bar separates the short text, shown as a pop-up, from the long one,
    // typically shown in a status bar.
    HintText += u"|" + click + u" to launch: " + shown;
  }
  if ((item.Kind == rvkPicture || item.Kind == rvkHotPicture) && item.Graphic) {
    AnsiString type = LowerCase(item.Graphic->ClassName());
    // Drops the leading letter of the class name, so "TBitmap" is shown as "bitmap".
    if (!type.empty()) type.erase(0, 1);
    if (!HintText.empty()) HintText += u" ";
    HintText += UTF8Decode(item.FileName) + u" (Width: " + HintNumber(item.Graphic->Width()) + u"  Height: " +
                HintNumber(item.Graphic->Height()) + u"  Type: " + UTF8Decode(type) + u")";
  }
}

// ---- detection -----------------------------------------------------------------------

void TRichEditHyperlinks::HyperlinksTimerTimer() {
  // Stopping the timer first makes it fire once for each time it is started. A tick that arrives
  // while the form is busy is dropped, not repeated from here.
  FForm.HyperlinksTimer->SetEnabled(false);
  if (!FForm.Busy) ScanURLandMails(false);
}

// Called by the clearing and the scanning routine for each style they need. The link look is read
// from the settings on every call, so a changed look applies from the next scan. Without a style
// sheet or dm, NewStyleNo keeps the caller's value.
void TRichEditHyperlinks::URLScanEvent(Integer StyleNo, Integer& NewStyleNo, bool ToHypertext) {
  TRVStyle* sheet = FForm.rve->Style();
  if (sheet == nullptr || dm == nullptr) return;
  const TAppSettings& s = dm->Settings;
  const TURLLook look{s.DefURLFontColor,     s.DefURLFontBold,      s.DefURLFontItalic, s.DefURLFontUnderline,
                      s.DefURLFontStrikeout, s.DefURLFontOverline,  s.DefScribFontColor};
  NewStyleNo = URLLinkStyle(*sheet, StyleNo, ToHypertext, look);
}

void TRichEditHyperlinks::ScanURLandMails(bool ClearOnly) {
  // Nothing runs while a selection exists, because only a caret can be carried over the splitting
  // and joining of items. FScanning turns away a call made from inside a running scan, for example
  // out of OnScanStep.
  TplixRichViewEdit& rve = *FForm.rve;
  // 1.
  if (rve.SelectionExists() || FScanning || rve.Style() == nullptr) return;
  // 2.
  FForm.HyperlinksTimer->SetEnabled(false);
  const Cardinal started = GetTickCount();
  {
    // Both flags are held only within this block, so they are back to their former values before
    // the list is refreshed at the end. Busy also keeps HyperlinksTimerTimer from starting a run.
    THyperlinkBusy busy(FForm.Busy);
    THyperlinkBusy scanning(FScanning);
    // A limit of 0 keeps the editor from recording undo steps while items change beneath it; -1 in
    // step 4 lifts the limit again.
    rve.SetUndoLimit(0);
    // Should reading the position fail, caret stays -1 and is not restored.
    Integer scroll = 0, caret = -1;
    try {
      scroll = rve.VScrollPos();
      caret = LinearCaret(rve);
    } catch (const std::exception&) {
    }
    // 3.
    const URLStyleCallback callback = [this](Integer Current, Integer& New, bool ToHypertext) {
      URLScanEvent(Current, New, ToHypertext);
    };
    bool changed = false;
    TCustomRVData& data = rve.RVData();
    try {
      changed = ClearRichTextURLs(data, *rve.Style(), callback) || changed;
    } catch (const std::exception&) {
    }
    if (!ClearOnly) {
      try {
        if (OnScanStep) OnScanStep();
        // The scan has to stand to the left of "||". The other way round, a clearing that had
        // changed something would short-circuit the expression and the links would never be marked
        // again.
        changed = ScanRichTextURLs(data, dm != nullptr && dm->Settings.WantStrictDomains, callback) || changed;
      } catch (const std::exception&) {
        // The document may be half scanned; formatting shows what it holds.
        changed = true;
      }
    }
    // 4.
    rve.SetUndoLimit(-1);
    try {
      // Formatting comes before the caret and scroll position are restored, since both refer to
      // the laid-out document. It is skipped when no item changed.
      if (changed) rve.Format();
    } catch (const std::exception&) {
    }
    try {
      // The caret goes first and the scroll position last, so that any scrolling caused by moving
      // the caret is overridden.
      RestoreLinearCaret(rve, caret);
      rve.SetVScrollPos(scroll);
    } catch (const std::exception&) {
    }
  }
  // 5.
  FLastRunTicks = GetTickCount() - started;
  // A run of 2500 ms switches automatic detection off, one of exactly 2000 ms does not. The
  // unsigned difference stays right when the tick counter wraps round to zero.
  if (FLastRunTicks > kDetectionDelay && dm != nullptr) dm->Settings.AutoScanDocForHyperLinks = false;
  // 6.
  if (dm != nullptr && dm->Settings.AutoRefreshHyperlinksList) RefreshHyperlinkList();
}

// ---- the hyperlink dialog ----------------------------------------------------------------

bool TRichEditHyperlinks::HyperlinkForm(TrvAction* Action, WideString& Target) {
  TRichHyperlinkForm form(Application);
  form.ItemLinksAllowed = FForm.ItemLinksAllowed;
  form.ShowCustomization = true;
  form.txtTarget->SetText(Target);
  form.SetPickerColors(Action->LinkColor, Action->LinkBackColor, Action->LinkHoverColor, Action->LinkHoverBackColor);
  const TModalResult result = form.ShowModal();
  // Both results accept the dialog, and mrRetry launches the target as well; declining that launch
  // does not undo the acceptance. On any other result Target and the action's colours stay
  // untouched.
  if (result != mrOk && result != mrRetry) return false;
  Target = form.Target();
  if (result == mrRetry) LaunchHyperlinkTarget(Target);
  form.GetPickerColors(Action->LinkColor, Action->LinkBackColor, Action->LinkHoverColor, Action->LinkHoverBackColor);
  FForm.SetIsModified(true);
  return true;
}

// ---- the hyperlink list --------------------------------------------------------------------

void TRichEditHyperlinks::Collect(TCustomRVData& Data) {
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    TCustomRVItemInfo& item = Data.GetItem(i);
    // Tables are searched cell by cell, nested ones through the recursion, and a null cell is
    // skipped. SelectNthHyperlink repeats this walk, so a change to the order or to what is
    // skipped belongs in both.
    if (item.Kind == rvkTable && item.Table) {
      for (Integer r = 0; r < item.Table->RowCount(); ++r)
        for (Integer c = 0; c < item.Table->ColCount(); ++c)
          if (TRVTableCellData* cell = item.Table->Cells(r, c)) Collect(*cell);
      continue;
    }
    const WideString target = ItemTarget(Data, i);
    // The kind is worked out once here and kept with the row, where RowText and RowIcon read it.
    if (!target.empty()) FRows.push_back({target, IsLinkText(UTF8Encode(target))});
  }
}

void TRichEditHyperlinks::RefreshHyperlinkList() {
  TVirtualStringTree* list = FForm.vstHyperlinks;
  list->BeginUpdate();
  // The nodes go before the rows they refer to, so none is left pointing at a row that is gone.
  list->Clear();
  FRows.clear();
  Collect(FForm.rve->RVData());
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    // The node receives i + 1, leaving 0 free to mean "no row" for the readers of the node data.
    TVirtualNode* node = list->AddChild(nullptr);
    *static_cast<void**>(list->GetNodeData(node)) = reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1));
  }
  list->EndUpdate();
}

// Shortens a target for display only; launching and copying start from the full Target. For kinds
// 101 to 109 just the part before the first colon is shown, and a note link shows the note's name,
// or nothing without dm.
WideString TRichEditHyperlinks::RowText(const THyperlinkRow& Row) const {
  switch (Row.Kind) {
    case 8: return RemoveEvery(Row.Target, u"mailto:");
    case 20: return RemoveEvery(Row.Target, u"dial://");
    case 100: return dm != nullptr ? dm->GetFolderName(NoteIdFromItemLink(Row.Target)) : WideString();
    case 101: case 102: case 103: case 104: case 105: case 106: case 107: case 108: case 109:
      return BeforeColon(Row.Target);
    default: return Row.Target;
  }
}

// Gives an index into the image list attached in the constructor; -1 means no icon.
Integer TRichEditHyperlinks::RowIcon(Integer Kind) {
  switch (Kind) {
    case 1: case 2: case 3: case 4: case 5: case 9: case 11: case 12: case 13: return 181;
    case 10: return 358;
    case 8: return 182;
    case 20: return 357;
    case 100: case 104: return 394;
    case 101: return 188;
    case 102: return 187;
    case 103: return 194;
    case 105: return 191;
    case 106: return 193;
    case 107: return 190;
    case 108: return 239;
    case 109: return 240;
    default: return -1;
  }
}

// N counts from 0 in document order. A negative N, or one past the last link, returns false and
// leaves the selection alone.
bool TRichEditHyperlinks::SelectNthHyperlink(Integer N) {
  if (N < 0) return false;
  TplixRichViewEdit& rve = *FForm.rve;
  Integer seen = 0;
  // A std::function, because the lambda calls itself by name. The count in seen is shared by all
  // levels, so links in table cells are numbered in line with those around them.
  std::function<bool(TCustomRVData&)> find = [&](TCustomRVData& Data) {
    for (Integer i = 0; i < Data.ItemCount(); ++i) {
      TCustomRVItemInfo& item = Data.GetItem(i);
      if (item.Kind == rvkTable && item.Table) {
        for (Integer r = 0; r < item.Table->RowCount(); ++r)
          for (Integer c = 0; c < item.Table->ColCount(); ++c)
            if (TRVTableCellData* cell = item.Table->Cells(r, c))
              if (find(*cell)) return true;
        continue;
      }
      // Items without a target are not counted, just as Collect leaves them out of the list.
      if (ItemTarget(Data, i).empty()) continue;
      // Compares before counting up: for N = 2, the links seen as 0 and 1 pass and the third is
      // selected.
      if (seen++ == N) {
        // The item number is valid only within its own Data, so a link in a cell is selected
        // through that cell.
        rve.SelectItem(Data, i);
        return true;
      }
    }
    return false;
  };
  return find(rve.RVData());
}
