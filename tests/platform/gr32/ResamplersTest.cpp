// The stretch filters against ImageMagick's on the same pictures, and the
// properties a resampler must keep whatever the scale.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ImageFixtures.h"
#include "platform/gr32/Resamplers.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/TestFolder.h"

namespace it = imagetest;

namespace {

// A one-pixel white cross on black: the column at X and the row at Y.
void WhiteCross(TBitmap32& B, Integer W, Integer H, Integer X, Integer Y) {
  it::Filled(B, W, H, clBlack32);
  B.VertLineS(X, 0, H - 1, clWhite32);
  B.HorzLineS(0, Y, W - 1, clWhite32);
}

// One stretch to compare: the filter under test, the ImageMagick options that pick the matching
// kernel, and the size both must produce.
struct TPeerCase {
  TStretchFilter Filter;
  const char* PeerFilter;
  Integer Width, Height;  // the target size
};

}  // namespace

TEST(Resamplers, MatchImageMagickOnALineEnlargedAndShrunk) {
  TTestFolder folder("resample");
  TBitmap32 src;
  WhiteCross(src, 64, 48, 30, 21);
  it::SavePng(src, folder / "cross.png", false);
  // From 64 x 48, 256 x 192 enlarges four times and 16 x 12 shrinks four times. 150 x 37 enlarges
  // across by about 2.34 and shrinks down by about 0.77, so a single call has to do both.
  const TPeerCase cases[] = {
      {sfNearest, "-filter Point", 256, 192},    {sfNearest, "-filter Point", 16, 12},
      {sfLinear, "-filter Triangle", 256, 192},  {sfLinear, "-filter Triangle", 16, 12},
      {sfLanczos, "-filter Lanczos -define filter:lobes=3", 256, 192},
      {sfLanczos, "-filter Lanczos -define filter:lobes=3", 16, 12},
      // Not a whole factor either way.
      {sfLanczos, "-filter Lanczos -define filter:lobes=3", 150, 37},
      {sfLinear, "-filter Triangle", 150, 37},
  };
  for (const TPeerCase& c : cases) {
    SCOPED_TRACE(std::string(c.PeerFilter) + " to " + std::to_string(c.Width) + "x" + std::to_string(c.Height));
    const std::string out = folder / "peer.png";
    // The exclamation mark makes ImageMagick ignore the aspect ratio; without it 150 x 37 would
    // come out as 49 x 37. The png32 prefix and the depth keep four channels of eight bits.
    ASSERT_TRUE(it::RunCommand(it::Convert() + " " + it::Quoted(folder / "cross.png") + " " + c.PeerFilter + " -resize " +
                    std::to_string(c.Width) + "x" + std::to_string(c.Height) + "! -depth 8 " + it::Quoted("png32:" + out)));
    TBitmap32 peer, ours;
    peer.LoadFromFile(out);
    ASSERT_EQ(peer.Width(), c.Width);
    ASSERT_EQ(peer.Height(), c.Height);
    ours.SetSize(c.Width, c.Height);
    src.SetStretchFilter(c.Filter);
    src.DrawTo(ours, ours.BoundsRect());
    // Only the worst pixel is kept with its place, so a bad stretch gives one message instead of
    // thousands.
    int worst = 0, wx = 0, wy = 0;
    for (Integer y = 0; y < c.Height; ++y)
      for (Integer x = 0; x < c.Width; ++x) {
        const int d = it::ChannelDistance(peer.Pixel(x, y), ours.Pixel(x, y));
        if (d > worst) {
          worst = d;
          wx = x;
          wy = y;
        }
      }
    EXPECT_LE(worst, 4) << "at " << wx << "," << wy << ": ours " << std::hex << ours.Pixel(wx, wy) << ", peer "
                        << peer.Pixel(wx, wy);
    // The line is there at all (a shrink that skips pixels loses it).
    Integer bright = 0;
    // Row 0 is far from the horizontal line at row 21, so only the vertical line can brighten it.
    // Shrunk four times by the triangle filter, column 30 has a weight of 0.875 / 4 in target
    // column 7, about 56 of 255, which is still above 40.
    for (Integer x = 0; x < c.Width; ++x) bright = std::max<Integer>(bright, RedComponent(ours.Pixel(x, 0)));
    EXPECT_GT(bright, 40);
  }
}

TEST(Resamplers, AFlatColourStaysFlatAtEveryScale) {
  const TColor32 colours[] = {Color32(200, 30, 90), Color32(10, 250, 128, 128), Color32(255, 255, 255, 7)};
  const TStretchFilter filters[] = {sfNearest, sfLinear, sfLanczos};
  // Each size serves as source and as target, which gives 49 pairs. With sources this small the
  // kernel reaches past the edges, and the colour only stays flat if the weights that remain still
  // add up to one.
  const TSize sizes[] = {{1, 1}, {2, 3}, {7, 3}, {64, 64}, {1, 40}, {97, 41}, {300, 5}};
  for (TColor32 colour : colours)
    for (TStretchFilter f : filters)
      for (TSize from : sizes)
        for (TSize to : sizes) {
          TBitmap32 src, dst;
          it::Filled(src, from.cx, from.cy, colour);
          src.SetStretchFilter(f);
          dst.SetSize(to.cx, to.cy);
          src.DrawTo(dst, dst.BoundsRect());
          Integer wrong = 0;
          for (Integer y = 0; y < to.cy; ++y)
            for (Integer x = 0; x < to.cx; ++x) wrong += dst.Pixel(x, y) != colour;
          EXPECT_EQ(wrong, 0) << "filter " << f << ", colour " << std::hex << colour << std::dec << ", " << from.cx
                              << "x" << from.cy << " to " << to.cx << "x" << to.cy;
        }
}

TEST(Resamplers, TransparentNeighboursBringNoColour) {
  // Red opaque pixels among transparent green ones: wherever something shows,
  // it is pure red; no green from the transparent pixels, no dark fringe.
  TBitmap32 src;
  it::Filled(src, 9, 9, Color32(0, 255, 0, 0));
  // The middle 3 x 3 pixels are opaque red; the green around them has alpha 0.
  src.FillRectS({3, 3, 6, 6}, clRed32);
  // Nearest is left out because it copies single pixels and cannot mix neighbours.
  for (TStretchFilter f : {sfLinear, sfLanczos})
    for (Integer size : {4, 13, 40}) {
      src.SetStretchFilter(f);
      TBitmap32 dst;
      dst.SetSize(size, size);
      src.DrawTo(dst, dst.BoundsRect());
      for (Integer y = 0; y < size; ++y)
        for (Integer x = 0; x < size; ++x) {
          const TColor32 p = dst.Pixel(x, y);
          if (AlphaComponent(p) == 0) continue;
          // Alpha may fall off along the edge, so it is masked out. An average that ignored alpha
          // would turn an even mix of red and clear green into about 0x808000.
          EXPECT_EQ(p & 0x00FFFFFF, 0x00FF0000u) << "filter " << f << " size " << size << " at " << x << "," << y;
        }
    }
}

TEST(Resamplers, KernelTableFollowsTheKernels) {
  // The range runs past 3, so the zero beyond the end of the Lanczos kernel is checked too.
  for (Double t = 0; t <= 3.2; t += 0.013) {
    const Double pt = std::numbers::pi * t;
    // At 0 the quotient would be 0 / 0, so its limit 1 is given directly.
    const Double lanczos = t == 0 ? 1 : t >= 3 ? 0 : (std::sin(pt) / pt) * (std::sin(pt / 3) / (pt / 3));
    EXPECT_NEAR(gr32::KernelValue(sfLanczos, t), lanczos, 2e-3) << t;
    // The kernel is symmetric, so a negative distance must give the same value.
    EXPECT_NEAR(gr32::KernelValue(sfLanczos, -t), lanczos, 2e-3) << t;
    EXPECT_NEAR(gr32::KernelValue(sfLinear, t), std::max(0.0, 1 - t), 1e-9) << t;
  }
  EXPECT_EQ(gr32::KernelWidth(sfLanczos), 3);
  EXPECT_EQ(gr32::KernelWidth(sfLinear), 1);
}

TEST(Resamplers, AClippedStretchDrawsThePixelsOfTheWholeOne) {
  // The image view stretches only the part in view; those pixels must be
  // the ones the whole stretch gives.
  std::mt19937 random(EnvNumber("VX_GR32_CLIP_SEED", 149));
  TBitmap32 src;
  src.SetSize(37, 23);
  // The OR sets a bit in the alpha byte, so each pixel has an alpha of at least 32 and none is
  // fully clear.
  for (Integer y = 0; y < 23; ++y)
    for (Integer x = 0; x < 37; ++x) src.SetPixel(x, y, random() | 0x20000000u);
  for (int round = 0; round < 40; ++round) {
    const TStretchFilter f = static_cast<TStretchFilter>(round % 3);
    src.SetStretchFilter(f);
    const Integer w = 1 + static_cast<Integer>(random() % 120), h = 1 + static_cast<Integer>(random() % 90);
    // The corner lies between -10 and 9, so the target may begin outside the bitmap and may also
    // run over its far edges.
    const TRect target = Bounds(static_cast<Integer>(random() % 20) - 10, static_cast<Integer>(random() % 20) - 10, w, h);
    TBitmap32 whole, part;
    whole.SetSize(110, 90);
    part.SetSize(110, 90);
    src.DrawTo(whole, target);
    const Integer l = static_cast<Integer>(random() % 110), t = static_cast<Integer>(random() % 90);
    // The corner lies inside the bitmap, so the clip covers at least one of its pixels; the far
    // edges may lie up to 49 past the bitmap.
    const TRect clip{l, t, l + 1 + static_cast<Integer>(random() % 50), t + 1 + static_cast<Integer>(random() % 50)};
    part.SetClipRect(clip);
    src.DrawTo(part, target);
    for (Integer y = 0; y < 90; ++y)
      for (Integer x = 0; x < 110; ++x) {
        const bool inside = part.ClipRect().Contains({x, y});
        // Inside the clip the match is exact, with no tolerance. Outside it the pixels must still
        // hold the 0 they had after SetSize.
        ASSERT_EQ(part.Pixel(x, y), inside ? whole.Pixel(x, y) : 0u)
            << "round " << round << " filter " << f << " at " << x << "," << y;
      }
  }
}
