// The values of the memory and temporary table streams: the fixed-width ones
// through the byte codec, and how much of a stream is left.
#pragma once

#include "engine/foundations/ByteCodec.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

// Bytes between the stream's position and its end (0 when beyond it).
inline Int64 BytesLeft(TStream& Stream) {
  const Int64 left = Stream.Size() - Stream.Position();
  return left > 0 ? left : 0;
}
