// A test fixture for code that reads the process-wide format settings.
#pragma once

#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"

// Every test starts from the fixed defaults and leaves the settings as it
// found them.
class PinnedFormatSettings : public ::testing::Test {
protected:
  void SetUp() override {
    FSaved = FormatSettings;
    FormatSettings = DefaultFormatSettings();
  }
  void TearDown() override { FormatSettings = FSaved; }

private:
  TFormatSettings FSaved;
};
