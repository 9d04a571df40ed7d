#include "sections/records/RecordToolWindows.h"

#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Forms.h"
#include "sections/records/DecryptFilesForm.h"
#include "sections/records/EncryptFilesForm.h"
#include "sections/records/PassGenForm.h"

namespace {

// A window of the data module's: the form, owned by the application, with
// the application's hint display.
template <class TWindowForm>
class TKeptToolWindow : public TToolWindow {
public:
  void Show() override {
    if (FForm == nullptr) Made(new TWindowForm(Application, FFolders));
    FForm->SetShowHint(Application->ShowHint());
    FForm->Show();
  }
  TForm* Form() const noexcept { return FForm; }
  // The folders the next window made takes.
  TAppFolders FFolders = TAppFolders::ForExecutable();

protected:
  // Keeps the form until it is freed, by the application at the end or by
  // itself.
  void Made(TWindowForm* Form) {
    FForm = Form;
    Form->OnDestroy = [this, Form](TObject*) {
      if (FForm == Form) FForm = nullptr;
    };
  }
  TWindowForm* FForm = nullptr;
};

// The generator frees itself when it closes and the reference goes with it;
// the next command makes a new one.
class TPassGenToolWindow : public TKeptToolWindow<TPassGenForm> {
public:
  void Show() override {
    if (FForm == nullptr) {
      Made(new TPassGenForm(Application, FFolders));
      TCloseEvent saving = FForm->OnClose;
      FForm->OnClose = [this, saving](TObject* Sender, TCloseAction& Action) {
        if (saving) saving(Sender, Action);
        Action = caFree;
        FForm = nullptr;
      };
    }
    TKeptToolWindow::Show();
  }
};

TKeptToolWindow<TEncryptFilesForm>& EncryptWindow() {
  static TKeptToolWindow<TEncryptFilesForm> window;
  return window;
}
TKeptToolWindow<TDecryptFilesForm>& DecryptWindow() {
  static TKeptToolWindow<TDecryptFilesForm> window;
  return window;
}
TPassGenToolWindow& GeneratorWindow() {
  static TPassGenToolWindow window;
  return window;
}

const bool Registered = (RegisterRecordToolWindows(), true);

}  // namespace

TForm* EncryptFilesWindow() { return EncryptWindow().Form(); }
TForm* DecryptFilesWindow() { return DecryptWindow().Form(); }
TForm* PasswordGeneratorWindow() { return GeneratorWindow().Form(); }

void RegisterRecordToolWindows() {
  (void)Registered;
  RegisterToolWindowMaker(twEncryptFiles, [](Tdm& Dm) -> TToolWindow* {
    EncryptWindow().FFolders = Dm.Folders();
    return &EncryptWindow();
  });
  RegisterToolWindowMaker(twDecryptFiles, [](Tdm& Dm) -> TToolWindow* {
    DecryptWindow().FFolders = Dm.Folders();
    return &DecryptWindow();
  });
  RegisterToolWindowMaker(twPasswordGenerator, [](Tdm& Dm) -> TToolWindow* {
    GeneratorWindow().FFolders = Dm.Folders();
    return &GeneratorWindow();
  });
}
