/*
 * Lets the user edit a folder item's name, comments, flag marker, font, icon, divider lines and
 * background in a two-page modal dialog. TFolderPropertiesWindow::Execute copies a
 * TFolderProperties into the controls with Fill, shows the form and copies the controls back with
 * Read only after Save. In between, the controls themselves hold the state, and two shared
 * handlers keep the enabled controls and the sample text in step with them. Window place and last
 * page are kept in the settings file, apart from the edited properties.
 */
#include "shell/FolderPropertiesForm.h"

#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "datamodule/MenuItems.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ScreenFonts.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/FormLayout.h"

namespace {

constexpr char FolderPropertiesKey[] = "FolderPropertiesForm";

TLabel* LabelAt(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, const char16_t* Text) {
  auto* label = Place<TLabel>(Parent, Owner, Left, Top, 200, 17);
  label->SetCaption(Text);
  return label;
}

template <class T>
T* Titled(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width, const char16_t* Text,
          Integer Height = 19) {
  auto* control = Place<T>(Parent, Owner, Left, Top, Width, Height);
  control->SetCaption(Text);
  return control;
}

// Radio buttons exclude each other within one parent, so the icon, background and scope choices
// each need a box of their own to stay independent.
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
  // The limits bind the arrows only. A number typed into the box can still lie outside them, which
  // is why LuComboBox1Change tests the font size again.
  Buttons->SetMin(Min);
  Buttons->SetMax(Max);
  Buttons->SetAssociate(edit);
  return edit;
}

// Blank or non-numeric text counts as 0, so a half-typed box raises no error.
Integer NumberOf(const TEdit* Edit) {
  Integer value = 0;
  return TryStrToInt(UTF8Encode(Edit->Text()), value) ? value : 0;
}

}  // namespace

// Builds all controls in code, then restores the stored window place and page. The change handlers
// reach controls of both pages, so starting values are set before a handler is attached or before
// anything can fire it; keep that order when adding controls. The form can also be built without a
// data module: it then has no marker images, stored settings or help.
TFolderPropertiesForm::TFolderPropertiesForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("FolderPropertiesForm");
  SetCaption(u"Folder Item Properties");
  SetPosition(poScreenCenter);
  SetClientWidth(536);
  SetClientHeight(540);

  TabSet = Place<TplixTabset>(this, this, 8, 8, 520, 26);
  TabSet->AdvTabs()->Add()->SetCaption(u" &Details ");
  TabSet->AdvTabs()->Add()->SetCaption(u" D&isplay Style ");
  PageDetails = Place<TPanel>(this, this, 8, 34, 520, 460);
  PageDisplay = Place<TPanel>(this, this, 8, 34, 520, 460);
  for (TPanel* page : {PageDetails, PageDisplay}) page->SetBevelOuter(bvNone);
  // TabSet only reports the click; SetActiveTab does the switching of the two panels.
  TabSet->OnClick = [this](TObject*) { SetActiveTab(TabSet->TabIndex()); };

  // Details.
  TPanel* details = PageDetails;
  LabelAt(details, this, 12, 10, u"Item Name");
  LuEdit1 = Place<TEdit>(details, this, 12, 28, 496, 23);
  LuEdit1->OnChange = [this](TObject* Sender) { LuComboBox1Change(Sender); };
  LabelAt(details, this, 12, 58, u"Created by");
  LuEdit2 = Place<TEdit>(details, this, 12, 76, 496, 23);
  Label3 = LabelAt(details, this, 12, 106, u"Created on");
  LuEdit3 = Place<TEdit>(details, this, 12, 124, 496, 23);
  LuEdit3->SetReadOnly(true);
  LuEdit3->SetColor(ThemeWindow);
  // The date picker and its buttons lie on the same spot as LuEdit3 and start hidden. Fill swaps
  // them in for a journal item.
  edTransDate = Place<TDateTimePicker>(details, this, 12, 124, 200, 23);
  btnDateClear = Place<TButton>(details, this, 218, 122, 64, 27);
  btnDateClear->SetCaption(u"Clear");
  // Clear stores the zero date value, which Read passes on unchanged in TransDate.
  btnDateClear->OnClick = [this](TObject*) { edTransDate->SetDateTime(0); };
  btnDateNow = Place<TButton>(details, this, 288, 122, 64, 27);
  btnDateNow->SetCaption(u"Now");
  btnDateNow->OnClick = [this](TObject*) { edTransDate->SetDateTime(::Now()); };
  btnDateToday = Place<TButton>(details, this, 358, 122, 64, 27);
  btnDateToday->SetCaption(u"Today");
  // Date carries no time of day, so Today gives midnight where Now keeps the current time.
  btnDateToday->OnClick = [this](TObject*) { edTransDate->SetDateTime(::Date()); };
  for (TControl* control : std::initializer_list<TControl*>{edTransDate, btnDateClear, btnDateNow, btnDateToday})
    control->SetVisible(false);
  LabelAt(details, this, 12, 154, u"Item Type");
  LuEdit4 = Place<TEdit>(details, this, 12, 172, 496, 23);
  LuEdit4->SetReadOnly(true);
  LuEdit4->SetColor(ThemeWindow);
  LabelAt(details, this, 12, 202, u"Comments");
  LuMemo1 = Place<TMemo>(details, this, 12, 220, 496, 150);
  LabelAt(details, this, 12, 380, u"Flag Marker");
  FlagToolbar = Place<TSpTBXToolbar>(details, this, 12, 398, 250, 26);
  TBXSubmenuItem31 = new TSpTBXSubmenuItem(this);
  TBXSubmenuItem31->SetCaption(u"Not Flagged");
  TBXSubmenuItem31->SetDisplayMode(nbdmImageAndText);
  TBXSubmenuItem31->OnPopup = [this](TObject* Sender) { TBXSubmenuItem31Popup(Sender); };
  if (dm != nullptr) TBXSubmenuItem31->SetSubMenuImages(dm->ImageListFlagMarkers);
  FlagToolbar->Items()->Add(TBXSubmenuItem31);
  if (dm != nullptr) FlagToolbar->SetImages(dm->ImageListFlagMarkers);
  btnEditFlags = Place<TButton>(details, this, 350, 397, 158, 28);
  btnEditFlags->SetCaption(u"Edit Flag Markers");
  btnEditFlags->OnClick = [this](TObject* Sender) { btnEditFlagsClick(Sender); };

  // Display style.
  TPanel* style = PageDisplay;
  TGroupBox* font = Group(style, this, 4, 4, 512, 118, u" Font ");
  LuCheckBox5 = Titled<TCheckBox>(font, this, 12, 20, 320, u"Use customized font style and color");
  LuCheckBox5->OnClick = [this](TObject* Sender) { LuCheckBox5Click(Sender); };
  LabelAt(font, this, 12, 44, u"Font Face");
  lstFonts = Place<TComboBox>(font, this, 12, 60, 170, 23);
  // The lookup before each Add keeps a font name that is reported more than once from being listed
  // twice.
  for (const WideString& name : ScreenFontNames())
    if (lstFonts->Items()->IndexOf(name) < 0) lstFonts->Items()->Add(name);
  lstFonts->OnChange = [this](TObject* Sender) { LuComboBox1Change(Sender); };
  LabelAt(font, this, 192, 44, u"Font Size");
  spFontSize = NumberBox(font, this, 192, 60, 1, 1000, spFontSizeButtons);
  // Set before OnChange is attached, because the handler writes to PanelSample, which is created
  // further down.
  spFontSize->SetText(u"8");
  spFontSize->OnChange = [this](TObject* Sender) { LuComboBox1Change(Sender); };
  LabelAt(font, this, 272, 44, u"Font Color");
  ColorPickerButton1 = Place<TColorPickerButton>(font, this, 272, 60, 90, 23);
  LuCheckBox1 = Titled<TCheckBox>(font, this, 12, 92, 90, u"Bold");
  LuCheckBox2 = Titled<TCheckBox>(font, this, 112, 92, 90, u"Italic");
  LuCheckBox3 = Titled<TCheckBox>(font, this, 212, 92, 100, u"Underlined");
  LuCheckBox4 = Titled<TCheckBox>(font, this, 322, 92, 100, u"Strike-Out");
  for (TCheckBox* box : {LuCheckBox1, LuCheckBox2, LuCheckBox3, LuCheckBox4})
    box->OnClick = [this](TObject* Sender) { LuComboBox1Change(Sender); };

  PanelSample = Place<TPanel>(style, this, 4, 126, 512, 36);
  PanelSample->SetBevelOuter(bvLowered);
  PanelSample->SetColor(ThemeWindow);
  // The sample needs a font of its own; otherwise it would follow the parent's font instead of the
  // one LuComboBox1Change sets.
  PanelSample->SetParentFont(false);

  TGroupBox* icon = Group(style, this, 4, 166, 512, 58, u" Icon ");
  LuRadioButton3 = Titled<TRadioButton>(icon, this, 12, 16, 130, u"Use default icon", 18);
  LuRadioButton3->SetChecked(true);
  LuRadioButton4 = Titled<TRadioButton>(icon, this, 12, 34, 130, u"Use custom icon:");
  Image1 = Place<TImage>(icon, this, 146, 18, 32, 32);
  Image1->SetCenter(true);
  Image1->OnClick = [this](TObject* Sender) { LuButton3Click(Sender); };
  LuButton3 = Place<TButton>(icon, this, 200, 20, 136, 28);
  LuButton3->SetCaption(u"   &Choose Icon...");
  LuButton3->OnClick = [this](TObject* Sender) { LuButton3Click(Sender); };

  TGroupBox* divider = Group(style, this, 4, 228, 512, 66, u" Divider Lines ");
  cbDivider = Titled<TCheckBox>(divider, this, 12, 18, 200, u"Show Top Divider Line");
  cbDividerBottom = Titled<TCheckBox>(divider, this, 12, 40, 200, u"Show Bottom Divider Line");
  cbDivider->OnClick = [this](TObject* Sender) { LuCheckBox5Click(Sender); };
  cbDividerBottom->OnClick = [this](TObject* Sender) { LuCheckBox5Click(Sender); };
  LabelAt(divider, this, 236, 12, u"Divider Line Color");
  cpDividerColor = Place<TColorPickerButton>(divider, this, 236, 30, 110, 23);
  cpDividerColor->SetSelectedColor(clSilver);
  LabelAt(divider, this, 370, 12, u"Divider Line Height");
  spDividerHeight = NumberBox(divider, this, 370, 30, 1, 100, spDividerHeightButtons);
  spDividerHeight->SetText(u"1");

  TGroupBox* background = Group(style, this, 4, 298, 512, 66, u" Background ");
  rbTrans = Titled<TRadioButton>(background, this, 12, 18, 170, u"Transparent Background");
  rbSolid = Titled<TRadioButton>(background, this, 12, 40, 170, u"Solid Background");
  rbVert = Titled<TRadioButton>(background, this, 184, 18, 140, u"Vertical Gradient");
  rbHorz = Titled<TRadioButton>(background, this, 184, 40, 140, u"Horizontal Gradient");
  // Checked before the click handlers are attached, so the starting choice does not run
  // LuCheckBox5Click while cpBackgroundColor is still to be created.
  rbTrans->SetChecked(true);
  for (TRadioButton* rb : {rbTrans, rbSolid, rbVert, rbHorz})
    rb->OnClick = [this](TObject* Sender) { LuCheckBox5Click(Sender); };
  LabelAt(background, this, 370, 12, u"Background Color");
  cpBackgroundColor = Place<TColorPickerButton>(background, this, 370, 30, 110, 23);

  for (TColorPickerButton* picker : {ColorPickerButton1, cpDividerColor, cpBackgroundColor}) {
    // The picker is captured by value, as the loop variable is gone by the time the button is
    // clicked.
    picker->OnClick = [this, picker](TObject*) { ColorPickerPopup(picker); };
    picker->OnChange = [this](TObject* Sender) { LuComboBox1Change(Sender); };
  }

  ScopeBox = Group(style, this, 4, 368, 512, 70, u" Apply Text Color, Text Style, Divider and Background Color to: ");
  rbOnlySelectedItems = Titled<TRadioButton>(ScopeBox, this, 12, 16, 492, u"Only the selected item", 16);
  rbOnlySelectedItems->SetChecked(true);
  rbAllSubSameTypes =
      Titled<TRadioButton>(ScopeBox, this, 12, 32, 492, u"This item and all sub-items of same type", 16);
  rbAllSubTypes = Titled<TRadioButton>(ScopeBox, this, 12, 48, 492, u"This item and all sub-items", 16);
  // The parent is the page, not ScopeBox, so disabling the box does not cover this check box and
  // Fill has to disable it by itself.
  cbMakeAsDefault = Titled<TCheckBox>(style, this, 12, 440, 200, u"Keep as new defaults");

  ButtonSave = Place<TButton>(this, this, 276, 504, 80, 28);
  ButtonSave->SetCaption(u"&Save");
  ButtonSave->SetDefault(true);
  // Execute compares the modal result with mrOk, so this button alone leads to the edits being
  // read back.
  ButtonSave->SetModalResult(mrOk);
  ButtonCancel = Place<TButton>(this, this, 362, 504, 80, 28);
  ButtonCancel->SetCaption(u"&Cancel");
  ButtonCancel->SetCancel(true);
  ButtonCancel->SetModalResult(mrCancel);
  ButtonHelp = Place<TButton>(this, this, 448, 504, 80, 28);
  ButtonHelp->SetCaption(u"&Help");
  ButtonHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Customizing Visual Appearance of Folders");
  };
  SetActiveControl(LuEdit1);
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };

  Integer tab = 0;
  if (dm != nullptr) {
    TplixRegistry store(dm->Folders().SettingsFileName());
    // The key is opened without creating it. When nothing has been stored yet, the form stays
    // centred and opens on the first page.
    if (store.OpenKey(FolderPropertiesKey, false)) {
      if (store.ValueExists("Maximized") && store.ReadBool("Maximized")) SetWindowState(wsMaximized);
      // A window just set to maximized fails this test, so its stored coordinates are not applied.
      // Both coordinates must be present, since one alone would give half a position.
      if (WindowState() == wsNormal && store.ValueExists("Top") && store.ValueExists("Left")) {
        // With poScreenCenter left on, showing the form would centre it again and override Top and
        // Left.
        SetPosition(poDesigned);
        SetTop(store.ReadInteger("Top"));
        SetLeft(store.ReadInteger("Left"));
      }
      if (store.ValueExists("LastTab")) tab = store.ReadInteger("LastTab");
    }
  }
  // A stored page number other than 1, such as 5 from a damaged setting, opens the details page.
  SetActiveTab(tab == 1 ? 1 : 0);
  // The designed state: the font and line controls off with their boxes.
  LuCheckBox5Click(nullptr);
  Loaded();
}

// Read from the panels rather than from TabSet, so the answer is the page that SetActiveTab made
// visible.
Integer TFolderPropertiesForm::ActiveTab() const { return PageDisplay->Visible() ? 1 : 0; }

// Exactly one of the two panels is visible afterwards: 1 shows the display page, any other value
// the details page.
void TFolderPropertiesForm::SetActiveTab(Integer Tab) {
  PageDetails->SetVisible(Tab != 1);
  PageDisplay->SetVisible(Tab == 1);
  // Setting the index may fire OnClick, which calls this method again. The comparison ends that
  // loop, because the second call finds the index already right.
  if (TabSet->TabIndex() != (Tab == 1 ? 1 : 0)) TabSet->SetTabIndex(Tab == 1 ? 1 : 0);
}

// Runs for Save and Cancel alike, since window place and page are no part of the edited
// properties. Action is left as it came: Execute holds the form as a local variable, so the form
// must not free itself on closing as the progress windows do.
void TFolderPropertiesForm::FormClose(TObject*, TCloseAction&) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey(FolderPropertiesKey, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  store.WriteBool("Maximized", maximized);
  // A maximized window's coordinates say nothing about its normal place, so the ones stored
  // earlier are kept.
  if (!maximized) {
    store.WriteInteger("Top", Top());
    store.WriteInteger("Left", Left());
  }
  store.WriteInteger("LastTab", ActiveTab());
  store.CloseKey();
  store.Close();
}

TFolderPropertiesForm::~TFolderPropertiesForm() = default;

// Keeps a copy of the icon, so the caller's object may go away after the call. Null drops the copy
// and empties the picture, and Read then hands back no icon.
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

// Shared click handler of the font check box, both divider check boxes and the background buttons.
// It ignores the sender and works out every dependent control from the current checks, so it can
// also be called with null after the controls were filled by code. It ends by redrawing the
// sample.
void TFolderPropertiesForm::LuCheckBox5Click(TObject*) {
  const bool customFont = LuCheckBox5->Checked();
  for (TControl* control : std::initializer_list<TControl*>{lstFonts, spFontSize, spFontSizeButtons,
                                                              ColorPickerButton1, LuCheckBox1, LuCheckBox2,
                                                              LuCheckBox3, LuCheckBox4})
    control->SetEnabled(customFont);
  // Both divider lines share one colour and one height, so either check box is enough to enable
  // them.
  const bool lines = cbDivider->Checked() || cbDividerBottom->Checked();
  for (TControl* control : std::initializer_list<TControl*>{cpDividerColor, spDividerHeight, spDividerHeightButtons})
    control->SetEnabled(lines);
  cpBackgroundColor->SetEnabled(!rbTrans->Checked());
  LuComboBox1Change(nullptr);
}

// Rebuilds the sample panel from the controls: the item name as its text, in the chosen font. It
// only reads the other controls, so it may be called at any time once they all exist.
void TFolderPropertiesForm::LuComboBox1Change(TObject*) {
  TFont* font = PanelSample->Font();
  PanelSample->SetCaption(LuEdit1->Text());
  // Without a customized font the sample goes back to a fixed look, while the font controls keep
  // their values for when the box is checked again.
  if (!LuCheckBox5->Checked()) {
    font->SetName(u"Tahoma");
    font->SetSize(8);
    font->SetColor(ThemeWindowText);
    font->SetStyle(TFontStyles{});
    return;
  }
  font->SetName(lstFonts->Text());
  const Integer size = NumberOf(spFontSize);
  // While the size box is being retyped it can be empty, which NumberOf turns into 0. The sample
  // then keeps its last size: going from 8 to 12 by way of an empty box shows 8, 1 and 12.
  if (size >= 1 && size <= 1000) font->SetSize(size);
  const Integer color = ColorPickerButton1->SelectedColor();
  // clNone stands for the automatic colour and is drawn as the theme's window text colour.
  font->SetColor(color == static_cast<Integer>(clNone) ? ThemeWindowText : static_cast<TColor>(color));
  TFontStyles styles;
  if (LuCheckBox1->Checked()) styles.Include(fsBold);
  if (LuCheckBox2->Checked()) styles.Include(fsItalic);
  if (LuCheckBox3->Checked()) styles.Include(fsUnderline);
  if (LuCheckBox4->Checked()) styles.Include(fsStrikeOut);
  font->SetStyle(styles);
}

// The submenu's tag is where the form keeps the chosen marker's id, with 0 for none; Read takes it
// from there. The tag is set before the early return, so the id is kept even without a data module
// to give its name and image.
void TFolderPropertiesForm::SetFlagMarker(Integer FlagId) {
  TBXSubmenuItem31->SetTag(FlagId);
  if (FlagId == 0 || dm == nullptr) {
    TBXSubmenuItem31->SetCaption(u"Not Flagged");
    TBXSubmenuItem31->SetImageIndex(-1);
    return;
  }
  TBXSubmenuItem31->SetCaption(dm->GetFlagName(FlagId, true));
  TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(FlagId));
}

// Fills the marker menu anew each time it opens, so markers added or renamed since the last time
// show up. The order is the editor command, "Not Flagged", the markers by their Position, and
// Cancel.
void TFolderPropertiesForm::TBXSubmenuItem31Popup(TObject*) {
  TTBCustomItem* menu = TBXSubmenuItem31;
  // Without this, each opening would add another full set of entries below the old ones.
  menu->Clear();
  if (dm != nullptr && dm->actLaunchFlagMarkers != nullptr) {
    auto* editor = AddMenuItem<TSpTBXItem>(menu, WideString());
    editor->SetAction(dm->actLaunchFlagMarkers);
  }
  AddMenuItem<TSpTBXSeparatorItem>(menu, WideString());
  auto* none = AddMenuItem<TSpTBXItem>(menu, u"Not Flagged");
  none->SetTag(0);
  none->OnClick = [this](TObject*) { SetFlagMarker(0); };
  const Integer current = static_cast<Integer>(TBXSubmenuItem31->Tag());
  // The entry of the current marker is made the default one so that it stands out; the loop below
  // does the same for a marker from the table.
  if (current == 0) none->SetOptions(none->Options() + TTBItemOptions{tboDefault});
  if (dm != nullptr && dm->VxOrg().GetConnected()) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      const Integer id = query.GetInteger("id");
      // A single ampersand in a menu caption marks a shortcut letter, so a name such as "R&D"
      // needs it doubled to show in full.
      auto* item = AddMenuItem<TSpTBXItem>(menu, DoubledAmpersands(query.GetWideString("Name")));
      item->SetImageIndex(dm->GetFlagImageIndex(id));
      item->SetTag(id);
      // The id is captured by value, because the query has moved on and is gone when the entry is
      // clicked.
      item->OnClick = [this, id](TObject*) { SetFlagMarker(id); };
      if (id == current) item->SetOptions(item->Options() + TTBItemOptions{tboDefault});
    }
  }
  AddMenuItem<TSpTBXSeparatorItem>(menu, WideString());
  // Has no handler: choosing it closes the menu and leaves the tag, and so the marker, as it was.
  AddMenuItem<TSpTBXItem>(menu, u"Cancel");
}

void TFolderPropertiesForm::btnEditFlagsClick(TObject*) {
  if (dm == nullptr || !dm->Table("FlagMarkers").GetActive()) return;
  if (dm->CommandWindows != nullptr) dm->CommandWindows->ShowManager(mkFlagMarkers);
  // The editor may have renamed the marker or changed its image.
  dm->CacheFlagMarkers();
  // Sets the same id again, only to fetch its name and image anew after the cache was refreshed.
  SetFlagMarker(static_cast<Integer>(TBXSubmenuItem31->Tag()));
}

// Runs the data module's shared colour dialog for one picker. Cancelling it leaves the picker's
// colour alone.
void TFolderPropertiesForm::ChooseColor(TColorPickerButton* Picker) {
  if (dm == nullptr || dm->cd == nullptr) return;
  const Integer color = Picker->SelectedColor();
  // The dialog needs a real colour to start from, so an automatic one opens on white.
  dm->cd->SetColor(color == static_cast<Integer>(clNone) ? clWhite : static_cast<TColor>(color));
  if (!dm->cd->Execute()) return;
  Picker->SetSelectedColor(dm->cd->Color());
  // Calls the handler directly, so the sample follows a colour that was set by code.
  if (Picker->OnChange) Picker->OnChange(Picker);
}

// Offers "Automatic", which stores clNone, for the text and background colours. A divider line
// gets no such entry, so both of its entries open the colour dialog.
void TFolderPropertiesForm::ColorPickerPopup(TColorPickerButton* Picker) {
  TPopupMenu menu(nullptr);
  auto* automatic = new TMenuItem(&menu);
  if (Picker == cpDividerColor) {
    automatic->SetCaption(u"Choose other color...");
    automatic->OnClick = [this, Picker](TObject*) { ChooseColor(Picker); };
  } else {
    automatic->SetCaption(u"Automatic");
    automatic->OnClick = [Picker](TObject*) {
      Picker->SetSelectedColor(clNone);
      if (Picker->OnChange) Picker->OnChange(Picker);
    };
  }
  menu.Items()->Add(automatic);
  auto* more = new TMenuItem(&menu);
  more->SetCaption(u"More...");
  more->OnClick = [this, Picker](TObject*) { ChooseColor(Picker); };
  menu.Items()->Add(more);
  // The point (0, Height) is the button's lower left corner, so the menu drops down right below
  // it.
  const TPoint p = Picker->ClientToScreen({0, Picker->Height()});
  menu.Popup(p.X, p.Y);
}

// Serves both the button and a click on the picture. Execute sets IconLibrary before the form is
// shown; without it the click does nothing.
void TFolderPropertiesForm::LuButton3Click(TObject*) {
  if (IconLibrary == nullptr) return;
  TIcon chosen;
  if (!IconLibrary->ShowIconLibrary(chosen)) return;
  // An accepted but empty icon means going back to the default one. Only the radio button changes;
  // the icon held so far stays in the form.
  if (chosen.Width() <= 0 || chosen.Height() <= 0) {
    LuRadioButton3->SetChecked(true);
    return;
  }
  SetIcon(&chosen);
  LuRadioButton4->SetChecked(true);
}

// Copies the properties into the controls. Some of these calls may fire the change handlers while
// later controls still hold old values, so the sample is redrawn once more after the last value is
// set.
void TFolderPropertiesWindow::Fill(TFolderPropertiesForm& Form, const TFolderProperties& P) {
  Form.LuEdit1->SetText(P.ItemName);
  Form.LuEdit1->SetEnabled(P.ItemNameEnabled);
  Form.LuEdit2->SetText(P.CreatedBy);
  Form.LuEdit3->SetText(P.CreatedOn);
  if (P.JournalDate) {
    Form.Label3->SetCaption(u"Journal Date");
    // LuEdit3 covers the same spot as the date picker, so it has to be hidden as the picker
    // appears.
    Form.LuEdit3->SetVisible(false);
    for (TControl* control : std::initializer_list<TControl*>{Form.edTransDate, Form.btnDateClear, Form.btnDateNow,
                                                                Form.btnDateToday})
      control->SetVisible(true);
    Form.edTransDate->SetDateTime(P.TransDate);
  }
  Form.LuEdit4->SetText(P.ItemType);
  Form.LuMemo1->SetText(P.Comments);
  // The caption and image come ready from the caller, so SetFlagMarker is not used here and no
  // data module is needed.
  Form.TBXSubmenuItem31->SetTag(P.FlagTag);
  Form.TBXSubmenuItem31->SetCaption(P.FlagCaption);
  Form.TBXSubmenuItem31->SetImageIndex(P.FlagImageIndex);
  Form.LuCheckBox5->SetChecked(P.UseCustomFont);
  // A font stored with the item may not be installed here. Adding its name keeps it in the list,
  // and Read returns it unchanged if the user does not touch it.
  if (Form.lstFonts->Items()->IndexOf(P.FontName) < 0) Form.lstFonts->Items()->Add(P.FontName);
  Form.lstFonts->SetText(P.FontName);
  Form.ColorPickerButton1->SetSelectedColor(P.FontColor);
  Form.spFontSize->SetText(NumberText(P.FontSize));
  Form.LuCheckBox1->SetChecked(P.Bold);
  Form.LuCheckBox2->SetChecked(P.Italic);
  Form.LuCheckBox3->SetChecked(P.Underline);
  Form.LuCheckBox4->SetChecked(P.StrikeOut);
  Form.SetIcon(P.Icon.get());
  // A custom icon needs an actual icon; when the flag is set but the icon is null, the default
  // choice is checked.
  if (P.UseCustomIcon && P.Icon != nullptr)
    Form.LuRadioButton4->SetChecked(true);
  else
    Form.LuRadioButton3->SetChecked(true);
  // The tag only carries the number through the dialog: Read returns it from the same place.
  Form.LuButton3->SetTag(P.ButtonImageIndex);
  Form.cpDividerColor->SetSelectedColor(P.DividerColor);
  Form.spDividerHeight->SetText(NumberText(P.DividerHeight));
  Form.cbDivider->SetChecked(P.TopDivider);
  Form.cbDividerBottom->SetChecked(P.BottomDivider);
  Form.cpBackgroundColor->SetSelectedColor(P.BackgroundColor);
  TRadioButton* backgrounds[] = {Form.rbTrans, Form.rbSolid, Form.rbVert, Form.rbHorz};
  // The value is used as an index, so it must lie in 0 to 3 and the array must keep the order of
  // the enumeration: 1 checks the solid background.
  backgrounds[P.Background]->SetChecked(true);
  Form.rbOnlySelectedItems->SetCaption(P.OnlySelectedCaption);
  Form.rbAllSubSameTypes->SetEnabled(P.SubScopesEnabled);
  Form.rbAllSubTypes->SetEnabled(P.SubScopesEnabled);
  if (P.SubScopesEnabled) {
    Form.rbAllSubSameTypes->SetCaption(P.AllSubSameTypesCaption);
    Form.rbAllSubTypes->SetCaption(P.AllSubTypesCaption);
  }
  TRadioButton* scopes[] = {Form.rbOnlySelectedItems, Form.rbAllSubSameTypes, Form.rbAllSubTypes};
  // The same rule holds here with 0 to 2, where 0 is the selected item only.
  scopes[P.Scope]->SetChecked(true);
  Form.cbMakeAsDefault->SetChecked(P.MakeAsDefault);
  Form.LuComboBox1Change(nullptr);
  // A phrase folder has no marker, lines, background, scope or defaults.
  if (P.PhraseFolder)
    for (TControl* control : std::initializer_list<TControl*>{
             Form.FlagToolbar, Form.cbDivider, Form.cbDividerBottom, Form.cpDividerColor, Form.spDividerHeight,
             Form.spDividerHeightButtons, Form.rbTrans, Form.rbSolid, Form.rbVert, Form.rbHorz,
             Form.cpBackgroundColor, Form.ScopeBox, Form.cbMakeAsDefault})
      control->SetEnabled(false);
}

// Copies the controls back into the properties. CreatedOn and ItemType are shown read-only and are
// not taken back, and TransDate is taken only for a journal item, since the picker is not filled
// for others.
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
    // The form's own icon ends with the form, so the properties get a new copy that they share
    // ownership of.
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
  // Transparent is the fallback of the chain, so exactly one value results even if no button is
  // checked.
  P.Background = Form.rbSolid->Checked()  ? fbSolid
                 : Form.rbVert->Checked() ? fbVerticalGradient
                 : Form.rbHorz->Checked() ? fbHorizontalGradient
                                          : fbTransparent;
  P.Scope = Form.rbAllSubSameTypes->Checked() ? fpsAllSubSameTypes
            : Form.rbAllSubTypes->Checked()   ? fpsAllSubTypes
                                              : fpsOnlySelectedItems;
  P.MakeAsDefault = Form.cbMakeAsDefault->Checked();
}

// Returns true only after Save; on any other result the properties are left untouched. The form
// has no owner and ends with this call, so Read must copy out everything the caller needs.
bool TFolderPropertiesWindow::Execute(TFolderProperties& Properties) {
  TFolderPropertiesForm form(nullptr);
  form.IconLibrary = IconLibrary;
  Fill(form, Properties);
  // Brings the enabled states in line with the values just filled in, before the user sees the
  // form.
  form.LuCheckBox5Click(nullptr);
  if (form.ShowModal() != mrOk) return false;
  Read(form, Properties);
  return true;
}
