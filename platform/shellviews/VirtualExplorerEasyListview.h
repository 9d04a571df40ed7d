// The file list of the shell views: the folder a bound tree has focused
// (or one set directly), read on a worker thread and shown in batches, kept
// current by the change notifier; icons, small icons, details and
// thumbnails; execution, selection, the clipboard operations and drags.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/rtl/Sets.h"
#include "platform/shellviews/ShellNamespace.h"
#include "platform/vcl/Controls.h"

class TBitmap32;
class TShellNotifier;
class TShellThumbnailLoader;
class TVirtualExplorerTreeview;

enum TFileObject { foFolders, foNonFolders, foHidden };
using TFileObjects = TSet<TFileObject>;

// The view styles by their numbers.
enum TEasyListStyle { elsIcon = 0, elsSmallIcon = 1, elsList = 2, elsReport = 3, elsThumbnail = 4 };

struct TShellListItem {
  AnsiString Name;
  WideString Caption;
  bool IsFolder = false;
  Int64 Size = 0;
  Int64 Modified = 0;
  bool Selected = false;
  bool ThumbRequested = false;
  std::shared_ptr<TBitmap32> Thumbnail;
};

using TEnumFolderEvent = std::function<void(TObject* Sender, const AnsiString& Name, bool IsFolder, bool& Allow)>;
using TShellExecuteEvent = std::function<void(TObject* Sender, const AnsiString& Path, bool& Handled)>;
using TRootChangingEvent = std::function<void(TObject* Sender, const AnsiString& NewFolder)>;
using TListErrorEvent = std::function<void(TObject* Sender, const AnsiString& Message)>;

class TVirtualExplorerEasyListview : public TCustomControl {
  VX_CLASS(TVirtualExplorerEasyListview, TCustomControl)
  explicit TVirtualExplorerEasyListview(TComponent* AOwner);
  ~TVirtualExplorerEasyListview() override;

  // Entries read per batch posted to the main thread.
  static constexpr std::size_t BatchSize = 512;
  static constexpr Integer RowHeight = 18;
  static constexpr Integer HeaderHeight = 20;

  // The tree whose focused folder the list shows (nullptr unbinds).
  TVirtualExplorerTreeview* ExplorerTreeview() const noexcept { return FTree; }
  void SetExplorerTreeview(TVirtualExplorerTreeview* Value);

  TFileObjects FileObjects() const noexcept { return FFileObjects; }
  void SetFileObjects(TFileObjects Value);

  Integer View() const noexcept { return FView; }
  void SetView(Integer Value);
  Integer ThumbsWidth() const noexcept { return FThumbWidth; }
  Integer ThumbsHeight() const noexcept { return FThumbHeight; }
  void SetThumbsSize(Integer Width, Integer Height);

  // The folder listed ("" for none); setting it lists it.
  const AnsiString& RootFolder() const noexcept { return FFolder; }
  void BrowseToFolder(const AnsiString& Folder);
  // Lists the folder again (entries the filter now takes or refuses).
  void Rebuild();
  // The folder above the listed one, through the bound tree when there is one.
  void BrowseToParent();
  // Whether entries are still being read.
  bool Enumerating() const noexcept { return FEnumerating; }

  Integer ItemCount() const { return static_cast<Integer>(FItems.size()); }
  const TShellListItem& Item(Integer Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  // The index of a name, or -1.
  Integer IndexOf(const AnsiString& Name) const;
  AnsiString ItemPath(Integer Index) const;

  void SelectItem(Integer Index, bool Selected);
  void ClearSelection();
  Integer FocusedIndex() const noexcept { return FFocused; }
  void SetFocusedIndex(Integer Index);
  std::vector<AnsiString> SelectedPaths() const;
  // The item at a client point (-1 for none) and the cell of an item.
  Integer ItemAt(Integer X, Integer Y) const;
  TRect ItemRect(Integer Index) const;

  // Executes an item: a folder (or a link to one) is browsed into; for a
  // file OnShellExecute is asked.
  void ExecuteItem(Integer Index);

  // Re-reads the listed folder, keeping the selection by name.
  void RefreshFolder();

  bool CanCopy() const;
  bool CanCut() const;
  bool CanDelete() const;
  bool CanPaste() const;
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void DeleteSelected();

  // Thumbnail requests queued or running.
  std::size_t PendingThumbnails() const;

  TEnumFolderEvent OnEnumFolder;
  TShellExecuteEvent OnShellExecute;
  TNotifyEvent OnItemSelectionChanged;
  TRootChangingEvent OnRootChanging;
  TListErrorEvent OnError;

protected:
  void WndProc(TMessage& Message) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DblClick() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  struct TBatch;
  void TreeFocusChanged();
  void StartReading(bool Replace);
  void StopReading();
  void TakeBatch(Cardinal Generation, std::vector<TShellEntry> Entries, bool Last, bool Replace, AnsiString Error);
  bool Allowed(const TShellEntry& Entry);
  void SortItems();
  void SelectionChanged();
  Integer Columns() const;
  TSize CellSize() const;
  void PaintReport(TCanvas* C);
  void PaintCells(TCanvas* C);
  void RequestThumbnail(TShellListItem& Item);
  void ThumbnailDone(const AnsiString& Path, std::shared_ptr<TBitmap32> Thumbnail);
  void Error(const AnsiString& Message);

  TVirtualExplorerTreeview* FTree = nullptr;
  Integer FTreeLink = 0;
  TFileObjects FFileObjects{foFolders, foNonFolders};
  Integer FView = elsThumbnail;
  Integer FThumbWidth = 128, FThumbHeight = 146;
  AnsiString FFolder;
  std::vector<TShellListItem> FItems;
  std::vector<TShellListItem> FIncoming;  // a re-read gathered before it replaces
  Integer FFocused = -1;
  Integer FTopLine = 0;
  bool FDragReady = false;
  TPoint FDragFrom;
  bool FEnumerating = false;
  Cardinal FGeneration = 0;
  std::thread FReader;
  std::shared_ptr<std::atomic<Cardinal>> FLiveGeneration;
  std::unique_ptr<TShellNotifier> FNotifier;
  std::unique_ptr<TShellThumbnailLoader> FThumbnails;
  bool FRefreshAgain = false;
};
