// The program Vellumix: the main body with the MiniBar as its main window.
#include "datamodule/VellumixMain.h"
#include "platform/vcl/Forms.h"
#include "shell/SmallMain.h"

int main() {
  TMainBodyHooks hooks;
  hooks.CreateMainWindow = [] {
    TSmallMain* window = nullptr;
    Application->CreateForm(window);
  };
  return RunMainBody(hooks);
}
