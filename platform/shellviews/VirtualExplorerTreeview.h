// The folder tree of the shell views: the roots of a TRootFolder, folders
// loaded on first expansion (hidden ones left out), kept current by the
// change notifier, with in-place rename, new folders, the clipboard
// operations and drags of the selected folders.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/shellviews/ShellNamespace.h"
#include "platform/vcl/Controls.h"

class TEdit;
class TShellNotifier;

struct TShellTreeNode {
  WideString Caption;
  AnsiString Path;
  TShellTreeNode* Parent = nullptr;
  std::vector<std::unique_ptr<TShellTreeNode>> Children;
  bool Loaded = false;  // the children have been read
  bool Expanded = false;
  bool Selected = false;
  Integer Level() const noexcept { return Parent == nullptr ? 0 : Parent->Level() + 1; }
};

using TShellErrorEvent = std::function<void(TObject* Sender, const AnsiString& Message)>;
// A folder executed; Browse false keeps the tree from browsing into it.
using TShellExecuteFolderEvent = std::function<void(TObject* Sender, const AnsiString& Path, bool& Browse)>;

class TVirtualExplorerTreeview : public TCustomControl {
  VX_CLASS(TVirtualExplorerTreeview, TCustomControl)
  explicit TVirtualExplorerTreeview(TComponent* AOwner);
  ~TVirtualExplorerTreeview() override;

  static constexpr Integer RowHeight = 18;
  static constexpr Integer Indent = 16;

  TRootFolder RootFolder() const noexcept { return FRootFolder; }
  // Rebuilds the tree from the roots (re-enumerating it).
  void SetRootFolder(TRootFolder Value);

  Integer RootCount() const { return static_cast<Integer>(FRoots.size()); }
  TShellTreeNode* Root(Integer Index) const { return FRoots.at(static_cast<std::size_t>(Index)).get(); }
  // The rows shown, top to bottom (children of expanded nodes).
  std::vector<TShellTreeNode*> VisibleNodes() const;
  // The node of a folder already loaded into the tree, or nullptr.
  TShellTreeNode* FindNode(const AnsiString& Path) const;
  // The row at a client point, or nullptr; the row rectangle of a node shown.
  TShellTreeNode* NodeAt(Integer X, Integer Y) const;
  TRect NodeRect(const TShellTreeNode* Node) const;

  void Expand(TShellTreeNode* Node);
  void Collapse(TShellTreeNode* Node);

  // Expands down to Path and focuses it; a missing path focuses the nearest
  // existing parent. False when no root holds the path.
  bool BrowseTo(const AnsiString& Path);

  TShellTreeNode* FocusedNode() const noexcept { return FFocused; }
  // Focuses Node and makes it the only selected one (nullptr clears).
  void SetFocusedNode(TShellTreeNode* Node);
  // The focused node's folder ("" when none).
  AnsiString SelectedPath() const;
  std::vector<TShellTreeNode*> SelectedNodes() const;
  std::vector<AnsiString> SelectedPaths() const;

  // In-place rename of the focused node through its edit box.
  void EditNode(TShellTreeNode* Node);
  bool IsEditing() const noexcept { return FEditNode != nullptr; }
  TEdit* Editor() const noexcept { return FEditor; }
  void EndEditNode(bool Accept);
  // Renames the node's folder; on failure the node keeps its name and
  // OnError tells why. True when renamed.
  bool RenameNode(TShellTreeNode* Node, const WideString& NewName);

  // A new folder under the focused one, its name opened for editing.
  void NewFolder();
  bool CanCreateFolder() const;

  // Executes a node: OnExecute, then browses into it (expands and focuses).
  void ExecuteNode(TShellTreeNode* Node);

  // Re-reads a loaded folder (the notifier calls this).
  void RefreshFolder(const AnsiString& Path);

  // The shell operations on the selected folders.
  bool CanCopy() const;
  bool CanCut() const;
  bool CanDelete() const;
  bool CanPaste() const;
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void DeleteSelected();

  // Bound views hear of every focus change (a handle to remove it).
  Integer AddFocusLink(std::function<void()> Link);
  void RemoveFocusLink(Integer Handle);

  TShellNotifier* Notifier() const noexcept { return FNotifier.get(); }

  TNotifyEvent OnChange;  // the focused node changed
  TShellExecuteFolderEvent OnExecute;
  TShellErrorEvent OnError;

protected:
  void WndProc(TMessage& Message) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DblClick() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;

private:
  void LoadChildren(TShellTreeNode* Node);
  void MergeChildren(TShellTreeNode* Node);
  void ForgetNode(TShellTreeNode* Node);
  void FocusChanged();
  void ScrollIntoView(const TShellTreeNode* Node);
  void Error(const AnsiString& Message);
  void Trash(const std::vector<AnsiString>& Paths);

  TRootFolder FRootFolder = rfDesktop;
  std::vector<std::unique_ptr<TShellTreeNode>> FRoots;
  TShellTreeNode* FFocused = nullptr;
  TShellTreeNode* FEditNode = nullptr;
  TEdit* FEditor = nullptr;
  Integer FTopRow = 0;
  bool FDragReady = false;
  TPoint FDragFrom;
  std::unique_ptr<TShellNotifier> FNotifier;
  std::map<Integer, std::function<void()>> FFocusLinks;
  Integer FNextLink = 1;
};
