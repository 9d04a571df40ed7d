/*
 * Builds the password window's controls in code and turns their state into options for
 * GeneratePassword. Option clicks and length changes lead to MMButton3Click, which reads the
 * controls afresh and replaces the shown password, so no separate copy of the options has to be
 * kept in step. FCoupling is the shared switch that silences these handlers while code, rather
 * than the user, changes the controls. Settings are read at the end of construction and written
 * when the window closes.
 */
#include "sections/records/PassGenForm.h"

#include <algorithm>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

namespace {

constexpr const char* SettingsSection = "PassGen";
// Both drop-downs list these in this order. A typed length need not be among them, since LengthOf
// only limits the range.
constexpr Integer Presets[] = {2048, 1024, 768, 512, 256, 128, 64, 32, 20, 16, 10, 8};

}  // namespace

// The order matters: the controls are created with their defaults, the handlers are attached, the
// saved settings replace the defaults while the handlers are silenced, and one password is
// generated from the result.
TPassGenForm::TPassGenForm(TComponent* AOwner, const TAppFolders& Folders)
    : TWinMagnetForm(AOwner), FFolders(Folders) {
  SetCaption(u"Password Generator");
  SetBorderStyle(bsSingle);
  SetPosition(poScreenCenter);
  SetClientWidth(460);
  SetClientHeight(400);

  pnlHeader = Place<TPanel>(this, this, 0, 0, 460, 46);
  pnlHeader->SetCaption(u"");
  labHeader = Place<TLabel>(pnlHeader, this, 12, 6, 436, 34);
  TLabel* header = labHeader;
  header->SetWordWrap(true);
  header->SetCaption(
      u"Click on [Generate] to produce a password. [Copy To Clipboard] to copy the password to the clipboard.");

  auto* grpCase = Place<TGroupBox>(this, this, 8, 54, 216, 100);
  grpCase->SetCaption(u" Character Case ");
  rbUpper = Place<TRadioButton>(grpCase, this, 10, 20, 200, 21);
  rbUpper->SetCaption(u"Only UPPERCASE");
  rbLower = Place<TRadioButton>(grpCase, this, 10, 44, 200, 21);
  rbLower->SetCaption(u"Only lowercase");
  // Together with the two checked boxes below and the length 32, this matches the defaults of
  // TPassGenOptions; it is what a user without saved settings sees.
  rbLower->SetChecked(true);
  rbMix = Place<TRadioButton>(grpCase, this, 10, 68, 200, 21);
  rbMix->SetCaption(u"Mix of Upper and Lower");

  auto* grpInclude = Place<TGroupBox>(this, this, 232, 54, 220, 100);
  grpInclude->SetCaption(u" Characters to include ");
  cbAlpha = Place<TCheckBox>(grpInclude, this, 10, 18, 204, 19);
  cbAlpha->SetCaption(u"Alphabetical ( A to Z )");
  cbAlpha->SetChecked(true);
  cbNumbers = Place<TCheckBox>(grpInclude, this, 10, 38, 204, 19);
  cbNumbers->SetCaption(u"Numbers ( 0 to 9 )");
  cbNumbers->SetChecked(true);
  cbSymbols = Place<TCheckBox>(grpInclude, this, 10, 58, 204, 19);
  // The doubled ampersand shows as a single one; alone it would mark the next character as the
  // keyboard shortcut.
  cbSymbols->SetCaption(u"Symbols ( &&@$ )");
  cbSpaces = Place<TCheckBox>(grpInclude, this, 10, 78, 204, 19);
  cbSpaces->SetCaption(u"Spaces");

  auto* grpSize = Place<TGroupBox>(this, this, 8, 160, 444, 80);
  grpSize->SetCaption(u" Size of password ");
  // The text is set here, before OnChange is attached further down, so no handler can run while
  // speMaxChars does not yet point to a box.
  auto lengthBox = [&](Integer Top, const char16_t* Caption) {
    Place<TLabel>(grpSize, this, 10, Top + 3, 300, 17)->SetCaption(Caption);
    auto* box = Place<TComboBox>(grpSize, this, 330, Top, 100, 23);
    box->SetParentFont(false);
    box->Font()->SetColor(clWindowText);
    for (Integer preset : Presets) box->Items()->Add(UTF8Decode(IntToStr(preset)));
    box->SetText(u"32");
    return box;
  };
  speMinChars = lengthBox(20, u"Minimum character length ( 1 to 1024 )");
  speMaxChars = lengthBox(48, u"Maximum character length ( 1 to 1024 )");

  auto* grpResult = Place<TGroupBox>(this, this, 8, 246, 444, 100);
  grpResult->SetCaption(u" The Generated Password ");
  edPassword = Place<TEdit>(grpResult, this, 10, 20, 424, 70);
  edPassword->SetColor(ThemeInfoBk);
  edPassword->SetParentFont(false);
  edPassword->Font()->SetColor(ThemeInfoText);

  btnHelp = Place<TButton>(this, this, 8, 360, 84, 28);
  btnHelp->SetCaption(u"&Help");
  MMButton3 = Place<TButton>(this, this, 160, 360, 90, 28);
  MMButton3->SetCaption(u"&Generate");
  MMButton3->SetDefault(true);
  btnCopy = Place<TButton>(this, this, 256, 360, 112, 28);
  btnCopy->SetCaption(u"&Copy to clipboard");
  btnClose = Place<TButton>(this, this, 374, 360, 78, 28);
  btnClose->SetCaption(u"&Close");
  btnClose->SetCancel(true);

  // Read again at each generation, so a source assigned after construction takes effect from the
  // next password on; the first password, made at the end of this constructor, still uses this
  // one.
  Random = SecureRandomBelow;
  MMButton3->OnClick = [this](TObject* Sender) { MMButton3Click(Sender); };
  // A click on an option generates at once, so the shown password follows the options without the
  // button.
  for (TButtonControl* option : std::initializer_list<TButtonControl*>{rbUpper, rbLower, rbMix, cbAlpha, cbNumbers,
                                                                       cbSymbols, cbSpaces})
    option->OnClick = [this](TObject* Sender) { MMButton3Click(Sender); };
  // A number typed, or a preset picked from the list.
  speMinChars->OnChange = [this](TObject* Sender) { speMinCharsChange(Sender); };
  speMaxChars->OnChange = [this](TObject* Sender) { speMaxCharsChange(Sender); };
  speMinChars->OnSelect = [this](TObject* Sender) { speMinCharsChange(Sender); };
  speMaxChars->OnSelect = [this](TObject* Sender) { speMaxCharsChange(Sender); };
  btnCopy->OnClick = [this](TObject* Sender) { btnCopyClick(Sender); };
  btnHelp->OnClick = [this](TObject*) {
    if (ShowHelpTopic) ShowHelpTopic("Password Generator");
  };
  btnClose->OnClick = [this](TObject*) { Close(); };
  // Saving hangs on the closing of the window and not on the Close button's own handler.
  OnClose = [this](TObject*, TCloseAction&) { SaveSettings(); };
  Loaded();
  // FormCreate: the header a shade darker than the theme, the settings, and
  // a first password.
  pnlHeader->SetColor(ShiftColor(ThemeBtnFace, -16));
  labHeader->SetParentFont(false);
  labHeader->Font()->SetColor(ThemeBtnText);
  // Keeps the handlers quiet while the settings go in: no password is made for each restored
  // control, and neither length box adjusts the other when only one of the saved pair is in place.
  FCoupling = true;
  LoadSettings();
  FCoupling = false;
  MMButton3Click(nullptr);
}

// Makes a usable length of whatever the box holds: "abc" or an empty box gives 32, "0" gives 1 and
// "5000" gives 2048. The box's own text is left as typed.
Integer TPassGenForm::LengthOf(const TComboBox& Box) {
  return std::clamp(StrToIntDef(UTF8Encode(Trim(Box.Text())), 32), MinChars, MaxChars);
}

// Clamps as LengthOf does, so a number from the settings file cannot put a length outside the
// range into the box.
void TPassGenForm::SetLength(TComboBox& Box, Integer Value) {
  Box.SetText(UTF8Decode(IntToStr(std::clamp(Value, MinChars, MaxChars))));
}

// Collects the controls into one value for GeneratePassword. Mixed is the remaining case, taken
// when neither of the other two radio buttons is checked.
TPassGenOptions TPassGenForm::Options() const {
  TPassGenOptions options;
  options.Case = rbUpper->Checked() ? TPassGenCase::Upper : rbLower->Checked() ? TPassGenCase::Lower : TPassGenCase::Mixed;
  options.Letters = cbAlpha->Checked();
  options.Digits = cbNumbers->Checked();
  options.Symbols = cbSymbols->Checked();
  options.Spaces = cbSpaces->Checked();
  options.MinLength = LengthOf(*speMinChars);
  options.MaxLength = LengthOf(*speMaxChars);
  return options;
}

// Also called directly with a null sender by the constructor and the length handlers, so the
// sender must stay unused. Those callers clear FCoupling first, or nothing would be generated.
void TPassGenForm::MMButton3Click(TObject*) {
  if (FCoupling) return;
  edPassword->SetText(UTF8Decode(GeneratePassword(Options(), Random)));
}

// Keeps the minimum from exceeding the maximum by raising the maximum: with 32 in both boxes, a
// minimum of 64 sets the maximum to 64 too. FCoupling stops the other box's handler from answering
// that change, and is cleared before the one new password is made.
void TPassGenForm::speMinCharsChange(TObject*) {
  if (FCoupling) return;
  FCoupling = true;
  if (LengthOf(*speMinChars) > LengthOf(*speMaxChars)) SetLength(*speMaxChars, LengthOf(*speMinChars));
  FCoupling = false;
  MMButton3Click(nullptr);
}

// The mirror case: the box being changed wins, so with 32 in both boxes a maximum of 16 lowers the
// minimum to 16.
void TPassGenForm::speMaxCharsChange(TObject*) {
  if (FCoupling) return;
  FCoupling = true;
  if (LengthOf(*speMinChars) > LengthOf(*speMaxChars)) SetLength(*speMinChars, LengthOf(*speMaxChars));
  FCoupling = false;
  MMButton3Click(nullptr);
}

// Copies what the box holds at this moment, so an edit made there is copied as well.
void TPassGenForm::btnCopyClick(TObject*) { Clipboard()->SetAsText(edPassword->Text()); }

// A missing section or key leaves the constructor's default in place. The caller must have set
// FCoupling, as the assignments below could otherwise run the handlers.
void TPassGenForm::LoadSettings() {
  TplixRegistry settings(FFolders.SettingsFileName());
  if (!settings.OpenKey(SettingsSection, false)) return;
  if (settings.ValueExists("MainWindow.Maximized") && settings.ReadBool("MainWindow.Maximized")) {
    SetWindowState(wsMaximized);
  } else {
    if (settings.ValueExists("MainWindow.Top")) SetTop(settings.ReadInteger("MainWindow.Top"));
    if (settings.ValueExists("MainWindow.Left")) SetLeft(settings.ReadInteger("MainWindow.Left"));
  }
  // A radio button is only ever switched on here, since checking one clears the others of its
  // group; a stored false is skipped, so a file with no true value keeps the default choice. A
  // check box takes either value.
  auto check = [&](const char* Key, TButtonControl& Control) {
    if (!settings.ValueExists(Key)) return;
    if (auto* radio = dynamic_cast<TRadioButton*>(&Control)) {
      if (settings.ReadBool(Key)) radio->SetChecked(true);
    } else if (auto* box = dynamic_cast<TCheckBox*>(&Control)) {
      box->SetChecked(settings.ReadBool(Key));
    }
  };
  check("TypeUpper", *rbUpper);
  check("TypeLower", *rbLower);
  check("TypeMix", *rbMix);
  check("IncludeAlpha", *cbAlpha);
  check("IncludeNum", *cbNumbers);
  check("IncludeSpaces", *cbSpaces);
  check("IncludeSymbols", *cbSymbols);
  if (settings.ValueExists("MinLength")) SetLength(*speMinChars, settings.ReadInteger("MinLength"));
  if (settings.ValueExists("MaxLength")) SetLength(*speMaxChars, settings.ReadInteger("MaxLength"));
  settings.CloseKey();
}

// Creates the section when it is absent, which LoadSettings does not do. Each key written here
// must keep the name that LoadSettings looks for.
void TPassGenForm::SaveSettings() {
  TplixRegistry settings(FFolders.SettingsFileName());
  if (!settings.OpenKey(SettingsSection, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  settings.WriteBool("MainWindow.Maximized", maximized);
  // The position of a maximized window is not written, so the last normal position stays in the
  // file.
  if (!maximized) {
    settings.WriteInteger("MainWindow.Top", Top());
    settings.WriteInteger("MainWindow.Left", Left());
  }
  settings.WriteBool("TypeUpper", rbUpper->Checked());
  settings.WriteBool("TypeLower", rbLower->Checked());
  settings.WriteBool("TypeMix", rbMix->Checked());
  settings.WriteBool("IncludeAlpha", cbAlpha->Checked());
  settings.WriteBool("IncludeNum", cbNumbers->Checked());
  settings.WriteBool("IncludeSpaces", cbSpaces->Checked());
  settings.WriteBool("IncludeSymbols", cbSymbols->Checked());
  // Stores the clamped number and not the raw text, so an unreadable entry is saved as 32.
  settings.WriteInteger("MinLength", LengthOf(*speMinChars));
  settings.WriteInteger("MaxLength", LengthOf(*speMaxChars));
  settings.CloseKey();
  try {
    settings.Close();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses the options only.
  }
}
