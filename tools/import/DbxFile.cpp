// The ".dbx" reader: the index walk, the message-info objects and the text
// chains, every read checked against the file first.
#include "tools/import/DbxFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/rtl/Format.h"

// Extracts the message texts from a mail store held in memory. ReadDbxMessages starts at the root
// position in the header, WalkDbxIndexNode collects the message infos from the index tree, and
// ReadDbxMessageText joins each message's chain of blocks. Nodes, infos and blocks each begin with
// their own offset: a mismatch only passes over that object or ends that chain, while an
// impossible offset or length throws EDbxDamaged and ends the whole read. Sets of visited
// positions keep circular links from looping.
TDbxFile::TDbxFile(AnsiString Bytes, AnsiString Name) : FBytes(std::move(Bytes)), FName(std::move(Name)) {}

// Compares with Size() - Position instead of adding, so that a huge Length cannot overflow. In a
// file of 100 bytes, 4 bytes at 96 fit and 5 do not.
bool TDbxFile::Holds(Int64 Position, Int64 Length) const {
  return Position >= 0 && Length >= 0 && Position <= Size() && Length <= Size() - Position;
}

// Always throws, so the checks that call it need no return of their own.
void TDbxFile::Damaged(const AnsiString& Why) const { throw EDbxDamaged(Why); }

// The pointer leads into FBytes and is valid only as long as the file object.
const char* TDbxFile::Bytes(Int64 Position, Int64 Length) const {
  if (!Holds(Position, Length))
    Damaged(Format("%d bytes at offset %d lie outside the file of %d bytes",
                   {Length, Position, Size()}));
  return FBytes.data() + Position;
}

Cardinal TDbxFile::ReadCardinal(Int64 Position) const {
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes(Position, 4));
  // Puts the value together from its lowest byte up, independent of the machine's byte order and
  // alignment: bytes 10 02 00 00 (hex) give 0x210, or 528.
  return static_cast<Cardinal>(p[0]) | static_cast<Cardinal>(p[1]) << 8 | static_cast<Cardinal>(p[2]) << 16 |
         static_cast<Cardinal>(p[3]) << 24;
}

void TDbxFile::CheckStructure(Cardinal Position, Int64 Length, const char* What) const {
  if (Position % 4 != 0) Damaged(Format("the %s at offset %d is not aligned", {What, static_cast<Int64>(Position)}));
  if (!Holds(Position, Length))
    Damaged(Format("the %s at offset %d lies outside the file of %d bytes", {What, static_cast<Int64>(Position), Size()}));
}

Integer TDbxFile::MessageCount() const {
  if (Size() < HeaderSize) Damaged(Format("the file header needs %d bytes, the file has %d", {static_cast<Int64>(HeaderSize), Size()}));
  return static_cast<Integer>(ReadCardinal(CountOffset));
}

Cardinal TDbxFile::RootPosition() const {
  if (Size() < HeaderSize) Damaged(Format("the file header needs %d bytes, the file has %d", {static_cast<Int64>(HeaderSize), Size()}));
  return ReadCardinal(RootOffset);
}

// False means the object does not carry its own offset, and Info is then untouched. Lengths or
// entries that do not fit throw instead.
bool ReadDbxMessageInfo(const TDbxFile& File, Cardinal Position, Toe5_MessageInfo& Info) {
  File.CheckStructure(Position, TDbxFile::InfoHeaderSize, "message-info object");
  if (File.ReadCardinal(Position) != Position) return false;
  const Int64 length = File.ReadCardinal(Position + 4);
  const Int64 entries = static_cast<unsigned char>(*File.Bytes(Position + 10, 1));
  const Int64 table = static_cast<Int64>(Position) + TDbxFile::InfoHeaderSize;
  if (!File.Holds(table, length))
    File.Damaged(Format("the message-info object at offset %d claims %d bytes beyond the file's end",
                        {static_cast<Int64>(Position), length}));
  // Each entry takes 4 bytes of the claimed length, so 3 entries need at least 12; the rest is the
  // data area.
  if (entries * 4 > length)
    File.Damaged(Format("the message-info object at offset %d holds %d entries in %d bytes",
                        {static_cast<Int64>(Position), entries, length}));
  const Int64 data = table + entries * 4;
  const Int64 dataLength = length - entries * 4;
  Info = Toe5_MessageInfo();
  Info.Position = Position;
  for (Int64 i = 0; i < entries; ++i) {
    const Cardinal entry = File.ReadCardinal(table + i * 4);
    // The low byte is the attribute and the upper 24 bits its value: 0x00001004 is attribute 0x04
    // with value 16.
    const Cardinal attribute = entry & 0xFF;
    const Cardinal value = entry >> 8;
    if (attribute == 0x84) {
      Info.MessagePosition = value;
    } else if (attribute == 0x04) {
      if (static_cast<Int64>(value) + 4 > dataLength)
        File.Damaged(Format("an entry of the message-info object at offset %d points past its data",
                            {static_cast<Int64>(Position)}));
      // For 0x04 the value is an offset into the data area, where the position is stored; for 0x84
      // the value is the position itself.
      Info.MessagePosition = File.ReadCardinal(data + value);
    }
  }
  return true;
}

// Visits node B, then node A, then each entry's message followed by its child node; Messages keeps
// that order.
void WalkDbxIndexNode(const TDbxFile& File, Cardinal Node, std::vector<Toe5_MessageInfo>& Messages,
                      Integer& Skipped) {
  // One frame per node being walked: the stack stands for the recursion the
  // tree asks for, so that its depth is ours to limit.
  struct TFrame {
    Cardinal Position;
    Cardinal NodeA = 0;
    Cardinal NodeB = 0;
    Cardinal Entries = 0;
    Cardinal Next = 0;  // 0 node B, 1 node A, then 2 + the next entry
  };
  std::unordered_set<Cardinal> visited;
  std::unordered_set<Cardinal> infos;
  std::vector<TFrame> stack;
  auto enter = [&](Cardinal Position) {
    if (stack.size() >= TDbxFile::MaxIndexDepth)
      File.Damaged(Format("the message index is deeper than %d nodes", {static_cast<Int64>(TDbxFile::MaxIndexDepth)}));
    File.CheckStructure(Position, TDbxFile::NodeHeaderSize, "index node");
    // Marked before the offset test, so that a node failing it is not tried again through another
    // link.
    visited.insert(Position);
    if (File.ReadCardinal(Position) != Position) return;  // skipped with its entries
    TFrame frame{Position};
    frame.NodeA = File.ReadCardinal(Position + 8);
    frame.NodeB = File.ReadCardinal(Position + 12);
    // The count sits in the upper 24 bits: 0x00000300 means 3 entries.
    frame.Entries = File.ReadCardinal(Position + 16) >> 8;
    // Checking the whole entry table here covers the entry reads in the loop below.
    if (!File.Holds(static_cast<Int64>(Position) + TDbxFile::NodeHeaderSize,
                    static_cast<Int64>(frame.Entries) * TDbxFile::NodeEntrySize))
      File.Damaged(Format("the index node at offset %d claims %d entries beyond the file's end",
                          {static_cast<Int64>(Position), static_cast<Int64>(frame.Entries)}));
    stack.push_back(frame);
  };
  auto walkable = [&](Cardinal Position) { return Position > 0 && visited.count(Position) == 0; };

  if (Node == 0) return;
  enter(Node);
  while (!stack.empty()) {
    TFrame& top = stack.back();
    // Next moves on before any enter call, because enter may move the stack and leave top
    // dangling; the frame later resumes at its following step.
    const Cardinal step = top.Next++;
    if (step == 0) {
      if (walkable(top.NodeB)) enter(top.NodeB);
      continue;
    }
    if (step == 1) {
      if (walkable(top.NodeA)) enter(top.NodeA);
      continue;
    }
    const Cardinal entry = step - 2;
    // Steps from 2 on stand for entries, so a node with 3 entries is popped at step 5.
    if (entry >= top.Entries) {
      stack.pop_back();
      continue;
    }
    const Int64 at = static_cast<Int64>(top.Position) + TDbxFile::NodeHeaderSize +
                     static_cast<Int64>(entry) * TDbxFile::NodeEntrySize;
    const Cardinal info = File.ReadCardinal(at);
    const Cardinal child = File.ReadCardinal(at + 4);
    // An info listed twice is read once, and the repeat does not count as skipped.
    if (info > 0 && infos.insert(info).second) {
      Toe5_MessageInfo read;
      if (ReadDbxMessageInfo(File, info, read))
        Messages.push_back(read);
      else
        ++Skipped;
    }
    if (walkable(child)) enter(child);  // may move the stack: top is not used after this
  }
}

// UsedBlocks is shared by all messages of one read, so a block reached again, by a circular chain
// or from another message, throws.
AnsiString ReadDbxMessageText(const TDbxFile& File, Cardinal Position, std::unordered_set<Cardinal>& UsedBlocks) {
  AnsiString text;
  for (Cardinal block = Position; block != 0;) {
    File.CheckStructure(block, TDbxFile::BlockHeaderSize + TDbxFile::BlockDataSize, "text block");
    if (!UsedBlocks.insert(block).second)
      File.Damaged(Format("the text block at offset %d is used twice", {static_cast<Int64>(block)}));
    // A block without its own offset ends the chain; the text gathered so far is kept.
    if (File.ReadCardinal(block) != block) break;
    const Cardinal used = File.ReadCardinal(block + 8);
    if (used > TDbxFile::BlockDataSize)
      File.Damaged(Format("the text block at offset %d claims %d used bytes", {static_cast<Int64>(block), static_cast<Int64>(used)}));
    const Cardinal next = File.ReadCardinal(block + 12);
    const char* data = File.Bytes(static_cast<Int64>(block) + TDbxFile::BlockHeaderSize, TDbxFile::BlockDataSize);
    // Text stops at the first zero byte: with 100 used bytes and a zero at 40, 40 are appended.
    // The chain still goes on to the next block.
    const void* zero = std::memchr(data, 0, used);
    text.append(data, zero != nullptr ? static_cast<const char*>(zero) - data : used);
    block = next;
  }
  return text;
}

TDbxMessages ReadDbxMessages(const TDbxFile& File) {
  TDbxMessages result;
  // The stored count only tells an empty file from a filled one; the number of messages comes from
  // the walk.
  if (File.MessageCount() <= 0) return result;
  std::vector<Toe5_MessageInfo> infos;
  WalkDbxIndexNode(File, File.RootPosition(), infos, result.Skipped);
  std::unordered_set<Cardinal> used;
  for (const Toe5_MessageInfo& info : infos) {
    AnsiString text = info.MessagePosition > 0 ? ReadDbxMessageText(File, info.MessagePosition, used) : AnsiString();
    // Infos without a message position land here too, so Skipped covers them, empty texts and the
    // infos the walk passed over.
    if (text.empty())
      ++result.Skipped;
    else
      result.Texts.push_back(std::move(text));
  }
  return result;
}
