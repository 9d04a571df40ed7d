// What the engine's fuzz targets share. Each target defines the libFuzzer
// entry point LLVMFuzzerTestOneInput and VxFuzzSeeds, the valid inputs the
// engine itself makes for it. The same source links either with libFuzzer
// (scripts/fuzz, clang) or with the fixed-seed driver of FuzzDriver.cpp
// (CTest, any compiler).
//
// Bad input deserves an error of the engine or of the library below it (an
// Exception); any other exception, a failed check of a target, a crash or a
// sanitizer report is a fault, and the process ends so that the input is
// kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
std::vector<std::string> VxFuzzSeeds();

// Called by the driver before a fault ends the process; libFuzzer keeps the
// input itself.
using TFuzzFaultHook = void (*)();
inline TFuzzFaultHook& FuzzFaultHook() {
  static TFuzzFaultHook hook = nullptr;
  return hook;
}

[[noreturn]] inline void FuzzFault(const char* What, const char* Detail) {
  std::fprintf(stderr, "fuzz fault: %s: %s\n", What, Detail);
  if (FuzzFaultHook() != nullptr) FuzzFaultHook()();
  std::abort();
}

#define VX_FUZZ_CHECK(Condition, What) \
  do {                                  \
    if (!(Condition)) FuzzFault(What, #Condition); \
  } while (false)

// Runs Action: an Exception is a clean refusal, anything else a fault.
template <typename F>
bool RefusedCleanly(const char* What, F&& Action) {
  try {
    Action();
    return false;
  } catch (const Exception&) {
    return true;
  } catch (const std::exception& e) {
    FuzzFault(What, e.what());
  } catch (...) {
    FuzzFault(What, "an exception of no known kind");
  }
}

// Takes the fields a target needs from the front of its input; past the end
// everything reads as zero.
class TFuzzInput {
public:
  TFuzzInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  uint32_t UInt32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // What is left, as bytes.
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(FData) + FPos, FSize - FPos);
    FPos = FSize;
    return rest;
  }
  size_t Left() const { return FSize - FPos; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// A seed: Tag bytes, then Body.
inline std::string FuzzSeed(std::initializer_list<uint8_t> Tag, const std::string& Body) {
  std::string seed(Tag.begin(), Tag.end());
  return seed + Body;
}
