// The browser window's tests share this: the program's data module on a
// database made from the template, the administrator signed in, and the
// real list of browser windows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/TBXPlixGrayTheme.h"
#include "controls/plixRegistry.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TBXThemes.h"
#include "shell/BaseSubForm.h"
#include "shell/BrowserWinForm.h"
#include "shell/SectionBrowsers.h"
#include "shell/SectionForms.h"
#include "shell/SectionIcons.h"

namespace {

namespace fs = std::filesystem;

// A section window that counts its locks and may refuse to close.
class TTestSectionForm : public TBaseSubForm {
  VX_CLASS(TTestSectionForm, TBaseSubForm)
  explicit TTestSectionForm(TComponent* AOwner) : TBaseSubForm(AOwner) {
    // Refuse is read at each query, so a test can flip it between attempts: refusing once and then
    // allowing leaves Asked at 2.
    OnCloseQuery = [this](TObject*, bool& CanClose) {
      ++Asked;
      CanClose = !Refuse;
    };
  }
  // The base Lock is not called, so a lock here only counts.
  void Lock() override { ++Locks; }
  bool Refuse = false;
  Integer Asked = 0;
  Integer Locks = 0;
};

class BrowserFormTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    // copy_file throws if the target exists, so Folder must not already hold browser.vxm.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "browser.vxm");
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "browser.vxm");
    // A failed assertion skips the test body, but TearDown still runs.
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
    dm->Browsers = &Browsers;
    MakeSectionImageLists(*dm);
  }
  void TearDown() override {
    for (Integer section = 0; section < SectionCount; ++section) RegisterSectionForm(section, nullptr);
    // A window of another class casts to null, and deleting null does nothing.
    for (TSectionBrowser* window : Browsers.Windows()) delete dynamic_cast<TBrowserWinForm*>(window);
    // Taken by reference so that the module's own slot is cleared; this needs dm alive.
    for (TSectionWindow*& window : dm->SectionForms) {
      delete dynamic_cast<TBaseSubForm*>(window);
      window = nullptr;
    }
    // The module holds a plain pointer to the fixture's list, so it is detached before the module
    // goes.
    dm->Browsers = nullptr;
    delete dm;
    dm = nullptr;
    // The environment belongs to the process and would otherwise carry into the next test.
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    TBXSetTheme("Default");
    ShellTest::TearDown();
  }
  // Null when there are no windows, several, or one of another class.
  TBrowserWinForm* OnlyWindow() {
    const std::vector<TSectionBrowser*> windows = Browsers.Windows();
    return windows.size() == 1 ? dynamic_cast<TBrowserWinForm*>(windows.front()) : nullptr;
  }
  // Keeps tab order and repeats: tabs of kinds 2, 0, 2 give {2, 0, 2}.
  std::vector<Integer> Kinds(const TBrowserForm& Window) {
    std::vector<Integer> kinds;
    for (Integer i = 0; i < Window.TabCount(); ++i) kinds.push_back(Window.Tab(i).Kind);
    return kinds;
  }
  TplixRegistry Store() { return TplixRegistry(Folder / "VellumixSettings.ini"); }

  TTestFolder Folder{"browser"};
  TShellSectionBrowsers Browsers;
};


}  // namespace
