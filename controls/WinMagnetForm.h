// The form base of nearly every window: a new form takes its colour and font
// from the theme palette once its controls are built, so that the colours and
// fonts the form was designed with never show.
#pragma once

#include "platform/vcl/Forms.h"

class TWinMagnetForm : public TForm {
  VX_CLASS(TWinMagnetForm, TForm)
  // A form whose constructor builds its controls and then calls Loaded(); the
  // theme is applied then, before OnCreate runs. A form without a designed
  // part (the second constructor) takes the theme at once.
  explicit TWinMagnetForm(TComponent* AOwner);
  TWinMagnetForm(TComponent* AOwner, Integer Dummy);

  // A window-snapping distance that nothing reads; kept with its value.
  Integer MagnetDistance = 8;

protected:
  void DoCreate() override;
};
