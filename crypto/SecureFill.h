// Overwriting key material and plain text in stores the compiler must keep,
// with the fill byte each class of the library uses.
#pragma once

#include <cstddef>

#include "platform/rtl/Types.h"

void SecureFill(void* Buffer, std::size_t Size, Byte Value) noexcept;

template <class T, std::size_t N>
void SecureFill(T (&Array)[N], Byte Value) noexcept {
  SecureFill(Array, sizeof(Array), Value);
}

// Zeroes a buffer when the scope ends, however it ends.
class TZeroOnExit {
public:
  TZeroOnExit(void* Buffer, std::size_t Size) noexcept : FBuffer(Buffer), FSize(Size) {}
  ~TZeroOnExit() { SecureFill(FBuffer, FSize, 0); }
  TZeroOnExit(const TZeroOnExit&) = delete;
  TZeroOnExit& operator=(const TZeroOnExit&) = delete;

private:
  void* FBuffer;
  std::size_t FSize;
};
