// The noteboard canvas: an ordered list of note blocks (TmmObjectBase) on a
// scrollable board, joined by connectors (TmmCellLink) that their source
// blocks own. The same control is the card board of other sections, which
// switch on row arrangement and fill it with blocks.
//
// Board coordinates are integer pixels from the board's top-left corner; a
// view point plus (HorzPosition, VertPosition) is a board point. Everything
// the board decides (selection, arrangement, snapping, bounds, hit tests,
// drag steps) lives in plain members that work on the control's size alone,
// and PaintBoard draws into any 32-bit bitmap, so both can be driven without
// a window on screen.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "controls/HitTestCodes.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/vcl/Graphics.h"
#include "sections/noteboard/canvas/ConnectorGeometry.h"

class TRangeBar;
class TCustomImageList;
class TNoteboard;
class TmmObjectBase;

// What BlockHitTest finds at a point: the codes shared with the contact
// cards (controls/HitTestCodes.h: htOutside 0, htTopEdge 3, htLeftEdge 5,
// htRightEdge 6, htBottomEdge 8, htFooter 10) and these.
constexpr Integer htBody = 1, htTopLeft = 2, htTopRight = 4, htBottomLeft = 7, htBottomRight = 9,
                  htConnectButton = 11, htShadow = 13;

// Border styles (bits 8-15 of a block's BorderWidth). In a namespace of their
// own: the window layer's bevels are bsRaised too.
namespace mmBorderStyles {
constexpr Integer bsSingleLine = 0, bsSmallDots = 1, bsMediumDots = 2, bsLongDashes = 3, bsDotsAndDashes = 4,
                  bsInset = 5, bsRaised = 6, bsCircle = 7, bsTriangleUp = 8, bsRoundRect = 9, bsEllipse = 10,
                  bsDiamond = 11, bsTriangleDown = 12, bsTriangleLeft = 13, bsTriangleRight = 14;
}  // namespace mmBorderStyles

// One connector, in its source block's Links; the fields are the stored
// columns, in their order.
struct TmmCellLink {
  Integer LinkToId = 0;
  Integer LinkType = 0;
  TColor32 LineColor = 0;
  Integer LineWidth = 0;
  // 0 Line, 1 end decorations only, 2 Curve, 3 Swoosh, 4 Dart, 5 Rounded,
  // 6 Square.
  Integer ConnectorType = 0;
  bool StaticFromPos = false;
  // The cached end points in board coordinates, current while the board's
  // GeometryValid is set.
  TPoint FromPoint;
  // 0 Top, 1 Bottom, 2 Left, 3 Right.
  Integer iFromPos = 0;
  bool StaticToPos = false;
  TPoint ToPoint;
  Integer iToPos = 0;
  Integer ToArrowHeadSize = 0;
  Integer ToArrowHeadTailSize = 0;
  // 0 None, 1 Arrow, 2 Circle, 3 Square.
  Integer ToArrowHeadType = 0;
  TColor32 ToArrowColor = 0;
  Integer FromArrowHeadSize = 0;
  Integer FromArrowHeadTailSize = 0;
  Integer FromArrowHeadType = 0;
  TColor32 FromArrowColor = 0;
  // Not stored: the sides the last full paint drew from and to. They differ
  // from iFromPos and iToPos only for a fixed side outside 0..3, which is
  // drawn as automatic while the stored value stays.
  Integer DrawnFromPos = 0, DrawnToPos = 0;
};

// Whether the board point lies under the connector: closer than 25 pixels
// to the segment between its cached end points.
bool LinkHitTest(const TmmCellLink& Link, Integer X, Integer Y);

// The style new blocks copy (one field per default setting of the
// noteboard section).
struct TmmBlockDefaults {
  WideString TitleTextPattern = u"Note Block %5.5d";
  WideString TitleFontName = u"Segoe UI";
  TColor TitleFontColor = 0;
  Integer TitleFontSize = 8;
  bool TitleFontBold = false;
  bool TitleFontItalic = false;
  bool TitleVisible = true;
  bool TitleIconVisible = true;
  WideString EditorFontName = u"Segoe UI";
  TColor EditorFontColor = 0;
  Integer EditorFontSize = 10;
  bool EditorFontBold = false;
  bool EditorFontItalic = false;
  Integer Width = 100;
  Integer Height = 75;
  TColor32 TitleBackground = 0xFFFFFF00;
  TColor32 BodyBackground = 0xFFFFFFFF;
  TColor32 BorderColor = 0xFF000000;
  Integer BorderWidth = 2;
  bool BorderVisible = true;
  bool ShadowVisible = false;
  TColor32 ShadowColor = 0xFF7F7F7F;
  Integer ShadowOffsetX = 15;
  Integer ShadowOffsetY = 15;
  Integer ShadowBlur = 10;
  Integer ShadowIntensity = 128;
};

// A block's rich-text body as the board sees it. The owner installs a
// factory that makes them (the noteboard section over its rich-text editor);
// boards without one have plain-text bodies.
class TmmBodyEditor {
public:
  virtual ~TmmBodyEditor() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  // In the board's client coordinates.
  virtual void SetBounds(const TRect& R) = 0;
  virtual TRect BoundsRect() const = 0;
  virtual TColor32 Color() const = 0;
  virtual void SetColor(TColor32 Value) = 0;
  // Text style 0: the font new text takes.
  virtual void SetDefaultFont(const WideString& Name, Integer Size, TColor Color) = 0;
  // All four margins.
  virtual void SetMargins(Integer Value) = 0;
  virtual bool CanFocus() const = 0;
  virtual void SetFocus() = 0;
  // A selection, and painting without its colours (for pictures of an
  // editor that is not being edited).
  virtual bool HasSelection() const = 0;
  virtual void HideSelectionColors() = 0;
  // The editor's picture at Target's size, from Target's top-left corner.
  virtual void PaintTo(TBitmap32& Target) = 0;
};
using TmmBodyEditorFactory = std::function<std::unique_ptr<TmmBodyEditor>(TNoteboard& Board)>;

class TmmObjectBase : public TObject {
  VX_CLASS(TmmObjectBase, TObject)
  // A block of a board (or of none): its InternalId is the board's next
  // serial number.
  explicit TmmObjectBase(TNoteboard* ABoard = nullptr);
  ~TmmObjectBase() override;

  Integer InternalId = 0;
  bool Selected = false;
  bool Moving = false;
  bool Locked = false;
  bool Visible = false;
  Integer id = -1;
  AnsiString CellID;
  WideString TitleText, DescriptionText, CommentsText, FooterText;
  TColor32 BorderColor = 0;
  // Bits 0-7 width, 8-15 style, 16-23 offset from the block, 24-31 kept.
  Integer BorderWidth = 0;
  bool BorderVisible = false;
  bool DescriptionVisible = true, TitleVisible = true, FooterVisible = false;
  bool TitleIconVisible = true, FlagIconVisible = true;
  TColor32 TitleBackground = 0, FooterBackground = 0, BodyBackground = 0;
  Integer BodyBackgroundAlpha = 0;
  Integer FlagIndex = -1;
  // The flag marker FlagIndex shows (its stored form); 0 for none.
  Integer FlagId = 0;
  Integer CustomIconIndex = -1;
  // The block's own icon, as it was loaded or chosen; shown through the
  // board's CustomIcons at CustomIconIndex.
  std::unique_ptr<TIcon> CustomIcon;
  std::unique_ptr<TFont> TitleFont, DescriptionFont, FooterFont;
  Integer BackImageStyle = 0;
  bool ShowBackImage = false;
  std::unique_ptr<TBitmap32> BackImage;
  Integer Top = 0, Left = 0, Width = 0, Height = 0;
  Integer MinWidth = 20, MinHeight = 20;
  Integer GroupIndex = 0;
  bool ShadowVisible = false;
  Integer ShadowOffsetX = 15, ShadowOffsetY = 15;
  Integer ShadowIntensity = 128;
  TColor32 ShadowColor = 0xFF7F7F7F;
  Integer ShadowBlur = 10;
  std::unique_ptr<TBitmap32> ShadowCache;
  bool ShadowCacheValid = false;
  TNoteboard* Board = nullptr;
  std::unique_ptr<TmmBodyEditor> BodyEditor;
  std::vector<std::unique_ptr<TmmCellLink>> Links;
  // Computed by each paint.
  Integer TitleHeight = 0;

  TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }

  // A hidden body editor from the board's factory; nothing without a board
  // or a factory.
  void CreateBodyEditor();
  // A new connector to the block with that InternalId in the board's
  // default connector style; nullptr when one to it exists already.
  TmmCellLink* AddLink(Integer TargetId);
  // Takes the connector out of Links and hands it to the caller.
  std::unique_ptr<TmmCellLink> RemoveLink(TmmCellLink* Link);
  bool HasLinkTo(Integer TargetId) const;
};

// The part of the block under a board point (ht... codes).
Integer BlockHitTest(const TmmObjectBase* Block, Integer X, Integer Y);

// A new GUID text without braces (36 characters).
AnsiString NewCellID();

// What the anchor choice needs of a connector from Source to Target.
TConnectorEnds LinkEnds(const TmmObjectBase& Source, const TmmObjectBase& Target, const TmmCellLink& Link);

class TNoteboard : public TPaintBox32 {
  VX_CLASS(TNoteboard, TPaintBox32)
  explicit TNoteboard(TComponent* AOwner);
  ~TNoteboard() override;

  // ---- events -------------------------------------------------------------
  TNotifyEvent OnModified;
  TNotifyEvent OnDoubleClick;
  TNotifyEvent OnFocusedCellChanged;
  TNotifyEvent OnPickingCell;
  TNotifyEvent OnScroll;

  // ---- settings -------------------------------------------------------------
  TColor32 CanvasColor;
  TColor32 DefaultCanvasColor;
  std::unique_ptr<TBitmap32> CanvasImage;
  // 0 Tiled, 1 Tiled and Fixed, 2 Centered, 3 Stretched.
  Integer CanvasImageMode = 0;
  bool ShowCanvasImage = true;
  bool ShowGrid = false, SnapToGrid = false;
  Integer GridSize = 5, SnapSize = 5;
  Integer GridLineTint = 10;
  bool AutoArrange = true;
  Integer ArrangeMarginLeft = 10, ArrangeMarginRight = 10, ArrangeMarginTop = 10, ArrangeMarginBottom = 10;
  Integer ArrangeSpacingX = 10, ArrangeSpacingY = 10;
  bool CanMoveCells = true;
  bool SizeHandleLeft = true, SizeHandleTop = true, SizeHandleRight = true, SizeHandleBottom = true;
  bool ShowSizeHandles = true;
  bool SizeAllBlocks = false;
  bool WidthSetsDefault = false;
  bool ConnectButtons = false;
  bool BodyEditors = false;
  bool FullDrawWhileMoving = false;
  bool ConnectMode = false;
  bool Modified = false;
  bool GeometryValid = false;
  TCustomImageList* FlagImages = nullptr;
  TCustomImageList* CustomIcons = nullptr;
  // Image 48 is the connect button.
  TCustomImageList* SmallImages = nullptr;
  TmmBlockDefaults DefaultBlock;
  TmmCellLink DefaultConnector;
  TmmBodyEditorFactory BodyEditorFactory;

  // ---- state ----------------------------------------------------------------
  // Drawing order: index 0 at the back.
  const std::vector<std::unique_ptr<TmmObjectBase>>& Blocks() const noexcept { return FBlocks; }
  Integer BlockCount() const noexcept { return static_cast<Integer>(FBlocks.size()); }
  TmmObjectBase* Block(Integer Index) const { return FBlocks.at(static_cast<std::size_t>(Index)).get(); }
  TmmObjectBase* FocusedBlock = nullptr;
  TmmObjectBase* HotBlock = nullptr;
  TmmCellLink* CurrentLink = nullptr;
  TmmObjectBase* CurrentLinkOwner = nullptr;
  TmmCellLink* HotLink = nullptr;
  Integer SelectedCount() const noexcept { return FSelectedCount; }
  Integer UpdateLock() const noexcept { return FUpdateLock; }
  Integer ExtentWidth() const noexcept { return FExtentWidth; }
  Integer ExtentHeight() const noexcept { return FExtentHeight; }
  TRangeBar* HorzBar() const noexcept { return FHorzBar; }
  TRangeBar* VertBar() const noexcept { return FVertBar; }
  // The last InternalId given out.
  Integer InternalIdCounter() const noexcept { return FIdCounter; }
  // A size drag is under way.
  bool Sizing() const noexcept { return FSizingTop || FSizingBottom || FSizingLeft || FSizingRight; }
  bool ShadowDrag() const noexcept { return FShadowDrag; }
  bool Panning() const noexcept { return FPanning; }
  // Where the left button last went down, in view coordinates.
  TPoint DownPoint() const noexcept { return FDownPoint; }
  // The pan cursor last chosen ("VT_MOVEALL", ...).
  const AnsiString& PanCursorName() const noexcept { return FPanCursorName; }

  // The scroll positions: the view's top-left corner on the board.
  Integer HorzPosition() const;
  Integer VertPosition() const;
  // Limited to the bar's range; no OnScroll.
  void SetHorzPosition(Integer Value);
  void SetVertPosition(Integer Value);

  // ---- operations -----------------------------------------------------------
  TmmObjectBase* AddBlock(Integer X, Integer Y);
  void AddTextBlock(Integer X, Integer Y, const WideString& Text);
  void ClearBoard();
  // Takes the block out of the board (its references cleared) and hands it
  // to the caller; nullptr when it is not on the board.
  std::unique_ptr<TmmObjectBase> RemoveBlock(TmmObjectBase* Block);
  void BeginUpdate();
  void EndUpdate();
  void RefreshBoard();
  void ArrangeInRows();
  void SelectAll(bool Value);
  void SetBlockSelected(TmmObjectBase* Block, bool Value);
  void CountSelected();
  Integer IndexOfBlock(const TmmObjectBase* Block) const;
  void MoveBlockToIndex(TmmObjectBase* Block, Integer Index);
  void BringToFront();
  void SendToBack();
  Integer IndexOfInternalId(Integer Id) const;
  TmmObjectBase* FindBlockByInternalId(Integer Id) const;
  TmmObjectBase* BlockAt(Integer X, Integer Y) const;
  void ScrollBlockIntoView(TmmObjectBase* Block);
  void ScrollToBoardOrigin(Integer Offset);
  TRect SelectionBounds() const;
  // (0, 0, 0, 0) on an empty board.
  TRect BoardBounds() const;
  void UpdateExtent();
  void UpdateScrollBars();
  void SnapPoint(Integer Step, Integer& A, Integer& B) const;
  // After blocks were given their InternalIds from elsewhere (loading): the
  // counter rises to the largest, so that new blocks never reuse one.
  void UpdateInternalIdCounter();

  // The whole board as a picture file of a kind of NoteboardExport.h; the
  // view is left at the board's top-left corner. Nothing for an empty board.
  void ExportImage(Integer Kind, const AnsiString& FileName);

  // ---- drawing ----------------------------------------------------------------
  void PaintBoard(TBitmap32& Target, bool Framed, bool PrintMode);
  void PaintBlock(TBitmap32& Target, TmmObjectBase* Block, bool PrintMode, TCanvas* Canvas);
  void PaintBlockShadow(TBitmap32& Target, TmmObjectBase* Block);
  void PaintBlockImage(Integer Style, const TBitmap32& Image, const TRect& Body, TBitmap32& Target);
  void PaintCanvasImage(Integer Mode, const TBitmap32& Image, Integer ViewWidth, Integer ViewHeight, Integer HorzPos,
                        Integer VertPos, TBitmap32& Target);
  // Every connector whose target is on the board, under the blocks. While
  // GeometryValid is false the anchors are chosen anew and written back
  // into the connectors (their points, and the sides of automatic ends).
  void PaintConnectors(TBitmap32& Target);
  // What that paint does first: every connector whose target is on the
  // board gets its anchors chosen and cached. GeometryValid is not touched.
  void UpdateConnectorAnchors();
  // The thin picture of a connector From -> To in the default connector
  // style while the user picks a target; nothing is cached.
  void PaintConnectPreview(TBitmap32& Target, TmmObjectBase* From, TmmObjectBase* To);
  // The title strip's height as the paint computes it (in Target's font
  // machinery, which takes the title font).
  Integer MeasureTitleHeight(TBitmap32& Target, TmmObjectBase* Block);

  // The timer of middle-button panning and the screen's cursor slot of the
  // pan cursors.
  static constexpr NativeUInt PanTimer = 4;
  static constexpr Integer PanCursorSlot = 5;
  static constexpr Cardinal DoubleClickTime = 500;
  static constexpr Integer BarSize = 10;

protected:
  void CreateParams(TCreateParams& Params) override;
  void DoPaintBuffer() override;
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void Resize() override;
  // Double clicks are told by the time between presses.
  void DblClick() override {}

private:
  friend class TmmObjectBase;
  void PlaceBars();
  void ScrollChanged() {}
  void PanTick();
  void UpdatePanCursor();
  void StopPanning();
  void PaintBorder(TBitmap32& Target, TmmObjectBase* Block, const TRect& R);
  void PaintGrid(TBitmap32& Target);
  // A connector under the board point whose target is on the board (one
  // that names no block is neither drawn nor hit).
  bool LinkHit(const TmmCellLink& Link, Integer X, Integer Y) const;
  void ChangeSelectedWidths(Integer Delta);

  std::vector<std::unique_ptr<TmmObjectBase>> FBlocks;
  TRangeBar* FHorzBar = nullptr;
  TRangeBar* FVertBar = nullptr;
  Integer FHorzMin = 0, FVertMin = 0;
  Integer FSelectedCount = 0;
  Integer FUpdateLock = 0;
  Integer FExtentWidth = 0, FExtentHeight = 0;
  Integer FIdCounter = 0;
  bool FUpdatingBars = false;

  Cardinal FLastMouseDownTick = 0;
  bool FHasMouseDown = false;
  bool FDoubleClickPending = false;
  bool FButtonDown = false;
  bool FSizingTop = false, FSizingBottom = false, FSizingLeft = false, FSizingRight = false;
  bool FShadowDrag = false;
  TPoint FDownPoint;
  TPoint FLastPoint;
  bool FPanning = false;
  TPoint FPanOrigin, FPanPoint;
  AnsiString FPanCursorName;
  // The title font last measured and its "Wy" height.
  std::unique_ptr<TFont> FMeasuredFont;
  Integer FMeasuredHeight = 0;
  // Title texts as drawn on their strips, by text, font, size and colour.
  std::unordered_map<WideString, std::unique_ptr<TBitmap32>> FTitleImages;
  static constexpr std::size_t MaxTitleImages = 1024;
  void PaintTitleText(TBitmap32& Target, TmmObjectBase* Block, const TRect& R);
};
