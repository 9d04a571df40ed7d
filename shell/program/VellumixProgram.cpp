// The program Vellumix: the main body with the MiniBar as its main window.
#include "datamodule/VellumixMain.h"
#include "platform/web/BrowserControl.h"
#include "shell/program/ProgramHooks.h"

int main() {
  // The browser engine is prepared before any window.
  BrowserEngineStartup();
  return RunMainBody(VellumixProgramHooks());
}
