// "Decrypt Files": turns the listed ".PSF" files back into the plain files
// in a destination folder; a file under another password is skipped.
#pragma once

#include "sections/records/PSFFilesForm.h"

class TDecryptFilesForm : public TPSFFilesForm {
  VX_CLASS(TDecryptFilesForm, TPSFFilesForm)

  TDecryptFilesForm(TComponent* AOwner, const TAppFolders& Folders);
  explicit TDecryptFilesForm(TComponent* AOwner) : TDecryptFilesForm(AOwner, TAppFolders::ForExecutable()) {}

  TEdit* ValueEdit;  // the password

  void OkButtonClick(TObject* Sender);

protected:
  bool PasswordsReady() const override;
};
