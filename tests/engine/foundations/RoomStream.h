// A stream of fixed room for tests: writes stop at the end of the room and
// seeks do not go past it, as a full disk or a device behaves.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/Streams.h"

class TRoomStream : public TStream {
public:
  explicit TRoomStream(Integer room) : FData(static_cast<size_t>(room)) {}

  Integer Read(void* Buffer, Integer Count) override {
    const Int64 n = std::clamp<Int64>(FSize - FPos, 0, std::max(Count, 0));
    if (n > 0) std::memcpy(Buffer, FData.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return static_cast<Integer>(n);
  }
  Integer Write(const void* Buffer, Integer Count) override {
    const Int64 n = std::clamp<Int64>(Int64(FData.size()) - FPos, 0, std::max(Count, 0));
    if (n > 0) std::memcpy(FData.data() + FPos, Buffer, static_cast<size_t>(n));
    FPos += n;
    FSize = std::max(FSize, FPos);
    return static_cast<Integer>(n);
  }
  Int64 Seek(Int64 Offset, Word Origin) override {
    const Int64 base = Origin == soFromCurrent ? FPos : Origin == soFromEnd ? FSize : 0;
    FPos = std::clamp<Int64>(base + Offset, 0, Int64(FData.size()));
    return FPos;
  }
  void SetSize(Int64 NewSize) override { FSize = std::clamp<Int64>(NewSize, 0, Int64(FData.size())); }

private:
  std::vector<Byte> FData;
  Int64 FSize = 0;
  Int64 FPos = 0;
};
