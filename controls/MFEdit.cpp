/*
 * A family of edits with a common style and required-text handling, the largest being a number
 * edit with spin buttons, a gauge and a drop-down track bar. In the number edit the text is the
 * working value and FValue the last good one to fall back on. Spin buttons, gauge and track bar
 * all feed SetValue, which limits the number, writes the text and then refreshes gauge and thumb.
 * Writing raises a flag, so the text change it causes is not taken for typing. Painting reads the
 * value through ShownValue, which leaves the text alone, whereas Value() may correct it.
 */
#include "controls/MFEdit.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/WinApi.h"

namespace {

constexpr Integer SpinWidth = 11;
constexpr Integer DropWidth = 11;
// A speed button stays down only as a member of a group, so the drop button joins this one while
// the pop-up is open.
constexpr Integer DropGroup = 333553;
// The track bar's positions run from 0 to this, whatever the edit's limits are; MoveThumb scales
// the value to it.
constexpr Integer TrackRange = 1000;
// The track bar's own height when made, of which the pop-up's short side
// keeps all but 10 pixels.
constexpr Integer TrackBarStartHeight = 45;
constexpr Integer PopupShortSide = TrackBarStartHeight - 10;
// The panel's border around the track bar. ShowPopup subtracts it because the thumb's rectangle is
// relative to the bar, not to the form.
constexpr Integer PopupBorder = 4;

// The height of a line of the font, in pixels.
Integer LineHeight(const TFont* Font) {
  // Measuring on a bitmap's canvas needs no window, so this works before the edit has a handle.
  TBitmap measure;
  measure.SetSize(1, 1);
  measure.Canvas()->SetFont(Font);
  return measure.Canvas()->TextHeight(u"Wg");
}

// A small filled triangle pointing down (or left) on a background of the
// bitmap's transparent colour (its bottom-left pixel).
void ArrowGlyph(TBitmap& B, bool Left) {
  const TColor back = clOlive;
  const Integer w = Left ? 5 : 9, h = Left ? 9 : 6;
  B.SetPixelFormat(pf24bit);
  B.SetSize(w, h);
  B.Canvas()->Brush()->SetStyle(bsSolid);
  B.Canvas()->Brush()->SetColor(back);
  B.Canvas()->FillRect(TRect{0, 0, w, h});
  // Four lines of 7, 5, 3 and 1 pixels, one pixel in from the edge. Pointing left, the longest is
  // column 3 and the tip is column 0.
  for (Integer i = 0; i < 4; ++i)
    for (Integer j = i; j < 7 - i; ++j) {
      if (Left)
        B.Canvas()->SetPixel(3 - i, 1 + j, clBlack);
      else
        B.Canvas()->SetPixel(1 + j, 1 + i, clBlack);
    }
}

// Loads the program's bitmap of that name into B; an empty B without one.
void ResourceGlyph(TBitmap& B, const AnsiString& Name) {
  if (!Name.empty() && ResourceExists("BITMAP", Name))
    B.LoadFromResourceName(Name, "BITMAP");
  else
    B.SetSize(0, 0);
}

bool IsDigit(WideChar C) { return C >= u'0' && C <= u'9'; }

}  // namespace

// ---- the masked edit -------------------------------------------------------------------

TMFCustomEdit::TMFCustomEdit(TComponent* AOwner) : TMFEditFamily<TCustomMaskEdit>(AOwner) {}

void TMFCustomEdit::Clear() {
  TCustomMaskEdit::Clear();
  RequiredTextChanged();
}

void TMFCustomEdit::CreateParams(TCreateParams& Params) {
  TCustomMaskEdit::CreateParams(Params);
  if (EditStyle() == esCtl2D && BorderStyle() == bsSingle) {
    Params.ExStyle &= ~WS_EX_CLIENTEDGE;
    Params.Style |= WS_BORDER;
  }
}

// Both framed styles use bsSingle, so switching between them leaves the border style equal. The
// window is then recreated by hand, because CreateParams is what turns the style into window
// flags.
void TMFCustomEdit::ApplyEditStyle() {
  const TBorderStyle border = EditStyle() == esUnderline ? bsNone : bsSingle;
  if (border != BorderStyle())
    SetBorderStyle(border);
  else if (HandleAllocated())
    RecreateWnd();
  TMFEditFamily<TCustomMaskEdit>::ApplyEditStyle();
}

void TMFCustomEdit::Change() {
  RequiredTextChanged();
  TCustomMaskEdit::Change();
}

// ---- the button edit -------------------------------------------------------------------

TMFCustomButtonEdit::TMFCustomButtonEdit(TComponent* AOwner) : TMFCustomEdit(AOwner) {
  FButton = new TSpeedButton(this);
  FButton->SetParent(this);
  FButton->SetAlign(alRight);
  FButton->SetCaption(WideString());
  FButton->SetTransparent(false);
  FButton->SetFlat(EditStyle() != esCtl3D);
  FButton->SetNumGlyphs(1);
  LayoutButton();
}

AnsiString TMFCustomButtonEdit::GlyphResourceName(TGlyphStyle Style) {
  switch (Style) {
    case gsCheck: return "CHECKGLYPH";
    case gsDate: return "DATEGLYPH";
    case gsDirectory: return "DIRECTORYGLYPH";
    case gsEllipsis: return "ELLIPSISGLYPH";
    case gsFile: return "FILEGLYPH";
    case gsHelp: return "HELPGLYPH";
    case gsHome: return "HOMEGLYPH";
    case gsMail: return "MAILGLYPH";
    case gsOpen: return "OPENGLYPH";
    case gsSave: return "SAVEGLYPH";
    case gsSearch: return "SEARCHGLYPH";
    case gsTime: return "TIMEGLYPH";
    default: return AnsiString();
  }
}

// gsCustom keeps the glyph the button has. A style whose bitmap the program lacks leaves the
// button with an empty one.
void TMFCustomButtonEdit::SetGlyphStyle(TGlyphStyle Value) {
  FGlyphStyle = Value;
  if (Value == gsCustom) return;
  TBitmap glyph;
  if (Value == gsDropDown)
    ArrowGlyph(glyph, false);
  else
    ResourceGlyph(glyph, GlyphResourceName(Value));
  FButton->SetGlyph(&glyph);
  FButton->SetNumGlyphs(1);
  FButton->Invalidate();
}

void TMFCustomButtonEdit::SetOnButtonClick(TNotifyEvent Value) {
  FOnButtonClick = std::move(Value);
  if (!FOnButtonClick) {
    FButton->OnClick = nullptr;
    return;
  }
  // The button calls a wrapper that holds FInButtonClick true while the handler runs; the Mark
  // object lowers it again even when the handler throws.
  FButton->OnClick = [this](TObject*) {
    struct Mark {
      bool& Flag;
      explicit Mark(bool& F) : Flag(F) { Flag = true; }
      ~Mark() { Flag = false; }
    } mark(FInButtonClick);
    // A copy is called, so a handler that assigns a new OnButtonClick does not destroy itself
    // while running. The sender is the inner button, not the edit.
    const TNotifyEvent handler = FOnButtonClick;
    if (handler) handler(FButton);
  };
}

void TMFCustomButtonEdit::SetEditStyle(TEditStyle Value) {
  TMFCustomEdit::SetEditStyle(Value);
  FButton->SetFlat(Value != esCtl3D);
}

void TMFCustomButtonEdit::SetEnabled(bool Value) {
  TMFCustomEdit::SetEnabled(Value);
  FButton->SetEnabled(Value);
}

// Makes the button about as wide as the edit is high and keeps the text's rectangle off it. The
// guard stops a bounds change caused in here from starting the layout again. It runs once more
// from CreateWnd, since the text rectangle belongs to the window and is lost when that is
// recreated.
void TMFCustomButtonEdit::LayoutButton() {
  if (FButton == nullptr || FLayingOut) return;
  FLayingOut = true;
  FButton->SetWidth(std::max(0, ClientHeight() - 1));
  if (HandleAllocated()) {
    TRect format{0, 0, ClientWidth() - FButton->Width(), ClientHeight()};
    Perform(EM_SETRECT, 0, reinterpret_cast<NativeInt>(&format));
  }
  FLayingOut = false;
}

void TMFCustomButtonEdit::CreateWnd() {
  TMFCustomEdit::CreateWnd();
  LayoutButton();
}

void TMFCustomButtonEdit::BoundsChanged() {
  TMFCustomEdit::BoundsChanged();
  LayoutButton();
}

// ---- the combo box ---------------------------------------------------------------------

TMFCustomComboEdit::TMFCustomComboEdit(TComponent* AOwner) : TMFEditFamily<TCustomComboBox>(AOwner) {}

void TMFCustomComboEdit::Clear() {
  TCustomComboBox::Clear();
  RequiredTextChanged();
}

void TMFCustomComboEdit::Change() {
  RequiredTextChanged();
  TCustomComboBox::Change();
}

void TMFCustomComboEdit::TextChanged() {
  TCustomComboBox::TextChanged();
  RequiredTextChanged();
}

void TMFCustomComboEdit::DoEnter() {
  TMFEditFamily<TCustomComboBox>::DoEnter();
  // With the left button down the focus came from a click, and selecting everything would spoil
  // the caret position the user is choosing.
  if (FAutoSelect && !KeyboardStateToShiftState().Contains(ssLeft)) SelectAll();
}

// ---- the date-time picker ----------------------------------------------------------------

TMFCustomDateTimeEdit::TMFCustomDateTimeEdit(TComponent* AOwner) : TMFEditFamily<TDateTimePicker>(AOwner) {}

// ---- the gauge ---------------------------------------------------------------------------

TMFNumEditGauge::TMFNumEditGauge(TComponent* AOwner)
    : TCustomControl(AOwner), FEdit(dynamic_cast<TMFCustomNumEdit*>(AOwner)) {
  // Painting and picking go through FEdit without further tests, so a gauge without a number edit
  // must not come into being.
  if (FEdit == nullptr) throw EInvalidOperation("TMFNumEditGauge needs a number edit as its owner");
  FControlStyle = FControlStyle - csClickEvents;
}

// Draws into a bitmap first and copies it in one go; together with the swallowed WM_ERASEBKGND
// this avoids flicker. The bar runs from the left edge, or from AroundCenter when that lies
// strictly between the gauge's ends.
void TMFNumEditGauge::Paint() {
  const Integer w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(w, h);
  TCanvas* c = picture.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FEdit->Color());
  c->FillRect(TRect{0, 0, w, h});

  Double min = 0, max = 0;
  FEdit->GaugeRange(min, max);
  Double span = max - min;
  // An empty range, as when no limits are set, is drawn as if it were 100 wide.
  if (span <= 0) span = 100;
  const Double value = FEdit->ShownValue();
  // Maps a value to a pixel, at most w - 1. With w = 201 and a range of -100 to 100, the value 50
  // gives 150 * 200 / 200 + 1 = 151.
  auto position = [&](Double V) {
    return static_cast<Integer>(std::min<Int64>(w - 1, Round((V - min) * (w - 1) / span + 1)));
  };
  // Mixes the two colours, T running from about 0 (BeginColor) to 256 (EndColor). T = 129 takes a
  // channel going from 0 to 255 to 128. The clamp catches the extra 1 added by the callers and
  // values beyond the gauge's range. ColorToRGB comes first because system colours have no
  // channels of their own.
  auto shade = [&](Int64 T) {
    const TColor b = ColorToRGB(BeginColor), e = ColorToRGB(EndColor);
    auto channel = [&](Integer From, Integer To) {
      return static_cast<Byte>(std::clamp<Int64>(From + T * (To - From) / 256, 0, 255));
    };
    return RGB(channel(GetRValue(b), GetRValue(e)), channel(GetGValue(b), GetGValue(e)),
               channel(GetBValue(b), GetBValue(e)));
  };
  const Integer x = position(value);
  const bool centred = AroundCenter > min && AroundCenter < max;
  if (!centred) {
    if (x > 0) {
      c->Brush()->SetColor(shade(Round((value - min) * 256 / span + 1)));
      c->FillRect(TRect{0, 1, x, h - 1});
    }
  } else {
    const Integer cx = position(AroundCenter);
    if (value != AroundCenter) {
      // Each side of the centre is scaled by its own length, so both ends reach the full EndColor.
      // For the range -100 to 100 around 0, the value 50 gives 50 * 256 / 100 + 1 = 129.
      const Int64 t = value > AroundCenter ? Round((value - AroundCenter) * 256 / (max - AroundCenter) + 1)
                                           : Round((AroundCenter - value) * 256 / (AroundCenter - min) + 1);
      c->Brush()->SetColor(shade(t));
      c->FillRect(TRect{std::min(cx, x), 1, std::max(cx, x), h - 1});
    }
    c->Pen()->SetColor(clWindowFrame);
    c->MoveTo(cx, 0);
    c->LineTo(cx, h);
  }
  c->Brush()->SetColor(clBtnFace);
  c->FrameRect(TRect{0, 0, w, h});
  Canvas()->Draw(0, 0, &picture);
}

void TMFNumEditGauge::WndProc(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    Message.Result = 1;
    return;
  }
  TCustomControl::WndProc(Message);
}

// The reverse of the painting: turns a pixel into a value and sets it. With a width of 102 and a
// range of 0 to 100, X = 49 gives 100 * 50 / 100 = 50. The first pixel and anything left of it
// mean the minimum, and SetValue limits what lies beyond the right end. An empty range picks
// nothing.
void TMFNumEditGauge::PickAt(Integer X) {
  Double min = 0, max = 0;
  FEdit->GaugeRange(min, max);
  const Double span = max - min;
  if (span <= 0) return;
  const Integer p = X + 1;
  if (p > 1 && Width() > 2) {
    Double v = min + span * p / (Width() - 2);
    // Snaps to whole steps counted from 0, not from the minimum: 47 with a step of 5 becomes 45.
    if (IncrementGauge > 0) v = static_cast<Double>(Round(v / IncrementGauge)) * IncrementGauge;
    FEdit->SetValue(v);
  } else {
    FEdit->SetValue(min);
  }
}

void TMFNumEditGauge::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FPicking = true;
  // Captured, so that dragging goes on when the pointer leaves the thin gauge. MouseUp lets go.
  SetMouseCapture(true);
  PickAt(X);
  if (FEdit->CanFocus()) FEdit->SetFocus();
  FEdit->SetSelLength(0);
}

void TMFNumEditGauge::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FPicking) PickAt(X);
}

void TMFNumEditGauge::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FPicking) return;
  PickAt(X);
  FPicking = false;
  if (MouseCapture()) SetMouseCapture(false);
  if (FEdit->AutoSelect()) FEdit->SelectAll();
}

// ---- the pop-up --------------------------------------------------------------------------

TMFNumEditPopupForm::TMFNumEditPopupForm(TComponent* AOwner) : TCustomForm(AOwner, 0) {
  // Made as a plain borderless form, hidden until ShowPopup; the track bar fills it inside the
  // panel's border.
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetVisible(false);
  FPanel = new TPanel(this);
  FPanel->SetParent(this);
  FPanel->SetAlign(alClient);
  FPanel->SetBevelOuter(bvNone);
  FPanel->SetBorderWidth(PopupBorder);
  FTrackBar = new TTrackBar(this);
  FTrackBar->SetParent(FPanel);
  FTrackBar->SetAlign(alClient);
  FTrackBar->SetMin(0);
  FTrackBar->SetMax(TrackRange);
  FTrackBar->SetFrequency(50);
  FTrackBar->SetThumbLength(15);
  FTrackBar->SetTickMarks(tmTopLeft);
  FTrackBar->SetTabStop(false);
}

void TMFNumEditPopupForm::CreateParams(TCreateParams& Params) {
  TCustomForm::CreateParams(Params);
  Params.Style = (Params.Style & ~(WS_CAPTION | WS_THICKFRAME | WS_DLGFRAME | WS_BORDER)) | WS_POPUP;
  // WS_EX_NOACTIVATE keeps a click or the showing from taking activation away from the form with
  // the edit.
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WndParent = 0;
}

// ---- the number edit -----------------------------------------------------------------------

TMFCustomNumEdit::TMFCustomNumEdit(TComponent* AOwner) : TMFCustomEdit(AOwner) {
  FPanel = new TPanel(this);
  FPanel->SetParent(this);
  FPanel->SetBevelOuter(bvNone);
  FPanel->SetColor(clBtnFace);
  FPanel->SetCaption(WideString());

  FSpin = new TUpDown(this);
  FSpin->SetParent(FPanel);
  FSpin->SetBounds(1, 1, SpinWidth, 17);
  FSpin->SetWrap(true);
  FSpin->SetMin(0);
  FSpin->SetMax(100);
  FSpin->SetPosition(1);
  FSpin->SetIncrement(1);
  // Only the direction of the click is used; the up-down's own position carries no value.
  FSpin->OnClick = [this](TObject*, TUDBtnType Button) { Spin(Button == btNext); };

  FDropButton = new TSpeedButton(this);
  FDropButton->SetParent(FPanel);
  FDropButton->SetBounds(SpinWidth + 2, 1, DropWidth, 17);
  FDropButton->SetLayout(blGlyphRight);
  // The press, drag and release all arrive at the button, which holds the mouse while it is down.
  // The track bar itself is moved from these handlers.
  FDropButton->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button == mbLeft) DropPress(X, Y);
  };
  FDropButton->OnMouseMove = [this](TObject*, TShiftState Shift, Integer X, Integer Y) {
    if (FDroppedDown && Shift.Contains(ssLeft)) DropMove(X, Y);
  };
  FDropButton->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer, Integer) {
    if (Button == mbLeft && FDroppedDown) DropRelease();
  };
  UpdateGlyph();

  // The gauge casts its owner to the number edit, which works here because the base classes are
  // already constructed.
  FGauge = new TMFNumEditGauge(this);
  FGauge->SetParent(this);

  FPopup = new TMFNumEditPopupForm(this);
  FPopup->SetBounds(0, 0, FTrackBarWidth, PopupShortSide);

  // Goes through WriteValue, not SetValue, so no OnChange fires during construction. Layout comes
  // last because it needs the panel, the buttons and the gauge.
  WriteValue(0);
  Layout();
}

TMFCustomNumEdit::~TMFCustomNumEdit() {
  delete FPopup;
  FPopup = nullptr;
}

// A maximum of 0, or one equal to the minimum, means no limits at all; the minimum then does not
// bind typed text either.
bool TMFCustomNumEdit::LimitsApply() const { return FMaxValue != 0 && FMaxValue != FMinValue; }

Double TMFCustomNumEdit::Limit(Double X) const {
  if (!LimitsApply()) return X;
  if (X <= FMinValue) return FMinValue;
  if (X >= FMaxValue) return FMaxValue;
  return X;
}

// A precision below 0 gives the general format with 4 significant digits, otherwise a fixed number
// of decimals. With a point as separator 3.14159 becomes "3.142", or "3.14 kg" with precision 2
// and the unit "kg".
WideString TMFCustomNumEdit::FormatValue(Double X) const {
  AnsiString s = FPrecision < 0 ? FloatToStrF(X, ffGeneral, 4, 0) : FloatToStrF(X, ffFixed, 15, FPrecision);
  if (!FValueUnit.empty()) s += " " + FValueUnit;
  return UTF8Decode(s);
}

// Cuts the unit off: "12 kg" gives "12". The unit must start at index 2 or later, leaving room for
// a digit and the blank. With a unit that is half deleted, as in "12 k", the first blank ends the
// number instead.
WideString TMFCustomNumEdit::NumberPart(const WideString& Text) const {
  const WideString unit = UTF8Decode(FValueUnit);
  const std::size_t at = unit.empty() ? WideString::npos : Text.find(unit);
  if (at != WideString::npos && at >= 2) return Trim(Text.substr(0, at));
  const std::size_t blank = Text.find(u' ');
  if (blank != WideString::npos && blank >= 1) return Text.substr(0, blank);
  return Text;
}

// Reads leniently, so that half-typed text still has a value: nothing or a lone minus is 0. False
// is returned only when the cleaned text is still no number, and the caller then falls back on
// FValue.
bool TMFCustomNumEdit::ParseValue(const WideString& Text, Double& X) const {
  WideString t = NumberPart(Text);
  if (t.empty() || t == u"-") {
    X = 0;
    return true;
  }
  const WideChar separator = static_cast<WideChar>(static_cast<unsigned char>(FormatSettings.DecimalSeparator));
  WideString clean;
  for (WideChar ch : t) {
    if (ch == u' ') continue;
    // Any foreign character becomes the decimal separator, so "1,5" reads as 1.5 where the
    // separator is a point.
    clean += IsDigit(ch) || ch == u'-' || ch == separator ? ch : separator;
  }
  if (clean.empty()) {
    X = 0;
    return true;
  }
  // Completes ".5" to "0.5" and, below, "5." to "5.0".
  if (clean.front() == separator) clean.insert(clean.begin(), u'0');
  if (clean.back() == separator) clean += u'0';
  return TryStrToFloat(UTF8Encode(clean), X);
}

// Unless the gauge has a range of its own, with at least one end not 0, it follows the edit's
// limits.
void TMFCustomNumEdit::GaugeRange(Double& Min, Double& Max) const {
  if (FGaugeMinValue == 0 && FGaugeMaxValue == 0) {
    Min = FMinValue;
    Max = FMaxValue;
  } else {
    Min = FGaugeMinValue;
    Max = FGaugeMaxValue;
  }
}

Double TMFCustomNumEdit::ShownValue() const {
  Double v = 0;
  // Unreadable or out-of-range text shows as the last good value, without touching the box.
  // Painting depends on that, as a correction here would change the text in the middle of a paint.
  if (!ParseValue(Text(), v) || Limit(v) != v) v = Limit(FValue);
  return v;
}

void TMFCustomNumEdit::WriteValue(Double X) {
  // While this object lives, Change() does only the required-text part. Without it the written
  // text would be parsed and reported as user input.
  struct Writing {
    bool& Flag;
    explicit Writing(bool& F) : Flag(F) { Flag = true; }
    ~Writing() { Flag = false; }
  } writing(FWriting);
  SetText(FormatValue(X));
}

// Not a plain getter: empty text becomes 0, or the nearest limit, and unreadable or out-of-range
// text becomes the last good value. With a maximum of 100, "100" typed on to "1000" goes back to
// 100 at the next call.
Double TMFCustomNumEdit::Value() {
  const WideString text = Text();
  Double v = 0;
  if (text.empty()) {
    v = Limit(0);
    WriteValue(v);
  } else if (!ParseValue(text, v) || Limit(v) != v) {
    v = Limit(FValue);
    const Integer caret = SelStart();
    WriteValue(v);
    // Steps back over the character that was rejected: a caret at 4 in "1000" lands at 3, the end
    // of "100".
    SetSelStart(std::max(0, caret - 1));
    FGauge->Invalidate();
    MoveThumb();
  }
  FValue = v;
  Double shown = v;
  // The result is what the box shows after rounding, so a typed 3.14159 with precision 2 reads as
  // 3.14.
  return ParseValue(FormatValue(v), shown) ? shown : v;
}

// The way every control changes the number. The old value is read first, because it comes from the
// text that WriteValue replaces. OnChange is fired from here, as the written text reports none
// itself; passing the present value again fires nothing, and neither does loading.
void TMFCustomNumEdit::SetValue(Double Value) {
  const Double current = this->Value();
  const Double v = Limit(Value);
  FValue = v;
  WriteValue(v);
  if (Value != current) {
    FGauge->Invalidate();
    MoveThumb();
    if (!ComponentState().Contains(csLoading) && OnChange) OnChange(this);
  }
}

void TMFCustomNumEdit::SetMaxValue(Double Value) {
  if (FMaxValue == Value) return;
  FMaxValue = Value;
  // 0 switches the limits off, so it must not pull the value down to 0.
  if (Value != 0) SetValue(std::min(this->Value(), Value));
  FGauge->Invalidate();
}

void TMFCustomNumEdit::SetMinValue(Double Value) {
  if (FMinValue == Value) return;
  FMinValue = Value;
  // Raises a smaller value to the new minimum even while the limits do not apply.
  SetValue(std::max(this->Value(), Value));
  FGauge->Invalidate();
}

void TMFCustomNumEdit::SetPrecision(Integer Value) {
  // Read under the old precision and written under the new one; fewer decimals round the value for
  // good.
  const Double current = this->Value();
  FPrecision = std::clamp(Value, -1, 6);
  SetValue(current);
}

void TMFCustomNumEdit::SetValueUnit(const AnsiString& Value) {
  // The old unit is needed to find the number in the text, so the value is read before the unit
  // changes.
  const Double current = this->Value();
  FValueUnit = Value;
  SetValue(current);
}

void TMFCustomNumEdit::SetGaugeMinValue(Double Value) {
  FGaugeMinValue = Value;
  FGauge->Invalidate();
}

void TMFCustomNumEdit::SetGaugeMaxValue(Double Value) {
  FGaugeMaxValue = Value;
  FGauge->Invalidate();
}

void TMFCustomNumEdit::SetGaugeAroundCenter(Double Value) {
  FGauge->AroundCenter = Value;
  FGauge->Invalidate();
}

void TMFCustomNumEdit::SetGaugeBeginColor(TColor Value) {
  FGauge->BeginColor = Value;
  FGauge->Invalidate();
}

void TMFCustomNumEdit::SetGaugeEndColor(TColor Value) {
  FGauge->EndColor = Value;
  FGauge->Invalidate();
}

void TMFCustomNumEdit::SetGaugeHeight(Integer Value) {
  FGaugeHeight = Value;
  Layout();
}

void TMFCustomNumEdit::SetTrackBarEnabled(bool Value) {
  FTrackBarEnabled = Value;
  Layout();
}

void TMFCustomNumEdit::SetTrackBarOrientation(TTrackBarOrientation Value) {
  FTrackBarOrientation = Value;
  FPopup->TrackBar()->SetOrientation(Value);
  UpdateGlyph();
  // The long and short sides change places with the orientation, here and again in DropPress.
  if (Value == trHorizontal)
    FPopup->SetBounds(FPopup->Left(), FPopup->Top(), FTrackBarWidth, PopupShortSide);
  else
    FPopup->SetBounds(FPopup->Left(), FPopup->Top(), PopupShortSide, FTrackBarWidth);
}

void TMFCustomNumEdit::SetTrackBarWidth(Integer Value) {
  // The length of the pop-up's long side, held between 50 and 300: 20 becomes 50.
  FTrackBarWidth = std::clamp(Value, 50, 300);
  if (FTrackBarOrientation == trHorizontal)
    FPopup->SetWidth(FTrackBarWidth);
  else
    FPopup->SetHeight(FTrackBarWidth);
}

void TMFCustomNumEdit::UpdateGlyph() {
  TBitmap glyph;
  const bool vertical = FTrackBarOrientation == trVertical;
  const AnsiString name = vertical ? "DROPLEFTGLYPH" : "DROPDOWNGLYPH";
  if (ResourceExists("BITMAP", name))
    glyph.LoadFromResourceName(name, "BITMAP");
  else
    ArrowGlyph(glyph, vertical);
  FDropButton->SetGlyph(&glyph);
  FDropButton->Invalidate();
}

void TMFCustomNumEdit::SetEnabled(bool Value) {
  TMFCustomEdit::SetEnabled(Value);
  FSpin->SetEnabled(Value);
  FDropButton->SetEnabled(Value);
}

// Room for four borders, the text line, a quarter of the smaller of the two line heights, and the
// gauge. With borders of 1, lines of 16 (own) and 13 (system) and a gauge height of 6 it is 4 + 16
// + 3 + 6 + 3 = 32.
Integer TMFCustomNumEdit::MinimumHeight() const {
  const TFont system;
  const Integer own = LineHeight(Font());
  return 4 * GetSystemMetrics(SM_CYBORDER) + own + std::min(LineHeight(&system), own) / 4 + FGaugeHeight + 3;
}

// Places the button panel at the right and the gauge at the bottom, then the text in what is left.
// It does nothing until the constructor has made both, and the flag stops SetHeight below from
// coming back through BoundsChanged.
void TMFCustomNumEdit::Layout() {
  if (FPanel == nullptr || FGauge == nullptr || FLayingOut) return;
  FLayingOut = true;
  struct Done {
    bool& Flag;
    ~Done() { Flag = false; }
  } done{FLayingOut};
  if (Height() < MinimumHeight()) {
    SetHeight(MinimumHeight());
    // Something else may hold the height, such as the parent's alignment; the layout then gives up
    // instead of working with too little room.
    if (Height() < MinimumHeight()) return;
  }
  const Integer w = Width(), h = Height();
  const Integer drop = FTrackBarEnabled ? DropWidth : 0;
  FDropButton->SetVisible(FTrackBarEnabled);
  const Integer panelHeight = h - FGaugeHeight - 4;
  // For a width of 100 with the drop button shown, the panel starts at 100 - 11 - 11 - 7 = 71 and
  // is 25 wide.
  FPanel->SetBounds(w - SpinWidth - drop - 7, 0, drop + SpinWidth + 3, panelHeight);
  FSpin->SetHeight(panelHeight - 2);
  FDropButton->SetHeight(panelHeight - 2);
  FGauge->SetBounds(0, h - FGaugeHeight - 5, w - 4, FGaugeHeight + 2);
  if (HandleAllocated()) {
    // The text stays clear of the buttons and the gauge.
    TRect format{0, 0, std::max(0, FPanel->Left()), std::max(0, FGauge->Top())};
    Perform(EM_SETRECT, 0, reinterpret_cast<NativeInt>(&format));
  }
}

void TMFCustomNumEdit::CreateWnd() {
  TMFCustomEdit::CreateWnd();
  Layout();
}

void TMFCustomNumEdit::BoundsChanged() {
  TMFCustomEdit::BoundsChanged();
  Layout();
}

void TMFCustomNumEdit::Spin(bool Up) {
  if (CanFocus() && !Focused()) SetFocus();
  const Double current = Value();
  Double v;
  if (Up) {
    v = current + FIncrement;
    if (LimitsApply() && v >= FMaxValue - FIncrement) v = FMaxValue;
  } else {
    // Without limits Down keeps going down.
    v = LimitsApply() && current <= FMinValue + FIncrement ? FMinValue : current - FIncrement;
  }
  SetValue(v);
  // Posted, not done at once, so the up-down finishes its own click first. The message then puts
  // it back in the middle of its range, leaving room in both directions.
  if (HandleAllocated()) PostMessage(Handle(), MFNumEditSpinReset, 0, 0);
  if (AutoSelect()) SelectAll();
  FGauge->Invalidate();
}

void TMFCustomNumEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (Key == VK_UP || Key == VK_DOWN) {
    Spin(Key == VK_UP);
    Key = 0;
    return;
  }
  // Both keyboard forms of paste and cut are refused while editing is off. KeyPress stops the
  // control characters and WndProc the messages, so no route to the clipboard remains open on its
  // own.
  const bool paste = (Key == 'V' && Shift.Contains(ssCtrl)) || (Key == VK_INSERT && Shift.Contains(ssShift));
  const bool cut = (Key == 'X' && Shift.Contains(ssCtrl)) || (Key == VK_DELETE && Shift.Contains(ssShift));
  if ((paste || cut) && (!FEditorEnabled || ReadOnly())) {
    Key = 0;
    return;
  }
  TMFCustomEdit::KeyDown(Key, Shift);
}

void TMFCustomNumEdit::KeyPress(WideChar& Key) {
  // Ctrl+V and Ctrl+X come as characters too.
  if ((Key == 0x16 || Key == 0x18) && (!FEditorEnabled || ReadOnly())) {
    Key = 0;
    return;
  }
  TMFCustomEdit::KeyPress(Key);
}

void TMFCustomNumEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case MFNumEditSpinReset:
      FSpin->SetPosition(50);
      return;
    case WM_PASTE:
    case WM_CUT:
      if (!FEditorEnabled || ReadOnly()) return;
      break;
    default: break;
  }
  TMFCustomEdit::WndProc(Message);
}

// Runs for typing and for the edit's own writes; the latter stop early because SetValue reports
// the change itself. While loading, the required mark is updated but no OnChange fires.
void TMFCustomNumEdit::Change() {
  if (FWriting) {
    RequiredTextChanged();
    return;
  }
  if (!FValueUnit.empty()) {
    const WideString number = NumberPart(Text());
    // With a unit, the text is rewritten as soon as the number ends in a digit, which puts a
    // damaged unit back. "12. kg" is left alone, so that a fraction can still be typed. The caret
    // is restored because rewriting the text moves it.
    if (!number.empty() && IsDigit(number.back())) {
      const Integer caret = SelStart();
      SetValue(Value());
      SetSelStart(caret);
    }
  }
  FGauge->Invalidate();
  if (ComponentState().Contains(csLoading)) {
    RequiredTextChanged();
    return;
  }
  TMFCustomEdit::Change();
}

void TMFCustomNumEdit::DoExit() {
  // Reading the value is itself the correction: it replaces empty, unreadable or out-of-range text
  // before the focus goes.
  const Double v = Value();
  if (Limit(v) != v) SetValue(Limit(v));
  TMFCustomEdit::DoExit();
}

void TMFCustomNumEdit::MoveThumb() {
  // A hidden pop-up is left alone, as ShowPopup calls this again after making it visible.
  if (!FPopup->Visible()) return;
  Integer position = 0;
  if (FMaxValue != 0) {
    Double span = FMaxValue - FMinValue;
    if (span <= 0) span = 100;
    // In a range of 0 to 200 the value 25 gives 125. A vertical bar has its minimum at the top, so
    // it gets 1000 - 125 = 875 and larger values stand higher.
    position = static_cast<Integer>(Round((ShownValue() - FMinValue) * TrackRange / span));
    if (position < 0 || position > TrackRange - 1) position = TrackRange;
  }
  FPopup->TrackBar()->SetPosition(FTrackBarOrientation == trHorizontal ? position : TrackRange - position);
}

void TMFCustomNumEdit::DropPress(Integer X, Integer Y) {
  // Kept in screen coordinates, because ShowPopup needs it to place another window.
  FPressPoint = FDropButton->ClientToScreen(TPoint{X, Y});
  const bool horizontal = FTrackBarOrientation == trHorizontal;
  const TPoint corner =
      FDropButton->ClientToScreen(TPoint{horizontal ? 0 : FDropButton->Width(), FDropButton->Height()});
  // A horizontal bar opens below the button from its left edge, a vertical one from its bottom
  // right corner.
  FPopup->SetBounds(corner.X, corner.Y, horizontal ? FTrackBarWidth : PopupShortSide,
                    horizontal ? PopupShortSide : FTrackBarWidth);
  FDroppedDown = true;
  ShowPopup();
}

// Shows the pop-up and shifts it so that the drag starts on the thumb. The order matters:
// MoveThumb works only on a visible pop-up, and the thumb's rectangle is right only after it has
// moved.
void TMFCustomNumEdit::ShowPopup() {
  if (CanFocus() && !Focused()) SetFocus();
  SetSelLength(0);
  FPopup->HandleNeeded();
  FPopup->SetVisible(true);
  MoveThumb();
  // The thumb's centre under the press point.
  const TRect thumb = FPopup->TrackBar()->ThumbRect();
  if (FTrackBarOrientation == trHorizontal)
    FPopup->SetLeft(FPressPoint.X - thumb.Left - thumb.Width() / 2 - PopupBorder);
  else
    FPopup->SetTop(FPressPoint.Y - thumb.Top - thumb.Height() / 2 - PopupBorder);
  // The group must be set before SetDown, which has no effect on a button without one; AllowAllUp
  // lets DropRelease raise it again.
  FDropButton->SetGroupIndex(DropGroup);
  FDropButton->SetAllowAllUp(true);
  FDropButton->SetDown(true);
}

void TMFCustomNumEdit::DropMove(Integer X, Integer Y) {
  if (!FPopup->Visible()) return;
  TTrackBar* bar = FPopup->TrackBar();
  // The coordinates belong to the drop button, so they go through the screen to reach the track
  // bar.
  const TPoint p = bar->ScreenToClient(FDropButton->ClientToScreen(TPoint{X, Y}));
  const TRect channel = bar->ChannelRect();
  const TRect thumb = bar->ThumbRect();
  const bool horizontal = FTrackBarOrientation == trHorizontal;
  const Integer length = horizontal ? thumb.Width() : thumb.Height();
  // The thumb's centre cannot reach the channel's ends, so the usable way is shorter by the
  // thumb's length.
  const Integer room = std::max(0, (horizontal ? channel.Width() : channel.Height()) - length);
  // Vertical offsets count from the bottom, so dragging up raises the value.
  Integer offset = horizontal ? p.X - channel.Left - length / 2 : channel.Bottom - p.Y - length / 2;
  offset = std::clamp(offset, 0, room);
  if (room == 0) return;
  // In a range of 0 to 200 with a room of 100, the offset 30 gives 60; a gauge step of 25 then
  // rounds it to 50. SetValue moves the thumb through MoveThumb.
  Double v = FMinValue + (FMaxValue - FMinValue) * offset / room;
  if (FGauge->IncrementGauge > 0) v = static_cast<Double>(Round(v / FGauge->IncrementGauge)) * FGauge->IncrementGauge;
  SetValue(v);
}

void TMFCustomNumEdit::DropRelease() {
  FPopup->SetVisible(false);
  // Raised while still in the group; only then does the button leave it and become an ordinary one
  // again.
  FDropButton->SetDown(false);
  FDropButton->SetGroupIndex(0);
  FDroppedDown = false;
  if (AutoSelect()) SelectAll();
}
