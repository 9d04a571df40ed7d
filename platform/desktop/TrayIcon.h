// The program's icon in the desktop's notification area (the tray), with its
// tip; mouse presses on it reach OnMouseDown. Where the desktop has no tray
// (no tray host, the offscreen platform) the icon is never visible and says
// so through Available().
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

enum TTrayMouse : int { tmLeftDown, tmRightDown, tmDoubleClick, tmMiddleDown };

class TTrayIcon {
public:
  TTrayIcon();
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // Whether the desktop shows tray icons at all.
  static bool Available();
  // The picture from PNG bytes; false when they are no picture.
  bool SetIconPng(const void* Data, std::size_t Size);
  void SetTip(const WideString& Tip);
  const WideString& Tip() const noexcept { return FTip; }
  // Adds the icon to the tray (the notification area's "add"), or removes it.
  void Show();
  void Hide();
  // Added, and the desktop has a tray to show it in.
  bool Visible() const;
  // Added by Show (also where no tray shows it).
  bool Added() const noexcept { return FAdded; }
  // The screen point of the pointer at the last press.
  std::function<void(TTrayMouse Button)> OnMouseDown;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  WideString FTip;
  bool FAdded = false;
};
