// The tree and list control of the program's windows: nodes in a hierarchy
// under a hidden root, each with its own height, visibility, expansion and
// selection, a focused node and column, header columns with widths, the
// themed range bars of the scrollable base for scrolling, and in-place
// editing through edit links. The string tree asks its events for the
// cells' texts and hands edited texts back. Painting goes through the
// control's canvas only.
#pragma once

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "controls/plixScrollableControl.h"

class TBaseVirtualTree;
class TCustomImageList;
class TEdit;
class TTimer;

using TColumnIndex = Integer;
constexpr TColumnIndex NoColumn = -1;

// A node's own record of the data it shows. The handlers of a tree keep
// typed records with texts in them, which a block of raw node data cannot
// hold; the node owns its record and frees it with itself.
class TVTNodeRecord {
public:
  virtual ~TVTNodeRecord() = default;
};

class TVirtualNode {
public:
  TVirtualNode* Parent() const noexcept { return FParent; }
  // The place among its siblings.
  Cardinal Index() const noexcept { return FIndex; }
  Cardinal ChildCount() const noexcept { return static_cast<Cardinal>(FChildren.size()); }
  TVirtualNode* Child(Cardinal Index) const { return FChildren.at(Index).get(); }
  Cardinal NodeHeight() const noexcept { return FNodeHeight; }

private:
  friend class TBaseVirtualTree;
  TVirtualNode* FParent = nullptr;
  Cardinal FIndex = 0;
  Cardinal FNodeHeight = 0;
  bool FVisible = true;
  bool FExpanded = false;
  bool FSelected = false;
  // Children still to be asked of OnInitChildren when the node expands.
  bool FHasChildren = false;
  bool FChildrenInitialized = false;
  std::vector<std::unique_ptr<TVirtualNode>> FChildren;
  std::vector<Byte> FData;
  std::unique_ptr<TVTNodeRecord> FRecord;
};
using PVirtualNode = TVirtualNode*;

// The interface between a tree and the control that edits one of its cells.
// The tree calls PrepareEdit, SetBounds and BeginEdit to start, and one of
// EndEdit and CancelEdit to stop; it drops the link after either.
class IVTEditLink {
public:
  virtual ~IVTEditLink() = default;
  virtual bool BeginEdit() = 0;
  virtual bool CancelEdit() = 0;
  // Writes the edited text back to the cell.
  virtual bool EndEdit() = 0;
  virtual bool PrepareEdit(TBaseVirtualTree* Tree, TVirtualNode* Node, TColumnIndex Column) = 0;
  virtual TRect GetBounds() = 0;
  virtual void ProcessMessage(TMessage& Message) = 0;
  virtual void SetBounds(TRect R) = 0;
};
using IVTEditLinkPtr = std::shared_ptr<IVTEditLink>;

class TVirtualTreeColumns;

// What a column does. A column without coVisible keeps its place and width
// but takes no room in the rows or the header and shows nothing.
enum TVTColumnOption { coVisible };
using TVTColumnOptions = TSet<TVTColumnOption>;

class TVirtualTreeColumn {
public:
  Integer Index() const noexcept { return FIndex; }
  Integer Width() const noexcept { return FWidth; }
  // Negative widths count as 0.
  void SetWidth(Integer Value);
  const WideString& Text() const noexcept { return FText; }
  void SetText(const WideString& Value);
  // The left edge in the tree's unscrolled coordinates: the shown widths of
  // the columns before it in header order.
  Integer Left() const;
  // Its place in the header, 0 at the left; a column added goes last.
  // Moving it shifts the columns between the old and the new place by one.
  Integer Position() const noexcept { return FPosition; }
  void SetPosition(Integer Value);
  // The header's tool tip; lists that show only an image in the header
  // name the column here.
  const WideString& Hint() const noexcept { return FHint; }
  void SetHint(const WideString& Value) { FHint = Value; }
  TVTColumnOptions Options() const noexcept { return FOptions; }
  void SetOptions(TVTColumnOptions Value);
  bool IsVisible() const noexcept { return FOptions.Contains(coVisible); }
  // The width the column takes: 0 while it is hidden.
  Integer ShownWidth() const noexcept { return IsVisible() ? FWidth : 0; }
  // SetWidth keeps the width within these (MaxWidth 0: no upper bound).
  Integer MinWidth() const noexcept { return FMinWidth; }
  void SetMinWidth(Integer Value);
  Integer MaxWidth() const noexcept { return FMaxWidth; }
  void SetMaxWidth(Integer Value);
  // The background of the column's cells; clDefault: the tree's colour.
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  // Where the header caption and the cells' texts sit between the column's
  // margins; amounts line up on their last digit when right-aligned.
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // A number the column carries for its owner; nothing in the tree reads it.
  Integer Tag() const noexcept { return FTag; }
  void SetTag(Integer Value) noexcept { FTag = Value; }

private:
  friend class TVirtualTreeColumns;
  TVirtualTreeColumns* FOwner = nullptr;
  Integer FIndex = 0;
  Integer FPosition = 0;
  Integer FWidth = 50;
  WideString FText;
  WideString FHint;
  TVTColumnOptions FOptions{coVisible};
  Integer FMinWidth = 0;
  Integer FMaxWidth = 0;
  TColor FColor = clDefault;
  TAlignment FAlignment = taLeftJustify;
  Integer FTag = 0;
};

class TVirtualTreeColumns {
public:
  explicit TVirtualTreeColumns(TBaseVirtualTree* Tree) : FTree(Tree) {}
  TVirtualTreeColumn* Add();
  void Clear();
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TVirtualTreeColumn* Items(Integer Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }
  Integer TotalWidth() const;
  // The column under X (unscrolled coordinates), NoColumn when none.
  TColumnIndex ColumnFromPosition(Integer X) const;
  // The column at a place of the header; nullptr outside.
  TVirtualTreeColumn* AtPosition(Integer Position) const;

private:
  friend class TVirtualTreeColumn;
  void Changed();
  TBaseVirtualTree* FTree;
  std::vector<std::unique_ptr<TVirtualTreeColumn>> FItems;
};

enum TSortDirection : int { sdAscending, sdDescending };

class TVTHeader {
public:
  explicit TVTHeader(TBaseVirtualTree* Tree) : FTree(Tree), FColumns(Tree) {}
  TBaseVirtualTree* Treeview() const noexcept { return FTree; }
  TVirtualTreeColumns* Columns() noexcept { return &FColumns; }
  const TVirtualTreeColumns* Columns() const noexcept { return &FColumns; }
  Integer Height() const noexcept { return FHeight; }
  void SetHeight(Integer Value);
  // Shown above the nodes; the columns divide the cells whether shown or not.
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  // The height the header takes from the client area.
  Integer ShownHeight() const noexcept { return FVisible ? FHeight : 0; }
  // The column and direction the tree's owner sorts by (SortTree does the
  // sorting); NoColumn at first.
  TColumnIndex SortColumn() const noexcept { return FSortColumn; }
  void SetSortColumn(TColumnIndex Value);
  TSortDirection SortDirection() const noexcept { return FSortDirection; }
  void SetSortDirection(TSortDirection Value);
  // A small triangle at the right of the sort column's caption, pointing up
  // while ascending and down while descending; off at first.
  bool ShowSortGlyphs() const noexcept { return FShowSortGlyphs; }
  void SetShowSortGlyphs(bool Value);
  // With the left button: the 4 pixels left of a shown column's right edge
  // resize it (AllowResize), and a caption pulled more than 4 pixels sideways
  // moves its column to the place it is let go over (AllowDrag). While
  // AllowDrag is on a click reaches OnHeaderClick as the button comes up,
  // when it did not move the column; else as it goes down. Both off at first.
  bool AllowResize() const noexcept { return FAllowResize; }
  void SetAllowResize(bool Value) noexcept { FAllowResize = Value; }
  bool AllowDrag() const noexcept { return FAllowDrag; }
  void SetAllowDrag(bool Value) noexcept { FAllowDrag = Value; }

private:
  TBaseVirtualTree* FTree;
  TVirtualTreeColumns FColumns;
  Integer FHeight = 17;
  bool FVisible = false;
  TColumnIndex FSortColumn = NoColumn;
  TSortDirection FSortDirection = sdAscending;
  bool FShowSortGlyphs = false;
  bool FAllowResize = false;
  bool FAllowDrag = false;
};

// Where a click on the header fell.
struct TVTHeaderHitInfo {
  // NoColumn beside the columns.
  TColumnIndex Column = NoColumn;
  TMouseButton Button = mbLeft;
  TShiftState Shift;
  Integer X = 0;
  Integer Y = 0;
};
using TVTHeaderClickEvent = std::function<void(TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo)>;

using TVTChangeEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node)>;
// Asked for a node's children the first time they are needed; the handler
// adds them (AddChild) itself.
using TVTInitChildrenEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node)>;
using TVTInitNodeEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node)>;
// Where MoveTo puts a node relative to its target.
enum TVTNodeAttachMode : int { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };
// Where a drop lands relative to the node under the pointer.
enum TDropMode : int { dmNowhere, dmAbove, dmOnNode, dmBelow };
// Asked when the left button goes down on a node of a tree whose DragMode is
// dmManual: whether that node may be dragged.
using TVTDragAllowedEvent =
    std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, bool& Allowed)>;
// Source is what is dragged: the dragging control (or its drag object).
using TVTDragOverEvent = std::function<void(TBaseVirtualTree* Sender, TObject* Source, TShiftState Shift,
                                            TDragState State, TPoint Pt, TDropMode Mode, bool& Accept)>;
using TVTDragDropEvent =
    std::function<void(TBaseVirtualTree* Sender, TObject* Source, TShiftState Shift, TPoint Pt, TDropMode Mode)>;
// What lies under a point of a row, left to right: the level's indentation,
// the node's images, its label (the text with its margin) and the space
// right of it.
enum THitPosition { hiNowhere, hiOnItemIndent, hiOnItemIcon, hiOnItemLabel, hiOnItemRight };
struct THitInfo {
  TVirtualNode* HitNode = nullptr;
  TColumnIndex HitColumn = NoColumn;
  THitPosition HitPosition = hiNowhere;
};
using TVTFocusChangeEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column)>;
// The images of a node: the normal and the selected one, and the state
// image drawn before them.
enum TVTImageKind : int { ikNormal, ikSelected, ikState, ikOverlay };
using TVTGetImageEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind,
                                            TColumnIndex Column, bool& Ghosted, Integer& ImageIndex)>;
// Result < 0 puts Node1 first, > 0 Node2, 0 keeps their order.
using TVTCompareEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node1, TVirtualNode* Node2,
                                           TColumnIndex Column, Integer& Result)>;
enum TVTCellPaintMode : int { cpmPaint, cpmGetContentMargin };
// Paints a cell's background after the tree filled it with its colour and
// before its content; not asked for selected cells.
using TVTBeforeCellPaintEvent =
    std::function<void(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node, TColumnIndex Column,
                       TVTCellPaintMode CellPaintMode, const TRect& CellRect, TRect& ContentRect)>;
// After a cell's own drawing: the owner draws on top of it.
using TVTAfterCellPaintEvent = std::function<void(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node,
                                                  TColumnIndex Column, const TRect& CellRect)>;
using TVTEditChangingEvent =
    std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, bool& Allowed)>;
using TVTEditChangeEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column)>;
using TVTCreateEditorEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column,
                                                IVTEditLinkPtr& EditLink)>;

class TBaseVirtualTree : public TplixScrollableControl {
  VX_CLASS(TBaseVirtualTree, TplixScrollableControl)
  explicit TBaseVirtualTree(TComponent* AOwner);
  ~TBaseVirtualTree() override;

  // ---- nodes ----
  // The hidden root; its children are the top-level nodes.
  TVirtualNode* RootNode() const noexcept { return FRoot.get(); }
  // A new last child of Parent (of the root for nullptr), collapsed, visible,
  // DefaultNodeHeight high, with zeroed data.
  TVirtualNode* AddChild(TVirtualNode* Parent);
  // Deletes the node and its subtree; a focused, selected or edited node
  // among them is let go first.
  void DeleteNode(TVirtualNode* Node);
  void Clear();
  Cardinal RootNodeCount() const noexcept { return FRoot->ChildCount(); }
  // Every node but the root.
  Cardinal TotalCount() const noexcept { return FTotalCount; }
  // The bytes of data each node carries; settable only while the tree is
  // empty.
  Integer NodeDataSize() const noexcept { return FNodeDataSize; }
  void SetNodeDataSize(Integer Value);
  void* GetNodeData(TVirtualNode* Node) const;
  // The node's record (replacing and freeing one it had); nullptr for the
  // invisible root and for a node without one.
  void SetNodeRecord(TVirtualNode* Node, std::unique_ptr<TVTNodeRecord> Record);
  TVTNodeRecord* NodeRecord(const TVirtualNode* Node) const noexcept {
    return Node == nullptr || Node == FRoot.get() ? nullptr : Node->FRecord.get();
  }
  // The node's record when it is of that type, else nullptr. A sort asks
  // for two records at every comparison: a record of exactly the type asked
  // for is recognised without the walk of a dynamic cast.
  template <class T>
  T* GetNodeRecord(const TVirtualNode* Node) const {
    TVTNodeRecord* record = NodeRecord(Node);
    if (record == nullptr) return nullptr;
    if (typeid(*record) == typeid(T)) return static_cast<T*>(record);
    return dynamic_cast<T*>(record);
  }
  // How deep the node lies: 0 for a top-level node.
  Cardinal GetNodeLevel(const TVirtualNode* Node) const;

  // All nodes in order (parents before their children); nullptr at the end.
  TVirtualNode* GetFirst() const;
  TVirtualNode* GetNext(const TVirtualNode* Node) const;
  TVirtualNode* GetPrevious(const TVirtualNode* Node) const;
  TVirtualNode* GetLast() const;
  // The nodes the tree shows: visible themselves, under visible and expanded
  // parents. The neighbours of a node that is not shown are the shown nodes
  // around its place.
  TVirtualNode* GetFirstVisible() const;
  TVirtualNode* GetNextVisible(const TVirtualNode* Node) const;
  TVirtualNode* GetPreviousVisible(const TVirtualNode* Node) const;
  TVirtualNode* GetLastVisible() const;
  Cardinal VisibleCount() const;

  bool IsVisible(const TVirtualNode* Node) const { return Node->FVisible; }
  void SetIsVisible(TVirtualNode* Node, bool Value);
  bool Expanded(const TVirtualNode* Node) const { return Node->FExpanded; }
  void SetExpanded(TVirtualNode* Node, bool Value);
  bool FullyVisible(const TVirtualNode* Node) const;
  // A node marked as having children gets them from OnInitChildren when it
  // first expands (or its children are asked for through InitChildren).
  bool HasChildren(const TVirtualNode* Node) const { return Node->FHasChildren || !Node->FChildren.empty(); }
  void SetHasChildren(TVirtualNode* Node, bool Value);
  // Runs OnInitChildren once for a node marked as having children.
  void InitChildren(TVirtualNode* Node);
  // Drops the node's children and marks them uninitialised, so that they
  // are asked for again when needed; the node stays, collapsed.
  void ResetNode(TVirtualNode* Node);
  // Runs OnInitNode again for the node (and, with Recursive, for its
  // subtree of nodes made so far).
  void ReinitNode(TVirtualNode* Node, bool Recursive);
  // Moves Source with its subtree to the place Mode gives relative to
  // Target; nothing when Target lies inside Source's subtree.
  void MoveTo(TVirtualNode* Source, TVirtualNode* Target, TVTNodeAttachMode Mode);
  // Expands the node and everything below it, children asked for on the
  // way; nullptr: the whole tree.
  void FullExpand(TVirtualNode* Node = nullptr);

  Cardinal DefaultNodeHeight() const noexcept { return FDefaultNodeHeight; }
  // For the nodes added from now on.
  void SetDefaultNodeHeight(Cardinal Value);
  void SetNodeHeight(TVirtualNode* Node, Cardinal Value);
  // The left indentation of each level below the top.
  Cardinal Indent() const noexcept { return FIndent; }
  void SetIndent(Cardinal Value);

  // ---- focus and selection ----
  TVirtualNode* FocusedNode() const noexcept { return FFocusedNode; }
  void SetFocusedNode(TVirtualNode* Node);
  TColumnIndex FocusedColumn() const noexcept { return FFocusedColumn; }
  void SetFocusedColumn(TColumnIndex Value);
  // Without MultiSelect selecting a node deselects the others.
  bool MultiSelect() const noexcept { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool Selected(const TVirtualNode* Node) const { return Node->FSelected; }
  void SetSelected(TVirtualNode* Node, bool Value);
  Cardinal SelectedCount() const noexcept { return FSelectedCount; }
  void ClearSelection();
  TVirtualNode* GetFirstSelected() const;
  TVirtualNode* GetNextSelected(const TVirtualNode* Node) const;

  // ---- geometry and scrolling ----
  TVTHeader* Header() noexcept { return &FHeader; }
  // The client area less the visible bars and the shown header: where the
  // nodes show.
  TRect NodeArea() const;
  // The height of all shown nodes and the width of all columns (0 without
  // columns): the extents the bars scroll over.
  Integer RangeY() const;
  Integer RangeX() const;
  // The scroll offsets: 0 at the start, negative when scrolled on; kept
  // between −(range − area) and 0.
  Integer OffsetX() const noexcept { return FOffsetX; }
  Integer OffsetY() const noexcept { return FOffsetY; }
  void SetOffsetX(Integer Value);
  void SetOffsetY(Integer Value);
  // Scrolls the least needed for the node to show whole (its top when it is
  // higher than the area); false for a node that is not shown.
  // Center: the node's middle goes to the middle of the area instead (as
  // far as the range allows).
  bool ScrollIntoView(const TVirtualNode* Node, bool Center = false);
  // The cell of the node in the column (the whole row for NoColumn) in
  // client coordinates; TextOnly leaves out the level's indentation and the
  // text margin. Empty for a node that is not shown.
  TRect GetDisplayRect(const TVirtualNode* Node, TColumnIndex Column, bool TextOnly = false) const;
  // The shown node at client Y inside the node area, else nullptr.
  TVirtualNode* GetNodeAt(Integer X, Integer Y) const;

  void BeginUpdate();
  void EndUpdate();
  // Brings the bars' ranges, visibility and the offsets up to date.
  void UpdateScrollBars();

  // ---- images and sorting ----
  // The node images and the state images, drawn in the first cell of a row
  // before the text; not owned. A set list takes its width (and 2 pixels)
  // before the text of every node.
  TCustomImageList* Images() const noexcept { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCustomImageList* StateImages() const noexcept { return FStateImages; }
  void SetStateImages(TCustomImageList* Value);
  // The column with the hierarchy's indent and the row's images (0 by
  // default). With ImagesInEveryColumn the other columns draw the images
  // their nodes give them too, without the indent.
  TColumnIndex MainColumn() const noexcept { return FMainColumn; }
  void SetMainColumn(TColumnIndex Value);
  bool ImagesInEveryColumn() const noexcept { return FImagesInEveryColumn; }
  void SetImagesInEveryColumn(bool Value);
  // The image OnGetImageIndex gives; -1 without the event or an image.
  Integer GetImageIndex(TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column);
  // Orders the children of Node (the top level for nullptr) by
  // OnCompareNodes, keeping the order of nodes that compare equal; nothing
  // without the event.
  void Sort(TVirtualNode* Node, TColumnIndex Column, TSortDirection Direction);
  // Sort over every node made so far.
  void SortTree(TColumnIndex Column, TSortDirection Direction);
  // Puts the children of Parent (the top level for nullptr) in the order of
  // Order, which must hold each of them exactly once; otherwise nothing
  // changes and the answer is false. For a sort whose keys the caller works
  // out once per node instead of twice per comparison.
  bool ReorderChildren(TVirtualNode* Parent, const std::vector<TVirtualNode*>& Order);

  // ---- editing ----
  bool Editable() const noexcept { return FEditable; }
  void SetEditable(bool Value) noexcept { FEditable = Value; }
  bool IsEditing() const noexcept { return FEditLink != nullptr; }
  TVirtualNode* EditedNode() const noexcept { return FEditNode; }
  TColumnIndex EditColumn() const noexcept { return FEditColumn; }
  // Starts editing the cell: ends an edit in progress, asks OnEditing, makes
  // the link (OnCreateEditor, else the tree's own), focuses the node, lets
  // the link prepare, scrolls the node into view, places and begins the
  // link. False when any step declines.
  bool EditNode(TVirtualNode* Node, TColumnIndex Column);
  // Ends the edit through the link; false when no edit runs or the link
  // refuses. Calls from the link while it ends or cancels are answered true.
  bool EndEditNode();
  // Cancels the edit through the link; the cell keeps its text.
  bool CancelEditNode();

  // ---- dragging ----
  // The node under the pointer while something is dragged over the tree,
  // nullptr otherwise.
  TVirtualNode* DropTargetNode() const noexcept { return FDropTargetNode; }
  // The shown node at client (X, Y) and where a drop there lands: the upper
  // quarter of its row above it, the lower quarter below it, the rest onto
  // it; dmNowhere (Node nullptr) off the nodes.
  TDropMode GetDropMode(Integer X, Integer Y, TVirtualNode*& Node) const;
  void DragDrop(TObject* Source, Integer X, Integer Y) override;

  // ---- hit tests ----
  // What lies under client (X, Y); the parts of a row are told apart in its
  // first cell (the images being the room the image lists take), any other
  // cell is its label.
  THitInfo GetHitTestInfoAt(Integer X, Integer Y);

  // ---- change notification ----
  // Milliseconds OnChange waits after a change of the selection (0: it
  // comes at once). A change within the wait starts it again, and OnChange
  // then gets the node of the last change (nullptr when that node is gone).
  Cardinal ChangeDelay() const noexcept { return FChangeDelay; }
  void SetChangeDelay(Cardinal Value);
  // Drops a change still waiting: for an owner that has just acted on the
  // selection it set itself.
  void CancelPendingChange();

  TVTChangeEvent OnChange;  // the selection changed
  TVTInitChildrenEvent OnInitChildren;
  TVTInitNodeEvent OnInitNode;
  // After a node collapsed.
  TVTChangeEvent OnCollapsed;
  TVTGetImageEvent OnGetImageIndex;
  TVTCompareEvent OnCompareNodes;
  TVTBeforeCellPaintEvent OnBeforeCellPaint;
  TVTAfterCellPaintEvent OnAfterCellPaint;
  TVTHeaderClickEvent OnHeaderClick;
  TVTFocusChangeEvent OnFocusChanged;
  TVTCreateEditorEvent OnCreateEditor;
  TVTEditChangingEvent OnEditing;
  TVTEditChangeEvent OnEdited;
  TVTEditChangeEvent OnEditCancelled;
  TVTDragAllowedEvent OnDragAllowed;
  // The tree's own drag events, with the node's drop mode; they stand in
  // for the control's.
  TVTDragOverEvent OnDragOver;
  TVTDragDropEvent OnDragDrop;

protected:
  void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WndProc(TMessage& Message) override;
  void Resize() override;

  // The link for a cell when OnCreateEditor gives none; none here.
  virtual IVTEditLinkPtr DoCreateEditor(TVirtualNode* Node, TColumnIndex Column);
  // Paints one cell's content inside R (the background is painted).
  virtual void DoPaintCell(TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column, const TRect& R,
                           bool Selected);
  // The width of the node's label text in the column; none here.
  virtual Integer DoGetNodeWidth(TVirtualNode* Node, TColumnIndex Column);
  // The cells in a row: one per column, one (NoColumn) without columns.
  Integer CellCount() const;
  // The room the image lists take before a node's text.
  Integer ImagesWidth() const;
  bool IsMainColumn(TColumnIndex Column) const noexcept {
    return Column == FMainColumn || (Column < 0 && FMainColumn <= 0);
  }
  // The room the images of the node take in the column.
  Integer CellImagesWidth(const TVirtualNode* Node, TColumnIndex Column) const;
  void PaintImages(TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column, const TRect& Cell, bool Selected);

private:
  friend class TVirtualTreeColumns;
  friend class TVTHeader;
  // The columns or the header changed.
  void HeaderChanged();
  void StructureChanged();
  // The top of the node in the unscrolled node area; −1 when not shown.
  Integer NodeTop(const TVirtualNode* Node) const;
  bool InSubtree(const TVirtualNode* Node, const TVirtualNode* Top) const;
  void MoveFocus(TVirtualNode* Node);
  bool StopEdit(bool Cancel);
  void Reindex(TVirtualNode* Parent);
  Cardinal CountSelected(const TVirtualNode* Top) const;
  // OnChange now, or after ChangeDelay.
  void DoChange(TVirtualNode* Node);

  std::unique_ptr<TVirtualNode> FRoot;
  Cardinal FChangeDelay = 0;
  TTimer* FChangeTimer = nullptr;  // owned as a component, made on first use
  TVirtualNode* FLastChangedNode = nullptr;
  TVTHeader FHeader;
  Cardinal FTotalCount = 0;
  Integer FNodeDataSize = 0;
  Cardinal FDefaultNodeHeight = 18;
  Cardinal FIndent = 18;
  TVirtualNode* FFocusedNode = nullptr;
  TColumnIndex FFocusedColumn = NoColumn;
  bool FMultiSelect = false;
  Cardinal FSelectedCount = 0;
  Integer FOffsetX = 0;
  Integer FOffsetY = 0;
  Integer FUpdateCount = 0;
  bool FEditable = false;
  IVTEditLinkPtr FEditLink;
  TVirtualNode* FEditNode = nullptr;
  TColumnIndex FEditColumn = NoColumn;
  bool FStoppingEdit = false;
  TVirtualNode* FDropTargetNode = nullptr;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  TColumnIndex FMainColumn = 0;
  bool FImagesInEveryColumn = false;
  // A resize or a move of a column with the button down on the header.
  enum class THeaderGesture { None, Resizing, Pressed, Dragging };
  THeaderGesture FHeaderGesture = THeaderGesture::None;
  TColumnIndex FGestureColumn = NoColumn;
  Integer FGestureX = 0;
  Integer FGestureWidth = 0;
  TVTHeaderHitInfo FPressedHit;
};

enum TVSTTextType : int { ttNormal, ttStatic };

class TVirtualStringTree;
using TVSTGetTextEvent = std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column,
                                            TVSTTextType TextType, WideString& CellText)>;
// Sets the canvas's font for a cell's text before it is drawn.
using TVTPaintText = std::function<void(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node,
                                        TColumnIndex Column, TVSTTextType TextType)>;
using TVSTNewTextEvent =
    std::function<void(TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, const WideString& NewText)>;

class TVirtualStringTree : public TBaseVirtualTree {
  VX_CLASS(TVirtualStringTree, TBaseVirtualTree)
  explicit TVirtualStringTree(TComponent* AOwner);
  ~TVirtualStringTree() override;

  using TBaseVirtualTree::SetText;
  using TBaseVirtualTree::Text;
  // The cell's text as OnGetText gives it (empty without the event).
  WideString Text(TVirtualNode* Node, TColumnIndex Column);
  // The cell's static text, drawn after its normal text (only while
  // ShowStaticText is on) and never edited.
  WideString StaticText(TVirtualNode* Node, TColumnIndex Column);
  // Off at first: OnGetText is then asked only for the normal texts.
  bool ShowStaticText() const noexcept { return FShowStaticText; }
  void SetShowStaticText(bool Value);
  // An edited text for the cell: OnNewText, then the cell is repainted.
  void SetText(TVirtualNode* Node, TColumnIndex Column, const WideString& Value);

  // The tree's own editor, a single-line edit made on first use.
  TEdit* DefaultEditor();

  TVSTGetTextEvent OnGetText;
  TVTPaintText OnPaintText;
  TVSTNewTextEvent OnNewText;

protected:
  IVTEditLinkPtr DoCreateEditor(TVirtualNode* Node, TColumnIndex Column) override;
  void DoPaintCell(TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column, const TRect& R, bool Selected) override;
  // The cell's text in the tree's font.
  Integer DoGetNodeWidth(TVirtualNode* Node, TColumnIndex Column) override;

private:
  TEdit* FDefaultEditor = nullptr;
  bool FShowStaticText = false;
};

// The string tree's own link: the tree's single-line edit over the cell's
// text; Return ends, Escape cancels, leaving the edit ends.
class TStringEditLink : public IVTEditLink {
public:
  TStringEditLink() = default;
  ~TStringEditLink() override;
  bool BeginEdit() override;
  bool CancelEdit() override;
  bool EndEdit() override;
  bool PrepareEdit(TBaseVirtualTree* Tree, TVirtualNode* Node, TColumnIndex Column) override;
  TRect GetBounds() override;
  void ProcessMessage(TMessage& Message) override;
  void SetBounds(TRect R) override;

private:
  void Release();
  TVirtualStringTree* FTree = nullptr;
  TEdit* FEdit = nullptr;
  TVirtualNode* FNode = nullptr;
  TColumnIndex FColumn = NoColumn;
  WideString FOriginal;
  bool FStopping = false;
};
