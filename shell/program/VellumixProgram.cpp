// The program Vellumix: the main body with the MiniBar as its main window.
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Forms.h"
#include "shell/SectionBrowsers.h"
#include "shell/SmallMain.h"

int main() {
  TMainBodyHooks hooks;
  hooks.CreateMainWindow = [] {
    // The browser windows the MiniBar and the data module open. Section
    // windows register here (RegisterSectionForm, shell/SectionForms.h);
    // a section without one shows its placeholder.
    static TShellSectionBrowsers browsers;
    dm->Browsers = &browsers;
    TSmallMain* window = nullptr;
    Application->CreateForm(window);
  };
  return RunMainBody(hooks);
}
