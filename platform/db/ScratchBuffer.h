// A zeroed buffer for one field value read through a dataset: on the stack
// for the usual widths and on the heap beyond them, so that reading a row's
// columns allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T, std::size_t N>
class TScratchBuffer {
public:
  explicit TScratchBuffer(std::size_t Count) {
    if (Count <= N) {
      std::fill_n(FSmall, Count, T(0));
    } else {
      FLarge.assign(Count, T(0));
      FData = FLarge.data();
    }
  }
  TScratchBuffer(const TScratchBuffer&) = delete;
  TScratchBuffer& operator=(const TScratchBuffer&) = delete;
  T* Data() noexcept { return FData; }

private:
  alignas(16) T FSmall[N];
  std::vector<T> FLarge;
  T* FData = FSmall;
};
