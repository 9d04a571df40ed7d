#include "engine/foundations/crypto/CRXObject.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<TCRXObject::TReleaseHook> releaseHook{nullptr};

// Volatile stores are observable behaviour: the optimiser may not drop them
// although the memory is released (or never read) afterwards.
void FillVolatile(void* buffer, std::size_t size, Byte value) noexcept {
  volatile Byte* p = static_cast<volatile Byte*>(buffer);
  for (std::size_t i = 0; i < size; ++i) p[i] = value;
}

}  // namespace

void* TCRXObject::operator new(std::size_t size) { return ::operator new(size); }

void TCRXObject::operator delete(void* memory, std::size_t size) noexcept {
  if (memory == nullptr) return;
  FillVolatile(memory, size, 0);
  if (TReleaseHook hook = releaseHook.load()) hook(memory, size);
  // The unsized form: compilers that leave sized deallocation off by default
  // (clang before 19) do not declare the global sized one, and the memory
  // came from the unsized ::operator new above.
  ::operator delete(memory);
}

void TCRXObject::SetReleaseHook(TReleaseHook hook) noexcept { releaseHook.store(hook); }

AnsiString ShortClassName(const char* className) {
  if (className == nullptr) return AnsiString();
  const char* underscore = std::strchr(className, '_');
  return AnsiString(underscore != nullptr ? underscore + 1 : className);
}

AnsiString ShortClassName(const TCRXClass* cls) {
  return cls != nullptr ? ShortClassName(cls->ClassName()) : AnsiString();
}

void WipeBuffer(void* buffer, Integer size) noexcept {
  if (buffer == nullptr || size <= 0) return;
  const std::size_t n = static_cast<std::size_t>(size);
  FillVolatile(buffer, n, 0x55);
  FillVolatile(buffer, n, 0xAA);
  FillVolatile(buffer, n, 0xFF);
  FillVolatile(buffer, n, 0x00);
}

void WipeBinary(AnsiString& data) noexcept {
  // std::string never shares its storage, so the bytes wiped are this string's own.
  if (!data.empty()) WipeBuffer(data.data(), static_cast<Integer>(data.size()));
  data.clear();
}

void XorBlocks(const void* a, const void* b, Integer size, void* destination) noexcept {
  if (size <= 0) return;
  const Byte* pa = static_cast<const Byte*>(a);
  const Byte* pb = static_cast<const Byte*>(b);
  Byte* pd = static_cast<Byte*>(destination);
  // From the end towards the start: the odd trailing bytes, then whole words.
  std::size_t n = static_cast<std::size_t>(size);
  while (n % 4 != 0) {
    --n;
    pd[n] = static_cast<Byte>(pa[n] ^ pb[n]);
  }
  while (n > 0) {
    n -= 4;
    Cardinal wa, wb;
    std::memcpy(&wa, pa + n, 4);
    std::memcpy(&wb, pb + n, 4);
    wa ^= wb;
    std::memcpy(pd + n, &wa, 4);
  }
}

Cardinal ByteSwap32(Cardinal value) noexcept {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
         (value << 24);
}
