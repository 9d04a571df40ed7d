/*
 * Lists one folder as rows or cells that the control draws and hit-tests itself. BrowseToFolder
 * sets the folder and Rebuild empties the list; a reader thread then enumerates the folder and
 * posts batches to the main thread, where TakeBatch filters and sorts them. A change notice
 * rereads the folder into FIncoming and swaps it in at the end, keeping selection and focus by
 * name. FItems belongs to the main thread, and generation numbers drop batches of a stopped read.
 * Selection is a flag in the item, while focus is an index that must be found again when the order
 * changes.
 */
#include "platform/shellviews/VirtualExplorerEasyListview.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/gr32/Bitmap32.h"
#include "platform/shellviews/ShellNotifier.h"
#include "platform/shellviews/ShellOperations.h"
#include "platform/shellviews/ShellThumbnails.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "platform/vcl/WinApi.h"

namespace {

// The details columns: caption and width.
struct TColumn {
  const char16_t* Caption;
  Integer Width;
  bool RightAligned;
};
// PaintReport walks this table and its texts array with one index, so the order here must match
// the order there.
constexpr TColumn kColumns[] = {{u"Name", 220, false}, {u"Size", 80, true}, {u"Type", 110, false}, {u"Modified", 130, false}};

WideString SizeText(const TShellListItem& Item) {
  if (Item.IsFolder) return u"";
  // Whole kilobytes, rounded up as the desktop's file managers show them.
  const Int64 kb = (Item.Size + 1023) / 1024;
  return UTF8Decode(std::to_string(kb) + " KB");
}

WideString TypeText(const TShellListItem& Item) {
  if (Item.IsFolder) return u"File Folder";
  const std::size_t dot = Item.Name.rfind('.');
  // No extension is seen in ".profile", whose only dot comes first, in "name." or in a name
  // without a dot; "a.tar.gz" goes on and becomes "GZ File".
  if (dot == AnsiString::npos || dot == 0 || dot + 1 == Item.Name.size()) return u"File";
  AnsiString ext = Item.Name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return UTF8Decode(ext + " File");
}

WideString ModifiedText(const TShellListItem& Item) {
  const std::time_t t = static_cast<std::time_t>(Item.Modified);
  std::tm local {};
  ::localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return UTF8Decode(text);
}

void DrawFileGlyph(TCanvas* C, const TRect& R, bool Folder) {
  if (Folder) {
    C->Brush()->SetColor(TColor(0x4FC8F0));
    C->Pen()->SetColor(TColor(0x2A8FB8));
    // For the 14 pixel glyph of a row the tab is 14 / 5 = 2 high and 14 * 2 / 5 = 5 wide; it is
    // drawn one pixel into the body so that the outlines meet.
    const Integer tab = std::max(2, R.Height() / 5);
    C->Rectangle(R.Left, R.Top + tab, R.Right, R.Bottom);
    C->Rectangle(R.Left, R.Top, R.Left + R.Width() * 2 / 5, R.Top + tab + 1);
  } else {
    C->Brush()->SetColor(clWhite);
    C->Pen()->SetColor(clGray);
    const Integer inset = R.Width() / 6;
    C->Rectangle(R.Left + inset, R.Top, R.Right - inset, R.Bottom);
    C->Pen()->SetColor(TColor(0xC0C0C0));
    // The least step of 3 keeps the loop moving when Height / 8 is 0; a glyph 14 pixels high gets
    // lines at 3, 6 and 9.
    for (Integer y = R.Top + R.Height() / 4; y < R.Bottom - 3; y += std::max(3, R.Height() / 8)) {
      C->MoveTo(R.Left + inset + 3, y);
      C->LineTo(R.Right - inset - 3, y);
    }
  }
}

}  // namespace

TVirtualExplorerEasyListview::TVirtualExplorerEasyListview(TComponent* AOwner)
    : TCustomControl(AOwner),
      FLiveGeneration(std::make_shared<std::atomic<Cardinal>>(0)),
      FNotifier(std::make_unique<TShellNotifier>([this](const AnsiString& Folder) {
        if (Folder == FFolder) RefreshFolder();
      })),
      FThumbnails(std::make_unique<TShellThumbnailLoader>(
          [this](const AnsiString& Path, std::shared_ptr<TBitmap32> Thumb) { ThumbnailDone(Path, std::move(Thumb)); })) {
  FTabStop = true;
  SetColor(clWindow);
}

TVirtualExplorerEasyListview::~TVirtualExplorerEasyListview() {
  // Both background sources stop before the members go: StopReading outdates batches already
  // posted, and resetting the loader joins its workers and silences late pictures. The tree's link
  // calls into this object, so it is removed too.
  StopReading();
  FThumbnails.reset();
  FNotifier->UnwatchAll();
  if (FTree != nullptr) {
    FTree->RemoveFocusLink(FTreeLink);
    FTree->RemoveFreeNotification(this);
  }
}

void TVirtualExplorerEasyListview::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // The tree is going away; without this the destructor and later calls would use a dangling
  // pointer.
  if (Operation == opRemove && AComponent == FTree) FTree = nullptr;
}

void TVirtualExplorerEasyListview::SetExplorerTreeview(TVirtualExplorerTreeview* Value) {
  if (Value == FTree) return;
  if (FTree != nullptr) {
    FTree->RemoveFocusLink(FTreeLink);
    FTree->RemoveFreeNotification(this);
  }
  FTree = Value;
  if (FTree != nullptr) {
    FTree->FreeNotification(this);
    FTreeLink = FTree->AddFocusLink([this] { TreeFocusChanged(); });
    TreeFocusChanged();
  }
}

void TVirtualExplorerEasyListview::TreeFocusChanged() {
  const AnsiString path = FTree->SelectedPath();
  // A list already showing this folder is left alone, since a new read would lose its selection
  // and focus.
  if (path != FFolder) BrowseToFolder(path);
}

void TVirtualExplorerEasyListview::SetFileObjects(TFileObjects Value) {
  FFileObjects = Value;
  Rebuild();
}

void TVirtualExplorerEasyListview::SetView(Integer Value) {
  FView = std::clamp(Value, 0, 4);
  // Another view may put a different number of items in a line, so the old top line would mean
  // other items.
  FTopLine = 0;
  Invalidate();
}

void TVirtualExplorerEasyListview::SetThumbsSize(Integer Width, Integer Height) {
  if (Width == FThumbWidth && Height == FThumbHeight) return;
  FThumbWidth = std::max(16, Width);
  FThumbHeight = std::max(16, Height);
  // Pictures of the old size are made again for the new cells.
  FThumbnails->NewGeneration();
  for (TShellListItem& item : FItems) {
    item.ThumbRequested = false;
    item.Thumbnail.reset();
  }
  Invalidate();
}

// Switches the list to Folder; an empty path leaves an empty, unwatched list. OnRootChanging is
// called while FFolder still names the old folder. The Unwatch pairs with the Watch made for that
// folder, so the count stays even when the same folder is opened again.
void TVirtualExplorerEasyListview::BrowseToFolder(const AnsiString& Folder) {
  const AnsiString folder = Folder.empty() ? AnsiString() : Shell::NormalPath(Folder);
  if (OnRootChanging) OnRootChanging(this, folder);
  if (!FFolder.empty()) FNotifier->Unwatch(FFolder);
  FFolder = folder;
  if (!FFolder.empty()) FNotifier->Watch(FFolder);
  Rebuild();
}

// Starts the list over, for a new folder or a new filter. Raising the loader's generation keeps
// pictures of the old list away, and StartReading outdates its batches. SelectionChanged is called
// even if nothing was selected.
void TVirtualExplorerEasyListview::Rebuild() {
  FThumbnails->NewGeneration();
  FItems.clear();
  FFocused = -1;
  FTopLine = 0;
  Invalidate();
  StartReading(false);
  SelectionChanged();
}

// During a read, changes only set FRefreshAgain, and TakeBatch starts one more read after the last
// batch, however many changes came in.
void TVirtualExplorerEasyListview::RefreshFolder() {
  if (FEnumerating) {
    FRefreshAgain = true;  // the read under way may have missed the change
    return;
  }
  StartReading(true);
}

void TVirtualExplorerEasyListview::BrowseToParent() {
  const AnsiString parent = Shell::ParentPath(FFolder);
  if (parent.empty()) return;
  if (FTree != nullptr)
    FTree->BrowseTo(parent);
  else
    BrowseToFolder(parent);
}

// Raises the generation before joining: the reader compares it at each entry and stops there
// instead of reading the folder to its end.
void TVirtualExplorerEasyListview::StopReading() {
  // Batches of the stopped read find a newer generation and are dropped.
  FLiveGeneration->store(++FGeneration);
  if (FReader.joinable()) FReader.join();
  FEnumerating = false;
}

// Reads FFolder on a new thread. With Replace the batches gather in FIncoming and the shown list
// stays until the last one; without it they appear as they come.
void TVirtualExplorerEasyListview::StartReading(bool Replace) {
  StopReading();
  FIncoming.clear();
  FRefreshAgain = false;
  if (FFolder.empty()) return;
  FEnumerating = true;
  const Cardinal generation = FGeneration;
  // The thread works on its own copies of the folder and the generation. The live generation is a
  // shared atomic, so a posted batch can still test it after the control is gone.
  FReader = std::thread([this, generation, Replace, folder = FFolder, live = FLiveGeneration] {
    std::vector<TShellEntry> batch;
    // Hands the batch over and starts a new one. The posted call uses the control only after the
    // generation test, so it does nothing once the control is destroyed or another read has begun.
    auto post = [&](bool Last, AnsiString Error) {
      QueueOnMainThread([this, generation, Replace, Last, live, entries = std::move(batch), error = std::move(Error)]() mutable {
        if (live->load() == generation) TakeBatch(generation, std::move(entries), Last, Replace, std::move(error));
      });
      batch = {};
    };
    try {
      Shell::EnumFolder(folder, [&](TShellEntry& e) {
        if (live->load() != generation) return false;
        batch.push_back(std::move(e));
        if (batch.size() >= BatchSize) post(false, {});
        return true;
      });
      // Posted even when the batch is empty, since TakeBatch ends the read on the last one.
      post(true, {});
    } catch (const Exception& e) {
      post(true, e.Message());
    }
  });
}

// Hidden names and unwanted kinds are dropped first; OnEnumFolder sees only what is left and can
// refuse an entry, not bring one back.
bool TVirtualExplorerEasyListview::Allowed(const TShellEntry& Entry) {
  if (Shell::IsHiddenName(Entry.Name) && !FFileObjects.Contains(foHidden)) return false;
  if (Entry.IsFolder ? !FFileObjects.Contains(foFolders) : !FFileObjects.Contains(foNonFolders)) return false;
  bool allow = true;
  if (OnEnumFolder) OnEnumFolder(this, Entry.Name, Entry.IsFolder, allow);
  return allow;
}

// Takes one batch on the main thread. A first read adds to FItems and sorts after each batch; a
// reread fills FIncoming and swaps it in with the last batch, so the old list stays visible until
// then.
void TVirtualExplorerEasyListview::TakeBatch(Cardinal, std::vector<TShellEntry> Entries, bool Last, bool Replace,
                                             AnsiString ErrorText) {
  std::vector<TShellListItem>& into = Replace ? FIncoming : FItems;
  for (const TShellEntry& e : Entries) {
    if (!Allowed(e)) continue;
    TShellListItem item;
    item.Name = e.Name;
    item.Caption = Shell::Caption(e.Name);
    item.IsFolder = e.IsFolder;
    item.Size = e.Size;
    item.Modified = e.Modified;
    into.push_back(std::move(item));
  }
  bool selectionChanged = false;
  if (Replace && Last) {
    // The new listing takes over what the user had: selection, focus and
    // pictures, by name.
    std::map<AnsiString, const TShellListItem*> old;
    // These pointers into FItems are good only until the assignment below replaces the vector.
    for (const TShellListItem& item : FItems) old[item.Name] = &item;
    const AnsiString focused = FFocused >= 0 ? FItems[static_cast<std::size_t>(FFocused)].Name : AnsiString();
    std::size_t selectedBefore = 0, selectedAfter = 0;
    for (const TShellListItem& item : FItems) selectedBefore += item.Selected;
    for (TShellListItem& item : FIncoming) {
      auto it = old.find(item.Name);
      if (it == old.end()) continue;
      item.Selected = it->second->Selected;
      // An unchanged time and size keep the picture. Otherwise the flag stays false and the next
      // paint in the thumbnail view asks for a new one.
      if (it->second->Modified == item.Modified && it->second->Size == item.Size) {
        item.Thumbnail = it->second->Thumbnail;
        item.ThumbRequested = it->second->ThumbRequested;
      }
      selectedAfter += item.Selected;
    }
    FItems = std::move(FIncoming);
    FIncoming.clear();
    FFocused = focused.empty() ? -1 : IndexOf(focused);
    // Only entries selected before can be selected after, so equal counts mean the same selection.
    selectionChanged = selectedAfter != selectedBefore;
  }
  if (!Replace || Last) SortItems();
  if (Last) {
    FEnumerating = false;
    // The thread has posted its last batch and has nothing left to read, so this join does not
    // hold up the main thread for long.
    if (FReader.joinable()) FReader.join();
    if (!ErrorText.empty()) Error(ErrorText);
    if (FRefreshAgain) StartReading(true);
  }
  Invalidate();
  if (selectionChanged) SelectionChanged();
}

// Sorts folders before files and each group by name. The focused name is remembered and looked up
// again after the items move; the selection travels inside the items.
void TVirtualExplorerEasyListview::SortItems() {
  const AnsiString focused = FFocused >= 0 ? FItems[static_cast<std::size_t>(FFocused)].Name : AnsiString();
  std::sort(FItems.begin(), FItems.end(), [](const TShellListItem& a, const TShellListItem& b) {
    if (a.IsFolder != b.IsFolder) return a.IsFolder;  // folders first
    return a.Name < b.Name;
  });
  FFocused = focused.empty() ? -1 : IndexOf(focused);
}

Integer TVirtualExplorerEasyListview::IndexOf(const AnsiString& Name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Name == Name) return static_cast<Integer>(i);
  return -1;
}

AnsiString TVirtualExplorerEasyListview::ItemPath(Integer Index) const {
  return Shell::Join(FFolder, Item(Index).Name);
}

void TVirtualExplorerEasyListview::SelectionChanged() {
  if (OnItemSelectionChanged) OnItemSelectionChanged(this);
}

void TVirtualExplorerEasyListview::SelectItem(Integer Index, bool Selected) {
  // at() throws for an index out of range, a negative one included, since the cast makes it huge.
  TShellListItem& item = FItems.at(static_cast<std::size_t>(Index));
  if (item.Selected == Selected) return;
  item.Selected = Selected;
  Invalidate();
  SelectionChanged();
}

void TVirtualExplorerEasyListview::ClearSelection() {
  bool any = false;
  for (TShellListItem& item : FItems) {
    any = any || item.Selected;
    item.Selected = false;
  }
  if (!any) return;
  Invalidate();
  SelectionChanged();
}

void TVirtualExplorerEasyListview::SetFocusedIndex(Integer Index) {
  FFocused = Index >= 0 && Index < ItemCount() ? Index : -1;
  Invalidate();
}

std::vector<AnsiString> TVirtualExplorerEasyListview::SelectedPaths() const {
  std::vector<AnsiString> result;
  for (const TShellListItem& item : FItems)
    if (item.Selected) result.push_back(Shell::Join(FFolder, item.Name));
  return result;
}

void TVirtualExplorerEasyListview::ExecuteItem(Integer Index) {
  if (Index < 0 || Index >= ItemCount()) return;
  const AnsiString path = ItemPath(Index);
  if (Shell::IsFolder(path)) {
    // When the tree reaches the folder, its focus link brings this list along. If it cannot, or
    // ends on another folder, the list goes there alone.
    if (FTree != nullptr && FTree->BrowseTo(path) && FTree->SelectedPath() == Shell::NormalPath(path)) return;
    BrowseToFolder(path);
    return;
  }
  bool handled = false;
  if (OnShellExecute) OnShellExecute(this, path, handled);
}

void TVirtualExplorerEasyListview::Error(const AnsiString& Message) {
  if (OnError) OnError(this, Message);
}

bool TVirtualExplorerEasyListview::CanCopy() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const TShellListItem& i) { return i.Selected; });
}

bool TVirtualExplorerEasyListview::CanCut() const { return CanDelete(); }

// Deleting takes the entry out of its folder, so the folder must be writable; cutting needs the
// same.
bool TVirtualExplorerEasyListview::CanDelete() const { return CanCopy() && Shell::IsWritableFolder(FFolder); }

bool TVirtualExplorerEasyListview::CanPaste() const {
  // The files go into the tree's focused folder when bound, else the listed one.
  const AnsiString target = FTree != nullptr ? FTree->SelectedPath() : FFolder;
  return Shell::IsWritableFolder(target) && Shell::ClipboardHasFiles();
}

void TVirtualExplorerEasyListview::CopyToClipboard() {
  if (CanCopy()) Shell::SetClipboardFiles(SelectedPaths(), false);
}

void TVirtualExplorerEasyListview::CutToClipboard() {
  if (CanCut()) Shell::SetClipboardFiles(SelectedPaths(), true);
}

void TVirtualExplorerEasyListview::PasteFromClipboard() {
  // The folder as the tree names it: when it cannot be reached, the paste
  // says why instead of doing nothing.
  const AnsiString target =
      FTree != nullptr ? (FTree->FocusedNode() != nullptr ? FTree->FocusedNode()->Path : AnsiString()) : FFolder;
  if (target.empty()) return;
  bool cut = false;
  const std::vector<AnsiString> files = Shell::ClipboardFiles(cut);
  if (files.empty()) return;
  try {
    Shell::PasteFiles(files, target, cut);
    // The moved files are gone from their old paths, so the clipboard list is emptied to keep a
    // second paste from looking for them. A failed paste skips this.
    if (cut) Shell::SetClipboardFiles({}, false);
  } catch (const Exception& e) {
    Error(e.Message());
  }
  // Done after an error too, as some files may have arrived before it.
  if (target == FFolder) RefreshFolder();
}

void TVirtualExplorerEasyListview::DeleteSelected() {
  if (!CanDelete()) return;
  for (const AnsiString& p : SelectedPaths()) {
    try {
      Shell::MoveToTrash(p);
    } catch (const Exception& e) {
      Error(e.Message());
      // One failure ends the run; files trashed before it stay in the trash, and the refresh below
      // shows what is left.
      break;
    }
  }
  RefreshFolder();
}

std::size_t TVirtualExplorerEasyListview::PendingThumbnails() const { return FThumbnails->Pending(); }

void TVirtualExplorerEasyListview::RequestThumbnail(TShellListItem& Item) {
  if (Item.ThumbRequested || Item.IsFolder) return;
  // A full queue returns false and leaves the flag clear, so a later paint asks again. The frame
  // is 6 pixels narrower than the cell and the picture at least 8, which leaves the frame's
  // one-pixel border free on each side; the height also gives up the caption row.
  if (FThumbnails->Request(Shell::Join(FFolder, Item.Name), FThumbWidth - 8, FThumbHeight - 8 - RowHeight))
    Item.ThumbRequested = true;
}

// The item is looked up by name, since it may have moved or gone since the request. A null picture
// is stored too: ThumbRequested stays set, so a file that is no image keeps its glyph and is not
// asked for again.
void TVirtualExplorerEasyListview::ThumbnailDone(const AnsiString& Path, std::shared_ptr<TBitmap32> Thumbnail) {
  if (Shell::ParentPath(Path) != FFolder) return;
  const Integer index = IndexOf(Shell::NameOf(Path));
  if (index < 0) return;
  FItems[static_cast<std::size_t>(index)].Thumbnail = std::move(Thumbnail);
  Invalidate();
}

// Layout: details are rows below a header; the other styles are cells in
// lines filling the width.
TSize TVirtualExplorerEasyListview::CellSize() const {
  switch (FView) {
    case elsIcon:
      return {76, 70};
    case elsSmallIcon:
    case elsList:
      return {200, RowHeight};
    case elsThumbnail:
      return {FThumbWidth, FThumbHeight};
    default:
      return {ClientWidth(), RowHeight};
  }
}

Integer TVirtualExplorerEasyListview::Columns() const {
  if (FView == elsReport) return 1;
  return std::max(1, ClientWidth() / std::max(1, static_cast<Integer>(CellSize().cx)));
}

TRect TVirtualExplorerEasyListview::ItemRect(Integer Index) const {
  const TSize cell = CellSize();
  const Integer columns = Columns();
  const Integer line = Index / columns - FTopLine;
  const Integer top = (FView == elsReport ? HeaderHeight : 0) + line * static_cast<Integer>(cell.cy);
  const Integer left = (Index % columns) * static_cast<Integer>(cell.cx);
  return {left, top, left + static_cast<Integer>(cell.cx), top + static_cast<Integer>(cell.cy)};
}

Integer TVirtualExplorerEasyListview::ItemAt(Integer X, Integer Y) const {
  const TSize cell = CellSize();
  const Integer top = FView == elsReport ? HeaderHeight : 0;
  if (Y < top || X < 0) return -1;
  const Integer column = X / std::max(1, static_cast<Integer>(cell.cx));
  if (column >= Columns()) return -1;
  const Integer index = ((Y - top) / std::max(1, static_cast<Integer>(cell.cy)) + FTopLine) * Columns() + column;
  return index < ItemCount() ? index : -1;
}

// The arrow keys move through the rows instead of between controls.
void TVirtualExplorerEasyListview::WndProc(TMessage& Message) {
  TCustomControl::WndProc(Message);
  // Added after the base class has answered, so its own bits stay.
  if (Message.Msg == WM_GETDLGCODE) Message.Result |= DLGC_WANTARROWS;
}

void TVirtualExplorerEasyListview::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  c->SetFont(Font());
  c->SetBkMode(TRANSPARENT);
  if (FView == elsReport)
    PaintReport(c);
  else
    PaintCells(c);
}

void TVirtualExplorerEasyListview::PaintReport(TCanvas* C) {
  Integer x = 0;
  for (const TColumn& col : kColumns) {
    const TRect r{x, 0, x + col.Width, HeaderHeight};
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(r);
    C->Pen()->SetColor(clBtnShadow);
    C->MoveTo(r.Right - 1, 2);
    C->LineTo(r.Right - 1, r.Bottom - 2);
    C->MoveTo(r.Left, r.Bottom - 1);
    C->LineTo(r.Right, r.Bottom - 1);
    C->Font()->SetColor(clWindowText);
    TRect t{r.Left + 6, r.Top, r.Right - 6, r.Bottom};
    C->Brush()->SetStyle(bsClear);
    C->DrawText(WideString(col.Caption), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += col.Width;
  }
  for (Integer i = FTopLine; i < ItemCount(); ++i) {
    const TRect row = ItemRect(i);
    if (row.Top >= ClientHeight()) break;
    const TShellListItem& item = FItems[static_cast<std::size_t>(i)];
    DrawFileGlyph(C, {row.Left + 4, row.Top + 2, row.Left + 18, row.Top + 16}, item.IsFolder);
    const WideString texts[] = {item.Caption, SizeText(item), TypeText(item), ModifiedText(item)};
    Integer cx = 0;
    for (std::size_t k = 0; k < std::size(kColumns); ++k) {
      // The name starts 22 pixels in, clear of the glyph at 4 to 18.
      TRect t{cx + (k == 0 ? 22 : 6), row.Top, cx + kColumns[k].Width - 6, row.Bottom};
      if (k == 0 && item.Selected) {
        const TRect sel{t.Left - 2, row.Top + 1, std::min<Integer>(t.Right, t.Left + C->TextWidth(item.Caption) + 2), row.Bottom - 1};
        C->Brush()->SetColor(clHighlight);
        C->FillRect(sel);
        if (i == FFocused && Focused()) C->DrawFocusRect(sel);
      }
      C->Font()->SetColor(k == 0 && item.Selected ? clHighlightText : (k == 0 ? Font()->Color() : clGrayText));
      C->Brush()->SetStyle(bsClear);
      C->DrawText(texts[k], t,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (kColumns[k].RightAligned ? DT_RIGHT : DT_LEFT));
      cx += kColumns[k].Width;
    }
  }
}

void TVirtualExplorerEasyListview::PaintCells(TCanvas* C) {
  const Integer columns = Columns();
  // FTopLine counts lines, so it is multiplied to get the first item. The loop ends below the
  // window, so pictures are requested only for cells it reaches.
  for (Integer i = FTopLine * columns; i < ItemCount(); ++i) {
    const TRect cell = ItemRect(i);
    if (cell.Top >= ClientHeight()) break;
    TShellListItem& item = FItems[static_cast<std::size_t>(i)];
    TRect text;
    if (FView == elsThumbnail) {
      const TRect frame{cell.Left + 3, cell.Top + 3, cell.Right - 3, cell.Bottom - 3 - RowHeight};
      C->Brush()->SetColor(item.Selected ? clHighlight : clWindow);
      C->FillRect(frame);
      C->Brush()->SetColor(clGray);
      C->FrameRect(frame);
      RequestThumbnail(item);
      if (item.Thumbnail) {
        const Integer x = frame.Left + (frame.Width() - item.Thumbnail->Width()) / 2;
        const Integer y = frame.Top + (frame.Height() - item.Thumbnail->Height()) / 2;
        item.Thumbnail->DrawTo(C, x, y);
      } else {
        const Integer side = std::min(frame.Width(), frame.Height()) / 2;
        const Integer x = frame.Left + (frame.Width() - side) / 2, y = frame.Top + (frame.Height() - side) / 2;
        DrawFileGlyph(C, {x, y, x + side, y + side}, item.IsFolder);
      }
      text = {cell.Left + 2, cell.Bottom - 3 - RowHeight, cell.Right - 2, cell.Bottom - 3};
    } else if (FView == elsIcon) {
      const Integer x = cell.Left + (cell.Width() - 32) / 2;
      DrawFileGlyph(C, {x, cell.Top + 4, x + 32, cell.Top + 36}, item.IsFolder);
      text = {cell.Left + 2, cell.Top + 40, cell.Right - 2, cell.Top + 40 + RowHeight};
    } else {
      DrawFileGlyph(C, {cell.Left + 4, cell.Top + 2, cell.Left + 18, cell.Top + 16}, item.IsFolder);
      text = {cell.Left + 22, cell.Top, cell.Right - 4, cell.Bottom};
    }
    const Cardinal align = FView == elsSmallIcon || FView == elsList ? DT_LEFT : DT_CENTER;
    if (item.Selected) {
      const Integer w = std::min<Integer>(text.Width(), C->TextWidth(item.Caption) + 4);
      // The highlight follows the text: centered with it under a picture or icon, else starting 2
      // pixels before it.
      const Integer left = align == DT_CENTER ? text.Left + (text.Width() - w) / 2 : text.Left - 2;
      C->Brush()->SetColor(clHighlight);
      C->FillRect({left, text.Top + 1, left + w, text.Bottom - 1});
    }
    if (i == FFocused && Focused()) C->DrawFocusRect(cell);
    C->Font()->SetColor(item.Selected ? clHighlightText : Font()->Color());
    C->Brush()->SetStyle(bsClear);
    C->DrawText(item.Caption, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
  }
}

void TVirtualExplorerEasyListview::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (CanFocus()) SetFocus();
  // The first press has already selected and focused the item; DblClick works on that focus.
  if (Shift.Contains(ssDouble)) return;
  const Integer index = ItemAt(X, Y);
  if (index < 0) {
    if (!Shift.Contains(ssCtrl)) ClearSelection();
    return;
  }
  if (Shift.Contains(ssCtrl)) {
    SelectItem(index, !Item(index).Selected);
  } else if (Shift.Contains(ssShift) && FFocused >= 0) {
    // The range runs from the focused item and replaces the selection. FFocused then moves to the
    // pressed item, where the next range starts.
    const Integer from = std::min(FFocused, index), to = std::max(FFocused, index);
    for (Integer i = 0; i < ItemCount(); ++i) FItems[static_cast<std::size_t>(i)].Selected = i >= from && i <= to;
    Invalidate();
    SelectionChanged();
  } else if (!Item(index).Selected) {
    // Reached only for an unselected item: a plain press on a selected one keeps the whole
    // selection, so that several files can be dragged.
    for (TShellListItem& item : FItems) item.Selected = false;
    FItems[static_cast<std::size_t>(index)].Selected = true;
    Invalidate();
    SelectionChanged();
  }
  FFocused = index;
  FDragReady = Button == mbLeft;
  FDragFrom = {X, Y};
}

void TVirtualExplorerEasyListview::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FDragReady && (std::abs(X - FDragFrom.X) > DragThreshold || std::abs(Y - FDragFrom.Y) > DragThreshold)) {
    // Cleared before DragFiles, which returns only when the drop has ended, so that moves arriving
    // meanwhile start no second drag.
    FDragReady = false;
    Shell::DragFiles(SelectedPaths());
  }
}

void TVirtualExplorerEasyListview::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FDragReady = false;
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TVirtualExplorerEasyListview::DblClick() {
  TCustomControl::DblClick();
  FDragReady = false;
  ExecuteItem(FFocused);
}

// Handled keys are eaten even when the step would leave the list. With 6 columns and the focus on
// item 8, Down goes to 14 and Up to 2; from 2, Up gives -4 and nothing moves. Without a focus,
// Right and Down start at item 0.
void TVirtualExplorerEasyListview::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  Integer next = FFocused;
  switch (Key) {
    case VK_RETURN:
      ExecuteItem(FFocused);
      Key = 0;
      return;
    case VK_RIGHT:
      next = FFocused + 1;
      break;
    case VK_LEFT:
      next = FFocused - 1;
      break;
    case VK_DOWN:
      next = FFocused < 0 ? 0 : FFocused + Columns();
      break;
    case VK_UP:
      next = FFocused - Columns();
      break;
    default:
      return;
  }
  Key = 0;
  if (next < 0 || next >= ItemCount()) return;
  for (TShellListItem& item : FItems) item.Selected = false;
  FItems[static_cast<std::size_t>(next)].Selected = true;
  FFocused = next;
  // The focused line stays in view.
  const Integer line = next / Columns();
  const Integer top = FView == elsReport ? HeaderHeight : 0;
  const Integer shown = std::max(1, (ClientHeight() - top) / std::max(1, static_cast<Integer>(CellSize().cy)));
  if (line < FTopLine) FTopLine = line;
  if (line >= FTopLine + shown) FTopLine = line - shown + 1;
  Invalidate();
  SelectionChanged();
}

bool TVirtualExplorerEasyListview::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Rounded up: 13 items in 6 columns make (13 + 5) / 6 = 3 lines.
  const Integer lines = (ItemCount() + Columns() - 1) / Columns();
  // A delta of 120 moves three lines in the report and small icon views and one in the others. The
  // last line may reach the top, but the list scrolls no further.
  FTopLine = std::clamp(FTopLine - WheelDelta / 120 * (FView == elsReport || FView == elsSmallIcon ? 3 : 1), 0,
                        std::max(0, lines - 1));
  Invalidate();
  return true;
}
