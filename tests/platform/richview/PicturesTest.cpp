/*
 * Tests that pictures survive loading, storing and copying with their bytes unchanged, and that
 * damaged input is refused or kept as it is, depending on the entry point. Load feeds bytes to a
 * graphic through a memory stream and Bytes takes them back, so many checks compare the two ends
 * of that trip. Direct loads of broken JPEG and bitmap data must throw, while RVCreateGraphic
 * wraps data it cannot decode in a TRVStoredGraphic that still returns it.
 */
#include <gtest/gtest.h>

#include "RichViewTestSupport.h"
#include "platform/rtl/Streams.h"
#include "platform/richview/RVGraphics.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Jpeg.h"

using namespace rvtest;

namespace {

AnsiString Bytes(const TGraphic& g) { return RVGraphicBytes(g); }

void Load(TGraphic& g, const AnsiString& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  // Writing leaves the position at the end of the data, so without the rewind the graphic would
  // find nothing to read. An exception from the load passes on to the caller, where the tests
  // expect it.
  m.SetPosition(0);
  g.LoadFromStream(m);
}

// Two 1 x 1 frames, 100 ms and 250 ms.
AnsiString TwoFrameGif() {
  const AnsiString one = GifBytes();
  // The 19 bytes are a 6-byte header, a 7-byte screen descriptor and a colour table of two 3-byte
  // entries. The frame is what remains without the single trailer byte, hence size - 20, and one
  // trailer is put back after both frames.
  const AnsiString head = one.substr(0, 19);             // header, screen, colour table
  const AnsiString frame = one.substr(19, one.size() - 20);  // control extension and image
  AnsiString first = frame, second = frame;
  // Byte 4 of the control extension is the low byte of the delay, counted in hundredths of a
  // second: 10 means 100 ms and 25 means 250 ms.
  first[4] = 10;
  second[4] = 25;
  return head + first + second + ";";
}

}  // namespace

// JPEG pictures keep the bytes they were read from; a picture made from a
// bitmap is encoded with its quality and progressive setting.
TEST(Pictures, JpegQualityAndProgressiveEncoding) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(64, 64);
  // Each channel gets its own byte and stays at 252 or less, since 63 * 4 = 252, and the shift by
  // 18 is a multiplication by 4 moved up 16 bits. The x ^ y pattern adds fine detail, which makes
  // the quality setting show in the encoded size.
  for (Integer y = 0; y < 64; ++y)
    for (Integer x = 0; x < 64; ++x) bmp.Canvas()->SetPixel(x, y, static_cast<TColor>((x * 4) | ((y * 4) << 8) | ((x ^ y) << 18)));
  TJPEGImage low, high, progressive;
  low.SetCompressionQuality(10);
  high.SetCompressionQuality(95);
  progressive.SetCompressionQuality(95);
  progressive.SetProgressiveEncoding(true);
  // Quality and progressive mode are set before the bitmap is assigned, so they are in place
  // whether the encoding happens here or when the bytes are asked for.
  for (TJPEGImage* j : {&low, &high, &progressive}) j->Assign(&bmp);
  const AnsiString lowBytes = Bytes(low), highBytes = Bytes(high), progBytes = Bytes(progressive);
  EXPECT_LT(lowBytes.size(), highBytes.size());
  // FF C2 is the marker that opens a progressive frame. Compressed scan data cannot contain it by
  // chance, because JPEG puts a 00 after an FF data byte there.
  EXPECT_EQ(highBytes.find("\xFF\xC2"), AnsiString::npos) << "baseline has no progressive frame";
  EXPECT_NE(progBytes.find("\xFF\xC2"), AnsiString::npos) << "a progressive frame header";
  EXPECT_EQ(low.Width(), 64);

  TJPEGImage read;
  Load(read, highBytes);
  EXPECT_EQ(read.Height(), 64);
  // Setting the quality on a picture that was read must not touch its bytes. They were encoded at
  // 95, so the explicit Compress at 10 has to give a smaller result.
  read.SetCompressionQuality(10);
  EXPECT_EQ(Bytes(read), highBytes) << "read bytes are written back as they were";
  read.Compress();
  EXPECT_LT(Bytes(read).size(), highBytes.size()) << "Compress encodes again with the new quality";
  TJPEGImage bad;
  EXPECT_THROW(Load(bad, "not a jpeg"), EInvalidGraphic);
}

TEST(Pictures, GifKeepsItsFrames) {
  const AnsiString gif = TwoFrameGif();
  TGIFImage g;
  Load(g, gif);
  EXPECT_EQ(g.FrameCount(), 2);
  EXPECT_EQ(g.FrameDelay(0), 100);
  EXPECT_EQ(g.FrameDelay(1), 250);
  EXPECT_EQ(g.Width(), 1);
  EXPECT_EQ(Bytes(g), gif);
  TBitmap frame;
  g.FrameToBitmap(1, frame);
  EXPECT_EQ(frame.Width(), 1);
  // Frames are numbered from 0, so with two frames index 2 is the first one out of range.
  EXPECT_THROW(g.FrameToBitmap(2, frame), EInvalidGraphic);
  TPicture picture;
  picture.SetGraphic(&g);
  // SetGraphic must keep the class and not turn the picture into a bitmap. A fatal check is used
  // because the next line dereferences the graphic.
  ASSERT_NE(dynamic_cast<TGIFImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(Bytes(*picture.Graphic()), gif);
  TGIFImage fromBitmap;
  // Assigning a bitmap is accepted; the refusal comes only when the picture is saved.
  fromBitmap.Assign(&frame);
  TMemoryStream out;
  EXPECT_THROW(fromBitmap.SaveToStream(out), EInvalidGraphic) << "there is no GIF encoder";
}

// Pictures no decoder reads keep class name and bytes and draw the
// invalid-picture image; damaged bytes of a known kind are kept the same way.
TEST(Pictures, UndecodablePicturesLoseNothing) {
  // Data with zero bytes is given with an explicit length, as a plain literal would end at its
  // first zero. The 18 for the Targa signature counts its 17 characters and the literal's closing
  // zero.
  const struct {
    const char* Class;
    AnsiString Bytes;
    bool Decoded;
  } cases[] = {
      {"TMetafile", AnsiString("\xD7\xCD\xC6\x9A\x00\x00", 6), false},
      {"TPsdImage", "8BPS....", false},
      {"TPngImage", "\x89PNG broken", false},
      {"TPpmImage", "P3\n1 1\n255\n255 0 0\n", true},
      // An uncompressed 1 x 1 Targa picture with its footer, read through the
      // image plug-ins.
      {"TTgaImage",
       AnsiString("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x18\x00\x10\x20\x30", 21) +
           AnsiString(8, '\0') + AnsiString("TRUEVISION-XFILE.", 18),
       true},
  };
  for (const auto& c : cases) {
    auto g = RVCreateGraphic(c.Class, c.Bytes);
    ASSERT_NE(g, nullptr) << c.Class;
    EXPECT_EQ(RVGraphicClassName(*g), c.Class);
    EXPECT_EQ(RVGraphicBytes(*g), c.Bytes) << c.Class;
    auto* stored = dynamic_cast<TRVStoredGraphic*>(g.get());
    ASSERT_NE(stored, nullptr) << c.Class;
    EXPECT_EQ(stored->Decoded(), c.Decoded) << c.Class;
    // Draws both decoded and undecodable pictures. No pixel is checked; the drawing just has to
    // finish without an exception.
    TBitmap canvas;
    canvas.SetSize(30, 30);
    stored->Draw(canvas.Canvas(), TRect{0, 0, stored->Width(), stored->Height()});
    auto copy = RVCloneGraphic(*g);
    EXPECT_EQ(RVGraphicBytes(*copy), c.Bytes);
  }
  // An unknown class name gives null, unlike a known class with unreadable bytes, which gives a
  // stored graphic.
  EXPECT_EQ(RVCreateGraphic("TNoSuchPicture", "x"), nullptr);
  EXPECT_TRUE(RVGraphicClassKnown("TTiffImage"));
}

// A bitmap whose header claims more pixels than the file holds is refused
// before anything that size is made.
TEST(Pictures, DamagedBitmapHeadersAreRefused) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(2, 2);
  AnsiString good = RVGraphicBytes(bmp);
  // 54 is the 14-byte file header plus the 40-byte info header, so the four-byte patches below,
  // the last ending at offset 25, stay inside the data.
  ASSERT_GE(good.size(), 54u);
  const struct {
    std::size_t At;
    Cardinal Value;
  } damage[] = {{18, 0x48FFFFFFu}, {22, 0x7FFFFFFFu}, {22, 0x80000000u}, {10, 0xFFFFFF00u}};
  // Each round damages a fresh copy in one field: the width at 18, the height at 22 or the pixel
  // data offset at 10. Height 0x80000000 is the lowest 32-bit integer, which has no positive
  // counterpart when a negative, top-down height is turned round.
  for (const auto& d : damage) {
    AnsiString bad = good;
    // Writes the value low byte first, as bitmap headers store it: 0x48FFFFFF becomes FF FF FF 48.
    for (int i = 0; i < 4; ++i) bad[d.At + static_cast<std::size_t>(i)] = static_cast<char>(d.Value >> (8 * i));
    TBitmap b;
    TMemoryStream m;
    m.WriteBuffer(bad.data(), static_cast<Int64>(bad.size()));
    m.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(m), EInvalidGraphic) << d.At;
  }
}

// TIFF and WebP pictures (2 x 1, written by the image plug-ins' writers) are
// read through the plug-ins and keep their bytes.
TEST(Pictures, PlugInFormatsDecode) {
  static const char tiff[] =
      "\x49\x49\x2A\x00\x0E\x00\x00\x00\xFF\x00\x00\x00\x00\xFF\x0E\x00\x00\x01\x03\x00\x01\x00\x00\x00"
      "\x02\x00\x00\x00\x01\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x02\x01\x03\x00\x03\x00\x00\x00"
      "\xCC\x00\x00\x00\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x06\x01\x03\x00\x01\x00\x00\x00"
      "\x02\x00\x00\x00\x11\x01\x04\x00\x01\x00\x00\x00\x08\x00\x00\x00\x12\x01\x03\x00\x01\x00\x00\x00"
      "\x01\x00\x00\x00\x15\x01\x03\x00\x01\x00\x00\x00\x03\x00\x00\x00\x16\x01\x04\x00\x01\x00\x00\x00"
      "\xAA\xAA\x0A\x00\x17\x01\x04\x00\x01\x00\x00\x00\x06\x00\x00\x00\x1A\x01\x05\x00\x01\x00\x00\x00"
      "\xBC\x00\x00\x00\x1B\x01\x05\x00\x01\x00\x00\x00\xC4\x00\x00\x00\x1C\x01\x03\x00\x01\x00\x00\x00"
      "\x01\x00\x00\x00\x28\x01\x03\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x64\x00\x00\x00"
      "\x01\x00\x00\x00\x64\x00\x00\x00\x01\x00\x00\x00\x08\x00\x08\x00\x08\x00";
  static const char webp[] =
      "\x52\x49\x46\x46\x1E\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x4C\x11\x00\x00\x00\x2F\x01\x00\x00"
      "\x00\x0F\x10\xF3\xBF\xFF\xF3\x1F\x0E\x32\xA2\xFF\x01\x00";
  // The pictures are arrays, not pointers, so sizeof gives their full length including embedded
  // zeros. The 1 taken off is the literal's closing zero.
  const struct {
    const char* Class;
    AnsiString Bytes;
  } cases[] = {{"TTiffImage", AnsiString(tiff, sizeof tiff - 1)}, {"TWebPImage", AnsiString(webp, sizeof webp - 1)}};
  for (const auto& c : cases) {
    auto g = RVCreateGraphic(c.Class, c.Bytes);
    auto* stored = dynamic_cast<TRVStoredGraphic*>(g.get());
    ASSERT_NE(stored, nullptr) << c.Class;
    EXPECT_TRUE(stored->Decoded()) << c.Class;
    // Width and height differ, so a decoder that swapped them would be noticed.
    EXPECT_EQ(stored->Width(), 2) << c.Class;
    EXPECT_EQ(stored->Height(), 1) << c.Class;
    EXPECT_EQ(RVGraphicBytes(*g), c.Bytes) << c.Class;
  }
}
