// The small window that an open of a database shows while it creates,
// upgrades and activates the tables: a caption, a text and a bar. The data
// module asks its factory for one on first use and keeps it for the next
// open; the program supplies the real window, tests a recorder.
#pragma once

#include "platform/rtl/Types.h"

class TOpenProgressWindow {
public:
  virtual ~TOpenProgressWindow() = default;
  // Puts the caption up, sets the bar and shows the window.
  virtual void Show(const WideString& Caption, Integer Max, Integer Position) = 0;
  // One step of the bar; the caption is emptied and a non-empty Text shown.
  virtual void Step(const WideString& Text) = 0;
  // The bar at its maximum, the window hidden (it stays for the next open).
  virtual void Close() = 0;
};
