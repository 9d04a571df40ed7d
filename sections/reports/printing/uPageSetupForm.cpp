/*
 * Builds the print page setup dialog entirely in code and keeps its controls consistent while the
 * user edits margins, header and footer. The constructor creates the controls first, then attaches
 * the handlers, and ends with one refresh. Edits, alignment buttons and check boxes all lead to
 * RzMultiEdit1Change, which limits the margins, enables or disables the header and footer controls
 * and redraws both samples. Margin texts are held in the unit of the checked radio button, so
 * switching units rewrites them, while MarginMM gives millimetres in either mode. The sample
 * panels also hold the chosen header and footer fonts.
 */
#include "sections/reports/printing/uPageSetupForm.h"

#include <cmath>
#include <initializer_list>
#include <memory>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixWrappers.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"

namespace {

// The position in this array is the Tag of the menu item that inserts the macro. It must stay
// parallel to MacroCaptions, and the menu loop and the range test in InsertMacro both count on
// five entries.
constexpr const char16_t* Macros[] = {u"[PageNumber]", u"[PageCount]", u"[CurrentDate]", u"[CurrentTime]",
                                      u"[NoteTitle]"};
constexpr const char16_t* MacroCaptions[] = {u"Page number", u"Page count", u"Current date", u"Current time",
                                             u"Note title/name"};

// A whole number typed in an edit, or nothing.
bool WholeNumber(const WideString& Text, Integer& Value) {
  // Accepts an optional sign followed by digits only. Empty text, a lone "-" and "12.5" all return
  // false and leave Value untouched, so callers set their own default first.
  const AnsiString text = UTF8Encode(Trim(Text));
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  // More than nine digits might not fit an Integer, so the result is pinned to plus or minus
  // 1000000000 instead of being parsed. "9999999999" gives 1000000000, which the margin limit then
  // turns into 600.
  if (text.size() - i > 9) {
    Value = text[0] == '-' ? -1000000000 : 1000000000;
    return true;
  }
  Value = StrToIntDef(text, 0);
  return true;
}

// A number in an edit (a decimal in the process format, or a point); 0
// when it is none.
Double NumberOf(const WideString& Text) {
  const AnsiString text = UTF8Encode(Trim(Text));
  Double value = 0;
  // The process format is tried first, so "1,5" is read where the comma is the decimal sign. "1.5"
  // typed under that same format falls through to strtod.
  if (TryStrToFloat(text, value)) return value;
  char* end = nullptr;
  const Double parsed = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it can't use, so the end test rejects partly numeric text:
  // "1.5x" gives 0, not 1.5.
  return !text.empty() && end != nullptr && *end == '\0' ? parsed : 0;
}

}  // namespace

TPageSetupForm::TPageSetupForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetCaption(u"Print Page Setup");
  SetBorderStyle(bsSingle);
  SetPosition(poScreenCenter);
  SetShowHint(true);
  SetClientWidth(560);
  SetClientHeight(470);

  auto* margins = Place<TplixGroupBox>(this, this, 8, 8, 272, 150);
  margins->SetCaption(u" Margins ");
  // Edit and Unit are references to the form's own pointers, so each call both places a row and
  // fills in the members that the other methods use later.
  auto marginRow = [&](Integer Top, const char16_t* Caption, TplixEdit*& Edit, TplixLabel*& Unit) {
    Place<TplixLabel>(margins, this, 12, Top + 3, 100, 15)->SetCaption(Caption);
    Edit = Place<TplixEdit>(margins, this, 116, Top, 60, 21);
    Unit = Place<TplixLabel>(margins, this, 182, Top + 3, 60, 15);
    Unit->SetCaption(u"mm");
  };
  marginRow(22, u"Left margin", RzMultiEdit1, Label1);
  marginRow(48, u"Right margin", RzMultiEdit2, Label3);
  marginRow(74, u"Top margin", RzMultiEdit3, Label8);
  marginRow(100, u"Bottom margin", RzMultiEdit4, Label10);
  rbMillimeters = Place<TplixRadioButton>(margins, this, 12, 126, 110, 19);
  rbMillimeters->SetCaption(u"Millimeters");
  rbMillimeters->SetChecked(true);
  rbInches = Place<TplixRadioButton>(margins, this, 130, 126, 110, 19);
  rbInches->SetCaption(u"Inches");

  auto* options = Place<TplixGroupBox>(this, this, 288, 8, 264, 150);
  options->SetCaption(u" Options ");
  RzRadioButton1 = Place<TplixRadioButton>(options, this, 12, 24, 240, 19);
  RzRadioButton1->SetCaption(u"Print background image/color");
  RzRadioButton1->SetChecked(true);
  RzRadioButton2 = Place<TplixRadioButton>(options, this, 12, 48, 240, 19);
  RzRadioButton2->SetCaption(u"Do not print the background");
  cbForceBlackFonts = Place<TplixCheckBox>(options, this, 12, 84, 240, 19);
  cbForceBlackFonts->SetCaption(u"Force all font colors to black");

  // Builds the header and the footer group from the same layout. The pointer parameters are
  // references to members, and the two member function pointers decide which line the menu and the
  // font clicks act on. A group is 128 high, so the header at 166 ends at 294, just above the
  // footer at 298.
  auto lineGroup = [&](Integer Top, const char16_t* Caption, const char16_t* Show, TplixCheckBox*& ShowBox,
                       TplixEdit*& Text, TplixButton*& FontButton, TplixButton*& Insert, TPopupMenu*& Menu,
                       TplixRadioButton*& Left, TplixRadioButton*& Centre, TplixRadioButton*& Right,
                       TplixPanel*& Sample, void (TPageSetupForm::*InsertClick)(TObject*),
                       void (TPageSetupForm::*FontClick)(TObject*), const char16_t* TextCaption) {
    auto* group = Place<TplixGroupBox>(this, this, 8, Top, 544, 128);
    group->SetCaption(Caption);
    ShowBox = Place<TplixCheckBox>(group, this, 12, 20, 400, 19);
    ShowBox->SetCaption(Show);
    Place<TplixLabel>(group, this, 12, 46, 80, 15)->SetCaption(TextCaption);
    Text = Place<TplixEdit>(group, this, 92, 43, 300, 21);
    Text->SetMaxLength(255);
    FontButton = Place<TplixButton>(group, this, 398, 42, 64, 23);
    FontButton->SetCaption(u"Font...");
    FontButton->SetHint(u"Change the font name, color, size and style");
    Insert = Place<TplixButton>(group, this, 468, 42, 64, 23);
    Insert->SetCaption(u"Insert");
    Insert->SetHint(u"Insert a special variable...");
    // The form owns the menu and its items and frees them, so nothing here deletes them.
    Menu = new TPopupMenu(this);
    for (Integer tag = 0; tag < 5; ++tag) {
      auto* item = new TMenuItem(this);
      item->SetCaption(MacroCaptions[tag]);
      item->SetTag(tag);
      // InsertClick is captured by value because the handler runs long after this lambda's
      // parameters are gone.
      item->OnClick = [this, InsertClick](TObject* Sender) { (this->*InsertClick)(Sender); };
      Menu->Items()->Add(item);
    }
    Insert->SetDropDownMenu(Menu);
    Left = Place<TplixRadioButton>(group, this, 12, 72, 110, 19);
    Left->SetCaption(u"Left aligned");
    Left->SetChecked(true);
    Centre = Place<TplixRadioButton>(group, this, 130, 72, 110, 19);
    Centre->SetCaption(u"Centered");
    Right = Place<TplixRadioButton>(group, this, 248, 72, 110, 19);
    Right->SetCaption(u"Right aligned");
    Place<TplixLabel>(group, this, 12, 101, 80, 15)->SetCaption(u"Sample");
    Sample = Place<TplixPanel>(group, this, 92, 96, 440, 24);
    Sample->SetCaption(u"");
    Sample->SetBevelOuter(bvLowered);
    // The panel's font is the setting that ChooseFont changes, so it must not follow the font of
    // the group box.
    Sample->SetParentFont(false);
    Sample->OnClick = [this, FontClick](TObject* Sender) { (this->*FontClick)(Sender); };
    FontButton->OnClick = [this, FontClick](TObject* Sender) { (this->*FontClick)(Sender); };
  };
  lineGroup(166, u" Header ", u"Print this header on the top of each page", RzCheckBox1, RzMultiEdit5, MMButton6,
            MMButton2, TBPopupMenu1, RzRadioButton3, RzRadioButton4, RzRadioButton5, RzPanel5,
            &TPageSetupForm::TBItem1Click, &TPageSetupForm::MMButton6Click, u"Header text");
  lineGroup(298, u" Footer ", u"Print this footer on the bottom of each page", RzCheckBox2, RzMultiEdit6, MMButton3,
            MMButton1, TBPopupMenu2, RzRadioButton6, RzRadioButton7, RzRadioButton8, RzPanel2,
            &TPageSetupForm::TBItem6Click, &TPageSetupForm::MMButton3Click, u"Footer text");

  MMButton4 = Place<TplixButton>(this, this, 8, 436, 84, 26);
  MMButton4->SetCaption(u"Help");
  MMButton8 = Place<TplixButton>(this, this, 376, 436, 84, 26);
  MMButton8->SetCaption(u"&OK");
  // OK and Cancel need no click handler: the modal result closes the dialog and tells the caller
  // which was chosen. Enter triggers OK and Esc triggers Cancel.
  MMButton8->SetModalResult(mrOk);
  MMButton8->SetDefault(true);
  MMButton9 = Place<TplixButton>(this, this, 468, 436, 84, 26);
  MMButton9->SetCaption(u"&Cancel");
  MMButton9->SetModalResult(mrCancel);
  MMButton9->SetCancel(true);

  // Attached only now because the handler touches controls of all the groups, which must exist
  // before it can run.
  auto change = [this](TObject* Sender) { RzMultiEdit1Change(Sender); };
  for (TplixEdit* edit : {RzMultiEdit1, RzMultiEdit2, RzMultiEdit3, RzMultiEdit4, RzMultiEdit5, RzMultiEdit6})
    edit->OnChange = change;
  for (TSpTBXCustomCheckButton* button : std::initializer_list<TSpTBXCustomCheckButton*>{
           RzRadioButton3, RzRadioButton4, RzRadioButton5, RzRadioButton6, RzRadioButton7, RzRadioButton8,
           RzCheckBox1, RzCheckBox2, cbForceBlackFonts})
    button->OnClick = change;
  rbMillimeters->OnClick = [this](TObject* Sender) { rbMillimetersClick(Sender); };
  rbInches->OnClick = [this](TObject* Sender) { rbInchesClick(Sender); };
  MMButton4->OnClick = [this](TObject* Sender) { MMButton4Click(Sender); };
  Loaded();
  // Brings unit labels, enabled states and samples in line with the initial values before the
  // dialog is shown.
  RzMultiEdit1Change(nullptr);
}

// 0 is left, 1 centred and 2 right, the same codes that the setters take and the samples use.
Integer TPageSetupForm::HeaderAlignment() const {
  return RzRadioButton4->Checked() ? 1 : RzRadioButton5->Checked() ? 2 : 0;
}

Integer TPageSetupForm::FooterAlignment() const {
  return RzRadioButton7->Checked() ? 1 : RzRadioButton8->Checked() ? 2 : 0;
}

// A value other than 1 or 2 selects left alignment.
void TPageSetupForm::SetHeaderAlignment(Integer Value) {
  (Value == 1 ? RzRadioButton4 : Value == 2 ? RzRadioButton5 : RzRadioButton3)->SetChecked(true);
}

void TPageSetupForm::SetFooterAlignment(Integer Value) {
  (Value == 1 ? RzRadioButton7 : Value == 2 ? RzRadioButton8 : RzRadioButton6)->SetChecked(true);
}

// Reads the text in the unit now checked, so it is right only once a unit switch has rewritten the
// edits. In millimetres, text that is not a whole number counts as 0.
Integer TPageSetupForm::MarginMM(const TplixEdit* Edit) const {
  if (rbInches->Checked()) return InchesToMM(NumberOf(Edit->Text()));
  Integer value = 0;
  return WholeNumber(Edit->Text(), value) ? value : 0;
}

WideString TPageSetupForm::SampleText(const WideString& Template) {
  // Read once, so that the date and time in a sample belong to the same moment.
  const TDateTime now = Now();
  const auto flags = rfReplaceAll | rfIgnoreCase;
  WideString text = Template;
  text = StringReplace(text, u"[PageNumber]", u"0", flags);
  text = StringReplace(text, u"[PageCount]", u"0", flags);
  text = StringReplace(text, u"[NoteTitle]", u"Sample Title Of Item", flags);
  // The closing bracket is part of the pattern, so this pass leaves "[CurrentDateTime]" intact for
  // its own replacement below. That macro is not in the Insert menu but works when typed.
  text = StringReplace(text, u"[CurrentDate]", UTF8Decode(FormatDateTime("dddddd", now)), flags);
  text = StringReplace(text, u"[CurrentTime]", UTF8Decode(FormatDateTime("t", now)), flags);
  text = StringReplace(text, u"[CurrentDateTime]", UTF8Decode(FormatDateTime("dddddd t", now)), flags);
  return text;
}

void TPageSetupForm::RzMultiEdit1Change(TObject*) {
  // Correcting a margin below sets an edit's text, which fires OnChange and comes back here. The
  // flag cuts that off.
  if (FChanging) return;
  // Every path after this point must reach the reset at the end, or the dialog would stop reacting
  // to changes.
  FChanging = true;
  const WideString unit = rbMillimeters->Checked() ? u"mm" : u"inches";
  for (TplixLabel* label : {Label1, Label3, Label8, Label10}) label->SetCaption(unit);
  for (TplixEdit* edit : {RzMultiEdit1, RzMultiEdit2, RzMultiEdit3, RzMultiEdit4}) {
    Integer value = 0;
    // Text that is no whole number yet, such as an empty edit, a lone "-" or "0.75", is left as
    // typed. Otherwise the user could not clear a field or enter a fraction of an inch.
    if (!WholeNumber(edit->Text(), value)) continue;
    if (value < 0) edit->SetText(u"0");
    if (value > 600) edit->SetText(u"600");
  }
  const bool header = RzCheckBox1->Checked();
  for (TControl* control : std::initializer_list<TControl*>{RzRadioButton3, RzRadioButton4, RzRadioButton5,
                                                            RzMultiEdit5, MMButton6, MMButton2, RzPanel5})
    control->SetEnabled(header);
  const bool footer = RzCheckBox2->Checked();
  for (TControl* control : std::initializer_list<TControl*>{RzRadioButton6, RzRadioButton7, RzRadioButton8,
                                                            RzMultiEdit6, MMButton3, MMButton1, RzPanel2})
    control->SetEnabled(footer);
  auto alignment = [](Integer Value) { return Value == 1 ? taCenter : Value == 2 ? taRightJustify : taLeftJustify; };
  RzPanel5->SetAlignment(alignment(HeaderAlignment()));
  RzPanel2->SetAlignment(alignment(FooterAlignment()));
  RzPanel5->SetCaption(SampleText(RzMultiEdit5->Text()));
  RzPanel2->SetCaption(SampleText(RzMultiEdit6->Text()));
  FChanging = false;
}

void TPageSetupForm::rbMillimetersClick(TObject* Sender) {
  if (!rbMillimeters->Checked()) return;
  // Runs before the conversion to switch the unit labels. The edits still hold inches at this
  // point although millimetres is already checked, which is why the loop converts the raw text and
  // does not call MarginMM.
  RzMultiEdit1Change(Sender);
  for (TplixEdit* edit : {RzMultiEdit1, RzMultiEdit2, RzMultiEdit3, RzMultiEdit4})
    edit->SetText(UTF8Decode(IntToStr(InchesToMM(NumberOf(edit->Text())))));
}

void TPageSetupForm::rbInchesClick(TObject* Sender) {
  if (!rbInches->Checked()) return;
  // Also limits the old millimetre values to 0 to 600 before they are converted.
  RzMultiEdit1Change(Sender);
  for (TplixEdit* edit : {RzMultiEdit1, RzMultiEdit2, RzMultiEdit3, RzMultiEdit4}) {
    Integer value = 0;
    // The texts are still millimetres here, so they are read as whole numbers; an empty or
    // unreadable margin becomes 0 inches.
    if (!WholeNumber(edit->Text(), value)) value = 0;
    edit->SetText(UTF8Decode(FloatToStr(MMToInches(value))));
  }
}

void TPageSetupForm::InsertMacro(TplixEdit* Edit, Integer Tag) {
  if (Tag < 0 || Tag > 4) return;
  // Replaces the selected text, or inserts at the caret when nothing is selected.
  Edit->SetSelText(Macros[Tag]);
}

void TPageSetupForm::TBItem1Click(TObject* Sender) {
  if (auto* item = dynamic_cast<TComponent*>(Sender)) InsertMacro(RzMultiEdit5, static_cast<Integer>(item->Tag()));
}

void TPageSetupForm::TBItem6Click(TObject* Sender) {
  if (auto* item = dynamic_cast<TComponent*>(Sender)) InsertMacro(RzMultiEdit6, static_cast<Integer>(item->Tag()));
}

void TPageSetupForm::ChooseFont(TplixPanel* Sample) {
  std::unique_ptr<TFontDialog> own;
  TFontDialog* dialog = fd;
  // Without a shared dialog in fd, a temporary one is created for this call. It has no owner, so
  // the unique_ptr alone frees it on every way out.
  if (dialog == nullptr) {
    own = std::make_unique<TFontDialog>(nullptr);
    dialog = own.get();
  }
  // Starts the dialog from the sample's present font; cancelling leaves the sample as it was.
  dialog->Font()->Assign(Sample->Font());
  if (!dialog->Execute()) return;
  Sample->Font()->Assign(dialog->Font());
  RzMultiEdit1Change(Sample);
}

void TPageSetupForm::MMButton6Click(TObject*) { ChooseFont(RzPanel5); }

void TPageSetupForm::MMButton3Click(TObject*) { ChooseFont(RzPanel2); }

void TPageSetupForm::MMButton4Click(TObject*) {
  // The help hook may be unset, in which case the button does nothing.
  if (ShowHelpTopic) ShowHelpTopic("Setting Up Printer Options");
}
