// The about box ("About"): the program's picture, its product and version
// line (Label1, written by the caller), the maker's web address as a link
// and "&Close", under a drawn title bar. Shown modally, owned by the data
// module, and freed by its caller.
#pragma once

#include "controls/WinMagnetForm.h"

class TButton;
class TImage;
class TLabel;
class TPanel;
class TSpeedButton;

class TAbout : public TWinMagnetForm {
  VX_CLASS(TAbout, TWinMagnetForm)
  explicit TAbout(TComponent* AOwner);
  ~TAbout() override;

  // The drawn title bar with its text and close button.
  TPanel* TitleBar;
  TLabel* TitleLabel;
  TSpeedButton* TitleCloseButton;
  TImage* Image1;
  TLabel* Label1;
  // The link button: its caption is the maker's web address.
  TSpeedButton* SpeedButton1;
  TButton* SpeedButton3;

  // The address the link button shows and opens.
  const AnsiString& WebAddress() const noexcept { return FWebAddress; }
  void SetWebAddress(const AnsiString& Value);

  void FormShow(TObject* Sender);
  // Opens the address through the data module's link dispatcher (target
  // 1001), else in the built-in browser, then closes the box.
  void SpeedButton1Click(TObject* Sender);
  void SpeedButton3Click(TObject* Sender);

private:
  AnsiString FWebAddress;
};

// The about box while one exists.
extern TAbout* About;
