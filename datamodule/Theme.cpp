// The theme commands of the data module: the three presets, the colour
// palette and the free colour, the two font dialogs, the push of a changed
// theme to every open window and the restyling of one window's components,
// and the colour tables filled at creation.
#include <array>

#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/WinMagnetForm.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/uDM.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

// The section windows' theme routines, in the order the push reaches them.
constexpr std::array<Integer, 14> ThemeOrder = {2, 0, 3, 9, 1, 4, 5, 7, 6, 8, 10, 11, 13, 12};

// A colour that the restyle replaces: the palette's own or the system one.
bool IsEither(TColor Color, TColor Palette, TColor System) { return Color == Palette || Color == System; }

// The input controls of the MF family take the palette as the editor pack's
// do: their resting and focused colours and their text, where these were the
// palette's or the system's (an underlined one shows its parent's colour).
// Without it a window in the dark palette showed its light text on white.
template <class TInput>
void RestyleInputControl(TInput& Input) {
  if (Input.EditStyle() != esUnderline && IsEither(Input.Color(), ThemeWindow, clWindow)) Input.SetColor(ThemeWindow);
  if (IsEither(Input.FocusedColor(), ThemeWindow, clWindow)) Input.SetFocusedColor(ThemeWindow);
  if (IsEither(Input.Font()->Color(), ThemeWindowText, clWindowText)) Input.Font()->SetColor(ThemeWindowText);
}

}  // namespace

void Tdm::CreateThemeCommands() {
  cd = new TColorDialog(this);
  fd = new TFontDialog(this);
  CreatePrintDialogs();
  FThemePaletteColor = Settings.MainThemeColor;
  Hooks.ApplyFontsToAllForms = [this] { ApplyFontsToAllForms(); };
  InitColorPalette();
}

void Tdm::InitColorPalette() {
  cd->SetCustomColors(cdCustomColors);
  const auto& table = NamedColorTable();
  NamedColors.assign(table.begin(), table.end());
}

void Tdm::SetThemeColorPaletteColor(Integer Color) {
  FThemePaletteColor = Color;
  ThemeColorPaletteChange(nullptr);
}

void Tdm::ThemeColorPaletteChange(TObject*) {
  Settings.MainThemeColor = FThemePaletteColor;
  ThemeBtnFace = FThemePaletteColor;
  ApplyFontsToAllForms();
}

void Tdm::plixColorSetGetColorInfo(Integer Column, Integer Row, Integer& Color, WideString& Name) {
  Color = ThemePaletteColor(Column, Row);
  Name.clear();
}

namespace {
void ApplyPreset(Tdm& Dm, TThemePresetKind Kind) {
  const TThemePreset& preset = ThemePreset(Kind);
  MainThemeMenuFontName = preset.MenuFontName;
  MainThemeMenuFontSize = preset.MenuFontSize;
  Dm.Settings.MainThemeMenuFontName = preset.MenuFontName;
  Dm.Settings.MainThemeMenuFontSize = preset.MenuFontSize;
  if (preset.BaseFontName != nullptr) {
    MainThemeFontName = preset.BaseFontName;
    MainThemeFontSize = preset.BaseFontSize;
    Dm.Settings.MainThemeFontName = preset.BaseFontName;
    Dm.Settings.MainThemeFontSize = preset.BaseFontSize;
  }
  if (preset.UseTint) {
    MainThemeIconTintColor = preset.TintColor;
    Dm.Settings.MainThemeIconTintColor = preset.TintColor;
  }
  Dm.SetThemeColorPaletteColor(preset.PaletteColor);
}
}  // namespace

void Tdm::actThemeSetToHarlaxonExecute(TObject*) { ApplyPreset(*this, tpDark); }
void Tdm::actThemeSetToHarlaxonLightExecute(TObject*) { ApplyPreset(*this, tpLight); }
void Tdm::actThemeSetWindowsExecute(TObject*) { ApplyPreset(*this, tpWindows); }

bool Tdm::ColorDialog(TColor& Color) {
  cd->SetColor(Color);
  cd->SetCustomColors(cdCustomColors);
  if (!cd->Execute()) return false;
  cdCustomColors = cd->CustomColors();
  Color = cd->Color();
  return true;
}

void Tdm::actThemeCustomExecute(TObject*) {
  cd->SetColor(ThemeBtnFace);
  cd->SetCustomColors(cdCustomColors);
  if (!cd->Execute()) return;
  cdCustomColors = cd->CustomColors();
  SetThemeColorPaletteColor(cd->Color());
}

namespace {
// The font dialog over one of the two theme fonts; true after OK.
bool ChooseThemeFont(TFontDialog& Dialog, WideString& Name, Integer& Size) {
  Dialog.Font()->SetColor(ThemeWindowText);
  Dialog.Font()->SetSize(Size);
  Dialog.Font()->SetName(Name);
  Dialog.SetMinFontSize(4);
  Dialog.SetMaxFontSize(12);
  Dialog.SetOptions({fdLimitSize});
  if (!Dialog.Execute()) return false;
  Size = Dialog.Font()->Size();
  Name = Dialog.Font()->Name();
  return true;
}
}  // namespace

void Tdm::actChangeBaseFontExecute(TObject*) {
  if (!ChooseThemeFont(*fd, MainThemeFontName, MainThemeFontSize)) return;
  Settings.MainThemeFontName = MainThemeFontName;
  Settings.MainThemeFontSize = MainThemeFontSize;
  ApplyFontsToAllForms();
}

void Tdm::actChangeMenuFontExecute(TObject*) {
  if (!ChooseThemeFont(*fd, MainThemeMenuFontName, MainThemeMenuFontSize)) return;
  Settings.MainThemeMenuFontName = MainThemeMenuFontName;
  Settings.MainThemeMenuFontSize = MainThemeMenuFontSize;
  ApplyFontsToAllForms();
}

void Tdm::ApplyFontsToAllForms() {
  ApplyThemeColor(ThemeBtnFace);
  Settings.DefMessagesPreviewFontColor = clBlack;
  Settings.DefMessagesMessageFontColor = clBlack;
  Settings.DefMessagesMessageFontColorPT = clBlack;
  Settings.DefScribNoteBackColor = clWhite;
  // The menu and toolbar font is held by MainThemeMenuFontName/Size, which
  // the forms' toolbars read as they are restyled.
  if (Screen != nullptr)
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* form = Screen->Forms(i);
      if (dynamic_cast<TWinMagnetForm*>(form) != nullptr) RestyleForm(form);
    }
  if (Hooks.RepaintMiniBar) Hooks.RepaintMiniBar();
  for (Integer section : ThemeOrder)
    if (TSectionWindow* window = SectionForms[static_cast<std::size_t>(section)]) window->ApplyTheme();
}

void Tdm::ApplyThemeToForm(TCustomForm* Form) {
  if (Form == nullptr) return;
  Form->Font()->SetSize(MainThemeFontSize);
  for (Integer i = Form->ComponentCount() - 1; i >= 0; --i) {
    TComponent* component = Form->Components(i);
    if (auto* dock = dynamic_cast<TSpTBXDock*>(component)) {
      dock->SetAllowDrag(!Settings.LockedAllToolbars);
    } else if (auto* tree = dynamic_cast<TVirtualStringTree*>(component)) {
      tree->SetColor(ThemeWindow);
      tree->UpdateScrollBars();
      tree->Invalidate();
    } else if (auto* label = dynamic_cast<TplixLabel*>(component)) {
      if (IsEither(label->Font()->Color(), ThemeWindowText, clWindowText)) label->Font()->SetColor(ThemeWindowText);
    } else if (auto* spin = dynamic_cast<TTBXSpinEditItem*>(component)) {
      if (spin->EditColor() == ThemeWindow || spin->EditColor() == clWindow || spin->EditColor() == clNone)
        spin->SetEditColor(ThemeWindow);
    } else if (auto* edit = dynamic_cast<TplixEdit*>(component)) {
      if (IsEither(edit->Color(), ThemeWindow, clWindow)) edit->SetColor(ThemeWindow);
    } else if (auto* mf = dynamic_cast<TMFCustomEdit*>(component)) {
      RestyleInputControl(*mf);
    } else if (auto* combo = dynamic_cast<TMFCustomComboEdit*>(component)) {
      RestyleInputControl(*combo);
    } else if (auto* picker = dynamic_cast<TMFCustomDateTimeEdit*>(component)) {
      RestyleInputControl(*picker);
    } else if (auto* tabs = dynamic_cast<TplixTabset*>(component)) {
      tabs->SetTabStyle(tsSingleSlant);
      tabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
      tabs->SetSelectedColor(ThemeBtnFace);
      tabs->SetSelectedColorTo(ThemeBtnFace);
      tabs->SetTabBorderColor(ThemeBtnFace);
      tabs->SetTabHoverBorder(ThemeWindow);
      tabs->SetTabHoverColor(ThemeWindow);
      tabs->SetTabHoverColorTo(ThemeWindow);
      tabs->SetUnselectedColor(ShiftColor(ThemeBtnFace, -16));
      tabs->SetUnSelectedColorTo(ShiftColor(ThemeBtnFace, -16));
      tabs->Font()->SetColor(ThemeWindowText);
      tabs->SetTextColor(ThemeWindowText);
      for (Integer t = 0; t < tabs->AdvTabs()->Count(); ++t) {
        TTabCollectionItem* item = tabs->AdvTabs()->Items(t);
        item->SetTextColor(tabs->TextColor());
        item->SetTabColor(tabs->UnselectedColor());
        item->SetTabColorTo(tabs->UnSelectedColorTo());
        item->SetTabGradientDirection(tabs->GradientDirection());
        item->SetHoverGradientDirection(tabs->HoverGradientDirection());
      }
    }
  }
}
