#include "shell/FolderPropertiesForm.h"

#include <string>

#include "controls/PlixControls.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/FormLayout.h"

namespace {

TLabel* LabelAt(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, const char16_t* Text) {
  auto* label = Place<TLabel>(Parent, Owner, Left, Top, 200, 17);
  label->SetCaption(Text);
  return label;
}

template <class T>
T* Titled(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width, const char16_t* Text) {
  auto* control = Place<T>(Parent, Owner, Left, Top, Width, 19);
  control->SetCaption(Text);
  return control;
}

TGroupBox* Group(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width, Integer Height,
                 const char16_t* Text) {
  auto* box = Place<TGroupBox>(Parent, Owner, Left, Top, Width, Height);
  box->SetCaption(Text);
  return box;
}

// A number box with its arrows, limited to Min..Max.
TEdit* NumberBox(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, SmallInt Min, SmallInt Max,
                 TUpDown*& Buttons) {
  auto* edit = Place<TEdit>(Parent, Owner, Left, Top, 56, 23);
  Buttons = Place<TUpDown>(Parent, Owner, Left + 56, Top, 17, 23);
  Buttons->SetMin(Min);
  Buttons->SetMax(Max);
  Buttons->SetAssociate(edit);
  return edit;
}

Integer NumberOf(const TEdit* Edit) {
  Integer value = 0;
  return TryStrToInt(UTF8Encode(Edit->Text()), value) ? value : 0;
}

}  // namespace

TColorPickerButton::TColorPickerButton(TComponent* AOwner) : TPanel(AOwner) {
  SetBevelOuter(bvLowered);
  SetSelectedColor(clNone);
}

void TColorPickerButton::SetSelectedColor(Integer Value) {
  FSelectedColor = Value;
  const bool automatic = Value == static_cast<Integer>(clNone);
  SetColor(automatic ? ThemeWindow : static_cast<TColor>(Value));
  SetCaption(automatic ? u"Automatic" : u"");
}

TFolderPropertiesForm::TFolderPropertiesForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("FolderPropertiesForm");
  SetCaption(u"Folder Item Properties");
  SetPosition(poScreenCenter);
  SetClientWidth(800);
  SetClientHeight(468);

  // Details.
  TGroupBox* details = Group(this, this, 8, 8, 340, 412, u" Details ");
  LabelAt(details, this, 12, 22, u"Item Name");
  LuEdit1 = Place<TEdit>(details, this, 12, 40, 316, 23);
  LabelAt(details, this, 12, 70, u"Created by");
  LuEdit2 = Place<TEdit>(details, this, 12, 88, 316, 23);
  Label3 = LabelAt(details, this, 12, 118, u"Created on");
  LuEdit3 = Place<TEdit>(details, this, 12, 136, 316, 23);
  LuEdit3->SetReadOnly(true);
  LuEdit3->SetColor(ThemeBtnFace);
  edTransDate = Place<TDateTimePicker>(details, this, 12, 136, 200, 23);
  edTransDate->SetVisible(false);
  LabelAt(details, this, 12, 166, u"Item Type");
  LuEdit4 = Place<TEdit>(details, this, 12, 184, 316, 23);
  LuEdit4->SetReadOnly(true);
  LuEdit4->SetColor(ThemeBtnFace);
  LabelAt(details, this, 12, 214, u"Comments");
  LuMemo1 = Place<TMemo>(details, this, 12, 232, 316, 110);
  LabelAt(details, this, 12, 352, u"Flag Marker");
  FlagToolbar = Place<TSpTBXToolbar>(details, this, 12, 370, 316, 26);
  TBXSubmenuItem31 = new TSpTBXSubmenuItem(this);
  TBXSubmenuItem31->SetCaption(u"Not Flagged");
  FlagToolbar->Items()->Add(TBXSubmenuItem31);

  // Display style.
  TGroupBox* font = Group(this, this, 356, 8, 436, 136, u" Display Style ");
  LuCheckBox5 = Titled<TCheckBox>(font, this, 12, 20, 320, u"Use customized font style and color");
  LuCheckBox5->OnClick = [this](TObject* Sender) { LuCheckBox5Click(Sender); };
  LabelAt(font, this, 12, 46, u"Font Face");
  lstFonts = Place<TComboBox>(font, this, 12, 62, 170, 23);
  for (const WideString& name : {MainThemeFontName, WideString(u"Tahoma"), WideString(u"Arial"),
                                 WideString(u"Courier New"), WideString(u"Times New Roman")})
    if (lstFonts->Items()->IndexOf(name) < 0) lstFonts->Items()->Add(name);
  LabelAt(font, this, 192, 46, u"Font Size");
  spFontSize = NumberBox(font, this, 192, 62, 1, 1000, spFontSizeButtons);
  spFontSize->SetText(u"8");
  LabelAt(font, this, 272, 46, u"Font Color");
  ColorPickerButton1 = Place<TColorPickerButton>(font, this, 272, 62, 64, 23);
  LuCheckBox1 = Titled<TCheckBox>(font, this, 12, 96, 90, u"Bold");
  LuCheckBox2 = Titled<TCheckBox>(font, this, 112, 96, 90, u"Italic");
  LuCheckBox3 = Titled<TCheckBox>(font, this, 212, 96, 100, u"Underlined");
  LuCheckBox4 = Titled<TCheckBox>(font, this, 322, 96, 100, u"Strike-Out");

  TGroupBox* icon = Group(this, this, 356, 148, 436, 60, u" Icon ");
  LuRadioButton3 = Titled<TRadioButton>(icon, this, 12, 18, 130, u"Use default icon");
  LuRadioButton3->SetChecked(true);
  LuRadioButton4 = Titled<TRadioButton>(icon, this, 12, 36, 130, u"Use custom icon:");
  Image1 = Place<TImage>(icon, this, 146, 20, 32, 32);
  Image1->SetCenter(true);
  LuButton3 = Place<TButton>(icon, this, 200, 22, 136, 26);
  LuButton3->SetCaption(u"   &Choose Icon...");
  LuButton3->OnClick = [this](TObject* Sender) { LuButton3Click(Sender); };

  TGroupBox* divider = Group(this, this, 356, 212, 436, 66, u" Divider Lines ");
  cbDivider = Titled<TCheckBox>(divider, this, 12, 18, 200, u"Show Top Divider Line");
  cbDividerBottom = Titled<TCheckBox>(divider, this, 12, 40, 200, u"Show Bottom Divider Line");
  cbDivider->OnClick = [this](TObject* Sender) { LuCheckBox5Click(Sender); };
  cbDividerBottom->OnClick = [this](TObject* Sender) { LuCheckBox5Click(Sender); };
  cpDividerColor = Place<TColorPickerButton>(divider, this, 230, 28, 90, 23);
  cpDividerColor->SetSelectedColor(clSilver);
  spDividerHeight = NumberBox(divider, this, 334, 28, 1, 100, spDividerHeightButtons);
  spDividerHeight->SetText(u"1");

  TGroupBox* background = Group(this, this, 356, 282, 436, 66, u" Background ");
  rbTrans = Titled<TRadioButton>(background, this, 12, 18, 190, u"Transparent Background");
  rbSolid = Titled<TRadioButton>(background, this, 12, 40, 190, u"Solid Background");
  rbVert = Titled<TRadioButton>(background, this, 206, 18, 150, u"Vertical Gradient");
  rbHorz = Titled<TRadioButton>(background, this, 206, 40, 150, u"Horizontal Gradient");
  rbTrans->SetChecked(true);
  for (TRadioButton* rb : {rbTrans, rbSolid, rbVert, rbHorz})
    rb->OnClick = [this](TObject* Sender) { LuCheckBox5Click(Sender); };
  cpBackgroundColor = Place<TColorPickerButton>(background, this, 360, 28, 64, 23);

  ScopeBox = Group(this, this, 356, 352, 436, 72, u" Apply Text Color, Text Style, Divider and Background Color to: ");
  rbOnlySelectedItems = Titled<TRadioButton>(ScopeBox, this, 12, 18, 416, u"Only the selected item");
  rbOnlySelectedItems->SetChecked(true);
  rbAllSubSameTypes = Titled<TRadioButton>(ScopeBox, this, 12, 34, 416, u"This item and all sub-items of same type");
  rbAllSubTypes = Titled<TRadioButton>(ScopeBox, this, 12, 50, 416, u"This item and all sub-items");

  cbMakeAsDefault = Titled<TCheckBox>(this, this, 12, 436, 200, u"Keep as new defaults");
  ButtonSave = Place<TButton>(this, this, 618, 432, 84, 28);
  ButtonSave->SetCaption(u"&Save");
  ButtonSave->SetDefault(true);
  ButtonSave->SetModalResult(mrOk);
  ButtonCancel = Place<TButton>(this, this, 708, 432, 84, 28);
  ButtonCancel->SetCaption(u"&Cancel");
  ButtonCancel->SetCancel(true);
  ButtonCancel->SetModalResult(mrCancel);
  SetActiveControl(LuEdit1);
  // The designed state: the font and line controls off with their boxes.
  LuCheckBox5Click(nullptr);
  Loaded();
}

TFolderPropertiesForm::~TFolderPropertiesForm() = default;

void TFolderPropertiesForm::SetIcon(const TIcon* Value) {
  if (Value == nullptr) {
    FIcon.reset();
    Image1->Picture()->SetGraphic(nullptr);
    return;
  }
  FIcon = std::make_unique<TIcon>();
  FIcon->Assign(Value);
  Image1->Picture()->SetGraphic(FIcon.get());
}

void TFolderPropertiesForm::LuCheckBox5Click(TObject*) {
  const bool customFont = LuCheckBox5->Checked();
  for (TControl* control : std::initializer_list<TControl*>{lstFonts, spFontSize, spFontSizeButtons,
                                                              ColorPickerButton1, LuCheckBox1, LuCheckBox2,
                                                              LuCheckBox3, LuCheckBox4})
    control->SetEnabled(customFont);
  const bool lines = cbDivider->Checked() || cbDividerBottom->Checked();
  for (TControl* control : std::initializer_list<TControl*>{cpDividerColor, spDividerHeight, spDividerHeightButtons})
    control->SetEnabled(lines);
  cpBackgroundColor->SetEnabled(!rbTrans->Checked());
}

void TFolderPropertiesForm::LuButton3Click(TObject*) {
  if (IconLibrary == nullptr) return;
  TIcon chosen;
  if (!IconLibrary->ShowIconLibrary(chosen)) return;
  if (chosen.Width() <= 0 || chosen.Height() <= 0) {
    LuRadioButton3->SetChecked(true);
    return;
  }
  SetIcon(&chosen);
  LuRadioButton4->SetChecked(true);
}

void TFolderPropertiesWindow::Fill(TFolderPropertiesForm& Form, const TFolderProperties& P) {
  Form.LuEdit1->SetText(P.ItemName);
  Form.LuEdit1->SetEnabled(P.ItemNameEnabled);
  Form.LuEdit2->SetText(P.CreatedBy);
  Form.LuEdit3->SetText(P.CreatedOn);
  if (P.JournalDate) {
    Form.Label3->SetCaption(u"Journal Date");
    Form.LuEdit3->SetVisible(false);
    Form.edTransDate->SetVisible(true);
    Form.edTransDate->SetDateTime(P.TransDate);
  }
  Form.LuEdit4->SetText(P.ItemType);
  Form.LuMemo1->SetText(P.Comments);
  Form.TBXSubmenuItem31->SetTag(P.FlagTag);
  Form.TBXSubmenuItem31->SetCaption(P.FlagCaption);
  Form.TBXSubmenuItem31->SetImageIndex(P.FlagImageIndex);
  Form.LuCheckBox5->SetChecked(P.UseCustomFont);
  if (Form.lstFonts->Items()->IndexOf(P.FontName) < 0) Form.lstFonts->Items()->Add(P.FontName);
  Form.lstFonts->SetText(P.FontName);
  Form.ColorPickerButton1->SetSelectedColor(P.FontColor);
  Form.spFontSize->SetText(NumberText(P.FontSize));
  Form.LuCheckBox1->SetChecked(P.Bold);
  Form.LuCheckBox2->SetChecked(P.Italic);
  Form.LuCheckBox3->SetChecked(P.Underline);
  Form.LuCheckBox4->SetChecked(P.StrikeOut);
  Form.SetIcon(P.Icon.get());
  if (P.UseCustomIcon && P.Icon != nullptr)
    Form.LuRadioButton4->SetChecked(true);
  else
    Form.LuRadioButton3->SetChecked(true);
  Form.LuButton3->SetTag(P.ButtonImageIndex);
  Form.cpDividerColor->SetSelectedColor(P.DividerColor);
  Form.spDividerHeight->SetText(NumberText(P.DividerHeight));
  Form.cbDivider->SetChecked(P.TopDivider);
  Form.cbDividerBottom->SetChecked(P.BottomDivider);
  Form.cpBackgroundColor->SetSelectedColor(P.BackgroundColor);
  TRadioButton* backgrounds[] = {Form.rbTrans, Form.rbSolid, Form.rbVert, Form.rbHorz};
  backgrounds[P.Background]->SetChecked(true);
  Form.rbOnlySelectedItems->SetCaption(P.OnlySelectedCaption);
  Form.rbAllSubSameTypes->SetEnabled(P.SubScopesEnabled);
  Form.rbAllSubTypes->SetEnabled(P.SubScopesEnabled);
  if (P.SubScopesEnabled) {
    Form.rbAllSubSameTypes->SetCaption(P.AllSubSameTypesCaption);
    Form.rbAllSubTypes->SetCaption(P.AllSubTypesCaption);
  }
  TRadioButton* scopes[] = {Form.rbOnlySelectedItems, Form.rbAllSubSameTypes, Form.rbAllSubTypes};
  scopes[P.Scope]->SetChecked(true);
  Form.cbMakeAsDefault->SetChecked(P.MakeAsDefault);
  // A phrase folder has no marker, lines, background, scope or defaults.
  if (P.PhraseFolder)
    for (TControl* control : std::initializer_list<TControl*>{
             Form.FlagToolbar, Form.cbDivider, Form.cbDividerBottom, Form.cpDividerColor, Form.spDividerHeight,
             Form.spDividerHeightButtons, Form.rbTrans, Form.rbSolid, Form.rbVert, Form.rbHorz,
             Form.cpBackgroundColor, Form.ScopeBox, Form.cbMakeAsDefault})
      control->SetEnabled(false);
}

void TFolderPropertiesWindow::Read(const TFolderPropertiesForm& Form, TFolderProperties& P) {
  P.ItemName = Form.LuEdit1->Text();
  P.CreatedBy = Form.LuEdit2->Text();
  if (P.JournalDate) P.TransDate = Form.edTransDate->DateTime();
  P.Comments = Form.LuMemo1->Text();
  P.FlagTag = static_cast<Integer>(Form.TBXSubmenuItem31->Tag());
  P.UseCustomFont = Form.LuCheckBox5->Checked();
  P.FontName = Form.lstFonts->Text();
  P.FontColor = Form.ColorPickerButton1->SelectedColor();
  P.FontSize = NumberOf(Form.spFontSize);
  P.Bold = Form.LuCheckBox1->Checked();
  P.Italic = Form.LuCheckBox2->Checked();
  P.Underline = Form.LuCheckBox3->Checked();
  P.StrikeOut = Form.LuCheckBox4->Checked();
  P.UseCustomIcon = Form.LuRadioButton4->Checked();
  if (Form.Icon() != nullptr) {
    auto icon = std::make_shared<TIcon>();
    icon->Assign(Form.Icon());
    P.Icon = icon;
  } else {
    P.Icon.reset();
  }
  P.ButtonImageIndex = static_cast<Integer>(Form.LuButton3->Tag());
  P.DividerColor = Form.cpDividerColor->SelectedColor();
  P.DividerHeight = NumberOf(Form.spDividerHeight);
  P.TopDivider = Form.cbDivider->Checked();
  P.BottomDivider = Form.cbDividerBottom->Checked();
  P.BackgroundColor = Form.cpBackgroundColor->SelectedColor();
  P.Background = Form.rbSolid->Checked()  ? fbSolid
                 : Form.rbVert->Checked() ? fbVerticalGradient
                 : Form.rbHorz->Checked() ? fbHorizontalGradient
                                          : fbTransparent;
  P.Scope = Form.rbAllSubSameTypes->Checked() ? fpsAllSubSameTypes
            : Form.rbAllSubTypes->Checked()   ? fpsAllSubTypes
                                              : fpsOnlySelectedItems;
  P.MakeAsDefault = Form.cbMakeAsDefault->Checked();
}

bool TFolderPropertiesWindow::Execute(TFolderProperties& Properties) {
  TFolderPropertiesForm form(nullptr);
  form.IconLibrary = IconLibrary;
  Fill(form, Properties);
  form.LuCheckBox5Click(nullptr);
  if (form.ShowModal() != mrOk) return false;
  Read(form, Properties);
  return true;
}
