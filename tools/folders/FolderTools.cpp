#include "tools/folders/FolderTools.h"

#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Forms.h"
#include "tools/folders/uChooseItemFolderForm.h"
#include "tools/folders/uIconLibForm.h"

namespace {

// The tool mode: one window, made on the first show and brought forward on
// later ones; closing frees it and forgets it.
class TIconLibToolWindow : public TToolWindow {
public:
  void Show() override {
    if (FForm == nullptr) {
      FForm = new TIconLibForm(nullptr);
      FForm->SetShowHint(FShowHints);
      FForm->OnClose = [this](TObject*, TCloseAction& Action) {
        Action = caFree;
        FForm = nullptr;
      };
    }
    FForm->Show();
    FForm->BringToFront();
  }
  void SetShowHints(bool Value) override { FShowHints = Value; }
  TIconLibForm* Form() const { return FForm; }

private:
  TIconLibForm* FForm = nullptr;
  bool FShowHints = true;
};

TItemFolderChooser& Chooser() {
  static TItemFolderChooser chooser;
  return chooser;
}

TIconLibraryPicker& Picker() {
  static TIconLibraryPicker picker;
  return picker;
}

TIconLibToolWindow& ToolWindow() {
  static TIconLibToolWindow window;
  return window;
}

}  // namespace

void InstallFolderTools(Tdm& Dm) {
  Dm.FolderChooser = &Chooser();
  Dm.IconLibrary = &Picker();
  RegisterToolWindowMaker(twIconLibrary, [](Tdm&) -> TToolWindow* { return &ToolWindow(); });
}

void RemoveFolderTools(Tdm& Dm) {
  if (Dm.FolderChooser == &Chooser()) Dm.FolderChooser = nullptr;
  if (Dm.IconLibrary == &Picker()) Dm.IconLibrary = nullptr;
}
