/*
 * Keeps a hierarchy of nodes below a hidden root and shows it as rows under header columns, with
 * scrolling, selection, images, drag and drop and in-place editing. Changes to nodes or columns
 * end in StructureChanged, which measures the scroll bars again and asks for a repaint, but waits
 * while an update is open. Painting, hit tests and scrolling take their positions from the same
 * walk over the visible nodes. Texts, images and sort order come from event handlers. Focus, drop
 * target, open edit and delayed change hold plain node pointers, which must be cleared before a
 * node is freed.
 */
#include "controls/vtree/VirtualTrees.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

// ---- columns and header ----------------------------------------------------

void TVirtualTreeColumn::SetWidth(Integer Value) {
  // The maximum is applied before the minimum, so the minimum wins if they conflict: with a
  // maximum of 50 and a minimum of 80, a request for 60 becomes 50 and then 80. A maximum of 0
  // means no limit.
  if (FMaxWidth > 0) Value = std::min(Value, FMaxWidth);
  Value = std::max<Integer>({0, FMinWidth, Value});
  if (Value == FWidth) return;
  FWidth = Value;
  FOwner->Changed();
}

void TVirtualTreeColumn::SetMinWidth(Integer Value) {
  FMinWidth = std::max<Integer>(0, Value);
  // Sends the current width through the limits again, so a column of 40 given a minimum of 60
  // grows at once.
  SetWidth(FWidth);
}

void TVirtualTreeColumn::SetMaxWidth(Integer Value) {
  FMaxWidth = std::max<Integer>(0, Value);
  SetWidth(FWidth);
}

void TVirtualTreeColumn::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  FOwner->Changed();
}

void TVirtualTreeColumn::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  FOwner->Changed();
}

void TVirtualTreeColumn::SetText(const WideString& Value) {
  if (Value == FText) return;
  FText = Value;
  FOwner->Changed();
}

// Adds up the columns before this one in header order, not in index order. The result is measured
// from the start of the content; callers add FOffsetX to reach the scrolled place.
Integer TVirtualTreeColumn::Left() const {
  Integer x = 0;
  for (Integer p = 0; p < FPosition; ++p)
    if (const TVirtualTreeColumn* c = FOwner->AtPosition(p)) x += c->ShownWidth();
  return x;
}

// The columns between the old and the new place each move by one, so the positions stay 0 to Count
// - 1 without gaps or duplicates. Moving A to 2 in A0 B1 C2 D3 gives B0 C1 A2 D3.
void TVirtualTreeColumn::SetPosition(Integer Value) {
  Value = std::clamp<Integer>(Value, 0, FOwner->Count() - 1);
  if (Value == FPosition) return;
  for (const auto& c : FOwner->FItems) {
    if (c.get() == this) continue;
    if (Value < FPosition && c->FPosition >= Value && c->FPosition < FPosition) ++c->FPosition;
    if (Value > FPosition && c->FPosition > FPosition && c->FPosition <= Value) --c->FPosition;
  }
  FPosition = Value;
  FOwner->Changed();
}

void TVirtualTreeColumn::SetOptions(TVTColumnOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  FOwner->Changed();
}

// The index records the order of creation, while the position starts at the end of the header and
// may change later. Columns are held by unique_ptr, so the returned pointer stays good when the
// list grows.
TVirtualTreeColumn* TVirtualTreeColumns::Add() {
  auto column = std::make_unique<TVirtualTreeColumn>();
  column->FOwner = this;
  column->FIndex = Count();
  column->FPosition = Count();
  FItems.push_back(std::move(column));
  Changed();
  return FItems.back().get();
}

void TVirtualTreeColumns::Clear() {
  FItems.clear();
  Changed();
}

Integer TVirtualTreeColumns::TotalWidth() const {
  Integer w = 0;
  for (const auto& c : FItems) w += c->ShownWidth();
  return w;
}

// Takes X in content coordinates and answers a column's index, not its position. The spans leave
// out their right edge: with widths 100 and 50, X = 100 belongs to the second column and X = 150
// to none.
TColumnIndex TVirtualTreeColumns::ColumnFromPosition(Integer X) const {
  Integer left = 0;
  for (Integer p = 0; p < Count(); ++p) {
    const TVirtualTreeColumn* c = AtPosition(p);
    if (c == nullptr) continue;
    if (X >= left && X < left + c->ShownWidth()) return c->Index();
    left += c->ShownWidth();
  }
  return NoColumn;
}

TVirtualTreeColumn* TVirtualTreeColumns::AtPosition(Integer Position) const {
  for (const auto& c : FItems)
    if (c->FPosition == Position) return c.get();
  return nullptr;
}

void TVirtualTreeColumns::Changed() { FTree->HeaderChanged(); }

void TVTHeader::SetHeight(Integer Value) {
  Value = std::max<Integer>(0, Value);
  if (Value == FHeight) return;
  FHeight = Value;
  FTree->HeaderChanged();
}

void TVTHeader::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  FTree->HeaderChanged();
}

// Affects only where the header draws the sort glyph; ordering the nodes is left to Sort and
// SortTree.
void TVTHeader::SetSortColumn(TColumnIndex Value) {
  if (Value < NoColumn) Value = NoColumn;
  if (Value == FSortColumn) return;
  FSortColumn = Value;
  FTree->HeaderChanged();
}

void TVTHeader::SetShowSortGlyphs(bool Value) {
  if (Value == FShowSortGlyphs) return;
  FShowSortGlyphs = Value;
  FTree->HeaderChanged();
}

void TVTHeader::SetSortDirection(TSortDirection Value) {
  if (Value == FSortDirection) return;
  FSortDirection = Value;
  FTree->HeaderChanged();
}

// ---- the tree --------------------------------------------------------------

TBaseVirtualTree::TBaseVirtualTree(TComponent* AOwner)
    : TplixScrollableControl(AOwner), FRoot(std::make_unique<TVirtualNode>()), FHeader(this) {
  // The root holds the top-level nodes but is no row itself: it is left out of FTotalCount, and
  // GetFirst, GetNext and GetPrevious do not return it.
  FRoot->FExpanded = true;
  SetColor(clWindow);
  SetTabStop(true);
  SetBounds(0, 0, 200, 100);
  SetScrollBars(ssBoth);
  UpdateScrollBars();
}

TBaseVirtualTree::~TBaseVirtualTree() {
  // A link still open goes without writing anything back.
  FEditLink.reset();
}

void TBaseVirtualTree::CreateParams(TCreateParams& Params) {
  TplixScrollableControl::CreateParams(Params);
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// A null Parent means the top level. The node gets a zeroed data block of the size in force now.
// Every call measures the visible nodes again unless an update is open, so long fills belong
// between BeginUpdate and EndUpdate.
TVirtualNode* TBaseVirtualTree::AddChild(TVirtualNode* Parent) {
  if (Parent == nullptr) Parent = FRoot.get();
  auto node = std::make_unique<TVirtualNode>();
  node->FParent = Parent;
  node->FIndex = Parent->ChildCount();
  node->FNodeHeight = FDefaultNodeHeight;
  node->FData.assign(static_cast<std::size_t>(FNodeDataSize), 0);
  Parent->FChildren.push_back(std::move(node));
  ++FTotalCount;
  StructureChanged();
  // The node is held by unique_ptr, so this pointer survives later additions, sorting and MoveTo,
  // until the node is deleted.
  return Parent->FChildren.back().get();
}

// A node counts as part of its own subtree, which DeleteNode and MoveTo both rely on.
bool TBaseVirtualTree::InSubtree(const TVirtualNode* Node, const TVirtualNode* Top) const {
  for (; Node != nullptr; Node = Node->FParent)
    if (Node == Top) return true;
  return false;
}

Cardinal TBaseVirtualTree::CountSelected(const TVirtualNode* Top) const {
  Cardinal n = Top->FSelected ? 1 : 0;
  for (const auto& c : Top->FChildren) n += CountSelected(c.get());
  return n;
}

// FIndex must equal the node's slot in its parent's list, because GetNext, GetPrevious, DeleteNode
// and MoveTo use it to find neighbours. Each change to a list's order has to be followed by this.
void TBaseVirtualTree::Reindex(TVirtualNode* Parent) {
  for (Cardinal i = 0; i < Parent->ChildCount(); ++i) Parent->FChildren[i]->FIndex = i;
}

// The order matters: the edit, focus, drop target and pending change let go of the subtree while
// it still exists, since handlers run on the way, and the counts are taken before the nodes are
// gone.
void TBaseVirtualTree::DeleteNode(TVirtualNode* Node) {
  if (Node == nullptr || Node == FRoot.get()) return;
  if (IsEditing() && InSubtree(FEditNode, Node)) CancelEditNode();
  if (FFocusedNode != nullptr && InSubtree(FFocusedNode, Node)) MoveFocus(nullptr);
  if (FDropTargetNode != nullptr && InSubtree(FDropTargetNode, Node)) FDropTargetNode = nullptr;
  if (FLastChangedNode != nullptr && InSubtree(FLastChangedNode, Node)) FLastChangedNode = nullptr;
  const Cardinal selected = CountSelected(Node);
  Cardinal count = 0;
  // GetNext goes parent first, so a subtree is one unbroken run of the walk and the first node
  // outside it ends the count.
  for (const TVirtualNode* n = Node; n != nullptr && InSubtree(n, Node); n = GetNext(n)) ++count;
  TVirtualNode* parent = Node->FParent;
  // Erasing the owning pointer frees the node together with everything below it.
  parent->FChildren.erase(parent->FChildren.begin() + Node->FIndex);
  Reindex(parent);
  FTotalCount -= count;
  FSelectedCount -= selected;
  StructureChanged();
  // The selected nodes no longer exist, so the change is reported without a node.
  if (selected > 0) DoChange(nullptr);
}

// Lets go of the node pointers first and then drops the whole list at once, so the event for a
// lost selection comes a single time at the end.
void TBaseVirtualTree::Clear() {
  if (IsEditing()) CancelEditNode();
  MoveFocus(nullptr);
  FDropTargetNode = nullptr;
  FLastChangedNode = nullptr;
  const bool hadSelection = FSelectedCount > 0;
  FRoot->FChildren.clear();
  FTotalCount = 0;
  FSelectedCount = 0;
  FOffsetX = FOffsetY = 0;
  StructureChanged();
  if (hadSelection) DoChange(nullptr);
}

void TBaseVirtualTree::SetNodeDataSize(Integer Value) {
  // Existing nodes hold blocks of the old size, and code reading the larger record would run past
  // their end.
  if (FTotalCount > 0) throw EInvalidOperation("The node data size cannot change while the tree has nodes");
  FNodeDataSize = std::max<Integer>(0, Value);
}

// The node takes ownership, and a record it had before is freed. If the node is null or the root,
// the record passed in is freed on return.
void TBaseVirtualTree::SetNodeRecord(TVirtualNode* Node, std::unique_ptr<TVTNodeRecord> Record) {
  if (Node == nullptr || Node == FRoot.get()) return;
  Node->FRecord = std::move(Record);
}

void* TBaseVirtualTree::GetNodeData(TVirtualNode* Node) const {
  if (Node == nullptr || Node == FRoot.get() || Node->FData.empty()) return nullptr;
  return Node->FData.data();
}

// Top-level nodes have level 0; the hidden root is not counted.
Cardinal TBaseVirtualTree::GetNodeLevel(const TVirtualNode* Node) const {
  Cardinal level = 0;
  for (const TVirtualNode* p = Node->FParent; p != nullptr && p != FRoot.get(); p = p->FParent) ++level;
  return level;
}

TVirtualNode* TBaseVirtualTree::GetFirst() const { return RootNodeCount() > 0 ? FRoot->Child(0) : nullptr; }

// Walks parent first: a node's first child, else its next sibling, else the next sibling of the
// nearest ancestor that has one. For A with children B and C, followed by D, the order is A, B, C,
// D. Hidden and collapsed nodes are included.
TVirtualNode* TBaseVirtualTree::GetNext(const TVirtualNode* Node) const {
  if (Node == nullptr) return nullptr;
  if (Node->ChildCount() > 0) return Node->Child(0);
  for (; Node != FRoot.get() && Node != nullptr; Node = Node->FParent) {
    const TVirtualNode* p = Node->FParent;
    if (Node->FIndex + 1 < p->ChildCount()) return p->Child(Node->FIndex + 1);
  }
  return nullptr;
}

// The exact reverse of GetNext: the deepest last descendant of the previous sibling, else the
// parent. In the same example D leads back to C, and the first top-level node gives nullptr.
TVirtualNode* TBaseVirtualTree::GetPrevious(const TVirtualNode* Node) const {
  if (Node == nullptr || Node == FRoot.get()) return nullptr;
  const TVirtualNode* p = Node->FParent;
  if (Node->FIndex == 0) return p == FRoot.get() ? nullptr : const_cast<TVirtualNode*>(p);
  TVirtualNode* n = p->Child(Node->FIndex - 1);
  while (n->ChildCount() > 0) n = n->Child(n->ChildCount() - 1);
  return n;
}

TVirtualNode* TBaseVirtualTree::GetLast() const {
  if (RootNodeCount() == 0) return nullptr;
  TVirtualNode* n = FRoot->Child(RootNodeCount() - 1);
  while (n->ChildCount() > 0) n = n->Child(n->ChildCount() - 1);
  return n;
}

// A node has a row only if it is visible itself and every ancestor below the root is both visible
// and expanded. The root itself answers false, as its missing parent ends the loop.
bool TBaseVirtualTree::FullyVisible(const TVirtualNode* Node) const {
  if (Node == nullptr || !Node->FVisible) return false;
  for (const TVirtualNode* p = Node->FParent; p != FRoot.get(); p = p->FParent)
    if (p == nullptr || !p->FVisible || !p->FExpanded) return false;
  return true;
}

TVirtualNode* TBaseVirtualTree::GetFirstVisible() const {
  TVirtualNode* n = GetFirst();
  return n == nullptr || FullyVisible(n) ? n : GetNextVisible(n);
}

// Steps through hidden and collapsed subtrees as well, so the cost depends on all nodes and not
// only on the rows shown.
TVirtualNode* TBaseVirtualTree::GetNextVisible(const TVirtualNode* Node) const {
  for (TVirtualNode* n = GetNext(Node); n != nullptr; n = GetNext(n))
    if (FullyVisible(n)) return n;
  return nullptr;
}

TVirtualNode* TBaseVirtualTree::GetPreviousVisible(const TVirtualNode* Node) const {
  for (TVirtualNode* n = GetPrevious(Node); n != nullptr; n = GetPrevious(n))
    if (FullyVisible(n)) return n;
  return nullptr;
}

TVirtualNode* TBaseVirtualTree::GetLastVisible() const {
  TVirtualNode* n = GetLast();
  return n == nullptr || FullyVisible(n) ? n : GetPreviousVisible(n);
}

Cardinal TBaseVirtualTree::VisibleCount() const {
  Cardinal count = 0;
  for (const TVirtualNode* n = GetFirstVisible(); n != nullptr; n = GetNextVisible(n)) ++count;
  return count;
}

// Descendants lose their rows too, since FullyVisible asks each ancestor, but their own flags stay
// and take effect again when this node is shown.
void TBaseVirtualTree::SetIsVisible(TVirtualNode* Node, bool Value) {
  if (Node == nullptr || Node == FRoot.get() || Node->FVisible == Value) return;
  Node->FVisible = Value;
  StructureChanged();
}

void TBaseVirtualTree::SetExpanded(TVirtualNode* Node, bool Value) {
  if (Node == nullptr || Node == FRoot.get() || Node->FExpanded == Value) return;
  // Children are asked for before the node opens, so the measuring in StructureChanged already
  // includes them.
  if (Value) InitChildren(Node);
  Node->FExpanded = Value;
  StructureChanged();
  if (!Value && OnCollapsed) OnCollapsed(this, Node);
}

void TBaseVirtualTree::SetHasChildren(TVirtualNode* Node, bool Value) {
  if (Node == nullptr || Node == FRoot.get()) return;
  Node->FHasChildren = Value;
  // Forgetting the earlier request lets OnInitChildren run again if the node is later marked as
  // having children. Children already present stay.
  if (!Value) Node->FChildrenInitialized = false;
  Invalidate();
}

void TBaseVirtualTree::InitChildren(TVirtualNode* Node) {
  if (Node == nullptr || Node == FRoot.get() || !Node->FHasChildren || Node->FChildrenInitialized) return;
  // Marked first: a handler that expands or asks again must not recurse.
  Node->FChildrenInitialized = true;
  if (OnInitChildren) OnInitChildren(this, Node);
}

void TBaseVirtualTree::ResetNode(TVirtualNode* Node) {
  if (Node == nullptr || Node == FRoot.get()) return;
  BeginUpdate();
  while (!Node->FChildren.empty()) DeleteNode(Node->FChildren.back().get());
  EndUpdate();
  Node->FExpanded = false;
  // With both flags cleared the node is back in its closed, unasked state, so the next expansion
  // calls OnInitChildren again if FHasChildren is set.
  Node->FChildrenInitialized = false;
  StructureChanged();
}

void TBaseVirtualTree::ReinitNode(TVirtualNode* Node, bool Recursive) {
  if (Node == nullptr) return;
  if (Node != FRoot.get() && OnInitNode) OnInitNode(this, Node);
  if (!Recursive) return;
  // The child count is read again on every pass, so children added by OnInitNode are reached too.
  for (Cardinal i = 0; i < Node->ChildCount(); ++i) ReinitNode(Node->Child(i), true);
}

// A null Node expands the whole tree. A list of pending nodes replaces recursion, so depth costs
// no stack, and nodes that turn out to have no children are not marked as expanded.
void TBaseVirtualTree::FullExpand(TVirtualNode* Node) {
  TVirtualNode* top = Node == nullptr ? FRoot.get() : Node;
  BeginUpdate();
  // Children asked for while expanding join the walk.
  std::vector<TVirtualNode*> pending{top};
  while (!pending.empty()) {
    TVirtualNode* n = pending.back();
    pending.pop_back();
    if (n != FRoot.get()) {
      InitChildren(n);
      if (!n->FChildren.empty()) n->FExpanded = true;
    }
    for (const auto& child : n->FChildren) pending.push_back(child.get());
  }
  EndUpdate();
  StructureChanged();
}

void TBaseVirtualTree::MoveTo(TVirtualNode* Source, TVirtualNode* Target, TVTNodeAttachMode Mode) {
  if (Source == nullptr || Source == FRoot.get() || Target == nullptr || Mode == amNoWhere) return;
  // Moving a node into its own subtree, or next to itself, would cut it off from the root, so
  // nothing happens.
  if (InSubtree(Target, Source)) return;
  TVirtualNode* newParent = Target;
  if (Mode == amInsertBefore || Mode == amInsertAfter) {
    if (Target == FRoot.get()) return;
    newParent = Target->FParent;
  }
  TVirtualNode* oldParent = Source->FParent;
  // Only ownership moves: the node keeps its address, children, data and selection, so pointers to
  // it and the selection counts stay right.
  std::unique_ptr<TVirtualNode> moving = std::move(oldParent->FChildren[Source->FIndex]);
  oldParent->FChildren.erase(oldParent->FChildren.begin() + Source->FIndex);
  // Must come before Target's index is read. Moving A after C in A, B, C first leaves B at 0 and C
  // at 1, so A goes in at 2 and the result is B, C, A.
  Reindex(oldParent);
  std::size_t at = 0;
  switch (Mode) {
    case amInsertBefore: at = Target->FIndex; break;
    case amInsertAfter: at = Target->FIndex + 1; break;
    case amAddChildFirst: at = 0; break;
    default: at = newParent->FChildren.size(); break;
  }
  moving->FParent = newParent;
  newParent->FChildren.insert(newParent->FChildren.begin() + static_cast<std::ptrdiff_t>(at), std::move(moving));
  Reindex(newParent);
  StructureChanged();
}

// ---- images and sorting ----

void TBaseVirtualTree::SetImages(TCustomImageList* Value) {
  if (Value == FImages) return;
  FImages = Value;
  StructureChanged();
}

void TBaseVirtualTree::SetStateImages(TCustomImageList* Value) {
  if (Value == FStateImages) return;
  FStateImages = Value;
  StructureChanged();
}

// An index of -1 means no image, which is also the answer when no handler is set.
Integer TBaseVirtualTree::GetImageIndex(TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column) {
  Integer index = -1;
  bool ghosted = false;
  if (Node != nullptr && Node != FRoot.get() && OnGetImageIndex) OnGetImageIndex(this, Node, Kind, Column, ghosted, index);
  return index;
}

// Each list present takes its width plus 2 pixels: two lists of 16 give 36. The main column keeps
// this room even for nodes without an image.
Integer TBaseVirtualTree::ImagesWidth() const {
  Integer w = 0;
  if (FStateImages != nullptr) w += FStateImages->Width() + 2;
  if (FImages != nullptr) w += FImages->Width() + 2;
  return w;
}

void TBaseVirtualTree::SetMainColumn(TColumnIndex Value) {
  if (Value == FMainColumn) return;
  FMainColumn = Value;
  Invalidate();
}

void TBaseVirtualTree::SetImagesInEveryColumn(bool Value) {
  if (Value == FImagesInEveryColumn) return;
  FImagesInEveryColumn = Value;
  Invalidate();
}

// Outside the main column the room depends on the node: the handler is asked for each list, and
// only an image that exists takes space.
Integer TBaseVirtualTree::CellImagesWidth(const TVirtualNode* Node, TColumnIndex Column) const {
  if (IsMainColumn(Column)) return ImagesWidth();
  if (!FImagesInEveryColumn) return 0;
  // The image events take the tree and node as the others do.
  auto* self = const_cast<TBaseVirtualTree*>(this);
  auto* node = const_cast<TVirtualNode*>(Node);
  Integer w = 0;
  if (FStateImages != nullptr && self->GetImageIndex(node, ikState, Column) >= 0) w += FStateImages->Width() + 2;
  if (FImages != nullptr && self->GetImageIndex(node, ikNormal, Column) >= 0) w += FImages->Width() + 2;
  return w;
}

// Sorts only the direct children of Node; equal nodes keep their order. While it runs, slots are
// being moved and FIndex is out of date, so the compare handler should do nothing but compare.
void TBaseVirtualTree::Sort(TVirtualNode* Node, TColumnIndex Column, TSortDirection Direction) {
  if (Node == nullptr) Node = FRoot.get();
  if (!OnCompareNodes || Node->FChildren.size() < 2) return;
  const auto before = [this, Column, Direction](const std::unique_ptr<TVirtualNode>& a,
                                                const std::unique_ptr<TVirtualNode>& b) {
    Integer result = 0;
    OnCompareNodes(this, a.get(), b.get(), Column, result);
    // Descending reverses the test instead of negating it, so equal nodes still answer false. The
    // standard sort needs that to be a valid ordering.
    return Direction == sdAscending ? result < 0 : result > 0;
  };
  // Lists are mostly filled in the order they show (by date, by name): one
  // pass finds that nothing would move, which a stable sort keeps so.
  if (std::is_sorted(Node->FChildren.begin(), Node->FChildren.end(), before)) return;
  std::stable_sort(Node->FChildren.begin(), Node->FChildren.end(), before);
  Reindex(Node);
  StructureChanged();
}

bool TBaseVirtualTree::ReorderChildren(TVirtualNode* Parent, const std::vector<TVirtualNode*>& Order) {
  if (Parent == nullptr) Parent = FRoot.get();
  std::vector<std::unique_ptr<TVirtualNode>>& children = Parent->FChildren;
  if (Order.size() != children.size()) return false;
  // Each entry names a child of Parent, and none twice.
  std::vector<bool> taken(children.size(), false);
  for (TVirtualNode* node : Order) {
    // The parent and the range are tested before the index is used. Nothing has been moved yet, so
    // a refused order leaves the tree as it was.
    if (node == nullptr || node->FParent != Parent || node->FIndex >= children.size() ||
        children[node->FIndex].get() != node || taken[node->FIndex])
      return false;
    taken[node->FIndex] = true;
  }
  std::vector<std::unique_ptr<TVirtualNode>> ordered;
  ordered.reserve(children.size());
  // FIndex still names the old slot here and stays usable until Reindex runs after the loop.
  for (TVirtualNode* node : Order) ordered.push_back(std::move(children[node->FIndex]));
  children = std::move(ordered);
  Reindex(Parent);
  StructureChanged();
  return true;
}

void TBaseVirtualTree::SortTree(TColumnIndex Column, TSortDirection Direction) {
  BeginUpdate();
  Sort(nullptr, Column, Direction);
  // A node's children are sorted before GetNext steps down to them, so the walk follows the new
  // order and still meets each node once.
  for (TVirtualNode* n = GetFirst(); n != nullptr; n = GetNext(n)) Sort(n, Column, Direction);
  EndUpdate();
}

// Applies to nodes added afterwards; existing ones keep their height. The value is also the step
// of the vertical scroll bar from its next update on.
void TBaseVirtualTree::SetDefaultNodeHeight(Cardinal Value) { FDefaultNodeHeight = std::max<Cardinal>(1, Value); }

void TBaseVirtualTree::SetNodeHeight(TVirtualNode* Node, Cardinal Value) {
  if (Node == nullptr || Node == FRoot.get() || Node->FNodeHeight == Value) return;
  Node->FNodeHeight = Value;
  StructureChanged();
}

void TBaseVirtualTree::SetIndent(Cardinal Value) {
  if (Value == FIndent) return;
  FIndent = Value;
  // The indent changes neither row heights nor column widths, so a repaint is enough.
  Invalidate();
}

// ---- focus and selection ----

void TBaseVirtualTree::MoveFocus(TVirtualNode* Node) {
  if (Node == FFocusedNode) return;
  FFocusedNode = Node;
  Invalidate();
  if (OnFocusChanged) OnFocusChanged(this, Node, FFocusedColumn);
}

void TBaseVirtualTree::SetFocusedNode(TVirtualNode* Node) {
  if (Node == FRoot.get()) Node = nullptr;
  // Leaving the edited node finishes the edit, so the typed text is kept instead of being dropped.
  if (Node != FFocusedNode && IsEditing()) EndEditNode();
  MoveFocus(Node);
}

void TBaseVirtualTree::SetFocusedColumn(TColumnIndex Value) {
  // A value outside the columns falls back to the first column, or to NoColumn in a tree that has
  // none.
  if (Value < NoColumn || Value >= FHeader.Columns()->Count()) Value = FHeader.Columns()->Count() > 0 ? 0 : NoColumn;
  if (Value == FFocusedColumn) return;
  FFocusedColumn = Value;
  Invalidate();
  if (OnFocusChanged) OnFocusChanged(this, FFocusedNode, Value);
}

void TBaseVirtualTree::SetMultiSelect(bool Value) {
  if (Value == FMultiSelect) return;
  FMultiSelect = Value;
  // A single selection keeps only the first selected node.
  if (!Value && FSelectedCount > 1) {
    // First means first in tree order. With no change delay OnChange comes twice here, once for
    // the clearing and once for the node kept.
    TVirtualNode* keep = GetFirstSelected();
    ClearSelection();
    SetSelected(keep, true);
  }
}

// FSelectedCount must match the number of FSelected flags, so both change together. In single
// selection the other node is cleared without an event of its own, and only the new state is
// reported.
void TBaseVirtualTree::SetSelected(TVirtualNode* Node, bool Value) {
  if (Node == nullptr || Node == FRoot.get() || Node->FSelected == Value) return;
  if (Value && !FMultiSelect)
    for (TVirtualNode* n = GetFirstSelected(); n != nullptr; n = GetNextSelected(n)) {
      n->FSelected = false;
      --FSelectedCount;
    }
  Node->FSelected = Value;
  if (Value)
    ++FSelectedCount;
  else
    --FSelectedCount;
  Invalidate();
  DoChange(Node);
}

void TBaseVirtualTree::ClearSelection() {
  if (FSelectedCount == 0) return;
  for (TVirtualNode* n = GetFirst(); n != nullptr; n = GetNext(n)) n->FSelected = false;
  FSelectedCount = 0;
  Invalidate();
  DoChange(nullptr);
}

void TBaseVirtualTree::SetChangeDelay(Cardinal Value) {
  FChangeDelay = Value;
  if (Value == 0) CancelPendingChange();
}

void TBaseVirtualTree::CancelPendingChange() {
  if (FChangeTimer != nullptr) FChangeTimer->SetEnabled(false);
  FLastChangedNode = nullptr;
}

// With a delay, a burst of changes becomes one event for the last node. An arrow key clears the
// selection and then selects a node, which makes two calls here but one OnChange after the wait.
void TBaseVirtualTree::DoChange(TVirtualNode* Node) {
  if (FChangeDelay == 0) {
    if (OnChange) OnChange(this, Node);
    return;
  }
  if (FChangeTimer == nullptr) {
    FChangeTimer = new TTimer(this);
    FChangeTimer->SetEnabled(false);
    FChangeTimer->OnTimer = [this](TObject*) {
      // A timer repeats until it is stopped, so it is switched off first. The node is taken out
      // before the event because the handler may change the selection and start the wait anew.
      FChangeTimer->SetEnabled(false);
      TVirtualNode* node = FLastChangedNode;
      FLastChangedNode = nullptr;
      if (OnChange) OnChange(this, node);
    };
  }
  FLastChangedNode = Node;
  // A change within the wait starts it again.
  FChangeTimer->SetEnabled(false);
  FChangeTimer->SetInterval(FChangeDelay);
  FChangeTimer->SetEnabled(true);
}

TVirtualNode* TBaseVirtualTree::GetFirstSelected() const {
  for (TVirtualNode* n = GetFirst(); n != nullptr; n = GetNext(n))
    if (n->FSelected) return n;
  return nullptr;
}

TVirtualNode* TBaseVirtualTree::GetNextSelected(const TVirtualNode* Node) const {
  for (TVirtualNode* n = GetNext(Node); n != nullptr; n = GetNext(n))
    if (n->FSelected) return n;
  return nullptr;
}

// ---- geometry and scrolling ----

TRect TBaseVirtualTree::NodeArea() const {
  // What remains of the client area without the shown scroll bars and the header. A client of 200
  // x 100 with a header of 20 and a horizontal bar of 16 leaves rows from y 20 to 84. The limits
  // below keep a tiny control from giving a negative size.
  TRect r = TWinControl::ClientRect();
  if (VertScrollBar() != nullptr && VertScrollBar()->Visible()) r.Right -= VertScrollBar()->Width();
  if (HorzScrollBar() != nullptr && HorzScrollBar()->Visible()) r.Bottom -= HorzScrollBar()->Height();
  r.Top = std::min(r.Bottom, r.Top + FHeader.ShownHeight());
  r.Right = std::max(r.Left, r.Right);
  r.Bottom = std::max(r.Top, r.Bottom);
  return r;
}

Integer TBaseVirtualTree::RangeY() const {
  Integer h = 0;
  for (const TVirtualNode* n = GetFirstVisible(); n != nullptr; n = GetNextVisible(n))
    h += static_cast<Integer>(n->FNodeHeight);
  return h;
}

Integer TBaseVirtualTree::RangeX() const { return FHeader.Columns()->TotalWidth(); }

void TBaseVirtualTree::SetOffsetX(Integer Value) {
  const TRect a = NodeArea();
  // Offsets are zero or negative: -30 means the content is moved 30 pixels left. With an area of
  // 200 and columns of 500 the range is -300 to 0; content that fits leaves only 0.
  Value = std::clamp<Integer>(Value, std::min<Integer>(0, a.Width() - RangeX()), 0);
  if (Value == FOffsetX) return;
  FOffsetX = Value;
  if (HorzScrollBar() != nullptr) HorzScrollBar()->SetPosition(-Value);
  Invalidate();
}

void TBaseVirtualTree::SetOffsetY(Integer Value) {
  const TRect a = NodeArea();
  Value = std::clamp<Integer>(Value, std::min<Integer>(0, a.Height() - RangeY()), 0);
  if (Value == FOffsetY) return;
  FOffsetY = Value;
  if (VertScrollBar() != nullptr) VertScrollBar()->SetPosition(-Value);
  Invalidate();
}

// The distance from the top of the content, not counting header or scrolling. A node without a row
// gives -1, which callers use as their test.
Integer TBaseVirtualTree::NodeTop(const TVirtualNode* Node) const {
  if (!FullyVisible(Node)) return -1;
  Integer y = 0;
  for (const TVirtualNode* n = GetFirstVisible(); n != nullptr && n != Node; n = GetNextVisible(n))
    y += static_cast<Integer>(n->FNodeHeight);
  return y;
}

// Scrolls no further than needed. With an area of 100 at offset 0, a node from 150 to 170 sets the
// offset to -70, which puts its bottom at the area's bottom; with Center it would be -110. A node
// taller than the area is aligned at its top.
bool TBaseVirtualTree::ScrollIntoView(const TVirtualNode* Node, bool Center) {
  const Integer top = NodeTop(Node);
  if (top < 0) return false;
  const Integer height = NodeArea().Height();
  const Integer bottom = top + static_cast<Integer>(Node->FNodeHeight);
  if (Center)
    SetOffsetY(height / 2 - (top + static_cast<Integer>(Node->FNodeHeight) / 2));
  else if (top < -FOffsetY || Integer(Node->FNodeHeight) > height)
    SetOffsetY(-top);
  else if (bottom > -FOffsetY + height)
    SetOffsetY(height - bottom);
  return true;
}

Integer TBaseVirtualTree::CellCount() const { return std::max<Integer>(1, FHeader.Columns()->Count()); }

// Gives the full cell in client coordinates, even where it reaches outside the node area, so
// painting has to clip it. A node without a row gives an empty rectangle.
TRect TBaseVirtualTree::GetDisplayRect(const TVirtualNode* Node, TColumnIndex Column, bool TextOnly) const {
  const Integer top = NodeTop(Node);
  if (top < 0) return {};
  const TRect a = NodeArea();
  TRect r{a.Left, a.Top + FOffsetY + top, a.Right, a.Top + FOffsetY + top + static_cast<Integer>(Node->FNodeHeight)};
  const TVirtualTreeColumns* columns = FHeader.Columns();
  if (columns->Count() > 0) {
    // An invalid column falls back to the first one, which lets GetDropMode pass NoColumn when it
    // needs just the row's height.
    if (Column < 0 || Column >= columns->Count()) Column = 0;
    r.Left = a.Left + FOffsetX + columns->Items(Column)->Left();
    r.Right = r.Left + columns->Items(Column)->ShownWidth();
  }
  if (TextOnly) {
    // The hierarchy shows in the first cell of a row.
    if (IsMainColumn(Column))
      r.Left += static_cast<Integer>(GetNodeLevel(Node) * FIndent) + ImagesWidth();
    else
      r.Left += CellImagesWidth(Node, Column);
    // Four pixels of margin before the text, held back at the right edge so that a narrow cell
    // does not turn inside out.
    r.Left = std::min(r.Right, r.Left + 4);
  }
  return r;
}

TVirtualNode* TBaseVirtualTree::GetNodeAt(Integer X, Integer Y) const {
  const TRect a = NodeArea();
  if (X < a.Left || X >= a.Right || Y < a.Top || Y >= a.Bottom) return nullptr;
  // Adding the offset gives the place of the first row on screen, which lies above the area once
  // the tree is scrolled.
  Integer y = a.Top + FOffsetY;
  for (TVirtualNode* n = GetFirstVisible(); n != nullptr; n = GetNextVisible(n)) {
    const Integer next = y + static_cast<Integer>(n->FNodeHeight);
    if (Y >= y && Y < next) return n;
    y = next;
  }
  return nullptr;
}

void TBaseVirtualTree::BeginUpdate() { ++FUpdateCount; }

void TBaseVirtualTree::EndUpdate() {
  // Updates may be nested, and only the outermost end measures and repaints. A surplus call is
  // ignored, so the count stays at zero or above.
  if (FUpdateCount > 0 && --FUpdateCount == 0) StructureChanged();
}

void TBaseVirtualTree::StructureChanged() {
  if (FUpdateCount > 0) return;
  UpdateScrollBars();
  Invalidate();
}

void TBaseVirtualTree::HeaderChanged() {
  // Keeps the focused column valid when columns come or go. Adding the first column moves the
  // focus from NoColumn to 0. No focus event is sent for this.
  if (FFocusedColumn >= FHeader.Columns()->Count() || (FFocusedColumn == NoColumn && FHeader.Columns()->Count() > 0))
    FFocusedColumn = FHeader.Columns()->Count() > 0 ? 0 : NoColumn;
  StructureChanged();
}

void TBaseVirtualTree::UpdateScrollBars() {
  TRangeBar* horz = HorzScrollBar();
  TRangeBar* vert = VertScrollBar();
  const TRect client = TWinControl::ClientRect();
  const Integer rangeY = RangeY(), rangeX = RangeX();
  const Integer areaW = client.Width();
  const Integer areaH = client.Height() - FHeader.ShownHeight();
  // A bar shows when its extent does not fit; a shown bar narrows the other
  // side, which may call for the other bar too.
  bool needV = vert != nullptr && rangeY > areaH;
  bool needH = horz != nullptr && rangeX > areaW - (needV ? vert->Width() : 0);
  // Example: a client of 200 x 100, rows of 95 and columns of 250 need only the horizontal bar at
  // first, but a bar 16 high leaves 84 for the rows, so the vertical one is needed too.
  if (!needV && needH && vert != nullptr) needV = rangeY > areaH - horz->Height();
  if (vert != nullptr) vert->SetVisible(needV);
  if (horz != nullptr) horz->SetVisible(needH);
  ArrangeScrollBars();
  // Read after the visibility is set, because NodeArea takes off only the bars that are shown.
  const TRect a = NodeArea();
  if (vert != nullptr) {
    vert->SetRange(rangeY);
    vert->SetWindow(std::max<Integer>(1, a.Height()));
    vert->SetIncrement(static_cast<Integer>(FDefaultNodeHeight));
  }
  if (horz != nullptr) {
    horz->SetRange(rangeX);
    horz->SetWindow(std::max<Integer>(1, a.Width()));
  }
  // The offsets stay inside the new ranges.
  const Integer oy = std::clamp<Integer>(FOffsetY, std::min<Integer>(0, a.Height() - rangeY), 0);
  const Integer ox = std::clamp<Integer>(FOffsetX, std::min<Integer>(0, a.Width() - rangeX), 0);
  // The fields are set directly because the bars need their position even when the offset has not
  // changed: their range and window may be new.
  FOffsetY = oy;
  FOffsetX = ox;
  if (vert != nullptr) vert->SetPosition(-oy);
  if (horz != nullptr) horz->SetPosition(-ox);
  // The editor is a control placed over its cell, so it has to follow every change of layout.
  if (IsEditing() && FEditNode != nullptr) FEditLink->SetBounds(GetDisplayRect(FEditNode, FEditColumn, true));
}

void TBaseVirtualTree::CreateWnd() {
  TplixScrollableControl::CreateWnd();
  // The window's creation made the bars afresh: they take the ranges again.
  UpdateScrollBars();
}

void TBaseVirtualTree::Resize() {
  TplixScrollableControl::Resize();
  UpdateScrollBars();
}

void TBaseVirtualTree::WndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // The arrows move the focus between nodes, not to the next control.
    Message.Result = DLGC_WANTARROWS;
    return;
  }
  if ((Message.Msg == WM_VSCROLL || Message.Msg == WM_HSCROLL) && Message.WParam == SB_THUMBPOSITION) {
    // The bar's position arrives whole in LParam. It is positive while the offsets are negative,
    // hence the change of sign.
    const Integer pos = static_cast<Integer>(Message.LParam);
    if (Message.Msg == WM_VSCROLL)
      SetOffsetY(-pos);
    else
      SetOffsetX(-pos);
    Message.Result = 0;
    return;
  }
  TplixScrollableControl::WndProc(Message);
}

// ---- input ----

void TBaseVirtualTree::KeyDown(Word& Key, TShiftState Shift) {
  TplixScrollableControl::KeyDown(Key, Shift);
  if (Key != VK_UP && Key != VK_DOWN) return;
  TVirtualNode* target = nullptr;
  if (FFocusedNode == nullptr)
    target = GetFirstVisible();
  else
    target = Key == VK_DOWN ? GetNextVisible(FFocusedNode) : GetPreviousVisible(FFocusedNode);
  // The key counts as used even at the first or last row, so nothing else acts on it.
  Key = 0;
  if (target == nullptr) return;
  SetFocusedNode(target);
  // The old selection is dropped whatever modifier keys are held, so the arrows leave a single
  // selected node.
  ClearSelection();
  SetSelected(target, true);
  ScrollIntoView(target);
}

void TBaseVirtualTree::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Taking the focus away from an open in-place editor fires its exit handler, which ends the edit
  // before the click is handled.
  if (CanFocus()) SetFocus();
  TplixScrollableControl::MouseDown(Button, Shift, X, Y);
  const TRect area = NodeArea();
  if (FHeader.ShownHeight() > 0 && Y >= TWinControl::ClientRect().Top && Y < area.Top && X >= area.Left &&
      X < area.Right) {
    TVTHeaderHitInfo hit;
    // Taking off the area's left edge and the offset turns the pointer's place into content
    // coordinates, as ColumnFromPosition expects.
    hit.Column = FHeader.Columns()->ColumnFromPosition(X - area.Left - FOffsetX);
    hit.Button = Button;
    hit.Shift = Shift;
    hit.X = X;
    hit.Y = Y;
    FHeaderGesture = THeaderGesture::None;
    if (Button == mbLeft && FHeader.AllowResize()) {
      // The divider at a shown column's right edge, by header order.
      const TVirtualTreeColumns* columns = FHeader.Columns();
      for (Integer p = 0; p < columns->Count(); ++p) {
        TVirtualTreeColumn* c = columns->AtPosition(p);
        if (c == nullptr || !c->IsVisible()) continue;
        const Integer edge = area.Left + FOffsetX + c->Left() + c->Width();
        // The grip is the last four pixels inside the column: with an edge at 100, X from 96 to 99
        // starts resizing. This test comes before the press below, so a grip does not also count
        // as a click.
        if (X >= edge - 4 && X < edge) {
          FHeaderGesture = THeaderGesture::Resizing;
          FGestureColumn = c->Index();
          FGestureX = X;
          FGestureWidth = c->Width();
          return;
        }
      }
    }
    if (Button == mbLeft && FHeader.AllowDrag()) {
      // Reported on the way up unless the column moved.
      FHeaderGesture = THeaderGesture::Pressed;
      FGestureColumn = hit.Column;
      FGestureX = X;
      // The hit is saved as it was at the press, since MouseUp reports the click from it. Without
      // dragging allowed, and for other buttons, the click is reported right away.
      FPressedHit = hit;
      return;
    }
    if (OnHeaderClick) OnHeaderClick(&FHeader, hit);
    return;
  }
  if (Button != mbLeft) return;
  TVirtualNode* node = GetNodeAt(X, Y);
  if (node == nullptr) return;
  const TVirtualTreeColumns* columns = FHeader.Columns();
  if (columns->Count() > 0) {
    const TColumnIndex c = columns->ColumnFromPosition(X - NodeArea().Left - FOffsetX);
    if (c != NoColumn) SetFocusedColumn(c);
  }
  SetFocusedNode(node);
  // Ctrl in multiple selection adds the node to the others. A second Ctrl click does not remove
  // it, because SetSelected ignores an unchanged state.
  if (!Shift.Contains(ssCtrl) || !FMultiSelect) ClearSelection();
  SetSelected(node, true);
  // A manual drag starts from a node its handler lets go, once the pointer
  // moves far enough with the button down.
  if (DragMode() == dmManual && OnDragAllowed && FocusedNode() == node) {
    bool allowed = false;
    OnDragAllowed(this, node, FFocusedColumn, allowed);
    if (allowed) BeginDrag(false);
  }
}

void TBaseVirtualTree::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TplixScrollableControl::MouseMove(Shift, X, Y);
  // The columns may have been rebuilt since the press.
  if (FHeaderGesture != THeaderGesture::None && FHeaderGesture != THeaderGesture::Pressed &&
      FGestureColumn >= FHeader.Columns()->Count())
    FHeaderGesture = THeaderGesture::None;
  switch (FHeaderGesture) {
    case THeaderGesture::Resizing:
      // Computed from the width and pointer at the press, not from the last move, so limits met on
      // the way leave no error: width 100, pressed at 98 and now at 118, gives 120.
      FHeader.Columns()->Items(FGestureColumn)->SetWidth(FGestureWidth + X - FGestureX);
      break;
    case THeaderGesture::Pressed:
      // Up to four pixels of movement still count as a click. Beyond that the press becomes a drag
      // for good, and a press beside the columns cannot become one.
      if (FGestureColumn != NoColumn && std::abs(X - FGestureX) > 4) FHeaderGesture = THeaderGesture::Dragging;
      break;
    case THeaderGesture::Dragging:
    case THeaderGesture::None:
      break;
  }
}

void TBaseVirtualTree::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TplixScrollableControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // The gesture is cleared before any handler runs, so code called from here finds the header at
  // rest.
  THeaderGesture gesture = std::exchange(FHeaderGesture, THeaderGesture::None);
  TVirtualTreeColumns* columns = FHeader.Columns();
  // The columns may have been rebuilt since the press. A plain click is exempt, as it needs only
  // the saved hit.
  if (gesture != THeaderGesture::Pressed && FGestureColumn >= columns->Count()) gesture = THeaderGesture::None;
  switch (gesture) {
    case THeaderGesture::Resizing:
      columns->Items(FGestureColumn)->SetWidth(FGestureWidth + X - FGestureX);
      break;
    case THeaderGesture::Pressed:
      if (OnHeaderClick) OnHeaderClick(&FHeader, FPressedHit);
      break;
    case THeaderGesture::Dragging: {
      // Let go over a column: the dragged one takes its place; beside the
      // columns it goes to the end nearest the pointer.
      const Integer x = X - NodeArea().Left - FOffsetX;
      const TColumnIndex target = columns->ColumnFromPosition(x);
      columns->Items(FGestureColumn)
          ->SetPosition(target != NoColumn ? columns->Items(target)->Position() : x < 0 ? 0 : columns->Count() - 1);
      break;
    }
    case THeaderGesture::None:
      break;
  }
}

// ---- hit tests ----

Integer TBaseVirtualTree::DoGetNodeWidth(TVirtualNode*, TColumnIndex) { return 0; }

THitInfo TBaseVirtualTree::GetHitTestInfoAt(Integer X, Integer Y) {
  THitInfo info;
  info.HitNode = GetNodeAt(X, Y);
  if (info.HitNode == nullptr) return info;
  const TVirtualTreeColumns* columns = FHeader.Columns();
  if (columns->Count() > 0) {
    info.HitColumn = columns->ColumnFromPosition(X - NodeArea().Left - FOffsetX);
    if (info.HitColumn == NoColumn) {
      info.HitPosition = hiOnItemRight;
      return info;
    }
    // Only the main column has indent and images told apart; in the others the whole cell counts
    // as label.
    if (!IsMainColumn(info.HitColumn)) {
      info.HitPosition = hiOnItemLabel;
      return info;
    }
  }
  const TRect cell = GetDisplayRect(info.HitNode, info.HitColumn);
  const Integer indentEnd = cell.Left + static_cast<Integer>(GetNodeLevel(info.HitNode) * FIndent);
  const TRect text = GetDisplayRect(info.HitNode, info.HitColumn, true);
  // Example for level 1 with an indent of 18, images 18 wide and a text of 50 in a cell starting
  // at 0: indent up to 17, icon 18 to 35, text from 40, and label up to 93. Beyond that the hit is
  // to the right of the item.
  const Integer labelEnd = text.Left + DoGetNodeWidth(info.HitNode, info.HitColumn) + 4;
  if (X < indentEnd)
    info.HitPosition = hiOnItemIndent;
  else if (X < indentEnd + ImagesWidth())
    info.HitPosition = hiOnItemIcon;
  else if (X < labelEnd)
    info.HitPosition = hiOnItemLabel;
  else
    info.HitPosition = hiOnItemRight;
  return info;
}

// ---- dragging ----

TDropMode TBaseVirtualTree::GetDropMode(Integer X, Integer Y, TVirtualNode*& Node) const {
  Node = GetNodeAt(X, Y);
  if (Node == nullptr) return dmNowhere;
  const TRect r = GetDisplayRect(Node, NoColumn);
  // The top and bottom quarters mean beside the node and the middle means onto it. A row of 20
  // gives 0 to 4 above, 5 to 14 on, and 15 to 19 below. Very low rows still get one pixel on each
  // side.
  const Integer quarter = std::max<Integer>(1, r.Height() / 4);
  if (Y < r.Top + quarter) return dmAbove;
  if (Y >= r.Bottom - quarter) return dmBelow;
  return dmOnNode;
}

void TBaseVirtualTree::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  // A drop is refused unless the handler accepts it. The target is updated before the handler
  // runs, so the handler can read it.
  Accept = false;
  TVirtualNode* node = nullptr;
  const TDropMode mode = State == dsDragLeave ? dmNowhere : GetDropMode(X, Y, node);
  if (node != FDropTargetNode) {
    FDropTargetNode = node;
    Invalidate();
  }
  if (OnDragOver) OnDragOver(this, Source, KeyboardStateToShiftState(), State, TPoint{X, Y}, mode, Accept);
  if (State == dsDragLeave) FDropTargetNode = nullptr;
}

void TBaseVirtualTree::DragDrop(TObject* Source, Integer X, Integer Y) {
  TVirtualNode* node = nullptr;
  const TDropMode mode = GetDropMode(X, Y, node);
  // Set for the length of the handler, which can ask for the target, and cleared afterwards
  // because the drag is over.
  FDropTargetNode = node;
  if (OnDragDrop) OnDragDrop(this, Source, KeyboardStateToShiftState(), TPoint{X, Y}, mode);
  FDropTargetNode = nullptr;
  Invalidate();
}

// ---- painting ----

namespace {

// The left edge of a text Width wide placed between Left and Right (the
// margins already taken off); a text too wide starts at Left and is clipped
// on the right, as a left-aligned one.
Integer AlignedLeft(TAlignment Alignment, Integer Left, Integer Right, Integer Width) {
  // With Left 4, Right 100 and a text of 30, right alignment starts at 70 and centring at 37.
  switch (Alignment) {
    case taRightJustify:
      return std::max(Left, Right - Width);
    case taCenter:
      return std::max(Left, Left + (Right - Left - Width) / 2);
    case taLeftJustify:
      break;
  }
  return Left;
}

constexpr Integer SortGlyphWidth = 7;
constexpr Integer SortGlyphHeight = 4;

// The sort glyph with its top left at X, Y: a triangle of SortGlyphWidth
// pixels at its base, pointing up (ascending) or down.
void PaintSortGlyph(TCanvas* Canvas, Integer X, Integer Y, bool Up) {
  Canvas->Pen()->SetColor(clBtnShadow);
  for (Integer row = 0; row < SortGlyphHeight; ++row) {
    // Up: the apex row first; each row one pixel wider at both ends.
    const Integer half = Up ? row : SortGlyphHeight - 1 - row;
    // LineTo leaves out its last pixel, hence the + 1. The apex row is one pixel wide and the base
    // row seven.
    Canvas->MoveTo(X + SortGlyphWidth / 2 - half, Y + row);
    Canvas->LineTo(X + SortGlyphWidth / 2 + half + 1, Y + row);
  }
}

}  // namespace

void TBaseVirtualTree::DoPaintCell(TCanvas*, TVirtualNode*, TColumnIndex, const TRect&, bool) {}

void TBaseVirtualTree::Paint() {
  TCanvas* c = Canvas();
  const TRect client = TWinControl::ClientRect();
  const TRect a = NodeArea();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect({client.Left, a.Top, a.Right, a.Bottom});
  const TVirtualTreeColumns* columns = FHeader.Columns();
  if (FHeader.ShownHeight() > 0) {
    const TRect hr{client.Left, client.Top, a.Right, a.Top};
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(hr);
    c->SetFont(Font());
    c->Font()->SetColor(clBtnText);
    c->SetBkMode(TRANSPARENT);
    for (Integer i = 0; i < columns->Count(); ++i) {
      const TVirtualTreeColumn* col = columns->Items(i);
      if (!col->IsVisible()) continue;
      const TRect r{hr.Left + FOffsetX + col->Left(), hr.Top, hr.Left + FOffsetX + col->Left() + col->Width(),
                    hr.Bottom};
      c->Pen()->SetColor(clBtnShadow);
      c->MoveTo(r.Right - 1, r.Top);
      c->LineTo(r.Right - 1, r.Bottom);
      c->MoveTo(r.Left, r.Bottom - 1);
      c->LineTo(r.Right, r.Bottom - 1);
      // The sort glyph takes the right of the caption's room.
      Integer captionRight = r.Right - 1 - 4;
      // The glyph is drawn only where it fits. In a column from 0 to 100 the caption's right limit
      // starts at 95; the glyph takes 88 to 94 and the caption then ends at 84.
      if (FHeader.ShowSortGlyphs() && i == FHeader.SortColumn() && captionRight - SortGlyphWidth >= r.Left + 4) {
        captionRight -= SortGlyphWidth + 4;
        PaintSortGlyph(c, captionRight + 4, r.Top + (r.Height() - SortGlyphHeight) / 2,
                       FHeader.SortDirection() == sdAscending);
      }
      const Integer ty = r.Top + (r.Height() - c->TextHeight(col->Text())) / 2;
      const Integer tx = AlignedLeft(col->Alignment(), r.Left + 4, captionRight, c->TextWidth(col->Text()));
      c->TextRect({r.Left, r.Top, std::max(r.Left, std::min(r.Right - 1, captionRight + 4)), r.Bottom}, tx, ty,
                  col->Text());
    }
  }
  Integer y = a.Top + FOffsetY;
  // Rows above the area are walked for their height but not drawn, and the loop ends at the first
  // row below it.
  for (TVirtualNode* n = GetFirstVisible(); n != nullptr && y < a.Bottom; n = GetNextVisible(n)) {
    const Integer h = static_cast<Integer>(n->FNodeHeight);
    if (y + h > a.Top) {
      for (Integer i = 0; i < CellCount(); ++i) {
        const TColumnIndex column = columns->Count() > 0 ? i : NoColumn;
        TRect cell = GetDisplayRect(n, column);
        // Cells are clipped to the node area, so a row scrolled halfway under the header does not
        // paint over it. Handlers receive this clipped rectangle.
        cell.Top = std::max(cell.Top, a.Top);
        cell.Bottom = std::min(cell.Bottom, a.Bottom);
        cell.Right = std::min(cell.Right, a.Right);
        if (cell.Right <= cell.Left || cell.Bottom <= cell.Top) continue;
        const bool selected = n->FSelected;
        c->Brush()->SetStyle(bsSolid);
        const TColor own = column >= 0 ? columns->Items(column)->Color() : clDefault;
        // The highlight comes first, then the column's own colour, then the tree's.
        c->Brush()->SetColor(selected ? clHighlight : own != clDefault ? own : Color());
        c->FillRect(cell);
        // Skipped for selected nodes, so a background drawn by the handler cannot cover the
        // highlight. Images, text, the after-paint handler and the focus frame follow in that
        // order, each over the one before.
        if (!selected && OnBeforeCellPaint) {
          TRect content = cell;
          OnBeforeCellPaint(this, c, n, column, cpmPaint, cell, content);
        }
        if ((IsMainColumn(column) || FImagesInEveryColumn) && ImagesWidth() > 0) PaintImages(c, n, column, cell, selected);
        DoPaintCell(c, n, column, cell, selected);
        if (OnAfterCellPaint) OnAfterCellPaint(this, c, n, column, cell);
        if (n == FFocusedNode && column == FFocusedColumn && Focused()) c->DrawFocusRect(cell);
      }
    }
    y += h;
  }
}

void TBaseVirtualTree::PaintImages(TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column, const TRect& Cell,
                                   bool Selected) {
  // Positions come from the unclipped cell, so an image in a half-hidden row stays in place and
  // does not slide into the visible part.
  const TRect full = GetDisplayRect(Node, Column);
  const bool main = IsMainColumn(Column);
  Integer x = full.Left + (main ? static_cast<Integer>(GetNodeLevel(Node) * FIndent) : 0) + 2;
  auto draw = [&](TCustomImageList* List, TVTImageKind Kind) {
    const Integer index = GetImageIndex(Node, Kind, Column);
    // An index beyond the list draws nothing, though it still takes up its place below.
    if (index >= 0 && index < List->Count() && x < Cell.Right)
      List->Draw(Canvas, x, full.Top + (full.Height() - List->Height()) / 2, index);
    // The main column keeps a place for each list; the others only for an image.
    if (main || index >= 0) x += List->Width() + 2;
  };
  if (FStateImages != nullptr) draw(FStateImages, ikState);
  if (FImages != nullptr) draw(FImages, Selected ? ikSelected : ikNormal);
}

// ---- editing ----

IVTEditLinkPtr TBaseVirtualTree::DoCreateEditor(TVirtualNode*, TColumnIndex) { return nullptr; }

bool TBaseVirtualTree::EditNode(TVirtualNode* Node, TColumnIndex Column) {
  if (Node == nullptr || Node == FRoot.get() || !FEditable || FStoppingEdit) return false;
  // With columns the edit needs an existing one; without columns only NoColumn is accepted.
  if (FHeader.Columns()->Count() > 0 ? Column < 0 || Column >= FHeader.Columns()->Count() : Column != NoColumn)
    return false;
  // An edit already open is finished first. If its link refuses to end, it stays open and the new
  // edit is not started.
  if (IsEditing() && !EndEditNode()) return false;
  bool allowed = true;
  if (OnEditing) OnEditing(this, Node, Column, allowed);
  if (!allowed) return false;
  IVTEditLinkPtr link;
  if (OnCreateEditor) OnCreateEditor(this, Node, Column, link);
  if (!link) link = DoCreateEditor(Node, Column);
  if (!link) return false;
  // The new link is not stored yet, so moving the focus here does not end the edit being prepared.
  SetFocusedNode(Node);
  SetFocusedColumn(Column);
  if (!link->PrepareEdit(this, Node, Column)) return false;
  ScrollIntoView(Node);
  // The edit is recorded before BeginEdit, so calls back into the tree while the editor takes the
  // focus find it open. A refusal below undoes all three fields.
  FEditLink = link;
  FEditNode = Node;
  FEditColumn = Column;
  link->SetBounds(GetDisplayRect(Node, Column, true));
  if (!link->BeginEdit()) {
    FEditLink.reset();
    FEditNode = nullptr;
    FEditColumn = NoColumn;
    return false;
  }
  return true;
}

bool TBaseVirtualTree::EndEditNode() { return StopEdit(false); }

bool TBaseVirtualTree::CancelEditNode() { return StopEdit(true); }

bool TBaseVirtualTree::StopEdit(bool Cancel) {
  if (!FEditLink) return false;
  // Stopping can lead back here, for instance through an editor's exit handler. The nested call
  // reports success and leaves the work to the outer one.
  if (FStoppingEdit) return true;
  // The link may call back into the tree while it stops; keep it alive.
  IVTEditLinkPtr link = FEditLink;
  FStoppingEdit = true;
  const bool stopped = Cancel ? link->CancelEdit() : link->EndEdit();
  FStoppingEdit = false;
  // A link that refuses keeps the edit open with its fields unchanged.
  if (!stopped) return false;
  // Copied and cleared before the event, so the handler finds no edit open and may start another.
  TVirtualNode* node = FEditNode;
  const TColumnIndex column = FEditColumn;
  FEditLink.reset();
  FEditNode = nullptr;
  FEditColumn = NoColumn;
  Invalidate();
  const TVTEditChangeEvent& event = Cancel ? OnEditCancelled : OnEdited;
  if (event) event(this, node, column);
  return true;
}

// ---- the string tree -------------------------------------------------------

TVirtualStringTree::TVirtualStringTree(TComponent* AOwner) : TBaseVirtualTree(AOwner) {}

TVirtualStringTree::~TVirtualStringTree() = default;

WideString TVirtualStringTree::Text(TVirtualNode* Node, TColumnIndex Column) {
  WideString text;
  if (Node != nullptr && Node != RootNode() && OnGetText) OnGetText(this, Node, Column, ttNormal, text);
  return text;
}

void TVirtualStringTree::SetShowStaticText(bool Value) {
  if (Value == FShowStaticText) return;
  FShowStaticText = Value;
  Invalidate();
}

WideString TVirtualStringTree::StaticText(TVirtualNode* Node, TColumnIndex Column) {
  WideString text;
  if (Node != nullptr && Node != RootNode() && OnGetText) OnGetText(this, Node, Column, ttStatic, text);
  return text;
}

void TVirtualStringTree::SetText(TVirtualNode* Node, TColumnIndex Column, const WideString& Value) {
  if (Node == nullptr || Node == RootNode()) return;
  // The tree stores no text itself: the handler has to keep the new value, which OnGetText
  // supplies at the next paint.
  if (OnNewText) OnNewText(this, Node, Column, Value);
  Invalidate();
}

// One edit control is made on first use and shared by the tree's later edits. It is hidden before
// it gets a parent, so it does not appear early.
TEdit* TVirtualStringTree::DefaultEditor() {
  if (FDefaultEditor == nullptr) {
    FDefaultEditor = new TEdit(this);
    FDefaultEditor->SetVisible(false);
    FDefaultEditor->SetParent(this);
  }
  return FDefaultEditor;
}

IVTEditLinkPtr TVirtualStringTree::DoCreateEditor(TVirtualNode*, TColumnIndex) {
  return std::make_shared<TStringEditLink>();
}

void TVirtualStringTree::DoPaintCell(TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column, const TRect& R,
                                     bool Selected) {
  const WideString text = Text(Node, Column);
  const WideString staticText = FShowStaticText ? StaticText(Node, Column) : WideString();
  if (text.empty() && staticText.empty()) return;
  // The horizontal start comes from the indent and images, the vertical limits from the clipped
  // cell.
  TRect tr = GetDisplayRect(Node, Column, true);
  tr.Top = R.Top;
  tr.Bottom = R.Bottom;
  tr.Right = std::min(tr.Right, R.Right);
  if (tr.Right <= tr.Left) return;
  // The font is set afresh before each OnPaintText, since the handler may change it for one cell
  // or one kind of text.
  Canvas->SetFont(Font());
  Canvas->Font()->SetColor(Selected ? clHighlightText : Font()->Color());
  if (OnPaintText) OnPaintText(this, Canvas, Node, Column, ttNormal);
  Canvas->SetBkMode(TRANSPARENT);
  Canvas->Brush()->SetStyle(bsClear);
  const TRect cell = GetDisplayRect(Node, Column);
  const Integer textWidth = text.empty() ? 0 : Canvas->TextWidth(text);
  // The text and the static text after it move as one block; the edge they
  // align to is the unclipped cell's, so a scrolled column keeps its texts.
  Integer tx = tr.Left;
  if (Column >= 0 && Column < Header()->Columns()->Count()) {
    const TAlignment alignment = Header()->Columns()->Items(Column)->Alignment();
    if (alignment != taLeftJustify) {
      Integer blockWidth = textWidth;
      if (!staticText.empty()) {
        // The static text may have a font of its own, so it is measured with that, and the normal
        // font is put back for the drawing that follows.
        Canvas->SetFont(Font());
        if (OnPaintText) OnPaintText(this, Canvas, Node, Column, ttStatic);
        blockWidth += Canvas->TextWidth(staticText);
        Canvas->SetFont(Font());
        Canvas->Font()->SetColor(Selected ? clHighlightText : Font()->Color());
        if (OnPaintText) OnPaintText(this, Canvas, Node, Column, ttNormal);
      }
      tx = AlignedLeft(alignment, tr.Left, cell.Right - 4, blockWidth);
    }
  }
  if (!text.empty()) {
    const Integer ty = cell.Top + (cell.Height() - Canvas->TextHeight(text)) / 2;
    Canvas->TextRect(tr, tx, ty, text);
  }
  // The static text follows the normal text.
  const Integer sx = tx + textWidth;
  if (!staticText.empty() && sx < tr.Right) {
    Canvas->SetFont(Font());
    Canvas->Font()->SetColor(Selected ? clHighlightText : Font()->Color());
    if (OnPaintText) OnPaintText(this, Canvas, Node, Column, ttStatic);
    Canvas->SetBkMode(TRANSPARENT);
    Canvas->Brush()->SetStyle(bsClear);
    const Integer ty = cell.Top + (cell.Height() - Canvas->TextHeight(staticText)) / 2;
    Canvas->TextRect({sx, tr.Top, tr.Right, tr.Bottom}, sx, ty, staticText);
  }
  // The clear brush was only for the text; the canvas goes back to a solid one for whatever is
  // filled next.
  Canvas->Brush()->SetStyle(bsSolid);
}

Integer TVirtualStringTree::DoGetNodeWidth(TVirtualNode* Node, TColumnIndex Column) {
  const WideString text = Text(Node, Column);
  if (text.empty()) return 0;
  // Painting may have left another font on the canvas, so it is set before measuring.
  Canvas()->SetFont(Font());
  return Canvas()->TextWidth(text);
}

// ---- the string tree's own link --------------------------------------------

TStringEditLink::~TStringEditLink() { Release(); }

// The handlers go before the control is hidden: hiding a focused edit fires OnExit, which would
// ask the tree to end the edit again. The control itself stays with the tree for the next edit.
void TStringEditLink::Release() {
  if (FEdit == nullptr) return;
  FEdit->OnKeyDown = nullptr;
  FEdit->OnExit = nullptr;
  FEdit->SetVisible(false);
  FEdit = nullptr;
}

bool TStringEditLink::PrepareEdit(TBaseVirtualTree* Tree, TVirtualNode* Node, TColumnIndex Column) {
  FTree = dynamic_cast<TVirtualStringTree*>(Tree);
  // Works only with a string tree, as it needs that tree's text and shared editor. A link that has
  // begun to stop cannot be used again, because FStopping is not reset.
  if (FTree == nullptr || FStopping) return false;
  FNode = Node;
  FColumn = Column;
  FEdit = FTree->DefaultEditor();
  FOriginal = FTree->Text(Node, Column);
  FEdit->SetText(FOriginal);
  FEdit->SetFont(FTree->Font());
  // The handlers hold the tree, not the link: the tree owns the link and may
  // drop it inside them.
  TVirtualStringTree* tree = FTree;
  FEdit->OnKeyDown = [tree](TObject*, Word& Key, TShiftState Shift) {
    // Return and Escape with a modifier key are left to the edit control.
    if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return;
    if (Key == VK_RETURN) {
      Key = 0;
      tree->EndEditNode();
    } else if (Key == VK_ESCAPE) {
      Key = 0;
      tree->CancelEditNode();
    }
  };
  FEdit->OnExit = [tree](TObject*) { tree->EndEditNode(); };
  return true;
}

bool TStringEditLink::BeginEdit() {
  if (FStopping || FEdit == nullptr) return false;
  FEdit->SetVisible(true);
  FEdit->BringToFront();
  if (FEdit->CanFocus()) FEdit->SetFocus();
  return true;
}

bool TStringEditLink::EndEdit() {
  if (FStopping || FEdit == nullptr) return false;
  FStopping = true;
  const WideString text = FEdit->Text();
  TVirtualStringTree* tree = FTree;
  TVirtualNode* node = FNode;
  const TColumnIndex column = FColumn;
  // Asked before Release, because hiding the control takes the focus from it. The other values are
  // copied too, since the link's own state is finished with after that.
  const bool refocus = FEdit->Focused();
  Release();
  // An unchanged text is not reported, so OnNewText means a real change.
  if (text != FOriginal) tree->SetText(node, column, text);
  // The tree takes the focus back only if the editor had it; when the user has moved to another
  // control, the focus stays there.
  if (refocus && tree->CanFocus()) tree->SetFocus();
  return true;
}

bool TStringEditLink::CancelEdit() {
  if (FStopping || FEdit == nullptr) return false;
  FStopping = true;
  TVirtualStringTree* tree = FTree;
  const bool refocus = FEdit->Focused();
  Release();
  if (refocus && tree->CanFocus()) tree->SetFocus();
  return true;
}

TRect TStringEditLink::GetBounds() { return FEdit != nullptr ? FEdit->BoundsRect() : TRect{}; }

void TStringEditLink::ProcessMessage(TMessage& Message) {
  if (FEdit != nullptr) FEdit->WindowProc(Message);
}

void TStringEditLink::SetBounds(TRect R) {
  // Ignored once the link is stopping, since the tree may still measure its layout meanwhile and
  // the shared control no longer belongs to this link.
  if (FEdit != nullptr && !FStopping) FEdit->SetBoundsRect(R);
}
