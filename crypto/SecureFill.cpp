#include "crypto/SecureFill.h"

void SecureFill(void* Buffer, std::size_t Size, Byte Value) noexcept {
  // Volatile stores are observable behaviour: the optimiser may not drop them
  // although the memory is released or never read again.
  volatile Byte* p = static_cast<volatile Byte*>(Buffer);
  for (std::size_t i = 0; i < Size; ++i) p[i] = Value;
}
