// The prompt for the password of a protected database or file ("Enter
// Password"), shown modally by its caller, who writes the file's name into
// Label3 and reads LuEdit1 after OK.
#pragma once

#include <functional>

#include "controls/WinMagnetForm.h"

class TButton;
class TEdit;
class TLabel;

class TPasswdForm : public TWinMagnetForm {
  VX_CLASS(TPasswdForm, TWinMagnetForm)
  explicit TPasswdForm(TComponent* AOwner);

  TLabel* HeaderLabel;
  TLabel* Label3;
  TLabel* Label1;
  TEdit* LuEdit1;
  TButton* ButtonHelp;
  TButton* ButtonOK;
  TButton* ButtonCancel;

  // Opens the help at a topic (empty: its default topic); nothing without it.
  static inline std::function<void(const AnsiString& Topic)> ShowHelpTopic;
  void ButtonHelpClick(TObject* Sender);
};
