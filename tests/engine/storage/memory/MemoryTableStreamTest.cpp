/*
 * Pins down the byte layout of a stored in-memory table: a fixed header, then a prelude with the
 * table's name and other details. Streams are built in memory, rewound and read back, because a
 * write leaves the position at the end. Bad headers must raise a specific error code, while the
 * name lookup answers with an empty name and leaves the position alone.
 */
#include "engine/storage/memory/MemoryTableStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/memory/StreamValues.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

class MemoryTableStream : public ::testing::Test {
protected:
  // As a fixture member it outlives the streams created in each test body.
  TZDRMemoryManagerReference Reference;
};

TEST_F(MemoryTableStream, HeaderLayout) {
  TZDRMemoryTableHeader h;
  h.RecordCount = 0x0102030405;
  h.BodySize = 77;
  h.CompressedSize = -3;
  h.Algorithm = 2;
  h.Level = 9;
  Byte b[TZDRMemoryTableHeader::StoredSize];
  // The non-zero fill proves that Store itself writes the zeros at offsets 28 to 35.
  std::memset(b, 0xEE, sizeof b);
  h.Store(b);
  EXPECT_EQ(std::memcmp(b, "ZDS5", 4), 0);
  // Version was not set above, so 5.5 is the default of a new header.
  EXPECT_EQ(GetDouble(b + 4), 5.5);
  EXPECT_EQ(GetInt64(b + 12), 0x0102030405);
  EXPECT_EQ(GetInt64(b + 20), 77);
  for (int i = 28; i < 36; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(GetInt32(b + 36), -3);
  EXPECT_EQ(b[40], 2);
  EXPECT_EQ(b[41], 9);
  // Load returns the -3 as it is; sizes are range-checked in ReadMemoryTableHeader.
  const TZDRMemoryTableHeader back = TZDRMemoryTableHeader::Load(b);
  EXPECT_EQ(back.RecordCount, h.RecordCount);
  EXPECT_EQ(back.CompressedSize, -3);
}

// A header with the given version and compression fields, then Tail bytes.
TZDRMemoryStream& Header(TZDRMemoryStream& s, Double Version, Byte Algorithm = 0, Integer Compressed = 0,
                         Int64 Body = 0, Integer Tail = 0) {
  TZDRMemoryTableHeader h;
  h.Version = Version;
  h.Algorithm = Algorithm;
  h.CompressedSize = Compressed;
  h.BodySize = Body;
  WriteMemoryTableHeader(s, h, 1);
  for (Integer i = 0; i < Tail; ++i) s.WriteBuffer("\0", 1);
  s.SetPosition(0);
  return s;
}

TEST_F(MemoryTableStream, HeaderChecks) {
  struct Case {
    Double Version;
    Byte Algorithm;
    Integer Compressed;
    Int64 Body;
    Integer Code;
  };
  // The 10160 rows all have a compression algorithm set and 10 bytes after the header: algorithm
  // 4, compressed size 0, 11 bytes claimed where 10 follow, an empty body, and a body of 2^31, one
  // more than a signed 32-bit integer holds.
  const Case cases[] = {
      {5.6, 0, 0, 0, 10162},      {0.5, 0, 0, 0, 10443},     {1.005, 0, 0, 0, 10454},   {1.015, 0, 0, 0, 10455},
      {5.5, 4, 10, 10, 10160},    {5.5, 1, 0, 10, 10160},    {5.5, 1, 11, 10, 10160},   {5.5, 1, 10, 0, 10160},
      {5.5, 1, 10, Int64(1) << 31, 10160},
  };
  for (const Case& c : cases) {
    TZDRMemoryStream s;
    RaisedZDRError([&] { ReadMemoryTableHeader(Header(s, c.Version, c.Algorithm, c.Compressed, c.Body, 10), 7); },
                   c.Code);
  }
  TZDRMemoryStream ok;
  // An older version passes, and a compressed size of 10 exactly matches the 10 bytes that follow.
  EXPECT_EQ(ReadMemoryTableHeader(Header(ok, 4.0, 1, 10, 100, 10), 7).Version, 4.0);
  TZDRMemoryStream wrong;
  wrong.WriteBuffer("ZDS4", 4);
  // Offsets 0 to 41 make a full header, so the signature is what fails, not the length.
  wrong.SetSize(42);
  wrong.SetPosition(0);
  const AnsiString m = RaisedZDRError([&] { ReadMemoryTableHeader(wrong, 7); }, 10161);
  EXPECT_NE(m.find("Invalid signature = ZDS4. Should be ZDS5"), AnsiString::npos) << m;
  TZDRMemoryStream shortOne;
  shortOne.WriteBuffer("ZDS5", 4);
  shortOne.SetPosition(0);
  // Too few bytes for a header raise the code the caller passed in, here 7.
  RaisedZDRError([&] { ReadMemoryTableHeader(shortOne, 7); }, 7);
}

TEST_F(MemoryTableStream, PreludeByVersion) {
  TZDRMemoryTablePrelude p;
  p.Name = u"Orders";
  p.CreationDate = 45000.25;
  p.ChangeStamp.ChangeCount = 9;
  p.ChangeStamp.LastOperation = 3;
  p.Comment = u"kept";
  p.SequenceValue = 1234;
  TZDRMemoryStream s;
  WriteMemoryTablePrelude(s, p);
  // Each string takes a 4-byte length plus two bytes per character: 4 + 12 for "Orders", 4 + 8 for
  // "kept". The date takes 8, the change stamp 16 and the sequence value 8.
  EXPECT_EQ(s.Size(), 4 + 12 + 8 + 16 + 4 + 8 + 8);
  s.SetPosition(0);
  TZDRMemoryTablePrelude q;
  ReadMemoryTablePrelude(s, 5.5, q);
  EXPECT_EQ(q.Name, p.Name);
  EXPECT_EQ(q.CreationDate, p.CreationDate);
  EXPECT_EQ(q.ChangeStamp, p.ChangeStamp);
  EXPECT_EQ(q.Comment, p.Comment);
  EXPECT_EQ(q.SequenceValue, 1234);
  EXPECT_EQ(s.Position(), s.Size());

  // Before 5.0 only the name and the sequence value.
  TZDRMemoryStream old;
  WriteWideStringToStream(u"Old", old, 1);
  WriteInt64(old, 55, 1);
  old.SetPosition(0);
  // q still holds the date from the first read too, so the checks below show that the reader
  // resets fields the old format lacks.
  q.Comment = u"stale";
  ReadMemoryTablePrelude(old, 4.0, q);
  EXPECT_EQ(q.Name, u"Old");
  EXPECT_EQ(q.CreationDate, 0);
  EXPECT_TRUE(q.Comment.empty());
  EXPECT_EQ(q.SequenceValue, 55);
}

TEST_F(MemoryTableStream, ReadTableNameKeepsThePosition) {
  TZDRMemoryStream s;
  // Three leading bytes show that the header is looked for at the current position, not at the
  // start.
  s.WriteBuffer("abc", 3);
  WriteMemoryTableHeader(s, TZDRMemoryTableHeader{}, 1);
  WriteWideStringToStream(u"Customers", s, 1);
  s.SetPosition(3);
  EXPECT_EQ(ReadTableName(s), u"Customers");
  EXPECT_EQ(s.Position(), 3);
  s.SetPosition(0);
  // At 0 the stream begins with "abc" instead of the signature, which gives an empty name, not an
  // error.
  EXPECT_EQ(ReadTableName(s), u"");
  EXPECT_EQ(s.Position(), 0);
  // A name whose length runs past the end.
  TZDRMemoryStream cut;
  WriteMemoryTableHeader(cut, TZDRMemoryTableHeader{}, 1);
  WriteInt32(cut, 1000000, 1);
  cut.SetPosition(0);
  EXPECT_EQ(ReadTableName(cut), u"");
  EXPECT_EQ(cut.Position(), 0);
  TZDRMemoryStream empty;
  EXPECT_EQ(ReadTableName(empty), u"");
}

}  // namespace
