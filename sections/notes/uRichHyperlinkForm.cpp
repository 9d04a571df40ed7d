/*
 * Edits the target address and colors of a hyperlink in a modal dialog. Target, colors and flags
 * must be in place before it shows, since FormShow derives the link type from the address with
 * ClassifyTarget. From then on the type number, 0 to 5 or -1 for none, decides what UpdateControls
 * enables and which chooser rgTypeClick opens. A phone number is shown without its dial prefix,
 * which PrepareTarget restores on OK or Go. The modal result tells the caller the outcome: mrOk,
 * mrRetry for Go, or mrCancel. The list of used targets is read in the constructor and written in
 * the destructor.
 */
#include "sections/notes/uRichHyperlinkForm.h"

#include <string>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/URLScan.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "controls/ColorPickerButton.h"

namespace {

// The position in this array is the type number used throughout: 0 item, 1 web, 2 mail, 3 phone, 4
// file, 5 advanced. The hints and instructions below are indexed the same way, so the three arrays
// must change together, along with the numbers tested in the methods.
const char16_t* const kTypeCaptions[] = {u"Database Item", u"Internet Web URL", u"Email Address",
                                         u"dialler Number", u"Local File",       u"Advanced"};
const char16_t* const kTypeHints[] = {u"Notes, Drawings, Paintings and Images",
                                      u"http, ftp and other Internet Addresses",
                                      u"Email addresses",
                                      u"Telephone, Mobile and Fax",
                                      u"A File located on an accessible disk",
                                      u"Direct Edit of Target Address"};
const char16_t* const kInstructions[] = {
    u"Click on \"Choose Item\" to choose a different Database Item.",
    u"Enter or paste the complete URL below, including any protocol (http://, ftp:// etc).",
    u"Enter or paste the complete mail address below, eg: someone@example.com",
    u"Enter or paste the complete Telephone or Fax number below. eg: +44 123 123456",
    u"Click on \"Choose File\" to choose a different file from a disk.",
    u"Enter the target address below, or click on \"Choose File\" or \"Choose Item\"."};
constexpr const char* kSection = "HyperlinkForm";

// Upper must already be in upper case, and so must Prefix. Searching backwards from position 0 can
// match at the start alone, so the rest of a long address is not scanned.
bool StartsUpper(const AnsiString& Upper, const char* Prefix) { return Upper.rfind(Prefix, 0) == 0; }

// The target without any "DIAL://" in any case.
WideString WithoutDial(WideString Text) {
  for (;;) {
    const std::size_t at = WideUpperCase(Text).find(u"DIAL://");
    if (at == WideString::npos) return Text;
    Text.erase(at, 7);
  }
}

AnsiString HyperlinkSettingsFile() { return dm != nullptr ? dm->Folders().SettingsFileName() : AnsiString(); }

}  // namespace

// Builds the controls at fixed places, with the handlers attached as it goes. No type is chosen
// yet; that waits for FormShow, when the target is known.
TRichHyperlinkForm::TRichHyperlinkForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("RichHyperlinkForm");
  SetCaption(u"Vellumix - Item Hyperlink");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(472);
  SetClientHeight(486);

  PanelHeader = Place<TPanel>(this, this, 0, 0, 472, 80);
  PanelHeader->SetName("PanelHeader");
  PanelHeader->SetBevelOuter(bvNone);
  PanelHeader->SetShowCaption(false);
  ImageHeader = Place<TImage>(PanelHeader, this, 8, 8, 48, 48);
  ImageHeader->SetName("ImageHeader");
  labTitle = Place<TplixLabel>(PanelHeader, this, 64, 6, 400, 18);
  labTitle->SetName("labTitle");
  labTitle->SetCaption(u"Hyperlink");
  labTitle->Font()->SetStyle({fsBold});
  // Four lines of 14 pixels, down to the header's bottom edge.
  labHeader = Place<TplixLabel>(PanelHeader, this, 64, 24, 400, 56);
  labHeader->SetName("labHeader");
  labHeader->SetWordWrap(true);
  labHeader->SetCaption(
      u"Use this facility to link destination content to the selected item. First choose the Hyperlink Type by "
      u"clicking on the desired large icon, then either type in the hyperlink address in the input box below, or "
      u"choose a target link item.");

  gbType = Place<TplixGroupBox>(this, this, 8, 86, 456, 84);
  gbType->SetName("gbType");
  gbType->SetCaption(u" Hyperlink &Type ");
  rgType = Place<TplixRadioGroup>(gbType, this, 8, 18, 440, 60);
  rgType->SetName("rgType");
  rgType->SetColumns(3);
  for (const char16_t* caption : kTypeCaptions) rgType->Items()->Add(caption);
  // The six buttons exist only after the captions have been added, so the hints need a second
  // loop.
  for (Integer i = 0; i < 6; ++i) {
    rgType->Buttons(i)->SetHint(kTypeHints[i]);
    rgType->Buttons(i)->SetShowHint(true);
  }
  rgType->OnClick = [this](TObject* Sender) { rgTypeClick(Sender); };

  gbTarget = Place<TplixGroupBox>(this, this, 8, 176, 456, 128);
  gbTarget->SetName("gbTarget");
  gbTarget->SetCaption(u" H&yperlink Target ");
  labInstruction = Place<TplixLabel>(gbTarget, this, 10, 20, 436, 30);
  labInstruction->SetName("labInstruction");
  labInstruction->SetWordWrap(true);
  txtTarget = Place<TComboBox>(gbTarget, this, 10, 54, 436, 22);
  txtTarget->SetName("txtTarget");
  txtTarget->SetMaxLength(500);
  // Typing changes whether there is a target at all, and with it the Clear, Copy and Go buttons.
  txtTarget->OnChange = [this](TObject*) { UpdateControls(); };
  auto button = [this](const char* Name, const char16_t* Caption, const char16_t* Hint, Integer Left,
                       Integer Width) {
    auto* b = Place<TplixButton>(gbTarget, this, Left, 88, Width, 25);
    b->SetName(Name);
    b->SetCaption(Caption);
    b->SetHint(Hint);
    b->SetShowHint(true);
    return b;
  };
  btnClear = button("btnClear", u"Clea&r", u"Clear the hyperlink", 10, 60);
  btnCopy = button("btnCopy", u"Copy", u"Copy to clipboard", 74, 60);
  btnPaste = button("btnPaste", u"Paste", u"Paste from clipboard", 138, 60);
  btnGo = button("btnGo", u"&Go", u"Launch the hyperlink", 202, 50);
  btnChooseFile = button("btnChooseFile", u"Choose &File", u"Locate and choose a different file", 256, 92);
  btnChooseItem = button("btnChooseItem", u"Choose &Item", u"Locate and choose a different item", 352, 94);
  // SetText is followed by an explicit UpdateControls here and in Paste, so the button states do
  // not rely on OnChange being raised by a change made in code.
  btnClear->OnClick = [this](TObject*) {
    txtTarget->SetText(u"");
    UpdateControls();
  };
  btnCopy->OnClick = [this](TObject*) { Clipboard()->SetAsText(txtTarget->Text()); };
  // Replaces the whole target instead of inserting at the caret.
  btnPaste->OnClick = [this](TObject*) {
    txtTarget->SetText(GetClipboardText());
    UpdateControls();
  };
  btnGo->OnClick = [this](TObject* Sender) { btnGoClick(Sender); };
  btnChooseFile->OnClick = [this](TObject*) { ChooseFile(); };
  btnChooseItem->OnClick = [this](TObject*) { ChooseItem(); };

  gbCustomization = Place<TplixGroupBox>(this, this, 8, 310, 456, 132);
  gbCustomization->SetName("gbCustomization");
  gbCustomization->SetCaption(u" Hyperlink Customi&zation ");
  auto colorGroup = [this](const char* Name, const char16_t* Caption, Integer Left) {
    auto* g = Place<TplixGroupBox>(gbCustomization, this, Left, 18, 216, 82);
    g->SetName(Name);
    g->SetCaption(Caption);
    auto* text = Place<TplixLabel>(g, this, 8, 24, 112, 16);
    text->SetCaption(u"Text Color");
    auto* back = Place<TplixLabel>(g, this, 8, 52, 112, 16);
    back->SetCaption(u"Background Color");
    return g;
  };
  gbNormal = colorGroup("gbNormal", u" Normal Color ", 8);
  gbHover = colorGroup("gbHover", u" Active/Hover Color ", 232);
  // Makes one color button. Background is captured by the click handler, so the button later
  // offers the right default entry: "None" for a background, "Automatic" for text.
  auto picker = [this](TplixGroupBox* Group, const char* Name, Integer Top, bool Background) {
    auto* p = Place<TColorPickerButton>(Group, this, 122, Top, 86, 22);
    p->SetName(Name);
    p->OnClick = [this, p, Background](TObject*) { ChoosePickerColor(p, Background); };
    ShowPickerColor(p, Background ? static_cast<Integer>(clNone) : static_cast<Integer>(clWindowText), Background);
    return p;
  };
  cmbText = picker(gbNormal, "cmbText", 20, false);
  cmbTextBack = picker(gbNormal, "cmbTextBack", 48, true);
  cmbHoverText = picker(gbHover, "cmbHoverText", 20, false);
  cmbHoverTextBack = picker(gbHover, "cmbHoverTextBack", 48, true);
  cbAsNormal = Place<TplixCheckBox>(gbCustomization, this, 240, 104, 200, 20);
  cbAsNormal->SetName("cbAsNormal");
  cbAsNormal->SetCaption(u"Same As Normal Color");
  // The box only locks or frees the two hover pickers; their colors stay as they are.
  cbAsNormal->OnClick = [this](TObject*) { UpdateControls(); };

  btnHelp = Place<TplixButton>(this, this, 8, 452, 75, 25);
  btnHelp->SetName("btnHelp");
  btnHelp->SetCaption(u"&Help");
  btnOK = Place<TplixButton>(this, this, 308, 452, 75, 25);
  btnOK->SetName("btnOK");
  btnOK->SetCaption(u"&OK");
  btnOK->SetDefault(true);
  btnOK->OnClick = [this](TObject* Sender) { btnOKClick(Sender); };
  btnCancel = Place<TplixButton>(this, this, 389, 452, 75, 25);
  btnCancel->SetName("btnCancel");
  btnCancel->SetCaption(u"&Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  Loaded();

  // The recently used targets, the stored ones in reverse order.
  TplixRegistry settings(HyperlinkSettingsFile());
  if (settings.OpenKey(kSection, false)) {
    // Without a stored count the loop does not run: it would start at -1. Missing or empty entries
    // are skipped, so gaps in the numbering do no harm.
    const Integer count = settings.ValueExists("Target.Count") ? settings.ReadInteger("Target.Count") : 0;
    for (Integer n = count - 1; n >= 0; --n) {
      const AnsiString name = "Target" + std::to_string(n);
      if (!settings.ValueExists(name)) continue;
      const AnsiString entry = settings.ReadString(name);
      if (!entry.empty()) txtTarget->Items()->Add(UTF8Decode(entry));
    }
  }
}

TRichHyperlinkForm::~TRichHyperlinkForm() {
  // The list is saved here whichever way the dialog was closed. The body runs before the base
  // class frees the controls, so txtTarget is still alive. An exception leaving a destructor would
  // end the program, which is why the whole block is guarded.
  try {
    TplixRegistry settings(HyperlinkSettingsFile());
    if (settings.OpenKey(kSection, true)) {
      const Integer count = txtTarget->Items()->Count();
      settings.WriteInteger("Target.Count", count);
      for (Integer i = 0; i < count; ++i)
        settings.WriteString("Target" + std::to_string(i), UTF8Encode(txtTarget->Items()->Get(i)));
      settings.CloseKey();
    }
    settings.Close();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses only the history.
  }
}

// After OK or Go this is the prepared address, including the dial prefix for a phone number.
WideString TRichHyperlinkForm::Target() const { return txtTarget->Text(); }

void TRichHyperlinkForm::SetPickerColors(Integer Text, Integer TextBack, Integer HoverText, Integer HoverTextBack) {
  ShowPickerColor(cmbText, Text, false);
  ShowPickerColor(cmbTextBack, TextBack, true);
  ShowPickerColor(cmbHoverText, HoverText, false);
  ShowPickerColor(cmbHoverTextBack, HoverTextBack, true);
}

// Returns the hover colors as the pickers hold them, even while "Same As Normal Color" has them
// disabled; the normal colors are not copied over.
void TRichHyperlinkForm::GetPickerColors(Integer& Text, Integer& TextBack, Integer& HoverText,
                                         Integer& HoverTextBack) const {
  Text = PickerColor(cmbText);
  TextBack = PickerColor(cmbTextBack);
  HoverText = PickerColor(cmbHoverText);
  HoverTextBack = PickerColor(cmbHoverTextBack);
}

// Can return clNone or clWindowText, which stand for the default entry and not for a color the
// user picked.
Integer TRichHyperlinkForm::PickerColor(const TColorPickerButton* Picker) const { return Picker->SelectedColor(); }

// Stores the color, then gives the two default values their captions. SetSelectedColor comes first
// because PickerColor reads that value back; the caption and the button's own color are display
// only.
void TRichHyperlinkForm::ShowPickerColor(TColorPickerButton* Picker, Integer Color, bool Background) {
  Picker->SetSelectedColor(Color);
  // The default entries: "Automatic" text, "None" background.
  if (Color == static_cast<Integer>(clWindowText)) {
    Picker->SetColor(ThemeWindow);
    Picker->SetCaption(u"Automatic");
  } else if (Color == static_cast<Integer>(clNone)) {
    Picker->SetCaption(Background ? u"None" : u"Automatic");
  }
}

void TRichHyperlinkForm::ChoosePickerColor(TColorPickerButton* Picker, bool Background) {
  // The picker's list: its default entry and "Other Color", which opens the
  // data module's colour dialog preset with the picker's colour.
  TPopupMenu menu(nullptr);
  auto* standard = new TMenuItem(&menu);
  standard->SetCaption(Background ? u"None" : u"Automatic");
  // Stores the special value and not a real color, so the default entry can still be told apart
  // when the colors are read.
  standard->OnClick = [this, Picker, Background](TObject*) {
    ShowPickerColor(Picker, Background ? static_cast<Integer>(clNone) : static_cast<Integer>(clWindowText),
                    Background);
  };
  menu.Items()->Add(standard);
  auto* other = new TMenuItem(&menu);
  other->SetCaption(u"Other Color...");
  other->OnClick = [this, Picker, Background](TObject*) {
    if (dm == nullptr || dm->cd == nullptr) return;
    const Integer color = Picker->SelectedColor();
    const bool standardColor =
        color == static_cast<Integer>(clNone) || color == static_cast<Integer>(clWindowText);
    // The two default values are not concrete colors to start a color dialog from, so it opens
    // with white for a background and black for text. A color picked earlier is offered again as
    // it was.
    dm->cd->SetColor(standardColor ? (Background ? clWhite : clBlack) : static_cast<TColor>(color));
    if (dm->cd->Execute()) ShowPickerColor(Picker, static_cast<Integer>(dm->cd->Color()), Background);
  };
  menu.Items()->Add(other);
  // The bottom left corner of the button in screen coordinates, so the menu drops down beneath it.
  const TPoint at = Picker->ClientToScreen({0, Picker->Height()});
  menu.Popup(at.X, at.Y);
}

// Does the work that depends on what was set after construction: the allowed types, the target and
// whether the color group is wanted. ClassifyTarget must come before UpdateControls, which reads
// the type it selects.
void TRichHyperlinkForm::FormShow(TObject*) {
  rgType->Buttons(0)->SetEnabled(ItemLinksAllowed);
  ClassifyTarget();
  UpdateControls();
  // The visibility test makes the shrinking happen once; on a later show the group is already
  // hidden and the buttons stay put. The group's 132 pixels and a gap of 6 give 138, so the
  // buttons move from 452 to 314 and the client height falls from 486 to 348.
  if (!ShowCustomization && gbCustomization->Visible()) {
    gbCustomization->SetVisible(false);
    const Integer shrink = gbCustomization->Height() + 6;
    for (TControl* control : {static_cast<TControl*>(btnHelp), static_cast<TControl*>(btnOK),
                              static_cast<TControl*>(btnCancel)})
      control->SetTop(control->Top() - shrink);
    SetClientHeight(ClientHeight() - shrink);
  }
  PanelHeader->SetColor(ShiftColor(ThemeBaseColor, 32));
}

void TRichHyperlinkForm::ClassifyTarget() {
  const WideString target = txtTarget->Text();
  Integer type = -1;
  if (!target.empty()) {
    const AnsiString upper = UpperCase(UTF8Encode(target));
    if (StartsUpper(upper, "HTTP://") || StartsUpper(upper, "HTTPS://") || StartsUpper(upper, "FTP://"))
      type = 1;
    else if (StartsUpper(upper, "FILE:///"))
      type = 4;
    else if (StartsUpper(upper, "GOPHER://"))
      type = 5;
    else if (StartsUpper(upper, "MAILTO:"))
      type = 2;
    else if (StartsUpper(upper, "NEWS:") || StartsUpper(upper, "TELNET:") || StartsUpper(upper, "WAIS:"))
      type = 5;
    else if (StartsUpper(upper, "WWW.") || StartsUpper(upper, "FTP."))
      type = 1;
    else if (StartsUpper(upper, "DIAL://"))
      type = 3;
    else if (StartsUpper(upper, "QUILLARY://ID."))
      type = 0;
    else if (upper.find(":\\") != AnsiString::npos || upper.find("|\\") != AnsiString::npos)
      type = 4;
    else if (IsEmailAddressText(UTF8Encode(target)))
      type = 2;
    else
      type = 5;
  }
  // Selecting a type in code can raise the group's click event, and rgTypeClick would then open a
  // chooser while the dialog is just appearing. The flag makes it return at once.
  FUpdating = true;
  rgType->SetItemIndex(type);
  FUpdating = false;
  if (type == 3) {
    WideString shown = target;
    const std::size_t at = WideUpperCase(shown).find(u"DIAL://");
    if (at != WideString::npos) shown.erase(at, 7);
    txtTarget->SetText(shown);
  }
}

// Derives the states from the type, the text and the two flags each time, so it can be called
// after any change and in any number. Without a type the input is locked and the instruction asks
// for one.
void TRichHyperlinkForm::UpdateControls() {
  const Integer type = rgType->ItemIndex();
  const bool hasTarget = !txtTarget->Text().empty();
  txtTarget->SetEnabled(type >= 0);
  btnClear->SetEnabled(hasTarget);
  btnCopy->SetEnabled(hasTarget);
  btnGo->SetEnabled(hasTarget);
  // Reads the enabled state set a few lines above, so it has to stay after that line.
  btnPaste->SetEnabled(txtTarget->Enabled() && ClipboardHasText());
  // Advanced, type 5, may use both choosers; a file or item link has just its own.
  btnChooseFile->SetEnabled(type == 4 || type == 5);
  btnChooseItem->SetEnabled(ItemLinksAllowed && (type == 0 || type == 5));
  gbTarget->SetCaption(type < 0 ? WideString(u" H&yperlink Target ")
                                : WideString(u" H&yperlink Target - ") + kTypeCaptions[type] + u" ");
  labInstruction->SetCaption(type < 0 ? WideString(u"Click on one of the Hyperlink Types above that corresponds to "
                                                   u"the type of item you want to hyperlink to.")
                                      : WideString(kInstructions[type]));
  const bool hoverOwn = !cbAsNormal->Checked();
  cmbHoverText->SetEnabled(hoverOwn);
  cmbHoverTextBack->SetEnabled(hoverOwn);
}

// Choosing the item or file type opens its chooser at once. If that is cancelled the selection
// goes back to none, under the flag so that this handler does not run again, and UpdateControls
// locks the input. The target text itself is left alone. The other types need no chooser and count
// as chosen.
void TRichHyperlinkForm::rgTypeClick(TObject*) {
  if (FUpdating) return;
  const Integer type = rgType->ItemIndex();
  bool chosen = true;
  if (type == 0) chosen = ChooseItem();
  if (type == 4) chosen = ChooseFile();
  if (!chosen) {
    FUpdating = true;
    rgType->SetItemIndex(-1);
    FUpdating = false;
  }
  UpdateControls();
}

bool TRichHyperlinkForm::ChooseFile() {
  TOpenDialog dialog(this);
  dialog.SetOptions({ofFileMustExist, ofPathMustExist});
  if (!dialog.Execute()) return false;
  txtTarget->SetText(u"file:///" + dialog.FileName());
  UpdateControls();
  return true;
}

// An empty address from the data module counts as a cancelled choice and leaves the target
// unchanged. The selected type is not touched, so an item chosen under Advanced stays Advanced.
bool TRichHyperlinkForm::ChooseItem() {
  if (dm == nullptr) return false;
  const AnsiString url = dm->ChooseItemURL();
  if (url.empty()) return false;
  txtTarget->SetText(UTF8Decode(url));
  UpdateControls();
  return true;
}

void TRichHyperlinkForm::PrepareTarget() {
  WideString target = WithoutDial(txtTarget->Text());
  if (rgType->ItemIndex() == 3 && !target.empty()) target = u"dial://" + target;
  txtTarget->SetText(target);
}

void TRichHyperlinkForm::btnOKClick(TObject*) {
  // The text is taken before PrepareTarget, so the list keeps a phone number as it was typed,
  // without the prefix. The comparison is exact, and an address already listed keeps its place.
  const WideString typed = txtTarget->Text();
  bool listed = false;
  for (Integer i = 0; i < txtTarget->Items()->Count(); ++i) listed = listed || txtTarget->Items()->Get(i) == typed;
  if (!listed && !typed.empty()) txtTarget->Items()->Insert(0, typed);
  PrepareTarget();
  // Setting the result ends the modal dialog, so the target has to be ready by then.
  SetModalResult(mrOk);
}

// Does not open the link itself: mrRetry tells the caller that Go was pressed, and Target then
// holds the finished address. Unlike OK, it adds nothing to the list of used targets.
void TRichHyperlinkForm::btnGoClick(TObject*) {
  PrepareTarget();
  SetModalResult(mrRetry);
}
