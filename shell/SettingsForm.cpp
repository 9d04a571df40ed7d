#include "shell/SettingsForm.h"

#include <algorithm>
#include <cstring>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SettingBindings.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/FolderPropertiesForm.h"
#include "shell/FormLayout.h"

namespace {

constexpr Integer PageLeft = 196, PageTop = 8, PageWidth = 556, PageHeight = 500;
constexpr Integer ColumnWidth = 262, RowGap = 4;

// Case-insensitive order of the tree captions (a leading blank counts).
Integer CompareCaptions(const WideString& A, const WideString& B) {
  const AnsiString a = LowerCase(UTF8Encode(A));
  const AnsiString b = LowerCase(UTF8Encode(B));
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

// One control of a binding: what the command reads and writes, over the
// window control that shows it.
class TSettingsForm::TBoundControl : public TSettingControl {
public:
  TBoundControl(TSettingsForm& Form, const TSettingBinding& Binding) : FForm(Form), B(Binding) {}
  TSettingsForm& FForm;
  const TSettingBinding& B;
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
  Integer Number = 0;  // the spin edit's last good value, the menu's tag
  WideString HintText;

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
      return TryStrToInt(Trim(UTF8Encode(Edit->Text())), v) ? v : Number;
    }
    return Number;
  }
  void SetValue(Integer V) override {
    if (Check != nullptr) Check->SetChecked(V != 0);
    else if (Group != nullptr) {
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
      Number = V;
      Menu->SetCaption(HotKeyActionCaption(V));
    }
  }
  WideString Text() const override {
    if (Edit != nullptr) return Edit->Text();
    if (Fonts != nullptr) return Fonts->Text();
    if (Menu != nullptr) return Menu->Caption();
    return WideString();
  }
  void SetText(const WideString& T) override {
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
  void SetEnabled(bool E) override { Window->SetEnabled(E); }
};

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
    if (Node == nullptr || FShowingPage) return;
    const Integer page = Sender->GetNodeRecord<TSettingsNode>(Node)->PageIndex;
    if (page >= 0 && page < SettingsPageCount) ShowPage(page);
  };
  for (Integer p = 0; p < SettingsPageCount; ++p) {
    auto* page = Place<TPanel>(this, this, PageLeft, PageTop, PageWidth, PageHeight);
    page->SetBevelOuter(bvNone);
    page->SetVisible(false);
    FPages.push_back(page);
    BuildPage(p);
  }
  // The page tree: the pages this session may see, children under their
  // parents, each level by caption, all open.
  std::map<Integer, TVirtualNode*> tops;
  auto addNode = [this](TVirtualNode* Parent, Integer Page, const WideString& Caption) {
    TVirtualNode* node = vst->AddChild(Parent);
    auto data = std::make_unique<TSettingsNode>();
    data->Caption = Caption;
    data->PageIndex = Page;
    vst->SetNodeRecord(node, std::move(data));
    return node;
  };
  auto shown = [DatabaseAndUser](const TSettingsPage& Page) {
    if (*Page.Caption == u'\0') return false;
    if (Page.DatabaseAndUser && !DatabaseAndUser) return false;
    return !(Page.DatabaseAndUser && Page.Right > 0 && dm != nullptr && !dm->SignInState().HasRight(Page.Right));
  };
  for (Integer p = 0; p < SettingsPageCount; ++p) {
    const TSettingsPage& page = SettingsPage(p);
    if (page.Parent >= 0 || !shown(page)) continue;
    tops[p] = addNode(nullptr, p, p == 3 && !DatabaseAndUser ? WideString(u"Note Editors") : WideString(page.Caption));
  }
  for (Integer p = 0; p < SettingsPageCount; ++p) {
    const TSettingsPage& page = SettingsPage(p);
    if (page.Parent < 0 || !shown(page)) continue;
    if (const auto parent = tops.find(page.Parent); parent != tops.end()) addNode(parent->second, p, page.Caption);
  }
  vst->SortTree(0, sdAscending);
  vst->FullExpand();
  for (TVirtualNode* node = vst->GetFirst(); node != nullptr; node = vst->GetNext(node))
    FListedPages.push_back(vst->GetNodeRecord<TSettingsNode>(node)->PageIndex);
  // Without a database the documents page hides its naming formats.
  if (!DatabaseAndUser)
    for (const char* name : {"LuSEdit2", "LuSEdit2b"})
      if (const auto it = FControls.find(name); it != FControls.end()) {
        it->second->Window->SetVisible(false);
        if (it->second->Label != nullptr) it->second->Label->SetVisible(false);
      }

  MMButton2 = Place<TplixButton>(this, this, 508, 516, 78, 28);
  MMButton2->SetCaption(u"&OK");
  MMButton2->SetDefault(true);
  MMButton2->SetModalResult(mrOk);
  ButtonCancel = Place<TplixButton>(this, this, 592, 516, 78, 28);
  ButtonCancel->SetCaption(u"&Cancel");
  ButtonCancel->SetCancel(true);
  ButtonCancel->SetModalResult(mrCancel);
  ButtonHelp = Place<TplixButton>(this, this, 676, 516, 78, 28);
  ButtonHelp->SetCaption(u"&Help");
  ButtonHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("settings");
  };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };

  // The page saved when the dialog last closed.
  Integer saved = 0;
  if (dm != nullptr) {
    TplixRegistry store(dm->Folders().SettingsFileName());
    if (store.OpenKey("SettingsForm", false) && store.ValueExists("last.pageindex"))
      saved = store.ReadInteger("last.pageindex");
  }
  ShowPage(saved >= 0 && saved < SettingsPageCount ? saved : 0);
  Loaded();
}

TSettingsForm::~TSettingsForm() = default;

void TSettingsForm::BuildPage(Integer PageIndex) {
  TPanel* page = FPages[static_cast<std::size_t>(PageIndex)];
  Integer x = 8, y = 8;
  for (const TSettingBinding& b : SettingBindings()) {
    if (b.Page != PageIndex) continue;
    auto bound = std::make_unique<TBoundControl>(*this, b);
    TBoundControl& c = *bound;
    const Integer rows = static_cast<Integer>(b.Choices.size());
    const Integer columns = rows > 8 ? 2 : 1;
    Integer height = 22;
    switch (b.Kind) {
      case skCheckBox: break;
      case skRadioGroup: height = 22 + 19 * ((rows + columns - 1) / columns); break;
      case skColorPicker: height = 24; break;
      default: height = 44; break;
    }
    if (y + height > PageHeight - 8 && y > 8) {
      x += ColumnWidth + 12;
      y = 8;
    }
    const auto labelAbove = [&] {
      auto* label = Place<TplixLabel>(page, this, x, y, ColumnWidth, 17);
      label->SetCaption(b.Caption);
      c.Label = label;
      return y + 18;
    };
    switch (b.Kind) {
      case skCheckBox:
        c.Check = Place<TplixCheckBox>(page, this, x, y, ColumnWidth, 20);
        c.Check->SetCaption(b.Caption);
        c.Check->OnClick = [this, &b](TObject*) {
          if (std::strncmp(b.Control, "cbHKActive", 10) == 0) UpdateHotKeyControls();
          Changed(b);
        };
        c.Window = c.Check;
        break;
      case skRadioGroup:
        c.Group = Place<TplixRadioGroup>(page, this, x, y, ColumnWidth, height - 2);
        c.Group->SetCaption(b.Caption);
        c.Group->SetColumns(columns);
        for (const TSettingChoice& choice : b.Choices) c.Group->Items()->Add(choice.Caption);
        c.Window = c.Group;
        break;
      case skColorPicker: {
        auto* label = Place<TplixLabel>(page, this, x + 56, y + 3, ColumnWidth - 56, 17);
        label->SetCaption(b.Caption);
        c.Swatch = Place<TColorPickerButton>(page, this, x, y, 48, 21);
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
        c.Menu->OnClick = [this, &c](TObject*) {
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
              item->OnClick = [this, &c, engine](TObject*) {
                c.SetText(engine.Name);
                c.SetHint(engine.URL);
                Changed(c.B);
              };
              c.Popup->Items()->Add(item);
            }
          } else {
            auto* none = new TMenuItem(c.Popup);
            none->SetCaption(u"No Sound");
            none->OnClick = [&c](TObject*) {
              c.SetText(u"Choose Sound");
              c.SetHint(WideString());
            };
            c.Popup->Items()->Add(none);
          }
          const TPoint p = c.Menu->ClientToScreen({0, c.Menu->Height()});
          c.Popup->Popup(p.X, p.Y);
        };
        c.Window = c.Menu;
        break;
      }
      default: {
        const Integer top = labelAbove();
        const Integer width = b.Kind == skEdit ? ColumnWidth : 90;
        c.Edit = Place<TplixEdit>(page, this, x, top, width, 23);
        c.Edit->OnChange = [this, &b](TObject*) { Changed(b); };
        c.Window = c.Edit;
        break;
      }
    }
    c.Window->SetName(b.Control);
    y += height + RowGap;
    FControls.emplace(b.Control, std::move(bound));
  }
}

void TSettingsForm::Changed(const TSettingBinding& Binding) {
  if (FFilling || !Binding.Live || !OnLiveChange) return;
  OnLiveChange(Binding);
}

TSettingControl* TSettingsForm::Control(const char* Name) {
  const auto it = FControls.find(Name);
  return it != FControls.end() ? it->second.get() : nullptr;
}

TControl* TSettingsForm::ControlWindow(const char* Name) const {
  const auto it = FControls.find(Name);
  return it != FControls.end() ? it->second->Window : nullptr;
}

void TSettingsForm::ShowPage(Integer PageIndex) {
  if (PageIndex < 0 || PageIndex >= SettingsPageCount) return;
  FPages[static_cast<std::size_t>(FActivePage)]->SetVisible(false);
  FActivePage = PageIndex;
  FPages[static_cast<std::size_t>(PageIndex)]->SetVisible(true);
  FShowingPage = true;
  TVirtualNode* node = NodeOfPage(PageIndex);
  vst->ClearSelection();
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
    action->SetText(HotKeyActionCaption(action->Value()));
  }
}

bool TSettingsForm::Execute() { return ShowModal() == mrOk; }

void TSettingsForm::FormShow(TObject*) {
  if (dm != nullptr) dm->ApplyThemeToForm(this);
}

void TSettingsForm::FormClose(TObject*, TCloseAction&) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey("SettingsForm", true)) return;
  store.WriteBool("Maximized", WindowState() == wsMaximized);
  store.WriteInteger("last.pageindex", FActivePage);
}
