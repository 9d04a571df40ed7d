#include "sections/records/KeystrelFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "crypto/PXC_cipher.h"
#include "crypto/SecureFill.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exception.h"
#include "platform/win/FileStream.h"
#include "platform/win/Files.h"
#include "sections/records/FileCiphers.h"
#include "tools/shared/Scramble.h"

namespace {

// ---- settings ----------------------------------------------------------------------

const TKeystrelSettings& BuiltIn() {
  static const TKeystrelSettings settings{"VLMX508317264935", 0x6B2D};
  return settings;
}

std::mutex SettingsLock;

TKeystrelSettings& Current() {
  static TKeystrelSettings settings = BuiltIn();
  return settings;
}

// ---- layout ------------------------------------------------------------------------

constexpr char kSignature[] = "Plix - PX.PFile v1.1 - ";
constexpr Integer kSignatureSize = 23;
constexpr Integer kMinimumSize = 159;
constexpr Integer kPasswordField = 27;   // string[128]
constexpr Integer kCheckBlock = 156;
constexpr Integer kFirstBlock = 192;
constexpr Integer kFolderHeaderSize = 132;
constexpr Integer kEntrySize = 3320;
constexpr Integer kLongestText = 30000;  // texts of this length or more are left empty
constexpr Integer kRC4 = 7;
// The last day a date can name (31 December 9999).
constexpr TDateTime kLastDate = 2958465.0;

constexpr char kPrompt[] = "Enter the Keystrel Data File Password";
constexpr char kWrongPassword[] = "The password you entered was incorrect.";

double ReadDouble(const Byte* Bytes) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | Bytes[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A stored date, or 0 for none: only values above 1.0 are dates, and a value
// no calendar holds (a damaged file's) is none either.
TDateTime ReadDate(const Byte* Bytes) {
  const double value = ReadDouble(Bytes);
  return std::isfinite(value) && value > 1.0 && value <= kLastDate + 1 ? value : 0;
}

AnsiString ReadShortString(const Byte* Field, Integer Capacity) {
  const Integer length = std::min<Integer>(Field[0], Capacity);
  return AnsiString(reinterpret_cast<const char*>(Field + 1), static_cast<std::size_t>(length));
}

WideString ReadText(const Byte* Field, Integer Capacity) {
  return SystemAnsiToWide(ReadShortString(Field, Capacity));
}

class TDamaged {
public:
  explicit TDamaged(const AnsiString& FileName) : FFileName(FileName) {}
  [[noreturn]] void Raise(const char* What) const {
    throw EReadError("The Keystrel file \"" + FFileName + "\" is damaged: " + What);
  }

private:
  const AnsiString& FFileName;
};

// The entries of a folder block, one after the other to the end of the N
// bytes; those read before a fault stay in Entries.
void ReadEntries(const TBytes& Data, std::vector<TKeystrelEntry>& Entries, const TDamaged& Damaged) {
  std::size_t at = 0;
  const std::size_t size = Data.size();
  // A text's length and its bytes; a length beyond the bytes left is a fault.
  auto text = [&](WideString& Text) {
    if (size - at < 4) Damaged.Raise("an entry ends before its texts.");
    const Integer length = ReadFileInteger(&Data[at]);
    at += 4;
    if (length <= 0) return;
    if (static_cast<std::size_t>(length) > size - at) Damaged.Raise("a text runs past its folder block.");
    if (length < kLongestText)
      Text = SystemAnsiToWide(AnsiString(reinterpret_cast<const char*>(&Data[at]), static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
  };
  while (at < size) {
    if (size - at < kEntrySize) Damaged.Raise("an entry is cut short.");
    const Byte* e = &Data[at];
    TKeystrelEntry& entry = Entries.emplace_back();
    entry.ItemType = ReadFileInteger(e + 8);
    entry.Name = ReadText(e + 12, 255);
    entry.UserName = ReadText(e + 397, 255);
    entry.Password = ReadText(e + 653, 255);
    entry.Password2 = ReadText(e + 909, 255);
    entry.CreationDate = ReadDate(e + 1168);
    entry.ExpiryDate = ReadDate(e + 1176);
    WideString* fields[] = {&entry.Field01, &entry.Field02, &entry.Field03, &entry.Field04, &entry.Field05};
    for (int i = 0; i < 5; ++i) *fields[i] = ReadText(e + 1188 + 256 * i, 255);
    Integer* flags[] = {&entry.flag1, &entry.flag2, &entry.flag3, &entry.flag4, &entry.flag5};
    for (int i = 0; i < 5; ++i) *flags[i] = ReadFileInteger(e + 3300 + 4 * i);
    at += kEntrySize;
    text(entry.Notes);
    text(entry.Comments);
  }
}

// The parent of a new folder of Level (see the header's placement rules);
// Depths holds each placed folder's depth, the top folder's being 1.
Integer PlaceFolder(const std::vector<Integer>& Parents, const std::vector<Integer>& Depths, Integer Current,
                    Integer Level) {
  if (Current < 0) return -1;
  const Int64 level = Level;
  auto depth = [&](Integer folder) -> Int64 { return folder < 0 ? 1 : Depths[folder]; };
  auto parent = [&](Integer folder) { return folder < 0 ? -1 : Parents[folder]; };
  if (level + 1 == depth(Current)) return parent(Current);
  // A level deeper than the current folder's, by one or by more, is a child:
  // the file names no other place for it.
  if (level >= depth(Current)) return Current;
  Integer ancestor = parent(Current);
  while (ancestor >= 0 && level + 1 < depth(ancestor)) ancestor = parent(ancestor);
  return parent(ancestor);  // the top folder has no parent above it in the vault
}

}  // namespace

TKeystrelSettings DefaultKeystrelSettings() { return BuiltIn(); }

TKeystrelSettings GetKeystrelSettings() {
  std::lock_guard<std::mutex> guard(SettingsLock);
  return Current();
}

void SetKeystrelSettings(const TKeystrelSettings& Settings) {
  std::lock_guard<std::mutex> guard(SettingsLock);
  Current() = Settings;
}

bool ReadKeystrelFile(const AnsiString& FileName, TKeystrelFile& File, TKeystrelPrompts& Prompts) {
  File.Folders.clear();
  if (!FileExists(FileName)) return false;
  TFileStream in(FileName, fmOpenRead | fmShareDenyWrite);
  const Int64 size = in.Size();
  if (size < kMinimumSize) return false;
  Byte head[kFirstBlock];
  TZeroOnExit wipeHead(head, sizeof head);
  // A header cut before its last field is not a file to ask a password for.
  if (in.Read(head, kFirstBlock) != kFirstBlock) return false;
  if (std::memcmp(head, kSignature, kSignatureSize) != 0) return false;
  const Integer number = ReadFileInteger(head + kSignatureSize);
  if (number < 1 || number > 9 || number == kRC4) return false;

  TKeystrelSettings settings = GetKeystrelSettings();
  const TWipedText keyString(std::move(settings.KeyString));
  {
    const Byte length = head[kPasswordField];
    const TWipedText stored(length < 128 ? ReadShortString(head + kPasswordField, 128) : AnsiString());
    const bool hasPassword = !stored.Text().empty() && !UnscrambleText(stored.Text(), settings.ScramblerKey).empty();
    if (hasPassword) {
      AnsiString typed;
      const bool confirmed = Prompts.PromptFilePassword(typed, kPrompt, FileName);
      const TWipedText typedText(std::move(typed));
      if (!confirmed) return false;
      const TWipedText scrambled(ScrambleText(typedText.Text(), settings.ScramblerKey, -1));
      if (scrambled.Text() != stored.Text()) {
        Prompts.ShowError(kWrongPassword);
        return false;
      }
    }
  }

  std::unique_ptr<TPXC_cipher> cipher = CreateFileCipher(number);
  auto* block = dynamic_cast<TPXC_blockcipher*>(cipher.get());
  Byte check[CheckBlockSize];
  TZeroOnExit wipeCheck(check, sizeof check);
  KeyCipherFromText(*cipher, keyString.Text(), check);
  if (std::memcmp(check, head + kCheckBlock, CheckBlockSize) != 0) return false;  // the cipher wipes as it goes

  const TDamaged damaged(FileName);
  std::vector<Integer> parents, depths;
  Integer current = -1;
  Int64 at = kFirstBlock;
  Byte header[kFolderHeaderSize + 4];
  TZeroOnExit wipeHeader(header, sizeof header);
  while (at < size) {
    if (size - at < static_cast<Int64>(sizeof header)) damaged.Raise("a folder block is cut short.");
    in.ReadBuffer(header, sizeof header);
    at += sizeof header;
    block->DecryptCBC(header, header, kFolderHeaderSize);
    const Integer count = ReadFileInteger(header + kFolderHeaderSize);
    if (count > size - at) damaged.Raise("a folder's entries run past the end of the file.");
    TBytes data;
    if (count > 0) {
      data.assign(static_cast<std::size_t>(count), 0);
      in.ReadBuffer(data.data(), count);
      at += count;
      block->DecryptCBC(data.data(), data.data(), static_cast<Cardinal>(count));
    }
    TZeroOnExit wipeData(data.data(), data.size());

    TKeystrelFolder& folder = File.Folders.emplace_back();
    folder.Name = ReadText(header + 12, 83);
    folder.Level = ReadFileInteger(header + 96);
    folder.Parent = PlaceFolder(parents, depths, current, folder.Level);
    parents.push_back(folder.Parent);
    depths.push_back((folder.Parent < 0 ? 1 : depths[folder.Parent]) + 1);
    current = static_cast<Integer>(File.Folders.size()) - 1;
    ReadEntries(data, folder.Entries, damaged);
  }
  cipher->Wipe();
  return true;
}
