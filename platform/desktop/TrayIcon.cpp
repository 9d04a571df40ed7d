/*
 * Shows the tray icon through Qt's QSystemTrayIcon, which exists only between a Show that finds a
 * tray and the next Hide. The picture and the tip are kept apart from it, so they can be set at
 * any time: Show builds the icon from them, and the setters also update one already there.
 */
#include "platform/desktop/TrayIcon.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/rtl/Unicode.h"

struct TTrayIcon::TImpl {
  std::unique_ptr<QSystemTrayIcon> Icon;
  QIcon Picture;
};

TTrayIcon::TTrayIcon() : FImpl(std::make_unique<TImpl>()) {}

TTrayIcon::~TTrayIcon() { Hide(); }

bool TTrayIcon::Available() {
  return QGuiApplication::instance() != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
}

bool TTrayIcon::SetIconPng(const void* Data, std::size_t Size) {
  QPixmap pixmap;
  // Bytes that don't load leave the earlier picture in place.
  if (!pixmap.loadFromData(static_cast<const uchar*>(Data), static_cast<uint>(Size))) return false;
  FImpl->Picture = QIcon(pixmap);
  if (FImpl->Icon) FImpl->Icon->setIcon(FImpl->Picture);
  return true;
}

void TTrayIcon::SetTip(const WideString& Tip) {
  FTip = Tip;
  if (FImpl->Icon) FImpl->Icon->setToolTip(QString::fromStdU16String(Tip));
}

void TTrayIcon::Show() {
  FAdded = true;
  // Without a tray (the offscreen platform, a desktop without a tray host)
  // nothing is made: the icon is added but never visible.
  if (!Available()) return;
  if (!FImpl->Icon) {
    FImpl->Icon = std::make_unique<QSystemTrayIcon>();
    FImpl->Icon->setIcon(FImpl->Picture);
    FImpl->Icon->setToolTip(QString::fromStdU16String(FTip));
    // Connected once per icon made, so a repeated Show doesn't double the presses. OnMouseDown is
    // looked up at each press and may be set after Show. The captured this outlives the
    // connection, because the destructor's Hide destroys the icon.
    QObject::connect(FImpl->Icon.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
      if (!OnMouseDown) return;
      switch (r) {
        case QSystemTrayIcon::Trigger: OnMouseDown(tmLeftDown); break;
        case QSystemTrayIcon::Context: OnMouseDown(tmRightDown); break;
        case QSystemTrayIcon::DoubleClick: OnMouseDown(tmDoubleClick); break;
        case QSystemTrayIcon::MiddleClick: OnMouseDown(tmMiddleDown); break;
        default: break;
      }
    });
  }
  FImpl->Icon->show();
}

void TTrayIcon::Hide() {
  FAdded = false;
  if (FImpl->Icon) FImpl->Icon->hide();
  FImpl->Icon.reset();
}

bool TTrayIcon::Visible() const { return FAdded && FImpl->Icon && FImpl->Icon->isVisible() && Available(); }
