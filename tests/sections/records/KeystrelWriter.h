// A writer of password files in the reader's format, for the tests: it makes
// them with the cipher library's own calls (the data key's check block, then
// each folder header and each entry block enciphered in a CBC call of its
// own, the chaining value running on), and writes whatever a test asks for,
// damaged lengths included.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "crypto/PXC_cipher.h"
#include "crypto/PXC_sha1.h"
#include "platform/rtl/CodePages.h"
#include "sections/records/FileCiphers.h"
#include "sections/records/KeystrelFile.h"
#include "tools/shared/Scramble.h"

struct TFixtureEntry {
  Integer ItemType = 0;
  AnsiString Name, UserName, Password, Password2;
  double CreationDate = 0, ExpiryDate = 0;
  AnsiString Fields[5];
  Integer Flags[5] = {};
  AnsiString Notes, Comments;
  // The lengths written before the texts, when not the texts' own.
  std::optional<Integer> NotesLength, CommentsLength;
};

struct TFixtureFolder {
  AnsiString Name;
  Integer Level = 1;
  std::vector<TFixtureEntry> Entries;
  std::optional<Integer> Count;  // the byte count written, when not the entries' own
};

struct TFixture {
  Integer Number = 3;
  AnsiString Password;                    // stored scrambled; empty for none
  std::optional<Byte> PasswordLengthByte; // written instead of the password's length
  TKeystrelSettings Settings;
  std::vector<TFixtureFolder> Folders;
};

struct TWrittenFixture {
  AnsiString Bytes;
  std::vector<std::size_t> BlockEnds;  // where each folder block ends
};

namespace keystrel_writer {

inline void PutInteger(AnsiString& out, std::size_t at, Integer value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(static_cast<Cardinal>(value) >> (8 * i));
}

inline void PutString(AnsiString& out, std::size_t at, const AnsiString& text, std::size_t capacity) {
  const std::size_t n = std::min(text.size(), capacity);
  out[at] = static_cast<char>(n);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

inline AnsiString Noise(std::size_t size, std::mt19937& random) {
  AnsiString bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

inline AnsiString EntryBytes(const TFixtureEntry& e, std::mt19937& random) {
  AnsiString out = Noise(3320, random);  // what the reader skips is never zero by chance
  PutInteger(out, 8, e.ItemType);
  PutString(out, 12, e.Name, 255);
  PutString(out, 268, "a text the reader never reads", 128);
  PutString(out, 397, e.UserName, 255);
  PutString(out, 653, e.Password, 255);
  PutString(out, 909, e.Password2, 255);
  for (const auto& [at, value] : {std::pair{1168, e.CreationDate}, std::pair{1176, e.ExpiryDate}})
    std::memcpy(out.data() + at, &value, 8);  // little-endian, as the machine is
  for (int i = 0; i < 5; ++i) PutString(out, 1188 + 256 * static_cast<std::size_t>(i), e.Fields[i], 255);
  for (int i = 0; i < 5; ++i) PutInteger(out, 3300 + 4 * static_cast<std::size_t>(i), e.Flags[i]);
  for (const auto& [text, length] : {std::pair{&e.Notes, e.NotesLength}, std::pair{&e.Comments, e.CommentsLength}}) {
    AnsiString field(4, '\0');
    PutInteger(field, 0, length.value_or(static_cast<Integer>(text->size())));
    out += field + *text;
  }
  return out;
}

}  // namespace keystrel_writer

inline TWrittenFixture WriteKeystrel(const TFixture& f, unsigned fillerSeed = 1) {
  using namespace keystrel_writer;
  std::mt19937 random(fillerSeed);
  TWrittenFixture written;
  AnsiString& out = written.Bytes;
  out = "Plix - PX.PFile v1.1 - " + Noise(192 - 23, random);
  PutInteger(out, 23, f.Number);
  const AnsiString scrambled = ScrambleText(f.Password, f.Settings.ScramblerKey, -1);
  PutString(out, 27, scrambled, 128);
  if (f.PasswordLengthByte) out[27] = static_cast<char>(*f.PasswordLengthByte);

  std::unique_ptr<TPXC_cipher> cipher = CreateFileCipher(f.Number);
  if (cipher == nullptr) cipher = CreateFileCipher(3);  // a number the reader refuses: any key will do
  Byte key[32];
  std::fill(std::begin(key), std::end(key), Byte{0xFF});
  TPXC_sha1 sha;
  sha.Init();
  sha.UpdateString(f.Settings.KeyString);
  sha.Final(key);
  cipher->Init(key, 32, static_cast<Cardinal>(std::min<Integer>(256, cipher->MaxKeySize())));
  auto* block = dynamic_cast<TPXC_blockcipher*>(cipher.get());
  auto encipher = [&](AnsiString& bytes) {
    if (block != nullptr)
      block->EncryptCBC(bytes.data(), bytes.data(), static_cast<Cardinal>(bytes.size()));
    else
      cipher->Encrypt(bytes.data(), bytes.data(), static_cast<Cardinal>(bytes.size()));
  };
  AnsiString check(reinterpret_cast<const char*>(key), 32);
  encipher(check);
  cipher->Reset();
  out.replace(156, 32, check);

  for (const TFixtureFolder& folder : f.Folders) {
    AnsiString header = Noise(132, random);
    PutString(header, 12, folder.Name, 83);
    PutInteger(header, 96, folder.Level);
    encipher(header);
    AnsiString data;
    for (const TFixtureEntry& entry : folder.Entries) data += EntryBytes(entry, random);
    AnsiString count(4, '\0');
    PutInteger(count, 0, folder.Count.value_or(static_cast<Integer>(data.size())));
    encipher(data);
    out += header + count + data;
    written.BlockEnds.push_back(out.size());
  }
  return written;
}

// What the reader should make of a fixture whose levels are placed as given.
inline TKeystrelEntry ExpectedEntry(const TFixtureEntry& e) {
  auto wide = [](const AnsiString& text) { return SystemAnsiToWide(text.substr(0, 255)); };
  auto date = [](double value) { return value > 1.0 && value <= 2958466.0 ? value : 0.0; };
  auto text = [](const AnsiString& text, std::optional<Integer> length) {
    const Integer n = length.value_or(static_cast<Integer>(text.size()));
    return n > 0 && n < 30000 ? SystemAnsiToWide(text) : WideString();
  };
  TKeystrelEntry x;
  x.ItemType = e.ItemType;
  x.Name = wide(e.Name);
  x.UserName = wide(e.UserName);
  x.Password = wide(e.Password);
  x.Password2 = wide(e.Password2);
  x.CreationDate = date(e.CreationDate);
  x.ExpiryDate = date(e.ExpiryDate);
  WideString* fields[] = {&x.Field01, &x.Field02, &x.Field03, &x.Field04, &x.Field05};
  for (int i = 0; i < 5; ++i) *fields[i] = wide(e.Fields[i]);
  Integer* flags[] = {&x.flag1, &x.flag2, &x.flag3, &x.flag4, &x.flag5};
  for (int i = 0; i < 5; ++i) *flags[i] = e.Flags[i];
  x.Notes = text(e.Notes, e.NotesLength);
  x.Comments = text(e.Comments, e.CommentsLength);
  return x;
}
