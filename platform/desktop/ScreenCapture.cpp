/*
 * Lets the user drag a rectangle on a still picture of the primary screen and returns that part as
 * PNG bytes. CaptureScreenArea takes the picture, shows it in an overlay and waits in a nested
 * event loop until the overlay's Finish stores the rectangle and ends the loop. False with an
 * empty Reason means that nothing was chosen; a failure fills Reason.
 */
#include "platform/desktop/ScreenCapture.h"

#include <QBuffer>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

std::function<void()>& ShownHook() {
  static std::function<void()> hook;
  return hook;
}

// The still picture of the screen the rectangle is dragged on.
class TCaptureOverlay : public QWidget {
public:
  explicit TCaptureOverlay(const QPixmap& Desktop)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
        FDesktop(Desktop) {
    // The overlay is a local variable of CaptureScreenArea, so Qt must not delete it on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
  }
  QRect Chosen;
  bool Done = false;
  QEventLoop* Loop = nullptr;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(0, 0, FDesktop);
    if (FDragging) {
      p.setPen(QPen(Qt::red, 1, Qt::DashLine));
      p.drawRect(QRect(FStart, FEnd).normalized());
    }
  }
  void mousePressEvent(QMouseEvent* E) override {
    if (E->button() != Qt::LeftButton) return;
    FDragging = true;
    FStart = FEnd = E->position().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* E) override {
    if (!FDragging) return;
    FEnd = E->position().toPoint();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* E) override {
    if (!FDragging || E->button() != Qt::LeftButton) return;
    FEnd = E->position().toPoint();
    // The corners the pointer passed over, both included.
    const QRect r = QRect(FStart, FEnd).normalized();
    // A plain click gives a 1 by 1 rectangle and counts as a cancel, as does a drag one pixel wide
    // or high. From (10,10) to (12,11) is 3 by 2 and is taken.
    Finish(r.width() > 1 && r.height() > 1 ? r : QRect());
  }
  void keyPressEvent(QKeyEvent* E) override {
    if (E->key() == Qt::Key_Escape) Finish(QRect());
  }

private:
  // The one way out for both a finished drag and Escape; an empty rectangle means cancelled.
  void Finish(const QRect& R) {
    Chosen = R;
    Done = true;
    if (Loop != nullptr) Loop->quit();
  }
  QPixmap FDesktop;
  bool FDragging = false;
  QPoint FStart, FEnd;
};

}  // namespace

void SetScreenCaptureShownHook(std::function<void()> Hook) { ShownHook() = std::move(Hook); }

bool CaptureScreenArea(AnsiString& Png, WideString& Reason) {
  Png.clear();
  Reason.clear();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (QGuiApplication::platformName() != QLatin1String("xcb") || screen == nullptr) {
    Reason = u"The screen cannot be captured here.";
    return false;
  }
  // The picture is taken first, so the overlay itself is never in it.
  const QPixmap desktop = screen->grabWindow(0);
  if (desktop.isNull()) {
    Reason = u"The screen cannot be captured here.";
    return false;
  }
  TCaptureOverlay overlay(desktop);
  overlay.setGeometry(screen->geometry());
  QEventLoop loop;
  overlay.Loop = &loop;
  overlay.show();
  overlay.raise();
  overlay.activateWindow();
  overlay.grabMouse();
  overlay.grabKeyboard();
  QGuiApplication::sync();
  if (ShownHook()) ShownHook()();
  // The hook may already have finished the drag. A quit before exec has no effect, so entering the
  // loop then would wait for an end that has already come.
  if (!overlay.Done) loop.exec();
  overlay.releaseMouse();
  overlay.releaseKeyboard();
  overlay.hide();
  if (overlay.Chosen.isEmpty()) return false;
  const QImage part = desktop.copy(overlay.Chosen).toImage();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // PNG loses nothing at any quality; 0 asks for the strongest compression.
  if (!part.save(&buffer, "PNG", 0)) {
    Reason = u"The captured area could not be stored.";
    return false;
  }
  Png.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}
