/*
 * Offers what another program drags over the registered controls to one owner, through an event
 * filter on their Qt widgets. Each enter, move or drop event refills the owner's files, picture,
 * text and address from the mime data, then asks OnAcceptFormat, and after a yes raises OnDragOver
 * or OnDrop with the point in the control's client coordinates. A leave or a drop empties that
 * data again, so handlers must copy what they want to keep. Register and Unregister attach and
 * detach the filter, and Notification forgets a control that is destroyed.
 */
#include "platform/vcl/DropTarget.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// The widgets that receive a control's drops: its client widget and, for a
// scrolled native control, the viewport, which Qt hands the events to.
std::vector<QWidget*> DropWidgets(TWinControl* Control) {
  std::vector<QWidget*> widgets;
  TWindowImpl* impl = Control->WindowImpl();
  // Without a window there are no widgets, which is why Register makes the handle before it asks.
  if (impl == nullptr) return widgets;
  for (QWidget* w : {impl->Outer.data(), impl->Inner.data()}) {
    if (w == nullptr) continue;
    widgets.push_back(w);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) widgets.push_back(area->viewport());
  }
  return widgets;
}

}  // namespace

// Watches the widgets of all registered controls and writes what it reads straight into the
// owner's private fields.
class TDropFilter : public QObject {
public:
  explicit TDropFilter(TDropComboTarget& Owner) : FOwner(Owner) {}

  bool eventFilter(QObject* Watched, QEvent* E) override {
    const QEvent::Type type = E->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop && type != QEvent::DragLeave)
      return false;
    auto* widget = qobject_cast<QWidget*>(Watched);
    TWinControl* target = widget != nullptr ? vcl::ControlOfWidget(widget) : nullptr;
    // Returning false hands the event on, so a widget of an unregistered control keeps its usual
    // handling.
    if (target == nullptr || std::find(FOwner.FTargets.begin(), FOwner.FTargets.end(), target) == FOwner.FTargets.end())
      return false;
    // Must come before the cast below: a leave event is no QDropEvent and carries no data, while
    // enter and move events derive from it.
    if (type == QEvent::DragLeave) {
      Clear();
      return true;
    }
    auto* drop = static_cast<QDropEvent*>(E);
    Read(drop->mimeData());
    bool accept = false;
    if (FOwner.OnAcceptFormat) vcl::Guarded([&] { FOwner.OnAcceptFormat(FOwner, target, accept); });
    // Without a handler, accept stays false and the drag is refused. The event still counts as
    // handled, so the widget's own drop code never sees it.
    if (!accept) {
      drop->ignore();
      if (type == QEvent::Drop) Clear();
      return true;
    }
    // The position is relative to the watched widget, which may be a viewport, so it goes through
    // screen coordinates to reach the control's client area.
    const QPoint global = widget->mapToGlobal(drop->position().toPoint());
    const TPoint point = target->ScreenToClient({global.x(), global.y()});
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
      if (FOwner.OnDrop) vcl::Guarded([&] { FOwner.OnDrop(FOwner, target, point); });
      Clear();
    } else if (FOwner.OnDragOver) {
      vcl::Guarded([&] { FOwner.OnDragOver(FOwner, target, point); });
    }
    return true;
  }

private:
  void Read(const QMimeData* Mime) {
    Clear();
    if (Mime == nullptr) return;
    if (Mime->hasUrls())
      for (const QUrl& url : Mime->urls())
        if (url.isLocalFile()) FOwner.FFiles.push_back(url.toLocalFile().toStdU16String());
    QImage image;
    if (Mime->hasImage()) image = qvariant_cast<QImage>(Mime->imageData());
    // Other programs offer pictures as the bytes of an image file format.
    for (const QString& format : Mime->formats()) {
      if (!image.isNull()) break;
      // Bytes that cannot be decoded give a null image, and the loop then tries the next image
      // format.
      if (format.startsWith(QLatin1String("image/"))) image = QImage::fromData(Mime->data(format));
    }
    if (!image.isNull()) FOwner.FBitmap->Impl()->Image = image.convertToFormat(QImage::Format_ARGB32);
    // A file list carries its names as text too; that text is not the drop's.
    if (Mime->hasText() && FOwner.FFiles.empty()) FOwner.FText = Mime->text().toStdU16String();
    ReadURL(Mime);
  }
  // Lines of a UTF-16 (x-moz-url) or UTF-8 text, blanks trimmed.
  static QStringList Lines(const QByteArray& Bytes, bool Utf16) {
    // The length is in 16-bit units, so an odd last byte is dropped: 7 bytes give 3 characters.
    const QString text = Utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()),
                                                    Bytes.size() / 2)
                               : QString::fromUtf8(Bytes);
    QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.trimmed();
    return lines;
  }
  void ReadURL(const QMimeData* Mime) {
    // Returns whether the address was taken; an empty or "file:" address is refused and ReadURL
    // goes on to the next format.
    auto take = [this](const QString& URL, const QString& Title) {
      if (URL.isEmpty() || URL.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return false;
      FOwner.FURL = URL.toStdU16String();
      FOwner.FURLTitle = Title.toStdU16String();
      return true;
    };
    // Tried first because it is the one format here that brings a title, on its second line.
    if (Mime->hasFormat(QStringLiteral("text/x-moz-url"))) {
      const QStringList lines = Lines(Mime->data(QStringLiteral("text/x-moz-url")), true);
      if (!lines.isEmpty() && take(lines.at(0), lines.size() > 1 ? lines.at(1) : QString())) return;
    }
    if (Mime->hasFormat(QStringLiteral("_NETSCAPE_URL"))) {
      const QStringList lines = Lines(Mime->data(QStringLiteral("_NETSCAPE_URL")), false);
      if (!lines.isEmpty() && take(lines.at(0), QString())) return;
    }
    if (Mime->hasUrls())
      for (const QUrl& url : Mime->urls())
        if (!url.isLocalFile() && take(url.toString(), QString())) return;
    if (Mime->hasText()) {
      const QString text = Mime->text().trimmed();
      if (text.contains(QLatin1String("://"))) take(text, QString());
    }
  }
  void Clear() {
    FOwner.FFiles.clear();
    FOwner.FText.clear();
    FOwner.FURL.clear();
    FOwner.FURLTitle.clear();
    FOwner.FBitmap->Impl()->Image = QImage();
  }

  TDropComboTarget& FOwner;
};

TDropComboTarget::TDropComboTarget(TComponent* AOwner)
    : TComponent(AOwner), FBitmap(std::make_unique<TBitmap>()), FFilter(std::make_unique<TDropFilter>(*this)) {}

// Each Unregister erases the entry it is given, so the loop ends, and the filter is detached while
// its owner is still whole.
TDropComboTarget::~TDropComboTarget() {
  while (!FTargets.empty()) Unregister(FTargets.back());
}

bool TDropComboTarget::HasBitmap() const { return !FBitmap->Impl()->Image.isNull(); }

void TDropComboTarget::Register(TWinControl* Target) {
  if (Target == nullptr || std::find(FTargets.begin(), FTargets.end(), Target) != FTargets.end()) return;
  Target->HandleNeeded();
  FTargets.push_back(Target);
  // Asks the control to report its destruction, which Notification needs to drop the pointer.
  Target->FreeNotification(this);
  for (QWidget* w : DropWidgets(Target)) {
    w->setAcceptDrops(true);
    w->installEventFilter(FFilter.get());
  }
}

void TDropComboTarget::Unregister(TWinControl* Target) {
  auto it = std::find(FTargets.begin(), FTargets.end(), Target);
  if (it == FTargets.end()) return;
  FTargets.erase(it);
  for (QWidget* w : DropWidgets(Target)) w->removeEventFilter(FFilter.get());
  Target->RemoveFreeNotification(this);
}

void TDropComboTarget::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  auto it = std::find(FTargets.begin(), FTargets.end(), AComponent);
  // Just the pointer goes; the control is being destroyed, so its widgets are left alone.
  if (it != FTargets.end()) FTargets.erase(it);
}

void TDropComboTarget::MoveCaretToPoint(TCustomMemo& Memo, TPoint Point) {
  TWindowImpl* impl = Memo.WindowImpl();
  auto* memo = impl != nullptr ? qobject_cast<QPlainTextEdit*>(impl->Inner.data()) : nullptr;
  if (memo == nullptr) return;
  // cursorForPosition expects viewport coordinates, which can differ from those of the client
  // widget.
  const QPoint inViewport = memo->viewport()->mapFrom(impl->ClientWidget(), QPoint(Point.X, Point.Y));
  memo->setTextCursor(memo->cursorForPosition(inViewport));
}
