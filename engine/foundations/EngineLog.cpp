/*
 * Keeps the process-wide handler in function-local statics, created on first use, and replaces or
 * copies it only under the mutex.
 */
#include "engine/foundations/EngineLog.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

TZDREngineLogHandler& CurrentHandler() {
  static TZDREngineLogHandler h;
  return h;
}

}  // namespace

TZDREngineLogHandler SetEngineLogHandler(TZDREngineLogHandler Handler) {
  std::lock_guard<std::mutex> g(LogMutex());
  TZDREngineLogHandler old = std::move(CurrentHandler());
  CurrentHandler() = std::move(Handler);
  return old;
}

void EngineLog(const AnsiString& Message) noexcept {
  try {
    TZDREngineLogHandler h;
    {
      std::lock_guard<std::mutex> g(LogMutex());
      // Calling a copy lets the handler run with the mutex released, so it may call
      // SetEngineLogHandler without a deadlock.
      h = CurrentHandler();
    }
    if (h) {
      h(Message);
    } else {
      std::fprintf(stderr, "%s\n", Message.c_str());
    }
  } catch (...) {
  }
}
