#include "shell/program/ProgramHooks.h"

#include <algorithm>

#include "datamodule/SettingsHooks.h"
#include "datamodule/UpdateCheck.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Forms.h"
#include "shell/AlertWindow.h"
#include "shell/HomeForm.h"
#include "shell/SectionBrowsers.h"
#include "shell/PhraseTextForm.h"
#include "shell/SectionIcons.h"
#include "shell/ShellCommandWindows.h"
#include "shell/ShellDialogs.h"
#include "shell/SmallMain.h"
#include "shell/WebBrowserRules.h"
#include "tools/folders/FolderTools.h"
#include "tools/folders/uScratchpadForm.h"

TMainBodyHooks VellumixProgramHooks() {
  TMainBodyHooks hooks;
  hooks.CreateMainWindow = [] {
    // The browser windows the MiniBar and the data module open. Section
    // windows register here (RegisterSectionForm, shell/SectionForms.h);
    // a section without one shows its placeholder.
    static TShellSectionBrowsers browsers;
    dm->Browsers = &browsers;
    RegisterHomeForm();
    MakeSectionImageLists(*dm);
    dm->LoadIconLists();
    // The folder chooser and the icon library.
    InstallFolderTools(*dm);
    // The scratchpad's phrase dialog and its picker.
    TScratchpadForm::PhraseDialog = &EditPhraseText;
    RegisterScratchpadPicker(&ShowScratchpadPicker);
    TSmallMain* window = nullptr;
    Application->CreateForm(window);
    // The settings dialog frees the MiniBar's hot keys while it is open, so
    // that the key fields can take any combination.
    dm->SettingsHooks.UnregisterHotKeys = [] {
      if (SmallMain != nullptr) SmallMain->UnregisterHotKeys();
    };
    dm->SettingsHooks.RegisterHotKeys = [] {
      if (SmallMain != nullptr) SmallMain->RegisterHotKeys();
    };
    // The "Alert Message" page edits the MiniBar's alert window.
    dm->SettingsHooks.ReadAlertWindow = [](TAlertWindowSettings& Values) {
      if (SmallMain == nullptr || SmallMain->AlertWindow == nullptr) return false;
      const TAlertWindow& alert = *SmallMain->AlertWindow;
      Values.Position = alert.WindowPosition();
      Values.DisplayTimeMs = static_cast<Integer>(alert.DisplayTime());
      Values.StartColor = alert.WindowColor();
      Values.EndColor = alert.WindowColorTo();
      Values.FontColor = alert.FontColor();
      return true;
    };
    dm->SettingsHooks.ApplyAlertWindow = [](const TAlertWindowSettings& Values) {
      if (SmallMain == nullptr || SmallMain->AlertWindow == nullptr) return;
      TAlertWindow& alert = *SmallMain->AlertWindow;
      alert.SetWindowPosition(Values.Position);
      alert.SetDisplayTime(static_cast<Cardinal>(std::max(Values.DisplayTimeMs, 5)));
      alert.SetWindowColor(static_cast<TColor>(Values.StartColor));
      alert.SetWindowColorTo(static_cast<TColor>(Values.EndColor));
      alert.SetFontColor(static_cast<TColor>(Values.FontColor));
      alert.SetLinkColor(static_cast<TColor>(Values.FontColor));
    };
  };
  // The silent check before any window: the user who chooses the new
  // version ends the program.
  hooks.CheckForNewVersion = [] {
    TShellDialogs dialogs;
    return RunUpdateCheck(BuildUpdateCheckPages(), false, TDataModuleMessage::Information, &dialogs);
  };
  return hooks;
}
