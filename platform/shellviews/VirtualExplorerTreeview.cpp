/*
 * Shows folders as a tree whose nodes read their sub-folders when they are first expanded or
 * browsed through. LoadChildren starts a watch on a folder and MergeChildren matches its nodes to
 * the disk; later changes come back from the notifier through RefreshFolder to the same merge.
 * Nodes are owned by FRoots or by their parent's Children, while FFocused and FEditNode are plain
 * pointers into them, so code that drops nodes must also repair those two. Painting, hit tests and
 * keys work on the flat row list of VisibleNodes, shifted by FTopRow. A change of focus reaches
 * OnChange and the focus links through FocusChanged.
 */
#include "platform/shellviews/VirtualExplorerTreeview.h"

#include <algorithm>
#include <cstdlib>

#include "platform/shellviews/ShellNotifier.h"
#include "platform/shellviews/ShellOperations.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"

namespace {

constexpr Word kKeyF2 = 0x71;

// Parent is a plain back pointer, null for a root; the caller owns the node and must put it into
// that parent's Children or into FRoots.
std::unique_ptr<TShellTreeNode> MakeNode(TShellTreeNode* Parent, WideString Caption, AnsiString Path) {
  auto node = std::make_unique<TShellTreeNode>();
  node->Parent = Parent;
  node->Caption = std::move(Caption);
  node->Path = std::move(Path);
  return node;
}

// Visits a node before its children and goes below collapsed nodes too, as far as they are loaded.
// Visit must not add, remove or reorder nodes, because the loops run over the live vectors.
void Walk(const std::vector<std::unique_ptr<TShellTreeNode>>& Nodes, const std::function<void(TShellTreeNode*)>& Visit) {
  for (const auto& n : Nodes) {
    Visit(n.get());
    Walk(n->Children, Visit);
  }
}

// A node and its loaded descendants move with a renamed folder.
void Reroot(TShellTreeNode* Node, const AnsiString& OldPath, const AnsiString& NewPath) {
  // Each path here must begin with OldPath. Renaming "/a/b" to "/a/x" turns a child "/a/b/c" into
  // "/a/x" plus "/c", that is "/a/x/c".
  Node->Path = NewPath + Node->Path.substr(OldPath.size());
  for (auto& c : Node->Children) Reroot(c.get(), OldPath, NewPath);
}

}  // namespace

TVirtualExplorerTreeview::TVirtualExplorerTreeview(TComponent* AOwner)
    : TCustomControl(AOwner),
      FNotifier(std::make_unique<TShellNotifier>([this](const AnsiString& Folder) { RefreshFolder(Folder); })) {
  FTabStop = true;
  SetColor(clWindow);
  SetRootFolder(rfDesktop);
}

TVirtualExplorerTreeview::~TVirtualExplorerTreeview() {
  // The edit box goes with the owned components, after this part of the tree.
  if (FEditor != nullptr) {
    // Both handlers capture this tree and call EndEditNode, so they are detached before the edit
    // box can outlive the tree's own members.
    FEditor->OnExit = nullptr;
    FEditor->OnKeyDown = nullptr;
  }
  FEditNode = nullptr;
  FNotifier->UnwatchAll();
  FFocusLinks.clear();
}

void TVirtualExplorerTreeview::SetRootFolder(TRootFolder Value) {
  // The edit is dropped first because FEditNode points to a node that the clearing below destroys.
  EndEditNode(false);
  FRootFolder = Value;
  FNotifier->UnwatchAll();
  FRoots.clear();
  FFocused = nullptr;
  FTopRow = 0;
  for (TShellRoot& r : Shell::Roots(Value)) FRoots.push_back(MakeNode(nullptr, r.Caption, r.Path));
  Invalidate();
  // Nothing is focused after a change of root, and listeners are told so here, even when the same
  // root was set again.
  FocusChanged();
}

// Rows are the roots plus the children of expanded nodes, in drawing order; a position in the
// result is a row number before FTopRow is taken off. The list is built anew on each call, and its
// pointers hold only until a merge or a new root drops nodes.
std::vector<TShellTreeNode*> TVirtualExplorerTreeview::VisibleNodes() const {
  std::vector<TShellTreeNode*> rows;
  std::function<void(const std::vector<std::unique_ptr<TShellTreeNode>>&)> add =
      [&](const std::vector<std::unique_ptr<TShellTreeNode>>& Nodes) {
        for (const auto& n : Nodes) {
          rows.push_back(n.get());
          if (n->Expanded) add(n->Children);
        }
      };
  add(FRoots);
  return rows;
}

// Searches loaded nodes, shown or not, by their exact path. If two roots both have the folder
// loaded, the first in tree order is returned.
TShellTreeNode* TVirtualExplorerTreeview::FindNode(const AnsiString& Path) const {
  TShellTreeNode* found = nullptr;
  Walk(FRoots, [&](TShellTreeNode* n) {
    if (found == nullptr && n->Path == Path) found = n;
  });
  return found;
}

TShellTreeNode* TVirtualExplorerTreeview::NodeAt(Integer, Integer Y) const {
  // Division rounds toward zero, so without this test a point just above the client area would
  // count as the top row.
  if (Y < 0) return nullptr;
  const auto rows = VisibleNodes();
  const std::size_t index = static_cast<std::size_t>(Y / RowHeight + FTopRow);
  return index < rows.size() ? rows[index] : nullptr;
}

// The rectangle follows the scroll position: row 5 with FTopRow at 3 starts at twice RowHeight,
// and a row scrolled off above has a negative top. A node under a collapsed parent gives an empty
// rectangle.
TRect TVirtualExplorerTreeview::NodeRect(const TShellTreeNode* Node) const {
  const auto rows = VisibleNodes();
  const auto it = std::find(rows.begin(), rows.end(), Node);
  if (it == rows.end()) return {};
  const Integer top = (static_cast<Integer>(it - rows.begin()) - FTopRow) * RowHeight;
  return {0, top, ClientWidth(), top + RowHeight};
}

void TVirtualExplorerTreeview::LoadChildren(TShellTreeNode* Node) {
  if (Node->Loaded) return;
  // Loaded also means that the folder is being watched: ForgetNode and RenameNode unwatch by this
  // flag, so the two must change together. It stays set when the folder cannot be read, which then
  // counts as having no children.
  Node->Loaded = true;
  FNotifier->Watch(Node->Path);
  MergeChildren(Node);
}

// Must run before a subtree is destroyed. It ends the watches of the loaded nodes and cancels an
// edit inside the subtree, but frees nothing and leaves FFocused to the caller.
void TVirtualExplorerTreeview::ForgetNode(TShellTreeNode* Node) {
  std::function<void(TShellTreeNode*)> forget = [&](TShellTreeNode* n) {
    if (n->Loaded) FNotifier->Unwatch(n->Path);
    if (n == FEditNode) EndEditNode(false);
    for (auto& c : n->Children) forget(c.get());
  };
  forget(Node);
}

// The folder's sub-folders as the tree shows them: new ones added, vanished
// ones dropped, the rest (and what is expanded below them) kept.
void TVirtualExplorerTreeview::MergeChildren(TShellTreeNode* Node) {
  std::vector<TShellEntry> entries;
  try {
    entries = Shell::ListFolder(Node->Path);
  } catch (const Exception&) {
    // A folder that went or cannot be read shows no children.
  }
  std::map<AnsiString, std::unique_ptr<TShellTreeNode>> old;
  // The nodes are moved, not rebuilt, so those that stay keep their address, their expanded state
  // and their own children, and pointers such as FFocused remain valid for them.
  for (auto& c : Node->Children) old[c->Path] = std::move(c);
  Node->Children.clear();
  for (const TShellEntry& e : entries) {
    // Plain files and hidden names get no node, which is why BrowseTo may have to stop at a parent
    // of its target.
    if (!e.IsFolder || Shell::IsHiddenName(e.Name)) continue;
    const AnsiString path = Shell::Join(Node->Path, e.Name);
    auto it = old.find(path);
    if (it != old.end()) {
      Node->Children.push_back(std::move(it->second));
      old.erase(it);
    } else {
      Node->Children.push_back(MakeNode(Node, Shell::Caption(e.Name), path));
    }
  }
  bool focusLost = false;
  for (auto& [path, gone] : old) {
    // The focus may sit at any depth below a vanished folder, so its parents are climbed. This has
    // to happen while the old nodes are still alive, before the map is cleared.
    for (TShellTreeNode* n = FFocused; n != nullptr; n = n->Parent)
      if (n == gone.get()) focusLost = true;
    ForgetNode(gone.get());
  }
  old.clear();
  if (focusLost) {
    // FFocused still points to a destroyed node here and must be replaced before any listener
    // runs. The selected flag is set directly, so other selected nodes keep theirs.
    FFocused = Node;
    Node->Selected = true;
    FocusChanged();
  }
  Invalidate();
}

// Reads the folder on the first expansion; later ones show the children already held, which the
// notifier keeps current.
void TVirtualExplorerTreeview::Expand(TShellTreeNode* Node) {
  if (Node == nullptr) return;
  LoadChildren(Node);
  Node->Expanded = true;
  Invalidate();
}

// The children stay loaded and watched, so expanding again shows them with their own expanded
// state. Only a focus strictly below Node moves; one on Node itself or elsewhere stays.
void TVirtualExplorerTreeview::Collapse(TShellTreeNode* Node) {
  if (Node == nullptr) return;
  Node->Expanded = false;
  // A hidden focus moves up to the collapsed node.
  for (TShellTreeNode* n = FFocused; n != nullptr; n = n->Parent)
    if (n->Parent == Node) {
      SetFocusedNode(Node);
      break;
    }
  Invalidate();
}

// Focuses the folder, or the nearest parent that exists and is shown, and returns true in both
// cases. False means the path is not absolute, no existing folder was found on the way up, or no
// root holds it.
bool TVirtualExplorerTreeview::BrowseTo(const AnsiString& Path) {
  if (Path.empty() || Path[0] != '/') return false;
  AnsiString target = Shell::NormalPath(Path);
  while (!target.empty() && !Shell::IsFolder(target)) target = Shell::ParentPath(target);
  if (target.empty()) return false;
  // The root that holds the path most closely (the home folder before "/").
  TShellTreeNode* root = nullptr;
  for (const auto& r : FRoots) {
    // The added slash keeps "/home/a" from holding "/home/ab". For "/home/a/docs" both "/" and
    // "/home/a" qualify, and the longer one wins below.
    const bool holds = r->Path == "/" || target == r->Path || target.rfind(r->Path + "/", 0) == 0;
    if (holds && (root == nullptr || r->Path.size() > root->Path.size())) root = r.get();
  }
  if (root == nullptr) return false;
  TShellTreeNode* node = root;
  // Each round goes one folder deeper, and node's path stays equal to the target or a parent of
  // it.
  while (node->Path != target) {
    LoadChildren(node);
    // Cuts the path so far and its separator; "/" is its own separator, hence 1. For the target
    // "/home/a/docs", node "/" leaves "home/a/docs" and next is "/home"; node "/home" leaves
    // "a/docs" and next is "/home/a".
    const AnsiString rest = target.substr(node->Path == "/" ? 1 : node->Path.size() + 1);
    const AnsiString next = Shell::Join(node->Path, rest.substr(0, rest.find('/')));
    auto it = std::find_if(node->Children.begin(), node->Children.end(),
                           [&](const auto& c) { return c->Path == next; });
    if (it == node->Children.end()) break;  // a hidden folder: the nearest shown parent
    // A node is expanded only once the next step is found in it, so each parent of the final node
    // is open and ScrollIntoView can find its row.
    node->Expanded = true;
    node = it->get();
  }
  SetFocusedNode(node);
  ScrollIntoView(node);
  return true;
}

// Makes Node the only selected one; null clears both focus and selection. Listeners hear of it
// only if the focus moved, not if just the selection shrank.
void TVirtualExplorerTreeview::SetFocusedNode(TShellTreeNode* Node) {
  Walk(FRoots, [](TShellTreeNode* n) { n->Selected = false; });
  if (Node != nullptr) Node->Selected = true;
  const bool changed = Node != FFocused;
  FFocused = Node;
  Invalidate();
  if (changed) FocusChanged();
}

void TVirtualExplorerTreeview::FocusChanged() {
  if (OnChange) OnChange(this);
  // Links may remove themselves while they run.
  const auto links = FFocusLinks;
  // The copy is what runs, so a link added or removed during this round counts from the next
  // change on.
  for (const auto& [handle, link] : links) link();
}

// Follows the focus, not the whole selection, and asks the disk again: a focused folder that has
// since gone gives an empty path.
AnsiString TVirtualExplorerTreeview::SelectedPath() const {
  return FFocused != nullptr && Shell::IsFolder(FFocused->Path) ? FFocused->Path : AnsiString();
}

std::vector<TShellTreeNode*> TVirtualExplorerTreeview::SelectedNodes() const {
  std::vector<TShellTreeNode*> result;
  Walk(FRoots, [&](TShellTreeNode* n) {
    if (n->Selected) result.push_back(n);
  });
  return result;
}

std::vector<AnsiString> TVirtualExplorerTreeview::SelectedPaths() const {
  std::vector<AnsiString> result;
  for (TShellTreeNode* n : SelectedNodes()) result.push_back(n->Path);
  return result;
}

// Scrolls no further than needed. With 10 full rows shown from row 0, row 12 sets FTopRow to 12 -
// 10 + 1 = 3, which makes it the last full row. At least one row is assumed, however small the
// window.
void TVirtualExplorerTreeview::ScrollIntoView(const TShellTreeNode* Node) {
  const auto rows = VisibleNodes();
  const auto it = std::find(rows.begin(), rows.end(), Node);
  if (it == rows.end()) return;
  const Integer index = static_cast<Integer>(it - rows.begin());
  const Integer shown = std::max(1, ClientHeight() / RowHeight);
  if (index < FTopRow) FTopRow = index;
  if (index >= FTopRow + shown) FTopRow = index - shown + 1;
  Invalidate();
}

void TVirtualExplorerTreeview::Error(const AnsiString& Message) {
  if (OnError) OnError(this, Message);
}

void TVirtualExplorerTreeview::EditNode(TShellTreeNode* Node) {
  EndEditNode(false);
  if (Node == nullptr || Node->Parent == nullptr) return;  // roots keep their names
  ScrollIntoView(Node);
  if (FEditor == nullptr) {
    // One edit box for the tree's life, shown while a name is edited (its
    // own key handler ends the edit, so it must outlive the edit).
    FEditor = new TEdit(this);
    FEditor->SetParent(this);
    FEditor->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
      if (Key == VK_RETURN || Key == VK_ESCAPE) {
        const bool accept = Key == VK_RETURN;
        // Clearing the key marks it as used, so Enter and Escape end the edit and do nothing more.
        Key = 0;
        EndEditNode(accept);
      }
    };
    FEditor->OnExit = [this](TObject*) { EndEditNode(true); };
  }
  FEditNode = Node;
  // Taken after ScrollIntoView, since the rectangle depends on FTopRow.
  const TRect r = NodeRect(Node);
  // The box starts 28 pixels after the node's indent, where Paint starts the highlight around the
  // caption.
  const Integer x = 4 + Node->Level() * Indent + 28;
  FEditor->SetBounds(x, r.Top, std::max(60, ClientWidth() - x - 2), RowHeight);
  FEditor->SetText(Node->Caption);
  FEditor->Show();
  if (Showing() && FEditor->CanFocus()) FEditor->SetFocus();
}

void TVirtualExplorerTreeview::EndEditNode(bool Accept) {
  if (FEditNode == nullptr) return;
  TShellTreeNode* node = FEditNode;
  // Cleared before the box is hidden: hiding it can fire OnExit, which calls back here with true.
  // That inner call must find no node, or a cancelled edit would be accepted.
  FEditNode = nullptr;
  const WideString text = FEditor->Text();
  FEditor->Hide();
  if (Accept && text != node->Caption) RenameNode(node, text);
  if (Showing() && CanFocus()) SetFocus();
}

// Renames on disk first; if that throws, the tree is still untouched, the error is reported and
// the result is false. Roots cannot be renamed.
bool TVirtualExplorerTreeview::RenameNode(TShellTreeNode* Node, const WideString& NewName) {
  if (Node == nullptr || Node->Parent == nullptr) return false;
  try {
    const AnsiString oldPath = Node->Path;
    const AnsiString newPath = Shell::RenameEntry(oldPath, UTF8Encode(NewName));
    std::function<void(TShellTreeNode*)> unwatch = [&](TShellTreeNode* n) {
      if (n->Loaded) FNotifier->Unwatch(n->Path);
      for (auto& c : n->Children) unwatch(c.get());
    };
    // Watches are kept by path, so they must end while the nodes still carry the old paths and
    // start again after Reroot.
    unwatch(Node);
    Reroot(Node, oldPath, newPath);
    Node->Caption = Shell::Caption(Shell::NameOf(newPath));
    Walk(Node->Children, [&](TShellTreeNode* n) {
      if (n->Loaded) FNotifier->Watch(n->Path);
    });
    // The walk above covers only the nodes below the renamed one, so its own watch is renewed
    // here.
    if (Node->Loaded) FNotifier->Watch(Node->Path);
    // Siblings stay in name order.
    auto& siblings = Node->Parent->Children;
    std::sort(siblings.begin(), siblings.end(), [](const auto& a, const auto& b) {
      return Shell::NameOf(a->Path) < Shell::NameOf(b->Path);
    });
    Invalidate();
    // The focused node is the same but its path is new, so listeners must be told although the
    // focus did not move.
    if (Node == FFocused) FocusChanged();
    return true;
  } catch (const Exception& e) {
    Error(e.Message());
    return false;
  }
}

bool TVirtualExplorerTreeview::CanCreateFolder() const {
  return FFocused != nullptr && Shell::IsWritableFolder(FFocused->Path);
}

void TVirtualExplorerTreeview::NewFolder() {
  if (FFocused == nullptr) return;
  try {
    TShellTreeNode* parent = FFocused;
    const AnsiString path = Shell::CreateNewFolder(parent->Path);
    Expand(parent);
    // Expand reads nothing if the folder was loaded before, so this merge makes sure the new
    // folder has a node without waiting for the notifier.
    MergeChildren(parent);
    TShellTreeNode* node = FindNode(path);
    if (node == nullptr) return;
    SetFocusedNode(node);
    EditNode(node);
  } catch (const Exception& e) {
    Error(e.Message());
  }
}

void TVirtualExplorerTreeview::ExecuteNode(TShellTreeNode* Node) {
  if (Node == nullptr) return;
  bool browse = true;
  // The handler may clear browse to keep the tree where it is.
  if (OnExecute) OnExecute(this, Node->Path, browse);
  if (!browse || !Shell::IsFolder(Node->Path)) return;
  Expand(Node);
  SetFocusedNode(Node);
  ScrollIntoView(Node);
}

// Called by the notifier and after the tree's own file operations. A folder not yet loaded is
// skipped, as its first expansion reads it anyway.
void TVirtualExplorerTreeview::RefreshFolder(const AnsiString& Path) {
  TShellTreeNode* node = FindNode(Path);
  if (node != nullptr && node->Loaded) MergeChildren(node);
}

bool TVirtualExplorerTreeview::CanCopy() const {
  const auto nodes = SelectedNodes();
  // The test for an empty selection is needed because all_of is true for an empty range.
  return !nodes.empty() && std::all_of(nodes.begin(), nodes.end(), [](TShellTreeNode* n) {
           return Shell::Exists(n->Path);
         });
}

bool TVirtualExplorerTreeview::CanCut() const { return CanDelete(); }

// Removing a folder takes write access to its parent, not to the folder itself; roots have no
// parent node and are refused.
bool TVirtualExplorerTreeview::CanDelete() const {
  const auto nodes = SelectedNodes();
  return !nodes.empty() && std::all_of(nodes.begin(), nodes.end(), [](TShellTreeNode* n) {
           return n->Parent != nullptr && Shell::IsWritableFolder(n->Parent->Path);
         });
}

bool TVirtualExplorerTreeview::CanPaste() const { return CanCreateFolder() && Shell::ClipboardHasFiles(); }

void TVirtualExplorerTreeview::CopyToClipboard() {
  if (CanCopy()) Shell::SetClipboardFiles(SelectedPaths(), false);
}

void TVirtualExplorerTreeview::CutToClipboard() {
  if (CanCut()) Shell::SetClipboardFiles(SelectedPaths(), true);
}

void TVirtualExplorerTreeview::PasteFromClipboard() {
  if (FFocused == nullptr) return;
  bool cut = false;
  const std::vector<AnsiString> files = Shell::ClipboardFiles(cut);
  if (files.empty()) return;
  try {
    Shell::PasteFiles(files, FFocused->Path, cut);
    // Cut files are pasted once; the clipboard then names where they went.
    if (cut) Shell::SetClipboardFiles({}, false);
  } catch (const Exception& e) {
    Error(e.Message());
  }
  // What was pasted shows under the folder.
  Expand(FFocused);
  // Expand reads only a folder not yet loaded, so one loaded earlier needs this merge. Both also
  // run after a failed paste, which may have copied some of the files.
  RefreshFolder(FFocused->Path);
}

void TVirtualExplorerTreeview::DeleteSelected() {
  if (!CanDelete()) return;
  Trash(SelectedPaths());
}

// Works on paths, not nodes, because the refreshes destroy the nodes of what was moved. It stops
// at the first failure but still refreshes the parents of all paths, since earlier ones may
// already be gone.
void TVirtualExplorerTreeview::Trash(const std::vector<AnsiString>& Paths) {
  for (const AnsiString& p : Paths) {
    try {
      Shell::MoveToTrash(p);
    } catch (const Exception& e) {
      Error(e.Message());
      break;
    }
  }
  for (const AnsiString& p : Paths) RefreshFolder(Shell::ParentPath(p));
}

// The link is not called on adding, only at later focus changes. Handles are never reused, and the
// owner must remove its link before anything the link captures is destroyed.
Integer TVirtualExplorerTreeview::AddFocusLink(std::function<void()> Link) {
  FFocusLinks[FNextLink] = std::move(Link);
  return FNextLink++;
}

void TVirtualExplorerTreeview::RemoveFocusLink(Integer Handle) { FFocusLinks.erase(Handle); }

// The arrow keys move through the rows instead of between controls.
void TVirtualExplorerTreeview::WndProc(TMessage& Message) {
  TCustomControl::WndProc(Message);
  // Added after the inherited handler has set the result, so its other flags are kept.
  if (Message.Msg == WM_GETDLGCODE) Message.Result |= DLGC_WANTARROWS;
}

void TVirtualExplorerTreeview::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  c->SetFont(Font());
  const auto rows = VisibleNodes();
  Integer y = 0;
  for (std::size_t i = static_cast<std::size_t>(std::max(0, FTopRow)); i < rows.size() && y < ClientHeight(); ++i) {
    TShellTreeNode* n = rows[i];
    const Integer x = 4 + n->Level() * Indent;
    // The expand box: shown until a folder is known to hold no folders.
    if (!n->Loaded || !n->Children.empty()) {
      // The horizontal stroke alone reads as a minus for an open node; the vertical one below
      // makes it a plus.
      const TRect box{x, y + 4, x + 9, y + 13};
      c->Brush()->SetColor(clWindow);
      c->Pen()->SetColor(clGrayText);
      c->Rectangle(box);
      c->Pen()->SetColor(clWindowText);
      c->MoveTo(x + 2, y + 8);
      c->LineTo(x + 7, y + 8);
      if (!n->Expanded) {
        c->MoveTo(x + 4, y + 6);
        c->LineTo(x + 4, y + 11);
      }
    }
    // A folder glyph.
    c->Brush()->SetColor(TColor(0x4FC8F0));
    c->Pen()->SetColor(TColor(0x2A8FB8));
    c->Rectangle(x + 13, y + 5, x + 27, y + 15);
    c->Rectangle(x + 13, y + 3, x + 19, y + 6);
    const TRect text{x + 30, y, ClientWidth(), y + RowHeight};
    const Integer width = c->TextWidth(n->Caption) + 4;
    const TRect cell{text.Left - 2, y + 1, text.Left + width, y + RowHeight - 1};
    if (n->Selected) {
      c->Brush()->SetColor(clHighlight);
      c->FillRect(cell);
      c->Font()->SetColor(clHighlightText);
    } else {
      // Set for each row, as the canvas font keeps the highlight colour of a selected row drawn
      // before.
      c->Font()->SetColor(Font()->Color());
    }
    c->SetBkMode(TRANSPARENT);
    TRect r = text;
    c->Brush()->SetStyle(bsClear);
    c->DrawText(n->Caption, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    if (n == FFocused && Focused()) c->DrawFocusRect(cell);
    y += RowHeight;
  }
}

void TVirtualExplorerTreeview::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // Taking the focus makes an open edit box exit and accept its name, which can reorder the rows;
  // the clicked row is therefore looked up afterwards.
  if (CanFocus()) SetFocus();
  TShellTreeNode* n = NodeAt(X, Y);
  // The second press of a double click is left to DblClick, so it neither toggles the expand box
  // nor prepares a drag.
  if (n == nullptr || Shift.Contains(ssDouble)) return;
  const Integer x = 4 + n->Level() * Indent;
  // The expand box is drawn 9 pixels wide but answers over 11, and a click on it changes neither
  // selection nor drag state.
  if (Button == mbLeft && X >= x && X < x + 11) {
    if (n->Expanded)
      Collapse(n);
    else
      Expand(n);
    return;
  }
  // Only siblings of the focused node can join the selection, and roots count as siblings of each
  // other. A Ctrl click elsewhere selects that node alone.
  if (Shift.Contains(ssCtrl) && FFocused != nullptr && n->Parent == FFocused->Parent) {
    // Several siblings may be selected; the focus follows the click.
    n->Selected = !n->Selected;
    if (n->Selected) {
      FFocused = n;
      FocusChanged();
    }
    Invalidate();
  } else if (!n->Selected || n != FFocused) {
    // A press on the node that is already focused and selected does not get here, so several
    // selected folders can be dragged by it.
    SetFocusedNode(n);
  }
  FDragReady = Button == mbLeft;
  FDragFrom = {X, Y};
}

void TVirtualExplorerTreeview::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FDragReady && (std::abs(X - FDragFrom.X) > DragThreshold || std::abs(Y - FDragFrom.Y) > DragThreshold)) {
    // Cleared before the drag starts, so mouse moves that arrive meanwhile cannot start a second
    // one.
    FDragReady = false;
    Shell::DragFiles(SelectedPaths());
  }
}

void TVirtualExplorerTreeview::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FDragReady = false;
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TVirtualExplorerTreeview::DblClick() {
  TCustomControl::DblClick();
  FDragReady = false;
  if (FFocused != nullptr) ExecuteNode(FFocused);
}

void TVirtualExplorerTreeview::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  const auto rows = VisibleNodes();
  const auto it = std::find(rows.begin(), rows.end(), FFocused);
  // Without a focused row the index is -1, so Down goes to the first row and Up does nothing.
  const Integer index = it == rows.end() ? -1 : static_cast<Integer>(it - rows.begin());
  switch (Key) {
    case VK_RETURN:
      if (FFocused != nullptr) ExecuteNode(FFocused);
      break;
    case VK_DOWN:
      if (index + 1 < static_cast<Integer>(rows.size())) SetFocusedNode(rows[static_cast<std::size_t>(index + 1)]);
      break;
    case VK_UP:
      if (index > 0) SetFocusedNode(rows[static_cast<std::size_t>(index - 1)]);
      break;
    case VK_RIGHT:
      if (FFocused != nullptr) Expand(FFocused);
      break;
    case VK_LEFT:
      // The first press closes an open node; the next one, or a press on a closed node, goes to
      // the parent.
      if (FFocused != nullptr && FFocused->Expanded)
        Collapse(FFocused);
      else if (FFocused != nullptr && FFocused->Parent != nullptr)
        SetFocusedNode(FFocused->Parent);
      break;
    case kKeyF2:
      EditNode(FFocused);
      break;
    default:
      // Other keys leave with Key unchanged; those handled above are cleared at the end to mark
      // them as used.
      return;
  }
  if (FFocused != nullptr) ScrollIntoView(FFocused);
  Key = 0;
}

bool TVirtualExplorerTreeview::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  const Integer rows = static_cast<Integer>(VisibleNodes().size());
  // One wheel notch is 120, so it moves 120 / 40 = 3 rows, upward for a positive delta. The last
  // row may scroll up to the top but no further, and an empty tree stays at 0.
  FTopRow = std::clamp(FTopRow - WheelDelta / 40, 0, std::max(0, rows - 1));
  Invalidate();
  return true;
}
