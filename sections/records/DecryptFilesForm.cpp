/*
 * Builds the password box of the decrypting window and runs the decryption. PasswordsReady tells
 * the base class whether a password is typed. OkButtonClick checks the options, settles which
 * files to run and passes them to DecryptPSFFiles between SetRunning(true) and SetRunning(false),
 * then shows the summary.
 */
#include "sections/records/DecryptFilesForm.h"

#include "controls/uluDynaMess.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/StdCtrls.h"

TDecryptFilesForm::TDecryptFilesForm(TComponent* AOwner, const TAppFolders& Folders)
    : TPSFFilesForm(AOwner, Folders, false) {
  auto* label = new TLabel(this);
  label->SetParent(grpOptions);
  label->SetBounds(10, 23, 150, 17);
  label->SetCaption(u"Enter the password");
  ValueEdit = new TEdit(this);
  ValueEdit->SetParent(grpOptions);
  ValueEdit->SetBounds(164, 20, 250, 23);
  ValueEdit->SetParentFont(false);
  ValueEdit->Font()->SetColor(clWindowText);
  ValueEdit->SetMaxLength(128);
  ValueEdit->SetPasswordChar(u'*');
  ValueEdit->OnChange = [this](TObject*) { UpdateButtons(); };
  OkButton->OnClick = [this](TObject* Sender) { OkButtonClick(Sender); };
  // Comes after ValueEdit is made, because PasswordsReady reads it. A virtual call from the base
  // constructor would not yet reach this class's override.
  Loaded();
  LoadSettings();
}

bool TDecryptFilesForm::PasswordsReady() const { return !ValueEdit->Text().empty(); }

void TDecryptFilesForm::OkButtonClick(TObject*) {
  UpdateButtons();
  const TPSFOptionsCheck check = CheckDecryptOptions(ValueEdit->Text());
  if (!check.Ok()) {
    ShowMessageBox(mkError, UTF8Decode(check.Error), "");
    ValueEdit->SetFocus();
    return;
  }
  const AnsiString dest = UTF8Encode(DestFolder());
  const std::vector<AnsiString> files =
      FilesToRun([&dest](const AnsiString& File) { return PSFDecryptedFileName(dest, File); });
  // The maximum is the number of files FilesToRun returned, which need not be the number listed.
  ProgressBar1->SetMax(static_cast<Integer>(files.size()));
  ProgressBar1->SetPosition(0);
  SetRunning(true);
  TPSFRunResult result;
  try {
    // The run forgets every cipher's key when it ends, however it ends.
    result = DecryptPSFFiles(FCiphers, ValueEdit->Text(), files, dest, Progress());
  } catch (const Exception& e) {
    // Both ways out of the run must end the running state, or the window would stay in it after an
    // error.
    SetRunning(false);
    ProgressBar1->SetPosition(0);
    ShowMessageBox(mkError, UTF8Decode(e.Message()), "");
    return;
  }
  SetRunning(false);
  ProgressBar1->SetPosition(ProgressBar1->Max());
  labProgress->SetCaption(UTF8Decode(result.StatusText));
  ShowMessageBox(mkInformation, UTF8Decode(result.SummaryText), "");
  ProgressBar1->SetPosition(0);
}
