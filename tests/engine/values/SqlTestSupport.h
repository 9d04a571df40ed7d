// Helpers shared by the tests of the value system and the SQL layer.
#pragma once

#include <gtest/gtest.h>

#include "engine/foundations/ZDRException.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
// Conversions read the process-wide format settings: PinnedFormatSettings
// starts each test from the fixed defaults.
#include "tests/platform/rtl/PinnedFormatSettings.h"

// The native error of the EZDRException that F raises; 0 when it raises none.
template <typename F>
Integer NativeErrorOf(F&& f) {
  try {
    f();
  } catch (const EZDRException& e) {
    return e.NativeError;
  }
  return 0;
}

template <typename F>
AnsiString MessageOf(F&& f) {
  try {
    f();
  } catch (const EZDRException& e) {
    return e.Message();
  }
  return "";
}

// A memory stream that takes only the first Limit bytes written to it.
class TShortStream : public TMemoryStream {
public:
  explicit TShortStream(Int64 limit) : FLimit(limit) {}
  Integer Write(const void* buffer, Integer count) override {
    const Int64 room = FLimit - Position();
    const Integer n = room <= 0 ? 0 : static_cast<Integer>(std::min<Int64>(room, count));
    return n == 0 ? 0 : TMemoryStream::Write(buffer, n);
  }

private:
  Int64 FLimit;
};
