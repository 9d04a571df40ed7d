// "Encrypt Files": enciphers the listed files under a password with one of
// the ten file ciphers into ".PSF" files in a destination folder, and can
// delete the originals afterwards.
#pragma once

#include "sections/records/PSFFilesForm.h"

class TCheckBox;
class TComboBox;

class TEncryptFilesForm : public TPSFFilesForm {
  VX_CLASS(TEncryptFilesForm, TPSFFilesForm)

  TEncryptFilesForm(TComponent* AOwner, const TAppFolders& Folders);
  explicit TEncryptFilesForm(TComponent* AOwner) : TEncryptFilesForm(AOwner, TAppFolders::ForExecutable()) {}

  TComboBox* LuComboBox1;  // the method
  TEdit* ValueEdit;        // the password
  TEdit* Edit1;            // the password again
  TCheckBox* cbDelAfterEncryption;
  TLabel* labWarning;

  void OkButtonClick(TObject* Sender);

protected:
  bool PasswordsReady() const override;
  void LoadOwnSettings(TplixRegistry& Settings) override;
  void SaveOwnSettings(TplixRegistry& Settings) override;
};
