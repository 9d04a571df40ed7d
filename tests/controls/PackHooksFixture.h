// The fixture of the pack hook tests: the program's steps in the hook
// points and the grey theme registered; the pack's own state afterwards.
#pragma once

#include "ThemeFixture.h"
#include "controls/PlixPackHooks.h"
#include "controls/TBXPlixGrayTheme.h"

constexpr TColor Backdrop = RGB(1, 2, 3);
constexpr TColor DarkBase = RGB(40, 44, 60);

class PackHooksTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    InstallPlixPackHooks();
    RegisterPlixGrayTheme();
  }
  void TearDown() override {
    TBXSetTheme("Default");
    SpTBXHooks() = {};
    ThemeTest::TearDown();
  }
};
