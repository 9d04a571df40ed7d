/*
 * Builds a modal message box entirely in code, fills it for a single call and turns the pressed
 * button into the answer. The public routines near the end choose captions and a layout, then go
 * through ShowBox or ShowBoxWithCheck to NewBox, which makes a fresh box and sets its texts,
 * picture and buttons. The button handlers only set the modal result, which ends ShowModal, and
 * the box is destroyed before the routine returns. Between calls nothing is kept but
 * MessageBoxTitle, which is read while a box is being filled.
 */
#include "controls/uluDynaMess.h"

#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/CommandLine.h"
#include "platform/win/Files.h"
#include "platform/win/Programs.h"

WideString MessageBoxTitle;

namespace {

struct TKindTexts {
  const char16_t* Suffix;
  const char16_t* Title;
};

// Indexed by TMessageKind, so the rows must stay in the order of the mk constants: mkInformation
// is 2 and picks the third row, " - Information" for the window caption and "Information" for the
// large title.
const TKindTexts kKinds[] = {
    {u" - Warning", u"Warning"},
    {u" - Error", u"Error"},
    {u" - Information", u"Information"},
    {u" - Confirmation", u"Confirmation"},
};

constexpr TColor kTitleColor = RGB(4, 4, 4);
// Serves both as the space between two buttons and as the margin at the left and right edges, so
// changing it moves the whole arranged row.
constexpr Integer kGap = 10;
constexpr WideChar kEllipsis = u'\u2026';

// The 48 x 48 pictures of the four kinds, drawn on a colour that is left out.
constexpr TColor kPictureBack = clFuchsia;

// The 24-bit format stores the back colour exactly. PaintPicture later names that same colour as
// transparent, so a pixel left untouched here disappears when the picture is drawn.
void BeginPicture(TBitmap& Picture) {
  Picture.SetPixelFormat(pf24bit);
  Picture.SetSize(48, 48);
  TCanvas* c = Picture.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(kPictureBack);
  c->FillRect(Rect(0, 0, 48, 48));
}

// Leaves a margin of two pixels inside the 48 x 48 square. Pen and brush keep the sign's colours
// afterwards, so a caller sets its own before drawing the symbol on top.
void DrawRoundSign(TCanvas* c, TColor Fill) {
  c->Pen()->SetWidth(1);
  c->Pen()->SetColor(ShiftColor(Fill, -60));
  c->Brush()->SetColor(Fill);
  c->Ellipse(2, 2, 46, 46);
}

// A negative font height asks for the height of the characters without the internal leading.
// DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand from being
// read as an accelerator mark.
void DrawSignText(TCanvas* c, const WideString& Text, Integer Height, TColor Color) {
  c->Font()->SetName(u"Segoe UI");
  c->Font()->SetHeight(-Height);
  c->Font()->SetStyle({fsBold});
  c->Font()->SetColor(Color);
  c->SetBkMode(TRANSPARENT);
  TRect r = Rect(0, 0, 48, 48);
  c->DrawText(Text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void PaintPicture(TMessageKind Kind, TBitmap& Picture) {
  BeginPicture(Picture);
  TCanvas* c = Picture.Canvas();
  switch (Kind) {
    case mkWarning:
      c->Pen()->SetColor(RGB(150, 110, 0));
      c->Brush()->SetColor(RGB(255, 200, 40));
      c->Polygon({{24, 3}, {46, 44}, {2, 44}});
      c->Pen()->SetColor(clBlack);
      c->Brush()->SetColor(clBlack);
      // Rectangle leaves out its right and bottom edges, so this bar covers x 22 to 26, five
      // pixels centred on the triangle's tip at 24. The second rectangle is the dot below it.
      c->Rectangle(22, 15, 27, 33);
      c->Rectangle(22, 36, 27, 41);
      break;
    case mkError:
      DrawRoundSign(c, RGB(210, 40, 40));
      c->Pen()->SetColor(clWhite);
      c->Pen()->SetWidth(5);
      c->MoveTo(15, 15);
      c->LineTo(33, 33);
      c->MoveTo(33, 15);
      c->LineTo(15, 33);
      c->Pen()->SetWidth(1);
      break;
    case mkInformation:
      DrawRoundSign(c, RGB(40, 110, 210));
      c->Pen()->SetColor(clWhite);
      c->Brush()->SetColor(clWhite);
      c->Ellipse(21, 10, 28, 17);
      c->Rectangle(21, 20, 28, 38);
      break;
    // Takes mkConfirmation and any value beyond it, so a picture is drawn for every kind passed
    // in.
    default:
      DrawRoundSign(c, RGB(40, 110, 210));
      DrawSignText(c, u"?", 32, clWhite);
      break;
  }
  // With tmFixed the bitmap uses the colour named here. In automatic mode it would take the colour
  // of a corner pixel instead.
  Picture.SetTransparentMode(tmFixed);
  Picture.SetTransparentColor(kPictureBack);
  Picture.SetTransparent(true);
}

// The four pictures share one place and start hidden; NewBox shows the one that fits the kind. The
// box owns the image and frees it.
TImage* NewPicture(TluDynaMess* Box, TMessageKind Kind) {
  auto* image = new TImage(Box);
  image->SetParent(Box);
  image->SetBounds(12, 11, 48, 48);
  TBitmap picture;
  PaintPicture(Kind, picture);
  image->Picture()->SetGraphic(&picture);
  image->SetTransparent(true);
  image->SetVisible(false);
  return image;
}

TplixButton* NewButton(TluDynaMess* Box, const TRect& Bounds, const WideString& Caption, Integer TabOrder) {
  auto* button = new TplixButton(Box);
  button->SetParent(Box);
  button->SetBoundsRect(Bounds);
  button->SetCaption(Caption);
  button->SetTabOrder(TabOrder);
  return button;
}

// Automatic sizing is off so that a caption set later cannot change the given bounds, and the
// parent's font is off so that the height set here stays. The text is centred vertically within
// the bounds.
TplixLabel* NewLabel(TluDynaMess* Box, const TRect& Bounds, Integer FontHeight) {
  auto* label = new TplixLabel(Box);
  label->SetParent(Box);
  label->SetAutoSize(false);
  label->SetBoundsRect(Bounds);
  label->SetParentFont(false);
  label->Font()->SetName(u"Segoe UI");
  label->Font()->SetHeight(-FontHeight);
  label->SetTransparent(true);
  label->SetLayout(tlCenter);
  return label;
}

// The width of a caption with two blanks on each side in the box's font.
Integer CaptionWidth(TCanvas* Measure, const WideString& Caption) {
  return Measure->TextWidth(u"  " + Caption + u"  ");
}

// The caption cut at its end, with an ellipsis, until it fits Width.
WideString FittedCaption(TCanvas* Measure, const WideString& Caption, Integer Width) {
  // The 6 pixels are the same allowance that ArrangeButtons adds to a caption, so both agree on
  // what fits: at a width of 80, the caption with its blanks may take up to 74.
  if (CaptionWidth(Measure, Caption) + 6 <= Width) return Caption;
  WideString cut = Caption;
  while (!cut.empty()) {
    cut.pop_back();
    // An accelerator mark must not underline the ellipsis.
    while (!cut.empty() && cut.back() == u'&') cut.pop_back();
    // The ellipsis is measured along with what is left of the caption. If even the ellipsis alone
    // does not fit, the loop ends with nothing left and the answer is just the ellipsis.
    if (CaptionWidth(Measure, cut + kEllipsis) + 6 <= Width) break;
  }
  return cut + kEllipsis;
}

}  // namespace

TluDynaMess::TluDynaMess(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetCaption(u"Message");
  SetClientWidth(400);
  SetClientHeight(281);

  // Made before the labels and pictures, so they paint over it. The clear brush leaves the form's
  // own colour visible inside the outline.
  Shape1 = new TShape(this);
  Shape1->SetParent(this);
  Shape1->SetBounds(0, 0, 400, 281);
  Shape1->Brush()->SetStyle(bsClear);
  Shape1->Pen()->SetColor(clBlack);
  Shape1->Pen()->SetWidth(5);

  LargeLabel = NewLabel(this, Bounds(68, 10, 317, 45), 29);
  // A default that NewBox replaces, together with the light colour below, when it is given one of
  // the four known kinds.
  LargeLabel->SetCaption(u"Confirmation");
  LargeLabel->Font()->SetColor(RGB(228, 228, 228));

  ImageExclamation = NewPicture(this, mkWarning);
  ImageError = NewPicture(this, mkError);
  ImageInformation = NewPicture(this, mkInformation);
  ImageQuestion = NewPicture(this, mkConfirmation);

  MessageLabel = NewLabel(this, Bounds(20, 57, 366, 161), 15);
  MessageLabel->SetWordWrap(true);
  MessageLabel->SetAlignment(taLeftJustify);
  // An ampersand in a message is shown as it stands instead of underlining the next letter.
  MessageLabel->SetShowAccelChar(false);

  cbdaa = new TplixCheckBox(this);
  cbdaa->SetParent(this);
  cbdaa->SetBounds(18, 222, 171, 23);
  cbdaa->SetCaption(u"Don't show this again.");
  cbdaa->SetVisible(false);

  Button2 = NewButton(this, Bounds(130, 246, 80, 24), u"&Yes", 0);
  Button2->SetDefault(true);
  MMButton1 = NewButton(this, Bounds(218, 246, 80, 24), u"&No", 1);
  Button3 = NewButton(this, Bounds(306, 246, 80, 24), u"&Cancel", 2);
  Button3->SetCancel(true);
  MMButton4 = NewButton(this, Bounds(12, 245, 39, 24), u"&Help", 3);
  MMButton4->SetVisible(false);
  MMButton4->SetEnabled(false);

  Button2->OnClick = [this](TObject* Sender) { Button2Click(Sender); };
  MMButton1->OnClick = [this](TObject* Sender) { MMButton1Click(Sender); };
  Button3->OnClick = [this](TObject* Sender) { Button3Click(Sender); };
  MMButton4->OnClick = [this](TObject* Sender) { MMButton4Click(Sender); };
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
  // Runs last, when the controls and handlers are in place, so whatever it starts finds the box
  // complete. New controls belong above this call.
  Loaded();
}

// The base class fills Params first, and the changes are made on its result. The tool window style
// keeps the box off the taskbar, and with no owner window the box is not hidden or minimised along
// with another window.
void TluDynaMess::CreateParams(TCreateParams& Params) {
  TWinMagnetForm::CreateParams(Params);
  Params.Style = (Params.Style & ~WS_CAPTION) | WS_POPUP;
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  Params.WindowClass.style |= CS_DROPSHADOW;
  Params.WndParent = 0;  // the desktop
}

void TluDynaMess::Button2Click(TObject*) { SetModalResult(mrYes); }
void TluDynaMess::MMButton1Click(TObject*) { SetModalResult(mrNo); }
void TluDynaMess::Button3Click(TObject*) { SetModalResult(mrCancel); }

void TluDynaMess::MMButton4Click(TObject*) {
  // The topic goes to the viewer as its only argument. The modal result is not touched, so the
  // message box stays open.
  const AnsiString viewer = HelpViewerFileName();
  // The help viewer is optional: without it the button does nothing.
  if (FileExists(viewer)) StartProgram(viewer, {HelpTopic});
}

void TluDynaMess::FormCreate(TObject*) {
  SetColor(ThemeBtnFace);
  MessageLabel->Font()->SetColor(ThemeBtnText);
}

void TluDynaMess::FormShow(TObject*) {
  // CreateRoundRectRgn leaves out its right and bottom edges, hence the + 1 on both sizes. After
  // SetWindowRgn the system owns the region, so it must not be deleted here.
  SetWindowRgn(Handle(), CreateRoundRectRgn(0, 0, Width() + 1, Height() + 1, 6, 6), true);
}

// A window region does not follow the window's size, so it is made anew after each resize.
void TluDynaMess::FormResize(TObject* Sender) { FormShow(Sender); }

// Worked example at a client width of 400: three buttons of 80 need 260 with their gaps and right
// is 390, so Cancel starts at 310, No at 220 and Yes at 130. Visibility and captions must be set
// before the call, because both are read here.
void TluDynaMess::ArrangeButtons() {
  // Measuring on a bitmap's canvas needs no window, which matters because NewBox calls this before
  // the box is shown.
  TBitmap measure;
  measure.Canvas()->SetFont(Font());
  std::vector<TplixButton*> row;
  for (TplixButton* button : {Button3, MMButton1, Button2})
    if (button->Visible()) row.push_back(button);
  // Leaving here on an empty row also keeps row.size() - 1 below from wrapping around, as the size
  // is unsigned.
  if (row.empty()) return;
  std::vector<Integer> widths;
  Integer total = kGap * static_cast<Integer>(row.size() - 1);
  for (TplixButton* button : row) {
    widths.push_back(CaptionWidth(measure.Canvas(), button->Caption()) + 6);
    total += widths.back();
  }
  const Integer right = ClientWidth() - kGap;
  if (right - total < kGap) {
    // Too wide for the box, which never grows: the buttons share the room
    // between the edges, so that each stays whole and clickable.
    const Integer count = static_cast<Integer>(row.size());
    // With three buttons and right at 390 the room is 360, or 120 each. A remainder goes out one
    // pixel at a time from the right: a room of 361 gives 121, 120 and 120, so the leftmost button
    // still starts exactly at 10.
    const Integer room = right - kGap - kGap * (count - 1);
    for (Integer i = 0; i < count; ++i) {
      widths[i] = room / count + (i < room % count ? 1 : 0);
      row[i]->SetCaption(FittedCaption(measure.Canvas(), row[i]->Caption(), widths[i]));
    }
  }
  Integer x = right;
  for (std::size_t i = 0; i < row.size(); ++i) {
    x -= widths[i];
    row[i]->SetBounds(x, row[i]->Top(), widths[i], row[i]->Height());
    x -= kGap;
  }
}

AnsiString HelpViewerFileName() {
  const AnsiString program = ParamStr(0);
  // "/opt/app/main" gives "/opt/app/Help/Folioscope". Without a slash rfind answers npos, npos + 1
  // wraps to 0, and the path is relative to the current directory.
  return program.substr(0, program.rfind('/') + 1) + "Help/Folioscope";
}

namespace {

// OK and YesNo put buttons of the constructor's width at fixed places; Arranged measures the
// captions through ArrangeButtons and suits texts of any length.
enum class TLayout { OK, YesNo, Arranged };

struct TBoxButtons {
  TLayout Layout;
  WideString Yes;
  WideString No;      // empty: no No button
  WideString Cancel;  // empty: no Cancel button
};

// Builds a filled box: theme, help topic, message, kind, buttons.
std::unique_ptr<TluDynaMess> NewBox(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic,
                                    const TBoxButtons& Buttons) {
  auto box = std::make_unique<TluDynaMess>(Application);
  box->HelpTopic = HelpTopic;
  box->SetShowHint(Application->ShowHint());
  box->MessageLabel->SetCaption(Message);
  // Guards the table and the picture array against a kind above 3. Such a box keeps the
  // constructor's caption and title and shows no picture.
  if (Kind <= mkConfirmation) {
    box->SetCaption(MessageBoxTitle + kKinds[Kind].Suffix);
    box->LargeLabel->SetCaption(kKinds[Kind].Title);
    box->LargeLabel->Font()->SetColor(kTitleColor);
    TImage* pictures[] = {box->ImageExclamation, box->ImageError, box->ImageInformation, box->ImageQuestion};
    pictures[Kind]->SetVisible(true);
  }
  box->Button2->SetCaption(Buttons.Yes);
  box->MMButton1->SetVisible(!Buttons.No.empty());
  box->MMButton1->SetCaption(Buttons.No);
  box->Button3->SetVisible(!Buttons.Cancel.empty());
  box->Button3->SetCaption(Buttons.Cancel);
  switch (Buttons.Layout) {
    // The button is 80 wide, so it ends at 385. In the YesNo layout below, Yes ends at 297 and No
    // begins at 305.
    case TLayout::OK:
      box->Button2->SetLeft(305);
      break;
    case TLayout::YesNo:
      box->Button2->SetLeft(217);
      box->MMButton1->SetLeft(305);
      break;
    case TLayout::Arranged:
      box->ArrangeButtons();
      break;
  }
  return box;
}

TModalResult ShowBox(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic,
                     const TBoxButtons& Buttons) {
  // The temporary box lives until the end of this statement, so it is destroyed only after
  // ShowModal has answered.
  return NewBox(Kind, Message, HelpTopic, Buttons)->ShowModal();
}

// A box with the check box: shown with Checked, answering the tick in Checked.
TModalResult ShowBoxWithCheck(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic,
                              const TBoxButtons& Buttons, const WideString& CheckCaption, bool& Checked) {
  // Held in a variable because the check box is read after ShowModal returns. The tick is read
  // whichever button closed the box.
  std::unique_ptr<TluDynaMess> box = NewBox(Kind, Message, HelpTopic, Buttons);
  box->cbdaa->SetCaption(CheckCaption);
  box->cbdaa->SetChecked(Checked);
  box->cbdaa->SetVisible(true);
  const TModalResult result = box->ShowModal();
  Checked = box->cbdaa->Checked();
  return result;
}

const WideString kDontShowAgain = u"Don't show this again.";

}  // namespace

TModalResult ShowMessageBox(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic) {
  return ShowBox(Kind, Message, HelpTopic, {TLayout::OK, u"&OK", u"", u""});
}

TModalResult AskYesNo(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic) {
  return ShowBox(Kind, Message, HelpTopic, {TLayout::YesNo, u"&Yes", u"&No", u""});
}

TModalResult AskQuestion(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic,
                         const WideString& YesCaption, const WideString& NoCaption) {
  // An empty NoCaption leaves a box with the Yes button alone, because NewBox hides buttons
  // without a caption.
  return ShowBox(Kind, Message, HelpTopic, {TLayout::Arranged, YesCaption, NoCaption, u""});
}

TModalResult AskYesNoCancel(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic,
                            const WideString& YesCaption, const WideString& NoCaption,
                            const WideString& CancelCaption) {
  return ShowBox(Kind, Message, HelpTopic, {TLayout::Arranged, YesCaption, NoCaption, CancelCaption});
}

TModalResult ShowMessageBoxOnce(bool& ShowAgain, TMessageKind Kind, const WideString& Message,
                                const AnsiString& HelpTopic) {
  if (!ShowAgain) return mrYes;
  bool ticked = false;
  const TModalResult result =
      ShowBoxWithCheck(Kind, Message, HelpTopic, {TLayout::OK, u"&OK", u"", u""}, kDontShowAgain, ticked);
  ShowAgain = !ticked;
  return result;
}

TModalResult AskQuestionOnce(bool& ShowAgain, TMessageKind Kind, const WideString& Message,
                             const AnsiString& HelpTopic, const WideString& YesCaption,
                             const WideString& NoCaption) {
  if (!ShowAgain) return mrYes;
  bool ticked = false;
  const TModalResult result = ShowBoxWithCheck(Kind, Message, HelpTopic, {TLayout::Arranged, YesCaption, NoCaption, u""},
                                               kDontShowAgain, ticked);
  // The tick counts whatever the answer was: after No with the box ticked, later calls return
  // mrYes without asking.
  ShowAgain = !ticked;
  return result;
}

TModalResult AskMinimiseQuestion(bool& AlwaysMinimise, TMessageKind Kind, const WideString& Message,
                                 const AnsiString& HelpTopic, const WideString& YesCaption,
                                 const WideString& NoCaption) {
  return ShowBoxWithCheck(Kind, Message, HelpTopic, {TLayout::Arranged, YesCaption, NoCaption, u""},
                          u"Always Minimise Vellumix", AlwaysMinimise);
}
