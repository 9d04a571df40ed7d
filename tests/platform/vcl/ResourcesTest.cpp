/*
 * Checks that resources built into the test binary are found by type and name in either letter
 * case, read as streams and decoded as PNG pictures. Data registered at run time is read back
 * through the same stream class. The cursor test runs on the window fixture, because it needs a
 * form to set the cursor on.
 */
#include <gtest/gtest.h>

#include "VclFixture.h"
#include "platform/vcl/Resources.h"

namespace {

// The test binary embeds tests/platform/vcl/resources/<TYPE>/<NAME>.png.
TEST(Resources, EmbeddedResourcesLoadByTypeAndNameWithoutCase) {
  EXPECT_TRUE(ResourceExists("PNGICON", "TEST_0000"));
  EXPECT_TRUE(ResourceExists("pngicon", "test_0001"));
  EXPECT_FALSE(ResourceExists("PNGGRAPHIC", "TEST_0000"));
  TResourceStream rs(HInstance, "Test_0001", "PngIcon");
  TPngImage png;
  png.LoadFromStream(rs);
  EXPECT_EQ(png.Width(), 16);
  // The top byte is alpha: 0x800000FF is blue at 128 of 255, so this fails if decoding drops
  // partial transparency.
  EXPECT_EQ(png.PixelARGB(3, 3), 0x800000FFu);
  TPngImage red;
  red.LoadFromResourceName("TEST_0000", "PNGICON");
  EXPECT_EQ(red.PixelARGB(0, 0), 0xFFFF0000u);
}

TEST(Resources, AMissingResourceRaisesAndResourcesCannotBeWritten) {
  try {
    TResourceStream rs("NOSUCH_0000", "PNGICON");
    FAIL() << "no exception";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource NOSUCH_0000 not found");
  }
  TResourceStream rs("TEST_0000", "PNGICON");
  EXPECT_THROW(rs.Write("x", 1), EStreamError);
  static const char kData[] = "abc";
  // The length 3 leaves out the ending NUL, so the zeroed fourth byte of buf ends the string
  // compared below.
  RegisterResource("TXT", "Mine", kData, 3);
  TResourceStream mine("MINE", "txt");
  char buf[4] = {};
  EXPECT_EQ(mine.Read(buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
}

using CursorResources = VclTest_;

TEST_F(CursorResources, CursorsLoadIntoScreenSlots) {
  HCURSOR c = LoadCursor(HInstance, "VT_MOVEALL");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(LoadCursor(HInstance, "vt_moveall"), c);
  EXPECT_EQ(LoadCursor(HInstance, "VT_NONE"), nullptr);
  Screen->SetCursors(5, c);
  EXPECT_EQ(Screen->Cursors(5), c);
  EXPECT_EQ(Screen->Cursors(6), nullptr);
  Form->SetCursor(5);
  ShowForm();
  EXPECT_EQ(Form->Cursor(), 5);
}

}  // namespace
