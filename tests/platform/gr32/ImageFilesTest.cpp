// Loading image files into a 32-bit bitmap: each format with its alpha,
// icons of several sizes, and damaged files refused without a crash.
#include <gtest/gtest.h>

#include <zlib.h>

#include "ImageFixtures.h"
#include "tests/support/TestFolder.h"

namespace it = imagetest;

namespace {

// A 20 × 10 picture: four opaque quarters of colour and a half-transparent
// band across the bottom rows; the last pixel fully transparent.
void SampleQuarters(TBitmap32& B) {
  B.SetSize(20, 10);
  B.FillRectS({0, 0, 10, 5}, clRed32);
  B.FillRectS({10, 0, 20, 5}, clLime32);
  B.FillRectS({0, 5, 10, 10}, clBlue32);
  B.FillRectS({10, 5, 20, 10}, clWhite32);
  // Drawn after the quarters because it overwrites rows 8 and 9 of the lower two; the alpha test
  // expects exactly this colour back, so nothing may be blended in here.
  B.FillRectS({0, 8, 20, 10}, Color32(255, 255, 0, 128));
  // Comes last, since the pixel lies inside the band and would otherwise be painted over.
  B.SetPixel(19, 9, 0);
}

// A chunk is the data's length, the type, the data and a CRC. The length counts the data alone,
// while the CRC covers type and data but not the length.
std::string PngChunk(const char* Type, const std::string& Data) {
  std::string out;
  const auto put32 = [&](uint32_t V) {
    // Most significant byte first, as PNG requires: 100000 (0x000186A0) goes out as 00 01 86 A0.
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((V >> s) & 0xFF);
  };
  put32(static_cast<uint32_t>(Data.size()));
  const std::string body = std::string(Type) + Data;
  out += body;
  put32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}

// A well-formed PNG header that claims W × H pixels, with a tiny IDAT.
std::string LyingPng(uint32_t W, uint32_t H) {
  std::string ihdr;
  for (uint32_t v : {W, H})
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 0xFF);
  // The explicit length keeps the zero bytes, at which a plain C string would end. With the 8
  // bytes of width and height this makes the 13 that IHDR must have.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  Bytef packed[64];
  // In and out: the buffer's capacity going into compress, the packed length afterwards.
  uLongf size = sizeof packed;
  const Bytef row[5] = {0, 1, 2, 3, 4};
  compress(packed, &size, row, sizeof row);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
         PngChunk("IDAT", std::string(reinterpret_cast<const char*>(packed), size)) + PngChunk("IEND", "");
}

}  // namespace

// The JPEG and BMP are made from the opaque PNG, the GIF from the one with alpha, so only the GIF
// carries transparency through a conversion.
TEST(ImageFiles, EachFormatLoadsWithItsAlpha) {
  TTestFolder folder("images");
  TBitmap32 sample;
  SampleQuarters(sample);
  it::SavePng(sample, folder / "alpha.png");
  it::SavePng(sample, folder / "opaque.png", false);
  ASSERT_TRUE(it::RunCommand(it::Convert() + " " + it::Quoted(folder / "opaque.png") + " " + it::Quoted(folder / "picture.jpg")));
  // The format prefix belongs inside the quotes, as part of the same argument as the path.
  ASSERT_TRUE(it::RunCommand(it::Convert() + " " + it::Quoted(folder / "opaque.png") + " " + it::Quoted("BMP3:" + folder / "picture.bmp")));
  ASSERT_TRUE(it::RunCommand(it::Convert() + " " + it::Quoted(folder / "alpha.png") + " " + it::Quoted(folder / "picture.gif")));
  struct TCase {
    const char* File;
    bool Alpha;     // whether the half-transparent band keeps its alpha
    int Tolerance;  // per channel (JPEG is lossy)
  } cases[] = {
      {"alpha.png", true, 0}, {"opaque.png", false, 0}, {"picture.bmp", false, 0}, {"picture.jpg", false, 40},
      // GIF has one transparent colour, no partial alpha.
      {"picture.gif", false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TBitmap32 b;
    b.LoadFromFile(folder / c.File);
    // Stops the test on a wrong size, before pixels are read at fixed positions.
    ASSERT_EQ(b.Width(), 20);
    ASSERT_EQ(b.Height(), 10);
    // The quarters (away from JPEG's block edges).
    EXPECT_LE(it::ChannelDistance(b.Pixel(2, 2), clRed32), c.Tolerance);
    EXPECT_LE(it::ChannelDistance(b.Pixel(17, 2), clLime32), c.Tolerance);
    EXPECT_LE(it::ChannelDistance(b.Pixel(2, 6), clBlue32), c.Tolerance);
    EXPECT_LE(it::ChannelDistance(b.Pixel(17, 6), clWhite32), c.Tolerance);
    const TColor32 band = b.Pixel(5, 8);
    if (c.Alpha) {
      EXPECT_EQ(band, Color32(255, 255, 0, 128));
      EXPECT_EQ(AlphaComponent(b.Pixel(19, 9)), 0);
    } else if (std::string(c.File) != "picture.gif") {
      // Alpha that was not stored must read as opaque, even at the pixel that was fully
      // transparent in the sample.
      EXPECT_EQ(AlphaComponent(band), 255);
      EXPECT_EQ(AlphaComponent(b.Pixel(19, 9)), 255);
    } else {
      // The fully transparent pixel stays transparent; the rest is opaque.
      EXPECT_EQ(AlphaComponent(b.Pixel(19, 9)), 0);
      EXPECT_EQ(AlphaComponent(b.Pixel(2, 2)), 255);
    }
  }
}

TEST(ImageFiles, AnIconShowsItsLargestImageAtItsOwnSize) {
  TTestFolder folder("icons");
  std::string list;
  // The largest size stands in the middle, so taking simply the first or the last image would
  // fail.
  for (Integer size : {16, 48, 32}) {
    TBitmap32 b;
    b.SetSize(size, size);  // transparent
    // Red tells the images apart: 80, 240 and 160 for sizes 16, 48 and 32, all within a byte.
    b.FillRectS({2, 2, size - 2, size - 2}, Color32(static_cast<Byte>(size * 5), 40, 200, 255));
    b.FillRectS({4, 4, 8, 8}, Color32(0, 200, 0, 128));
    const std::string name = folder / ("i" + std::to_string(size) + ".png");
    it::SavePng(b, name);
    list += " " + it::Quoted(name);
  }
  ASSERT_TRUE(it::RunCommand("icotool -c -o " + it::Quoted(folder / "three.ico") + list));
  TBitmap32 icon;
  icon.LoadFromFile(folder / "three.ico");
  ASSERT_EQ(icon.Width(), 48);
  ASSERT_EQ(icon.Height(), 48);
  EXPECT_EQ(icon.Pixel(0, 0), 0u);  // transparent margin
  EXPECT_EQ(icon.Pixel(20, 20), Color32(240, 40, 200, 255));
  // Half-transparent colours may lose a level on the way through the icon.
  EXPECT_LE(it::ChannelDistance(icon.Pixel(5, 5), Color32(0, 200, 0, 128)), 1);
}

TEST(ImageFiles, DamagedFilesAreRefusedAndLeaveTheBitmapEmpty) {
  TTestFolder folder("damaged");
  TBitmap32 sample;
  SampleQuarters(sample);
  it::SavePng(sample, folder / "good.png");
  ASSERT_TRUE(it::RunCommand(it::Convert() + " " + it::Quoted(folder / "good.png") + " " + it::Quoted(folder / "good.gif")));
  ASSERT_TRUE(it::RunCommand(it::Convert() + " " + it::Quoted(folder / "good.png") + " " + it::Quoted("BMP3:" + folder / "good.bmp")));
  const std::string png = FileContent(folder / "good.png");
  const std::string gif = FileContent(folder / "good.gif");
  const std::string bmp = FileContent(folder / "good.bmp");
  ASSERT_TRUE(it::RunCommand(it::Convert() + " -size 64x64 gradient:red-blue " + it::Quoted(folder / "good.jpg")));
  const std::string jpg = FileContent(folder / "good.jpg");
  WriteFileContent(folder / "cut.jpg", jpg.substr(0, jpg.size() * 2 / 3));
  WriteFileContent(folder / "empty.png", "");
  // Carries a JPEG's name but none of its structure.
  WriteFileContent(folder / "garbage.jpg", std::string(300, '\x5A'));
  WriteFileContent(folder / "cut.png", png.substr(0, png.size() / 2));
  // 40 bytes hold the 8-byte signature, the 25-byte IHDR chunk and 7 bytes of the next chunk, so
  // the size is known but no pixels follow.
  WriteFileContent(folder / "head-only.png", png.substr(0, 40));
  WriteFileContent(folder / "cut.gif", gif.substr(0, gif.size() / 2));
  WriteFileContent(folder / "cut.bmp", bmp.substr(0, bmp.size() / 2));
  // Ten thousand million pixels, a count that overflows 32 bits.
  WriteFileContent(folder / "huge.png", LyingPng(100000, 100000));
  // The width alone fits a signed 32-bit integer, but a row of four bytes per pixel does not.
  WriteFileContent(folder / "wide.png", LyingPng(2000000000, 1));
  // The first name is never written, so it covers a file that cannot be opened.
  for (const char* name : {"missing.png", "empty.png", "garbage.jpg", "cut.png", "head-only.png", "cut.gif",
                           "cut.bmp", "cut.jpg", "huge.png", "wide.png"}) {
    SCOPED_TRACE(name);
    TBitmap32 b;
    // Starts with pixels, so that Empty() below proves the failed load cleared them.
    b.SetSize(3, 3);
    try {
      b.LoadFromFile(folder / name);
      ADD_FAILURE() << "loaded as " << b.Width() << "x" << b.Height();
    } catch (const EInvalidGraphic& e) {
      // The message must name the file; any other exception type leaves the loop and fails the
      // test.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_TRUE(b.Empty());
  }
  // The message says why a lying header was refused.
  TBitmap32 b;
  try {
    b.LoadFromFile(folder / "huge.png");
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("100000 x 100000"), std::string::npos) << e.what();
  }
}
