// What the page tests share: the engine allocator held for each test, the
// encryption flag put back afterwards, and the faults the page layer reports
// instead of raising, collected for inspection.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/storage/page/PageManager.h"

class PageTest : public ::testing::Test {
protected:
  PageTest() {
    FPrevious = SetPageFaultHandler([this](const AnsiString& m) { Faults.push_back(m); });
  }
  ~PageTest() override {
    SetPageFaultHandler(FPrevious);
    ResetEngineEncryptionUsedForTesting();
  }

  TZDRMemoryManagerReference Reference;
  std::vector<AnsiString> Faults;

private:
  TPageFaultHandler FPrevious;
};
