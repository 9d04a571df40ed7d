#include <gtest/gtest.h>

#include "platform/gr32/Color32.h"

namespace {

TEST(Color32, ComponentsAndWindowColours) {
  const TColor32 c = Color32(0x12, 0x34, 0x56, 0x78);
  EXPECT_EQ(c, 0x78123456u);
  EXPECT_EQ(AlphaComponent(c), 0x78);
  EXPECT_EQ(RedComponent(c), 0x12);
  EXPECT_EQ(GreenComponent(c), 0x34);
  EXPECT_EQ(BlueComponent(c), 0x56);
  EXPECT_EQ(SetAlpha(c, 0xFF), 0xFF123456u);
  EXPECT_EQ(Gray32(0x40, 0x80), 0x80404040u);
  // Window colours are $00BBGGRR; system colours go through the fixed table.
  EXPECT_EQ(Color32(RGB(1, 2, 3)), 0xFF010203u);
  EXPECT_EQ(Color32(clBtnFace), Color32(ColorToRGB(clBtnFace)));
  EXPECT_EQ(AlphaComponent(Color32(clWindow)), 0xFF);
  EXPECT_EQ(WinColor(0x80A0B0C0u), RGB(0xA0, 0xB0, 0xC0));
}

TEST(Color32, IntensityByLumaWeights) {
  struct Case {
    TColor32 C;
    Byte I;
  } cases[] = {
      {clWhite32, 255}, {clBlack32, 0}, {clRed32, 77}, {clLime32, 149}, {clBlue32, 29},
      {Color32(100, 100, 100, 0), 100},  // alpha does not count
      {Color32(152, 153, 165), 154},
  };
  for (const Case& c : cases) EXPECT_EQ(Intensity(c.C), c.I) << std::hex << c.C;
}

TEST(Color32, BlendOverTable) {
  struct Case {
    TColor32 F, B;
    Byte M;
    TColor32 Expected;
  } cases[] = {
      {0xFFFF0000, 0xFF00FF00, 255, 0xFFFF0000},  // opaque front wins
      {0x00FF0000, 0xFF00FF00, 255, 0xFF00FF00},  // transparent front leaves the back
      {0xFFFF0000, 0xFF00FF00, 0, 0xFF00FF00},    // master alpha 0 leaves the back
      {0x80FF0000, 0xFF0000FF, 255, 0xFF80007F},  // half red over opaque blue stays opaque
      {0xFFFF0000, 0xFF0000FF, 128, 0xFF80007F},  // the same through the master alpha
      {0x80FF0000, 0x00000000, 255, 0x80FF0000},  // over nothing the front stays as it is
      {0x80FFFFFF, 0x80000000, 255, 0xC0AAAAAA},  // two halves: alpha 3/4, colour 2/3 white
      {0xFF123456, 0x00ABCDEF, 77, 0x4D123456},   // master alpha scales the front's alpha
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendOver(c.F, c.B, c.M), c.Expected) << std::hex << c.F << " over " << c.B << " master " << int(c.M);
}

TEST(Color32, CombineAndModulate) {
  EXPECT_EQ(CombineColors(0xFFFFFFFF, 0x00000000, 255), 0xFFFFFFFFu);
  EXPECT_EQ(CombineColors(0xFFFFFFFF, 0x00000000, 0), 0x00000000u);
  EXPECT_EQ(CombineColors(0xFFFFFFFF, 0x00000000, 128), 0x80808080u);
  // channel × tint / 256, truncated; the alpha is the colour's own.
  struct Case {
    TColor32 C, Tint, Expected;
  } cases[] = {
      {0xFFFFFFFF, Color32(152, 153, 165), 0xFF9798A4},
      {0x40FFFFFF, Color32(152, 153, 165, 0), 0x409798A4},
      {0xFF808080, 0xFFFFFFFF, 0xFF7F7F7F},
      {0x00000000, 0xFFFFFFFF, 0x00000000},
      {0xFF102030, 0xFF000000, 0xFF000000},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorModulate(c.C, c.Tint), c.Expected) << std::hex << c.C;
}

}  // namespace
