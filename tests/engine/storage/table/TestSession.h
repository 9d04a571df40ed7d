// A session for storage tests: the fields the database data sets, an id when
// a test gives one, and a count of flushes; nothing of its own otherwise.
#pragma once

#include <array>
#include <stdexcept>

#include "engine/foundations/EngineUtils.h"
#include "engine/sessions/LocalSession.h"
#include "tests/engine/sessions/SessionDoubles.h"

// The session layer's local session until it can stand on its own; InTransaction
// is the local session's (an open Transaction).
class TStorageTestSession : public TStubSessionOf<TZDRLocalSession> {
public:
  TStorageTestSession() = default;
  explicit TStorageTestSession(Integer ID) { SessionID = ID; }
  bool InTransaction() override { return TZDRLocalSession::InTransaction(); }
  void FlushDatabase() override {
    ++Flushes;
    if (FlushFails) throw std::runtime_error("flush failed");
  }

  Integer Flushes = 0;
  bool FlushFails = false;
};
