// One Lanczos stretch of a 6000 × 4000 picture to 1200 × 800 (the image
// view's fit of a large photograph) against Qt's smooth scaling of the same
// pixels. Printed: both times, the best of a few runs each, and the ratio.
//
//   gr32_bench [runs]   (default 3)
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/gr32/Bitmap32.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  constexpr Integer W = 6000, H = 4000, TW = 1200, TH = 800;
  // A photograph-like picture: smooth ramps with noise, fully opaque.
  TBitmap32 src;
  src.SetSize(W, H);
  std::mt19937 random(149);
  for (Integer y = 0; y < H; ++y) {
    TColor32* row = src.ScanLine(y);
    for (Integer x = 0; x < W; ++x) {
      const auto n = static_cast<Byte>(random() & 31);
      row[x] = Color32(static_cast<Byte>(x * 200 / W + n), static_cast<Byte>(y * 200 / H + n),
                       static_cast<Byte>((x + y) % 256), 255);
    }
  }
  QImage peer(W, H, QImage::Format_ARGB32_Premultiplied);
  for (Integer y = 0; y < H; ++y) std::memcpy(peer.scanLine(y), src.ScanLine(y), sizeof(TColor32) * W);

  src.SetStretchFilter(sfLanczos);
  TBitmap32 dst;
  dst.SetSize(TW, TH);
  double ours = 1e9, theirs = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    src.DrawTo(dst, dst.BoundsRect());
    ours = std::min(ours, SecondsSince(start));
    const auto peerStart = Clock::now();
    const QImage scaled = peer.scaled(TW, TH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    theirs = std::min(theirs, SecondsSince(peerStart));
    if (scaled.width() != TW || scaled.height() != TH) {
      std::fprintf(stderr, "gr32_bench: the peer scaled to %dx%d\n", scaled.width(), scaled.height());
      return 1;
    }
  }
  std::printf("Lanczos stretch %dx%d to %dx%d: %.3f s; Qt smooth scaling: %.3f s; ratio %.2f (figure to reach: "
              "under 1.5 s)\n",
              W, H, TW, TH, ours, theirs, ours / theirs);
  return 0;
}
