/*
 * Implements labels, edits, memos, buttons, group boxes, list boxes and combo boxes, with Qt
 * widgets behind the windowed input controls. Such a control keeps its state in fields:
 * CreateWindowHandle fills a new widget from them, SaveWindowState copies the widget's state back
 * where a class needs it, and setters update the field and the live widget. Getters prefer the
 * widget and fall back to the field while there is no window. Windows messages arrive through
 * WndProc and DefaultHandler and are translated into widget calls. The FSyncing flags keep updates
 * made by code from being taken for the user's, or from being written back to the widget.
 */
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextBlock>

#include <algorithm>

#include "platform/rtl/Unicode.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/WinApi.h"

using vcl::FromQString;
using vcl::ToQString;

// ---- TCustomLabel ------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetParentColor(true);
  FControlStyle = FControlStyle + csOpaque;
  SetBounds(0, 0, 65, 17);
}

// Paint and AdjustBounds both take their flags from here, so the text is measured under the same
// wrapping and prefix rules as it is drawn.
Cardinal TCustomLabel::DrawTextFlags() const {
  Cardinal f = DT_EXPANDTABS;
  if (FWordWrap) f |= DT_WORDBREAK;
  if (!FShowAccelChar) f |= DT_NOPREFIX;
  if (FAlignment == taRightJustify) f |= DT_RIGHT;
  if (FAlignment == taCenter) f |= DT_CENTER;
  return f;
}

void TCustomLabel::Paint() {
  TCanvas* c = Canvas();
  const TRect client = ClientRect();
  if (!FTransparent) {
    c->Brush()->SetColor(Color());
    c->FillRect(client);
  }
  c->Brush()->SetStyle(bsClear);
  c->SetFont(Font());
  TRect r = client;
  const WideString text = Text();
  // The vertical position is worked out by measuring first. In a client area 40 high, text 16 high
  // moves down by 24 for tlBottom and by 12 when centred.
  if (FLayout != tlTop) {
    TRect calc = client;
    c->DrawText(text, calc, DrawTextFlags() | DT_CALCRECT);
    const Integer h = calc.Height();
    if (FLayout == tlBottom)
      OffsetRect(r, 0, client.Height() - h);
    else
      OffsetRect(r, 0, (client.Height() - h) / 2);
  }
  // Disabled text is drawn twice: the highlight copy one pixel down and right, then the
  // shadow-coloured copy over it by the shared call at the end. The order matters, since the later
  // copy covers the earlier one.
  if (!Enabled()) {
    TRect shadow = r;
    OffsetRect(shadow, 1, 1);
    c->Font()->SetColor(clBtnHighlight);
    c->DrawText(text, shadow, DrawTextFlags());
    c->Font()->SetColor(clBtnShadow);
  }
  c->DrawText(text, r, DrawTextFlags());
}

// Resizes the label to its text. With word wrap the width is given and the height follows; without
// it both come from the measurement. Nothing happens while the component is loading, when its
// properties may be only partly set.
void TCustomLabel::AdjustBounds() {
  if (!FAutoSize || ComponentState().Contains(csLoading)) return;
  TCanvas* c = Canvas();
  c->SetFont(Font());
  TRect r{0, 0, FWordWrap ? Width() : 0, 0};
  c->DrawText(Text(), r, DrawTextFlags() | DT_CALCRECT);
  Integer left = Left();
  // Right-aligned text keeps its right edge: with left 10, width 65 and a measured width of 40,
  // the new left is 35 and the right edge stays at 75.
  if (FAlignment == taRightJustify && !FWordWrap) left = Left() + Width() - r.Width();
  SetBounds(left, Top(), FWordWrap ? Width() : r.Width(), r.Height());
}

// Switching it on resizes at once; switching it off leaves the present bounds, because
// AdjustBounds returns early.
void TCustomLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustBounds();
}
void TCustomLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}
void TCustomLabel::SetLayout(TTextLayout Value) {
  FLayout = Value;
  Invalidate();
}
void TCustomLabel::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool Value) {
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::TextChanged() {
  TGraphicControl::TextChanged();
  AdjustBounds();
}

void TCustomLabel::WndProc(TMessage& M) {
  // The base handles the message first, so the measurement that follows uses the state it leaves
  // behind.
  if (M.Msg == CM_FONTCHANGED) {
    TGraphicControl::WndProc(M);
    AdjustBounds();
    return;
  }
  if (M.Msg == CM_DIALOGCHAR && FFocusControl != nullptr && FShowAccelChar && Enabled()) {
    const WideString t = Text();
    // The first single "&" decides, and "&&" is a literal ampersand: in "A&&B &C" the pair is
    // skipped and C is the key. Writing the bound as i + 1 < size() also covers an empty text and
    // a trailing "&".
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
      if (t[i] == u'&') {
        if (t[i + 1] == u'&') {
          ++i;
          continue;
        }
        if (WideUpperCase(WideString(1, t[i + 1])) == WideUpperCase(WideString(1, static_cast<WideChar>(M.WParam)))) {
          // A match counts as handled even when the linked control can't take the focus at the
          // moment.
          if (FFocusControl->CanFocus()) FFocusControl->SetFocus();
          M.Result = 1;
        }
        return;
      }
    return;
  }
  TGraphicControl::WndProc(M);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // The linked control is not owned; dropping the pointer when that control goes away keeps the
  // accelerator code above from using a deleted object.
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

// ---- edits -----------------------------------------------------------------------

namespace {

// The style of an edit that can hide its caret (the text cursor's width).
class CaretStyle : public QProxyStyle {
public:
  explicit CaretStyle(TWindowImpl* Impl) : QProxyStyle(), FImpl(Impl) {}
  int pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const override {
    // The count is read at each query, so hiding or showing the caret needs no new style object.
    if (Metric == PM_TextCursorWidth && FImpl != nullptr && FImpl->CaretHidden > 0) return 0;
    return QProxyStyle::pixelMetric(Metric, Option, Widget);
  }
  TWindowImpl* FImpl;
};

// Null means no window or a widget of another kind. The edit methods rely on this to choose
// between the line edit, the memo and the stored fields.
QLineEdit* LineOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QLineEdit*>(C->WindowImpl()->Inner.data()) : nullptr;
}
QPlainTextEdit* MemoOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QPlainTextEdit*>(C->WindowImpl()->Inner.data()) : nullptr;
}

// Windows counts a line break of a memo as CR LF; the platform as one character.
Integer ToWindowsPos(const QString& Text, int Pos) {
  // One is added for each break before Pos: in "ab\ncd" the c is at 3 for the platform and at 4
  // for Windows.
  Integer breaks = 0;
  for (int i = 0; i < Pos && i < Text.size(); ++i)
    if (Text[i] == u'\n') ++breaks;
  return Pos + breaks;
}
// The inverse of ToWindowsPos. A position between CR and LF lands after the break: in "ab\ncd"
// both 3 and 4 give 3. Positions past the end stop at the end, and negative ones give 0.
int FromWindowsPos(const QString& Text, Integer Pos) {
  int q = 0;
  Integer w = 0;
  while (q < Text.size() && w < Pos) {
    w += Text[q] == u'\n' ? 2 : 1;
    ++q;
  }
  return q;
}

WideString FromMemoText(const QString& S) {
  WideString out;
  for (QChar c : S) {
    if (c == u'\n') {
      out += u"\r\n";
    } else {
      out += static_cast<char16_t>(c.unicode());
    }
  }
  return out;
}
QString ToMemoText(const WideString& S) {
  QString q = ToQString(S);
  // Pairs are replaced before lone CRs; the other way round, each CR LF would turn into two line
  // breaks.
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(u'\r', u'\n');
  return q;
}

}  // namespace

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 121, 21);
  FTabStop = true;
  FControlStyle = FControlStyle - csClickEvents - csSetCaption;
}

// Runs here, while the members of this class still exist, and not only in a base destructor after
// they are gone. The other destructors follow the same pattern.
TCustomEdit::~TCustomEdit() { Destroying(); }

// Turns the stored properties into Windows style bits. CreateWindowHandle reads the read-only and
// alignment bits back from Params, so an override that changes them also changes the widget.
void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style |= WS_TABSTOP | ES_AUTOHSCROLL;
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
  if (FReadOnly) Params.Style |= ES_READONLY;
  if (FAlignment == taRightJustify) Params.Style |= ES_RIGHT;
  if (FAlignment == taCenter) Params.Style |= ES_CENTER;
  if (FMultiLineEdit) Params.Style |= ES_MULTILINE;
}

void TCustomEdit::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new vcl::Native<QLineEdit>(impl, impl->Outer.data());
  auto* style = new CaretStyle(impl);
  // QWidget::setStyle doesn't take ownership, so the widget is made the style's parent and deletes
  // it with itself.
  style->setParent(w);
  w->setStyle(style);
  w->setFrame(false);
  // The stored text goes in before textChanged is connected; otherwise creating the window would
  // mark the edit as modified and call Change.
  w->setText(ToQString(FEditText));
  // Zero or less means no limit was asked for, and the widget then gets 32767, which is also Qt's
  // own default.
  w->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
  w->setReadOnly((Params.Style & ES_READONLY) != 0);
  if (FPasswordChar != 0) w->setEchoMode(QLineEdit::Password);
  Qt::Alignment a = Qt::AlignVCenter;
  // Right alignment wins if both alignment bits are set; with neither, the text is on the left.
  a |= (Params.Style & ES_RIGHT) ? Qt::AlignRight : (Params.Style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
  w->setAlignment(a);
  w->setSelection(FSelStart, FSelLength);
  // This signal comes for typing and for setText alike, so it keeps FEditText current in both
  // cases. SetText resets the modified flag afterwards.
  QObject::connect(w, &QLineEdit::textChanged, [this](const QString& T) {
    if (FSettingText) return;
    FEditText = FromQString(T);
    FModified = true;
    vcl::Guarded([this] { Change(); });
  });
  vcl::AttachInner(*impl, w);
  ApplyFormatRect();
}

// Copies the widget's state into the fields from which the next window is filled. A line edit also
// saves its caret and selection; a memo saves its text.
void TCustomEdit::SaveWindowState() {
  if (QLineEdit* w = LineOf(this)) {
    FEditText = FromQString(w->text());
    // With a selection the cursor may stand at either end of it, so the selection's own start is
    // stored.
    FSelStart = w->hasSelectedText() ? w->selectionStart() : w->cursorPosition();
    FSelLength = static_cast<Integer>(w->selectedText().size());
  } else if (QPlainTextEdit* m = MemoOf(this)) {
    FEditText = FromMemoText(m->toPlainText());
  }
}

WideString TCustomEdit::Text() const {
  if (QLineEdit* w = LineOf(this)) return FromQString(w->text());
  if (QPlainTextEdit* m = MemoOf(this)) return FromMemoText(m->toPlainText());
  return FEditText;
}

void TCustomEdit::SetText(const WideString& Value) {
  // Equal text changes nothing: Change is not called and the modified flag keeps its value.
  if (Text() == Value) return;
  FEditText = Value;
  if (QLineEdit* w = LineOf(this)) {
    w->setText(ToQString(Value));
  } else if (QPlainTextEdit* m = MemoOf(this)) {
    m->setPlainText(ToMemoText(Value));
  } else {
    // A selection kept from an earlier window was in the old text; the
    // caret goes to the end, as a window's would.
    FSelStart = static_cast<Integer>(Value.size());
    FSelLength = 0;
    // With a widget, its textChanged handler calls Change; without one there is no signal, so the
    // call is made here.
    Change();
  }
  // Setting the widget's text has just set this flag through the signal handler, so it has to be
  // cleared after the update, not before.
  FModified = false;
  TControl::TextChanged();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::SetMaxLength(Integer Value) {
  FMaxLength = Value;
  if (QLineEdit* w = LineOf(this)) w->setMaxLength(Value > 0 ? Value : 32767);
}

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (QLineEdit* w = LineOf(this)) w->setReadOnly(Value);
  if (QPlainTextEdit* m = MemoOf(this)) m->setReadOnly(Value);
}

void TCustomEdit::SetPasswordChar(WideChar Value) {
  FPasswordChar = Value;
  if (QLineEdit* w = LineOf(this)) w->setEchoMode(Value != 0 ? QLineEdit::Password : QLineEdit::Normal);
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is a window style that CreateParams sets, so a new value needs a new window.
  // SetAlignment recreates for the same reason.
  RecreateWnd();
}

void TCustomEdit::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  RecreateWnd();
}

// Positions are in Windows counting, where a memo's line break takes two. Without a selection the
// result is the caret's position.
Integer TCustomEdit::SelStart() const {
  if (QLineEdit* w = LineOf(this)) return w->hasSelectedText() ? w->selectionStart() : w->cursorPosition();
  if (QPlainTextEdit* m = MemoOf(this))
    return ToWindowsPos(m->toPlainText(), m->textCursor().selectionStart());
  return FSelStart;
}

// Also drops the selection, so a caller that wants both must set the start first and the length
// second, as EM_SETSEL does below.
void TCustomEdit::SetSelStart(Integer Value) {
  FSelStart = Value;
  FSelLength = 0;
  // A position past the end puts the caret at the end, as the platform's
  // own does not.
  if (QLineEdit* w = LineOf(this)) w->setCursorPosition(std::clamp<int>(Value, 0, static_cast<int>(w->text().size())));
  if (QPlainTextEdit* m = MemoOf(this)) {
    QTextCursor c = m->textCursor();
    c.setPosition(FromWindowsPos(m->toPlainText(), Value));
    m->setTextCursor(c);
  }
}

Integer TCustomEdit::SelLength() const {
  if (QLineEdit* w = LineOf(this)) return static_cast<Integer>(w->selectedText().size());
  if (QPlainTextEdit* m = MemoOf(this)) {
    const QTextCursor c = m->textCursor();
    const QString t = m->toPlainText();
    // Both ends are converted before subtracting, so a selected break counts as two: in "ab\ncd",
    // b to c runs from 1 to 4 for the platform, from 1 to 5 for Windows, and has length 4.
    return ToWindowsPos(t, c.selectionEnd()) - ToWindowsPos(t, c.selectionStart());
  }
  return FSelLength;
}

void TCustomEdit::SetSelLength(Integer Value) {
  FSelLength = Value;
  if (QLineEdit* w = LineOf(this)) w->setSelection(SelStart(), Value);
  if (QPlainTextEdit* m = MemoOf(this)) {
    const QString t = m->toPlainText();
    QTextCursor c = m->textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    // The sum is made in Windows counting and then converted back. In "ab\ncd", start 1 with
    // length 4 gives 5, which is platform position 4. KeepAnchor leaves the other end at start.
    c.setPosition(FromWindowsPos(t, ToWindowsPos(t, start) + Value), QTextCursor::KeepAnchor);
    m->setTextCursor(c);
  }
}

WideString TCustomEdit::SelText() const {
  if (QLineEdit* w = LineOf(this)) return FromQString(w->selectedText());
  if (QPlainTextEdit* m = MemoOf(this)) {
    QString s = m->textCursor().selectedText();
    // QTextCursor returns paragraph breaks as U+2029, while FromMemoText looks for a line feed.
    s.replace(QChar(0x2029), u'\n');
    return FromMemoText(s);
  }
  // The start is held within the text because substr throws for a start beyond the end; a length
  // that is too large is simply cut short.
  return FEditText.substr(std::min<std::size_t>(FEditText.size(), static_cast<std::size_t>(std::max(0, FSelStart))),
                          static_cast<std::size_t>(std::max(0, FSelLength)));
}

void TCustomEdit::SetSelText(const WideString& Value) {
  if (QLineEdit* w = LineOf(this)) {
    // QLineEdit::insert replaces the selected text, or inserts at the cursor when nothing is
    // selected; insertText does the same for the memo.
    w->insert(ToQString(Value));
    return;
  }
  if (QPlainTextEdit* m = MemoOf(this)) {
    m->textCursor().insertText(ToMemoText(Value));
    return;
  }
  // Without a window the replacement is made on the stored text: "hello" with start 1, length 3
  // and the value "X" becomes "hXo", and the caret goes to 2.
  const std::size_t start = std::min<std::size_t>(FEditText.size(), static_cast<std::size_t>(std::max(0, FSelStart)));
  const std::size_t len = std::min<std::size_t>(FEditText.size() - start, static_cast<std::size_t>(std::max(0, FSelLength)));
  WideString t = FEditText;
  t.replace(start, len, Value);
  SetText(t);
  // Set after SetText, which moves the stored caret to the end of the new text.
  FSelStart = static_cast<Integer>(start + Value.size());
  FSelLength = 0;
}

void TCustomEdit::SelectAll() {
  if (QLineEdit* w = LineOf(this)) w->selectAll();
  if (QPlainTextEdit* m = MemoOf(this)) m->selectAll();
  // The fields are updated too, so the selection is also remembered when there is no widget to
  // hold it.
  FSelStart = 0;
  FSelLength = static_cast<Integer>(Text().size());
}

void TCustomEdit::Clear() { SetText(WideString()); }

// Converts the format rectangle, given in client coordinates, into Qt margins, which are distances
// from the edges. In a 100 by 20 client area the rectangle 2, 1, 90, 18 gives the margins 2, 1, 10
// and 2. An empty rectangle means one pixel at each side.
void TCustomEdit::ApplyFormatRect() {
  QLineEdit* w = LineOf(this);
  if (w == nullptr) return;
  const TRect f = WindowImpl()->FormatRect;
  if (f.IsEmpty()) {
    w->setTextMargins(1, 0, 1, 0);
    return;
  }
  const TRect cr = ClientRect();
  w->setTextMargins(f.Left, f.Top, std::max(0, cr.Width() - f.Right), std::max(0, cr.Height() - f.Bottom));
}

void TCustomEdit::WndProc(TMessage& M) {
  if (M.Msg == WM_SETFOCUS) {
    TWinControl::WndProc(M);
    // With the left button down the focus came from a click, and selecting everything would
    // override the place the user clicked.
    if (FAutoSelect && !(KeyboardStateToShiftState().Contains(ssLeft))) SelectAll();
    return;
  }
  if (M.Msg == WM_CHAR && FCharCase != ecNormal) {
    const WideString ch(1, static_cast<WideChar>(M.WParam));
    // The character is converted in the message itself, before the base passes it on, so what
    // follows sees the new case.
    M.WParam = (FCharCase == ecUpperCase ? WideUpperCase(ch) : WideLowerCase(ch))[0];
  }
  TWinControl::WndProc(M);
}

void TCustomEdit::DefaultHandler(TMessage& M) {
  // A true result ends the handling here; otherwise the switch emulates the message on the widget
  // or the fields.
  if (vcl::RunNativeDefault(M)) return;
  switch (M.Msg) {
    case WM_GETDLGCODE:
      M.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      return;
    case EM_SETRECT: case EM_SETRECTNP:
      if (WindowImpl() != nullptr && M.LParam != 0) {
        WindowImpl()->FormatRect = *reinterpret_cast<const TRect*>(M.LParam);
        ApplyFormatRect();
      }
      return;
    case EM_GETRECT:
      if (M.LParam != 0) {
        TRect r = WindowImpl() != nullptr ? WindowImpl()->FormatRect : TRect{};
        // An empty rectangle stands for none set, and the whole client area is reported instead.
        if (r.IsEmpty()) r = ClientRect();
        *reinterpret_cast<TRect*>(M.LParam) = r;
      }
      return;
    case EM_SETSEL: {
      // The cast to the signed type brings a -1 sent in the unsigned WParam back as a negative
      // number, which the test below needs.
      const auto start = static_cast<Integer>(static_cast<NativeInt>(M.WParam));
      const auto end = static_cast<Integer>(M.LParam);
      // A negative start puts the caret at the end with nothing selected; a negative end means up
      // to the end of the text. For "hello", 1 and -1 give start 1 and length 4.
      if (start < 0) {
        SetSelStart(static_cast<Integer>(Text().size()));
      } else {
        SetSelStart(start);
        SetSelLength((end < 0 ? static_cast<Integer>(Text().size()) : end) - start);
      }
      return;
    }
    case EM_GETSEL: {
      const Integer s = SelStart(), e = s + SelLength();
      // Either pointer may be null. The same two positions are also packed into the result.
      if (M.WParam != 0) *reinterpret_cast<Cardinal*>(M.WParam) = static_cast<Cardinal>(s);
      if (M.LParam != 0) *reinterpret_cast<Cardinal*>(M.LParam) = static_cast<Cardinal>(e);
      M.Result = MakeLParam(s, e);
      return;
    }
    case EM_SETREADONLY:
      SetReadOnly(M.WParam != 0);
      M.Result = 1;
      return;
    case EM_CANUNDO:
      if (QLineEdit* w = LineOf(this)) M.Result = w->isUndoAvailable() ? 1 : 0;
      else if (QPlainTextEdit* m = MemoOf(this)) M.Result = m->document()->isUndoAvailable() ? 1 : 0;
      else M.Result = 0;
      return;
    case WM_UNDO:
      // Undo would change the text, so a read-only edit ignores it.
      if (FReadOnly) return;
      if (QLineEdit* w = LineOf(this)) w->undo();
      else if (QPlainTextEdit* m = MemoOf(this)) m->undo();
      return;
    case WM_CUT: case WM_COPY: case WM_PASTE: case WM_CLEAR:
      // The clipboard commands on the selection (or at the caret).
      if (QLineEdit* w = LineOf(this)) {
        // Copy is tested before the read-only check because it leaves the text alone; cut, paste
        // and clear stop at that check.
        if (M.Msg == WM_COPY) w->copy();
        else if (FReadOnly) return;
        else if (M.Msg == WM_CUT) w->cut();
        else if (M.Msg == WM_PASTE) w->paste();
        else w->del();
      } else if (QPlainTextEdit* m = MemoOf(this)) {
        if (M.Msg == WM_COPY) m->copy();
        else if (FReadOnly) return;
        else if (M.Msg == WM_CUT) m->cut();
        else if (M.Msg == WM_PASTE) m->paste();
        else m->textCursor().removeSelectedText();
      }
      return;
    case WM_CHAR: {
      // A character performed in code: typed at the caret.
      const auto ch = static_cast<WideChar>(M.WParam);
      if (FReadOnly) return;
      if (QLineEdit* w = LineOf(this)) {
        // Control characters other than backspace are dropped for a line edit. The memo branch
        // also accepts Return, as a line break, and Tab.
        if (ch == VK_BACK)
          w->backspace();
        else if (ch >= 0x20)
          w->insert(QString(QChar(ch)));
      } else if (QPlainTextEdit* m = MemoOf(this)) {
        if (ch == VK_BACK)
          m->textCursor().deletePreviousChar();
        else if (ch == VK_RETURN)
          m->textCursor().insertText(QStringLiteral("\n"));
        else if (ch >= 0x20 || ch == VK_TAB)
          m->textCursor().insertText(QString(QChar(ch)));
      }
      return;
    }
    default: break;
  }
  TWinControl::DefaultHandler(M);
}

// Hiding is counted: two calls need two calls of ShowCaret before the caret is back. A control
// without a window returns false and counts nothing.
bool HideCaret(HWND Wnd) {
  TWinControl* c = FindControl(Wnd);
  if (c == nullptr || c->WindowImpl() == nullptr) return false;
  TWindowImpl* impl = c->WindowImpl();
  ++impl->CaretHidden;
  if (auto* m = qobject_cast<QPlainTextEdit*>(impl->Inner.data())) m->setCursorWidth(0);
  if (auto* l = qobject_cast<QLineEdit*>(impl->Inner.data())) {
    // The line edit's caret width comes from CaretStyle, so it is told of a style change and
    // repainted to pick up the new width.
    QEvent e(QEvent::StyleChange);
    QCoreApplication::sendEvent(l, &e);
    l->update();
  }
  return true;
}

bool ShowCaret(HWND Wnd) {
  TWinControl* c = FindControl(Wnd);
  if (c == nullptr || c->WindowImpl() == nullptr) return false;
  TWindowImpl* impl = c->WindowImpl();
  // Showing a caret that isn't hidden fails, which also keeps the count from falling below zero.
  if (impl->CaretHidden == 0) return false;
  // Other hides are still open, so the call succeeds but the caret stays hidden.
  if (--impl->CaretHidden > 0) return true;
  if (auto* m = qobject_cast<QPlainTextEdit*>(impl->Inner.data())) m->setCursorWidth(1);
  if (auto* l = qobject_cast<QLineEdit*>(impl->Inner.data())) {
    QEvent e(QEvent::StyleChange);
    QCoreApplication::sendEvent(l, &e);
    l->update();
  }
  return true;
}

// ---- memo --------------------------------------------------------------------------

namespace {

// The lines of a memo, read from and written to its text.
class TMemoStrings : public TWideStrings {
public:
  explicit TMemoStrings(TCustomMemo* Memo) : FMemo(Memo) {}
  // No list of lines is stored: each access splits the memo's current text again, so edits by the
  // user show at once, at the cost of a full pass for every call.
  Integer Count() const override { return static_cast<Integer>(Split().size()); }
  WideString Get(Integer Index) const override {
    const auto l = Split();
    if (Index < 0 || Index >= static_cast<Integer>(l.size())) throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
    return l[static_cast<std::size_t>(Index)];
  }
  void Put(Integer Index, const WideString& S) override {
    auto l = Split();
    if (Index < 0 || Index >= static_cast<Integer>(l.size())) throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
    l[static_cast<std::size_t>(Index)] = S;
    Join(l);
  }
  void Insert(Integer Index, const WideString& S) override {
    auto l = Split();
    // An index equal to the number of lines is allowed here and appends; Put and Delete refuse it.
    if (Index < 0 || Index > static_cast<Integer>(l.size())) throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
    l.insert(l.begin() + Index, S);
    Join(l);
  }
  void Delete(Integer Index) override {
    auto l = Split();
    if (Index < 0 || Index >= static_cast<Integer>(l.size())) throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
    l.erase(l.begin() + Index);
    Join(l);
  }
  void Clear() override { FMemo->SetText(WideString()); }

private:
  // A final line break doesn't open another line: "a\r\nb\r\n" is read at 0 and 3, start then
  // reaches the size of 6, and the result is a and b. An empty text has no lines.
  std::vector<WideString> Split() const {
    std::vector<WideString> out;
    const WideString t = FMemo->Text();
    std::size_t start = 0;
    while (start < t.size()) {
      std::size_t end = t.find(u"\r\n", start);
      if (end == WideString::npos) {
        out.push_back(t.substr(start));
        break;
      }
      out.push_back(t.substr(start, end - start));
      start = end + 2;
    }
    return out;
  }
  // Puts breaks between the lines but none after the last one, and hands the whole text to
  // SetText, which does nothing if it is unchanged.
  void Join(const std::vector<WideString>& Lines) {
    WideString t;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
      if (i > 0) t += u"\r\n";
      t += Lines[i];
    }
    FMemo->SetText(t);
  }
  TCustomMemo* FMemo;
};

}  // namespace

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(std::make_unique<TMemoStrings>(this)) {
  FMultiLineEdit = true;
  SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() { Destroying(); }

void TCustomMemo::CreateWindowHandle(const TCreateParams& Params) {
  // Calls TWinControl directly and skips TCustomEdit, whose version would create a QLineEdit.
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new vcl::NativeScroll<QPlainTextEdit>(impl, impl->Outer.data());
  w->setFrameShape(QFrame::NoFrame);
  w->setPlainText(ToMemoText(FEditText));
  w->setReadOnly(ReadOnly());
  // Text wraps at the widget's width only when no horizontal scroll bar is asked for; with such a
  // bar, long lines run on and are scrolled.
  w->setLineWrapMode(FWordWrap && FScrollBars != ssHorizontal && FScrollBars != ssBoth ? QPlainTextEdit::WidgetWidth
                                                                                       : QPlainTextEdit::NoWrap);
  w->setVerticalScrollBarPolicy(FScrollBars == ssVertical || FScrollBars == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                   : Qt::ScrollBarAlwaysOff);
  w->setHorizontalScrollBarPolicy(FScrollBars == ssHorizontal || FScrollBars == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                       : Qt::ScrollBarAlwaysOff);
  w->setTabChangesFocus(!FWantTabs);
  // A memo's caret width is set on the widget itself, so a new widget must be given the hidden
  // state again.
  if (impl->CaretHidden > 0) w->setCursorWidth(0);
  // Connected after the text is loaded, so filling a new window doesn't count as a modification.
  QObject::connect(w, &QPlainTextEdit::textChanged, [this] {
    if (QPlainTextEdit* m = MemoOf(this)) FEditText = FromMemoText(m->toPlainText());
    SetModified(true);
    vcl::Guarded([this] { Change(); });
  });
  QObject::connect(w->verticalScrollBar(), &QScrollBar::valueChanged, [this](int) {
    // Scrolling in the widget is passed on as the Windows message, so that handlers of WM_VSCROLL
    // learn of it.
    vcl::Guarded([this] { Perform(WM_VSCROLL, SB_THUMBPOSITION, 0); });
  });
  vcl::AttachInner(*impl, w);
}

void TCustomMemo::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  RecreateWnd();
}

Integer TCustomMemo::FirstVisibleLine() const {
  // The vertical scroll bar of a QPlainTextEdit counts lines, not pixels, so its value is the
  // first visible line. LineScroll adds to the same value, and Qt keeps the result within the
  // bar's range.
  if (QPlainTextEdit* m = MemoOf(this)) return m->verticalScrollBar()->value();
  return 0;
}

void TCustomMemo::LineScroll(Integer Lines) {
  if (QPlainTextEdit* m = MemoOf(this)) m->verticalScrollBar()->setValue(m->verticalScrollBar()->value() + Lines);
}

TPoint TCustomMemo::CaretPos() const {
  if (QPlainTextEdit* m = MemoOf(this)) {
    const QTextCursor c = m->textCursor();
    // X is the column and Y the paragraph, both from zero; the wrapped rows of one paragraph share
    // the same Y.
    return {c.positionInBlock(), c.blockNumber()};
  }
  return {};
}

void TCustomMemo::DefaultHandler(TMessage& M) {
  if (vcl::RunNativeDefault(M)) return;
  switch (M.Msg) {
    case WM_GETDLGCODE:
      M.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      // Asking for all keys lets Return reach the memo instead of the form's default button.
      if (FWantReturns) M.Result |= DLGC_WANTALLKEYS;
      if (FWantTabs) M.Result |= DLGC_WANTTAB;
      return;
    case EM_LINESCROLL:
      LineScroll(static_cast<Integer>(M.LParam));
      M.Result = 1;
      return;
    case EM_GETFIRSTVISIBLELINE:
      M.Result = FirstVisibleLine();
      return;
    case EM_GETLINECOUNT:
      // An empty memo reports one line: Qt's document has one block even when empty, and the count
      // without a window is raised to 1 to match.
      M.Result = MemoOf(this) != nullptr ? MemoOf(this)->document()->blockCount() : std::max<Integer>(1, FLines->Count());
      return;
    default: break;
  }
  TCustomEdit::DefaultHandler(M);
}

// ---- buttons -----------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  SetParentColor(true);
  // The native button reports its clicks; the mouse-up rule would click twice.
  FControlStyle = FControlStyle - csClickEvents;
}

// Follows the label's rule: "&&" is skipped and the first single "&" decides. "Save && &Close"
// answers to C in either case.
bool TButtonControl::IsAccel(WideChar Ch) const {
  const WideString t = Text();
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != u'&') continue;
    if (t[i + 1] == u'&') {
      ++i;
      continue;
    }
    return WideUpperCase(WideString(1, t[i + 1])) == WideUpperCase(WideString(1, Ch));
  }
  return false;
}

void TButtonControl::WndProc(TMessage& M) {
  if (M.Msg == CM_DIALOGCHAR) {
    // The focus moves before the click, so the control that had it has been left by the time the
    // click is handled.
    if (IsAccel(static_cast<WideChar>(M.WParam)) && CanFocus()) {
      SetFocus();
      Click();
      M.Result = 1;
    }
    return;
  }
  TWinControl::WndProc(M);
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 75, 25); }
TButton::~TButton() { Destroying(); }

void TButton::CreateWindowHandle(const TCreateParams& Params) {
  TButtonControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new vcl::Native<QPushButton>(impl, impl->Outer.data());
  w->setText(ToQString(Text()));
  // Return and Escape are dealt with under CM_DIALOGKEY below; Qt's automatic default button would
  // be a second rule for the same key.
  w->setAutoDefault(false);
  w->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(w, &QPushButton::clicked, [this] { vcl::Guarded([this] { Click(); }); });
  vcl::AttachInner(*impl, w);
}

void TButton::TextChanged() {
  TButtonControl::TextChanged();
  // Without a window nothing needs doing here, because CreateWindowHandle reads Text() when it
  // makes the button.
  if (WindowImpl() != nullptr)
    if (auto* w = qobject_cast<QPushButton*>(WindowImpl()->Inner.data())) w->setText(ToQString(Text()));
}

void TButton::Click() {
  // The form's result is set before the base Click, so whatever that call runs can still change
  // it.
  if (FModalResult != 0)
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::WndProc(TMessage& M) {
  switch (M.Msg) {
    case CM_DIALOGKEY: {
      const Word key = static_cast<Word>(M.WParam);
      TWinControl* focused = vcl::FocusedControl();
      const bool otherButtonFocused = focused != nullptr && focused != this && dynamic_cast<TButton*>(focused) != nullptr;
      // Return goes to the focused button, or to the default button while no other button has the
      // focus. With Cancel focused, Return therefore doesn't press a default OK button.
      const bool active = Focused() || (FDefault && !otherButtonFocused);
      const TShiftState shift = KeyboardStateToShiftState();
      // Escape presses the cancel button wherever the focus is. With Shift, Ctrl or Alt held,
      // neither key counts.
      if (((key == VK_RETURN && active) || (key == VK_ESCAPE && FCancel)) && !shift.Contains(ssShift) &&
          !shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && CanFocus()) {
        Click();
        M.Result = 1;
      }
      return;
    }
    case WM_GETDLGCODE:
      M.Result = DLGC_BUTTON | (FDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      return;
    default: break;
  }
  TButtonControl::WndProc(M);
}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 97, 17); }
TCustomCheckBox::~TCustomCheckBox() { Destroying(); }

void TCustomCheckBox::CreateWindowHandle(const TCreateParams& Params) {
  TButtonControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new vcl::Native<QCheckBox>(impl, impl->Outer.data());
  w->setText(ToQString(Text()));
  w->setTristate(FAllowGrayed);
  w->setCheckState(FState == cbChecked ? Qt::Checked : FState == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  // A right-to-left layout places the box to the right of its text, which is what taLeft asks for.
  if (FAlignment == taLeft) w->setLayoutDirection(Qt::RightToLeft);
  // Qt sends clicked for a click but not for setCheckState, so SetState's own update of the widget
  // doesn't come back through here.
  QObject::connect(w, &QCheckBox::clicked, [this, w] {
    const Qt::CheckState s = w->checkState();
    // The platform has toggled the box; the control takes its state.
    FSyncing = true;
    vcl::Guarded([&] { SetState(s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked); });
    FSyncing = false;
  });
  vcl::AttachInner(*impl, w);
}

void TCustomCheckBox::TextChanged() {
  TButtonControl::TextChanged();
  if (WindowImpl() != nullptr)
    if (auto* w = qobject_cast<QCheckBox*>(WindowImpl()->Inner.data())) w->setText(ToQString(Text()));
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  // Only a real change goes on to Click below, which runs for changes made in code as well as for
  // the user's.
  if (FState == Value) return;
  FState = Value;
  if (!FSyncing && WindowImpl() != nullptr)
    if (auto* w = qobject_cast<QCheckBox*>(WindowImpl()->Inner.data()))
      w->setCheckState(Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  Click();
}

// With grayed allowed the order is unchecked, grayed, checked, unchecked; without it the box goes
// back and forth between unchecked and checked.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 113, 17);
  // An unchecked radio button is no tab stop. SetChecked turns the stop on for the checked one, so
  // Tab enters a group at its current choice.
  FTabStop = false;
}
TRadioButton::~TRadioButton() { Destroying(); }

void TRadioButton::CreateWindowHandle(const TCreateParams& Params) {
  TButtonControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new vcl::Native<QRadioButton>(impl, impl->Outer.data());
  w->setText(ToQString(Text()));
  // Qt's own grouping is off because SetChecked does the work, going by the control's parent.
  w->setAutoExclusive(false);
  w->setChecked(FChecked);
  if (FAlignment == taLeft) w->setLayoutDirection(Qt::RightToLeft);
  QObject::connect(w, &QRadioButton::clicked, [this, w] {
    if (FChecked) {
      w->setChecked(true);  // a checked radio button stays checked
      return;
    }
    vcl::Guarded([this] { SetChecked(true); });
  });
  vcl::AttachInner(*impl, w);
}

void TRadioButton::TextChanged() {
  TButtonControl::TextChanged();
  if (WindowImpl() != nullptr)
    if (auto* w = qobject_cast<QRadioButton*>(WindowImpl()->Inner.data())) w->setText(ToQString(Text()));
}

void TRadioButton::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  SetTabStop(Value);
  if (WindowImpl() != nullptr)
    if (auto* w = qobject_cast<QRadioButton*>(WindowImpl()->Inner.data())) w->setChecked(Value);
  // Unchecking ends here, before the loop and the click. The siblings switched off below therefore
  // neither start loops of their own nor report a click.
  if (!Value) return;
  if (Parent() != nullptr)
    for (Integer i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* r = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); r != nullptr && r != this) r->SetChecked(false);
  Click();
}

// ---- group box -----------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = FControlStyle + csAcceptsControls;
  SetParentColor(true);
  SetBounds(0, 0, 185, 105);
}

// Keeps child controls clear of the caption and the frame. With a text height of 13, a rectangle
// of 0, 0, 185, 105 from the base becomes 2, 15, 183, 103.
void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  Canvas()->SetFont(Font());
  Rect.Top += Canvas()->TextHeight(u"0");
  InflateRect(Rect, -2, -2);
}

void TCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  const Integer h = c->TextHeight(u"0");
  // The frame's top line runs through the middle of the caption: a text height of 13 puts it at 5.
  TRect r{0, h / 2 - 1, Width(), Height()};
  // Two frames of equal size, one pixel apart, give the etched look. The light one is drawn first,
  // so that the shadow covers it where they cross.
  TRect light = r;
  light.Left += 1;
  light.Top += 1;
  c->Brush()->SetColor(clBtnHighlight);
  c->FrameRect(light);
  OffsetRect(light, -1, -1);
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(light);
  const WideString text = Text();
  if (!text.empty()) {
    // The first call only measures and fits tr to the caption, starting 8 pixels in; the second
    // draws into that rectangle.
    TRect tr{8, 0, 0, h};
    c->DrawText(text, tr, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    c->Brush()->SetColor(Color());
    c->DrawText(text, tr, DT_LEFT | DT_SINGLELINE);
  }
}

// ---- list box --------------------------------------------------------------------------

namespace {
// Item heights and owner drawing of the lists of list boxes and combo
// boxes: the control measures and draws each item on its own canvas.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
  // The callables are asked at each measuring and painting, so a change of the control's item
  // height is seen without a new delegate.
  struct Hooks {
    TControl* Control;
    std::function<bool()> OwnerDraw;
    std::function<Integer(Integer)> ItemHeight;
    std::function<void(Integer, TRect, TOwnerDrawState)> Draw;
  };
  OwnerDrawDelegate(Hooks H, QObject* Parent) : QStyledItemDelegate(Parent), FHooks(std::move(H)) {}
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // The height comes from the control rather than from Qt's font; 10 is only a stand-by width
    // for when the view gives none.
    return QSize(Option.rect.width() > 0 ? Option.rect.width() : 10, FHooks.ItemHeight(Index.row()));
  }
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    if (!FHooks.OwnerDraw()) {
      QStyledItemDelegate::paint(P, Option, Index);
      return;
    }
    // A checkable item (a check list box's) keeps its box, drawn by the
    // style where a click toggles it; the owner draws the rest of the row.
    QRect drawn = Option.rect;
    if (Index.flags() & Qt::ItemIsUserCheckable) {
      QStyleOptionViewItem opt = Option;
      initStyleOption(&opt, Index);
      const QWidget* widget = Option.widget;
      QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
      const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
      // QRect::right() is the last pixel inside the box: a box ending at pixel 15 gives a row
      // starting at 18, with two free pixels between.
      drawn.setLeft(box.right() + 3);
      // The owner's drawing starts to the right of this strip, so its background has to be filled
      // here.
      P->fillRect(QRect(Option.rect.left(), Option.rect.top(), drawn.left() - Option.rect.left(),
                        Option.rect.height()),
                  opt.palette.base());
      QStyleOptionViewItem check = opt;
      check.rect = box;
      // Focus and selection are taken out, so the box looks the same on a selected row; the check
      // state then sets exactly one of the three flags.
      check.state = (check.state & ~(QStyle::State_HasFocus | QStyle::State_Selected)) |
                    (opt.checkState == Qt::Checked            ? QStyle::State_On
                     : opt.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                              : QStyle::State_Off);
      style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, P, widget);
    }
    vcl::Surface s;
    s.Painter = P;
    s.Size = P->device() != nullptr ? QSize(P->device()->width(), P->device()->height()) : Option.rect.size();
    // The clip keeps the owner's drawing off the check box and the neighbouring rows.
    s.Clip = QRegion(drawn);
    // The control's canvas is tied to Qt's painter just for this one item. It must be released
    // below, because the painter is valid only during the paint call.
    vcl::BindControlSurface(FHooks.Control, s);
    TOwnerDrawState state;
    if (Option.state & QStyle::State_Selected) state.Include(odSelected);
    if (Option.state & QStyle::State_HasFocus) state.Include(odFocused);
    if (!(Option.state & QStyle::State_Enabled)) state.Include(odDisabled);
    vcl::Guarded([&] { FHooks.Draw(Index.row(), vcl::FromQRect(drawn), state); });
    vcl::UnbindControlSurface(FHooks.Control);
  }

private:
  Hooks FHooks;
};
}  // namespace

namespace {
// The items of list boxes and combo boxes drawn as the class library does
// when nobody draws them: the item's text on the window or selection colour.
void DrawDefaultItem(TCanvas* Canvas, const TWinControl* Control, const TWideStrings& Items, Integer Index,
                     TRect Rect, TOwnerDrawState State) {
  Canvas->Brush()->SetColor(State.Contains(odSelected) ? clHighlight : Control->Color());
  Canvas->FillRect(Rect);
  Canvas->SetFont(Control->Font());
  // Set after SetFont, which would otherwise put the control's own colour back.
  if (State.Contains(odSelected)) Canvas->Font()->SetColor(clHighlightText);
  // An index outside the list, such as -1, gets the background and no text.
  if (Index >= 0 && Index < Items.Count()) Canvas->TextOut(Rect.Left + 2, Rect.Top, Items.Get(Index));
}
}  // namespace

struct TListAccess {
  static void Draw(TCustomListBox* L, Integer I, TRect R, TOwnerDrawState S) { L->DrawItem(I, R, S); }
  static void Measure(TCustomListBox* L, Integer I, Integer& H) { L->MeasureItem(I, H); }
};

namespace {

QListWidget* ListBoxWidgetOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QListWidget*>(C->WindowImpl()->Inner.data()) : nullptr;
}

}  // namespace

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TWideStringList>()), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  FCanvas->Impl()->Control = this;
  // Any change to the items goes through SyncItems, so the widget's rows follow the list and are
  // never edited separately.
  FItems->OnChange = [this](TObject*) { SyncItems(); };
  FTabStop = true;
  FControlStyle = FControlStyle - csClickEvents;
  SetBounds(0, 0, 121, 97);
}

TCustomListBox::~TCustomListBox() {
  Destroying();
  // The items are destroyed after this body has run, so the handler that captures this is removed
  // first.
  FItems->OnChange = nullptr;
}

void TCustomListBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style |= WS_TABSTOP | WS_VSCROLL;
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new vcl::NativeScroll<QListWidget>(impl, impl->Outer.data());
  w->setFrameShape(QFrame::NoFrame);
  w->setItemDelegate(new OwnerDrawDelegate(
      {this, [this] { return FStyle == lbOwnerDrawFixed || FStyle == lbOwnerDrawVariable; },
       [this](Integer Row) {
         // The common height is the starting value; with the variable style MeasureItem may
         // replace it for a single row.
         Integer h = FItemHeight;
         if (FStyle == lbOwnerDrawVariable) TListAccess::Measure(this, Row, h);
         return h;
       },
       [this](Integer Row, TRect R, TOwnerDrawState S) { TListAccess::Draw(this, Row, R, S); }},
      w));
  // With uniform sizes Qt may measure one row and use it for the rest, which would be wrong for
  // rows of varying height.
  w->setUniformItemSizes(FStyle != lbOwnerDrawVariable);
  // Scrolling by item makes the scroll bar's value a row number; TopIndex and SetTopIndex depend
  // on that.
  w->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  w->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vcl::AttachInner(*impl, w);
  // The rows are filled before the signals are connected, so restoring the old state isn't
  // reported as a click or a scroll.
  SyncItems();
  // The user's selection changes click, as the platform's selection notice
  // does; changes made in code or by focusing do not.
  QObject::connect(w, &QListWidget::itemSelectionChanged, [this] {
    if (FSyncing || !vcl::InUserInput()) return;
    FItemIndex = ItemIndex();
    vcl::Guarded([this] { Click(); });
  });
  QObject::connect(w->verticalScrollBar(), &QScrollBar::valueChanged, [this](int V) {
    FTopIndex = V;
    vcl::Guarded([this] { Perform(WM_VSCROLL, SB_THUMBPOSITION, 0); });
  });
}

void TCustomListBox::SyncItems() {
  QListWidget* w = ListBoxWidgetOf(this);
  if (w == nullptr) {
    if (FItemIndex >= FItems->Count()) FItemIndex = -1;
    return;
  }
  // Mutes the selection signal while the rows are rebuilt.
  FSyncing = true;
  // The choice is kept by row number, not by text; a number past the new end becomes -1.
  const int keep = FItemIndex;
  w->clear();
  for (Integer i = 0; i < FItems->Count(); ++i) w->addItem(ToQString(FItems->Get(i)));
  if (keep >= 0 && keep < w->count()) {
    w->setCurrentRow(keep);
    w->item(keep)->setSelected(true);
  } else {
    FItemIndex = -1;
  }
  // The saved flags may be fewer or more than the rows now present, so both limits are checked.
  for (std::size_t i = 0; i < FSelection.size() && static_cast<int>(i) < w->count(); ++i)
    if (FSelection[i]) w->item(static_cast<int>(i))->setSelected(true);
  w->verticalScrollBar()->setValue(FTopIndex);
  FSyncing = false;
}

void TCustomListBox::SaveWindowState() {
  if (QListWidget* w = ListBoxWidgetOf(this)) {
    FItemIndex = ItemIndex();
    FTopIndex = w->verticalScrollBar()->value();
    FSelection.assign(static_cast<std::size_t>(w->count()), false);
    for (int i = 0; i < w->count(); ++i) FSelection[static_cast<std::size_t>(i)] = w->item(i)->isSelected();
  }
}

Integer TCustomListBox::ItemIndex() const {
  if (QListWidget* w = ListBoxWidgetOf(this)) {
    // The focused item of a multi-select list, else the selected one.
    if (FMultiSelect) return w->currentRow();
    const QList<QListWidgetItem*> sel = w->selectedItems();
    // A single-select list can have a current row that isn't selected; it then reports -1.
    return sel.isEmpty() ? -1 : w->row(sel.first());
  }
  return FItemIndex;
}

void TCustomListBox::SetItemIndex(Integer Value) {
  // Any value outside the list means no selection: 5 in a list of three items becomes -1.
  if (Value < -1 || Value >= Count()) Value = -1;
  FItemIndex = Value;
  if (QListWidget* w = ListBoxWidgetOf(this)) {
    FSyncing = true;
    w->setCurrentRow(Value);
    if (Value < 0) w->clearSelection();
    FSyncing = false;
  }
}

void TCustomListBox::SetItemHeight(Integer Value) {
  if (Value <= 0 || Value == FItemHeight) return;
  FItemHeight = Value;
  // Makes the view lay out its rows again and ask the delegate for the new height.
  if (QListWidget* w = ListBoxWidgetOf(this)) w->doItemsLayout();
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  // The selection mode can be changed on a live widget, so the window is kept here, unlike in
  // SetStyle.
  if (QListWidget* w = ListBoxWidgetOf(this))
    w->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TCustomListBox::Selected(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  if (QListWidget* w = ListBoxWidgetOf(this)) return w->item(Index)->isSelected();
  // Without a window the saved flag answers; a row with no flag counts as selected if it is the
  // item index.
  return static_cast<std::size_t>(Index) < FSelection.size() ? static_cast<bool>(FSelection[static_cast<std::size_t>(Index)])
                                                             : Index == FItemIndex;
}

void TCustomListBox::SetSelected(Integer Index, bool Value) {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  // The flags are grown to the number of items first, so that the index just checked is also valid
  // for them; new entries are unselected.
  if (FSelection.size() < static_cast<std::size_t>(Count())) FSelection.resize(static_cast<std::size_t>(Count()), false);
  FSelection[static_cast<std::size_t>(Index)] = Value;
  if (QListWidget* w = ListBoxWidgetOf(this)) {
    FSyncing = true;
    if (!FMultiSelect && Value) w->setCurrentRow(Index);
    w->item(Index)->setSelected(Value);
    FSyncing = false;
  }
}

Integer TCustomListBox::SelCount() const {
  Integer n = 0;
  for (Integer i = 0; i < Count(); ++i)
    if (Selected(i)) ++n;
  return n;
}

Integer TCustomListBox::TopIndex() const {
  if (QListWidget* w = ListBoxWidgetOf(this)) return w->verticalScrollBar()->value();
  return FTopIndex;
}

void TCustomListBox::SetTopIndex(Integer Value) {
  FTopIndex = std::max(0, Value);
  if (QListWidget* w = ListBoxWidgetOf(this)) w->verticalScrollBar()->setValue(FTopIndex);
}

bool TCustomListBox::Sorted() const { return FItems->Sorted(); }
void TCustomListBox::SetSorted(bool Value) { FItems->SetSorted(Value); }

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

Integer TCustomListBox::ItemAtPos(TPoint Pos, bool Existing) const {
  if (QListWidget* w = ListBoxWidgetOf(this)) {
    const QModelIndex i = w->indexAt(QPoint(Pos.X, Pos.Y));
    if (i.isValid()) return i.row();
    return Existing ? -1 : Count();
  }
  // With rows 16 high and a top index of 3, a Y of 40 gives 40 / 16 + 3 = row 5.
  const Integer row = FItemHeight > 0 ? Pos.Y / FItemHeight + FTopIndex : -1;
  if (row >= 0 && row < Count()) return row;
  // With Existing false, a point on no row yields the item count, which is the index for
  // appending.
  return Existing ? -1 : Count();
}

TRect TCustomListBox::ItemRect(Integer Index) const {
  if (QListWidget* w = ListBoxWidgetOf(this)) {
    if (Index >= 0 && Index < w->count()) return vcl::FromQRect(w->visualItemRect(w->item(Index)));
    return {};
  }
  // The counterpart of the sum in ItemAtPos: row 5 with a top index of 3 and a height of 16 starts
  // at 32.
  return Bounds(0, (Index - FTopIndex) * FItemHeight, ClientWidth(), FItemHeight);
}

void TCustomListBox::Clear() { FItems->Clear(); }

// A handler replaces the default drawing entirely, background included.
void TCustomListBox::DrawItem(Integer Index, TRect Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  DrawDefaultItem(FCanvas.get(), this, *FItems, Index, Rect, State);
}

// Height arrives holding the common item height and stays so when there is no handler.
void TCustomListBox::MeasureItem(Integer Index, Integer& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TCustomListBox::DefaultHandler(TMessage& M) {
  if (vcl::RunNativeDefault(M)) return;
  if (M.Msg == WM_GETDLGCODE) {
    // Asking for the arrow keys keeps dialog navigation from taking them to move between controls.
    M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TWinControl::DefaultHandler(M);
}

// ---- combo box ---------------------------------------------------------------------

struct TComboAccess {
  static void DropDown(TCustomComboBox* C) { C->DropDown(); }
  static void CloseUp(TCustomComboBox* C) { C->CloseUp(); }
  static void Draw(TCustomComboBox* C, Integer I, TRect R, TOwnerDrawState S) { C->DrawItem(I, R, S); }
  static void Measure(TCustomComboBox* C, Integer I, Integer& H) { C->MeasureItem(I, H); }
};

namespace {


class ComboWidget : public vcl::Native<QComboBox> {
public:
  ComboWidget(TWindowImpl* Impl, TCustomComboBox* Combo, QWidget* Parent)
      : vcl::Native<QComboBox>(Impl, Parent), FCombo(Combo) {}
  void showPopup() override {
    // The event comes before the list opens, so a handler can still fill the items. The closing
    // event comes after the list is hidden, and both are skipped once the combo box is being
    // destroyed.
    if (!vcl::Dying(FCombo)) vcl::Guarded([this] { TComboAccess::DropDown(FCombo); });
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (!vcl::Dying(FCombo)) vcl::Guarded([this] { TComboAccess::CloseUp(FCombo); });
  }

private:
  TCustomComboBox* FCombo;
};

QComboBox* ComboOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QComboBox*>(C->WindowImpl()->Inner.data()) : nullptr;
}

}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TWideStringList>()), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  FCanvas->Impl()->Control = this;
  FItems->OnChange = [this](TObject*) { SyncItems(); };
  FTabStop = true;
  FControlStyle = FControlStyle - csClickEvents - csSetCaption;
  SetBounds(0, 0, 145, 21);
}

TCustomComboBox::~TCustomComboBox() {
  Destroying();
  FItems->OnChange = nullptr;
}

void TCustomComboBox::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new ComboWidget(impl, this, impl->Outer.data());
  w->setEditable(FStyle == csDropDown || FStyle == csSimple);
  w->setMaxVisibleItems(FDropDownCount);
  // Qt would otherwise add typed text to its list on Return, and the widget's rows would no longer
  // match FItems.
  w->setInsertPolicy(QComboBox::NoInsert);
  if (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)
    w->setItemDelegate(new OwnerDrawDelegate({this, [] { return true; },
                                              [this](Integer Row) {
                                                Integer h = FItemHeight;
                                                if (FStyle == csOwnerDrawVariable) TComboAccess::Measure(this, Row, h);
                                                return h;
                                              },
                                              [this](Integer Row, TRect R, TOwnerDrawState S) {
                                                TComboAccess::Draw(this, Row, R, S);
                                              }},
                                             w));
  vcl::AttachInner(*impl, w);
  SyncItems();
  if (w->isEditable() && w->lineEdit() != nullptr) {
    // The line edit is a widget of its own inside the combo box; the property carries the
    // control's handle on it.
    w->lineEdit()->setProperty("vclHandle", QVariant::fromValue<qulonglong>(impl->Handle));
    if (FMaxLength > 0) w->lineEdit()->setMaxLength(FMaxLength);
    // Sent for the user's typing but not for text set in code, so SetText and SyncItems don't
    // cause a Change from here.
    QObject::connect(w->lineEdit(), &QLineEdit::textEdited, [this](const QString& T) {
      FComboText = FromQString(T);
      vcl::Guarded([this] { Change(); });
    });
  }
  // Sent when the user picks an item, even the one already current. Index and text are stored
  // first, so the Select and Change handlers see the new choice.
  QObject::connect(w, qOverload<int>(&QComboBox::activated), [this](int Index) {
    FItemIndex = Index;
    if (QComboBox* c = ComboOf(this)) FComboText = FromQString(c->currentText());
    vcl::Guarded([this] {
      Select();
      Change();
    });
  });
}

void TCustomComboBox::SyncItems() {
  QComboBox* w = ComboOf(this);
  if (w == nullptr) return;
  FSyncing = true;
  w->clear();
  for (Integer i = 0; i < FItems->Count(); ++i) w->addItem(ToQString(FItems->Get(i)));
  if (FItemIndex >= FItems->Count()) FItemIndex = -1;
  w->setCurrentIndex(FItemIndex);
  // Clearing and refilling the list also alters the edit line, so the text is put back from
  // FComboText last.
  if (w->isEditable()) w->setEditText(ToQString(FComboText));
  FSyncing = false;
}

void TCustomComboBox::SaveWindowState() {
  if (QComboBox* w = ComboOf(this)) {
    FItemIndex = w->currentIndex();
    FComboText = FromQString(w->currentText());
  }
}

Integer TCustomComboBox::ItemIndex() const {
  if (QComboBox* w = ComboOf(this)) {
    // Qt keeps the index while the user types over the text. After picking "Red" and shortening it
    // to "Re", the text is no longer that item's, and the result is -1.
    if (w->isEditable() && w->currentIndex() >= 0 && w->currentText() != w->itemText(w->currentIndex())) return -1;
    return w->currentIndex();
  }
  return FItemIndex;
}

void TCustomComboBox::SetItemIndex(Integer Value) {
  if (Value < -1 || Value >= FItems->Count()) Value = -1;
  FItemIndex = Value;
  // The text follows the index, so an index of -1 also empties it.
  FComboText = Value >= 0 ? FItems->Get(Value) : WideString();
  if (QComboBox* w = ComboOf(this)) {
    FSyncing = true;
    w->setCurrentIndex(Value);
    if (w->isEditable()) w->setEditText(ToQString(FComboText));
    FSyncing = false;
  }
}

WideString TCustomComboBox::Text() const {
  if (QComboBox* w = ComboOf(this)) return FromQString(w->currentText());
  return FComboText;
}

void TCustomComboBox::SetText(const WideString& Value) {
  FComboText = Value;
  const Integer i = FItems->IndexOf(Value);
  if (QComboBox* w = ComboOf(this)) {
    FSyncing = true;
    // Changing the index rewrites the edit line, so the wanted text is set after it. When no item
    // matches, the index is -1 and an editable box still shows the text.
    w->setCurrentIndex(i);
    if (w->isEditable()) w->setEditText(ToQString(Value));
    FSyncing = false;
  }
  FItemIndex = i;
  // Through the virtual, so that a combo box of a subclass sees text set in
  // code.
  TextChanged();
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  RecreateWnd();
}

void TCustomComboBox::SetDropDownCount(Integer Value) {
  FDropDownCount = Value;
  if (QComboBox* w = ComboOf(this)) w->setMaxVisibleItems(Value);
}

bool TCustomComboBox::Sorted() const { return FItems->Sorted(); }
void TCustomComboBox::SetSorted(bool Value) { FItems->SetSorted(Value); }

void TCustomComboBox::SetMaxLength(Integer Value) {
  FMaxLength = Value;
  if (QComboBox* w = ComboOf(this))
    if (w->lineEdit() != nullptr) w->lineEdit()->setMaxLength(Value > 0 ? Value : 32767);
}

bool TCustomComboBox::DroppedDown() const {
  // The state is read from the popup's list itself, so it is right however the popup was opened or
  // closed.
  if (QComboBox* w = ComboOf(this)) return w->view() != nullptr && w->view()->isVisible();
  return false;
}

void TCustomComboBox::SetDroppedDown(bool Value) {
  if (QComboBox* w = ComboOf(this)) {
    if (Value)
      w->showPopup();
    else
      w->hidePopup();
  }
}

void TCustomComboBox::SelectAll() {
  if (QComboBox* w = ComboOf(this))
    if (w->lineEdit() != nullptr) w->lineEdit()->selectAll();
}

void TCustomComboBox::Clear() {
  // Emptying the list refills the widget through SyncItems. SetItemIndex then resets index and
  // text, and SetText adds the TextChanged call.
  FItems->Clear();
  SetItemIndex(-1);
  SetText(WideString());
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}
void TCustomComboBox::Select() {
  if (OnSelect) OnSelect(this);
}
void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}
void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::DrawItem(Integer Index, TRect Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  DrawDefaultItem(FCanvas.get(), this, *FItems, Index, Rect, State);
}

void TCustomComboBox::MeasureItem(Integer Index, Integer& Height) {
  // As with the list box, the caller's starting height stands when there is no handler.
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TCustomComboBox::DefaultHandler(TMessage& M) {
  if (vcl::RunNativeDefault(M)) return;
  if (M.Msg == WM_GETDLGCODE) {
    M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TWinControl::DefaultHandler(M);
}
