/*
 * Checks the helpers that move exact byte counts, length-prefixed wide strings and positions on a
 * stream, and that turn a short or refused transfer into an engine error. TMemoryStream serves
 * where the content is inspected, TRoomStream where a write or a seek has to hit a limit. A
 * failing call gets an error code from its caller, RaisedZDRError is told the same code, and the
 * expected message ends in it, padded to five digits. The last test covers the path of the
 * temporary folder.
 */
#include "engine/foundations/StreamRoutines.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Streams.h"
#include "platform/win/TempFiles.h"
#include "RaisedZDRError.h"
#include "RoomStream.h"

namespace {

// Copies the whole buffer from its first byte whatever the position is, and leaves the position
// alone.
std::vector<Byte> StreamContent(TMemoryStream& s) {
  const auto* p = static_cast<const Byte*>(s.Memory());
  return std::vector<Byte>(p, p + s.Size());
}

// Rewinds after writing, so the call under test starts at the first byte unless the test moves the
// position itself.
void PutBytes(TMemoryStream& s, std::initializer_list<Byte> bytes) {
  const std::vector<Byte> v(bytes);
  s.Write(v.data(), static_cast<Integer>(v.size()));
  s.SetPosition(0);
}

TEST(StreamBuffers, WriteAndReadExactCounts) {
  TMemoryStream s;
  const Byte out[5] = {1, 2, 3, 4, 5};
  WriteStreamBuffer(out, 5, s, 10398);
  // A count of 0 is no failure and moves nothing, so the position stays at 5.
  WriteStreamBuffer(out, 0, s, 10398);
  EXPECT_EQ(s.Position(), 5);
  s.SetPosition(1);
  Byte in[3] = {};
  ReadStreamBuffer(in, 3, s, 10401);
  EXPECT_EQ(in[0], 2);
  EXPECT_EQ(in[2], 4);
  EXPECT_EQ(s.Position(), 4);
  ReadStreamBuffer(in, 0, s, 10401);
  EXPECT_EQ(s.Position(), 4);
}

// The reported position is the one before the read: from 1 in a stream of 3 bytes, 2 of the 8
// wanted bytes could be had.
TEST(StreamBuffers, ShortReadRaisesTheCallersCodeWithPositionSizeAndCounts) {
  TMemoryStream s;
  PutBytes(s, {1, 2, 3});
  s.SetPosition(1);
  Byte in[8];
  EXPECT_EQ(RaisedZDRError([&] { ReadStreamBuffer(in, 8, s, 10402); }, 10402),
            "Cannot read from stream. Position = 1, Stream size = 3, Block size = 8, Bytes Read = 2"
            " - Native error: 10402");
}

// With room for 5 and 2 bytes written, 3 of the next 6 fit. The message gives the position from
// before the write (2) but the size from after it (5).
TEST(StreamBuffers, ShortWriteRaisesTheCallersCode) {
  TRoomStream s(5);
  const Byte out[6] = {};
  WriteStreamBuffer(out, 2, s, 1);
  EXPECT_EQ(RaisedZDRError([&] { WriteStreamBuffer(out, 6, s, 10427); }, 10427),
            "Cannot write to stream. Position = 2, Stream size = 5, Block size = 6, Bytes Write = 3"
            " - Native error: 10427");
}

// A negative count raises instead of passing for an empty transfer, and the message reports 0
// bytes moved.
TEST(StreamBuffers, NegativeCountsAreRefused) {
  TMemoryStream s;
  PutBytes(s, {1, 2, 3});
  Byte b[1];
  EXPECT_EQ(RaisedZDRError([&] { ReadStreamBuffer(b, -1, s, 7); }, 7),
            "Cannot read from stream. Position = 0, Stream size = 3, Block size = -1, Bytes Read = 0"
            " - Native error: 00007");
  EXPECT_EQ(RaisedZDRError([&] { WriteStreamBuffer(b, -1, s, 8); }, 8),
            "Cannot write to stream. Position = 0, Stream size = 3, Block size = -1, Bytes Write = 0"
            " - Native error: 00008");
}

// The prefix counts bytes, not characters: three UTF-16 units give 6. A character outside the
// basic plane is two units, so it gives 4, each unit low byte first (D83D as 3D D8).
TEST(StreamWideStrings, StoredAsByteLengthAndUtf16LittleEndian) {
  struct Case {
    WideString text;
    std::vector<Byte> bytes;
  } cases[] = {
      {u"", {0, 0, 0, 0}},
      {u"Ab\u0416", {6, 0, 0, 0, 'A', 0, 'b', 0, 0x16, 0x04}},
      {u"\xD83D\xDE00", {4, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    WriteWideStringToStream(c.text, s, 1);
    EXPECT_EQ(StreamContent(s), c.bytes);
    s.SetPosition(0);
    // Starts with other text, so a read that left the string untouched would show.
    WideString back = u"old";
    ReadWideStringFromStream(back, s, 2);
    EXPECT_EQ(back, c.text);
    EXPECT_EQ(s.Position(), Int64(c.bytes.size()));
  }
}

TEST(StreamWideStrings, ZeroLengthReadsNothingMore) {
  TMemoryStream s;
  PutBytes(s, {0, 0, 0, 0, 'x', 0});
  WideString back = u"old";
  ReadWideStringFromStream(back, s, 2);
  EXPECT_EQ(back, u"");
  EXPECT_EQ(s.Position(), 4);
}

// Length 3 consumes 'a', 0 and 'b', which puts the position at 4 + 3 = 7. The lone half of the
// second character is dropped and 'z' stays unread.
TEST(StreamWideStrings, OddLengthReadsAllItsBytesAndKeepsWholeCharacters) {
  TMemoryStream s;
  PutBytes(s, {3, 0, 0, 0, 'a', 0, 'b', 'z'});
  WideString back;
  ReadWideStringFromStream(back, s, 2);
  EXPECT_EQ(back, u"a");
  EXPECT_EQ(s.Position(), 7);
}

// The prefix is read as a signed 32-bit number, so FE FF FF FF is -2. Position 4 in a message
// means the prefix was read and the text failed; position 0 with block size 4 means the prefix
// itself was cut short.
TEST(StreamWideStrings, DamagedLengthsRaiseAndLeaveNoText) {
  struct Case {
    std::vector<Byte> bytes;
    const char* message;
  } cases[] = {
      {{10, 0, 0, 0, 'a', 0, 'b', 0},
       "Cannot read from stream. Position = 4, Stream size = 8, Block size = 10, Bytes Read = 4"
       " - Native error: 11956"},
      {{0xFE, 0xFF, 0xFF, 0xFF, 'a', 0},
       "Cannot read from stream. Position = 4, Stream size = 6, Block size = -2, Bytes Read = 0"
       " - Native error: 11956"},
      {{0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
       "Cannot read from stream. Position = 4, Stream size = 6, Block size = 2147483647, Bytes Read = 2"
       " - Native error: 11956"},
      {{2, 0},
       "Cannot read from stream. Position = 0, Stream size = 2, Block size = 4, Bytes Read = 2"
       " - Native error: 11956"},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    s.Write(c.bytes.data(), static_cast<Integer>(c.bytes.size()));
    s.SetPosition(0);
    WideString back = u"old";
    EXPECT_EQ(RaisedZDRError([&] { ReadWideStringFromStream(back, s, 11956); }, 11956), c.message);
    EXPECT_EQ(back, u"");
  }
}

// The prefix takes 4 of the 7 bytes of room, so 3 of the 6 text bytes fit and the position
// reported is 4.
TEST(StreamWideStrings, ShortWriteRaisesTheCallersCode) {
  TRoomStream s(7);
  EXPECT_EQ(RaisedZDRError([&] { WriteWideStringToStream(u"abc", s, 10147); }, 10147),
            "Cannot write to stream. Position = 4, Stream size = 7, Block size = 6, Bytes Write = 3"
            " - Native error: 10147");
}

TEST(StreamPosition, SeeksOrRaisesWithRequestedOldPositionAndSize) {
  TRoomStream s(5);
  const Byte out[3] = {};
  WriteStreamBuffer(out, 3, s, 1);
  SetStreamPosition(s, 20, 1);
  EXPECT_EQ(s.Position(), 1);
  // Position 5 lies past the 3 bytes written but within the room of 5, so it is accepted; 9 below
  // is not.
  SetStreamPosition(s, 20, 5);
  EXPECT_EQ(s.Position(), 5);
  s.SetPosition(2);
  EXPECT_EQ(RaisedZDRError([&] { SetStreamPosition(s, 10105, 9); }, 10105),
            "Cannot set stream position to 9. Position = 2, Size = 3 - Native error: 10105");
}

TEST(StreamPosition, NegativePositionIsRefusedEvenWhereTheStreamWouldTakeIt) {
  TMemoryStream s;
  PutBytes(s, {1, 2, 3});
  s.SetPosition(1);
  EXPECT_EQ(RaisedZDRError([&] { SetStreamPosition(s, 33, -1); }, 33),
            "Cannot set stream position to -1. Position = 1, Size = 3 - Native error: 00033");
  EXPECT_EQ(s.Position(), 1);
  // A memory stream keeps a position beyond its end; that is no failure.
  SetStreamPosition(s, 33, Int64(1) << 33);
  // The value needs more than 32 bits; cut down to 32 it would come back as 0.
  EXPECT_EQ(s.Position(), Int64(1) << 33);
}

TEST(EngineTempPath, IsTheSystemTemporaryFolderWithItsSeparator) {
  const WideString& path = EngineTempPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), u'/');
  EXPECT_EQ(path, GetTempPathW());
  // Equal addresses show that both calls answer the same stored string, not a fresh copy.
  EXPECT_EQ(&path, &EngineTempPath());
}

}  // namespace
