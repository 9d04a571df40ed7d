/*
 * Builds a fixed-size dialog in code, with a drawn emblem, the product name, a clickable web
 * address and two ways to close it. The constructor creates and wires the controls, then fills in
 * the address, which also sizes the link, and applies the theme colours. A click on the link tries
 * the data module's link handling first and its browser service second, then closes the dialog.
 * Every closing path shown ends in the same cancel result.
 */
#include "shell/About.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/MakerAddresses.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

// Set as the constructor's last step, so it is null until a window is fully built, and again after
// that window is destroyed.
TAbout* About = nullptr;

namespace {

// The program's emblem, drawn: a rounded square in the theme's highlight
// with the initial in its text colour.
void DrawEmblem(TImage& Image) {
  TBitmap picture;
  picture.SetSize(64, 64);
  TCanvas* canvas = picture.Canvas();
  // Fill the whole square first, so that the corners outside the rounded shape show the button
  // face colour.
  canvas->Brush()->SetColor(ThemeBtnFace);
  canvas->FillRect(TRect{0, 0, 64, 64});
  canvas->Brush()->SetColor(ThemeHighlight);
  canvas->Pen()->SetColor(ThemeBtnShadow);
  canvas->RoundRect(2, 2, 62, 62, 14, 14);
  // A clear brush keeps the text from painting a background box over the highlight.
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetName(u"Tahoma");
  canvas->Font()->SetSize(28);
  canvas->Font()->SetStyle({fsBold});
  canvas->Font()->SetColor(ThemeHighlightText);
  const WideString initial = u"V";
  // Centred by the measured size: a letter 30 pixels wide starts at (64 - 30) / 2 = 17.
  canvas->TextOut((64 - canvas->TextWidth(initial)) / 2, (64 - canvas->TextHeight(initial)) / 2, initial);
  Image.Picture()->SetGraphic(&picture);
}

}  // namespace

TAbout::TAbout(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("About");
  SetCaption(u"About");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(463);
  SetClientHeight(300);

  TitleBar = new TPanel(this);
  TitleBar->SetParent(this);
  TitleBar->SetAlign(alTop);
  TitleBar->SetHeight(28);
  TitleBar->SetBevelOuter(bvNone);
  TitleBar->SetCaption(WideString());
  TitleLabel = new TLabel(this);
  TitleLabel->SetParent(TitleBar);
  TitleLabel->SetBounds(10, 6, 380, 17);
  TitleLabel->SetCaption(u"Vellumix - About");
  TitleCloseButton = new TSpeedButton(this);
  TitleCloseButton->SetParent(TitleBar);
  TitleCloseButton->SetBounds(463 - 28, 3, 22, 22);
  TitleCloseButton->SetFlat(true);
  TitleCloseButton->SetCaption(u"\u00d7");
  TitleCloseButton->SetHint(u"Close");
  TitleCloseButton->OnClick = [this](TObject* Sender) { SpeedButton3Click(Sender); };

  Image1 = new TImage(this);
  Image1->SetParent(this);
  Image1->SetBounds(24, 56, 64, 64);
  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetAutoSize(false);
  Label1->SetBounds(108, 64, 330, 24);
  Label1->Font()->SetSize(14);
  Label1->Font()->SetStyle({fsBold});
  Label1->SetCaption(u"Vellumix");
  SpeedButton1 = new TSpeedButton(this);
  SpeedButton1->SetParent(this);
  SpeedButton1->SetBounds(104, 100, 334, 24);
  SpeedButton1->SetFlat(true);
  SpeedButton1->SetLayout(blGlyphLeft);
  SpeedButton1->Font()->SetStyle({fsUnderline});
  SpeedButton1->SetCursor(crHandPoint);
  SpeedButton1->OnClick = [this](TObject* Sender) { SpeedButton1Click(Sender); };
  SpeedButton3 = new TButton(this);
  SpeedButton3->SetParent(this);
  SpeedButton3->SetBounds(463 - 104, 300 - 40, 88, 26);
  SpeedButton3->SetCaption(u"&Close");
  SpeedButton3->SetDefault(true);
  SpeedButton3->SetCancel(true);
  SpeedButton3->OnClick = [this](TObject* Sender) { SpeedButton3Click(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  // Must follow the creation and font setup of SpeedButton1, whose font is used to measure the
  // address.
  SetWebAddress(MakerHomePageAddress());
  Loaded();
  // The title bar is drawn in the theme's header colours.
  TitleBar->SetColor(ThemeHighlight);
  TitleLabel->Font()->SetColor(ThemeHighlightText);
  TitleLabel->Font()->SetStyle({fsBold});
  TitleCloseButton->Font()->SetColor(ThemeHighlightText);
  SpeedButton1->Font()->SetColor(ThemeHotLight);
  DrawEmblem(*Image1);
  About = this;
}

TAbout::~TAbout() {
  // If a later window has taken over the pointer, destroying this one must leave it alone.
  if (About == this) About = nullptr;
}

void TAbout::SetWebAddress(const AnsiString& Value) {
  FWebAddress = Value;
  const WideString caption = UTF8Decode(Value);
  SpeedButton1->SetCaption(caption);
  // As wide as its text, so that the link starts under the product line.
  TBitmap measure;
  // Measured in the button's own font plus 12 pixels of room, capped at 334: a 200 pixel text
  // gives 212, a 330 pixel text gives 334.
  measure.Canvas()->SetFont(SpeedButton1->Font());
  SpeedButton1->SetWidth(std::min<Integer>(measure.Canvas()->TextWidth(caption) + 12, 334));
}

void TAbout::FormShow(TObject*) { Label1->Font()->SetColor(ThemeWindowText); }

void TAbout::SpeedButton1Click(TObject*) {
  // The second call runs only when the first returns false. With an empty address or no data
  // module, nothing is opened.
  if (!FWebAddress.empty() && dm != nullptr && !dm->ExecuteLinkURL(FWebAddress, 1001) &&
      dm->LinkServices != nullptr)
    dm->LinkServices->OpenURLInBrowserWindow(FWebAddress, 1001);
  // Reached whether or not a link was opened.
  SpeedButton3Click(nullptr);
}

void TAbout::SpeedButton3Click(TObject*) { SetModalResult(mrCancel); }
