// Points, sizes and rectangles as the window code uses them: integer pixels,
// rectangles with exclusive right and bottom edges.
#pragma once

#include <algorithm>

#include "platform/rtl/Types.h"

struct TPoint {
  Integer X = 0;
  Integer Y = 0;
  constexpr TPoint() = default;
  constexpr TPoint(Integer AX, Integer AY) : X(AX), Y(AY) {}
  constexpr bool operator==(const TPoint&) const = default;
};

struct TSize {
  Integer cx = 0;
  Integer cy = 0;
  constexpr bool operator==(const TSize&) const = default;
};

struct TRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
  constexpr TRect() = default;
  constexpr TRect(Integer L, Integer T, Integer R, Integer B) : Left(L), Top(T), Right(R), Bottom(B) {}
  constexpr TRect(TPoint TopLeft, TPoint BottomRight)
      : Left(TopLeft.X), Top(TopLeft.Y), Right(BottomRight.X), Bottom(BottomRight.Y) {}
  constexpr Integer Width() const { return Right - Left; }
  constexpr Integer Height() const { return Bottom - Top; }
  constexpr TPoint TopLeft() const { return {Left, Top}; }
  constexpr TPoint BottomRight() const { return {Right, Bottom}; }
  // An inverted rectangle counts as empty too: {10, 0, 5, 8} is empty although its Width() is -5.
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // With the right and bottom edges excluded, Rect(0, 0, 10, 10) contains (9, 9) but not (10, 9),
  // and an empty rectangle contains no point.
  constexpr bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
  constexpr bool operator==(const TRect&) const = default;
};

constexpr TPoint Point(Integer X, Integer Y) { return {X, Y}; }
constexpr TRect Rect(Integer L, Integer T, Integer R, Integer B) { return {L, T, R, B}; }
// W and H are sizes, not edges: Bounds(5, 5, 10, 20) has its right edge at 15 and its bottom at
// 25.
constexpr TRect Bounds(Integer L, Integer T, Integer W, Integer H) { return {L, T, L + W, T + H}; }
constexpr bool PtInRect(const TRect& R, TPoint P) { return R.Contains(P); }
// Both sides move, so the width grows by twice DX. Negative values shrink the rectangle and can
// turn it inside out, which IsEmpty reports.
inline void InflateRect(TRect& R, Integer DX, Integer DY) {
  R.Left -= DX; R.Top -= DY; R.Right += DX; R.Bottom += DY;
}
inline void OffsetRect(TRect& R, Integer DX, Integer DY) {
  R.Left += DX; R.Top += DY; R.Right += DX; R.Bottom += DY;
}
// False (and an empty result) when the rectangles do not overlap.
inline bool IntersectRect(TRect& Dest, const TRect& A, const TRect& B) {
  // The new rectangle is complete before it is assigned, so Dest may be A or B. Rectangles that
  // just touch, such as 0..10 and 10..20, give Left == Right and do not overlap.
  Dest = {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
  if (Dest.IsEmpty()) {
    Dest = {};
    return false;
  }
  return true;
}
inline bool UnionRect(TRect& Dest, const TRect& A, const TRect& B) {
  // An empty side adds nothing, wherever it lies. With both empty, Dest becomes B as it stands,
  // not zeroed.
  if (A.IsEmpty()) { Dest = B; return !B.IsEmpty(); }
  if (B.IsEmpty()) { Dest = A; return true; }
  Dest = {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
          std::max(A.Bottom, B.Bottom)};
  return true;
}
// Integer (A * B) / C rounded to the nearest, as the Windows routine does.
Integer MulDiv(Integer A, Integer B, Integer C);
