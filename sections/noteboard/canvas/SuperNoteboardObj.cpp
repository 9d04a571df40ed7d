/*
 * Holds a board of blocks joined by connectors, draws it and turns mouse, wheel and key input into
 * changes to it. FBlocks runs from back to front: painting goes through it forwards and hit
 * testing backwards, except that the focused block is painted last. Blocks and connector points
 * are kept in board coordinates; painting subtracts HorzPosition and VertPosition, and the mouse
 * handlers add them. Code that adds, removes, moves or sizes a block clears GeometryValid, and the
 * next PaintBoard then recomputes the connector anchors before drawing. Connectors name their
 * target by InternalId, not by pointer, so a target may be absent.
 */
#include "sections/noteboard/canvas/SuperNoteboardObj.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "controls/PlixControls.h"
#include "controls/plixControl.h"
#include "controls/plixShapes32.h"
#include "platform/gr32/Filters.h"
#include "platform/gr32/RangeBars.h"
#include "platform/rtl/Format.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Guids.h"
#include "platform/win/Kernel.h"

namespace {

constexpr TColor32 kFooterBackground = 0xFFBFBFBF;
// BlockHitTest measures the footer with a literal 20, so a change here has to be made there as
// well.
constexpr Integer kFooterHeight = 20;
constexpr Integer kMinTitleHeight = 20;
// Compared with a strict less-than, in board pixels: a click 24.9 away from the line hits, one
// exactly 25 away does not.
constexpr Integer kLinkHitDistance = 25;
constexpr WideChar kConnectHint[] =
    u"Click on a cell to create the connector line.  Click on the canvas blank area to cancel connector line.";

// Each colour channel moved by Delta, clamped; the alpha stays.
TColor32 ShiftColor32(TColor32 C, Integer Delta) {
  // The sum is an int, so it can leave the byte range before the clamp brings it back: 250 + 30 =
  // 280 becomes 255, and 10 - 30 = -20 becomes 0. Without the clamp the cast would wrap round to
  // an unrelated shade.
  auto ch = [Delta](Byte V) { return static_cast<Byte>(std::clamp(V + Delta, 0, 255)); };
  return Color32(ch(RedComponent(C)), ch(GreenComponent(C)), ch(BlueComponent(C)), AlphaComponent(C));
}

// Works on its own copy of the rectangle. A negative D shrinks it: {10, 10, 50, 30} with -3 gives
// {13, 13, 47, 27}.
TRect Grown(TRect R, Integer D) {
  InflateRect(R, D, D);
  return R;
}

// Right and bottom are exclusive, so rectangles that merely touch do not meet: one ending at 10
// and one starting at 10 give false.
bool Meets(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

TColor32 Palette(TColor C) { return Color32(C); }

// The plain one-pixel outline of a rounded rectangle through the pixel
// centres of R's edge pixels (right and bottom exclusive).
void RoundFrame(TBitmap32& Target, const TRect& R, Integer Radius, TColor32 Color) {
  // A rectangle from 10 to 20 has its last pixel at 19, so the outline runs from 10.5 to 19.5.
  const TFixedRect f{Fixed(R.Left) + FixedHalf, Fixed(R.Top) + FixedHalf, Fixed(R.Right - 1) + FixedHalf,
                     Fixed(R.Bottom - 1) + FixedHalf};
  DrawRoundRect32(Target, f, Fixed(Radius), 0, Color);
}

// Draws Image at (X, Y) blended, limited to Clip.
void DrawClipped(const TBitmap32& Image, TBitmap32& Target, Integer X, Integer Y, const TRect& Clip) {
  // Clip is cut with the clip already set, so a caller's narrower limit is never widened. When
  // nothing is left the method returns before it has touched the target; otherwise the old clip
  // has to be put back, or later drawing would stay confined to this rectangle.
  const TRect old = Target.ClipRect();
  TRect c;
  if (!IntersectRect(c, Clip, old)) return;
  Target.SetClipRect(c);
  Image.DrawTo(Target, X, Y);
  Target.SetClipRect(old);
}

// Like DrawClipped, but the image is scaled to Dst; Clip limits what is painted without changing
// the scale.
void StretchClipped(const TBitmap32& Image, TBitmap32& Target, const TRect& Dst, const TRect& Clip) {
  const TRect old = Target.ClipRect();
  TRect c;
  if (!IntersectRect(c, Clip, old)) return;
  Target.SetClipRect(c);
  Image.DrawTo(Target, Dst);
  Target.SetClipRect(old);
}

// Takes CR, LF and CR LF each as one line break. Empty lines in between are kept, but a final
// break adds no line: "a\r\n\r\nb\r\n" gives "a", "" and "b". Empty text gives no lines at all.
std::vector<WideString> SplitLines(const WideString& Text) {
  std::vector<WideString> lines;
  WideString line;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const WideChar c = Text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(line);
      line.clear();
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Rounds Value to the nearest multiple of Step, a half to the even multiple.
Integer SnapValue(Integer Step, Integer Value) {
  // A step of 0 means no grid and would otherwise divide by zero. The rounding follows the usual
  // floating-point mode: with step 10, 25 is 2.5 steps and goes to 20, while 35 is 3.5 steps and
  // goes to 40.
  if (Step == 0) return Value;
  return static_cast<Integer>(std::nearbyint(static_cast<Double>(Value) / Step)) * Step;
}

}  // namespace

// ---- connectors -----------------------------------------------------------------------

bool LinkHitTest(const TmmCellLink& Link, Integer X, Integer Y) {
  // Measures the distance to the straight line between the two anchor points, whatever route the
  // connector is drawn along. The arithmetic is in Double, so the products of large coordinates
  // cannot overflow an Integer.
  const Double ax = Link.FromPoint.X, ay = Link.FromPoint.Y;
  const Double dx = Link.ToPoint.X - ax, dy = Link.ToPoint.Y - ay;
  const Double len2 = dx * dx + dy * dy;
  // t is where the click falls along the line, 0 at the start and 1 at the end. When both ends
  // coincide there is no direction to project on, and t = 0 measures the distance to that single
  // point.
  Double t = len2 == 0 ? 0 : ((X - ax) * dx + (Y - ay) * dy) / len2;
  // Keeps the nearest point on the segment. On a line from (0, 0) to (100, 0), a click at (120, 0)
  // has t = 1.2, which becomes 1, so the distance is 20 and the link is still hit.
  t = std::clamp(t, 0.0, 1.0);
  const Double px = ax + t * dx - X, py = ay + t * dy - Y;
  return std::sqrt(px * px + py * py) < kLinkHitDistance;
}

AnsiString NewCellID() { return CreateGUIDText(); }

// Gathers what ChooseConnectorAnchors needs to pick the sides and points of a connector.
// UpdateConnectorAnchors and PaintConnectPreview both go through here, so a preview is anchored by
// the same rules as a finished connector.
TConnectorEnds LinkEnds(const TmmObjectBase& Source, const TmmObjectBase& Target, const TmmCellLink& Link) {
  TConnectorEnds e;
  e.Source = Source.BoundsRect();
  e.Target = Target.BoundsRect();
  e.SourceBorderWidth = Source.BorderWidth;
  e.TargetBorderWidth = Target.BorderWidth;
  e.FromHeadSize = Link.FromArrowHeadSize;
  e.FromTailSize = Link.FromArrowHeadTailSize;
  e.ToHeadSize = Link.ToArrowHeadSize;
  e.ToTailSize = Link.ToArrowHeadTailSize;
  e.StaticFrom = Link.StaticFromPos;
  e.StaticTo = Link.StaticToPos;
  e.FromSide = Link.iFromPos;
  e.ToSide = Link.iToPos;
  return e;
}

// PaintConnectors skips a link whose target block is absent, and UpdateConnectorAnchors leaves its
// points as they were. Such a link must not be hit either, or a click on blank canvas would pick
// something that is not drawn. The distance is tested first because the target lookup walks the
// block list.
bool TNoteboard::LinkHit(const TmmCellLink& Link, Integer X, Integer Y) const {
  return LinkHitTest(Link, X, Y) && FindBlockByInternalId(Link.LinkToId) != nullptr;
}

// ---- blocks ---------------------------------------------------------------------------

TmmObjectBase::TmmObjectBase(TNoteboard* ABoard)
    : CellID(NewCellID()),
      TitleFont(std::make_unique<TFont>()),
      DescriptionFont(std::make_unique<TFont>()),
      FooterFont(std::make_unique<TFont>()),
      Board(ABoard) {
  // Each board numbers its own blocks: a second board (a card board, a
  // folder page) must not disturb the numbers a filled noteboard hands out.
  if (Board != nullptr) InternalId = ++Board->FIdCounter;
  // Sets the same small font for description and footer. The title font is left as created;
  // AddBlock fills it from DefaultBlock.
  for (TFont* f : {DescriptionFont.get(), FooterFont.get()}) {
    f->SetName(u"Tahoma");
    f->SetSize(8);
  }
}

TmmObjectBase::~TmmObjectBase() = default;

// Leaves BodyEditor empty when there is no board, no factory, or the factory returns nothing, so
// users of BodyEditor have to test it. The editor starts hidden; MouseDown and PaintBlock show it
// for the focused block.
void TmmObjectBase::CreateBodyEditor() {
  if (Board == nullptr || !Board->BodyEditorFactory) return;
  BodyEditor = Board->BodyEditorFactory(*Board);
  if (!BodyEditor) return;
  BodyEditor->Hide();
  BodyEditor->SetMargins(2);
  // The board's colour first, then, once cleared, the window colour, as
  // every new editor starts.
  BodyEditor->SetColor(Color32(Board->Color()));
  BodyEditor->SetColor(Color32(clWindow));
  BodyEditor->SetDefaultFont(u"Segoe UI", 10, Board->DefaultBlock.EditorFontColor);
}

// Returns null when this block already has a link to TargetId. Whether a block with that id exists
// is not checked; until one does, the link is neither drawn nor hit. The returned pointer stays
// owned by Links and survives growth of the list, since each link is a separate heap object.
TmmCellLink* TmmObjectBase::AddLink(Integer TargetId) {
  if (HasLinkTo(TargetId)) return nullptr;
  auto link = std::make_unique<TmmCellLink>();
  if (Board != nullptr) *link = Board->DefaultConnector;
  // Set after the copy from DefaultConnector, which overwrites the whole link including its
  // target.
  link->LinkToId = TargetId;
  link->LinkType = 0;
  Links.push_back(std::move(link));
  if (Board != nullptr) Board->GeometryValid = false;
  return Links.back().get();
}

// Hands the link to the caller, who decides whether to keep or destroy it. Null comes back when
// the link is not one of this block's, and then nothing has changed.
std::unique_ptr<TmmCellLink> TmmObjectBase::RemoveLink(TmmCellLink* Link) {
  for (auto it = Links.begin(); it != Links.end(); ++it)
    if (it->get() == Link) {
      // The link is moved out before the erase, which would otherwise destroy it.
      std::unique_ptr<TmmCellLink> out = std::move(*it);
      Links.erase(it);
      if (Board != nullptr) {
        // The board's pointers to the link do not own it. They are cleared here because the caller
        // may destroy the link at any time after it is returned.
        Board->GeometryValid = false;
        if (Board->CurrentLink == Link) {
          Board->CurrentLink = nullptr;
          Board->CurrentLinkOwner = nullptr;
        }
        if (Board->HotLink == Link) Board->HotLink = nullptr;
      }
      return out;
    }
  return nullptr;
}

// Looks at this block's own links alone, so a link from the target back to this block does not
// count and two blocks can be linked both ways.
bool TmmObjectBase::HasLinkTo(Integer TargetId) const {
  return std::any_of(Links.begin(), Links.end(), [TargetId](const auto& L) { return L->LinkToId == TargetId; });
}

// Takes board coordinates and answers with the first area that matches, so the order of the tests
// sets the priority: the body before the handles around it, corners before the edges they overlap,
// and the shadow last. A block without a board is outside everywhere.
Integer BlockHitTest(const TmmObjectBase* Block, Integer X, Integer Y) {
  if (Block == nullptr || Block->Board == nullptr) return htOutside;
  const TNoteboard& board = *Block->Board;
  const Integer left = Block->Left, top = Block->Top, right = left + Block->Width, bottom = top + Block->Height;
  const TPoint p{X, Y};
  // Without a title the body reaches 10 pixels above the block, giving more to grab: with top at
  // 100, y = 92 is still body. The test covers the whole block, so such a block reports neither a
  // footer nor a connect button.
  if (!Block->TitleVisible && Rect(left, top - 10, right, bottom).Contains(p)) return htBody;
  // The button is the top-right corner, 16 wide and 20 high, and has to be tested before the body
  // that contains it. In connect mode the test is skipped, so the same corner counts as body and
  // can be picked as a target.
  if (!board.ConnectMode && Rect(right - 16, top, right, top + 20).Contains(p)) return htConnectButton;
  if (Rect(left, top, right, bottom).Contains(p))
    return Block->FooterVisible && Y >= bottom - 20 ? htFooter : htBody;
  // Strips 10 pixels thick centred on an edge and running 6 pixels past its ends; a corner is
  // where a horizontal and a vertical strip cross. Points inside the block have been answered
  // above, so in effect just the outer part of a strip counts.
  auto h = [&](Integer y) { return Rect(left - 6, y - 5, right + 6, y + 5).Contains(p); };
  auto v = [&](Integer x) { return Rect(x - 5, top - 6, x + 5, bottom + 6).Contains(p); };
  if (board.SizeHandleBottom && board.SizeHandleRight && h(bottom) && v(right)) return htBottomRight;
  if (board.SizeHandleBottom && h(bottom) && v(left)) return htBottomLeft;
  if (board.SizeHandleTop && board.SizeHandleLeft && h(top) && v(left)) return htTopLeft;
  // The top-right corner asks for the left handle, as it always has.
  if (board.SizeHandleTop && board.SizeHandleLeft && h(top) && v(right)) return htTopRight;
  if (board.SizeHandleBottom && h(bottom)) return htBottomEdge;
  if (board.SizeHandleTop && h(top)) return htTopEdge;
  if (board.SizeHandleLeft && v(left)) return htLeftEdge;
  if (board.SizeHandleRight && Rect(right - 5, top + 5, right + 5, bottom - 5).Contains(p)) return htRightEdge;
  // The tested area is the block's own size moved by blur plus offset. For a block from 100 to 200
  // with blur 4 and offset 6 it runs from 110 to 210, and what lies under the block itself never
  // gets this far.
  if (Block->ShadowVisible &&
      Bounds(left + Block->ShadowBlur + Block->ShadowOffsetX, top + Block->ShadowBlur + Block->ShadowOffsetY,
             Block->Width, Block->Height)
          .Contains(p))
    return htShadow;
  return htOutside;
}

// ---- the board ---------------------------------------------------------------------------

TNoteboard::TNoteboard(TComponent* AOwner) : TPaintBox32(AOwner), CanvasImage(std::make_unique<TBitmap32>()) {
  // DefaultCanvasColor is kept apart because ClearBoard goes back to it after CanvasColor has been
  // changed.
  CanvasColor = DefaultCanvasColor = Color32(clWindow);
  // Without this option the arrow keys would go to dialog navigation and KeyDown could not scroll
  // with them.
  SetOptions({pboWantArrowKeys});
  // Connect mode explains itself in the hint.
  SetShowHint(true);
  auto makeBar = [this](TScrollBarKind Kind) {
    // The bar gets the board as its owner, in the manner of VCL components, which is why nothing
    // here deletes it.
    auto* bar = new TRangeBar(this);
    bar->SetKind(Kind);
    if (Kind == sbVertical)
      bar->SetWidth(BarSize);
    else
      bar->SetHeight(BarSize);
    StyleThemedRangeBar(bar);
    bar->SetParent(this);
    bar->OnChange = [this](TObject*) { Invalidate(); };
    bar->OnUserChange = [this](TObject*) {
      // UpdateScrollBars and PlaceBars raise this flag while they adjust the bars, so that their
      // own changes are not reported as scrolling by the user.
      if (FUpdatingBars) return;
      Invalidate();
      ScrollChanged();
      if (OnScroll) OnScroll(this);
    };
    return bar;
  };
  FVertBar = makeBar(sbVertical);
  FHorzBar = makeBar(sbHorizontal);
  // Has to wait until both bars exist, because UpdateScrollBars returns at once while either
  // pointer is null.
  UpdateScrollBars();
}

TNoteboard::~TNoteboard() {
  // Stops the pan timer while the window may still exist, then clears the plain pointers into the
  // blocks before the blocks are freed, so that none is left dangling while the rest is taken
  // down.
  StopPanning();
  FocusedBlock = HotBlock = CurrentLinkOwner = nullptr;
  CurrentLink = HotLink = nullptr;
  FBlocks.clear();
  Destroying();
}

void TNoteboard::CreateParams(TCreateParams& Params) {
  TPaintBox32::CreateParams(Params);
  Params.WinClassName = "NoteboardOBJ";
}

// The bar counts from 0, while the board may begin at a negative coordinate held in FHorzMin. With
// FHorzMin = -40 a bar at 0 shows board x = -40 at the left of the view. The null test covers the
// time before the constructor has made the bar.
Integer TNoteboard::HorzPosition() const {
  return FHorzMin + (FHorzBar == nullptr ? 0 : static_cast<Integer>(std::lround(FHorzBar->Position())));
}

Integer TNoteboard::VertPosition() const {
  return FVertMin + (FVertBar == nullptr ? 0 : static_cast<Integer>(std::lround(FVertBar->Position())));
}

// The inverse of HorzPosition: Value is a board coordinate, so -40 with FHorzMin = -40 puts the
// bar at 0.
void TNoteboard::SetHorzPosition(Integer Value) {
  if (FHorzBar != nullptr) FHorzBar->SetPosition(static_cast<Double>(Value) - FHorzMin);
}

void TNoteboard::SetVertPosition(Integer Value) {
  if (FVertBar != nullptr) FVertBar->SetPosition(static_cast<Double>(Value) - FVertMin);
}

// Makes a block from DefaultBlock and puts it at the end of FBlocks, which is the front of the
// board. FBlocks owns it; the returned pointer stays valid as the list grows and until the block
// is removed.
TmmObjectBase* TNoteboard::AddBlock(Integer X, Integer Y) {
  // X = -1 asks for the middle of the control, and Y is then ignored. The middle is worked out for
  // a block of 100 by 75 whatever the default size is: a control 900 wide gives X = 400.
  if (X == -1) {
    X = (Width() - 100) / 2;
    Y = (Height() - 75) / 2;
  }
  // Y and X can be passed in this order because SnapPoint rounds each value on its own.
  if (SnapToGrid) SnapPoint(SnapSize, Y, X);
  auto owned = std::make_unique<TmmObjectBase>(this);
  TmmObjectBase* b = owned.get();
  const TmmBlockDefaults& d = DefaultBlock;
  if (BodyEditors) b->CreateBodyEditor();
  b->Top = Y;
  b->Left = X;
  b->Width = d.Width;
  b->Height = d.Height;
  // Replaces the starting font and colour that CreateBodyEditor has just given the editor, so it
  // has to come after that call.
  if (b->BodyEditor) {
    b->BodyEditor->SetDefaultFont(d.EditorFontName, d.EditorFontSize, d.EditorFontColor);
    b->BodyEditor->SetColor(Color32(WinColor(d.BodyBackground)));
  }
  b->FooterFont->SetName(u"Tahoma");
  b->FooterFont->SetSize(8);
  b->FooterFont->SetStyle({});
  b->TitleFont->SetName(d.TitleFontName);
  b->TitleFont->SetSize(d.TitleFontSize);
  b->TitleFont->SetColor(d.TitleFontColor);
  TFontStyles style;
  if (d.TitleFontBold) style.Include(fsBold);
  if (d.TitleFontItalic) style.Include(fsItalic);
  b->TitleFont->SetStyle(style);
  // The pattern is a setting and may not fit its one argument. A failing format costs the block
  // its title but not its existence.
  try {
    // The new block is not in the list yet, hence the + 1: with three blocks it is number 4. The
    // number follows the count, so it can repeat after a block has been removed.
    b->TitleText = WideFormat(d.TitleTextPattern, {static_cast<Integer>(FBlocks.size() + 1)});
  } catch (const Exception&) {
    b->TitleText.clear();
  }
  b->DescriptionFont->SetName(u"Tahoma");
  b->DescriptionFont->SetSize(8);
  b->DescriptionText.clear();
  b->CommentsText.clear();
  b->TitleBackground = d.TitleBackground;
  b->BodyBackground = d.BodyBackground;
  b->FooterBackground = kFooterBackground;
  b->BodyBackgroundAlpha = 0;
  b->BorderColor = d.BorderColor;
  b->BorderWidth = d.BorderWidth;
  b->BorderVisible = d.BorderVisible;
  b->FooterVisible = false;
  b->ShadowVisible = d.ShadowVisible;
  b->ShadowColor = d.ShadowColor;
  b->ShadowOffsetX = d.ShadowOffsetX;
  b->ShadowOffsetY = d.ShadowOffsetY;
  b->ShadowBlur = d.ShadowBlur;
  b->ShadowIntensity = d.ShadowIntensity;
  b->CustomIconIndex = 0;
  b->TitleIconVisible = d.TitleIconVisible;
  b->TitleVisible = d.TitleVisible;
  b->Visible = true;
  b->Moving = false;
  // The list takes ownership here; from now on b is merely a pointer into it.
  FBlocks.push_back(std::move(owned));
  GeometryValid = false;
  return b;
}

// Turns text into one new block, selected and focused. With several lines, the first non-empty
// line under 30 characters becomes the title and the others the body, in order: "", "Plan", "Buy
// paper" gives the title "Plan" and the body "\r\nBuy paper\r\n". Empty text adds nothing.
void TNoteboard::AddTextBlock(Integer X, Integer Y, const WideString& Text) {
  if (Text.empty()) return;
  const std::vector<WideString> lines = SplitLines(Text);
  WideString title, body;
  bool found = false;
  // A single line becomes the title whatever its length, and the body stays empty.
  if (lines.size() == 1) {
    title = lines[0];
    found = true;
  } else {
    for (const WideString& line : lines) {
      if (!found && !line.empty() && line.size() < 30) {
        title = line;
        found = true;
        continue;
      }
      body += line + u"\r\n";
    }
  }
  SelectAll(false);
  // The block is made at the centre and then moved, so an X of -1 from the caller is taken as a
  // real position here, and X and Y are used as given, without snapping to the grid.
  TmmObjectBase* b = AddBlock(-1, -1);
  // The block is already counted at this point, so the first one on a board becomes "Cell 1"
  // without adding one.
  b->TitleText = found ? title : WideFormat(u"Cell %d", {BlockCount()});
  b->DescriptionText = body;
  b->Left = X;
  b->Top = Y;
  FocusedBlock = b;
  SetBlockSelected(b, true);
  RefreshBoard();
}

// The pointers into blocks and links are cleared before the blocks are freed.
void TNoteboard::ClearBoard() {
  FocusedBlock = HotBlock = CurrentLinkOwner = nullptr;
  CurrentLink = HotLink = nullptr;
  FBlocks.clear();
  FSelectedCount = 0;
  CanvasImage->SetSize(0, 0);
  CanvasColor = DefaultCanvasColor;
  CanvasImageMode = 0;
  ShowCanvasImage = false;
  // Ids start again at 1, which is possible because the links that referred to the old ids have
  // gone with their blocks.
  FIdCounter = 0;
  GeometryValid = false;
  RefreshBoard();
}

// Hands the block, with its own links, to the caller; null when it is not on this board. Links
// from other blocks to it stay in place with its id, and are not drawn or hit while no block has
// that id.
std::unique_ptr<TmmObjectBase> TNoteboard::RemoveBlock(TmmObjectBase* Block) {
  const Integer i = IndexOfBlock(Block);
  if (i < 0) return nullptr;
  if (FocusedBlock == Block) FocusedBlock = nullptr;
  if (HotBlock == Block) HotBlock = nullptr;
  if (CurrentLinkOwner == Block) {
    CurrentLinkOwner = nullptr;
    CurrentLink = nullptr;
  }
  // HotLink has no owner recorded beside it as CurrentLink has, so the block's links are searched
  // for it.
  for (const auto& l : Block->Links)
    if (HotLink == l.get()) HotLink = nullptr;
  std::unique_ptr<TmmObjectBase> out = std::move(FBlocks[static_cast<std::size_t>(i)]);
  FBlocks.erase(FBlocks.begin() + i);
  if (out->Selected) --FSelectedCount;
  GeometryValid = false;
  return out;
}

// Needed after blocks have received ids that the counter did not give out. The counter is raised,
// never lowered: at 3 with a block numbered 12 it becomes 12, and the next new block gets 13. A
// repeated id would send links to the wrong block.
void TNoteboard::UpdateInternalIdCounter() {
  for (const auto& b : FBlocks) FIdCounter = std::max(FIdCounter, b->InternalId);
}

// Calls nest. While the count is above zero PaintBoard returns without drawing, so each call needs
// its EndUpdate.
void TNoteboard::BeginUpdate() { ++FUpdateLock; }

void TNoteboard::EndUpdate() {
  // The count cannot go below zero; an extra EndUpdate just refreshes the board once more.
  if (FUpdateLock > 0) --FUpdateLock;
  if (FUpdateLock == 0) RefreshBoard();
}

void TNoteboard::RefreshBoard() {
  Invalidate();
  UpdateExtent();
  UpdateScrollBars();
}

// Lays the blocks out in the order of FBlocks, so bringing a block to the front also changes its
// place in the rows. It moves blocks without repainting or refitting the scroll bars; the caller
// sees to that.
void TNoteboard::ArrangeInRows() {
  Integer x = ArrangeMarginLeft, y = ArrangeMarginTop, rowHeight = 0;
  const Integer limit = ClientWidth() - ArrangeMarginLeft - ArrangeMarginRight;
  for (const auto& b : FBlocks) {
    // With a client width of 500 and side margins of 10, limit is 480: a block 150 wide at x = 330
    // gives 490 and starts a new row. The first test keeps a block that is too wide for any row at
    // the start of its row instead of leaving an empty row before it.
    if (x != ArrangeMarginLeft && x + b->Width + ArrangeMarginLeft > limit) {
      x = ArrangeMarginLeft;
      y += rowHeight + ArrangeSpacingY;
      rowHeight = 0;
    }
    b->Left = x;
    b->Top = y;
    x += b->Width + ArrangeSpacingX;
    // The tallest block so far sets where the next row begins, so rows do not overlap.
    rowHeight = std::max(rowHeight, b->Height);
  }
  GeometryValid = false;
}

void TNoteboard::SelectAll(bool Value) {
  for (const auto& b : FBlocks) b->Selected = Value;
  FSelectedCount = Value ? BlockCount() : 0;
}

// FSelectedCount is changed by one, so a call that changes nothing has to return early or the
// count would drift from the flags.
void TNoteboard::SetBlockSelected(TmmObjectBase* Block, bool Value) {
  if (Block == nullptr || Block->Selected == Value) return;
  Block->Selected = Value;
  FSelectedCount += Value ? 1 : -1;
}

// Rebuilds the count from the flags, which also covers blocks whose Selected was set directly.
// MouseDown and MouseUp call it after their changes.
void TNoteboard::CountSelected() {
  FSelectedCount = static_cast<Integer>(std::count_if(FBlocks.begin(), FBlocks.end(), [](const auto& b) {
    return b->Selected;
  }));
}

Integer TNoteboard::IndexOfBlock(const TmmObjectBase* Block) const {
  if (Block == nullptr) return -1;
  for (std::size_t i = 0; i < FBlocks.size(); ++i)
    if (FBlocks[i].get() == Block) return static_cast<Integer>(i);
  return -1;
}

// Index is the place the block has afterwards: in A, B, C, D, moving A to 2 gives B, C, A, D. The
// clamp range is valid because a block that was found means there is at least one. Connector
// anchors depend on positions, not on order, so GeometryValid is left alone.
void TNoteboard::MoveBlockToIndex(TmmObjectBase* Block, Integer Index) {
  const Integer from = IndexOfBlock(Block);
  if (from < 0) return;
  const Integer to = std::clamp(Index, 0, BlockCount() - 1);
  if (to == from) return;
  std::unique_ptr<TmmObjectBase> b = std::move(FBlocks[static_cast<std::size_t>(from)]);
  FBlocks.erase(FBlocks.begin() + from);
  FBlocks.insert(FBlocks.begin() + to, std::move(b));
}

void TNoteboard::BringToFront() {
  if (FocusedBlock == nullptr) return;
  MoveBlockToIndex(FocusedBlock, BlockCount() - 1);
  RefreshBoard();
}

// PaintBoard draws the focused block over all others, so the new order becomes visible once the
// focus has moved on.
void TNoteboard::SendToBack() {
  if (FocusedBlock == nullptr) return;
  MoveBlockToIndex(FocusedBlock, 0);
  RefreshBoard();
}

Integer TNoteboard::IndexOfInternalId(Integer Id) const {
  for (std::size_t i = 0; i < FBlocks.size(); ++i)
    if (FBlocks[i]->InternalId == Id) return static_cast<Integer>(i);
  return -1;
}

// With repeated ids the first block in the list is the answer. BlocksById keeps to the same rule,
// so hit testing and drawing agree on the target.
TmmObjectBase* TNoteboard::FindBlockByInternalId(Integer Id) const {
  const Integer i = IndexOfInternalId(Id);
  return i < 0 ? nullptr : Block(i);
}

// Searches from the front backwards. Just the body counts: a point on a footer, a connect button
// or a handle passes on to the blocks behind.
TmmObjectBase* TNoteboard::BlockAt(Integer X, Integer Y) const {
  for (Integer i = BlockCount() - 1; i >= 0; --i)
    if (BlockHitTest(Block(i), X, Y) == htBody) return Block(i);
  return nullptr;
}

void TNoteboard::ScrollBlockIntoView(TmmObjectBase* Block) {
  if (Block == nullptr) return;
  const Integer h = HorzPosition(), v = VertPosition();
  // Corners on the right and bottom edge count as inside.
  auto in = [&](Integer X, Integer Y) {
    return X >= h - 5 && X <= h + ClientWidth() && Y >= v - 5 && Y <= v + ClientHeight();
  };
  const TRect r = Block->BoundsRect();
  // One corner out of view is enough to scroll, so a block larger than the view is repositioned on
  // every call.
  if (!(in(r.Left, r.Top) && in(r.Right, r.Top) && in(r.Left, r.Bottom) && in(r.Right, r.Bottom))) {
    SetVertPosition(std::abs(Block->Top) - 5);
    SetHorzPosition(std::abs(Block->Left) - 5);
  }
  RefreshBoard();
}

void TNoteboard::ScrollToBoardOrigin(Integer Offset) {
  const TRect b = BoardBounds();
  SetVertPosition(std::abs(b.Top) + Offset);
  SetHorzPosition(std::abs(b.Left) + Offset);
}

TRect TNoteboard::SelectionBounds() const {
  // With nothing selected the result stays inside out, Left at INT_MAX and Right at 0. Users must
  // check Left < Right before relying on it, as PaintBoard does.
  TRect r{INT_MAX, INT_MAX, 0, 0};
  for (const auto& b : FBlocks)
    if (b->Selected) {
      r.Left = std::min(r.Left, b->Left);
      r.Top = std::min(r.Top, b->Top);
      r.Right = std::max(r.Right, b->Left + b->Width);
      r.Bottom = std::max(r.Bottom, b->Top + b->Height);
    }
  return r;
}

TRect TNoteboard::BoardBounds() const {
  // An empty board has no extent (the union's starting rectangle would
  // otherwise make it MaxInt wide).
  if (FBlocks.empty()) return {};
  // Right and bottom start at 0, so the result reaches at least to the board's origin.
  TRect r{INT_MAX, INT_MAX, 0, 0};
  for (const auto& b : FBlocks) {
    // BorderWidth packs three bytes: the width lowest, then the style, then the offset. 0x040302
    // means width 2, style 3 and offset 4, and the block's box grows here by 4 on each side. The
    // width itself is not added.
    const Integer o = b->BorderVisible ? (b->BorderWidth >> 16) & 0xFF : 0;
    r.Left = std::min(r.Left, b->Left - o);
    r.Top = std::min(r.Top, b->Top - o);
    r.Right = std::max(r.Right, b->Left + b->Width + o);
    r.Bottom = std::max(r.Bottom, b->Top + b->Height + o);
  }
  return r;
}

// A board from top -40 to bottom 500 is 540 high. UpdateScrollBars calls this and then adds its
// spare room to the same fields.
void TNoteboard::UpdateExtent() {
  const TRect b = BoardBounds();
  FExtentHeight = std::abs(b.Top) + b.Bottom;
  FExtentWidth = std::abs(b.Left) + b.Right;
}

// Fits range, window size and visibility of both bars to the blocks and the control. It belongs
// after anything that moves, adds or removes blocks, and RefreshBoard includes it.
void TNoteboard::UpdateScrollBars() {
  if (FVertBar == nullptr || FHorzBar == nullptr) return;
  FUpdatingBars = true;
  UpdateExtent();
  // Leaves 100 pixels of free canvas past the last block, so there is room to scroll to and drop
  // something on.
  FExtentHeight += 100;
  FExtentWidth += 100;
  const TRect bounds = BoardBounds();
  auto set = [](TRangeBar* Bar, Integer& Min, Integer Extent, Integer Size, Integer Low) {
    StyleThemedRangeBar(Bar);
    // The position is read in board coordinates before Min changes, and written back against the
    // new Min, so the view stays put. With Min 0 and the bar at 60, a new Min of -40 puts the bar
    // at 100, which is still board position 60.
    const Integer position = Min + static_cast<Integer>(std::lround(Bar->Position()));
    // Everything fits: the bar is reset, disabled and, through the last line, hidden, and the
    // position becomes 0.
    if (Extent < Size) {
      Min = 0;
      Bar->SetRange(0);
      Bar->SetWindow(1);
      Bar->SetIncrement(1);
      Bar->SetPosition(0);
      Bar->SetEnabled(false);
    } else {
      Min = Low < 0 ? Low : 0;
      Bar->SetRange(Extent);
      Bar->SetWindow(Size);
      Bar->SetIncrement(Size);
      Bar->SetPosition(static_cast<Double>(position) - Min);
      Bar->SetEnabled(true);
    }
    Bar->SetVisible(Bar->Enabled());
  };
  set(FVertBar, FVertMin, FExtentHeight, Height(), bounds.Top);
  set(FHorzBar, FHorzMin, FExtentWidth, Width(), bounds.Left);
  FUpdatingBars = false;
}

// Rounds two independent values, so the callers use it for sizes as well as points, in either
// order.
void TNoteboard::SnapPoint(Integer Step, Integer& A, Integer& B) const {
  A = SnapValue(Step, A);
  B = SnapValue(Step, B);
}

// ---- drawing ------------------------------------------------------------------------------

void TNoteboard::DoPaintBuffer() {
  TPaintBox32::DoPaintBuffer();
  PaintBoard(*Buffer(), true, false);
}

Integer TNoteboard::MeasureTitleHeight(TBitmap32& Target, TmmObjectBase* Block) {
  if (!Block->TitleVisible) return 0;
  // Blocks mostly share one title font, and measuring it for every block
  // would cost half of a view's paint.
  if (!FMeasuredFont || !FMeasuredFont->SameAs(*Block->TitleFont)) {
    Target.Font()->Assign(Block->TitleFont.get());
    if (!FMeasuredFont) FMeasuredFont = std::make_unique<TFont>();
    FMeasuredFont->Assign(Block->TitleFont.get());
    FMeasuredHeight = Target.TextHeight(u"Wy");
  }
  // A small font whose line is 14 pixels high still gets a strip of 20; one of 26 gets 26.
  // FMeasuredHeight belongs to FMeasuredFont, and the two must change together.
  return std::max(kMinTitleHeight, FMeasuredHeight);
}

void TNoteboard::PaintGrid(TBitmap32& Target) {
  const TColor32 color = SetAlpha(clBlack32, static_cast<Byte>(std::clamp(GridLineTint, 0, 255)));
  // GridSize is a divisor below and SnapSize a loop step, so a zero in either would crash or never
  // end.
  if (GridSize <= 0 || SnapSize <= 0) return;
  const Integer w = Target.Width(), h = Target.Height();
  // The start offset follows GridSize, as it always has: the lines every
  // SnapSize pixels then drift against the board when the two differ.
  const Integer y0 = -(VertPosition() % GridSize), x0 = -(HorzPosition() % GridSize);
  // A multiple of SnapSize, so the lines of the first pass are drawn again by the second. With a
  // translucent colour they are blended twice and come out stronger. With both sizes at 8, each
  // eighth line is such a line.
  const Integer major = GridSize * SnapSize;
  for (Integer y = y0; y < h; y += major) Target.HorzLineTS(0, y, w - 1, color);
  for (Integer y = y0; y < h; y += SnapSize) Target.HorzLineTS(0, y, w - 1, color);
  for (Integer x = x0; x < w; x += major) Target.VertLineTS(x, 0, h - 1, color);
  for (Integer x = x0; x < w; x += SnapSize) Target.VertLineTS(x, 0, h - 1, color);
}

// Mode 0 tiles the image fixed to the board, so that it scrolls; 1 tiles it fixed to the view; 2
// centres it; 3 stretches it over the view. Other values draw nothing.
void TNoteboard::PaintCanvasImage(Integer Mode, const TBitmap32& Image, Integer ViewWidth, Integer ViewHeight,
                                  Integer HorzPos, Integer VertPos, TBitmap32& Target) {
  const Integer iw = Image.Width(), ih = Image.Height();
  // The image size is a divisor in the tiling modes.
  if (iw <= 0 || ih <= 0) return;
  const TRect view = Bounds(HorzPos, VertPos, ViewWidth, ViewHeight);
  switch (Mode) {
    case 0: {
      // Rounds down for negative positions too, where plain division rounds towards zero. With
      // tiles of 100, -1 gives tile -1; plain division would give 0 and leave the strip before the
      // origin bare.
      auto floorDiv = [](Integer A, Integer B) { return A >= 0 ? A / B : -((-A + B - 1) / B); };
      for (Integer r = floorDiv(view.Top, ih); r * ih < view.Bottom; ++r)
        for (Integer c = floorDiv(view.Left, iw); c * iw < view.Right; ++c)
          if (Meets(Bounds(c * iw, r * ih, iw, ih), view)) Image.DrawTo(Target, c * iw - HorzPos, r * ih - VertPos);
      break;
    }
    case 1:
      // Less-or-equal adds the tile that is cut off at the edge: a view of 250 with tiles of 100
      // needs tiles 0, 1 and 2.
      for (Integer r = 0; r <= ViewHeight / ih; ++r)
        for (Integer c = 0; c <= ViewWidth / iw; ++c) Image.DrawTo(Target, c * iw, r * ih);
      break;
    case 2: Image.DrawTo(Target, (ViewWidth - iw) / 2, (ViewHeight - ih) / 2); break;
    case 3: Image.DrawTo(Target, Rect(0, 0, ViewWidth, ViewHeight)); break;
    default: break;
  }
}

// Draws from back to front: canvas, image, grid, connectors, blocks, and then the focused block,
// so blocks cover the connectors that end at them. During an update lock it returns at once and
// leaves Target as it was. Framed adds the corner between the scroll bars; PrintMode keeps live
// editors out of it.
void TNoteboard::PaintBoard(TBitmap32& Target, bool Framed, bool PrintMode) {
  if (FUpdateLock > 0) return;
  TCanvas* canvas = Target.Canvas();
  Target.Clear(CanvasColor);
  if (ShowCanvasImage && !CanvasImage->Empty())
    PaintCanvasImage(CanvasImageMode, *CanvasImage, Target.Width(), Target.Height(), HorzPosition(), VertPosition(),
                     Target);
  if (ShowGrid) PaintGrid(Target);
  PaintConnectors(Target);
  for (const auto& b : FBlocks)
    if (b.get() != FocusedBlock) PaintBlock(Target, b.get(), PrintMode, canvas);
  if (FocusedBlock != nullptr) PaintBlock(Target, FocusedBlock, PrintMode, canvas);
  // Set here rather than in UpdateConnectorAnchors: later paints reuse the stored anchors until
  // something moves and clears the flag.
  GeometryValid = true;
  TRect sel = SelectionBounds();
  OffsetRect(sel, -HorzPosition(), -VertPosition());
  // Fails when nothing is selected, since SelectionBounds then returns a rectangle with its sides
  // reversed.
  if (sel.Left < sel.Right && sel.Top < sel.Bottom) {
    const TColor32 c = Palette(ThemeHighlight);
    // Frames 5 and 6 pixels outside the selection together make a band two pixels wide.
    RoundFrame(Target, Grown(sel, 5), 3, c);
    RoundFrame(Target, Grown(sel, 6), 3, c);
  }
  if (ConnectMode && HotBlock != nullptr && FocusedBlock != nullptr)
    PaintConnectPreview(Target, FocusedBlock, HotBlock);
  // With both bars showing, the square where they meet belongs to neither and would show canvas.
  if (Framed && FVertBar->Visible() && FHorzBar->Visible())
    Target.FillRectS(Rect(FVertBar->Left(), FHorzBar->Top(), Width(), Height()), Palette(ThemeBtnFace));
}

// ---- connector drawing ----------------------------------------------------------------

namespace {

constexpr TColor32 kSelectedLinkColor = 0xFFFF0000;
constexpr TColor32 kMarkGrey = 0xFF7F7F7F;
constexpr Integer kMarkDistance = 3;

// Integer connector points are pixels; the shapes run through their centres,
// so that a one-pixel line covers one row of pixels.
TFixedPoint PixelCentre(TPoint P) { return {Fixed(P.X) + FixedHalf, Fixed(P.Y) + FixedHalf}; }

TArrayOfFixedPoint PixelCentres(const std::vector<TPoint>& Points) {
  TArrayOfFixedPoint out;
  out.reserve(Points.size());
  for (const TPoint& p : Points) out.push_back(PixelCentre(p));
  return out;
}

// The flattener cuts a curve into pieces of about two pixels, and stroking
// every piece with its round join costs far more than the curve needs (a
// long connector is hundreds of them). Points within a tenth of a pixel of
// the chord between the points kept around them are dropped (Douglas and
// Peucker's simplification), which no antialiased pixel shows.
void SimplifyPolyline(const TArrayOfFixedPoint& In, TArrayOfFixedPoint& Out) {
  // The distances below are in fixed-point units, so the tolerance is too: a tenth of 65536, or
  // 6553.6. Of the points (0, 0), (5, 0.05) and (10, 0) in pixels, the middle one is dropped.
  constexpr Double kTolerance = 0.1 * FixedOne;
  Out.clear();
  const std::size_t n = In.size();
  if (n <= 2) {
    Out = In;
    return;
  }
  std::vector<bool> keep(n, false);
  keep.front() = keep.back() = true;
  // Holds the stretches still to be examined, each between two kept points. Using a list instead
  // of recursion keeps a long curve from going deep into the call stack.
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
  while (!stack.empty()) {
    const auto [first, last] = stack.back();
    stack.pop_back();
    const Double ax = In[first].X, ay = In[first].Y;
    const Double dx = In[last].X - ax, dy = In[last].Y - ay, len = std::hypot(dx, dy);
    Double worst = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const Double px = In[i].X - ax, py = In[i].Y - ay;
      // The distance from the chord, as cross product over length. When the two ends coincide, as
      // in a closed curve, there is no chord and the distance to that point serves instead of a
      // division by zero.
      const Double d = len > 0 ? std::abs(px * dy - py * dx) / len : std::hypot(px, py);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (worst > kTolerance) {
      keep[at] = true;
      // Stretches without a point in between have nothing left to decide and are not queued.
      if (at - first > 1) stack.emplace_back(first, at);
      if (last - at > 1) stack.emplace_back(at, last);
    }
  }
  // The stretches were handled out of order; going through the marks puts the kept points back in
  // the order of the path.
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) Out.push_back(In[i]);
}

// A Bezier path flattened within the view and simplified, then stroked.
void StrokeBezier(TBitmap32& Target, const TArrayOfFixedPoint& Path, bool Closed, const TplixFillStyle& Fill,
                  const TplixLineStyle& Line) {
  thread_local TBezierFlattener flattener;
  // The buffers keep their memory from call to call, one set for each thread. They have to be two
  // different arrays, since SimplifyPolyline clears its output before it reads its input.
  thread_local TArrayOfFixedPoint flat, simple;
  if (!flattener.Flatten(Path, RectToFixedRect(Target.BoundsRect()), flat)) return;
  SimplifyPolyline(flat, simple);
  DrawStyledPath32(Target, simple, Closed, pfAlternate, true, Fill, Line);
}

// The route as an antialiased band Thickness pixels wide (the outline grown
// by half of it to each side); a filled route is filled under it.
void StrokeRoute(TBitmap32& Target, const TConnectorPath& Route, TColor32 Color, Integer Thickness) {
  if (Route.Kind == TConnectorPathKind::None || Route.Points.size() < 2) return;
  TplixFillStyle fill;
  fill.FillColor = Color;
  fill.NoFill = !Route.Filled;
  TplixLineStyle line;
  line.LineColor = Color;
  // The style takes half the width, applied to each side of the path: a thickness of 3 becomes 1.5
  // pixels either way.
  line.LineWidth = Thickness * FixedHalf;
  const TArrayOfFixedPoint points = PixelCentres(Route.Points);
  switch (Route.Kind) {
    case TConnectorPathKind::Polyline:
      DrawStyledPath32(Target, points, Route.Closed, pfAlternate, true, fill, line);
      break;
    case TConnectorPathKind::Bezier: StrokeBezier(Target, points, Route.Closed, fill, line); break;
    case TConnectorPathKind::Rounded: {
      TArrayOfFixedPoint path;
      // SmoothPolyline turns the corners into curves of the route's radius, so its result goes the
      // same way as a Bezier route.
      SmoothPolyline(points, Fixed(Route.Radius), false, path);
      StrokeBezier(Target, path, false, fill, line);
      break;
    }
    case TConnectorPathKind::None: break;
  }
}

// The route in one-pixel antialiased lines (the connect preview).
void ThinRoute(TBitmap32& Target, const TConnectorPath& Route, TColor32 Color) {
  if (Route.Points.size() < 2) return;
  const TArrayOfFixedPoint points = PixelCentres(Route.Points);
  if (Route.Kind == TConnectorPathKind::Bezier)
    DrawBezier32(Target, points, Color, pfAlternate, Route.Closed, dsAntialiased);
  else if (Route.Kind != TConnectorPathKind::None)
    DrawPoints32(Target, {points}, Color, pfAlternate, Route.Closed, dsAntialiased);
}

// Arrows keep the line colour even on a selected connector; circles and
// squares take the drawing colour.
void PaintArrowHead(TBitmap32& Target, const TArrowHeadShape& A, TColor32 LineColor, TColor32 DrawColor) {
  switch (A.Kind) {
    case TArrowHeadKind::Arrow:
      DrawPoints32(Target, {{PixelCentre(A.Base1), PixelCentre(A.Tip), PixelCentre(A.Base2)}}, LineColor,
                   pfAlternate, true, dsFilled | dsAntialiased);
      Target.LineAS(A.TailFrom.X, A.TailFrom.Y, A.TailTo.X, A.TailTo.Y, LineColor, true);
      break;
    case TArrowHeadKind::Circle:
    case TArrowHeadKind::Square:
      DrawMarker32(Target, PixelCentre(A.Center), A.Kind == TArrowHeadKind::Circle ? 0 : 1, dsFilled | dsAntialiased,
                   DrawColor, Fixed(A.HalfSize));
      break;
    case TArrowHeadKind::None: break;
  }
}

// Two stippled lines beside the straight segment P1-P2, whatever the route:
// offset by 3 pixels across it (above and below a horizontal segment, left
// and right of a vertical one; a segment of no length is marked above and
// below its point).
void PaintSelectionMarks(TBitmap32& Target, TPoint P1, TPoint P2) {
  const Double dx = P2.X - P1.X, dy = P2.Y - P1.Y, len = std::hypot(dx, dy);
  Integer ox = 0, oy = kMarkDistance;
  if (len > 0) {
    // The direction of the line turned by a quarter and scaled to 3 pixels. A horizontal line
    // gives (0, 3), and one falling at 45 degrees gives 2.12 each way, rounded to (-2, 2). The
    // loop below uses the offset with both signs.
    ox = static_cast<Integer>(std::lround(-dy / len * kMarkDistance));
    oy = static_cast<Integer>(std::lround(dx / len * kMarkDistance));
  }
  Target.SetStipple({clWhite32, clWhite32, kMarkGrey, kMarkGrey});
  Target.SetStippleStep(1);
  for (const Integer sign : {-1, 1}) {
    // Starts both lines at the same place in the pattern, so their dashes lie opposite each other.
    Target.ResetStippleCounter();
    Target.LineTSP(P1.X + sign * ox, P1.Y + sign * oy, P2.X + sign * ox, P2.Y + sign * oy, true);
  }
}

// Whether anything of the connector can reach the view: its route's points
// (a Bezier path lies inside its control points), grown by the band, the
// decorations and the marks.
bool ConnectorMeetsView(const TConnectorPath& Route, TPoint P1, TPoint P2, const TmmCellLink& Link,
                        Integer Thickness, const TRect& View) {
  Integer l = std::min(P1.X, P2.X), t = std::min(P1.Y, P2.Y), r = std::max(P1.X, P2.X), b = std::max(P1.Y, P2.Y);
  for (const TPoint& p : Route.Points) {
    l = std::min(l, p.X);
    t = std::min(t, p.Y);
    r = std::max(r, p.X);
    b = std::max(b, p.Y);
  }
  // How far anything drawn can stick out from the route's points. Thickness 2 with a head of 10 +
  // 5 at one end and 8 + 4 at the other gives 2 + 3 + 2 + 15 = 22. The sum is in 64 bits because
  // head sizes are arbitrary integers, and neither abs nor the additions may overflow.
  const Int64 margin = static_cast<Int64>(Thickness) + kMarkDistance + 2 +
                       std::max<Int64>(std::abs(static_cast<Int64>(Link.FromArrowHeadSize)) +
                                           std::abs(static_cast<Int64>(Link.FromArrowHeadTailSize)),
                                       std::abs(static_cast<Int64>(Link.ToArrowHeadSize)) +
                                           std::abs(static_cast<Int64>(Link.ToArrowHeadTailSize)));
  // The points are pixels and the view's right and bottom are exclusive, hence the + 1 on the far
  // side.
  return l - margin < View.Right && View.Left < r + margin + 1 && t - margin < View.Bottom &&
         View.Top < b + margin + 1;
}

// One connector from P1 (side S1) to P2 (side S2) in view coordinates.
void DrawConnector(TBitmap32& Target, const TmmCellLink& Link, TPoint P1, Integer S1, TPoint P2, Integer S2,
                   bool Selected, bool Thin) {
  const TColor32 color = Selected ? kSelectedLinkColor : Link.LineColor;
  // A selected connector is drawn as a wide red band: a line width of 1 becomes 6, and 3 becomes
  // 10.
  const Integer thickness = Selected ? 2 * (Link.LineWidth + 2) : Link.LineWidth;
  const TConnectorPath route = ConnectorRoute(Link.ConnectorType, P1, S1, P2, S2, Link.FromArrowHeadSize);
  // Leaves before any stroking, which is the expensive part, when the connector is wholly out of
  // view.
  if (!ConnectorMeetsView(route, P1, P2, Link, thickness, Rect(0, 0, Target.Width(), Target.Height()))) return;
  if (Thin)
    ThinRoute(Target, ConnectorPreviewRoute(route), Link.LineColor);
  else
    StrokeRoute(Target, route, color, thickness);
  // The heads are drawn after the line so that they cover its ends, and the selection marks after
  // both.
  PaintArrowHead(Target,
                 ArrowHeadShape(Link.FromArrowHeadType, false, P1, S1, Link.FromArrowHeadSize,
                                Link.FromArrowHeadTailSize),
                 Link.LineColor, color);
  PaintArrowHead(Target,
                 ArrowHeadShape(Link.ToArrowHeadType, true, P2, S2, Link.ToArrowHeadSize, Link.ToArrowHeadTailSize),
                 Link.LineColor, color);
  if (Selected) PaintSelectionMarks(Target, P1, P2);
}

}  // namespace

namespace {

// The target of a connector is the first block with its InternalId.
std::unordered_map<Integer, TmmObjectBase*> BlocksById(const std::vector<std::unique_ptr<TmmObjectBase>>& Blocks) {
  std::unordered_map<Integer, TmmObjectBase*> byId;
  byId.reserve(Blocks.size());
  // try_emplace leaves an existing entry alone, so the first block with an id wins. Assigning
  // through the index operator would keep the last one and disagree with FindBlockByInternalId.
  for (const auto& b : Blocks) byId.try_emplace(b->InternalId, b.get());
  return byId;
}

}  // namespace

// Writes the points and sides that PaintConnectors draws and LinkHitTest measures against. The
// results are in board coordinates, so scrolling does not make them stale.
void TNoteboard::UpdateConnectorAnchors() {
  const auto byId = BlocksById(FBlocks);
  for (const auto& b : FBlocks)
    for (const auto& l : b->Links) {
      const auto target = byId.find(l->LinkToId);
      if (target == byId.end()) continue;
      TmmCellLink& link = *l;
      const TConnectorGeometry g = ChooseConnectorAnchors(LinkEnds(*b, *target->second, link));
      link.FromPoint = g.FromPoint;
      link.ToPoint = g.ToPoint;
      // The drawn side is stored apart from iFromPos, which LinkEnds passes in again next time. A
      // side marked static is the link's own setting and must not be overwritten by the choice
      // made here.
      link.DrawnFromPos = g.FromSide;
      link.DrawnToPos = g.ToSide;
      if (!link.StaticFromPos) link.iFromPos = g.FromSide;
      if (!link.StaticToPos) link.iToPos = g.ToSide;
    }
}

void TNoteboard::PaintConnectors(TBitmap32& Target) {
  // Uses the anchors stored in the links unless a block or link has changed since the last full
  // paint.
  if (!GeometryValid) UpdateConnectorAnchors();
  const auto byId = BlocksById(FBlocks);
  const Integer hp = HorzPosition(), vp = VertPosition();
  for (const auto& b : FBlocks)
    for (const auto& l : b->Links) {
      if (byId.find(l->LinkToId) == byId.end()) continue;
      const TmmCellLink& link = *l;
      DrawConnector(Target, link, {link.FromPoint.X - hp, link.FromPoint.Y - vp}, link.DrawnFromPos,
                    {link.ToPoint.X - hp, link.ToPoint.Y - vp}, link.DrawnToPos, &link == CurrentLink, false);
    }
}

// Draws with DefaultConnector, the settings AddLink copies into a new link, so the preview has the
// colours and heads of the connector it stands for, in thin lines.
void TNoteboard::PaintConnectPreview(TBitmap32& Target, TmmObjectBase* From, TmmObjectBase* To) {
  if (From == nullptr || To == nullptr) return;
  const TConnectorGeometry g = ChooseConnectorAnchors(LinkEnds(*From, *To, DefaultConnector));
  const Integer hp = HorzPosition(), vp = VertPosition();
  DrawConnector(Target, DefaultConnector, {g.FromPoint.X - hp, g.FromPoint.Y - vp}, g.FromSide,
                {g.ToPoint.X - hp, g.ToPoint.Y - vp}, g.ToSide, false, true);
}

void TNoteboard::PaintBlockShadow(TBitmap32& Target, TmmObjectBase* Block) {
  if (!Block->ShadowCache) Block->ShadowCache = std::make_unique<TBitmap32>();
  TBitmap32& cache = *Block->ShadowCache;
  // A black shadow would vanish with the black background below: it is drawn
  // in the nearest colour that is not black.
  const TColor32 color = Block->ShadowColor == 0 ? 0xFF010101 : Block->ShadowColor;
  // The picture is rebuilt when this flag is false. Code that changes a block's size, shadow
  // colour or blur has to clear it, as the sizing code does; offset and intensity are applied at
  // each draw and do not need that.
  if (!Block->ShadowCacheValid) {
    // Leaves 25 pixels on every side for the blur to spread into.
    cache.SetSize(Block->Width + 50, Block->Height + 50);
    cache.Clear(0);
    cache.SetDrawMode(dmBlend);
    cache.FillRectS(Bounds(25, 25, Block->Width, Block->Height), color);
    for (Integer y = 0; y < cache.Height(); ++y) {
      TColor32* row = cache.ScanLine(y);
      // Makes the picture two-valued before blurring: black background becomes fully transparent
      // and everything else exactly the shadow colour.
      for (Integer x = 0; x < cache.Width(); ++x) row[x] = (row[x] & 0x00FFFFFF) == 0 ? 0 : color;
    }
    GaussianBlur(cache, Block->ShadowBlur);
    Block->ShadowCacheValid = true;
  }
  cache.SetMasterAlpha(Block->ShadowIntensity);
  // Takes the 25 pixel margin off again. With Left 200, scroll 50 and offset 6 the picture goes to
  // 131, so the shadow starts at 156, which is 6 right of the block at 150.
  cache.DrawTo(Target, Block->Left - HorzPosition() + Block->ShadowOffsetX - 25,
               Block->Top - VertPosition() + Block->ShadowOffsetY - 25);
}

// Styles 0 to 3 put the image at the top left, top right, top centre and bottom centre, kept 3
// pixels inside the body; 4 tiles, 5 centres and 6 stretches it, up to the body's edge. Other
// values draw nothing. PaintBlock reserves room for the text beside styles 0 to 3 and has to match
// them.
void TNoteboard::PaintBlockImage(Integer Style, const TBitmap32& Image, const TRect& Body, TBitmap32& Target) {
  // An empty image would make the steps of the tiling loops zero.
  if (Image.Empty()) return;
  const Integer iw = Image.Width(), ih = Image.Height();
  const TRect inner = Grown(Body, -3);
  switch (Style) {
    case 0: DrawClipped(Image, Target, inner.Left, inner.Top, inner); break;
    case 1: DrawClipped(Image, Target, inner.Right - iw, inner.Top, inner); break;
    case 2: DrawClipped(Image, Target, Body.Left + (Body.Width() - iw) / 2, inner.Top, inner); break;
    case 3: DrawClipped(Image, Target, Body.Left + (Body.Width() - iw) / 2, inner.Bottom - ih, inner); break;
    case 4:
      for (Integer y = Body.Top; y < Body.Bottom; y += ih)
        for (Integer x = Body.Left; x < Body.Right; x += iw) DrawClipped(Image, Target, x, y, Body);
      break;
    case 5:
      DrawClipped(Image, Target, Body.Left + (Body.Width() - iw) / 2, Body.Top + (Body.Height() - ih) / 2, Body);
      break;
    case 6: StretchClipped(Image, Target, Body, Body); break;
    default: break;
  }
}

void TNoteboard::PaintBorder(TBitmap32& Target, TmmObjectBase* Block, const TRect& R) {
  using namespace mmBorderStyles;
  // Unpacks the three bytes that BoardBounds also reads. The border lies outside the block: with
  // an offset of 4 the first ring is 5 pixels out, and each further ring one more.
  const Integer w = Block->BorderWidth & 0xFF, style = (Block->BorderWidth >> 8) & 0xFF,
                offset = (Block->BorderWidth >> 16) & 0xFF;
  const TColor32 color = Block->BorderColor, fill = Block->BodyBackground;
  TRect ring = Grown(R, offset);
  auto stipple = [&](std::vector<TColor32> Pattern, Double Step) {
    Target.SetStipple(Pattern);
    Target.SetStippleStep(Step);
    // The counter is reset once per ring and the four sides are then drawn in one round, so the
    // pattern runs on across the corners.
    Target.ResetStippleCounter();
    const Integer l = ring.Left, t = ring.Top, r = ring.Right - 1, b = ring.Bottom - 1;
    Target.HorzLineTSP(l, t, r);
    Target.VertLineTSP(r, t, b);
    Target.HorzLineTSP(r, b, l);
    Target.VertLineTSP(l, b, t);
  };
  auto center = [&] { return FixedRectCenter(RectToFixedRect(ring)); };
  // Half the diagonal, so that the marker's size reaches the corners of the ring: 30 by 40 has a
  // diagonal of 50 and gives 25.
  auto halfDiagonal = [&] {
    return Fixed(static_cast<Integer>(std::lround(std::hypot(ring.Width(), ring.Height()) / 2)));
  };
  auto shape = [&](const TArrayOfArrayOfFixedPoint& Points, bool First) {
    if (First) DrawPoints32(Target, Points, fill, pfWinding, true, 7);
    DrawPoints32(Target, Points, color, pfWinding, true, 3);
  };
  const TColor32 T = clTransparent32, C = color;
  for (Integer k = 1; k <= w; ++k) {
    const bool first = k == 1;
    // The circle already goes through the corners of the ring, so further circles are added
    // inwards, while the other styles grow outwards.
    if (style == bsCircle)
      ring = Grown(ring, -1);
    else
      ring = Grown(ring, 1);
    switch (style) {
      case bsSingleLine: Target.FrameRectTS(ring, color); break;
      // Alternate pixels: a step as long as the two-entry pattern would
      // land on its transparent entry at every pixel and draw nothing.
      case bsSmallDots: stipple({T, C}, 1); break;
      // A step one less than the pattern's length walks the pattern backwards: entries 0, 3, 2, 1
      // and round again. The runs keep their lengths, here two pixels on and two off. The two
      // longer patterns below work the same way.
      case bsMediumDots: stipple({T, T, C, C}, 3); break;
      case bsLongDashes: stipple({T, T, T, T, C, C, C, C}, 7); break;
      case bsDotsAndDashes: stipple({T, T, T, C, C, T, T, T, C, C, C, C}, 11); break;
      case bsInset:
      case bsRaised: {
        // The inset border is darker at the top and left and lighter at the bottom and right; the
        // raised one is the reverse. A channel of 128 gives 98 and 158.
        const Integer contrast = style == bsInset ? -30 : 30;
        const TColor32 tl = ShiftColor32(color, contrast), br = ShiftColor32(color, -contrast);
        const Integer l = ring.Left, t = ring.Top, r = ring.Right - 1, b = ring.Bottom - 1;
        // The four lines are cut so that every pixel of the ring, corners included, is drawn once.
        // A translucent colour would show a corner drawn twice as a darker spot.
        Target.HorzLineTS(l, t, r - 1, tl);
        Target.VertLineTS(l, t + 1, b - 1, tl);
        Target.HorzLineTS(l, b, r, br);
        Target.VertLineTS(r, t, b - 1, br);
        break;
      }
      case bsCircle:
        if (first) DrawMarker32(Target, center(), 0, 7, fill, halfDiagonal());
        DrawMarker32(Target, center(), 0, 3, color, halfDiagonal());
        break;
      case bsTriangleUp:
      case bsDiamond: shape(MarkerPoints(center(), style == bsTriangleUp ? 2 : 6, halfDiagonal()), first); break;
      case bsRoundRect: {
        const TFixedRect f = RectToFixedRect(ring);
        if (first) DrawRoundRect32(Target, f, Fixed(2 * k), 7, fill);
        DrawRoundRect32(Target, f, Fixed(2 * k), 3, color);
        break;
      }
      case bsEllipse: {
        const TFixedRect f = RectToFixedRect(ring);
        if (first) DrawEllipse32(Target, f, fill, 7);
        DrawEllipse32(Target, f, color, 3);
        break;
      }
      case bsTriangleDown:
      case bsTriangleLeft:
      case bsTriangleRight: {
        // The upward triangle turned to point down, left or right.
        TArrayOfArrayOfFixedPoint points = MarkerPoints(center(), 2, halfDiagonal());
        const Double angle = style == bsTriangleDown ? M_PI : style == bsTriangleLeft ? M_PI / 2 : -M_PI / 2;
        for (auto& list : points) RotatePoints(list, center(), angle);
        shape(points, first);
        break;
      }
      default: break;
    }
  }
}

// Shaping a title costs far more than the rest of a block's paint, and
// titles rarely change: each is drawn once on its strip's colour and then
// copied. The pixels are those of drawing it in place, since the strip under
// the text is one colour.
void TNoteboard::PaintTitleText(TBitmap32& Target, TmmObjectBase* Block, const TRect& R) {
  if (R.IsEmpty()) return;
  const TFont& f = *Block->TitleFont;
  WideString key = Block->TitleText;
  // Separates the text from the font name, so that two different pairs cannot run together into
  // the same key.
  key += u'\0';
  key += f.Name();
  // The key has to hold everything that affects the pixels. A new property that changes how a
  // title looks must be added here, or blocks would show a picture made for other settings.
  for (Cardinal n : {static_cast<Cardinal>(f.Height()), static_cast<Cardinal>(f.Color()),
                     static_cast<Cardinal>(f.Style().Contains(fsBold) | f.Style().Contains(fsItalic) << 1 |
                                           f.Style().Contains(fsUnderline) << 2 | f.Style().Contains(fsStrikeOut) << 3),
                     static_cast<Cardinal>(R.Width()), static_cast<Cardinal>(R.Height()), Block->TitleBackground}) {
    // A WideChar takes 16 bits, so each number goes in as two: 0x00123456 becomes 0x3456 and
    // 0x0012.
    key += static_cast<WideChar>(n & 0xFFFF);
    key += static_cast<WideChar>(n >> 16);
  }
  auto it = FTitleImages.find(key);
  if (it == FTitleImages.end()) {
    // Titles that are no longer used stay in the map, so it is emptied when full; the titles in
    // view are then drawn anew as they are painted.
    if (FTitleImages.size() >= MaxTitleImages) FTitleImages.clear();
    auto image = std::make_unique<TBitmap32>();
    image->SetSize(R.Width(), R.Height());
    image->Clear(Block->TitleBackground);
    image->Font()->Assign(&f);
    TRect r{0, 0, R.Width(), R.Height()};
    image->DrawText(r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, Block->TitleText);
    it = FTitleImages.emplace(std::move(key), std::move(image)).first;
  }
  it->second->DrawTo(Target, R.Left, R.Top);
}

// Draws one block in view coordinates, back to front: handles, hover frame, shadow, border, title,
// body, footer and text. It also decides for each block whether its live editor is shown, hidden
// or replaced by a picture.
void TNoteboard::PaintBlock(TBitmap32& Target, TmmObjectBase* Block, bool PrintMode, TCanvas* Canvas) {
  if (Block == nullptr) return;
  // The live editor belongs to the screen: a picture made elsewhere (an
  // export, a print) shows every body as an image and leaves it alone.
  const bool onScreen = &Target == Buffer() && !PrintMode;
  // Comes first because the title, body and footer rectangles below are all measured from it.
  Block->TitleHeight = MeasureTitleHeight(Target, Block);
  const Integer titleH = Block->TitleHeight, footerH = Block->FooterVisible ? kFooterHeight : 0;
  TRect r = Block->BoundsRect();
  OffsetRect(r, -HorzPosition(), -VertPosition());
  const TRect title{r.Left, r.Top, r.Right, r.Top + titleH};
  const TRect footer{r.Left, r.Bottom - footerH, r.Right, r.Bottom};
  const TRect body{r.Left, r.Top + titleH, r.Right, r.Bottom - footerH};
  const TRect g = Grown(r, 4);
  // The editor is a control of its own and would stay on the screen after its block has scrolled
  // away, so it is hidden before leaving.
  if (!Meets(g, Target.BoundsRect())) {
    if (Block->BodyEditor && onScreen) Block->BodyEditor->Hide();
    return;
  }
  if (ShowSizeHandles && Block == FocusedBlock) {
    const Integer mx = (g.Left + g.Right) / 2, my = (g.Top + g.Bottom) / 2;
    const std::pair<bool, TPoint> handles[] = {{SizeHandleTop, {mx, g.Top}},
                                               {SizeHandleBottom, {mx, g.Bottom}},
                                               {SizeHandleRight, {g.Right, my}},
                                               {SizeHandleLeft, {g.Left, my}}};
    for (const auto& [on, p] : handles)
      if (on) {
        Target.FillRectS(Rect(p.X - 4, p.Y - 4, p.X + 4, p.Y + 4), clWhite32);
        Target.FillRectS(Rect(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3), Palette(ThemeHighlight));
      }
  }
  // MouseMove sets Moving during a drag and MouseUp clears it. In between, a plain frame stands in
  // for the block unless full drawing is asked for.
  if (Block->Moving && !FullDrawWhileMoving) {
    Target.FrameRectS(r, clBlack32);
    return;
  }
  if (Block == HotBlock && Block != FocusedBlock) RoundFrame(Target, Grown(r, 5), 5, Palette(ThemeHighlight));
  if (Block->ShadowVisible) PaintBlockShadow(Target, Block);
  if (Block->BorderVisible) {
    // Takes over the editor's colour before PaintBorder uses it, so the border's fill and the body
    // below agree with the editor.
    if (Block->BodyEditor) Block->BodyBackground = Block->BodyEditor->Color();
    PaintBorder(Target, Block, r);
  }
  Integer indent = 0;
  // The button is image 48, so the list must hold more than 48 images.
  const bool connectButton = Block->TitleVisible && SmallImages != nullptr && ConnectButtons && !ConnectMode &&
                             Block == HotBlock && SmallImages->Count() > 48;
  if (Block->TitleVisible) {
    Target.FillRectS(title, Block->TitleBackground);
    auto iconTop = [&](Integer IconHeight) {
      // An icon taller than the strip stands on its lower edge and rises above it: 32 pixels in a
      // strip of 20 start 13 above the title. A smaller one is centred: 16 in 20 starts 2 pixels
      // down.
      return IconHeight > titleH ? title.Bottom - 1 - IconHeight : title.Top + (titleH - IconHeight) / 2;
    };
    Integer x = title.Left + 2;
    if (CustomIcons != nullptr && Block->TitleIconVisible && Block->CustomIconIndex >= 0 &&
        Block->CustomIconIndex < CustomIcons->Count()) {
      CustomIcons->Draw(Canvas, x, iconTop(CustomIcons->Height()), Block->CustomIconIndex);
      x += CustomIcons->Width() + 3;
      indent += CustomIcons->Width() + 3;
    }
    if (FlagImages != nullptr && Block->FlagIconVisible && Block->FlagIndex >= 0 &&
        Block->FlagIndex < FlagImages->Count()) {
      FlagImages->Draw(Canvas, x, iconTop(FlagImages->Height()), Block->FlagIndex);
      indent += FlagImages->Width() + 3;
    }
    if (connectButton) SmallImages->Draw(Canvas, title.Right - 18, title.Top + (titleH - 16) / 2, 48);
  }
  Target.FillRectS(body, Block->BodyBackground);
  // Room kept free for the image beside the description text: an image 40 wide at the left moves
  // the text by 43. Body editors do not use these margins.
  Integer marginL = 0, marginR = 0, marginT = 0, marginB = 0;
  if (Block->ShowBackImage && Block->BackImage && !Block->BackImage->Empty()) {
    PaintBlockImage(Block->BackImageStyle, *Block->BackImage, body, Target);
    const Integer iw = Block->BackImage->Width() + 3, ih = Block->BackImage->Height() + 3;
    switch (Block->BackImageStyle) {
      case 0: marginL = iw; break;
      case 1: marginR = iw; break;
      case 2: marginT = ih; break;
      case 3: marginB = ih; break;
      default: break;
    }
  }
  if (Block->FooterVisible && footer.Width() > 0) {
    const TColor32 from = Palette(ThemeBtnFace), to = Palette(ThemeWindow);
    // Makes the weight run from 0 in the first column to 255 in the last. The minimum of 1 avoids
    // a division by zero when the footer is one pixel wide.
    const Integer n = std::max(1, footer.Width() - 1);
    for (Integer x = footer.Left; x < footer.Right; ++x) {
      const Integer w = (x - footer.Left) * 255 / n;
      Target.FillRectS(Rect(x, footer.Top, x + 1, footer.Bottom),
                       CombineColors(to, from, static_cast<Byte>(std::clamp(w, 0, 255))));
    }
  }
  constexpr Cardinal lineFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  if (Block->TitleVisible && !Block->TitleText.empty()) {
    const TRect t{title.Left + 2 + indent, title.Top, title.Right - 2, title.Bottom};
    if (connectButton) {
      // The text goes over the button: drawn in place.
      TRect r = t;
      Target.Font()->Assign(Block->TitleFont.get());
      Target.DrawText(r, lineFlags, Block->TitleText);
    } else {
      PaintTitleText(Target, Block, t);
    }
  }
  if (Block->FooterVisible && !Block->FooterText.empty()) {
    TRect t{footer.Left + 2, footer.Top, footer.Right - 2, footer.Bottom};
    Target.Font()->Assign(Block->FooterFont.get());
    Target.DrawText(t, lineFlags, Block->FooterText);
  }
  if (!Block->DescriptionVisible) {
    if (Block->BodyEditor && onScreen) Block->BodyEditor->Hide();
    return;
  }
  if (BodyEditors && Block->BodyEditor) {
    TmmBodyEditor& editor = *Block->BodyEditor;
    // The focused block alone shows its live editor, which then paints the body itself. While
    // connecting or sizing it is shown as a picture like the others.
    if (onScreen && Block == FocusedBlock && !ConnectMode && !Sizing()) {
      editor.SetBounds(body);
      editor.Show();
      return;
    }
    if (onScreen) {
      // The selection colours are switched off before the picture is taken, so an unfocused block
      // does not show highlighted text.
      if (editor.HasSelection()) editor.HideSelectionColors();
      editor.Hide();
      editor.SetBounds(Bounds(body.Left, body.Top, body.Width(), body.Height()));
    }
    // Title and footer can use up a low block: 40 high with 20 for each leaves a body of 0 and no
    // picture to make.
    if (body.Height() > 0 && body.Width() > 0) {
      TBitmap32 picture;
      picture.SetSize(body.Width(), body.Height());
      picture.Clear(Block->BodyBackground);
      editor.PaintTo(picture);
      picture.DrawTo(Target, body.Left, body.Top);
    }
    return;
  }
  TRect t{body.Left + 3 + marginL, body.Top + 3 + marginT, body.Right - 3 - marginR, body.Bottom - 3 - marginB};
  if (t.IsEmpty() || Block->DescriptionText.empty()) return;
  Target.Font()->Assign(Block->DescriptionFont.get());
  Target.DrawText(t, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS, Block->DescriptionText);
}

// ---- interaction -------------------------------------------------------------------------

void TNoteboard::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (CanFocus()) SetFocus();
  const Cardinal now = GetTickCount();
  // Unsigned subtraction gives the right interval even when the tick counter wraps: from
  // 0xFFFFFFF0 to 0x10 is 32 ms. FHasMouseDown keeps the very first press from being compared with
  // a tick that was never set.
  if (FHasMouseDown && now - FLastMouseDownTick < DoubleClickTime) {
    // MouseMove does nothing while this is set and MouseUp only clears it, so a double click
    // neither drags nor changes the selection made by its first press.
    FDoubleClickPending = true;
    if (OnDoubleClick) OnDoubleClick(this);
    FLastMouseDownTick = now;
    return;
  }
  FHasMouseDown = true;
  FLastMouseDownTick = now;
  TPaintBox32::MouseDown(Button, Shift, X, Y);
  HotBlock = FocusedBlock = CurrentLinkOwner = nullptr;
  CurrentLink = HotLink = nullptr;
  FSizingTop = FSizingBottom = FSizingLeft = FSizingRight = false;
  FShadowDrag = false;
  FButtonDown = true;
  FDownPoint = {X, Y};
  const Integer bx = X + HorzPosition(), by = Y + VertPosition();
  FLastPoint = {bx, by};
  const bool ctrl = Shift.Contains(ssCtrl);
  bool handled = false, linkFound = false, startConnect = false;
  // From the front backwards, so the block on top is asked first.
  for (Integer i = BlockCount() - 1; i >= 0; --i) {
    TmmObjectBase* b = Block(i);
    const Integer code = BlockHitTest(b, bx, by);
    if (!ConnectMode) {
      const bool t = SizeHandleTop, l = SizeHandleLeft, r = SizeHandleRight, bo = SizeHandleBottom;
      bool top = false, bottom = false, left = false, right = false;
      switch (code) {
        case htBottomRight: bottom = right = bo && r; break;
        case htTopLeft: top = left = t && l; break;
        case htTopRight: top = right = t && r; break;
        case htBottomLeft: bottom = left = bo && l; break;
        case htBottomEdge: bottom = bo; break;
        case htTopEdge: top = t; break;
        case htRightEdge: right = r; break;
        case htLeftEdge: left = l; break;
        case htConnectButton:
          if (ConnectButtons) handled = startConnect = true;
          break;
        default: break;
      }
      // Collected over the blocks of the scan, since the scan can go on past one that was hit.
      // MouseMove and Sizing work from these flags until the button is released.
      FSizingTop |= top;
      FSizingBottom |= bottom;
      FSizingLeft |= left;
      FSizingRight |= right;
      if (top || bottom || left || right) handled = true;
    }
    if (code == htShadow) FShadowDrag = true;
    switch (code) {
      case htBody:
      case htTopEdge:
      case htLeftEdge:
      case htRightEdge:
      case htBottomEdge:
      case htBottomRight:
      case htConnectButton:
      case htShadow:
        if (ConnectMode || !ctrl) {
          // A block that is already selected keeps the whole selection, which is what lets a group
          // be dragged by one of its members. In connect mode the earlier selection also stays.
          if (!b->Selected) {
            if (!ConnectMode) SelectAll(false);
            SetBlockSelected(b, true);
          }
          FocusedBlock = b;
          handled = true;
          i = -1;  // the scan ends
        } else {
          SetBlockSelected(b, !b->Selected);
          FocusedBlock = b;
          handled = true;
        }
        break;
      default:
        // Links count just while no block has been hit, so a block lying over a connector takes
        // the click.
        if (!ConnectMode && !handled && !linkFound)
          for (const auto& l : b->Links)
            if (LinkHit(*l, bx, by)) {
              CurrentLink = l.get();
              CurrentLinkOwner = b;
              linkFound = true;
            }
        break;
    }
  }
  if (!handled && !linkFound) {
    SelectAll(false);
    FocusedBlock = nullptr;
  }
  CountSelected();
  if (ConnectMode) {
    // FocusedBlock is by now the block just clicked, or null for blank canvas, and ConnectMode is
    // still true during the call. The mode ends after this one press either way.
    if (OnPickingCell) OnPickingCell(this);
    ConnectMode = false;
  } else if (startConnect) {
    // Set after the scan, so that this press itself is not taken for the choice of a target.
    ConnectMode = true;
  }
  if (BodyEditors && FocusedBlock != nullptr && FocusedBlock->BodyEditor) {
    FocusedBlock->BodyEditor->Show();
    if (FocusedBlock->BodyEditor->CanFocus()) FocusedBlock->BodyEditor->SetFocus();
  }
  Invalidate();
}

void TNoteboard::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FDoubleClickPending) return;
  TPaintBox32::MouseMove(Shift, X, Y);
  HotBlock = nullptr;
  HotLink = nullptr;
  Integer mx = X + HorzPosition(), my = Y + VertPosition();
  bool changed = false;
  if (Shift.Contains(ssLeft)) {
    if (Sizing()) {
      if (SnapToGrid) SnapPoint(SnapSize, mx, my);
      for (Integer i = BlockCount() - 1; i >= 0; --i) {
        TmmObjectBase* b = Block(i);
        if (!b->Selected && !SizeAllBlocks) continue;
        b->Moving = true;
        // FLastPoint is moved on after the loop, not inside it, so every block of the selection
        // gets the same step.
        const Integer dx = mx - FLastPoint.X, dy = my - FLastPoint.Y;
        if (FSizingBottom) {
          b->Height += dy;
          b->ShadowCacheValid = false;
        }
        if (FSizingRight) {
          b->Width += dx;
          if (WidthSetsDefault) DefaultBlock.Width = b->Width;
          b->ShadowCacheValid = false;
        }
        if (FSizingLeft) {
          // Width and Left change by opposite amounts, which keeps the right edge still: Left 100
          // and Width 200 with dx = 10 become 110 and 190, still ending at 300. The top edge works
          // the same way with Height.
          b->Width -= dx;
          b->Left += dx;
          b->ShadowCacheValid = false;
        }
        if (FSizingTop) {
          b->Height -= dy;
          b->Top += dy;
          b->ShadowCacheValid = false;
        }
        // The edge stays where the drag put it: a left or top edge dragged
        // past the minimum leaves the block at its minimum size there.
        b->Width = std::max(b->Width, b->MinWidth);
        b->Height = std::max(b->Height, b->MinHeight);
        if (SnapToGrid) {
          SnapPoint(SnapSize, b->Top, b->Left);
          SnapPoint(SnapSize, b->Height, b->Width);
        }
        GeometryValid = false;
        Modified = true;
        changed = true;
      }
      FLastPoint = {mx, my};
      if (AutoArrange) ArrangeInRows();
    } else if (!AutoArrange && FButtonDown && !ConnectMode && (FShadowDrag || CanMoveCells)) {
      // Dragging a shadow is left out of the snapping, so its offset can be set to the pixel.
      if (!FShadowDrag && SnapToGrid) SnapPoint(SnapSize, mx, my);
      for (const auto& b : FBlocks) {
        if (!b->Selected) continue;
        if (FShadowDrag) {
          b->ShadowOffsetX += mx - FLastPoint.X;
          b->ShadowOffsetY += my - FLastPoint.Y;
        } else {
          b->Moving = true;
          // A dragged block stops at coordinate 0. Each block is held back on its own, so a group
          // pushed against the edge closes up.
          b->Left = std::max(0, b->Left + mx - FLastPoint.X);
          b->Top = std::max(0, b->Top + my - FLastPoint.Y);
          if (SnapToGrid) SnapPoint(SnapSize, b->Top, b->Left);
          GeometryValid = false;
        }
        Modified = true;
        changed = true;
      }
      FLastPoint = {mx, my};
    }
    // Reported once for each move, after all blocks have their new places.
    if (changed && OnModified) OnModified(this);
  }
  const bool anyButton = Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle);
  // The hover part: it sets the cursor, HotBlock and HotLink. During a drag it is skipped, and
  // both stay null from the reset above.
  if (!anyButton || ConnectMode) {
    TCursor cursor = crDefault;
    for (Integer i = BlockCount() - 1; i >= 0; --i) {
      TmmObjectBase* b = Block(i);
      const Integer code = BlockHitTest(b, mx, my);
      bool matched = false;
      if (!ConnectMode) {
        matched = true;
        if ((code == htBottomRight && SizeHandleBottom && SizeHandleRight) ||
            (code == htTopLeft && SizeHandleTop && SizeHandleLeft))
          cursor = crSizeNWSE;
        else if ((code == htTopRight && SizeHandleTop && SizeHandleRight) ||
                 (code == htBottomLeft && SizeHandleBottom && SizeHandleLeft))
          cursor = crSizeNESW;
        else if ((code == htBottomEdge && SizeHandleBottom) || (code == htTopEdge && SizeHandleTop))
          cursor = crSizeNS;
        else if ((code == htLeftEdge && SizeHandleLeft) || (code == htRightEdge && SizeHandleRight))
          cursor = crSizeWE;
        else if (code == htShadow && b->ShadowVisible)
          cursor = crArrow;
        else
          matched = false;
      }
      if (code == htConnectButton && ConnectButtons && !ConnectMode) {
        HotBlock = b;
        cursor = crArrow;
        break;
      }
      if (code == htBody || code == htConnectButton) {
        HotBlock = b;
        if (ConnectMode)
          cursor = crArrow;
        else if (CanMoveCells)
          cursor = crSizeAll;
        break;
      }
      if (!matched && !ConnectMode)
        for (const auto& l : b->Links)
          if (LinkHit(*l, mx, my)) {
            HotLink = l.get();
            break;
          }
    }
    SetHint(ConnectMode ? WideString(kConnectHint) : WideString());
    Invalidate();
    SetCursor(cursor);
  }
}

void TNoteboard::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // This is the release that ends a double click. Its press returned before setting up a drag, so
  // there is nothing to undo here.
  if (FDoubleClickPending) {
    FDoubleClickPending = false;
    return;
  }
  TPaintBox32::MouseUp(Button, Shift, X, Y);
  const TPoint p{X + HorzPosition(), Y + VertPosition()};
  bool corner = false;
  for (const auto& b : FBlocks) {
    b->Moving = false;
    // A release within 18 pixels of any block's top-left corner raises OnFocusedCellChanged, but
    // not before the drag state has been reset and the board refreshed.
    if (Bounds(b->Left, b->Top, 18, 18).Contains(p)) corner = true;
  }
  CountSelected();
  FButtonDown = false;
  FSizingTop = FSizingBottom = FSizingLeft = FSizingRight = false;
  FShadowDrag = false;
  RefreshBoard();
  if (corner && OnFocusedCellChanged) OnFocusedCellChanged(this);
}

void TNoteboard::ChangeSelectedWidths(Integer Delta) {
  for (const auto& b : FBlocks) {
    if (!b->Selected) continue;
    // A block that would reach its minimum is left as it is: with a minimum of 50, a width of 54
    // and -4 would give 50 and is skipped. Widening has no limit.
    if (Delta < 0 && b->Width + Delta <= b->MinWidth) continue;
    b->Width += Delta;
    b->ShadowCacheValid = false;
  }
  GeometryValid = false;
  if (AutoArrange) ArrangeInRows();
}

void TNoteboard::KeyDown(Word& Key, TShiftState Shift) {
  TPaintBox32::KeyDown(Key, Shift);
  const bool ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_ADD:
      // A plain plus or minus returns without a refresh, as do keys the board does not use.
      if (!ctrl) return;
      ChangeSelectedWidths(4);
      break;
    case VK_SUBTRACT:
      if (!ctrl) return;
      ChangeSelectedWidths(-4);
      break;
    case VK_LEFT: SetHorzPosition(HorzPosition() - 8); break;
    case VK_RIGHT: SetHorzPosition(HorzPosition() + 8); break;
    case VK_UP: SetVertPosition(VertPosition() - 8); break;
    case VK_DOWN: SetVertPosition(VertPosition() + 8); break;
    case VK_PRIOR: SetVertPosition(VertPosition() - ClientHeight()); break;
    case VK_NEXT: SetVertPosition(VertPosition() + ClientHeight()); break;
    case VK_ESCAPE: ConnectMode = false; break;
    default: return;
  }
  RefreshBoard();
}

void TNoteboard::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEWHEEL:
    case CM_MOUSEWHEEL:
      // The high word is a signed wheel movement: 120 scrolls up by 120 pixels, and 0xFF88 is -120
      // and scrolls down. Without the cast, scrolling down would be read as 65416.
      SetVertPosition(VertPosition() - static_cast<SmallInt>(Message.WParamHi()));
      RefreshBoard();
      Message.Result = 1;
      return;
    case WM_TIMER:
      if (Message.WParam == PanTimer) {
        PanTick();
        return;
      }
      break;
    default: break;
  }
  TPaintBox32::WndProc(Message);
  // Mouse coordinates are signed 16-bit values, since the pointer can be left of or above the
  // control: 0xFFFE is -2. For other messages p has no meaning and is not used.
  const TPoint p{static_cast<SmallInt>(Message.LParamLo()), static_cast<SmallInt>(Message.LParamHi())};
  switch (Message.Msg) {
    case WM_MBUTTONDOWN:
      if (!FPanning) {
        FPanOrigin = FPanPoint = p;
        FPanning = true;
        SetTimer(Handle(), PanTimer, 10, nullptr);
      }
      break;
    case WM_MOUSEMOVE:
      FPanPoint = p;
      if (FPanning) UpdatePanCursor();
      break;
    // Releasing any of the three buttons ends panning, not just the middle one that began it.
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: StopPanning(); break;
    default: break;
  }
}

void TNoteboard::PanTick() {
  // A timer message can still be in the queue after the timer has been stopped.
  if (!FPanning) return;
  // Scrolls by the pointer's distance from where panning began, at every tick, so the further it
  // is pulled the faster the board moves: 30 pixels away is 30 pixels a tick.
  SetVertPosition(VertPosition() + FPanPoint.Y - FPanOrigin.Y);
  SetHorzPosition(HorzPosition() + FPanPoint.X - FPanOrigin.X);
  RefreshBoard();
  UpdatePanCursor();
}

void TNoteboard::StopPanning() {
  FPanning = false;
  // Called on every button release and from the destructor. The test keeps it from creating a
  // window just to stop a timer.
  if (HandleAllocated()) KillTimer(Handle(), PanTimer);
}

void TNoteboard::UpdatePanCursor() {
  const Integer dx = FPanPoint.X - FPanOrigin.X, dy = FPanPoint.Y - FPanOrigin.Y;
  const char* name;
  // Within 7 pixels of the starting point the neutral cursor is shown. Beyond that the name
  // follows the direction: dx = 20, dy = -20 gives VT_MOVENE, and dx = -20, dy = 3 gives VT_MOVEW.
  if (std::abs(dx) <= 7 && std::abs(dy) <= 7)
    name = "VT_MOVEALL";
  else if (dx < -8)
    name = dy < -8 ? "VT_MOVENW" : dy < 9 ? "VT_MOVEW" : "VT_MOVESW";
  else if (dx <= 8)
    name = FPanPoint.Y < FPanOrigin.Y ? "VT_MOVEN" : "VT_MOVES";
  else
    name = dy < -8 ? "VT_MOVENE" : dy < 9 ? "VT_MOVEE" : "VT_MOVESE";
  FPanCursorName = name;
  // All directions share one cursor slot, so its picture is exchanged before the slot is selected.
  // If the resource does not load, the slot keeps what it had.
  if (HCURSOR c = LoadCursor(HInstance, FPanCursorName)) Screen->SetCursors(PanCursorSlot, c);
  SetCursor(static_cast<TCursor>(PanCursorSlot));
}

void TNoteboard::PlaceBars() {
  // The old value is put back instead of false, so a call from inside another bar update does not
  // end that update's protection early.
  const bool updating = FUpdatingBars;
  FUpdatingBars = true;
  // Each bar gives way to the other only when that one is visible: a height of 400 with a
  // horizontal bar of 16 leaves 400 - 16 - 2 = 382.
  FVertBar->SetBounds(Width() - FVertBar->Width(), 1, FVertBar->Width(),
                      Height() - (FHorzBar->Visible() ? FHorzBar->Height() : 0) - 2);
  FHorzBar->SetBounds(1, Height() - FHorzBar->Height(),
                      Width() - (FVertBar->Visible() ? FVertBar->Width() : 0) - 2, FHorzBar->Height());
  FUpdatingBars = updating;
}

void TNoteboard::Resize() {
  TPaintBox32::Resize();
  if (FVertBar == nullptr || FHorzBar == nullptr) return;  // still being made
  if (AutoArrange) {
    // The rows depend on the client width, so the blocks are laid out again before the bars are
    // fitted to them.
    ArrangeInRows();
    Invalidate();
    UpdateExtent();
  }
  // Has to come before PlaceBars, because it decides which bars are visible and PlaceBars leaves
  // room accordingly.
  UpdateScrollBars();
  PlaceBars();
}
