// The window of a section that is not built yet: the shared frame with a
// body that says so.
#pragma once

#include "shell/BaseSubForm.h"

class TLabel;

class TSectionPlaceholderForm : public TBaseSubForm {
  VX_CLASS(TSectionPlaceholderForm, TBaseSubForm)
  explicit TSectionPlaceholderForm(TComponent* AOwner, Integer ASection = 0);

  TLabel* BodyText = nullptr;
};
