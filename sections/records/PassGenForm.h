// "Password Generator": random passwords from the chosen classes of
// characters within a length range, shown in a box and copied to the
// clipboard. Its options live in the section "PassGen" of the settings file.
#pragma once

#include <functional>

#include "controls/WinMagnetForm.h"
#include "datamodule/AppFolders.h"
#include "sections/records/PasswordGenerator.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;
class TRadioButton;

class TPassGenForm : public TWinMagnetForm {
  VX_CLASS(TPassGenForm, TWinMagnetForm)

  TPassGenForm(TComponent* AOwner, const TAppFolders& Folders);
  explicit TPassGenForm(TComponent* AOwner) : TPassGenForm(AOwner, TAppFolders::ForExecutable()) {}

  // The lengths accepted, and the presets of their drop-downs.
  static constexpr Integer MinChars = 1;
  static constexpr Integer MaxChars = 2048;

  TPanel* pnlHeader;
  TLabel* labHeader;
  TRadioButton* rbUpper;
  TRadioButton* rbLower;
  TRadioButton* rbMix;
  TCheckBox* cbAlpha;
  TCheckBox* cbNumbers;
  TCheckBox* cbSymbols;
  TCheckBox* cbSpaces;
  // The length boxes: a number typed, or a preset picked from the list.
  TComboBox* speMinChars;
  TComboBox* speMaxChars;
  TEdit* edPassword;
  TButton* btnHelp;
  TButton* MMButton3;  // "&Generate"
  TButton* btnCopy;
  TButton* btnClose;

  // The source of draws (the system's secure generator by default).
  TPassGenRandom Random;
  std::function<void(const AnsiString& Topic)> ShowHelpTopic;

  void MMButton3Click(TObject* Sender);
  void btnCopyClick(TObject* Sender);
  void speMinCharsChange(TObject* Sender);
  void speMaxCharsChange(TObject* Sender);

  // The length a box holds, within 1 to 2048 (32 for a text that is no
  // number).
  static Integer LengthOf(const TComboBox& Box);
  void SetLength(TComboBox& Box, Integer Value);
  TPassGenOptions Options() const;

  void LoadSettings();
  void SaveSettings();

private:
  TAppFolders FFolders;
  // Set while one length box's handler changes the other box.
  bool FCoupling = false;
};
