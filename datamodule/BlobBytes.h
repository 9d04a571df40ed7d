// The bytes of a BLOB column of the current row, read and written through a
// stream, so that zero bytes survive on both back ends (a server's text
// reading ends at the first zero). Rows is a TPlixDBQuery or a
// TPlixDBTable.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

// Empty for a NULL value or a missing column.
template <class TRows>
AnsiString ReadBlobBytes(TRows& Rows, const AnsiString& Name) {
  std::unique_ptr<TStream> stream = Rows.CreateBlobStream(Name, TRows::bsRead);
  if (!stream || stream->GetSize() <= 0) return AnsiString();
  AnsiString bytes(static_cast<size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return bytes;
}

// Into the row being edited or appended.
template <class TTable>
void WriteBlobBytes(TTable& Table, const AnsiString& Name, const AnsiString& Bytes) {
  if (std::unique_ptr<TStream> stream = Table.CreateBlobStream(Name, TTable::bsWrite)) {
    // Emptied first: an engine stream that is given nothing would keep the
    // old value.
    stream->SetSize(0);
    if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    // A server table takes the value from the stream; the engine stores it
    // when the stream is freed.
    Table.LoadBlobFromStream(Name, stream.get());
  }
}

// The positive folder ids of a FolderSettings value (signed 32-bit
// little-endian values) in stored order, followed by -1; a value of 3 bytes
// or less grants nothing.
inline std::vector<Integer> GrantedFoldersOf(const AnsiString& Bytes) {
  std::vector<Integer> folders;
  folders.reserve(500);
  for (size_t at = 0; at + 4 <= Bytes.size(); at += 4) {
    Cardinal bits = 0;
    for (size_t i = 0; i < 4; ++i) bits |= static_cast<Cardinal>(static_cast<Byte>(Bytes[at + i])) << (8 * i);
    const auto id = static_cast<Integer>(bits);
    if (id > 0) folders.push_back(id);
  }
  folders.push_back(-1);
  return folders;
}
