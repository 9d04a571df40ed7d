// Relative references against a base, on the examples of RFC 3986, 5.4, and
// the shapes feeds use.
#include <gtest/gtest.h>

#include "platform/feed/FeedUrls.h"

namespace {

// Checks vxfeed::ResolveUrl and vxfeed::HasScheme against fixed strings, with no state between the
// calls. The first test resolves many references against one base; the second covers bases that
// cannot be used or have no path, and the scheme test.
TEST(FeedUrls, ResolveTheNormalAndAbnormalExamples) {
  const AnsiString base = "http://a/b/c/d;p?q";
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"}, {"../", "http://a/b/"},
      {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"}, {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
      {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
  };
  for (const auto& [reference, expected] : cases) EXPECT_EQ(vxfeed::ResolveUrl(base, reference), expected) << reference;
}

TEST(FeedUrls, WithoutAUsableBaseTheReferenceStays) {
  EXPECT_EQ(vxfeed::ResolveUrl("", "posts/1.html"), "posts/1.html");
  EXPECT_EQ(vxfeed::ResolveUrl("relative/base/", "posts/1.html"), "posts/1.html");
  EXPECT_EQ(vxfeed::ResolveUrl("http://a/b", ""), "");
  // A base with a host but no path still needs a slash before the reference.
  EXPECT_EQ(vxfeed::ResolveUrl("http://a", "x"), "http://a/x");
  EXPECT_EQ(vxfeed::ResolveUrl("http://a/b/", "mailto:x@y"), "mailto:x@y");
  EXPECT_TRUE(vxfeed::HasScheme("https://x"));
  // A slash before the colon makes it part of a path, and a scheme cannot begin with a digit.
  EXPECT_FALSE(vxfeed::HasScheme("a/b:c"));
  EXPECT_FALSE(vxfeed::HasScheme("1x:y"));
}

}  // namespace
