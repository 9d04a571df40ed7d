#include "platform/win/Process.h"

#include <gtest/gtest.h>

namespace {

TEST(TChildProcess, ExchangesCharactersAndAnswersTheExitCode) {
  TChildProcess child([](TChildProcess& parent) {
    const char c = parent.Receive();
    parent.Send(static_cast<char>(c + 1));
    return c == 'a' ? 7 : 1;
  });
  ASSERT_TRUE(child.Send('a'));
  EXPECT_EQ(child.Receive(), 'b');
  EXPECT_EQ(child.Wait(), 7);
  EXPECT_EQ(child.Wait(), -1);  // already waited for
}

TEST(TChildProcess, AKilledChildRunsNoFurtherAndDidNotExitNormally) {
  TChildProcess child([](TChildProcess& parent) {
    parent.Send('r');
    parent.Receive();  // blocks until the parent goes, which it never does before the kill
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'r');
  child.Kill();
  EXPECT_EQ(child.Receive(), '\0');  // its end of the pipe has gone
  EXPECT_EQ(child.Wait(), -1);
}

}  // namespace
