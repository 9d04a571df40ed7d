/*
 * Checks a BLOB stream that wraps a compressed stream over a memory stream. With access 1 it
 * refuses writes and resizing but still seeks and reads; with 0 or 2 it passes both on to the
 * compressed stream.
 */
#include "engine/storage/table/LocalBLOBStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundations/CompressedBlobStream.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// A stream over a new BLOB holding Content.
std::unique_ptr<TZDRLocalBLOBStream> Make(Byte Access, const std::string& Content) {
  auto inner = std::make_unique<TZDRMemoryStream>();
  TZDRBLOBStreamDescriptor d;
  d.BlockSize = 64;
  d.Algorithm = 1;
  d.Level = 6;
  auto compressed = std::make_unique<TZDRCompressedBLOBStream>(*inner, d, true, false);
  compressed->WriteBuffer(Content.data(), static_cast<Int64>(Content.size()));
  // Both streams are handed over together. Moving the unique_ptr does not move the memory stream
  // itself, so a reference that the compressed stream keeps to it stays valid.
  return std::make_unique<TZDRLocalBLOBStream>(std::move(compressed), std::move(inner), 2, Access, nullptr);
}

TEST(LocalBLOBStream, AReadOnlyStreamRefusesChangesAndStillReads) {
  auto s = Make(1, std::string(200, 'q') + "end");
  RaisedZDRError([&] { s->Write("x", 1); }, 10115);
  RaisedZDRError([&] { s->SetSize(10); }, 10116);
  EXPECT_EQ(s->Size(), 203);
  // 200 + 3 bytes make 203, so 3 back from the end is 200.
  EXPECT_EQ(s->Seek(-3, soFromEnd), 200);
  char tail[3];
  EXPECT_EQ(s->Read(tail, 3), 3);
  EXPECT_EQ(std::string(tail, 3), "end");
  EXPECT_EQ(s->FieldNo, 2);
  EXPECT_TRUE(s->ReadOnly());
}

TEST(LocalBLOBStream, WritesAndSizesGoToTheCompressedStream) {
  for (Byte access : {Byte(0), Byte(2)}) {
    auto s = Make(access, "abc");
    s->Seek(0, soFromEnd);
    EXPECT_EQ(s->Write("def", 3), 3);
    EXPECT_EQ(s->CompressedStream().UncompressedSize(), 6);
    s->SetSize(2);
    EXPECT_EQ(s->Size(), 2);
    EXPECT_FALSE(s->Modified) << "the dataset's stream sets it, not this one";
  }
}

}  // namespace
