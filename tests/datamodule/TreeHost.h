// A string tree on a form of its own for the data module's tree handlers.
// The form's header stays in TreeHost.cpp: its names clash with the
// engine's, which the data module's test support brings in.
#pragma once

#include <memory>
#include <string>

#include "controls/vtree/VirtualTrees.h"
#include "platform/rtl/Classes.h"

class TTreeHost {
public:
  TTreeHost();
  ~TTreeHost();
  TVirtualStringTree* Tree = nullptr;
  // Shows the form and writes a picture of the tree to the PNG file.
  bool GrabPng(const std::string& FileName);

private:
  std::unique_ptr<TComponent> FForm;
};
