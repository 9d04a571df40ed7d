// Writes ".wvb" bookmark files for the tests, byte by byte as the reader's
// header describes them, and notes where each folder's block ends.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sections/records/WaveliskFile.h"
#include "tools/shared/Scramble.h"

// Builds a bookmark file in memory: the constructor writes the file's head, then a call of Folder
// for each folder appends a header, the length of its data and its entries. Entry lays one
// bookmark out as a record of fixed size followed by parts that carry their own lengths. Bytes
// grows in call order and can be saved whole or cut short to make a damaged file.
struct TWvwEntry {
  std::string URL, Title, Email, Keywords, User, Reference, Password, Other1, Other2;
  double Added = 0, Visited = 0, Checked = 0;
  int32_t Flag1 = 0, Rating = 0, Visits = 0, Flag4 = 0, Colour = 0, Status = 0;
  // Below 0: no comment length at all (the entry ends with its record).
  int32_t CommentLength = 0;
  // CommentLength is written as given and not taken from this text, so a caller that wants a sound
  // entry sets both.
  std::string Comment;
  std::string Thumbnail;
  std::string Extra1, Extra2;
  bool RecordOnly = false;  // nothing after the record
};

struct TWvwFolder {
  std::string Name;
  int32_t Level = 1;
  std::vector<TWvwEntry> Entries;
};

class TWvwWriter {
public:
  std::string Bytes;
  // The end offset of each folder block, in file order.
  std::vector<size_t> FolderEnds;

  // The password is stored scrambled behind a length byte in a field of 129 bytes, so its
  // scrambled form must fit in 128.
  explicit TWvwWriter(const std::string& Password = std::string(), uint16_t Key = GetWaveliskScramblerKey()) {
    Bytes.assign(WaveliskSignature, 23);
    std::string field(129, '\0');
    const std::string scrambled = ScrambleText(Password, Key, -1);
    field[0] = static_cast<char>(scrambled.size());
    std::memcpy(field.data() + 1, scrambled.data(), scrambled.size());
    Bytes += field;
    Int(Bytes, 0x1234);
  }
  static void Int(std::string& To, int32_t Value) {
    // The lowest byte goes first, and the unsigned cast makes negative values shift cleanly:
    // 0x1234 gives 34 12 00 00, -1 gives four FF bytes.
    for (int i = 0; i < 4; ++i) To += static_cast<char>((static_cast<uint32_t>(Value) >> (8 * i)) & 0xFF);
  }
  // Size includes the length byte, so a field of 65 holds 64 characters and the copy cannot run
  // into the next field.
  static void Short(std::string& Record, size_t At, size_t Size, const std::string& Text) {
    Record[At] = static_cast<char>(Text.size());
    std::memcpy(Record.data() + At + 1, Text.data(), std::min(Text.size(), Size - 1));
  }
  static void Date(std::string& Record, size_t At, double Value) { std::memcpy(Record.data() + At, &Value, 8); }
  static void IntAt(std::string& Record, size_t At, int32_t Value) {
    std::string four;
    Int(four, Value);
    std::memcpy(Record.data() + At, four.data(), 4);
  }
  // The offsets follow from the field sizes: 8 + 256 = 264, 264 + 256 = 520. Bytes that no field
  // covers, such as 1083 before Status, stay zero.
  static std::string Entry(const TWvwEntry& E) {
    std::string r(1128, '\0');
    Short(r, 8, 256, E.URL);
    Short(r, 264, 256, E.Title);
    Date(r, 520, E.Added);
    Date(r, 528, E.Visited);
    Date(r, 536, E.Checked);
    IntAt(r, 544, E.Flag1);
    IntAt(r, 548, E.Rating);
    IntAt(r, 552, E.Visits);
    IntAt(r, 556, E.Flag4);
    IntAt(r, 560, E.Colour);
    Short(r, 564, 129, E.Email);
    Short(r, 693, 65, E.Keywords);
    Short(r, 758, 65, E.User);
    Short(r, 823, 65, E.Reference);
    Short(r, 888, 65, E.Password);
    Short(r, 953, 65, E.Other1);
    Short(r, 1018, 65, E.Other2);
    IntAt(r, 1084, E.Status);
    if (E.RecordOnly) return r;
    Int(r, E.CommentLength);
    r += E.Comment;
    Int(r, static_cast<int32_t>(E.Thumbnail.size()));
    r += E.Thumbnail;
    Int(r, static_cast<int32_t>(E.Extra1.size()));
    r += E.Extra1;
    Int(r, static_cast<int32_t>(E.Extra2.size()));
    r += E.Extra2;
    return r;
  }
  void Folder(const TWvwFolder& F) {
    std::string header(132, '\0');
    Short(header, 12, 84, F.Name);
    IntAt(header, 96, F.Level);
    Bytes += header;
    std::string data;
    for (const TWvwEntry& e : F.Entries) data += Entry(e);
    // The length covers the entries but not the header. An entry with empty texts adds 1128 + 4 *
    // 4 = 1144, a folder without entries 0.
    Int(Bytes, static_cast<int32_t>(data.size()));
    Bytes += data;
    FolderEnds.push_back(Bytes.size());
  }
};
