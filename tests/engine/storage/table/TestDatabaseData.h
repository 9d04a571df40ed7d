// A database data for storage tests: a count of
// flushes (which may be made to fail), and optionally the memory page
// manager as its page manager, so that its tables get a page cache.
#pragma once

#include <memory>
#include <stdexcept>

#include "engine/storage/page/MemoryPageManager.h"
#include "engine/storage/table/DatabaseData.h"

class TStorageTestDatabaseData : public TZDRDatabaseData {
public:
  explicit TStorageTestDatabaseData(bool WithPageManager = false) {
    if (WithPageManager) PageManager = std::make_unique<TZDRMemoryPageManager>();
  }
  void FlushDatabase() override {
    ++Flushes;
    if (FlushFails) throw std::runtime_error("flush failed");
  }

  Integer Flushes = 0;
  bool FlushFails = false;
};
