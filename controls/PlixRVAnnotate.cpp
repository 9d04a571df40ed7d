/*
 * Implements a clickable marker in a rich-text document that owns a floating editor with a note
 * and a balloon previewing it. A click toggles the editor and remembers its size; mouse movement
 * starts hovering, and a timer shared by the markers ends it once the pointer is elsewhere. The
 * shared record holds that timer, the one hovered marker and the process-wide image lists, so
 * hover changes must keep it in step with each marker's own flag. Saving and loading go through
 * one property routine that carries the note as a length-prefixed block. The preview text is taken
 * from the note's items and then wrapped.
 */
#include "controls/PlixRVAnnotate.h"

#include <memory>

#include "controls/Balloon.h"
#include "controls/PlixRVE.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RVStoredBytes.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"

namespace {

// In milliseconds: a pointer that has left the icon is noticed about an eighth of a second later
// at most, while messages are being handled.
constexpr Cardinal HoverInterval = 125;
constexpr Integer BalloonColumns = 50;
constexpr Integer BalloonSeconds = 30;

// State common to the markers. Hovered and the two lists are plain pointers that are not owned
// here; the timer lives as long as Instances is above 0.
struct TShared {
  std::unique_ptr<TTimer> Timer;
  Integer Instances = 0;
  TPlixRVAnnotate* Hovered = nullptr;
  TCustomImageList* Normal = nullptr;
  TCustomImageList* Small = nullptr;
};

TShared& Shared() {
  static TShared shared;
  return shared;
}

bool IsBreakChar(char16_t C) { return C == u' ' || C == u'-' || C == u'\t' || C == u'.'; }

// Breaks lines after the last break character that keeps them within
// MaxCol columns, never inside quotes; line breaks already there stay and
// start the count again. A line without a break character runs on to the
// first one after the limit.
WideString WrapText(const WideString& Line, Integer MaxCol) {
  WideString out;
  // Text before lineStart has already been written out. breakAt is the latest usable break
  // character in the current line, and col counts the characters since lineStart.
  std::size_t lineStart = 0;
  std::size_t breakAt = WideString::npos;
  char16_t quote = 0;
  Integer col = 0;
  for (std::size_t i = 0; i < Line.size(); ++i) {
    const char16_t c = Line[i];
    // Inside quotes a CR LF is treated as ordinary characters and does not restart the count.
    if (quote == 0 && c == u'\r' && i + 1 < Line.size() && Line[i + 1] == u'\n') {
      out.append(Line, lineStart, i + 2 - lineStart);
      ++i;
      lineStart = i + 1;
      breakAt = WideString::npos;
      col = 0;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      // A quote is closed only by the character that opened it, so the other kind may stand
      // inside.
      if (quote == c)
        quote = 0;
      else if (quote == 0)
        quote = c;
    } else if (quote == 0 && IsBreakChar(c) && i > lineStart) {
      breakAt = i;
    }
    ++col;
    // No break is added just before one the text already has.
    if (quote == 0 && col >= MaxCol && breakAt != WideString::npos && i + 1 < Line.size() &&
        Line.compare(breakAt + 1, 2, u"\r\n") != 0) {
      out.append(Line, lineStart, breakAt + 1 - lineStart);
      out += u"\r\n";
      // The characters after the break already belong to the new line. With MaxCol 5, "ab cdef gh"
      // reaches the limit at "d" (i = 4, breakAt = 2), so "ab " is written and col restarts at 2
      // for "cd"; the next lines are "cdef " and "gh".
      col = static_cast<Integer>(i - breakAt);
      lineStart = breakAt + 1;
      breakAt = WideString::npos;
    }
  }
  // Writes the unbroken rest; after a final line break that is nothing.
  out.append(Line, lineStart, WideString::npos);
  return out;
}

}  // namespace

// ---- the floating editor ------------------------------------------------------------

TPopupRVE::TPopupRVE(TComponent* AOwner) : TForm(AOwner, 0) {
  SetBounds(0, 0, 300, 350);
  SetFormStyle(fsStayOnTop);
  SetBorderStyle(bsSizeToolWin);
  rve = new TRichViewEdit(this);
  rve->SetParent(this);
  rve->SetAlign(alClient);
  rve->SetBorderVisible(false);
  // The editor only points to rvs, a member of this form, which is why the destructor has to
  // detach it.
  rve->SetStyle(&rvs);
  rve->SetOptions({rvoAllowSelection, rvoScrollToEnd, rvoClientTextWidth, rvoShowCheckpoints, rvoShowPageBreaks,
                   rvoTagsArePChars, rvoAutoCopyText, rvoAutoCopyUnicodeText, rvoAutoCopyRVF, rvoAutoCopyImage,
                   rvoAutoCopyRTF, rvoFormatInvalidate, rvoDblClickSelectsWord, rvoRClickDeselects});
  // These options govern what the marker's property routine writes: pictures, styles and layout
  // travel inside the note, so it does not depend on the host document for them.
  rve->Document().RVFOptions = {rvfoSavePicturesBody, rvfoConvUnknownStylesToZero, rvfoSaveBinary,
                                rvfoSaveBack,         rvfoLoadBack,                rvfoSaveTextStyles,
                                rvfoSaveParaStyles,   rvfoSaveLayout,              rvfoLoadLayout,
                                rvfoSaveControlsBody};
}

// rvs is destroyed before the base class frees the child editor, so the editor must let go of the
// style here or it would be left with a dangling pointer.
TPopupRVE::~TPopupRVE() {
  if (rve != nullptr) rve->SetStyle(nullptr);
}

// The base call comes first because Style and WndParent replace what it filled in, while ExStyle
// only adds to it. Without a parent window the form is a top-level window of its own, and
// WS_EX_NOACTIVATE keeps a click on it from activating it.
void TPopupRVE::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  Params.Style = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU;
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WndParent = 0;
}

void TPopupRVE::DoClose(TCloseAction& Action) {
  // The form must not close itself: Click does the hiding, so the open flag, the remembered size
  // and the icon change together. That also runs OnClick as for a click on the marker.
  Action = caNone;
  if (Annotate != nullptr && Annotate->IsOpen()) Annotate->Click();
}

// ---- the marker -------------------------------------------------------------------------

TPlixRVAnnotate::TPlixRVAnnotate(TComponent* AOwner) : TCustomControl(AOwner) {
  TShared& shared = Shared();
  if (!shared.Timer) {
    shared.Timer = std::make_unique<TTimer>(nullptr);
    shared.Timer->SetInterval(HoverInterval);
    shared.Timer->SetEnabled(false);
  }
  ++shared.Instances;
  FPopup = new TPopupRVE(this);
  FPopup->Annotate = this;
  FPopup->SetBounds(FPopup->Left(), FPopup->Top(), FLastWidth, FLastHeight);
  SetCursor(crHandPoint);
  TControlStyle style = ControlStyle();
  // The icon does not cover the whole control, so it must not claim to be opaque or the parent
  // would leave the area behind it unpainted.
  style.Exclude(csOpaque);
  style.Include(csClickEvents).Include(csDoubleClicks);
  SetControlStyle(style);
  // A height of 16 makes PaintList choose the normal list.
  SetBounds(Left(), Top(), 10, 16);
  FBalloon = new TBalloon(this, 0);
}

TPlixRVAnnotate::~TPlixRVAnnotate() {
  TShared& shared = Shared();
  // The timer's handler holds a pointer to the hovered marker, so the timer must stop before that
  // marker goes away. It stays off until MouseMove installs a handler for another one.
  if (shared.Hovered == this) {
    if (shared.Timer) shared.Timer->SetEnabled(false);
    shared.Hovered = nullptr;
  }
  if (--shared.Instances == 0) shared.Timer.reset();
}

void TPlixRVAnnotate::SetImageIndexOpen(Integer Value) {
  if (FImageIndexOpen == Value) return;
  FImageIndexOpen = Value;
  Invalidate();
}

void TPlixRVAnnotate::SetTitleCaption(const AnsiString& Value) {
  // Nothing needs repainting: the title is read only when a balloon is shown.
  if (FPopup != nullptr && FTitleCaption != Value) FTitleCaption = Value;
}

// The lists stay the caller's and must live as long as they are set here. Markers already on the
// screen are not invalidated and pick up the change at their next paint.
void TPlixRVAnnotate::SetImageLists(TCustomImageList* Normal, TCustomImageList* Small) {
  Shared().Normal = Normal;
  Shared().Small = Small;
}
TCustomImageList* TPlixRVAnnotate::SharedImageList() { return Shared().Normal; }
TCustomImageList* TPlixRVAnnotate::SharedSmallImageList() { return Shared().Small; }
TTimer* TPlixRVAnnotate::HoverTimer() { return Shared().Timer.get(); }
TPlixRVAnnotate* TPlixRVAnnotate::HoveredAnnotation() { return Shared().Hovered; }

void TPlixRVAnnotate::Click() {
  TCustomControl::Click();
  if (FOpen) {
    // The size is taken on closing, so a resize by the user is kept for the next opening and for
    // saving. While the note is open these fields still hold the earlier size.
    FLastWidth = FPopup->Width();
    FLastHeight = FPopup->Height();
    ::ShowWindow(FPopup->Handle(), SW_HIDE);
    FPopup->SetVisible(false);
    FOpen = false;
  } else {
    const TPoint at = ClientToScreen(TPoint{0, Height()});
    // The position is worked out on each opening, as the marker moves with the text. The window is
    // then shown without activation before the form's own visible state is set to match.
    FPopup->SetBounds(at.X, at.Y, FLastWidth, FLastHeight);
    ::ShowWindow(FPopup->Handle(), SW_SHOWNOACTIVATE);
    FPopup->SetVisible(true);
    FOpen = true;
  }
  Invalidate();
}

TCustomImageList* TPlixRVAnnotate::PaintList() const {
  // Any height other than 16 takes the small list. The process-wide normal list decides for both
  // sizes: once it is set, a marker's own lists are not used, even if the small shared one is
  // null.
  const bool normal = Height() == 16;
  if (Shared().Normal != nullptr) return normal ? Shared().Normal : Shared().Small;
  return normal ? ImageList : SmallImageList;
}

void TPlixRVAnnotate::Paint() {
  TCustomImageList* list = PaintList();
  if (list == nullptr) return;
  // Open icons lie ten places after the closed ones: index 3 draws image 3 closed and image 13
  // open.
  list->Draw(Canvas(), 0, 1, FImageIndexOpen + (FOpen ? 10 : 0));
  if (FHovered) {
    // With a clear brush Rectangle draws only the frame; a filled one would cover the icon.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Pen()->SetColor(clHighlight);
    Canvas()->Pen()->SetStyle(psSolid);
    Canvas()->Pen()->SetWidth(1);
    Canvas()->Rectangle(0, 0, Width(), Height());
  }
}

void TPlixRVAnnotate::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  TShared& shared = Shared();
  TControl* under = FindDragTarget(GetCursorPos(), true);
  if (under == this) {
    // Further moves on the same marker end here, so entering is reported once per visit.
    if (shared.Hovered == this) return;
    // The pointer can reach another marker before the timer has noticed it leaving the first. This
    // must precede the assignments below, because Leave stops the timer and clears Hovered.
    if (shared.Hovered != nullptr) shared.Hovered->Leave();
    shared.Hovered = this;
    // The timer is shared, so its handler is replaced for the marker now hovered before it is
    // started.
    shared.Timer->OnTimer = [this](TObject*) { TimerTick(); };
    shared.Timer->SetEnabled(true);
    if (Enabled() && !FHovered) {
      FHovered = true;
      MouseEnter();
      Invalidate();
    }
  } else if (MouseCapture() && FHovered) {
    Leave();
  }
}

void TPlixRVAnnotate::Leave() {
  if (!Enabled() || !FHovered) return;
  // Cleared before the handlers run, so a second call, from the timer or a mouse move, does
  // nothing.
  FHovered = false;
  TShared& shared = Shared();
  if (shared.Hovered == this) {
    shared.Timer->SetEnabled(false);
    shared.Hovered = nullptr;
  }
  MouseLeave();
  Invalidate();
}

// A control gets no mouse move once the pointer is outside it, so the position is polled and
// compared with the hovered marker.
void TPlixRVAnnotate::TimerTick() {
  if (FindDragTarget(GetCursorPos(), true) != Shared().Hovered && Shared().Hovered != nullptr)
    Shared().Hovered->Leave();
}

// The dots are added whatever the length, so an empty note gives just "...".
WideString TPlixRVAnnotate::BalloonText(const WideString& PlainText) {
  return WrapText(Trim(PlainText), BalloonColumns) + u"...";
}

void TPlixRVAnnotate::MouseEnter() {
  if (OnIconEnter) OnIconEnter(this);
  // Tested after OnIconEnter, which therefore fires for an open marker too; only the balloon is
  // left out while the note itself is visible.
  if (FBalloon == nullptr || FOpen) return;
  const WideString title = FTitleCaption.empty() ? FPopup->Caption() : SystemAnsiToWide(FTitleCaption);
  const WideString text = BalloonText(GetRichViewPlainText(*FPopup->rve));
  const TPoint at = ClientToScreen(TPoint{4, 4});
  // The corner depends on the room to the left of the icon: with a balloon 200 wide, an icon at x
  // = 120 gets the left corner and one at x = 600 the right.
  const Byte corner = at.X < FBalloon->ClientWidth() ? BalloonBottomLeft : BalloonBottomRight;
  FBalloon->ShowBalloon(at.X, at.Y, title, text, BalloonInfo, BalloonSeconds, corner);
}

void TPlixRVAnnotate::MouseLeave() {
  if (OnIconLeave) OnIconLeave(this);
  if (FBalloon != nullptr) FBalloon->StartClosing();
}

void TPlixRVAnnotate::DefineRVProperties(TRVFiler& Filer) {
  // The same calls serve reading and writing. Title, colour and caption pass through locals so
  // that, on reading, they can be applied through their setters at the end.
  AnsiString title = FTitleCaption;
  Integer color = static_cast<Integer>(Color());
  WideString caption = Caption();
  Filer.DefineString("TitleCaption", title);
  Filer.DefineInteger("LastWidth", FLastWidth);
  Filer.DefineInteger("LastHeight", FLastHeight);
  Filer.DefineInteger("ImageIndexOpen", FImageIndexOpen);
  Filer.DefineInteger("Color", color);
  Filer.DefineWideString("Caption", caption);
  RVDefineControlBounds(Filer, *this);
  Filer.DefineBinaryProperty(
      "PlixRVAnnotate",
      [this](TStream& S) {
        // The block is read whole into its own stream, so the document loader cannot run past the
        // note into the data that follows it.
        const AnsiString bytes = RVReadLengthPrefixed(S);
        TMemoryStream m;
        if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        m.SetPosition(0);
        FPopup->rve->LoadRVFFromStream(m);
      },
      [this](TStream& S) { RVWriteLengthPrefixed(S, [this](TStream& Body) { FPopup->rve->SaveRVFToStream(Body, false); }); });
  if (Filer.Reading()) {
    SetTitleCaption(title);
    SetColor(static_cast<TColor>(color));
    SetCaption(caption);
    // The remembered size was read straight into the fields, so the hidden editor has to be
    // brought in line with it.
    FPopup->SetBounds(FPopup->Left(), FPopup->Top(), FLastWidth, FLastHeight);
  }
}

WideString GetRichViewPlainText(TCustomRichView& Editor) {
  TCustomRVData& data = Editor.RVData();
  WideString out;
  for (Integer i = 0; i < data.ItemCount(); ++i) {
    const TCustomRVItemInfo& item = data.GetItem(i);
    // The first item gets no break, so the text does not begin with an empty line.
    if (i > 0 && (item.ParaStart || item.LineStart)) out += u"\r\n";
    if (item.Kind == rvkText) {
      out += SystemAnsiToWide(item.TextA());
    } else if (item.Kind == rvkTable && item.Table) {
      const TRVTableItemInfo& t = *item.Table;
      bool first = true;
      for (Integer r = 0; r < t.RowCount(); ++r)
        for (Integer c = 0; c < t.ColCount(); ++c)
          if (const TRVTableCellData* cell = t.Cells(r, c)) {
            // Cells come out row by row, one to a line. Places without a cell add nothing, not
            // even a break: "a", "b", none, "d" gives three lines.
            if (!first) out += u"\r\n";
            first = false;
            out += cell->GetPlainText();
          }
    }
  }
  return out;
}
