/*
 * Registers this folder's dialogs with the data module as plain functions, and the calculator
 * through a maker that returns a tool window. That window is one static TQuickCalcToolWindow: the
 * maker fills in the data module and its folders each time it runs, before Show passes them on to
 * the calculator form.
 */
#include "tools/dialogs/ToolDialogWindows.h"

#include "datamodule/DataModuleDialogs.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "tools/dialogs/uCSVImportForm.h"
#include "tools/dialogs/uGenericCategoriesForm.h"
#include "tools/dialogs/uItemHistoryForm.h"
#include "tools/dialogs/uQuickCalc.h"
#include "tools/dialogs/uSelDiskFolderForm.h"

namespace {

// The calculator frees itself when it closes; each Show makes a new one
// when none is open.
class TQuickCalcToolWindow : public TToolWindow {
public:
  void Show() override {
    Tdm* dm = FDm;
    ShowQuickCalcForm(FFolders, [dm](const AnsiString& Topic) {
      if (dm != nullptr) dm->ShowHelpTopic(Topic);
    });
  }
  Tdm* FDm = nullptr;
  TAppFolders FFolders = TAppFolders::ForExecutable();
};

// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialised.
TQuickCalcToolWindow& CalculatorWindow() {
  static TQuickCalcToolWindow window;
  return window;
}

const bool Registered = (RegisterToolDialogWindows(), true);

}  // namespace

void RegisterToolDialogWindows() {
  (void)Registered;
  RegisterDiskFolderDialog(SelectDiskFolder);
  RegisterListEditor(EditLinesInListEditor);
  RegisterCategoriesEditor(ShowCategoriesEditorFor);
  RegisterCSVTableDialog(ImportCSVFileAsTable);
  RegisterToolWindowMaker(twQuickCalculator, [](Tdm& Dm) -> TToolWindow* {
    CalculatorWindow().FDm = &Dm;
    CalculatorWindow().FFolders = Dm.Folders();
    return &CalculatorWindow();
  });
}
