#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"

TEST(Format, BasicDirectives) {
  EXPECT_EQ(Format("%s-%d-%5.2f", "a", 5, 1.5), "a-5- 1.50");
  EXPECT_THROW(Format("%d", "x"), EConvertError);
}
