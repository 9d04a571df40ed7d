// The program's browser windows as the data module reaches them
// (Tdm::Browsers): the stand-alone windows open on the screen, and new ones.
#pragma once

#include "datamodule/SectionWindows.h"

class TShellSectionBrowsers : public TSectionBrowsers {
public:
  std::vector<TSectionBrowser*> Windows() override;
  TSectionBrowser* NewWindow() override;
};
