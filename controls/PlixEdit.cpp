/*
 * Implements a themed edit, the URL splitter behind its coloured display, and a combo box built on
 * that edit, with a button and a popup window holding a list box. While the popup is open the
 * keyboard focus stays with the combo, which passes keys on to the list or the popup, while the
 * list captures the mouse to notice presses outside it. A choice, by key or mouse, goes through
 * SetItemIndex, which keeps FItemIndex in range and copies the item into the edit, and then
 * through CloseUp. The moving selection inside the open list is separate from FItemIndex until
 * Enter, Space or a mouse release commits it. Layout keeps the button and the text rectangle in
 * step with the size and must run again whenever the window is created.
 */
#include "controls/PlixEdit.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"

namespace {

// In pixels. Layout uses it both as the button's width and to keep the text rectangle clear of the
// button.
constexpr Integer ComboButtonWidth = 15;

// The text of an edit as the rtl parsers read it (UTF-8, nothing lost).
AnsiString ParseText(const TCustomEdit* Edit) { return UTF8Encode(Edit->Text()); }

// Letter case is ignored, so "HTTP:x" starts with "http:". The length test comes first, so a text
// shorter than the prefix does not match.
bool StartsWithText(const WideString& S, const WideString& Prefix) {
  return S.size() >= Prefix.size() && WideCompareText(S.substr(0, Prefix.size()), Prefix) == 0;
}

// The height of a character of the font, in pixels.
Integer CharHeight(const TFont* Font) {
  // A throwaway bitmap supplies a canvas to measure on, so the height is available before the
  // control has a window.
  TBitmap measure;
  measure.SetSize(1, 1);
  measure.Canvas()->SetFont(Font);
  return measure.Canvas()->TextHeight(u"Wg");
}

}  // namespace

// ---- SplitURL -------------------------------------------------------------------------

void SplitURL(const WideString& Text, WideString& Protocol, WideString& User, WideString& Password,
              WideString& Host, WideString& Port, WideString& Path) {
  // The outputs are cleared before Text is read, so Text must not be the same string as one of
  // them. Parts that are not found stay empty.
  Protocol.clear();
  User.clear();
  Password.clear();
  Host.clear();
  Port.clear();
  Path.clear();
  if (Text.empty()) return;

  WideString rest;
  const std::size_t scheme = Text.find(u"://");
  if (scheme != WideString::npos) {
    Protocol = Text.substr(0, scheme);
    rest = Text.substr(scheme + 3);
  } else if (Text[0] == u'/') {
    Protocol = u"http";
    // A path with no host: "/docs/a" gives the protocol "http" and the whole text as Path, and
    // leaves Host empty.
    if (Text.size() > 1 && Text[1] != u'/') {
      Path = Text;
      return;
    }
    rest = Text.substr(1);
  } else if (StartsWithText(Text, u"http:")) {
    Protocol = u"http";
    // "http:/docs" has its "d" at index 6, so Path becomes "/docs", taken from index 5, and there
    // is no host.
    if (Text.size() > 6 && Text[6] != u'/') {
      Path = Text.substr(5);
      return;
    }
    rest = Text.size() > 6 ? Text.substr(6) : WideString();
  } else if (StartsWithText(Text, u"mailto:")) {
    Protocol = u"mailto";
    // No slashes are expected after this scheme. "mailto:ann@site" leaves "ann@site", which the
    // code below splits into User "ann" and Host "site".
    rest = Text.substr(Text.find(u':') + 1);
  } else {
    // Protocol stays empty here, which is how DrawDecoration tells that the text is not to be
    // coloured as a URL.
    rest = Text;
  }

  WideString authority = rest;
  const std::size_t slash = rest.find(u'/');
  // The first slash ends the authority and stays in Path, so "site/a/b" gives "site" and "/a/b".
  if (slash != WideString::npos) {
    Path = rest.substr(slash);
    authority = rest.substr(0, slash);
  }
  // Positions counted from 1, 0 when absent.
  const std::size_t colonAt = authority.rfind(u':');
  const std::size_t atAt = authority.rfind(u'@');
  const std::size_t d = colonAt == WideString::npos ? 0 : colonAt + 1;
  const std::size_t e = atAt == WideString::npos ? 0 : atAt + 1;
  if (d == 0 && e == 0) {
    Host = authority;
  } else if (e < d) {
    Port = authority.substr(d);
    Host = authority.substr(e, d - 1 - e);
  } else {
    Host = authority.substr(e);
  }
  if (e > 0) {
    const WideString userPart = authority.substr(0, e - 1);
    // The first colon separates user and password, so a password may itself contain colons.
    const std::size_t colon = userPart.find(u':');
    if (colon == WideString::npos) {
      User = userPart;
    } else {
      User = userPart.substr(0, colon);
      Password = userPart.substr(colon + 1);
    }
  }
}

// ---- TplixEdit ------------------------------------------------------------------------

TplixEdit::TplixEdit(TComponent* AOwner)
    : TCustomEdit(AOwner), ProtocolColor(ThemeWindowText), HostColor(ThemeWindowText) {
  SetColor(ThemeWindow);
}

Integer TplixEdit::GetAsInteger() const { return StrToIntDef(ParseText(this), 0); }

// Text that already reads as Value is left as typed: "007" stays when 7 is assigned. The float and
// date setters work the same way, each comparing through its own getter.
void TplixEdit::SetAsInteger(Integer Value) {
  if (Value != GetAsInteger()) SetText(UTF8Decode(IntToStr(Value)));
}

// Text that does not parse reads as 0, so callers cannot tell it from a typed zero; GetAsInteger
// and GetAsDate do likewise.
Extended TplixEdit::GetAsFloat() const {
  Extended v = 0;
  return TryStrToFloat(ParseText(this), v) ? v : 0;
}

void TplixEdit::SetAsFloat(Extended Value) {
  if (Value != GetAsFloat()) SetText(UTF8Decode(FloatToStr(Value)));
}

TDateTime TplixEdit::GetAsDate() const {
  TDateTime v = 0;
  return TryStrToDate(ParseText(this), v) ? v : 0;
}

// Written in the short date format, the one TryStrToDate reads, so that the getter can read the
// text back.
void TplixEdit::SetAsDate(TDateTime Value) {
  if (Value != GetAsDate()) SetText(UTF8Decode(FormatDateTime(FormatSettings.ShortDateFormat, Value)));
}

void TplixEdit::SetAsString(const WideString& Value) {
  if (Value != Text()) SetText(Value);
}

void TplixEdit::PaintFrame(TCanvas* Canvas, const TRect& R) { DrawEditBorder(Canvas, R); }

// Windows counts HideCaret calls, and each needs its own ShowCaret. FCaretHidden makes repeated
// calls here do nothing, so the count does not grow past what one ShowOwnCaret undoes.
void TplixEdit::HideOwnCaret() {
  if (FCaretHidden) return;
  FCaretHidden = true;
  if (HandleAllocated()) HideCaret(Handle());
}

void TplixEdit::ShowOwnCaret() {
  if (!FCaretHidden) return;
  FCaretHidden = false;
  if (HandleAllocated()) ShowCaret(Handle());
}

// Paints over the text the edit has just drawn, which is why the background is opaque. Empty text
// shows HintText, with or without the focus. A URL is coloured only without the focus, so that
// while editing the user sees the edit's own drawing. R is a copy, and its left edge serves as the
// pen position.
void TplixEdit::DrawDecoration(TCanvas* Canvas, TRect R) {
  Canvas->SetFont(Font());
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(Color());
  Canvas->SetBkMode(OPAQUE);
  const Cardinal format = DT_WORDBREAK | DT_NOPREFIX;
  const WideString text = Text();
  if (text.empty()) {
    Canvas->Font()->SetStyle(Canvas->Font()->Style() + fsItalic);
    Canvas->Font()->SetColor(ThemeWindowTextSoft);
    Canvas->DrawText(HintText, R, format);
    return;
  }
  WideString protocol, user, password, host, port, path;
  SplitURL(text, protocol, user, password, host, port, path);
  if (protocol.empty() || Focused()) return;
  const TFontStyles plain = Font()->Style();
  auto segment = [&](const WideString& S, TColor Color, bool Bold) {
    Canvas->Font()->SetStyle(Bold ? plain + fsBold : plain);
    Canvas->Font()->SetColor(Color);
    // DrawText gets its own copy of the rectangle; only the measured width moves R. If "http" is
    // 24 pixels wide and R.Left is 1, the "://" starts at 25.
    TRect r = R;
    Canvas->DrawText(S, r, format);
    R.Left += Canvas->TextWidth(S);
  };
  segment(protocol, ProtocolColor, false);
  segment(u"://", ThemeWindowTextSoft, false);
  if (!host.empty()) segment(host, HostColor, true);
  if (!port.empty()) segment(u":" + port, HostColor, false);
  if (!path.empty()) segment(path, ThemeWindowTextSoft, false);
}

void TplixEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS:
      // The inherited handler goes first because the window's caret is created while it handles
      // the focus, and only then is there a caret to show.
      TCustomEdit::WndProc(Message);
      if (!ReadOnly()) ShowOwnCaret();
      return;
    case WM_KILLFOCUS:
      TCustomEdit::WndProc(Message);
      if (!ReadOnly()) {
        SetSelStart(0);
        SetSelLength(0);
      }
      // The decoration depends on the focus, so the text must be painted again once the focus has
      // gone.
      Invalidate();
      return;
    case WM_PAINT:
      // The edit paints first and the decoration goes on top; the other way round the edit would
      // cover it.
      TCustomEdit::WndProc(Message);
      if (Decorate) {
        if (!FCanvas) {
          FCanvas = std::make_unique<TControlCanvas>();
          FCanvas->SetControl(this);
        }
        TRect r = ClientRect();
        ++r.Left;
        ++r.Top;
        DrawDecoration(FCanvas.get(), r);
      }
      return;
    case WM_ERASEBKGND:
      // Reports the background as erased, so Windows does not clear it before each paint, which
      // would flicker.
      Message.Result = 1;
      return;
    case WM_NCPAINT: {
      const Integer band = NonClientWidth();
      if (band > 0) {
        // A window DC counts from the window's corner, not the client's, so the client area is
        // shifted by the band before it is excluded. With a band of 2 and a 96 x 20 client area,
        // the rectangle 2, 2, 98, 22 is left out and PaintFrame, which fills its whole rectangle,
        // cannot cover the text.
        HDC dc = GetWindowDC(Handle());
        if (dc != nullptr) {
          const TRect client = ClientRect();
          dc->ExcludeClipRect(TRect{band, band, band + RectWidth(client), band + RectHeight(client)});
          PaintFrame(dc, TRect{0, 0, Width(), Height()});
          ReleaseDC(Handle(), dc);
        }
      }
      Message.Result = 0;
      return;
    }
    case WM_CHAR:
      // Enter inserts nothing and is not passed on (no beep).
      if (static_cast<WideChar>(Message.WParam) == VK_RETURN) {
        Message.Result = 0;
        return;
      }
      break;
    default: break;
  }
  TCustomEdit::WndProc(Message);
}

// ---- TplixComboWindow -----------------------------------------------------------------

TplixComboWindow::TplixComboWindow(TComponent* AOwner)
    : TCustomForm(AOwner, 0), FCombo(dynamic_cast<TplixComboBox*>(AOwner)) {
  SetBorderStyle(bsNone);
  SetAutoScroll(false);
  SetColor(ThemeBtnFace);
  SetKeyPreview(true);
  SetVisible(false);
}

// Turns the form into a free popup window: without WS_CHILD and without a parent it is not clipped
// to the combo's form and can extend past its edges.
void TplixComboWindow::CreateParams(TCreateParams& Params) {
  TCustomForm::CreateParams(Params);
  Params.Style = (Params.Style & ~(WS_CHILD | WS_GROUP | WS_TABSTOP | WS_CAPTION)) | WS_POPUP;
  // Never activated: the combo's form keeps its active caption and the
  // keyboard.
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  // Windows keeps a copy of the screen under the list and can restore it on closing without asking
  // the windows below to repaint.
  Params.WindowClass.style |= CS_SAVEBITS;
  Params.WndParent = 0;
}

void TplixComboWindow::ShowList() {
  HandleNeeded();
  SetVisible(true);
}

void TplixComboWindow::HideList() { SetVisible(false); }

void TplixComboWindow::KeyDown(Word& Key, TShiftState Shift) {
  if (FCombo == nullptr || !TakeKey(Key)) TCustomForm::KeyDown(Key, Shift);
}

// Handles the closing keys for both KeyDown here and the combo's KeyDown. FCombo must not be null.
// A handled key is set to 0 so that nobody acts on it again.
bool TplixComboWindow::TakeKey(Word& Key) {
  switch (Key) {
    case VK_ESCAPE:
      FCombo->CloseUp();
      HideList();
      Key = 0;
      return true;
    case VK_RETURN:
    case VK_SPACE:
      // The item is set before the list closes, so an OnCloseUp handler already sees the new
      // choice. HideList follows because CloseUp returns early when the combo has no window
      // handle.
      FCombo->SetItemIndex(FCombo->List()->ItemIndex());
      FCombo->CloseUp();
      HideList();
      Key = 0;
      return true;
    default: return false;
  }
}

void TplixComboWindow::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ACTIVATE:
      TCustomForm::WndProc(Message);
      if (FCombo == nullptr) return;
      if (LoWord(Message.WParam) != WA_INACTIVE) {
        // The combo's form keeps its active caption.
        if (auto* owner = dynamic_cast<TWinControl*>(FCombo->Owner())) owner->Perform(WM_NCACTIVATE, 1, 0);
        if (auto* form = dynamic_cast<TCustomForm*>(FCombo->Owner());
            form != nullptr && form->FormStyle() == fsMDIChild && Application->MainForm() != nullptr)
          Application->MainForm()->Perform(WM_NCACTIVATE, 1, 0);
      } else if (Visible()) {
        FCombo->CloseUp();
        HideList();
      }
      return;
    case WM_ERASEBKGND:
      Message.Result = 1;
      return;
    default: break;
  }
  TCustomForm::WndProc(Message);
}

// ---- TplixComboBox --------------------------------------------------------------------

TplixComboBox::TplixComboBox(TComponent* AOwner) : TplixEdit(AOwner) {
  FComboButton = new TplixButton(this);
  FComboButton->SetParent(this);
  FComboButton->SetTabStop(false);
  FComboButton->SetDropDownArrow(true);
  FComboButton->SetWidth(ComboButtonWidth);
  FComboButton->OnClick = [this](TObject*) { DropDown(); };

  FDropWindow = new TplixComboWindow(this);
  FList = new TplixListBox(this);
  FList->SetParent(FDropWindow);
  FList->SetBorderStyle(bsNone);
  FList->SetAlign(alClient);
  FList->SetItemHeight(FItemHeight);
  FList->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    ListMouseUp(Button, Shift, X, Y);
  };
  // The list's own window procedure is saved before it is replaced, because ListWndProc passes
  // messages on to it.
  FListWndProc = FList->WindowProc;
  FList->WindowProc = [this](TMessage& M) { ListWndProc(M); };
  Layout();
}

TplixComboBox::~TplixComboBox() {
  // The list is a child of the popup but is deleted here by hand. It is detached and deleted
  // first, since a VCL window control frees its child controls when it is destroyed and the list
  // would then be freed twice.
  FList->SetParent(nullptr);
  delete FList;
  FList = nullptr;
  delete FDropWindow;
  FDropWindow = nullptr;
  delete FComboButton;
  FComboButton = nullptr;
}

TWideStrings* TplixComboBox::Items() {
  FComboButton->SetEnabled(FList->Items()->Count() > 0);
  return FList->Items();
}

void TplixComboBox::SetItems(const TWideStrings* Value) { FList->Items()->Assign(Value); }

void TplixComboBox::SetItemHeight(Integer Value) {
  FItemHeight = Value;
  FList->SetItemHeight(Value);
}

bool TplixComboBox::Sorted() const { return FList->Sorted(); }
void TplixComboBox::SetSorted(bool Value) { FList->SetSorted(Value); }

WideString TplixComboBox::EditText() const { return TplixEdit::Text(); }

void TplixComboBox::SetEditText(const WideString& Value) {
  // The edit's own text, not the item's this class reads.
  FRawText = true;
  // The flag must be cleared on failure too; left set, Text would keep returning the edit's text
  // instead of the item's in the list style.
  try {
    TplixEdit::SetText(Value);
  } catch (...) {
    FRawText = false;
    throw;
  }
  FRawText = false;
}

WideString TplixComboBox::Text() const {
  // In the list style the item is the text. An index beyond the items, left over after they were
  // deleted, falls back to the edit's text instead of reading past the end.
  if (!FRawText && FStyle == csDropDownList && FItemIndex >= 0 && FItemIndex < FList->Items()->Count())
    return FList->Items()->Get(FItemIndex);
  return EditText();
}

void TplixComboBox::SetText(const WideString& Value) { SetEditText(Value); }

void TplixComboBox::SetStyle(TComboBoxStyle Value) {
  const bool wasList = FStyle == csDropDownList;
  FStyle = Value;
  if (Value == csDropDownList) {
    // FStyleReadOnly records that this style, not the caller, made the edit read-only, so leaving
    // the style undoes only its own change. Setting the list style twice keeps the record, because
    // the edit is already read-only the second time.
    if (!ReadOnly()) {
      SetReadOnly(true);
      FStyleReadOnly = true;
    }
    SetEditText(WideString());
    HideOwnCaret();
  } else if (wasList) {
    // Undo what the list style did; a read-only state of the caller's stays.
    if (FStyleReadOnly) {
      SetReadOnly(false);
      FStyleReadOnly = false;
    }
    ShowOwnCaret();
  }
  // Only the typing style shows the edit's cursor over the text.
  if (Value == csDropDown && Cursor() == crArrow) SetCursor(crDefault);
  // Only the default and arrow cursors are exchanged; another cursor set by the caller stays.
  if (Value != csDropDown && Cursor() == crDefault) SetCursor(crArrow);
  Invalidate();
}

// Accepts any value: -1 means no item, anything lower becomes 0 and anything too high becomes the
// last item. With 3 items, -4 gives 0 and 7 gives 2; with none, every value ends as -1. An
// unchanged index does nothing, so neither the text nor Change is touched.
void TplixComboBox::SetItemIndex(Integer Value) {
  const Integer count = FList->Items()->Count();
  Integer i = Value;
  if (i < -1) i = 0;
  if (i > count - 1) i = count - 1;
  if (i == FItemIndex) return;
  FItemIndex = i;
  const bool loading = ComponentState().Contains(csLoading);
  // While the form is being loaded, the typing style stores the index but leaves the edit's text
  // as it is.
  if (FStyle == csDropDown && loading) return;
  if (FItemIndex >= 0 && FItemIndex < count) SetEditText(FList->Items()->Get(FItemIndex));
  if (FStyle == csDropDownList && !loading) Change();
  Invalidate();
}

bool TplixComboBox::DroppedDown() const { return FDropWindow != nullptr && FDropWindow->Visible(); }

// Four border lines, the character height, a quarter of the smaller of the own and system font
// heights, and 2. With 1-pixel borders, an own height of 16 and a system height of 13, that is 4 +
// 16 + 3 + 2 = 25.
Integer TplixComboBox::GetMinHeight() const {
  const TFont system;
  const Integer own = CharHeight(Font());
  return 4 * GetSystemMetrics(SM_CYBORDER) + own + std::min(own, CharHeight(&system)) / 4 + 2;
}

void TplixComboBox::DropDown() {
  CloseUp();
  // The handler runs before the items are counted, so it may fill or change the list.
  if (OnDropDown) OnDropDown(this);
  const TPoint p = ClientToScreen(TPoint{0, ClientHeight()});
  const Integer count = FList->Items()->Count();
  // The list is as tall as its items up to FDropDownCount; an empty one opens at the full count.
  // With a count of 8, 3 items give 3 rows, and 0 or 20 items give 8.
  const Integer n = count > 0 && count < FDropDownCount ? count : FDropDownCount;
  const TRect desktop = Screen->DesktopRect();
  Integer left = p.X - 2;
  Integer top = p.Y - 2;
  FDropWindow->SetColor(ThemeBtnShadow);
  FList->SetItemHeight(FItemHeight);
  FList->SetColor(Color());
  const Integer height = n * FItemHeight;
  // A list that would run past the bottom opens above the combo. With p.Y at 700, a height of 160
  // and the desktop ending at 800, 860 is too low, so for a combo 25 high the top becomes 515.
  if (p.Y + height > desktop.Bottom) top = p.Y - Height() - height;
  if (p.X + Width() > desktop.Right) left = desktop.Right - Width();
  FDropWindow->SetBounds(left, top, Width(), height);
  FList->SetHeight(FDropWindow->ClientHeight());

  for (Integer i = 0; i < count; ++i) FList->SetSelected(i, false);
  // An index left pointing past the items (they were cleared or deleted)
  // counts as none.
  if (FItemIndex < 0 || FItemIndex >= count) {
    if (count > 0) {
      FList->SetSelected(0, true);
      FList->SetItemIndex(0);
    }
  } else {
    FList->SetSelected(FItemIndex, true);
    FList->SetItemIndex(FItemIndex);
  }
  FDropWindow->ShowList();
  ShowList();
  // The keyboard stays with the combo, which steers the list; the list holds
  // the mouse, so that a press anywhere else closes it.
  FList->SetMouseCapture(true);
  FList->Invalidate();
}

void TplixComboBox::ShowList() {
  if (!FList->Showing()) {
    FDropWindow->ShowList();
    FList->SetFont(Font());
  }
}

void TplixComboBox::CloseUp() {
  if (!FDropWindow->Visible() || !HandleAllocated()) return;
  // The capture is released while the list is still visible; otherwise the hidden list could go on
  // receiving the mouse.
  if (FList->MouseCapture()) FList->SetMouseCapture(false);
  FDropWindow->HideList();
  Invalidate();
  if (Enabled()) {
    // Taking the focus back does not run the form's activation logic.
    struct ActivationOff {
      TCustomForm* Form;
      TNotifyEvent Saved;
      explicit ActivationOff(TCustomForm* F) : Form(F) {
        // Swapping the handler for an empty one keeps it from firing during SetFocus, and the
        // destructor swaps it back even if SetFocus throws.
        if (Form != nullptr) std::swap(Saved, Form->OnActivate);
      }
      ~ActivationOff() {
        if (Form != nullptr) std::swap(Saved, Form->OnActivate);
      }
    } off(GetParentForm(this));
    if (CanFocus()) SetFocus();
  }
  // Fires after the popup is hidden and the form's OnActivate is restored, so a handler finds
  // DroppedDown false. The early return above keeps it silent when nothing was open.
  if (OnCloseUp) OnCloseUp(this);
}

void TplixComboBox::ListWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
      // With the mouse captured, presses outside the list arrive here too, in the list's client
      // coordinates. They can be negative, left of or above it, so they are read as signed values.
      if (DroppedDown() &&
          !FList->ClientRect().Contains(TPoint{GetXLParam(Message.LParam), GetYLParam(Message.LParam)})) {
        // A press anywhere else closes the list and goes no further.
        CloseUp();
        return;
      }
      break;
    default: break;
  }
  FListWndProc(Message);
  // A click in the list lets the mouse go; while open the list keeps it.
  if (Message.Msg == WM_LBUTTONUP || Message.Msg == WM_RBUTTONUP || Message.Msg == WM_MBUTTONUP)
    if (DroppedDown() && GetCapture() == 0) FList->SetMouseCapture(true);
}

// Moves only the list's selection; the combo's index follows on Enter or Space. A page keeps one
// row of overlap: with 5 visible rows, Page Down goes from 10 to 14 and Page Up from 10 to 6. With
// nothing selected, Down goes to the first item.
void TplixComboBox::SteerList(Word Key) {
  const Integer count = FList->Items()->Count();
  if (count == 0) return;
  // Both lower bounds matter: one prevents a division by zero, the other keeps a very low list
  // from counting as zero rows.
  const Integer rows = std::max(1, FList->ClientHeight() / std::max(1, FItemHeight));
  Integer i = FList->ItemIndex();
  switch (Key) {
    case VK_UP: i = std::max(0, i - 1); break;
    case VK_DOWN: i = std::min(count - 1, i + 1); break;
    case VK_PRIOR: i = std::max(0, i - rows + 1); break;
    case VK_NEXT: i = std::min(count - 1, std::max(0, i) + rows - 1); break;
    case VK_HOME: i = 0; break;
    case VK_END: i = count - 1; break;
    default: return;
  }
  for (Integer k = 0; k < count; ++k) FList->SetSelected(k, k == i);
  FList->SetItemIndex(i);
}

void TplixComboBox::ListClick() {
  if (OnListBoxClick) OnListBoxClick(this);
  SetItemIndex(FList->ItemIndex());
  CloseUp();
  FDropWindow->HideList();
}

void TplixComboBox::ListMouseUp(TMouseButton, TShiftState, Integer X, Integer Y) {
  SetItemIndex(FList->ItemAtPos(TPoint{X, Y}, true));
  CloseUp();
  FDropWindow->HideList();
}

void TplixComboBox::Layout() {
  // SetHeight comes back here through BoundsChanged; the flag stops that nested call.
  if (FComboButton == nullptr || FLayingOut) return;
  FLayingOut = true;
  const Integer minHeight = GetMinHeight();
  if (Height() < minHeight) {
    SetHeight(minHeight);
  } else {
    const TRect client = ClientRect();
    FComboButton->SetBounds(client.Right - ComboButtonWidth, 0, ComboButtonWidth, RectHeight(client));
  }
  if (HandleAllocated()) {
    // Leaves the button's 15 pixels and 2 more free at the right: a client width of 120 ends the
    // text at 103.
    TRect format{0, 0, ClientWidth() - ComboButtonWidth - 2, ClientHeight() + 1};
    Perform(EM_SETRECT, 0, reinterpret_cast<NativeInt>(&format));
  }
  FLayingOut = false;
  // A pass that only raised the height has not placed the button yet, so another one follows. It
  // ends once the button is as high as the client area.
  if (Height() >= minHeight && FComboButton->Height() != ClientHeight()) Layout();
}

void TplixComboBox::CreateWnd() {
  TplixEdit::CreateWnd();
  // The text rectangle belongs to the window, so it has to be set again for each new one.
  Layout();
}

void TplixComboBox::BoundsChanged() {
  TplixEdit::BoundsChanged();
  Layout();
}

void TplixComboBox::MoveItemIndex(Integer Delta) {
  SetItemIndex(FItemIndex + Delta);
  // One step up from item 0 gives -1, which SetItemIndex accepts as no item; this brings the index
  // back to 0. An empty list stays at -1.
  if (FItemIndex < 0) SetItemIndex(0);
}

void TplixComboBox::KeyDown(Word& Key, TShiftState Shift) {
  if (Key == VK_DOWN && Shift.Contains(ssAlt)) {
    DropDown();
    return;
  }
  if (DroppedDown()) {
    // The keys of the open list: Escape closes it, Enter and Space take its
    // item, the moving keys move in it; none reaches the edit.
    switch (Key) {
      case VK_ESCAPE: FDropWindow->TakeKey(Key); break;
      case VK_RETURN: case VK_SPACE: FDropWindow->TakeKey(Key); break;
      case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: SteerList(Key); break;
      default: return;
    }
    Key = 0;
    // Enter, Space and Escape are followed by a character message even though the key was used up.
    // The flag makes KeyPress drop that character, and KeyUp clears it for keys that produce none.
    FSwallowChar = true;
    return;
  }
  // In the typing style Page Up, Page Down, Home and End do not choose items, since they move the
  // caret in the text.
  const bool listKeys = FStyle != csDropDown;
  switch (Key) {
    case VK_UP:
      if (FItemIndex > 0) SetItemIndex(FItemIndex - 1);
      break;
    case VK_DOWN: SetItemIndex(FItemIndex + 1); break;
    case VK_PRIOR:
      if (listKeys) SetItemIndex(FItemIndex - 3);
      break;
    case VK_NEXT:
      if (listKeys) SetItemIndex(FItemIndex + 3);
      break;
    case VK_HOME:
      if (listKeys) SetItemIndex(0);
      break;
    case VK_END:
      if (listKeys) SetItemIndex(FList->Items()->Count() - 1);
      break;
    default:
      // The edit still gets the key; OnKeyDown does not fire.
      return;
  }
  if (FItemIndex < 0) SetItemIndex(0);
  TplixEdit::KeyDown(Key, Shift);
}

void TplixComboBox::KeyPress(WideChar& Key) {
  if (FSwallowChar) {
    FSwallowChar = false;
    Key = 0;
    return;
  }
  TplixEdit::KeyPress(Key);
}

void TplixComboBox::KeyUp(Word& Key, TShiftState Shift) {
  FSwallowChar = false;
  // The inherited handler may change Key, so the original is kept for the test below.
  const Word key = Key;
  TplixEdit::KeyUp(Key, Shift);
  if (key != VK_TAB && key != VK_RETURN && key != VK_UP && key != VK_DOWN) MatchTextToItem();
}

void TplixComboBox::MatchTextToItem() {
  // The text is read once before the loop because SetItemIndex rewrites the edit. The comparison
  // is exact, including letter case; with no match the index stays, and among equal items the last
  // one ends up selected.
  const WideString text = EditText();
  const Integer count = FList->Items()->Count();
  for (Integer i = 0; i < count; ++i)
    if (FList->Items()->Get(i) == text) SetItemIndex(i);
}

void TplixComboBox::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TplixEdit::MouseDown(Button, Shift, X, Y);
  // In the list style a press anywhere on the text opens the list; in the other styles it is left
  // to the edit. In the form designer the list stays closed.
  if ((Button == mbLeft || Button == mbMiddle) && FStyle == csDropDownList &&
      !ComponentState().Contains(csDesigning))
    DropDown();
}

void TplixComboBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    // The distance is signed, hence the SmallInt cast, and negated so that turning towards the
    // user moves down the list. A distance of -120 gives 1 item for WM_MOUSEWHEEL and 120 / 40 = 3
    // items for CM_MOUSEWHEEL.
    case WM_MOUSEWHEEL:
    case CM_MOUSEWHEEL:
      // The wheel itself moves an item a notch, a notification forwarded by
      // another control a third of one.
      MoveItemIndex(-static_cast<SmallInt>(HiWord(Message.WParam)) / (Message.Msg == WM_MOUSEWHEEL ? 120 : 40));
      Invalidate();
      Message.Result = 1;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TplixEdit::WndProc(Message);
      if (FStyle == csDropDownList) Invalidate();
      return;
    default: break;
  }
  TplixEdit::WndProc(Message);
}
