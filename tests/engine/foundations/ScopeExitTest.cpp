/*
 * Checks when the scope helpers run their release or clean-up, and which exception reaches the
 * caller if the body, the release or both throw. RunHelper turns one combination into a TRun,
 * which the table test compares with the expected steps and message. The remaining tests cover a
 * move-only result and a TZDRScopeExit left normally, by an exception, and after Dismiss.
 */
#include "engine/foundations/ScopeExit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What a scope helper did, step by step, and what left it.
struct TRun {
  std::vector<std::string> Steps;
  // Stays empty when nothing was thrown out of the helper; both failure texts are non-empty, so
  // the two cases cannot be confused.
  std::string Raised;
};

enum class THelper { After, OnFailure, AfterBodyFirst };

// Runs one helper with a body and a release that each may fail.
TRun RunHelper(THelper Helper, bool BodyFails, bool ReleaseFails) {
  TRun run;
  auto body = [&] {
    // Recorded before the throw, so a failing body still counts as a step.
    run.Steps.push_back("body");
    if (BodyFails) throw std::runtime_error("body failed");
    return 7;
  };
  auto release = [&] {
    run.Steps.push_back("release");
    if (ReleaseFails) throw std::runtime_error("release failed");
  };
  try {
    int result = 0;
    switch (Helper) {
      case THelper::After:
        result = ZDRReleaseAfter(body, release);
        break;
      case THelper::OnFailure:
        result = ZDRReleaseOnFailure(body, release);
        break;
      case THelper::AfterBodyFirst:
        result = ZDRReleaseAfterBodyFirst(body, release);
        break;
    }
    // Reached only when the helper returned normally; a result still at 0 would mean the body's 7
    // was lost.
    EXPECT_EQ(result, 7);
  } catch (const std::runtime_error& e) {
    run.Raised = e.what();
  }
  return run;
}

TEST(ScopeReleaseTest, TheReleaseRunsAsEachHelperSaysAndTheRightFailureGoesOn) {
  struct Case {
    THelper Helper;
    bool BodyFails, ReleaseFails;
    std::vector<std::string> Steps;
    std::string Raised;
  };
  const std::vector<std::string> both{"body", "release"};
  const std::vector<std::string> bodyOnly{"body"};
  // The rows where both fail tell After from AfterBodyFirst: the same steps, but "release failed"
  // leaves the first and "body failed" the second.
  const Case cases[] = {
      {THelper::After, false, false, both, ""},
      {THelper::After, false, true, both, "release failed"},
      {THelper::After, true, false, both, "body failed"},
      {THelper::After, true, true, both, "release failed"},
      {THelper::OnFailure, false, false, bodyOnly, ""},
      {THelper::OnFailure, false, true, bodyOnly, ""},
      {THelper::OnFailure, true, false, both, "body failed"},
      {THelper::OnFailure, true, true, both, "release failed"},
      {THelper::AfterBodyFirst, false, false, both, ""},
      {THelper::AfterBodyFirst, false, true, both, "release failed"},
      {THelper::AfterBodyFirst, true, false, both, "body failed"},
      {THelper::AfterBodyFirst, true, true, both, "body failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "helper " << static_cast<int>(c.Helper) << " body fails " << c.BodyFails
                                    << " release fails " << c.ReleaseFails);
    const TRun run = RunHelper(c.Helper, c.BodyFails, c.ReleaseFails);
    EXPECT_EQ(run.Steps, c.Steps);
    EXPECT_EQ(run.Raised, c.Raised);
  }
}

TEST(ScopeReleaseTest, AResultThatCanOnlyBeMovedPassesThrough) {
  bool released = false;
  // A unique_ptr cannot be copied, so a helper that copied the body's result would not compile
  // here.
  std::unique_ptr<int> result =
      ZDRReleaseAfter([] { return std::make_unique<int>(5); }, [&] { released = true; });
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(*result, 5);
  EXPECT_TRUE(released);
}

TEST(ScopeExitTest, TheCleanUpRunsAtTheEndOfTheScopeUnlessDismissed) {
  int runs = 0;
  {
    TZDRScopeExit cleanUp([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  try {
    // Unwinding destroys cleanUp before the handler is entered, taking runs from 1 to 2.
    TZDRScopeExit cleanUp([&] { ++runs; });
    throw std::runtime_error("leaves");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 2);
  {
    TZDRScopeExit cleanUp([&] { ++runs; });
    cleanUp.Dismiss();
  }
  EXPECT_EQ(runs, 2);
}

}  // namespace
