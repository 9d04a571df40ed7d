#include "controls/WinMagnetForm.h"

#include "controls/PlixControls.h"

TWinMagnetForm::TWinMagnetForm(TComponent* AOwner) : TForm(AOwner) { RestyleForm(this); }

TWinMagnetForm::TWinMagnetForm(TComponent* AOwner, Integer Dummy) : TForm(AOwner, Dummy) { RestyleForm(this); }

void TWinMagnetForm::DoCreate() {
  // The descendant's constructor may have given the form a colour or font of
  // its own, as a designed form does; the theme wins.
  RestyleForm(this);
  TForm::DoCreate();
}
