// The reader of the old single-folder mail store files (".dbx"): a file
// header, an index tree of nodes whose entries point at message-info
// objects, and each message's text as a chain of fixed-size blocks. All
// values are little-endian 32-bit; every position is a file offset.
//
// The file comes from outside, so TDbxFile owns every bounds check: each
// offset and length is checked against the file (and a message-info's
// entries against its object) before it is read, the index is walked
// without recursion with a visited set and a depth cap, and a text block is
// used once in the whole file, so that a damaged file ends with EDbxDamaged
// instead of a crash, a hang or an allocation beyond the file's size. A part
// whose marker differs from its own position is not damage: it is skipped.
#pragma once

#include <unordered_set>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

// A damaged file; the message says what is wrong and where.
VX_DECLARE_EXCEPTION(EDbxDamaged, Exception);

// One message-info object; of its attributes only the text's position is
// used (0: the object has none).
struct Toe5_MessageInfo {
  Cardinal Position = 0;
  Cardinal MessagePosition = 0;
};

class TDbxFile {
public:
  static constexpr Cardinal CountOffset = 0xC4;
  static constexpr Cardinal RootOffset = 0x30;
  static constexpr Cardinal HeaderSize = CountOffset + 4;
  static constexpr Cardinal NodeHeaderSize = 24;
  static constexpr Cardinal NodeEntrySize = 12;
  static constexpr Cardinal InfoHeaderSize = 12;
  static constexpr Cardinal BlockHeaderSize = 16;
  static constexpr Cardinal BlockDataSize = 512;
  // Far deeper than any index a real file holds (a few levels).
  static constexpr Cardinal MaxIndexDepth = 256;

  explicit TDbxFile(AnsiString Bytes, AnsiString Name = AnsiString());

  Int64 Size() const { return static_cast<Int64>(FBytes.size()); }
  const AnsiString& Name() const { return FName; }

  // True when Length bytes from Position lie inside the file.
  bool Holds(Int64 Position, Int64 Length) const;
  // The value at Position; EDbxDamaged when it lies outside the file.
  Cardinal ReadCardinal(Int64 Position) const;
  // Length bytes at Position; EDbxDamaged when they lie outside the file.
  const char* Bytes(Int64 Position, Int64 Length) const;
  // EDbxDamaged for a structure position that is past the end, unaligned,
  // or too close to the end for Length bytes.
  void CheckStructure(Cardinal Position, Int64 Length, const char* What) const;

  Integer MessageCount() const;
  Cardinal RootPosition() const;

  [[noreturn]] void Damaged(const AnsiString& Why) const;

private:
  AnsiString FBytes;
  AnsiString FName;
};

// Walks the index from Node: node B, node A, then the entries (an entry's
// message-info first, then its child node), each node once. A node whose
// marker differs is skipped with its entries. The message-infos go to
// Messages in walk order; one whose marker differs counts in Skipped.
void WalkDbxIndexNode(const TDbxFile& File, Cardinal Node, std::vector<Toe5_MessageInfo>& Messages,
                      Integer& Skipped);

// The message-info object at Position; false when its marker differs.
bool ReadDbxMessageInfo(const TDbxFile& File, Cardinal Position, Toe5_MessageInfo& Info);

// The text of the block chain starting at Position: each block's data up to
// its first zero byte, cut to its used length. A block whose marker differs
// ends the chain. UsedBlocks holds the blocks read so far in the file: a
// block met twice (a loop, or two messages sharing text) is damage.
AnsiString ReadDbxMessageText(const TDbxFile& File, Cardinal Position, std::unordered_set<Cardinal>& UsedBlocks);

struct TDbxMessages {
  std::vector<AnsiString> Texts;  // in walk order, the empty ones left out
  Integer Skipped = 0;            // message-infos without a readable text
};

// Every message text of the file; nothing for a count of 0 or less.
// EDbxDamaged for a damaged file.
TDbxMessages ReadDbxMessages(const TDbxFile& File);
