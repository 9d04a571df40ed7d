// What the table maintenance and script tests share: a cursor that frees
// its record buffer, and the settings of a session on a test database file.
#pragma once

#include <memory>
#include <vector>

#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"

namespace maintenance {

class TOwnedCursor : public TZDRLocalCursor {
public:
  ~TOwnedCursor() override {
    try {
      CloseTable();
    } catch (...) {
    }
    FreeRecordBuffer(CurrentRecordBuffer);
  }
};

// A new session on the database file at Path, not yet connected.
inline TZDRLocalSession& NewDiskSession(std::vector<std::unique_ptr<TZDRLocalSession>>& sessions,
                                        const AnsiString& path) {
  sessions.push_back(std::make_unique<TZDRLocalSession>());
  TZDRLocalSession& s = *sessions.back();
  s.DatabaseName = "DB";
  s.DatabaseFileName = path;
  s.MaxSessionCount = 8;
  s.PageSize = 4096;
  s.ExtentPageCount = 8;
  s.RandomSearchRetryCount = 10;
  s.LockRetryCount = 1;
  s.LockDelay = 1;
  return s;
}

}  // namespace maintenance
