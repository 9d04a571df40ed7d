// The routines through which the storage reads and writes its records on any
// stream: fixed-length buffers, wide strings and positioning, each raising
// the caller's own native error code when the stream falls short. Also the
// engine's temporary directory.
#pragma once

#include "platform/rtl/Types.h"

class TStream;

// Writes Count bytes. A short write raises ErrorCode with "Cannot write to
// stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d"
// (position before the write, stream size, Count, bytes written).
void WriteStreamBuffer(const void* Buffer, Integer Count, TStream& Stream, Integer ErrorCode);
// Reads Count bytes. A short read raises ErrorCode with "Cannot read from
// stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d".
void ReadStreamBuffer(void* Buffer, Integer Count, TStream& Stream, Integer ErrorCode);
// Raises what ReadStreamBuffer of Count bytes would raise once Skip more
// bytes were read, when the stream holds fewer than Count bytes after that,
// without reading: so that a damaged size read from a stream never makes its
// reader allocate for bytes that are not there.
void CheckStreamHolds(Integer Count, TStream& Stream, Integer ErrorCode, Integer Skip = 0);

// A wide string as a little-endian Int32 byte length (2 per character) and,
// when that is above 0, the UTF-16LE characters.
void WriteWideStringToStream(const WideString& S, TStream& Stream, Integer ErrorCode);
// Reads that form back. A negative length, or fewer bytes than the length
// announces, raises ErrorCode with the read message; the string then holds
// nothing of the stream.
void ReadWideStringFromStream(WideString& S, TStream& Stream, Integer ErrorCode);

// Seeks to NewPosition from the start. When the stream then reports another
// position, or NewPosition is negative, raises ErrorCode with "Cannot set
// stream position to %d. Position = %d, Size = %d" (requested position,
// position before the call, stream size).
void SetStreamPosition(TStream& Stream, Integer ErrorCode, Int64 NewPosition);

// The system temporary directory with its trailing separator, taken once, the
// first time anybody asks.
const WideString& EngineTempPath();
