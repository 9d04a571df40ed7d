/*
 * Builds the settings dialog from the table of setting bindings: BuildPage lays out one panel per
 * page and wraps each control in a TBoundControl, kept in FControls under the binding's name.
 * Callers read and write settings through Control(name), whatever kind of window control stands
 * behind it. The tree and ShowPage keep the visible page and the focused node in step, while
 * Changed hands edits of live bindings to OnLiveChange. The last page and the recent sounds are
 * read in the constructor and written back in FormClose.
 */
#include "shell/SettingsForm.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SettingBindings.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/ReminderTimer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "controls/ColorPickerButton.h"
#include "shell/FormLayout.h"

namespace {

// In pixels. The pages start right of the tree, at 8 + 180 + 8 = 196. PageWidth and ColumnWidth
// are minimums that long captions stretch, while PageHeight is fixed and decides when a column is
// full. Two columns of the least width take 8 + 262 + 12 + 262 + 8 = 552 of the 556.
constexpr Integer PageLeft = 196, PageTop = 8, PageWidth = 556, PageHeight = 500;
constexpr Integer ColumnWidth = 262, RowGap = 4, ColumnGap = 12;
// Where the text of a radio button of the window layer starts, past its
// circle and the gap (the native style's), with a pixel or two to spare.
constexpr Integer RadioTextIndent = 22;
// The constructor also uses this width to decide whether a sample fits beside its edit.
constexpr Integer SampleWidth = 240;

// The width Text takes in Font on one line ("&" marks drawn as underlines).
Integer CaptionWidth(TFont* Font, const WideString& Text) {
  // With DT_CALCRECT the call below draws nothing: it only sizes the rectangle to the text. An
  // empty text needs no bitmap at all.
  if (Text.empty()) return 0;
  TBitmap measure;
  measure.Canvas()->SetFont(Font);
  TRect r{0, 0, 0, 0};
  measure.Canvas()->DrawText(Text, r, DT_SINGLELINE | DT_CALCRECT);
  return r.Width();
}

// The edits that get a "Sample:" line.
bool HasSample(const TSettingBinding& B) {
  // Comparing 7 characters takes in the whole LuSEdit family, LuSEdit2 and LuSEdit2b among them.
  // The constructor and the edits' OnChange make the same test, so the three must be changed
  // together.
  return std::strncmp(B.Control, "LuSEdit", 7) == 0 || std::strcmp(B.Control, "edCurrencySymbol") == 0;
}

// Case-insensitive order of the tree captions (a leading blank counts).
Integer CompareCaptions(const WideString& A, const WideString& B) {
  // The order is by UTF-8 bytes, not by the rules of a language, so a caption starting with an
  // accented letter comes after those starting with "z".
  const AnsiString a = LowerCase(UTF8Encode(A));
  const AnsiString b = LowerCase(UTF8Encode(B));
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

// One control of a binding: what the command reads and writes, over the
// window control that shows it.
class TSettingsForm::TBoundControl : public TSettingControl {
public:
  // Both are kept as references: the form must outlive this object, which it owns through
  // FControls, and the binding must stay where it is in its table.
  TBoundControl(TSettingsForm& Form, const TSettingBinding& Binding) : FForm(Form), B(Binding) {}
  TSettingsForm& FForm;
  const TSettingBinding& B;
  // The same object as whichever of Check, Group, Edit, Fonts, Swatch or Menu was made for the
  // binding. The others stay null, and the methods below pick their case by testing them, so
  // exactly one may be set.
  TControl* Window = nullptr;
  // The caption above an edit, a list or a menu button.
  TControl* Label = nullptr;
  TplixCheckBox* Check = nullptr;
  TplixRadioGroup* Group = nullptr;
  TplixEdit* Edit = nullptr;
  TComboBox* Fonts = nullptr;
  TColorPickerButton* Swatch = nullptr;
  TplixButton* Menu = nullptr;
  TPopupMenu* Popup = nullptr;
  // The sound chooser's "Choose Sound File from Disk".
  TplixButton* DiskButton = nullptr;
  Integer Number = 0;  // the spin edit's last good value, the menu's tag
  // Kept here because only a menu button passes its hint on to the window. For a sound it holds
  // the full path and for a search engine the URL, while Text gives just the name shown.
  WideString HintText;

  // Brings each kind down to one number: 0 or 1 for a check box, the choice's Value rather than
  // its index for a radio group (-1 when none is picked), the colour of a swatch, the key code of
  // a hot key.
  Integer Value() const override {
    if (Check != nullptr) return Check->Checked() ? 1 : 0;
    if (Group != nullptr) {
      const Integer i = Group->ItemIndex();
      return i >= 0 && i < static_cast<Integer>(B.Choices.size()) ? B.Choices[static_cast<std::size_t>(i)].Value : -1;
    }
    if (Swatch != nullptr) return Swatch->SelectedColor();
    if (B.Kind == skHotKey) return TextToHotKey(Edit->Text());
    if (B.Kind == skSpinEdit) {
      Integer v = 0;
      // Text that is not a number, such as "12x" or an empty edit, gives the number SetValue last
      // stored, not 0.
      return TryStrToInt(Trim(UTF8Encode(Edit->Text())), v) ? v : Number;
    }
    // The tag of an action menu. For fonts, sounds, search engines and plain text Number stays 0,
    // and the setting is carried by Text and Hint.
    return Number;
  }
  void SetValue(Integer V) override {
    if (Check != nullptr) Check->SetChecked(V != 0);
    else if (Group != nullptr) {
      // A value that matches no choice leaves the index at -1, so no button is picked. If two
      // choices had the same value, the last would win.
      Integer index = -1;
      for (std::size_t i = 0; i < B.Choices.size(); ++i)
        if (B.Choices[i].Value == V) index = static_cast<Integer>(i);
      Group->SetItemIndex(index);
    } else if (Swatch != nullptr) Swatch->SetSelectedColor(V);
    else if (B.Kind == skHotKey) Edit->SetText(HotKeyToText(static_cast<Word>(V)));
    else if (B.Kind == skSpinEdit) {
      Number = V;
      Edit->SetText(NumberText(V));
    } else if (B.Kind == skActionMenu) {
      // Value reads Number and the user reads the caption, so the two are set together.
      Number = V;
      Menu->SetCaption(HotKeyActionCaption(V));
    }
  }
  WideString Text() const override {
    // Check boxes, radio groups and swatches have none of these three and give an empty text.
    if (Edit != nullptr) return Edit->Text();
    if (Fonts != nullptr) return Fonts->Text();
    if (Menu != nullptr) return Menu->Caption();
    return WideString();
  }
  void SetText(const WideString& T) override {
    // For an action menu this changes the caption only; the tag that Value returns changes through
    // SetValue.
    if (Edit != nullptr) Edit->SetText(T);
    else if (Fonts != nullptr) Fonts->SetText(T);
    else if (Menu != nullptr) Menu->SetCaption(T);
  }
  WideString Hint() const override { return HintText; }
  void SetHint(const WideString& H) override {
    HintText = H;
    if (Menu != nullptr) Menu->SetHint(H);
  }
  bool Enabled() const override { return Window->Enabled(); }
  void SetEnabled(bool E) override {
    // Window is just the upper button of a sound chooser, so the disk button has to be switched
    // along with it.
    Window->SetEnabled(E);
    if (DiskButton != nullptr) DiskButton->SetEnabled(E);
  }
};

// The order of the steps matters. Pages are built first because their extents set the dialog's
// width; samples and buttons are placed from that final width; ShowPage comes last because it
// needs both the pages and the tree.
TSettingsForm::TSettingsForm(TComponent* AOwner, bool DatabaseAndUser)
    : TWinMagnetForm(AOwner), FDatabaseAndUser(DatabaseAndUser) {
  SetName("SettingsForm");
  SetCaption(u"Vellumix Settings");
  SetPosition(poScreenCenter);
  SetBorderStyle(bsDialog);
  SetClientWidth(760);
  SetClientHeight(552);

  vst = Place<TVirtualStringTree>(this, this, 8, 8, 180, PageHeight);
  vst->SetName("vst");
  vst->SetColor(ThemeWindow);
  vst->Font()->SetColor(ThemeWindowText);
  vst->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType, WideString& Text) {
    if (const auto* data = Sender->GetNodeRecord<TSettingsNode>(Node)) Text = data->Caption;
  };
  vst->OnCompareNodes = [](TBaseVirtualTree* Sender, TVirtualNode* A, TVirtualNode* B, TColumnIndex,
                           Integer& Result) {
    Result = CompareCaptions(Sender->GetNodeRecord<TSettingsNode>(A)->Caption,
                             Sender->GetNodeRecord<TSettingsNode>(B)->Caption);
  };
  vst->OnFocusChanged = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex) {
    // The focus can also move to no node, as when it is cleared; the page on view then stays.
    if (Node == nullptr || FShowingPage) return;
    const Integer page = Sender->GetNodeRecord<TSettingsNode>(Node)->PageIndex;
    if (page >= 0 && page < SettingsPageCount) ShowPage(page);
  };
  // A panel is built for each page, listed in the tree or not, so FPages can be indexed by page
  // number and Control also finds the settings of pages the session does not see.
  for (Integer p = 0; p < SettingsPageCount; ++p) {
    auto* page = Place<TPanel>(this, this, PageLeft, PageTop, PageWidth, PageHeight);
    page->SetBevelOuter(bvNone);
    page->SetVisible(false);
    // Must come before BuildPage, which takes its panel from FPages.
    FPages.push_back(page);
    BuildPage(p);
  }
  // The pages, and the dialog with them, as wide as the widest page needs.
  const Integer pageWidth = std::max(PageWidth, *std::max_element(FPageExtents.begin(), FPageExtents.end()));
  for (TPanel* page : FPages) page->SetWidth(pageWidth);
  // At the least width this is 196 + 556 + 8 = 760, the width set above; a wider page pushes the
  // edge out.
  SetClientWidth(PageLeft + pageWidth + 8);
  // The page tree: the pages this session may see, children under their
  // parents, each level by caption, all open.
  std::map<Integer, TVirtualNode*> tops;
  // The record carries the page number because the tree is sorted by caption, after which a node's
  // position says nothing about its page.
  auto addNode = [this](TVirtualNode* Parent, Integer Page, const WideString& Caption) {
    TVirtualNode* node = vst->AddChild(Parent);
    auto data = std::make_unique<TSettingsNode>();
    data->Caption = Caption;
    data->PageIndex = Page;
    vst->SetNodeRecord(node, std::move(data));
    return node;
  };
  // A page without a caption is not listed. One marked DatabaseAndUser needs a database session
  // and, if its Right is above 0, a signed-in user who has that right; without a data module the
  // right is not asked for.
  auto shown = [DatabaseAndUser](const TSettingsPage& Page) {
    if (*Page.Caption == u'\0') return false;
    if (Page.DatabaseAndUser && !DatabaseAndUser) return false;
    return !(Page.DatabaseAndUser && Page.Right > 0 && dm != nullptr && !dm->SignInState().HasRight(Page.Right));
  };
  // Top pages go in first, so the second pass finds the parents whatever the order of the page
  // table.
  for (Integer p = 0; p < SettingsPageCount; ++p) {
    const TSettingsPage& page = SettingsPage(p);
    if (page.Parent >= 0 || !shown(page)) continue;
    tops[p] = addNode(nullptr, p, p == 3 && !DatabaseAndUser ? WideString(u"Note Editors") : WideString(page.Caption));
  }
  for (Integer p = 0; p < SettingsPageCount; ++p) {
    const TSettingsPage& page = SettingsPage(p);
    if (page.Parent < 0 || !shown(page)) continue;
    // tops holds first-level pages only, so the tree is at most two levels deep, and a child whose
    // parent is not shown is left out with it.
    if (const auto parent = tops.find(page.Parent); parent != tops.end()) addNode(parent->second, p, page.Caption);
  }
  vst->SortTree(0, sdAscending);
  vst->FullExpand();
  // Walked after the sort, so FListedPages has the page numbers in the order the tree shows them.
  for (TVirtualNode* node = vst->GetFirst(); node != nullptr; node = vst->GetNext(node))
    FListedPages.push_back(vst->GetNodeRecord<TSettingsNode>(node)->PageIndex);
  // Without a database the documents page hides its naming formats.
  if (!DatabaseAndUser)
    for (const char* name : {"LuSEdit2", "LuSEdit2b"})
      if (const auto it = FControls.find(name); it != FControls.end()) {
        // Hidden rather than removed: the entry stays in FControls, so Control still reaches the
        // setting, and the rest of the page keeps its layout.
        it->second->Window->SetVisible(false);
        if (it->second->Label != nullptr) it->second->Label->SetVisible(false);
      }

  // A "Sample:" line under every naming format and the currency symbol.
  for (const TSettingBinding& b : SettingBindings()) {
    const bool naming = std::strncmp(b.Control, "LuSEdit", 7) == 0;
    if (!naming && std::strcmp(b.Control, "edCurrencySymbol") != 0) continue;
    const auto it = FControls.find(b.Control);
    if (it == FControls.end()) continue;
    TControl* edit = it->second->Window;
    // Beside the edit where the page has room for it, else under it (the
    // page kept the room there).
    const bool beside = edit->Left() + edit->Width() + 8 + SampleWidth <= edit->Parent()->Width() - 8;
    // At the least widths an edit in the first column ends at 8 + 262 = 270, and its sample at 270
    // + 8 + 240 = 518, within the limit of 556 - 8 = 548. In a second column the edit starts at
    // 282 and the sample would end at 792, so it goes underneath.
    auto* sample = beside ? Place<TplixLabel>(edit->Parent(), this, edit->Left() + edit->Width() + 8, edit->Top() + 3,
                                              SampleWidth, 17)
                          : Place<TplixLabel>(edit->Parent(), this, edit->Left(), edit->Top() + edit->Height() + 1,
                                              SampleWidth, 17);
    sample->SetName(AnsiString("lblSample_") + b.Control);
    // Follows the edit, so the naming formats hidden above show no stray sample line.
    sample->SetVisible(edit->Visible());
    FSamples.emplace_back(b.Control, sample);
  }
  RefreshSamples();
  // The seconds of the timed vault lock only with that choice.
  if (const auto it = FControls.find("rgVaultLock"); it != FControls.end() && it->second->Group != nullptr)
    it->second->Group->OnClick = [this](TObject*) { UpdateVaultControls(); };
  LoadRecentSounds();
  // The alert page's sample and its colours' reset.
  btnShowAlert = Place<TplixButton>(FPages[14], this, pageWidth - 150, PageHeight - 70, 140, 26);
  btnShowAlert->SetCaption(u"&Show Alert");
  btnShowAlert->OnClick = [this](TObject* Sender) { btnShowAlertClick(Sender); };
  btnResetAlert = Place<TplixButton>(FPages[14], this, pageWidth - 150, PageHeight - 38, 140, 26);
  btnResetAlert->SetCaption(u"&Reset default");
  btnResetAlert->OnClick = [this](TObject* Sender) { plixButton1Click(Sender); };

  // Placed from the right edge because the width may have grown. At 760 the three buttons start at
  // 508, 592 and 676, each 78 wide with 6 pixels between them.
  MMButton2 = Place<TplixButton>(this, this, ClientWidth() - 252, 516, 78, 28);
  MMButton2->SetCaption(u"&OK");
  MMButton2->SetDefault(true);
  MMButton2->SetModalResult(mrOk);
  ButtonCancel = Place<TplixButton>(this, this, ClientWidth() - 168, 516, 78, 28);
  ButtonCancel->SetCaption(u"&Cancel");
  ButtonCancel->SetCancel(true);
  ButtonCancel->SetModalResult(mrCancel);
  ButtonHelp = Place<TplixButton>(this, this, ClientWidth() - 84, 516, 78, 28);
  ButtonHelp->SetCaption(u"&Help");
  ButtonHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("settings");
  };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };

  // The page saved when the dialog last closed.
  Integer saved = 0;
  // Without a data module there is no settings file to ask, and the first page opens. The range
  // check below also catches a stored number that no longer matches a page.
  if (dm != nullptr) {
    TplixRegistry store(dm->Folders().SettingsFileName());
    if (store.OpenKey("SettingsForm", false) && store.ValueExists("last.pageindex"))
      saved = store.ReadInteger("last.pageindex");
  }
  ShowPage(saved >= 0 && saved < SettingsPageCount ? saved : 0);
  Loaded();
}

TSettingsForm::~TSettingsForm() = default;

// Works in two passes: the first measures the page's bindings and gives each a column, a top and a
// height; the second creates the controls. They can't be merged, as a column's width, and with it
// the left edge of the next, is known only after its last caption has been measured.
void TSettingsForm::BuildPage(Integer PageIndex) {
  TPanel* page = FPages[static_cast<std::size_t>(PageIndex)];
  // Where each control goes: down a column while it fits the page's height,
  // then the next column. A column is as wide as its widest caption needs
  // (at least ColumnWidth), measured in the form's font, so that no caption
  // is cut off whatever the font's metrics; the next column starts after it.
  struct TSlot {
    const TSettingBinding* B;
    Integer Column, Y, Height, Columns;
  };
  std::vector<TSlot> slots;
  std::vector<Integer> columnWidths;
  const Integer swatchWidth =
      std::max<Integer>(48, CaptionWidth(Font(), u"Automatic") + 2 * TColorPickerButton::ArrowWidth + 4);
  {
    Integer column = 0, y = 8;
    for (const TSettingBinding& b : SettingBindings()) {
      if (b.Page != PageIndex) continue;
      const Integer rows = static_cast<Integer>(b.Choices.size());
      const Integer columns = rows > 8 ? 2 : 1;
      Integer height = 22;
      Integer need = CaptionWidth(Font(), b.Caption);
      switch (b.Kind) {
        case skCheckBox: need += 13 + 4 + 2; break;  // the box and its gap
        case skRadioGroup: {
          // Rows are rounded up: 9 choices in 2 columns make (9 + 2 - 1) / 2 = 5 rows and a height
          // of 22 + 19 * 5 = 117.
          height = 22 + 19 * ((rows + columns - 1) / columns);
          Integer choice = 0;
          for (const TSettingChoice& ch : b.Choices) choice = std::max(choice, CaptionWidth(Font(), ch.Caption));
          // The frame's caption 8 pixels in; the buttons 8 pixels narrower
          // than their column, inside the frame's 2-pixel edges.
          need = std::max(need + 8 + 4, columns * (RadioTextIndent + choice + 8) + 4);
          break;
        }
        case skColorPicker: height = 24; need += swatchWidth + 8; break;
        case skSoundChooser: height = 72; break;
        default: height = 44; break;
      }
      // The limit is 500 - 8 = 492. Of plain 44-pixel edits the tenth starts at 440 and ends at
      // 484; the eleventh would end at 532 and opens a new column. The test y > 8 leaves a control
      // taller than the page in the column it is at, so no column is left empty; columnWidths
      // relies on this, as it grows by one entry at a time.
      if (y + height > PageHeight - 8 && y > 8) {
        ++column;
        y = 8;
      }
      // Beside the first column's edits there is room for the sample; in a
      // later column it goes under the edit.
      if (column > 0 && b.Kind == skEdit && HasSample(b)) height += 18;
      if (static_cast<Integer>(columnWidths.size()) <= column) columnWidths.push_back(ColumnWidth);
      columnWidths[static_cast<std::size_t>(column)] = std::max(columnWidths[static_cast<std::size_t>(column)], need);
      slots.push_back({&b, column, y, height, columns});
      y += height + RowGap;
    }
  }
  std::vector<Integer> columnLefts;
  Integer left = 8;
  // With widths of 262 and 300 the columns start at 8 and 282, and left ends at 594.
  for (const Integer w : columnWidths) {
    columnLefts.push_back(left);
    left += w + ColumnGap;
  }
  // Takes off the gap after the last column and adds the right margin: 594 - 12 + 8 = 590 in the
  // example above, which would widen the pages beyond 556. A page without bindings gives 4, but
  // still adds its entry.
  FPageExtents.push_back(left - ColumnGap + 8);

  for (const TSlot& slot : slots) {
    const TSettingBinding& b = *slot.B;
    auto bound = std::make_unique<TBoundControl>(*this, b);
    // The handlers below keep this reference after the method returns. It stays good because
    // moving the unique_ptr into FControls does not move the control itself. Likewise b refers to
    // the table's entry, not to the slot, which is gone by then.
    TBoundControl& c = *bound;
    const Integer x = columnLefts[static_cast<std::size_t>(slot.Column)], y = slot.Y, height = slot.Height;
    const Integer columnWidth = columnWidths[static_cast<std::size_t>(slot.Column)];
    const Integer columns = slot.Columns;
    // Gives the top for the control under the label: 17 pixels of text and 1 of gap. With an edit
    // of 23 that makes 41 of the 44 reserved; the sound chooser's two buttons end at 18 + 28 + 24
    // = 70 of its 72.
    const auto labelAbove = [&] {
      auto* label = Place<TplixLabel>(page, this, x, y, columnWidth, 17);
      label->SetCaption(b.Caption);
      c.Label = label;
      return y + 18;
    };
    switch (b.Kind) {
      case skCheckBox:
        c.Check = Place<TplixCheckBox>(page, this, x, y, columnWidth, 20);
        c.Check->SetCaption(b.Caption);
        // Controls that depend on the box are switched before the change is reported, so a live
        // listener finds the page already in its new state. The prefix takes in the boxes of the
        // four hot keys.
        c.Check->OnClick = [this, &b](TObject*) {
          if (std::strncmp(b.Control, "cbHKActive", 10) == 0) UpdateHotKeyControls();
          if (std::strcmp(b.Control, "cbPlaySoundOnAlert") == 0) UpdateSoundControls();
          Changed(b);
        };
        c.Window = c.Check;
        break;
      case skRadioGroup:
        c.Group = Place<TplixRadioGroup>(page, this, x, y, columnWidth, height - 2);
        c.Group->SetCaption(b.Caption);
        c.Group->SetColumns(columns);
        for (const TSettingChoice& choice : b.Choices) c.Group->Items()->Add(choice.Caption);
        c.Window = c.Group;
        break;
      case skColorPicker: {
        auto* label = Place<TplixLabel>(page, this, x + swatchWidth + 8, y + 3, columnWidth - swatchWidth - 8, 17);
        label->SetCaption(b.Caption);
        c.Swatch = Place<TColorPickerButton>(page, this, x, y, swatchWidth, 21);
        // The colour dialog belongs to the data module and is shared, so it is first set to this
        // swatch's colour. Cancelling it leaves the swatch alone and reports nothing.
        c.Swatch->OnClick = [this, &c](TObject*) {
          if (dm == nullptr || dm->cd == nullptr) return;
          dm->cd->SetColor(c.Swatch->SelectedColor());
          if (!dm->cd->Execute()) return;
          c.Swatch->SetSelectedColor(dm->cd->Color());
          Changed(c.B);
        };
        c.Window = c.Swatch;
        break;
      }
      case skFontList: {
        const Integer top = labelAbove();
        c.Fonts = Place<TComboBox>(page, this, x, top, 200, 23);
        c.Fonts->SetColor(ThemeWindow);
        c.Fonts->Font()->SetColor(ThemeWindowText);
        for (const char16_t* name : {u"Segoe UI", u"Tahoma", u"MS Shell Dlg 2", u"Arial", u"Courier New",
                                     u"DejaVu Sans", u"Times New Roman", u"Verdana"})
          c.Fonts->Items()->Add(name);
        c.Fonts->OnChange = [this, &b](TObject*) { Changed(b); };
        c.Window = c.Fonts;
        break;
      }
      case skActionMenu:
      case skSearchEngine:
      case skSoundChooser: {
        const Integer top = labelAbove();
        c.Menu = Place<TplixButton>(page, this, x, top, 220, 24);
        c.Popup = new TPopupMenu(this);
        // A sound picked from the menu or from disk.
        auto chooseSound = [this, &c](const WideString& Path) {
          // An empty path is how "No Sound" arrives: the button goes back to its prompt, and the
          // hint, which holds the path, is cleared.
          if (Path.empty()) {
            c.SetText(u"Choose Sound");
            c.SetHint(WideString());
            return;
          }
          // The button shows the bare name while the hint keeps the full path: Sounds/Bell.wav
          // appears as "Bell".
          c.SetText(UTF8Decode(std::filesystem::path(UTF8Encode(Path)).stem().string()));
          c.SetHint(Path);
          AddRecentSound(Path);
          if (dm != nullptr && dm->Settings.PlayPreviewSound && dm->ChimeSound != nullptr)
            dm->ChimeSound->PlayAsync(Path);
        };
        if (b.Kind == skSoundChooser) {
          c.DiskButton = Place<TplixButton>(page, this, x, top + 28, 220, 24);
          c.DiskButton->SetName("LuButton10");
          c.DiskButton->SetCaption(u"Choose Sound File from Disk");
          c.DiskButton->OnClick = [this, chooseSound](TObject*) { ChooseSoundFile(chooseSound); };
        }
        c.Menu->OnClick = [this, &c, chooseSound](TObject*) {
          // Filled afresh at each click, so the menu shows the search engines and recent sounds of
          // that moment.
          c.Popup->Items()->Clear();
          if (c.B.Kind == skActionMenu) {
            for (Integer tag : HotKeyMenuTags()) {
              auto* item = new TMenuItem(c.Popup);
              item->SetCaption(HotKeyActionCaption(tag));
              item->SetTag(tag);
              item->OnClick = [this, &c, tag](TObject*) {
                c.SetValue(tag);
                UpdateHotKeyControls();
              };
              c.Popup->Items()->Add(item);
            }
          } else if (c.B.Kind == skSearchEngine && dm != nullptr) {
            for (const TSearchEngine& engine : SearchEngineList(dm->Folders().DataFolder)) {
              auto* item = new TMenuItem(c.Popup);
              item->SetCaption(engine.Name);
              item->SetHint(engine.URL);
              // The engine is captured by value, so the handler does not depend on the list once
              // the loop is over.
              item->OnClick = [this, &c, engine](TObject*) {
                c.SetText(engine.Name);
                c.SetHint(engine.URL);
                Changed(c.B);
              };
              c.Popup->Items()->Add(item);
            }
          } else {
            FillSoundMenu(c.Popup, chooseSound);
          }
          const TPoint p = c.Menu->ClientToScreen({0, c.Menu->Height()});
          c.Popup->Popup(p.X, p.Y);
        };
        c.Window = c.Menu;
        break;
      }
      default: {
        // Spin and hot-key settings use the same edit control as plain text; Value and SetValue
        // convert between text and number by the binding's kind.
        const Integer top = labelAbove();
        const Integer width = b.Kind == skEdit ? ColumnWidth : 90;
        c.Edit = Place<TplixEdit>(page, this, x, top, width, 23);
        // The samples follow each change of the text, even for a binding that is not live or while
        // FFilling holds back the report.
        c.Edit->OnChange = [this, &b](TObject*) {
          if (std::strncmp(b.Control, "LuSEdit", 7) == 0 || std::strcmp(b.Control, "edCurrencySymbol") == 0)
            RefreshSamples();
          Changed(b);
        };
        c.Window = c.Edit;
        break;
      }
    }
    c.Window->SetName(b.Control);
    // Names must be unique across the pages: emplace keeps the first entry, and a second control
    // of the same name would be destroyed while its handlers still refer to it.
    FControls.emplace(b.Control, std::move(bound));
  }
}

// Reports only bindings marked Live, and only when a listener is set. While FFilling is set
// nothing goes out, so values can be put into the controls without counting as edits.
void TSettingsForm::Changed(const TSettingBinding& Binding) {
  if (FFilling || !Binding.Live || !OnLiveChange) return;
  OnLiveChange(Binding);
}

// Gives null for a name no binding has, which the callers here test for. The form keeps ownership.
TSettingControl* TSettingsForm::Control(const char* Name) {
  const auto it = FControls.find(Name);
  return it != FControls.end() ? it->second.get() : nullptr;
}

TControl* TSettingsForm::ControlWindow(const char* Name) const {
  const auto it = FControls.find(Name);
  return it != FControls.end() ? it->second->Window : nullptr;
}

// The old page is hidden before the new one is shown, so asking for the page already active leaves
// it visible; the constructor's first call can be such a case. A number out of range changes
// nothing.
void TSettingsForm::ShowPage(Integer PageIndex) {
  if (PageIndex < 0 || PageIndex >= SettingsPageCount) return;
  FPages[static_cast<std::size_t>(FActivePage)]->SetVisible(false);
  FActivePage = PageIndex;
  FPages[static_cast<std::size_t>(PageIndex)]->SetVisible(true);
  // Moving the focus below fires OnFocusChanged, which would call this method again; the flag
  // makes that handler return at once.
  FShowingPage = true;
  TVirtualNode* node = NodeOfPage(PageIndex);
  vst->ClearSelection();
  // A page the tree does not list has no node: the focus and the selection are cleared, and the
  // page is shown all the same.
  vst->SetFocusedNode(node);
  if (node != nullptr) {
    vst->SetSelected(node, true);
    vst->ScrollIntoView(node);
  }
  FShowingPage = false;
}

TVirtualNode* TSettingsForm::NodeOfPage(Integer PageIndex) const {
  for (TVirtualNode* node = vst->GetFirst(); node != nullptr; node = vst->GetNext(node))
    if (vst->GetNodeRecord<TSettingsNode>(node)->PageIndex == PageIndex) return node;
  return nullptr;
}

// Finds the controls of each hot key by name: i = 2 gives cbHKActive2, HotKey2 and smHKAction2. A
// set with one of the three missing is skipped, so the others still work.
void TSettingsForm::UpdateHotKeyControls() {
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    TSettingControl* active = Control(("cbHKActive" + n).c_str());
    TSettingControl* key = Control(("HotKey" + n).c_str());
    TSettingControl* action = Control(("smHKAction" + n).c_str());
    if (active == nullptr || key == nullptr || action == nullptr) continue;
    const bool on = active->Value() != 0;
    key->SetEnabled(on);
    action->SetEnabled(on);
    // Writes the caption anew from the tag that Value returns, replacing whatever text the button
    // had.
    action->SetText(HotKeyActionCaption(action->Value()));
  }
}

// True only when the dialog was closed with OK. The values then remain in the controls, to be read
// through Control.
bool TSettingsForm::Execute() { return ShowModal() == mrOk; }

// Values may have been put into the controls since the constructor ran, so the enabled states and
// the samples are worked out again just before the dialog appears.
void TSettingsForm::FormShow(TObject*) {
  UpdateVaultControls();
  UpdateSoundControls();
  RefreshSamples();
  if (dm != nullptr) dm->ApplyThemeToForm(this);
}

WideString FormatNamePreview(const WideString& Format, Integer Number, TDateTime Moment) {
  AnsiString format = UTF8Encode(Format);
  const AnsiString number = std::to_string(Number);
  // The number goes in before the date formatter sees the text, so "yyyy-ii" with 1 becomes
  // "yyyy-1". The search goes on after the inserted digits, and "iii" turns into "1i".
  for (std::size_t at = format.find("ii"); at != AnsiString::npos; at = format.find("ii", at + number.size()))
    format.replace(at, 2, number);
  try {
    return UTF8Decode(Trim(FormatDateTime(format, Moment)));
  } catch (const std::exception&) {
    // A format the formatter refuses shows as typed.
    return UTF8Decode(Trim(format));
  }
}

void TSettingsForm::RefreshSamples() {
  for (const auto& [control, label] : FSamples) {
    const auto it = FControls.find(control);
    if (it == FControls.end()) continue;
    const WideString text = it->second->Text();
    if (control == "edCurrencySymbol") {
      // The typed symbol goes into a copy, so the preview does not change how the rest of the
      // program writes amounts.
      TFormatSettings settings = FormatSettings;
      settings.CurrencyString = UTF8Encode(text);
      label->SetCaption(u"Sample: " + UTF8Decode(CurrToStrF(Currency::FromScaled(99999999900), ffCurrency, 2, settings)));
    } else {
      label->SetCaption(u"Sample: " + FormatNamePreview(text, 1, ::Now()));
    }
  }
}

// Gives an empty text for a setting without a sample line.
WideString TSettingsForm::Sample(const char* Control) const {
  for (const auto& [control, label] : FSamples)
    if (control == Control) return label->Caption();
  return WideString();
}

// Reads the controls rather than the stored settings, so the result includes choices not yet
// confirmed with OK. A control that is missing leaves the default of TAlertWindowSettings in
// place.
TAlertWindowSettings TSettingsForm::AlertValues() {
  TAlertWindowSettings values;
  auto value = [this](const char* Name, Integer Default) {
    TSettingControl* control = Control(Name);
    return control != nullptr ? control->Value() : Default;
  };
  values.Position = value("rgAlertPosition", values.Position);
  // The page counts in seconds, the setting in milliseconds: 5 becomes 5000. The default is
  // divided first because the result is multiplied whichever way it came.
  values.DisplayTimeMs = value("spAlertWindowDisplayTime", values.DisplayTimeMs / 1000) * 1000;
  values.StartColor = value("cpStartGradientColor", values.StartColor);
  values.EndColor = value("cpEndGradientColor", values.EndColor);
  values.FontColor = value("cpAlertFontColor", values.FontColor);
  return values;
}

// The values on the page are applied before the alert is raised, so it appears with the choices
// being tried. The hook and ShowAlert may each be unset, and the other still runs.
void TSettingsForm::btnShowAlertClick(TObject*) {
  if (dm == nullptr) return;
  if (dm->SettingsHooks.ApplyAlertWindow) dm->SettingsHooks.ApplyAlertWindow(AlertValues());
  if (ShowAlert)
    ShowAlert(27, u"This is what the <b>Alert Window</b> looks like...<BR>A <a href=\"section://9\">hyperlink</a> "
                  u"looks like this.");
}

// Resets the three colours only; position and display time go to the hook as they stand on the
// page. The swatches are then set to the same colours, so a later AlertValues reads back what was
// applied.
void TSettingsForm::plixButton1Click(TObject*) {
  TAlertWindowSettings values = AlertValues();
  values.StartColor = 0;
  values.EndColor = 0;
  values.FontColor = static_cast<Integer>(clWhite);
  if (dm != nullptr && dm->SettingsHooks.ApplyAlertWindow) dm->SettingsHooks.ApplyAlertWindow(values);
  for (const auto& [name, color] : {std::pair<const char*, Integer>{"cpStartGradientColor", values.StartColor},
                                    {"cpEndGradientColor", values.EndColor}, {"cpAlertFontColor", values.FontColor}})
    if (TSettingControl* control = Control(name)) control->SetValue(color);
}

// Disabling the chooser through SetEnabled covers its menu button and its disk button together.
void TSettingsForm::UpdateSoundControls() {
  TSettingControl* play = Control("cbPlaySoundOnAlert");
  TSettingControl* sound = Control("cbSoundFile");
  if (play != nullptr && sound != nullptr) sound->SetEnabled(play->Value() != 0);
}

void TSettingsForm::UpdateVaultControls() {
  const auto group = FControls.find("rgVaultLock");
  const auto seconds = FControls.find("spVaultTimeout");
  if (group == FControls.end() || seconds == FControls.end() || group->second->Group == nullptr) return;
  // Tests the position of the picked button, not the Value of its choice: the seconds are open for
  // the second button only. Reordering the choices of rgVaultLock therefore means changing this
  // line.
  seconds->second->SetEnabled(group->second->Group->ItemIndex() == 1);
}

// ---- sounds ----------------------------------------------------------------------

void TSettingsForm::LoadRecentSounds() {
  // Cleared first, so each early return below leaves an empty list.
  FRecentSounds.clear();
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey("SettingsForm", false) || !store.ValueExists("mruAlarms.Count")) return;
  const std::filesystem::path program(dm->Folders().ProgramFolder);
  // Read from the highest number down, each added at the top: the file's
  // order comes back; a file deleted since is dropped.
  for (Integer i = store.ReadInteger("mruAlarms.Count") - 1; i >= 0; --i) {
    const AnsiString key = "mruAlarm" + std::to_string(i);
    if (!store.ValueExists(key)) continue;
    // Stored paths are relative to the program folder, so Sounds/Bell.wav is looked up below it. A
    // path stored as absolute replaces the folder in this join and is used as it is.
    const std::filesystem::path file = program / store.ReadString(key);
    // With an error_code the file test gives false instead of throwing, so an entry that can't be
    // examined is dropped like a deleted one.
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) AddRecentSound(UTF8Decode(file.lexically_normal().string()));
  }
}

// Needs a data module and a store with its key already open; FormClose sees to both. Older entries
// numbered past the new count are not removed, but LoadRecentSounds reads only up to the count.
void TSettingsForm::SaveRecentSounds(TplixRegistry& Store) const {
  const std::filesystem::path program(dm->Folders().ProgramFolder);
  Store.WriteInteger("mruAlarms.Count", static_cast<Integer>(FRecentSounds.size()));
  for (std::size_t i = 0; i < FRecentSounds.size(); ++i)
    Store.WriteString("mruAlarm" + std::to_string(i),
                      std::filesystem::path(UTF8Encode(FRecentSounds[i])).lexically_relative(program).string());
}

// Moves the path to the front without doubling it: adding C to A, B, C gives C, A, B. Path must
// not refer to an element of FRecentSounds itself, as the erase shifts the elements under it.
void TSettingsForm::AddRecentSound(const WideString& Path) {
  FRecentSounds.erase(std::remove(FRecentSounds.begin(), FRecentSounds.end(), Path), FRecentSounds.end());
  FRecentSounds.insert(FRecentSounds.begin(), Path);
}

// Lists the .wav files of the Sounds folder sorted by path, then the two fixed items, then the
// recent sounds with the newest first. A file that is among the recent ones is left out of the
// first group, so it appears once.
void TSettingsForm::FillSoundMenu(TPopupMenu* Menu, const std::function<void(const WideString&)>& Choose) {
  auto add = [Menu](const WideString& Caption, const WideString& Hint, TNotifyEvent Click) {
    auto* item = new TMenuItem(Menu);
    item->SetCaption(Caption);
    item->SetHint(Hint);
    item->OnClick = std::move(Click);
    Menu->Items()->Add(item);
    return item;
  };
  std::vector<WideString> files;
  if (dm != nullptr) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(dm->Folders().ProgramFolder) / "Sounds";
    // An error when opening the folder or stepping through it ends the loop quietly, so a missing
    // Sounds folder just adds no files.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      // The length has to be tested first: for a shorter name, size() - 4 would wrap round to a
      // huge number and substr would throw.
      if (name.size() < 4 || LowerCase(name.substr(name.size() - 4)) != ".wav") continue;
      // Normalised like the recent paths, since the search below compares them as plain text.
      const WideString path = UTF8Decode(it->path().lexically_normal().string());
      if (std::find(FRecentSounds.begin(), FRecentSounds.end(), path) == FRecentSounds.end()) files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  auto stem = [](const WideString& Path) { return UTF8Decode(std::filesystem::path(UTF8Encode(Path)).stem().string()); };
  // The handlers hold copies of Choose and of the path, because the click comes after this method
  // has returned.
  for (const WideString& file : files) add(stem(file), file, [Choose, file](TObject*) { Choose(file); });
  add(u"Choose a Sound File...", WideString(), [this, Choose](TObject*) { ChooseSoundFile(Choose); });
  add(u"No Sound", WideString(), [Choose](TObject*) { Choose(WideString()); });
  if (FRecentSounds.empty()) return;
  add(u"-", WideString(), nullptr);
  for (const WideString& file : std::vector<WideString>(FRecentSounds))
    add(stem(file), file, [Choose, file](TObject*) { Choose(file); });
  // Empties the list in memory only; the settings file follows when FormClose saves it. The sound
  // now chosen stays.
  add(u"Clear History", WideString(), [this](TObject*) { FRecentSounds.clear(); });
}

void TSettingsForm::ChooseSoundFile(const std::function<void(const WideString&)>& Choose) {
  TOpenDialog dialog(nullptr);
  dialog.SetFilter(u"Sound files (*.wav)|*.wav");
  if (dm != nullptr)
    dialog.SetInitialDir(UTF8Decode((std::filesystem::path(dm->Folders().ProgramFolder) / "Sounds").string()));
  dialog.SetOptions(dialog.Options() + ofFileMustExist);
  // Cancelling must not reach Choose, since an empty path there means "No Sound" and would clear
  // the present choice.
  if (!dialog.Execute() || dialog.FileName().empty()) return;
  // Normalised so that the same file picked from the menu and from disk gives equal text and
  // AddRecentSound recognises it.
  Choose(UTF8Decode(std::filesystem::path(UTF8Encode(dialog.FileName())).lexically_normal().string()));
}

// Does not look at how the dialog was closed, so the page and the recent sounds are kept after
// Cancel too.
void TSettingsForm::FormClose(TObject*, TCloseAction&) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // Here the key is created when it is missing, whereas the reads in the constructor pass false
  // and only look for it.
  if (!store.OpenKey("SettingsForm", true)) return;
  store.WriteBool("Maximized", WindowState() == wsMaximized);
  store.WriteInteger("last.pageindex", FActivePage);
  SaveRecentSounds(store);
}
