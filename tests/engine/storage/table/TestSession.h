// A session for storage tests: the fields the database data sets, an id when
// a test gives one, and a count of flushes; nothing of its own otherwise.
#pragma once

#include <array>
#include <stdexcept>

#include "engine/foundations/EngineUtils.h"
#include "tests/engine/sessions/SessionDoubles.h"

class TStorageTestSession : public TStubSession {
public:
  TStorageTestSession() = default;
  explicit TStorageTestSession(Integer ID) { SessionID = ID; }
  void FlushDatabase() override {
    ++Flushes;
    if (FlushFails) throw std::runtime_error("flush failed");
  }

  Integer Flushes = 0;
  bool FlushFails = false;
};
