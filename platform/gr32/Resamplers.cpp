#include "platform/gr32/Resamplers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace gr32 {

namespace {

constexpr int kTableSteps = 32;  // entries per unit of distance

Double Sinc(Double X) {
  if (X == 0) return 1;
  const Double p = std::numbers::pi * X;
  return std::sin(p) / p;
}

Double ExactKernel(TStretchFilter Filter, Double T) {
  T = std::fabs(T);
  switch (Filter) {
    case sfNearest: return T <= 0.5 ? 1 : 0;
    case sfLinear: return T < 1 ? 1 - T : 0;
    case sfLanczos: return T < 3 ? Sinc(T) * Sinc(T / 3) : 0;
  }
  return 0;
}

// The kernel sampled every 1/32 of a unit from 0 to its width; values in
// between are interpolated linearly.
struct TKernelTable {
  std::vector<Double> Entries;
  Double Width = 0;
  explicit TKernelTable(TStretchFilter Filter) : Width(KernelWidth(Filter)) {
    const int n = static_cast<int>(std::ceil(Width * kTableSteps));
    Entries.resize(static_cast<std::size_t>(n) + 2, 0.0);
    for (int i = 0; i <= n; ++i) Entries[static_cast<std::size_t>(i)] = ExactKernel(Filter, static_cast<Double>(i) / kTableSteps);
  }
  Double At(Double T) const {
    T = std::fabs(T);
    if (T >= Width) return 0;
    const Double p = T * kTableSteps;
    const auto i = static_cast<std::size_t>(p);
    const Double f = p - static_cast<Double>(i);
    return Entries[i] + (Entries[i + 1] - Entries[i]) * f;
  }
};

const TKernelTable& Table(TStretchFilter Filter) {
  static const TKernelTable linear(sfLinear), lanczos(sfLanczos);
  return Filter == sfLanczos ? lanczos : linear;
}

// The taps of one destination line: for each destination pixel from First
// to Last − 1, the source indexes and their weights (summing to 1).
struct TContributions {
  std::vector<Integer> Start;  // per destination pixel, the first tap in Index/Weight
  std::vector<Integer> Index;
  std::vector<float> Weight;
  Integer Lowest = INT32_MAX, Highest = INT32_MIN;
};

TContributions Contributions(const TKernelTable& K, Integer DstLo, Integer DstLen, Integer First, Integer Last,
                             Integer SrcLo, Integer SrcLen, Integer AvailLo, Integer AvailHi) {
  TContributions c;
  const Double k = static_cast<Double>(SrcLen) / DstLen;
  // Shrinking widens the kernel so that it covers every source pixel.
  const Double f = std::max<Double>(1, k);
  const Double reach = K.Width * f;
  c.Start.reserve(static_cast<std::size_t>(Last - First) + 1);
  for (Integer d = First; d < Last; ++d) {
    c.Start.push_back(static_cast<Integer>(c.Index.size()));
    const Double centre = SrcLo + (d + 0.5 - DstLo) * k - 0.5;
    const auto lo = static_cast<Integer>(std::ceil(centre - reach));
    const auto hi = static_cast<Integer>(std::floor(centre + reach));
    const std::size_t from = c.Index.size();
    Double sum = 0;
    for (Integer i = lo; i <= hi; ++i) {
      const Double w = K.At((i - centre) / f);
      if (w == 0) continue;
      const Integer at = std::clamp(i, AvailLo, AvailHi - 1);
      // Taps beyond the edge land on the edge pixel: merge them.
      if (c.Index.size() > from && c.Index.back() == at) {
        c.Weight.back() += static_cast<float>(w);
      } else {
        c.Index.push_back(at);
        c.Weight.push_back(static_cast<float>(w));
      }
      sum += w;
    }
    if (c.Index.size() == from || sum == 0) {
      // Cannot happen for these kernels (the nearest tap always weighs),
      // but a line of no taps would divide by zero.
      c.Index.resize(from);
      c.Weight.resize(from);
      c.Index.push_back(std::clamp(static_cast<Integer>(std::floor(centre + 0.5)), AvailLo, AvailHi - 1));
      c.Weight.push_back(1);
      sum = 1;
    }
    for (std::size_t i = from; i < c.Index.size(); ++i) {
      c.Weight[i] = static_cast<float>(c.Weight[i] / sum);
      c.Lowest = std::min(c.Lowest, c.Index[i]);
      c.Highest = std::max(c.Highest, c.Index[i]);
    }
  }
  c.Start.push_back(static_cast<Integer>(c.Index.size()));
  return c;
}

Byte ToByte(float V) { return static_cast<Byte>(std::clamp(std::lround(V), 0L, 255L)); }

// Premultiplied values of a pixel: alpha, then the colours times alpha.
inline void Premultiplied(TColor32 P, float* Q) {
  const float a = AlphaComponent(P);
  const float m = a / 255.0f;
  Q[0] = a;
  Q[1] = RedComponent(P) * m;
  Q[2] = GreenComponent(P) * m;
  Q[3] = BlueComponent(P) * m;
}

inline void KeepInRange(float* V) {
  V[0] = std::clamp(V[0], 0.0f, 255.0f);
  V[1] = std::clamp(V[1], 0.0f, V[0]);
  V[2] = std::clamp(V[2], 0.0f, V[0]);
  V[3] = std::clamp(V[3], 0.0f, V[0]);
}

// Back to straight alpha, clamped, written or blended onto one target row.
void Output(const float* Values, Integer Count, TColor32* D, bool Blend, Byte MasterAlpha) {
  for (Integer x = 0; x < Count; ++x) {
    const float* v = Values + static_cast<std::size_t>(x) * 4;
    const Byte a = ToByte(v[0]);
    TColor32 c = 0;
    if (a > 0) {
      // Colours are divided by the unrounded alpha, so that a flat colour
      // comes back exactly.
      const float u = 255.0f / std::max(v[0], 1e-6f);
      c = Color32(ToByte(v[1] * u), ToByte(v[2] * u), ToByte(v[3] * u), a);
    }
    D[x] = Blend ? BlendOver(c, D[x], MasterAlpha) : c;
  }
}

std::size_t At(Integer I) { return static_cast<std::size_t>(I); }

// Along the source rows first, into one row of the target's width per source
// row read; then down.
void StretchAcrossFirst(TBitmap32& Dst, const TRect& Area, const TBitmap32& Src, const TContributions& Cols,
                        const TContributions& Rows, bool Blend, Byte MasterAlpha) {
  const Integer w = Area.Width();
  const Integer firstRow = Rows.Lowest, rowCount = Rows.Highest - Rows.Lowest + 1;
  const Integer firstCol = Cols.Lowest, colCount = Cols.Highest - Cols.Lowest + 1;
  std::vector<float> mid(At(rowCount) * At(w) * 4);
  std::vector<float> source(At(colCount) * 4);
  for (Integer y = 0; y < rowCount; ++y) {
    const TColor32* s = Src.ScanLine(firstRow + y) + firstCol;
    for (Integer x = 0; x < colCount; ++x) Premultiplied(s[x], &source[At(x) * 4]);
    float* out = &mid[At(y) * At(w) * 4];
    for (Integer x = 0; x < w; ++x) {
      float v[4] = {0, 0, 0, 0};
      for (Integer t = Cols.Start[At(x)]; t < Cols.Start[At(x) + 1]; ++t) {
        const float wt = Cols.Weight[At(t)];
        const float* q = &source[At(Cols.Index[At(t)] - firstCol) * 4];
        for (int i = 0; i < 4; ++i) v[i] += wt * q[i];
      }
      KeepInRange(v);
      std::copy_n(v, 4, out + At(x) * 4);
    }
  }
  std::vector<float> acc(At(w) * 4);
  for (Integer y = Area.Top; y < Area.Bottom; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const auto di = At(y - Area.Top);
    for (Integer t = Rows.Start[di]; t < Rows.Start[di + 1]; ++t) {
      const float wt = Rows.Weight[At(t)];
      const float* in = &mid[At(Rows.Index[At(t)] - firstRow) * At(w) * 4];
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += wt * in[i];
    }
    Output(acc.data(), w, Dst.ScanLine(y) + Area.Left, Blend, MasterAlpha);
  }
}

// Down the source columns first, into one row of the source's used width per
// target row; then across.
void StretchDownFirst(TBitmap32& Dst, const TRect& Area, const TBitmap32& Src, const TContributions& Cols,
                      const TContributions& Rows, bool Blend, Byte MasterAlpha) {
  const Integer w = Area.Width();
  const Integer firstCol = Cols.Lowest, colCount = Cols.Highest - Cols.Lowest + 1;
  std::vector<float> mid(At(colCount) * 4);
  std::vector<float> source(At(colCount) * 4);
  std::vector<float> out(At(w) * 4);
  for (Integer y = Area.Top; y < Area.Bottom; ++y) {
    std::fill(mid.begin(), mid.end(), 0.0f);
    const auto di = At(y - Area.Top);
    for (Integer t = Rows.Start[di]; t < Rows.Start[di + 1]; ++t) {
      const float wt = Rows.Weight[At(t)];
      const TColor32* s = Src.ScanLine(Rows.Index[At(t)]) + firstCol;
      for (Integer x = 0; x < colCount; ++x) Premultiplied(s[x], &source[At(x) * 4]);
      for (std::size_t i = 0; i < mid.size(); ++i) mid[i] += wt * source[i];
    }
    for (Integer x = 0; x < colCount; ++x) KeepInRange(&mid[At(x) * 4]);
    for (Integer x = 0; x < w; ++x) {
      float v[4] = {0, 0, 0, 0};
      for (Integer t = Cols.Start[At(x)]; t < Cols.Start[At(x) + 1]; ++t) {
        const float wt = Cols.Weight[At(t)];
        const float* q = &mid[At(Cols.Index[At(t)] - firstCol) * 4];
        for (int i = 0; i < 4; ++i) v[i] += wt * q[i];
      }
      std::copy_n(v, 4, &out[At(x) * 4]);
    }
    Output(out.data(), w, Dst.ScanLine(y) + Area.Left, Blend, MasterAlpha);
  }
}

}  // namespace

Double KernelWidth(TStretchFilter Filter) {
  switch (Filter) {
    case sfNearest: return 0.5;
    case sfLinear: return 1;
    case sfLanczos: return 3;
  }
  return 1;
}

Double KernelValue(TStretchFilter Filter, Double T) {
  if (Filter == sfNearest) return ExactKernel(Filter, T);
  return Table(Filter).At(T);
}

void KernelStretch(TBitmap32& Dst, const TRect& DstRect, const TRect& Area, const TBitmap32& Src,
                   const TRect& SrcRect, const TRect& Avail, TStretchFilter Filter, bool Blend, Byte MasterAlpha) {
  if (Area.IsEmpty() || Avail.IsEmpty() || DstRect.IsEmpty() || SrcRect.IsEmpty()) return;
  const TKernelTable& k = Table(Filter);
  const TContributions cols = Contributions(k, DstRect.Left, DstRect.Width(), Area.Left, Area.Right, SrcRect.Left,
                                            SrcRect.Width(), Avail.Left, Avail.Right);
  const TContributions rows = Contributions(k, DstRect.Top, DstRect.Height(), Area.Top, Area.Bottom, SrcRect.Top,
                                            SrcRect.Height(), Avail.Top, Avail.Bottom);

  // Two passes; between them values are kept in range, as in a picture of
  // bytes, so that one pass's negative lobes do not cancel what the other
  // brings. Which pass comes first changes the result slightly, so it
  // depends on the whole stretch alone (never on the part drawn): across
  // first when the image grows more across than down.
  const bool acrossFirst =
      Int64{DstRect.Width()} * SrcRect.Height() > Int64{DstRect.Height()} * SrcRect.Width();
  if (acrossFirst)
    StretchAcrossFirst(Dst, Area, Src, cols, rows, Blend, MasterAlpha);
  else
    StretchDownFirst(Dst, Area, Src, cols, rows, Blend, MasterAlpha);
}

}  // namespace gr32
