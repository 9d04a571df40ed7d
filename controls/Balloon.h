// The speech-balloon hint: a borderless, topmost, partly transparent window
// that never takes the focus, a rounded box with a pointer whose tip sits on
// a screen point, a title line and a text. It fades in, stays for a number
// of seconds and fades out; a click makes it fade out at once. One balloon is
// made per owner and reused for every hint.
#pragma once

#include "platform/vcl/Forms.h"

class TLabel;
class TImage;
class TTimer;

// What the hint is about; any other value counts as information.
enum : Byte { BalloonInfo = 0, BalloonError = 1, BalloonWarning = 2 };
// Where the pointer leaves the box: its corner.
enum : Byte { BalloonBottomRight = 0, BalloonBottomLeft = 1, BalloonTopRight = 2, BalloonTopLeft = 3 };

class TBalloon : public TCustomForm {
  VX_CLASS(TBalloon, TCustomForm)
  // The balloon made without a designed part; it stays hidden.
  TBalloon(TComponent* AOwner, Integer Dummy);
  explicit TBalloon(TComponent* AOwner) : TBalloon(AOwner, 0) {}
  ~TBalloon() override;

  // Lays the balloon out for the title and text and shows it with the
  // pointer's tip at the screen point (X, Y), held on the desktop; it fades
  // in and, unless Seconds is 0, fades out after that many seconds. Starts
  // over from transparent when it already shows.
  void ShowBalloon(Integer X, Integer Y, const WideString& Title, const WideString& Text, Byte Kind,
                   Integer Seconds, Byte Corner);
  // Fades out now, from the present transparency.
  void StartClosing();

  TLabel* TitleLabel() const noexcept { return FTitle; }
  TLabel* TextLabel() const noexcept { return FText; }
  // Holds the kind's picture; it stays hidden.
  TImage* Picture() const noexcept { return FPicture; }
  TTimer* DisplayTimer() const noexcept { return FDisplayTimer; }
  TTimer* FadeTimer() const noexcept { return FFadeTimer; }
  bool FadingIn() const noexcept { return FFadingIn; }
  // The bitmap resource of a kind: "INFO", "ERROR" or "WARNING".
  static AnsiString KindResource(Byte Kind);

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Paint() override;
  void Activate() override;
  void Deactivate() override;
  void DoShow() override;

private:
  void FadeStep();
  void KeepOnTop();
  void LoadKindPicture(Byte Kind);
  void ShapeWindow(Byte Corner);

  TLabel* FTitle = nullptr;
  TLabel* FText = nullptr;
  TImage* FPicture = nullptr;
  TTimer* FDisplayTimer = nullptr;
  TTimer* FFadeTimer = nullptr;
  bool FFadingIn = false;
};
