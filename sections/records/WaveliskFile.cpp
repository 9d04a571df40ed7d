/*
 * Parses a bookmark file held in memory into a flat list of folders with their entries. Size and
 * signature are checked first, then the password, and then the folder blocks are read one after
 * the other. Each folder's bytes get a reader of their own, so a damaged entry cannot read into
 * the next folder. The length checks throw TWvDamaged, which ReadWaveliskBytes catches and turns
 * into an error text, while the folders read so far stay in the list.
 */
#include "sections/records/WaveliskFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/FilePaths.h"
#include "platform/win/Files.h"
#include "sections/records/KeystrelFile.h"
#include "tools/shared/Scramble.h"

namespace {

// This port's own value; the earlier product's comes from the settings.
constexpr Word WvBuiltInKey = 0x5A17;
std::atomic<Word> WvKey{WvBuiltInKey};

constexpr Integer WvSignatureSize = 23;
constexpr Integer WvPasswordField = 23;  // string[128]
// The password field takes 129 bytes from 23 and an integer of 4 bytes follows it: 23 + 129 + 4 =
// 156.
constexpr Integer WvFirstBlock = 156;
constexpr char WvPrompt[] = "Enter the Wavelisk Data File Password";
constexpr char WvWrongPassword[] = "The password you entered was incorrect.";

// The bytes of the file with a read position that never passes the end.
class TWvReader {
public:
  // The reader keeps a reference, so the string has to outlive it and the pointers Take returns.
  TWvReader(const AnsiString& Bytes, size_t From, size_t To) : FBytes(Bytes), FAt(From), FEnd(To) {}
  size_t Left() const { return FEnd - FAt; }
  size_t At() const { return FAt; }
  // Count is not checked here: callers compare it with Left() first. Past the end, Left() would
  // wrap round to a huge unsigned number.
  const Byte* Take(size_t Count) {
    const auto* p = reinterpret_cast<const Byte*>(FBytes.data()) + FAt;
    FAt += Count;
    return p;
  }

private:
  const AnsiString& FBytes;
  size_t FAt, FEnd;
};

// The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513. The bytes are widened to
// unsigned before the shift, so a set top bit does not overflow a signed int.
Integer WvInteger(const Byte* Bytes) {
  const std::uint32_t v = static_cast<std::uint32_t>(Bytes[0]) | static_cast<std::uint32_t>(Bytes[1]) << 8 |
                          static_cast<std::uint32_t>(Bytes[2]) << 16 | static_cast<std::uint32_t>(Bytes[3]) << 24;
  return static_cast<Integer>(static_cast<std::int32_t>(v));
}

// A stored date as it is; a value that is no number (a damaged file's) is 0.
TDateTime WvDate(const Byte* Bytes) {
  std::uint64_t bits = 0;
  // Starts at the highest byte, so that byte 0 ends up lowest whatever the byte order of the
  // machine.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | Bytes[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return std::isfinite(value) ? value : 0;
}

// A short string of a field of Size bytes: its length clamped to the field.
AnsiString WvShortBytes(const Byte* Field, Integer Size) {
  // In a field of 65 bytes a length byte of 200 gives 64 characters, so the text cannot run into
  // the next field.
  const Integer length = std::min<Integer>(Field[0], Size - 1);
  return AnsiString(reinterpret_cast<const char*>(Field + 1), static_cast<size_t>(length));
}

WideString WvText(const Byte* Field, Integer Size) { return SystemAnsiToWide(WvShortBytes(Field, Size)); }

class TWvDamaged {
public:
  explicit TWvDamaged(const AnsiString& What) : Text(What) {}
  AnsiString Text;
};

// A length read from the data; a negative one or one beyond the bytes left
// is damage.
size_t WvLength(TWvReader& In, const char* What) {
  if (In.Left() < 4) throw TWvDamaged(AnsiString("the length of ") + What + " is cut short");
  const Integer n = WvInteger(In.Take(4));
  // The sign is tested before the cast, since a negative length turned into size_t would be
  // reported as running past the end.
  if (n < 0) throw TWvDamaged(AnsiString("the length of ") + What + " is negative");
  if (static_cast<size_t>(n) > In.Left()) throw TWvDamaged(AnsiString("the length of ") + What + " runs past the end");
  return static_cast<size_t>(n);
}

TWaveliskEntry WvEntry(TWvReader& In) {
  // This one test covers the fixed offsets below: the last field read, the status, ends at 1088 of
  // 1128 bytes.
  if (In.Left() < static_cast<size_t>(WaveliskRecordSize)) throw TWvDamaged("a bookmark record is cut short");
  const Byte* r = In.Take(WaveliskRecordSize);
  TWaveliskEntry e;
  e.URL = WvText(r + 8, 256);
  e.Title = WvText(r + 264, 256);
  e.SubmitDate = WvDate(r + 520);
  e.LastVisit = WvDate(r + 528);
  e.LastCheck = WvDate(r + 536);
  e.flag1 = WvInteger(r + 544);
  e.flag2 = WvInteger(r + 548);
  e.flag3 = WvInteger(r + 552);
  e.flag4 = WvInteger(r + 556);
  e.flag5 = WvInteger(r + 560);
  e.Email = WvText(r + 564, 129);
  e.ContactName = WvText(r + 693, 65);
  e.Username = WvText(r + 758, 65);
  e.Username2 = WvText(r + 823, 65);
  e.Password = WvText(r + 888, 65);
  e.Otherref1 = WvText(r + 953, 65);
  e.Otherref2 = WvText(r + 1018, 65);
  e.Status = WvInteger(r + 1084);
  // The parts after the record are optional. An entry may end before each of them, but one to
  // three bytes left over cannot hold a length and count as damage.
  if (In.Left() == 0) return e;
  const size_t comment = WvLength(In, "a comment");
  // Taken before its size is judged, so that a comment too long to keep is still stepped over and
  // the thumbnail's length is read from the right place.
  const Byte* text = In.Take(comment);
  if (comment > 0 && comment < static_cast<size_t>(WaveliskLongestComment)) {
    e.HasComment = true;
    e.Comments = SystemAnsiToWide(AnsiString(reinterpret_cast<const char*>(text), comment));
  }
  if (In.Left() == 0) return e;
  const size_t thumb = WvLength(In, "a thumbnail");
  e.Thumbnail.assign(reinterpret_cast<const char*>(In.Take(thumb)), thumb);
  for (const char* block : {"a further block", "the last further block"}) {
    if (In.Left() == 0) return e;
    // The length is checked and the bytes are passed over. What follows the second block is the
    // next entry's record.
    In.Take(WvLength(In, block));
  }
  return e;
}

}  // namespace

Word DefaultWaveliskScramblerKey() { return WvBuiltInKey; }
Word GetWaveliskScramblerKey() { return WvKey.load(); }
void SetWaveliskScramblerKey(Word Key) { WvKey.store(Key); }

TWaveliskRead ReadWaveliskFile(const AnsiString& FileName, std::vector<TWaveliskFolder>& Folders,
                               TKeystrelPrompts& Prompts, AnsiString& Error) {
  Folders.clear();
  Error.clear();
  if (!FileExists(FileName)) return TWaveliskRead::NotAFile;
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return TWaveliskRead::NotAFile;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return ReadWaveliskBytes(bytes.str(), ExtractFileName(FileName), Folders, Prompts, Error);
}

TWaveliskRead ReadWaveliskBytes(const AnsiString& Bytes, const AnsiString& FileName,
                                std::vector<TWaveliskFolder>& Folders, TKeystrelPrompts& Prompts, AnsiString& Error) {
  Folders.clear();
  Error.clear();
  // The size has to be tested first: 159 bytes cover the signature, the password field and the
  // first block's start at 156. A file of just that size leaves 3 bytes, too few for a folder
  // header, and is reported as damaged.
  if (Bytes.size() < static_cast<size_t>(WaveliskMinimumSize) ||
      std::memcmp(Bytes.data(), WaveliskSignature, WvSignatureSize) != 0)
    return TWaveliskRead::NotAFile;
  const auto* head = reinterpret_cast<const Byte*>(Bytes.data());
  const AnsiString stored = WvShortBytes(head + WvPasswordField, 129);
  // An empty password field means an unprotected file, which is read without a prompt.
  if (!stored.empty()) {
    AnsiString typed;
    const bool confirmed = Prompts.PromptFilePassword(typed, WvPrompt, FileName);
    // The typed text is scrambled and compared in that form, so the stored password is not turned
    // back. The key must be the one the file was written with, or the right password fails too.
    const AnsiString scrambled = confirmed ? ScrambleText(typed, GetWaveliskScramblerKey(), -1) : AnsiString();
    // Cleared before the tests below, so that none of the returns leaves the typed password
    // behind.
    std::fill(typed.begin(), typed.end(), '\0');
    if (!confirmed) return TWaveliskRead::Cancelled;
    if (scrambled != stored) {
      Prompts.ShowError(WvWrongPassword);
      return TWaveliskRead::WrongPassword;
    }
  }
  TWvReader file(Bytes, WvFirstBlock, Bytes.size());
  try {
    while (file.Left() > 0) {
      if (file.Left() < static_cast<size_t>(WaveliskFolderHeaderSize))
        throw TWvDamaged("a folder header is cut short");
      const Byte* h = file.Take(WaveliskFolderHeaderSize);
      TWaveliskFolder folder;
      folder.Name = WvText(h + 12, 84);
      folder.Level = WvInteger(h + 96);
      const size_t n = WvLength(file, "a folder's bookmarks");
      // Added before its entries are read, so that damage in an entry keeps the folder and the
      // entries before it.
      Folders.push_back(std::move(folder));
      // The entries get a window of n bytes, and the outer reader then steps over the same n bytes
      // to the next header.
      TWvReader data(Bytes, file.At(), file.At() + n);
      file.Take(n);
      while (data.Left() > 0) Folders.back().Entries.push_back(WvEntry(data));
    }
  } catch (const TWvDamaged& damaged) {
    Error = "The Wavelisk file \"" + FileName + "\" is damaged: " + damaged.Text + ".";
    return TWaveliskRead::Damaged;
  }
  return TWaveliskRead::Complete;
}
