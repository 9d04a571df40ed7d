/*
 * Checks a list that holds PNG streams and decodes them lazily, by drawing its entries on small
 * bitmaps and reading pixels back. The helpers build the input in memory: a bitmap is filled,
 * saved as a PNG, rewound and handed to the list. Expected colours are worked out by hand from
 * alpha and opacity, while entry state and cache count show when decoding happened. The fixture
 * supplies a fresh list and resets the shared theme colour, on which tinted results depend. A
 * seeded random run at the end compares adds, draws, size queries and clears with a simple model.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

// A PNG of Bitmap's pixels with their alpha.
TMemoryStream* PngOf(const TBitmap32& Bitmap, TMemoryStream& Out, bool WithAlpha = true) {
  // Saving leaves the position behind the last byte, so the stream is rewound for the reader that
  // comes next. The returned pointer is the caller's own Out, which lets a call be nested as
  // *PngOf(b, png).
  Bitmap.SavePngToStream(Out, WithAlpha);
  Out.SetPosition(0);
  return &Out;
}

// W x H of Color, with the top-left pixel in Corner.
void Solid(TBitmap32& B, Integer W, Integer H, TColor32 Color, TColor32 Corner) {
  B.SetSize(W, H);
  B.Clear(Color);
  B.SetPixel(0, 0, Corner);
}

// Adds a W x H PNG of Color (top-left pixel Corner) to List.
void AddSolid(TPlixPngImageList& List, Integer W, Integer H, TColor32 Color, TColor32 Corner) {
  TBitmap32 b;
  Solid(b, W, H, Color, Corner);
  TMemoryStream png;
  List.AddPngStream(*PngOf(b, png));
}

// A 24-bit canvas of one colour.
struct Target {
  // The bitmap is filled once on construction, so a pixel that still has the fill colour was left
  // alone by the code under test.
  TBitmap Bitmap;
  Target(Integer W, Integer H, TColor Color) {
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(W, H);
    Bitmap.Canvas()->Brush()->SetColor(Color);
    Bitmap.Canvas()->FillRect(TRect{0, 0, W, H});
  }
  TCanvas* Canvas() { return Bitmap.Canvas(); }
  TColor At(Integer X, Integer Y) { return Bitmap.Canvas()->Pixel(X, Y); }
  bool AllOf(TColor Color) {
    for (Integer y = 0; y < Bitmap.Height(); ++y)
      for (Integer x = 0; x < Bitmap.Width(); ++x)
        if (At(x, y) != Color) return false;
    return true;
  }
};

// A .ico file with one 32-bit image of the bitmap's pixels.
void IconOf(const TBitmap32& B, TIcon& Icon) {
  const Integer w = B.Width(), h = B.Height();
  std::vector<Byte> f;
  auto u16 = [&](Cardinal v) {
    f.push_back(static_cast<Byte>(v));
    f.push_back(static_cast<Byte>(v >> 8));
  };
  auto u32 = [&](Cardinal v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // The one-bit mask pads its rows to 32 bits: a width of 20 gives (20 + 31) / 32 = 1 unit, so 4
  // bytes a row. Header, pixels and mask of a 20 x 20 icon then take 40 + 1600 + 80 = 1720 bytes,
  // which must agree with what is pushed below.
  const Cardinal maskRow = ((static_cast<Cardinal>(w) + 31) / 32) * 4;
  const Cardinal dib = 40 + static_cast<Cardinal>(w * h) * 4 + maskRow * static_cast<Cardinal>(h);
  u16(0), u16(1), u16(1);
  f.push_back(static_cast<Byte>(w)), f.push_back(static_cast<Byte>(h)), f.push_back(0), f.push_back(0);
  // The image starts at offset 22, right after the 6-byte file header and one 16-byte directory
  // entry.
  u16(1), u16(32), u32(dib), u32(22);
  // The height is doubled because the header of an icon image counts the colour rows and the mask
  // rows together.
  u32(40), u32(static_cast<Cardinal>(w)), u32(static_cast<Cardinal>(h * 2)), u16(1), u16(32);
  u32(0), u32(static_cast<Cardinal>(w * h) * 4), u32(0), u32(0), u32(0), u32(0);
  for (Integer y = h - 1; y >= 0; --y)
    for (Integer x = 0; x < w; ++x) {
      const TColor32 c = B.Pixel(x, y);
      f.push_back(BlueComponent(c)), f.push_back(GreenComponent(c)), f.push_back(RedComponent(c));
      f.push_back(AlphaComponent(c));
    }
  // A mask of zeros hides nothing, so transparency comes from the alpha bytes alone.
  f.insert(f.end(), maskRow * static_cast<Cardinal>(h), 0);
  TMemoryStream s;
  s.WriteBuffer(f.data(), static_cast<Int64>(f.size()));
  s.SetPosition(0);
  Icon.LoadFromStream(s);
}

// The ARGB pixels of an entry's PNG.
std::unique_ptr<TPngImage> EntryPng(const TPlixPngImageList& List, Integer Index) {
  // Decodes the stored stream afresh instead of going through the list's cache, so it shows what
  // was stored. It moves the position of the entry's stream even though List is const, and Index
  // must name an entry that can be decoded.
  auto png = std::make_unique<TPngImage>();
  TMemoryStream& s = *List.Entry(Index)->Stream;
  s.SetPosition(0);
  png->LoadFromStream(s);
  return png;
}

class PngImageListTest : public ::testing::Test {
protected:
  // The icon tint follows from the theme colour, which is shared by the whole process. Setting it
  // on both sides of a test keeps one test's theme out of the next.
  void SetUp() override { SetThemeColor(clBtnFace); }
  void TearDown() override { SetThemeColor(clBtnFace); }
  TPlixPngImageList List{nullptr};
};

TEST_F(PngImageListTest, EachEntryIsDecodedOnceOnItsFirstDrawOrSizeQuery) {
  AddSolid(List, 4, 3, clRed32, clRed32);
  AddSolid(List, 5, 6, clBlue32, clBlue32);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List.Entry(1)->Index, 1);
  // A cache index or width of -1 marks an entry that is not decoded yet; adding alone decodes
  // nothing.
  EXPECT_EQ(List.Entry(0)->CacheIndex, -1);
  EXPECT_EQ(List.Entry(0)->Width, -1);
  EXPECT_EQ(List.CacheCount(), 0);

  Target t(10, 10, clWhite);
  List.Draw(t.Canvas(), 1, 1, 0);
  EXPECT_EQ(List.CacheCount(), 1);
  EXPECT_EQ(List.Entry(0)->CacheIndex, 0);
  List.Draw(t.Canvas(), 1, 1, 0);
  EXPECT_EQ(List.CacheCount(), 1);
  EXPECT_EQ(t.At(1, 1), clRed);
  // A 4 x 3 image at 1, 1 covers columns 1 to 4 and rows 1 to 3. So 4, 3 is its last pixel, while
  // 5, 1 and 1, 4 lie just outside.
  EXPECT_EQ(t.At(4, 3), clRed);
  EXPECT_EQ(t.At(5, 1), clWhite);
  EXPECT_EQ(t.At(1, 4), clWhite);

  TSize size{0, 0};
  // A size query needs the decoded image too, so it fills the second cache slot; the draw and the
  // query after it add no third.
  List.GetImageSize(1, size);
  EXPECT_EQ(size.cx, 5);
  EXPECT_EQ(size.cy, 6);
  EXPECT_EQ(List.CacheCount(), 2);
  EXPECT_EQ(List.Entry(1)->CacheIndex, 1);
  List.Draw(t.Canvas(), 0, 0, 1);
  List.GetImageSize(1, size);
  EXPECT_EQ(List.CacheCount(), 2);

  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.CacheCount(), 0);
}

TEST_F(PngImageListTest, NothingIsDrawnForAMissingIndexOrAnEmptyEntry) {
  AddSolid(List, 4, 4, clRed32, clRed32);
  TMemoryStream empty;
  List.AddPngStream(empty);
  TMemoryStream one;
  const Byte b = 0x89;
  one.WriteBuffer(&b, 1);
  one.SetPosition(0);
  List.AddPngStream(one);
  // With three entries, -1 and 3 are out of range, 1 has no bytes and 2 has a single byte. Entry 0
  // is good and is not drawn, since that would raise the cache count checked at the end.
  for (Integer index : {-1, 3, 1, 2}) {
    Target t(6, 6, clWhite);
    EXPECT_NO_THROW(DrawPngImage(&List, index, t.Canvas(), 0, 0, 255, 0)) << index;
    EXPECT_NO_THROW(List.DrawImage(index, t.Canvas(), 0, 0, 255)) << index;
    EXPECT_TRUE(t.AllOf(clWhite)) << index;
    TSize size{-7, -7};
    List.GetImageSize(index, size);
    EXPECT_EQ(size.cx, -7) << index;
  }
  EXPECT_EQ(List.CacheCount(), 0);
}

TEST_F(PngImageListTest, ACorruptPngDrawsNothingThroughDrawPngImageAndRaisesThroughDrawImage) {
  TBitmap32 bm;
  Solid(bm, 4, 4, clRed32, clRed32);
  TMemoryStream png;
  PngOf(bm, png);
  // The signature and the header stay, the image data is broken.
  std::vector<Byte> bytes(static_cast<std::size_t>(png.Size()));
  png.ReadBuffer(bytes.data(), png.Size());
  // A PNG has an 8-byte signature and a 25-byte header chunk, so byte 33 is the first one after
  // them. Multiplying by 7 gives varied bytes that are the same on each run.
  for (std::size_t i = 33; i < bytes.size(); ++i) bytes[i] = static_cast<Byte>(i * 7);
  TMemoryStream bad;
  bad.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  bad.SetPosition(0);
  List.AddPngStream(bad);

  Target t(6, 6, clWhite);
  EXPECT_NO_THROW(DrawPngImage(&List, 0, t.Canvas(), 0, 0, 255, 0));
  EXPECT_EQ(List.Entry(0)->CacheIndex, -1);
  EXPECT_TRUE(t.AllOf(clWhite));
  // The free function swallows the decoding error, the methods let it through. In both cases the
  // canvas has to stay as it was.
  EXPECT_THROW(List.DrawImage(0, t.Canvas(), 0, 0, 255), Exception);
  EXPECT_THROW(List.DrawImageInverted(0, t.Canvas(), 0, 0, 255), Exception);
  EXPECT_TRUE(t.AllOf(clWhite));
}

TEST_F(PngImageListTest, ImagesBlendOverAWindowWhoseCanvasCannotBeReadBack) {
  // Half-transparent green with a transparent corner, painted by a window
  // (a tree or list draws its icons so) over its white at three opacities.
  AddSolid(List, 3, 3, Color32(0, 255, 0, 128), 0);
  TForm form(nullptr, 0);
  form.SetBounds(0, 0, 40, 20);
  auto* box = new TPaintBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 30, 10);
  box->OnPaint = [&](TObject*) {
    box->Canvas()->Brush()->SetColor(clWhite);
    box->Canvas()->FillRect(TRect{0, 0, 30, 10});
    const Integer opacities[] = {255, 128, 0};
    for (Integer i = 0; i < 3; ++i) DrawPngImage(&List, 0, box->Canvas(), 1 + 10 * i, 1, opacities[i], 0);
  };
  form.Show();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(box, shot));
  // Red and blue are 0 in the image, so they keep what the cover leaves of 255. Alpha 128 leaves
  // 127; at opacity 128 the cover is 128 * 128 / 255, about 64, which leaves 191; at opacity 0 the
  // full 255 stays.
  const Byte others[] = {127, 191, 255};  // red and blue left of the white
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(shot.Canvas()->Pixel(1 + 10 * i, 1), clWhite) << "the clear corner shows the window, " << i;
    const TColor mixed = shot.Canvas()->Pixel(2 + 10 * i, 2);
    EXPECT_EQ(GetGValue(mixed), 255) << i;
    EXPECT_NEAR(GetRValue(mixed), others[i], 2) << i;
    EXPECT_NEAR(GetBValue(mixed), others[i], 2) << i;
  }
}

TEST_F(PngImageListTest, TheImageListInterfaceDrawsDisabledImagesAtOpacity96) {
  AddSolid(List, 3, 3, clRed32, clRed32);
  TCustomImageList& asList = List;
  Target enabled(3, 3, clWhite), disabled(3, 3, clWhite);
  asList.Draw(enabled.Canvas(), 0, 0, 0, true);
  asList.Draw(disabled.Canvas(), 0, 0, 0, false);
  EXPECT_EQ(enabled.At(1, 1), clRed);
  // 96 of red over 159 of white.
  const TColor d = disabled.At(1, 1);
  EXPECT_EQ(GetRValue(d), 255);
  EXPECT_NEAR(GetGValue(d), 159, 1);
  EXPECT_NEAR(GetBValue(d), 159, 1);
}

TEST_F(PngImageListTest, ImagesBlendOverTheCanvasWithTheirAlphaAndTheOpacity) {
  // Half-transparent green, a transparent corner.
  AddSolid(List, 3, 3, Color32(0, 255, 0, 128), 0);
  struct Case {
    Integer Opacity;
    Byte Green;
  } cases[] = {{255, 128}, {128, 64}, {0, 0}};
  for (const Case& c : cases) {
    Target t(5, 5, clBlack);
    DrawPngImage(&List, 0, t.Canvas(), 1, 1, c.Opacity, 0);
    EXPECT_NEAR(GetGValue(t.At(2, 2)), c.Green, 1) << c.Opacity;
    EXPECT_EQ(GetRValue(t.At(2, 2)), 0) << c.Opacity;
    EXPECT_EQ(t.At(1, 1), clBlack) << c.Opacity;  // the transparent corner
    EXPECT_EQ(t.At(0, 0), clBlack) << c.Opacity;
  }
}

TEST_F(PngImageListTest, TheIconTintShadesImagesInTheThemeIconColourAndInvertsOnRequest) {
  SetThemeColor(clBtnFace);
  // A TColor keeps blue in the high byte, so A5, 99, 98 read as 165, 153, 152 from blue to red.
  // The expected values below depend on this tint.
  ASSERT_EQ(MainThemeIconTintColor, TColorOf(0xA59998));  // RGB 152, 153, 165
  AddSolid(List, 3, 3, clWhite32, 0);
  AddSolid(List, 3, 3, clBlack32, clBlack32);
  List.IconTint = true;

  Target t(4, 4, clBlue);
  List.Draw(t.Canvas(), 0, 0, 0);
  EXPECT_EQ(t.At(1, 1), RGB(151, 152, 164));
  EXPECT_EQ(t.At(0, 0), clBlue);  // transparent stays transparent
  Target black(4, 4, clWhite);
  List.Draw(black.Canvas(), 0, 0, 1);
  EXPECT_EQ(black.At(1, 1), clBlack);

  Target inv(4, 4, clBlue);
  List.DrawImageInverted(0, inv.Canvas(), 0, 0, 255);
  // The inverse of the tinted pixel: 255 - 151 = 104, 255 - 152 = 103, 255 - 164 = 91.
  EXPECT_EQ(inv.At(1, 1), RGB(104, 103, 91));
  EXPECT_EQ(inv.At(0, 0), clBlue);

  // Without the tint neither grey nor inversion.
  List.IconTint = false;
  AddSolid(List, 3, 3, clRed32, clRed32);
  Target plain(4, 4, clWhite), plainInv(4, 4, clWhite);
  List.DrawImage(2, plain.Canvas(), 0, 0, 255);
  List.DrawImageInverted(2, plainInv.Canvas(), 0, 0, 255);
  EXPECT_EQ(plain.At(1, 1), clRed);
  EXPECT_EQ(plainInv.At(1, 1), clRed);
}

TEST_F(PngImageListTest, AnglesTurnTheImageAboutItsCentre) {
  TBitmap32 b;
  Solid(b, 4, 4, clWhite32, clRed32);  // red top-left corner
  TMemoryStream png;
  List.AddPngStream(*PngOf(b, png));
  auto drawn = [&](Integer Angle, Integer X, Integer Y) {
    Target t(4, 4, clBlack);
    DrawPngImage(&List, 0, t.Canvas(), 0, 0, 255, Angle);
    return t.At(X, Y);
  };
  EXPECT_EQ(drawn(0, 0, 0), clRed);
  EXPECT_EQ(drawn(360, 0, 0), clRed);
  EXPECT_EQ(drawn(360, 3, 0), clWhite);
  EXPECT_EQ(drawn(90, 3, 0), clRed);  // clockwise: top-left to top-right
  EXPECT_EQ(drawn(90, 0, 0), clWhite);
  EXPECT_EQ(drawn(180, 3, 3), clRed);
  EXPECT_EQ(drawn(450, 3, 0), clRed);
  // An odd angle leaves the corners uncovered, showing the canvas.
  EXPECT_EQ(drawn(45, 0, 0), clBlack);
}

TEST_F(PngImageListTest, PngToBitmap32KeepsStraightColoursAndMakesImagesWithoutAlphaOpaque) {
  TBitmap32 b;
  Solid(b, 2, 2, Color32(200, 100, 50, 128), 0);
  TMemoryStream s;
  TPngImage png;
  png.LoadFromStream(*PngOf(b, s));
  TBitmap32 out;
  PngToBitmap32(&png, &out);
  EXPECT_EQ(out.Width(), 2);
  // Premultiplied storage would give 100, 50, 25 here; the colour must come back unscaled by its
  // alpha.
  EXPECT_EQ(out.Pixel(1, 1), Color32(200, 100, 50, 128));
  EXPECT_EQ(out.Pixel(0, 0), 0u);

  TMemoryStream opaque;
  TPngImage rgb;
  rgb.LoadFromStream(*PngOf(b, opaque, false));
  ASSERT_FALSE(rgb.HasAlpha());
  PngToBitmap32(&rgb, &out);
  EXPECT_EQ(AlphaComponent(out.Pixel(1, 1)), 255);
  EXPECT_EQ(AlphaComponent(out.Pixel(0, 0)), 255);
  PngToBitmap32(&rgb, nullptr);
}

TEST_F(PngImageListTest, CopyPngImageListResamplesToTheTargetWidthAndSkipsEmptyEntries) {
  AddSolid(List, 16, 16, clRed32, 0);
  TMemoryStream empty;
  List.AddPngStream(empty);
  AddSolid(List, 32, 32, clBlue32, clBlue32);
  TPlixPngImageList target(nullptr);
  // The target's own size, set before the copy, decides the result: 16 grows and 32 shrinks to the
  // same 24.
  target.SetSize(24, 24);
  CopyPngImageList(&List, &target);
  // The empty entry is dropped and not copied as a gap, so the blue image moves from index 2 to
  // index 1.
  ASSERT_EQ(target.Count(), 2);
  TSize size{0, 0};
  target.GetImageSize(0, size);
  EXPECT_EQ(size.cx, 24);
  EXPECT_EQ(size.cy, 24);
  target.GetImageSize(1, size);
  EXPECT_EQ(size.cx, 24);
  const auto first = EntryPng(target, 0);
  EXPECT_EQ(first->PixelARGB(12, 12), clRed32);
  EXPECT_EQ(first->PixelARGB(23, 23), clRed32);
  EXPECT_LT(first->PixelARGB(0, 0) >> 24, 128u);  // the transparent corner, smoothed
  EXPECT_EQ(EntryPng(target, 1)->PixelARGB(5, 5), clBlue32);
}

TEST_F(PngImageListTest, LoadPngIconResourcesReadsNumberedResourcesUntilOneIsMissing) {
  // Resources live for the whole run, so the blobs are static.
  static std::vector<std::vector<Byte>> blobs;
  for (Integer i = 0; i < 3; ++i) {
    TBitmap32 b;
    Solid(b, 2 + i, 2, clLime32, clLime32);
    TMemoryStream s;
    PngOf(b, s);
    blobs.emplace_back(static_cast<const Byte*>(s.Memory()), static_cast<const Byte*>(s.Memory()) + s.Size());
  }
  RegisterResource("PNGICON", "PngListTest_0000", blobs[0].data(), blobs[0].size());
  RegisterResource("pngicon", "pnglisttest_0001", blobs[1].data(), blobs[1].size());
  RegisterResource("PNGICON", "PNGLISTTEST_0002", blobs[2].data(), blobs[2].size());

  // The last argument is the highest number to load, not a count: -1 loads nothing and 2 loads
  // numbers 0 to 2.
  LoadPngIconResources(&List, "PngListTest_", -1);
  EXPECT_EQ(List.Count(), 0);
  LoadPngIconResources(&List, "PngListTest_", 2);
  ASSERT_EQ(List.Count(), 3);
  TSize size{0, 0};
  List.GetImageSize(2, size);
  EXPECT_EQ(size.cx, 4);
  // The fourth is missing: the three before it stay.
  List.Clear();
  EXPECT_THROW(LoadPngIconResources(&List, "PngListTest_", 3), EResNotFound);
  EXPECT_EQ(List.Count(), 3);
}

TEST_F(PngImageListTest, AddIconConvertsAnIconWithOrWithoutItsAlpha) {
  TBitmap32 b;
  b.SetSize(20, 20);
  b.Clear(0);  // transparent
  b.FillRectS(TRect{2, 2, 14, 14}, clRed32);
  b.SetPixel(15, 15, Color32(0, 0, 255, 128));
  b.FillRectS(TRect{16, 16, 20, 20}, clLime32);  // beyond 16 x 16
  TIcon icon;
  IconOf(b, icon);
  ASSERT_EQ(icon.Width(), 20);

  List.AddIcon(nullptr, true, true);
  EXPECT_EQ(List.Count(), 0);
  // The second argument cuts the icon to 16 x 16, the third keeps the alpha. Without alpha the
  // image is laid over white, as the second entry shows.
  List.AddIcon(&icon, true, true);
  List.AddIcon(&icon, true, false);
  List.AddIcon(&icon, false, true);
  ASSERT_EQ(List.Count(), 3);

  const auto alpha = EntryPng(List, 0);
  EXPECT_EQ(alpha->Width(), 16);
  EXPECT_EQ(alpha->Height(), 16);
  EXPECT_EQ(alpha->PixelARGB(0, 0), 0u);
  EXPECT_EQ(alpha->PixelARGB(5, 5), clRed32);
  EXPECT_EQ(alpha->PixelARGB(15, 15), Color32(0, 0, 255, 128));

  const auto white = EntryPng(List, 1);
  EXPECT_FALSE(white->HasAlpha());
  EXPECT_EQ(white->PixelARGB(0, 0), clWhite32);
  EXPECT_EQ(white->PixelARGB(5, 5), clRed32);
  const TColor32 mixed = white->PixelARGB(15, 15);
  EXPECT_EQ(AlphaComponent(mixed), 255);
  // Blue at alpha 128 over white leaves 255 - 128 = 127 of red, while blue is full on both sides
  // and stays 255.
  EXPECT_NEAR(RedComponent(mixed), 127, 1);
  EXPECT_EQ(BlueComponent(mixed), 255);

  const auto own = EntryPng(List, 2);
  EXPECT_EQ(own->Width(), 20);
  EXPECT_EQ(own->PixelARGB(18, 18), clLime32);
}

TEST_F(PngImageListTest, Screenshot) {
  TBitmap32 b;
  b.SetSize(16, 16);
  b.Clear(0);
  b.FillRectS(TRect{2, 2, 14, 14}, Color32(40, 120, 220));
  b.FillRectS(TRect{5, 5, 11, 11}, Color32(250, 200, 40, 160));
  b.FillRectS(TRect{2, 2, 5, 5}, clRed32);
  TMemoryStream png;
  List.AddPngStream(*PngOf(b, png));

  // Six cells of 24 pixels. A 16-pixel image sits 4 from the edge of its cell, at 4, 28, 52, 76
  // and 100; the copy scaled to 24 fills the last cell from 120.
  Target t(6 * 24, 24, RGB(230, 230, 230));
  TCustomImageList& asList = List;
  asList.Draw(t.Canvas(), 4, 4, 0, true);
  asList.Draw(t.Canvas(), 28, 4, 0, false);
  DrawPngImage(&List, 0, t.Canvas(), 52, 4, 255, 90);
  List.IconTint = true;
  List.Draw(t.Canvas(), 76, 4, 0);
  List.DrawImageInverted(0, t.Canvas(), 100, 4, 255);
  List.IconTint = false;
  TPlixPngImageList big(nullptr);
  big.SetSize(24, 24);
  CopyPngImageList(&List, &big);
  big.Draw(t.Canvas(), 120, 0, 0);
  EXPECT_EQ(t.At(6, 6), clRed);

  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out = std::filesystem::path(
      dir != nullptr ? dir : (std::filesystem::temp_directory_path() / "controls-screenshots").string());
  std::filesystem::create_directories(out);
  const std::filesystem::path file = out / "png_image_list.png";
  TBitmap32 shot;
  shot.Assign(&t.Bitmap);
  // Four times larger, so that the pixels can be seen.
  TBitmap32 large;
  large.SetSize(shot.Width() * 4, shot.Height() * 4);
  shot.DrawTo(large, large.BoundsRect());
  TMemoryStream s;
  large.SavePngToStream(s);
  s.SaveToFile(AnsiString(file.string()));
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

}  // namespace

namespace {

// Random adds (good, corrupt, short and empty PNGs), draws through every
// route, size queries and clears against a model of what each entry holds
// and whether it was decoded: the cache grows once per good entry, a failed
// decode leaves nothing behind, every draw shows the entry's colour.
TEST(PngImageListRandomized, DrawsAndSizesAgreeWithTheModel) {
  const unsigned seed = EnvNumber("VX_PNGLIST_SEED", 20261217);
  const unsigned steps = EnvNumber("VX_PNGLIST_STEPS", 300);
  SCOPED_TRACE(testing::Message() << "VX_PNGLIST_SEED=" << seed);
  std::mt19937 rng(seed);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  enum Kind { Good, Corrupt, Short, Empty };
  struct Model {
    Kind K;
    Integer W, H;
    TColor32 Color;
    bool Decoded;
  };
  std::vector<Model> model;
  Integer cached = 0;
  TPlixPngImageList list(nullptr);
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const unsigned op = pick(10);
    if (op < 3 || model.empty()) {
      // About half the entries are good; the rest are split evenly among the three faulty kinds.
      // Sides run from 1 to 6, so an image at 1, 1 fits the 8 x 8 canvas with a white column to
      // spare.
      Model m{static_cast<Kind>(pick(6) < 3 ? 0u : pick(3) + 1), static_cast<Integer>(1 + pick(6)),
              static_cast<Integer>(1 + pick(6)), Color32(static_cast<Byte>(pick(256)), static_cast<Byte>(pick(256)),
                                                         static_cast<Byte>(pick(256))),
              false};
      TMemoryStream s;
      if (m.K == Good || m.K == Corrupt) {
        TBitmap32 b;
        Solid(b, m.W, m.H, m.Color, m.Color);
        b.SavePngToStream(s);
        if (m.K == Corrupt) s.SetSize(20);  // the signature and part of the header
      } else if (m.K == Short) {
        const Byte one = 0x89;
        s.WriteBuffer(&one, 1);
      }
      s.SetPosition(0);
      EXPECT_EQ(list.AddPngStream(s)->Index, static_cast<Integer>(model.size()));
      model.push_back(m);
    } else if (op == 9 && pick(4) == 0) {
      list.Clear();
      model.clear();
      cached = 0;
    } else {
      // Runs from -1 to the size itself. With three entries pick(5) - 1 gives -1 to 3, so both
      // neighbours of the valid range are tried.
      const Integer index = static_cast<Integer>(pick(static_cast<unsigned>(model.size()) + 2)) - 1;
      const bool inRange = index >= 0 && index < static_cast<Integer>(model.size());
      Model* m = inRange ? &model[static_cast<std::size_t>(index)] : nullptr;
      Target t(8, 8, clWhite);
      const unsigned route = pick(3);
      if (route == 0) {
        TSize size{-1, -1};
        // A corrupt entry raises on a size query, while a missing, short or empty one returns
        // quietly with the size untouched.
        if (m != nullptr && m->K == Corrupt) {
          EXPECT_THROW(list.GetImageSize(index, size), Exception);
        } else {
          list.GetImageSize(index, size);
        }
        if (m != nullptr && m->K == Good) {
          EXPECT_EQ(size, (TSize{m->W, m->H}));
          // Counted only on the first success; a second decode of the same entry would make
          // CacheCount run ahead of the model.
          if (!m->Decoded) ++cached;
          m->Decoded = true;
        } else {
          EXPECT_EQ(size, (TSize{-1, -1}));
        }
      } else {
        if (route == 1)
          DrawPngImage(&list, index, t.Canvas(), 1, 1, 255, 0);
        else if (m != nullptr && m->K == Corrupt)
          EXPECT_THROW(list.DrawImage(index, t.Canvas(), 1, 1, 255), Exception);
        else
          list.DrawImage(index, t.Canvas(), 1, 1, 255);
        if (m != nullptr && m->K == Good) {
          if (!m->Decoded) ++cached;
          m->Decoded = true;
          EXPECT_EQ(t.At(1, 1), WinColor(m->Color));
          // The image spans 1 to W and 1 to H, so W, H is its last pixel and W + 1 the first one
          // beside it, at most 7.
          EXPECT_EQ(t.At(m->W, m->H), WinColor(m->Color));
          EXPECT_EQ(t.At(m->W + 1, 1), clWhite);
        } else {
          EXPECT_TRUE(t.AllOf(clWhite));
        }
      }
      if (m != nullptr) {
        EXPECT_EQ(list.Entry(index)->CacheIndex >= 0, m->Decoded);
      }
    }
    ASSERT_EQ(list.Count(), static_cast<Integer>(model.size()));
    ASSERT_EQ(list.CacheCount(), cached);
    if (HasFailure()) break;
  }
}

}  // namespace
