// Common ground of the engine's ciphers, hashes and text formats: the base
// object that leaves no key material behind when it is freed, the one crypto
// exception, class references, and the buffer routines every algorithm shares.
#pragma once

#include <cstddef>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

// Every failure of the crypto framework; a message only, no native error code.
VX_DECLARE_EXCEPTION(ECRXException, Exception);

// A class reference. Ciphers and hashes are created and formats are used through
// these, so that the class can be chosen at run time; each class has one constant
// reference object. The typed references (cipher, hash) add the virtual
// constructor and the class-level operations.
class TCRXClass {
public:
  explicit TCRXClass(const char* className) : FClassName(className) {}
  TCRXClass(const TCRXClass&) = delete;
  TCRXClass& operator=(const TCRXClass&) = delete;

  const char* ClassName() const { return FClassName; }

protected:
  ~TCRXClass() = default;

private:
  const char* FClassName;
};

// Instances of every descendant are overwritten with zero bytes after their
// destructors have run and before their memory goes back to the heap, so that
// schedules, chaining values and buffers held in fields do not survive.
class TCRXObject {
public:
  TCRXObject() = default;
  TCRXObject(const TCRXObject&) = delete;
  TCRXObject& operator=(const TCRXObject&) = delete;
  virtual ~TCRXObject() = default;

  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size) noexcept;

  // Called with the instance's memory after it was zeroed and just before it is
  // released; lets a test observe the wipe without reading freed memory.
  using TReleaseHook = void (*)(const void* memory, std::size_t size);
  static void SetReleaseHook(TReleaseHook hook) noexcept;
};

// The class's name with everything up to and including its first "_" removed
// ("TFormat_HEX" gives "HEX"); a name without "_" whole; a null class "".
AnsiString ShortClassName(const TCRXClass* cls);
AnsiString ShortClassName(const char* className);

// Overwrites the bytes with $55, $AA, $FF and finally $00, in stores the
// compiler must keep. A size of 0 or less does nothing.
void WipeBuffer(void* buffer, Integer size) noexcept;

// Wipes the string's bytes as WipeBuffer does, then empties it.
void WipeBinary(AnsiString& data) noexcept;

// destination[i] := a[i] xor b[i]; the destination may be a or b.
void XorBlocks(const void* a, const void* b, Integer size, void* destination) noexcept;

Cardinal ByteSwap32(Cardinal value) noexcept;

// 32-bit words of the algorithms, read and written byte by byte in the byte
// order the algorithm defines.
inline Cardinal LoadLE32(const Byte* p) noexcept {
  return static_cast<Cardinal>(p[0]) | static_cast<Cardinal>(p[1]) << 8 |
         static_cast<Cardinal>(p[2]) << 16 | static_cast<Cardinal>(p[3]) << 24;
}
inline void StoreLE32(Byte* p, Cardinal v) noexcept {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
  p[2] = static_cast<Byte>(v >> 16);
  p[3] = static_cast<Byte>(v >> 24);
}
inline Cardinal LoadBE32(const Byte* p) noexcept {
  return static_cast<Cardinal>(p[0]) << 24 | static_cast<Cardinal>(p[1]) << 16 |
         static_cast<Cardinal>(p[2]) << 8 | static_cast<Cardinal>(p[3]);
}
inline void StoreBE32(Byte* p, Cardinal v) noexcept {
  p[0] = static_cast<Byte>(v >> 24);
  p[1] = static_cast<Byte>(v >> 16);
  p[2] = static_cast<Byte>(v >> 8);
  p[3] = static_cast<Byte>(v);
}
constexpr Cardinal Rol32(Cardinal x, int n) noexcept {
  return n == 0 ? x : (x << n) | (x >> (32 - n));
}
constexpr Cardinal Ror32(Cardinal x, int n) noexcept {
  return n == 0 ? x : (x >> n) | (x << (32 - n));
}
