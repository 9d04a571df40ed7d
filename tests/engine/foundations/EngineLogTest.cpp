/*
 * Checks that log lines reach the current handler, that setting a handler returns the previous
 * one, and that a handler's exception stays inside EngineLog.
 */
#include "engine/foundations/EngineLog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

TEST(EngineLog, HandlerReceivesLinesAndCanBeRestored) {
  std::vector<AnsiString> Lines;
  auto Old = SetEngineLogHandler([&](const AnsiString& m) { Lines.push_back(m); });
  EngineLog("one");
  EngineLog("two");
  // The handler refers to Lines, so it must be replaced before Lines goes out of scope.
  auto Mine = SetEngineLogHandler(Old);
  EXPECT_TRUE(static_cast<bool>(Mine));
  EngineLog("three");  // back to the previous handler
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0], "one");
  EXPECT_EQ(Lines[1], "two");
}

TEST(EngineLog, ARaisingHandlerDoesNotEscape) {
  auto Old = SetEngineLogHandler([](const AnsiString&) { throw std::runtime_error("x"); });
  EXPECT_NO_THROW(EngineLog("line"));
  SetEngineLogHandler(Old);
}
