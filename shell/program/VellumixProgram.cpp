// The program Vellumix: the main body with the MiniBar as its main window.
#include "datamodule/UpdateCheck.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Forms.h"
#include "platform/web/BrowserControl.h"
#include "shell/HomeForm.h"
#include "shell/SectionBrowsers.h"
#include "shell/SectionIcons.h"
#include "shell/ShellDialogs.h"
#include "shell/SmallMain.h"
#include "shell/WebBrowserRules.h"

int main() {
  // The browser engine is prepared before any window.
  BrowserEngineStartup();
  TMainBodyHooks hooks;
  hooks.CreateMainWindow = [] {
    // The browser windows the MiniBar and the data module open. Section
    // windows register here (RegisterSectionForm, shell/SectionForms.h);
    // a section without one shows its placeholder.
    static TShellSectionBrowsers browsers;
    dm->Browsers = &browsers;
    RegisterHomeForm();
    MakeSectionImageLists(*dm);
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
  };
  // The silent check before any window: the user who chooses the new
  // version ends the program.
  hooks.CheckForNewVersion = [] {
    TShellDialogs dialogs;
    return RunUpdateCheck(BuildUpdateCheckPages(), false, TDataModuleMessage::Information, &dialogs);
  };
  return RunMainBody(hooks);
}
