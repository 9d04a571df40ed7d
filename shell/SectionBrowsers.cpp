/*
 * Finds the open browser windows by scanning the screen's forms, leaving out those already marked
 * as closing, and makes new windows owned by the application.
 */
#include "shell/SectionBrowsers.h"

#include "platform/vcl/Forms.h"
#include "shell/BrowserWinForm.h"

std::vector<TSectionBrowser*> TShellSectionBrowsers::Windows() {
  std::vector<TSectionBrowser*> out;
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (auto* window = dynamic_cast<TBrowserWinForm*>(Screen->Forms(i)); window != nullptr && !window->Closing)
      out.push_back(window);
  return out;
}

TSectionBrowser* TShellSectionBrowsers::NewWindow() { return new TBrowserWinForm(Application); }
