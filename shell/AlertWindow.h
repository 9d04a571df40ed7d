// The MiniBar's pop-up alert: one message at a time, written in the small
// HTML of the alerts ("<b>", "<i>", "<BR>", "<font size= color=>", links),
// on a gradient in a corner of the work area, hidden again after its display
// time. A new alert replaces the message shown; a click on a link hands its
// address to OnAnchorClick.
#pragma once

#include <functional>
#include <vector>

#include "controls/WinMagnetForm.h"

class TCustomImageList;
class TTimer;

// One laid-out piece of the message: a word (or blank) in its style, at its
// place, with the link it belongs to.
struct TAlertRun {
  WideString Text;
  TRect Bounds;
  bool Bold = false;
  bool Italic = false;
  Integer FontSize = 8;
  TColor Color = 0;
  bool HasColor = false;
  WideString Link;
};

class TAlertWindow : public TWinMagnetForm {
  VX_CLASS(TAlertWindow, TWinMagnetForm)
  explicit TAlertWindow(TComponent* AOwner);

  TTimer* HideTimer;

  // Replaces the message (the window never holds more than one) and shows
  // the window with the picture ImageIndex of Images.
  void ShowMessage(Integer ImageIndex, const WideString& Html);
  // Deletes the message held, if any.
  void ClearMessages();
  Integer MessageCount() const { return FHtml.empty() ? 0 : 1; }
  const WideString& MessageHtml() const noexcept { return FHtml; }
  // The message as it reads (see AlertPlainText).
  WideString MessageText() const;
  Integer MessageImage() const noexcept { return FImageIndex; }
  const std::vector<TAlertRun>& Runs() const noexcept { return FRuns; }

  // Milliseconds the message stays (15000 at start; at least 5).
  Cardinal DisplayTime() const;
  void SetDisplayTime(Cardinal Value);
  TColor FontColor() const noexcept { return FFontColor; }
  void SetFontColor(TColor Value) { FFontColor = Value; }
  TColor WindowColor() const noexcept { return FWindowColor; }
  void SetWindowColor(TColor Value) { FWindowColor = Value; }
  TColor WindowColorTo() const noexcept { return FWindowColorTo; }
  void SetWindowColorTo(TColor Value) { FWindowColorTo = Value; }
  TColor LinkColor() const noexcept { return FLinkColor; }
  void SetLinkColor(TColor Value) { FLinkColor = Value; }
  // 0 left top, 1 right top, 2 left bottom, 3 right bottom, 4 preset, 5 centre.
  Integer WindowPosition() const noexcept { return FWindowPosition; }
  void SetWindowPosition(Integer Value) { FWindowPosition = Value; }
  // Where position 4 puts the window.
  TPoint PopupPosition{0, 0};
  TCustomImageList* Images = nullptr;

  std::function<void(const WideString& Anchor)> OnAnchorClick;

protected:
  void Paint() override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  void Layout();
  void Place();
  WideString FHtml;
  Integer FImageIndex = -1;
  std::vector<TAlertRun> FRuns;
  TColor FFontColor = 0xFFFFFF;
  TColor FWindowColor = 0;
  TColor FWindowColorTo = 0;
  TColor FLinkColor = 0x800000;
  Integer FWindowPosition = 3;
};

// The text of an alert's HTML as it reads: "<br>" a line break, other tags
// left out, the five character entities of HTML decoded, the text's own
// line breaks kept.
WideString AlertPlainText(const WideString& Html);
