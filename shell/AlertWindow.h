// The MiniBar's pop-up alert: one message at a time near the bottom right
// of the screen, headed by the time and date, hidden again after its
// display time. A new alert replaces the message shown.
#pragma once

#include "controls/WinMagnetForm.h"

class TLabel;
class TTimer;

class TAlertWindow : public TWinMagnetForm {
  VX_CLASS(TAlertWindow, TWinMagnetForm)
  explicit TAlertWindow(TComponent* AOwner);

  TLabel* lblHeading;
  TLabel* lblText;
  TTimer* HideTimer;

  // Replaces the message and shows the window; Html is the alert's text
  // with its tags ("<b>", "<BR>", links), shown as plain text.
  void ShowMessage(const WideString& Heading, const WideString& Html);
  // Milliseconds the message stays (15000 at start).
  Cardinal DisplayTime() const;
  void SetDisplayTime(Cardinal Value);
  WideString MessageHeading() const;
  WideString MessageText() const;
};

// The text of an alert's HTML as it reads: "<br>" a line break, other tags
// left out, the five character entities of HTML decoded, the text's own
// line breaks kept.
WideString AlertPlainText(const WideString& Html);
