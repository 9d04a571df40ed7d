#include "platform/win/SecureRandom.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/Errors.h"

TEST(SecureRandom, FillsLargeAndEmptyRequests) {
  // One million bytes come in several parts from the kernel; all arrive, and
  // no byte value is missing from so many.
  std::string a(1 << 20, '\0');
  ASSERT_TRUE(SecureRandomBytes(a.data(), a.size()));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  bool seen[256] = {};
  for (unsigned char c : a) seen[c] = true;
  for (int v = 0; v < 256; ++v) EXPECT_TRUE(seen[v]) << v;
  EXPECT_NE(a.substr(a.size() - 64), std::string(64, '\0'));  // filled to its end
  std::string b(32, '\0');
  ASSERT_TRUE(SecureRandomBytes(b.data(), b.size()));
  EXPECT_NE(a.substr(0, 32), b);
  EXPECT_TRUE(SecureRandomBytes(nullptr, 0));
}
