/*
 * Drives controls by building Qt events and sending them straight to the receiving widget, so an
 * input call returns only after its events have been handled. Points travel from the control's
 * client area to the screen and from there into the widget, which lets a control drawn on its
 * parent be addressed like one with a window. The mouse calls share the pressed widget and the
 * held buttons, so a press needs its matching release before unrelated input follows. Begin goes
 * before a test's input and End after it; both reset the pop-up handler and the last menu.
 */
#include "platform/vcl/TestSupport.h"

#include <QApplication>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QHelpEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Private.h"

namespace VclTest {

namespace {
bool gActive = false;
// A QPointer turns null when its widget is destroyed, for instance by the press itself; later
// moves then fall back to the widget of the control they name.
QPointer<QWidget> gPressed;
Qt::MouseButtons gHeld;
std::function<TMenuItem*(TPopupMenu*)> gPopupAnswer;
TPopupMenu* gLastPopup = nullptr;

Qt::KeyboardModifiers Mods(TShiftState S) {
  Qt::KeyboardModifiers m;
  if (S.Contains(ssShift)) m |= Qt::ShiftModifier;
  if (S.Contains(ssCtrl)) m |= Qt::ControlModifier;
  if (S.Contains(ssAlt)) m |= Qt::AltModifier;
  return m;
}

Qt::MouseButton QtButton(TMouseButton B) {
  return B == mbRight ? Qt::RightButton : B == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

// The widget that receives mouse input at a control's client point.
QWidget* MouseWidget(TControl* C) {
  vcl::CreatePendingHandles();
  TWinControl* host = dynamic_cast<TWinControl*>(C);
  // A control without a window of its own gets its input through its parent's widget; with no
  // parent either there is no receiver.
  if (host == nullptr) host = C->Parent();
  if (host == nullptr) return nullptr;
  host->HandleNeeded();
  TWindowImpl* impl = host->WindowImpl();
  if (impl == nullptr) return nullptr;
  QWidget* w = impl->ClientWidget();
  // A scroll area takes mouse input through its viewport and does not act on mouse events sent to
  // the area itself.
  if (auto* sa = qobject_cast<QAbstractScrollArea*>(w)) w = sa->viewport();
  return w;
}

// The widget that has the keyboard when the control has the focus (a combo
// box itself, which hands the keys to its edit part, as on the screen).
QWidget* KeyWidget(TWinControl* C) {
  vcl::CreatePendingHandles();
  C->HandleNeeded();
  return C->WindowImpl()->ClientWidget();
}

// Qt counts the button in the held set during its press and no longer during its release, so
// callers update gHeld before they call this.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint Global, Qt::MouseButton Button, Qt::KeyboardModifiers M) {
  if (W == nullptr) return;
  const QPointF local = W->mapFromGlobal(QPointF(Global));
  QMouseEvent e(Type, local, QPointF(Global), Button, gHeld, M);
  QCoreApplication::sendEvent(W, &e);
}

QPoint GlobalOf(TControl* C, Integer X, Integer Y) {
  const TPoint p = C->ClientToScreen({X, Y});
  return QPoint(p.X, p.Y);
}
}  // namespace

void Begin() {
  vcl::EnsureApplication();
  gActive = true;
  vcl::UseTestClock(true);
  vcl::SetTestAnswering(true);
  gPopupAnswer = nullptr;
  gLastPopup = nullptr;
}

// Answers still queued for file, colour, font and print dialogs are dropped here, so one test's
// leftovers cannot answer a dialog of the next.
void End() {
  if (Application != nullptr) Application->CancelHint();
  vcl::SetTestAnswering(false);
  vcl::ClearFileDialogAnswers();
  vcl::ClearColorAndFontDialogAnswers();
  vcl::ClearPrintDialogAnswers();
  vcl::UseTestClock(false);
  gPopupAnswer = nullptr;
  gLastPopup = nullptr;
  gActive = false;
}

bool Active() { return gActive; }

void RunPostedMessages() { Application->ProcessMessages(); }

void AdvanceClock(Cardinal Ms) {
  vcl::AdvanceTestClock(Ms);
  vcl::FlushPosted();
}

void MouseDown(TControl* Control, Integer X, Integer Y, TMouseButton Button, TShiftState Shift) {
  QWidget* w = MouseWidget(Control);
  // Both are recorded before the press is sent, because its handler may run a nested loop in which
  // further moves or the release arrive.
  gPressed = w;
  gHeld |= QtButton(Button);
  SendMouse(w, QEvent::MouseButtonPress, GlobalOf(Control, X, Y), QtButton(Button), Mods(Shift));
}

void MouseMove(TControl* Control, Integer X, Integer Y, TShiftState Shift) {
  // While a button is down, Control only supplies the point and the pressed widget receives the
  // move, so local coordinates may be negative or beyond its size.
  QWidget* w = gPressed ? gPressed.data() : MouseWidget(Control);
  SendMouse(w, QEvent::MouseMove, GlobalOf(Control, X, Y), Qt::NoButton, Mods(Shift));
}

void MouseUp(TControl* Control, Integer X, Integer Y, TMouseButton Button, TShiftState Shift) {
  // The receiver is chosen before gPressed is cleared below, so the release still reaches the
  // widget that got the press.
  QWidget* w = gPressed ? gPressed.data() : MouseWidget(Control);
  gHeld &= ~QtButton(Button);
  // Once the last button is up nothing is pressed, also while the release
  // is being delivered: a modal window it opens runs its loop from inside
  // it, and the clicks a test gives there go where they point.
  if (gHeld == Qt::NoButton) gPressed = nullptr;
  SendMouse(w, QEvent::MouseButtonRelease, GlobalOf(Control, X, Y), QtButton(Button), Mods(Shift));
}

void Click(TControl* Control, Integer X, Integer Y, TMouseButton Button, TShiftState Shift) {
  MouseMove(Control, X, Y, Shift);
  MouseDown(Control, X, Y, Button, Shift);
  MouseUp(Control, X, Y, Button, Shift);
}

// Qt delivers press, release, double-click, release: the double-click event replaces the second
// press. The pressed state is therefore set here by hand, and MouseUp clears it again.
void DoubleClick(TControl* Control, Integer X, Integer Y) {
  Click(Control, X, Y);
  QWidget* w = MouseWidget(Control);
  gPressed = w;
  gHeld |= Qt::LeftButton;
  SendMouse(w, QEvent::MouseButtonDblClick, GlobalOf(Control, X, Y), Qt::LeftButton, {});
  MouseUp(Control, X, Y);
}

void Drag(TControl* From, TPoint FromPoint, TControl* To, TPoint ToPoint, Integer Steps) {
  MouseMove(From, FromPoint.X, FromPoint.Y);
  MouseDown(From, FromPoint.X, FromPoint.Y);
  // Both ends are fixed on the screen before the first move, so the path stays put if the drag
  // shifts a control; the release works out its point afresh.
  const QPoint a = GlobalOf(From, FromPoint.X, FromPoint.Y);
  const QPoint b = GlobalOf(To, ToPoint.X, ToPoint.Y);
  // At least one step avoids a division by zero and ensures a move onto the target before the
  // release.
  Steps = std::max(1, Steps);
  for (Integer i = 1; i <= Steps; ++i) {
    // Multiplying before dividing makes the last step land exactly on b: from x 10 to 50 in 4
    // steps the moves go to 20, 30, 40 and 50.
    const QPoint p = a + (b - a) * i / Steps;
    SendMouse(gPressed ? gPressed.data() : MouseWidget(From), QEvent::MouseMove, p, Qt::NoButton, {});
  }
  MouseUp(To, ToPoint.X, ToPoint.Y);
}

void Wheel(TControl* Control, Integer X, Integer Y, Integer Delta, TShiftState Shift) {
  QWidget* w = MouseWidget(Control);
  if (w == nullptr) return;
  const QPoint g = GlobalOf(Control, X, Y);
  // The turn is carried by the angle delta alone; the pixel delta stays null.
  QWheelEvent e(w->mapFromGlobal(QPointF(g)), QPointF(g), QPoint(), QPoint(0, Delta), gHeld, Mods(Shift),
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

bool DropExternal(TCustomForm* Form, Integer X, Integer Y, const TExternalDropData& Data) {
  QWidget* w = MouseWidget(Form);
  if (w == nullptr) return false;
  QMimeData mime;
  if (Data.HasText) mime.setText(QString::fromStdU16String(Data.Text));
  if (Data.HasURL) {
    mime.setUrls({QUrl(QString::fromStdU16String(Data.URL))});
    // This format holds the address, a line feed and the title as UTF-16, hence two bytes per
    // unit: "a", line feed, "b" is 3 units and 6 bytes.
    const QString moz = QString::fromStdU16String(Data.URL) + QLatin1Char('\n') + QString::fromStdU16String(Data.Title);
    mime.setData(QStringLiteral("text/x-moz-url"),
                 QByteArray(reinterpret_cast<const char*>(moz.utf16()), static_cast<int>(moz.size() * 2)));
  }
  const QPoint at = w->mapFromGlobal(GlobalOf(Form, X, Y));
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &enter);
  // A refused enter ends the drag, so the form sees no drop event.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

bool DropDataOn(TControl* Control, Integer X, Integer Y, const std::vector<std::pair<AnsiString, std::string>>& Formats,
                const std::vector<WideString>& Urls) {
  QWidget* w = MouseWidget(Control);
  if (w == nullptr) return false;
  QMimeData mime;
  for (const auto& [type, bytes] : Formats)
    mime.setData(QString::fromStdString(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Setting the addresses replaces any text/uri-list given in Formats; skipping an empty list
  // leaves those bytes as they are.
  if (!Urls.empty()) {
    QList<QUrl> urls;
    for (const WideString& u : Urls) {
      const QString s = QString::fromStdU16String(u);
      // A path must not be parsed as an address: in "/tmp/a#1" the part after "#" would become a
      // fragment instead of part of the file name.
      urls.push_back(s.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(s) : QUrl(s));
    }
    mime.setUrls(urls);
  }
  const QPoint at = w->mapFromGlobal(GlobalOf(Control, X, Y));
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(at, actions, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &enter);
  if (!enter.isAccepted()) return false;
  // A control may accept the enter yet refuse this point, so the move is asked too and either
  // refusal prevents the drop.
  QDragMoveEvent move(at, actions, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(at), actions, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

namespace {
QString KeyText(Word Key, TShiftState Shift) {
  if (Key >= 'A' && Key <= 'Z') {
    // Ctrl turns a letter into its control character, C giving 67 - 65 + 1 = 3, and is tested
    // first so that Ctrl+Shift gives the same. Without Ctrl, adding 32 makes the lower-case
    // letter, 65 becoming 97.
    if (Shift.Contains(ssCtrl)) return QString(QChar(static_cast<char16_t>(Key - 'A' + 1)));
    return Shift.Contains(ssShift) ? QString(QChar(Key)) : QString(QChar(Key + 32));
  }
  if (Key >= '0' && Key <= '9') return QString(QChar(Key));
  switch (Key) {
    case VK_RETURN: return QStringLiteral("\r");
    case VK_TAB: return QStringLiteral("\t");
    case VK_ESCAPE: return QString(QChar(0x1B));
    case VK_BACK: return QString(QChar(0x08));
    case VK_SPACE: return QStringLiteral(" ");
    default: return QString();
  }
}

void SendKey(QWidget* W, int QtKey, Qt::KeyboardModifiers M, const QString& Text) {
  QKeyEvent down(QEvent::KeyPress, QtKey, M, Text);
  QCoreApplication::sendEvent(W, &down);
  QKeyEvent up(QEvent::KeyRelease, QtKey, M, Text);
  QCoreApplication::sendEvent(W, &up);
}
}  // namespace

void Key(TWinControl* Control, Word VirtualKey, TShiftState Shift) {
  QWidget* w = KeyWidget(Control);
  if (w == nullptr) return;
  int qk = vcl::QtKeyFromVirtualKey(VirtualKey);
  // Qt reports Shift+Tab as a key of its own, with the Shift modifier still set.
  if (VirtualKey == VK_TAB && Shift.Contains(ssShift)) qk = Qt::Key_Backtab;
  Qt::KeyboardModifiers m = Mods(Shift);
  // The numeric keypad's keys come with the keypad flag, as the platform sends them.
  if (VirtualKey >= VK_NUMPAD0 && VirtualKey <= VK_DIVIDE) m |= Qt::KeypadModifier;
  SendKey(w, qk, m, KeyText(VirtualKey, Shift));
}

void TypeText(TWinControl* Control, const WideString& Text) {
  QWidget* w = KeyWidget(Control);
  if (w == nullptr) return;
  for (char16_t ch : Text) {
    // A character without a case below goes out as an unknown key that still carries its text,
    // which is what edits insert. The loop runs over UTF-16 units, so a character outside the
    // basic plane is sent as two keys.
    int qk = Qt::Key_unknown;
    Qt::KeyboardModifiers m;
    if (ch >= u'a' && ch <= u'z') qk = Qt::Key_A + (ch - u'a');
    if (ch >= u'A' && ch <= u'Z') {
      qk = Qt::Key_A + (ch - u'A');
      m = Qt::ShiftModifier;
    }
    if (ch >= u'0' && ch <= u'9') qk = Qt::Key_0 + (ch - u'0');
    if (ch == u' ') qk = Qt::Key_Space;
    // Each of the two counts as Enter, so a "\r\n" pair presses it twice.
    if (ch == u'\r' || ch == u'\n') {
      qk = Qt::Key_Return;
      ch = u'\r';
    }
    if (ch == u'\t') qk = Qt::Key_Tab;
    SendKey(w, qk, m, QString(QChar(ch)));
  }
}

void AnswerModal(std::function<void(TCustomForm*)> Answer) { vcl::PushModalAnswer(std::move(Answer)); }
Integer UnansweredModals() { return vcl::UnansweredModals(); }
void AnswerFileDialog(std::function<void(TFileDialogView&)> Answer) { vcl::PushFileDialogAnswer(std::move(Answer)); }

void AnswerPopups(std::function<TMenuItem*(TPopupMenu*)> Answer) { gPopupAnswer = std::move(Answer); }
TPopupMenu* LastPopup() { return gLastPopup; }

TMenuItem* AnswerPopup(TPopupMenu* Menu) {
  // Recorded before the handler runs, so LastPopup already names this menu inside it, and also
  // when no handler is set. The pointer does not own the menu.
  gLastPopup = Menu;
  return gPopupAnswer ? gPopupAnswer(Menu) : nullptr;
}

bool Grab(TControl* Control, TBitmap& Out) {
  // Waiting messages are delivered first, so the picture shows the state they lead to.
  RunPostedMessages();
  QPixmap pm;
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    w->HandleNeeded();
    if (w->WindowImpl() == nullptr || !w->WindowImpl()->Outer) return false;
    pm = w->WindowImpl()->Outer->grab();
  } else {
    TWinControl* p = Control->Parent();
    if (p == nullptr) return false;
    p->HandleNeeded();
    QWidget* host = p->WindowImpl()->Outer;
    const int b = p->WindowImpl()->Border;
    // A control without a window is cut out of its parent's picture. Left and Top count from the
    // client area, which starts Border pixels inside the outer widget: with a border of 2, Left 10
    // is found at 12.
    pm = host->grab(QRect(b + Control->Left(), b + Control->Top(), Control->Width(), Control->Height()));
  }
  if (pm.isNull()) return false;
  Out.SetPixelFormat(pf32bit);
  // The pixmap counts device pixels, so at a screen scale of 2 a control 100 wide gives a bitmap
  // 200 wide. Out is untouched on the failing paths above.
  Out.SetSize(pm.width(), pm.height());
  Out.Canvas()->Flush();
  Out.Impl()->Image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
  return true;
}

bool GrabPng(TControl* Control, const AnsiString& FileName) {
  TBitmap b;
  if (!Grab(Control, b)) return false;
  // False here means the file could not be written, which the caller cannot tell from a control
  // without a picture.
  return b.Impl()->Image.save(QString::fromUtf8(FileName.c_str()), "PNG");
}

WideString ShownHint() { return Application->ShownHint(); }

WideString ToolTipAt(TControl* Control, Integer X, Integer Y) {
  QWidget* w = MouseWidget(Control);
  if (w == nullptr) return {};
  // Qt hides a tip only after a delay; the test wants it gone at once.
  const auto hideTip = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("qtooltip_label")) top->hide();
  };
  // A tip left from an earlier call would otherwise be read below as this control's own.
  hideTip();
  const QPoint g = GlobalOf(Control, X, Y);
  QHelpEvent e(QEvent::ToolTip, w->mapFromGlobal(g), g);
  QCoreApplication::sendEvent(w, &e);
  // The text has to be taken while the tip is still visible, before it is hidden again.
  const WideString text = QToolTip::isVisible() ? QToolTip::text().toStdU16String() : WideString();
  hideTip();
  return text;
}

}  // namespace VclTest
