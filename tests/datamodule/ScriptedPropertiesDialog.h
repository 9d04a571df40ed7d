// The folder properties dialog with a script for its user, for the tests of
// the section folders' and the phrase folders' properties.
#pragma once

#include <functional>
#include <vector>

#include "datamodule/SectionWindows.h"

class TScriptedPropertiesDialog : public TFolderPropertiesDialog {
public:
  // Records what was shown, lets User change it and answers Ok.
  bool Execute(TFolderProperties& Properties) override {
    Shown.push_back(Properties);
    if (User) User(Properties);
    return Ok;
  }
  bool Ok = true;
  std::function<void(TFolderProperties&)> User;
  std::vector<TFolderProperties> Shown;
};
