/*
 * Enciphers files into a 59-byte header followed by the content, and deciphers them again, singly
 * or as a run over a list. A run goes through RunOverFiles, whose step keys one cipher from the
 * password, writes or compares the header and streams the content into an output that takes its
 * name only at the end. The cipher objects are the shared state: they belong to the caller, are
 * keyed afresh for each file and are wiped when the run ends. Deleting the originals is a separate
 * later step that works from the finished run's list.
 */
#include "sections/records/EncryptedFiles.h"

#include <algorithm>
#include <cstring>

#include "crypto/PXC_cipher.h"
#include "crypto/SecureFill.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileStream.h"
#include "platform/win/Files.h"

namespace {

constexpr char kChooseType[] = "Please choose an encryption type.";
constexpr char kEnterPassword[] = "You must enter a password.";
constexpr char kSamePassword[] = "You must enter the same password in both boxes.";
constexpr char kPasswordCharacters[] =
    "The password may only hold characters of the Western European character set (windows-1252).";
constexpr char kBlankLine[] = "\r\n\r\n";

// Wipes every cipher's key when a run ends, however it ends.
class TWipeOnExit {
public:
  explicit TWipeOnExit(TPSFCiphers& Ciphers) : FCiphers(Ciphers) {}
  ~TWipeOnExit() { FCiphers.Wipe(); }
  TWipeOnExit(const TWipeOnExit&) = delete;
  TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
  TPSFCiphers& FCiphers;
};

[[noreturn]] void RaiseShortRead(const AnsiString& FileName) {
  throw EReadError("The file \"" + FileName + "\" could not be read to its end.");
}

// The content between the opened streams; the input is closed before the
// output takes its name, which may be the input's own.
void FinishContent(TPXC_cipher& Cipher, std::unique_ptr<TFileStream>& In, TReplacingFileStream& Out,
                   const AnsiString& FileName, Int64 Size, bool Encrypting) {
  // The count is checked before Commit, so an input that ends early raises here and the unfinished
  // output never takes its name.
  if (CipherPSFContent(Cipher, *In, Out, Size, Encrypting) != Size) RaiseShortRead(FileName);
  In.reset();
  Out.Commit();
}

// A run over the listed files that exist; Step handles one and answers its
// output's name, or an empty text for a file it skipped.
template <class TStep>
TPSFRunResult RunOverFiles(TPSFCiphers& Ciphers, const std::vector<AnsiString>& Files, const char* Verb,
                           const TPSFProgress& Progress, TStep&& Step) {
  TWipeOnExit wipe(Ciphers);
  TPSFRunResult result;
  result.Listed = static_cast<Integer>(Files.size());
  for (const AnsiString& file : Files) {
    if (!FileExists(file)) continue;
    // The position follows the files completed, not the files visited: when the second of three
    // existing files is skipped, the positions are 1, 2 and 2.
    if (Progress) Progress(Verb + ExtractFileName(file) + "...", result.Count + 1);
    const AnsiString output = Step(file);
    if (output.empty()) continue;
    ++result.Count;
    // Reached only after Step has answered a name, so Done holds no file without a finished output
    // and stays index for index with Outputs.
    result.Done.push_back(file);
    result.Outputs.push_back(output);
  }
  return result;
}

}  // namespace

// The order must match CreateFileCipher, whose numbers start at 1: index 3, DES, is cipher number
// 4.
const char* const PSFCipherCaptions[FileCipherCount] = {
    "TwoFish (256 bit)", "BlowFish (256 bit)", "Rijndael (256 bit)", "DES (64 bit)",
    "3DES (192 bit)",    "RC2 (1024 bit)",     "RC4 (2048 bit)",     "RC5 (2048 bit)",
    "RC6 (2048 bit)",    "Serpent (256 bit)",
};

// ---- TPSFCiphers -------------------------------------------------------------------

TPSFCiphers::TPSFCiphers() {
  for (Integer number = 1; number <= FileCipherCount; ++number) FCiphers[number - 1] = CreateFileCipher(number);
}

TPSFCiphers::~TPSFCiphers() = default;  // each cipher wipes itself when it goes

TPXC_cipher* TPSFCiphers::Cipher(Integer Number) const {
  if (Number == 0) Number = 3;  // files that name no cipher are Rijndael's
  if (Number < 1 || Number > FileCipherCount) return nullptr;
  return FCiphers[Number - 1].get();
}

void TPSFCiphers::Wipe() {
  for (auto& cipher : FCiphers) cipher->Wipe();
}

// ---- names and passwords -----------------------------------------------------------

AnsiString PSFEncryptedFileName(const AnsiString& DestFolder, const AnsiString& FileName) {
  return IncludeTrailingPathDelimiter(DestFolder) + ExtractFileName(FileName) + ".PSF";
}

AnsiString PSFDecryptedFileName(const AnsiString& DestFolder, const AnsiString& FileName) {
  // ".PSF" is ASCII, so a byte-wise match in any letter case cannot cut into
  // a UTF-8 character of the name.
  const AnsiString name = ExtractFileName(FileName);
  AnsiString result;
  for (std::size_t i = 0; i < name.size();) {
    // The length test comes first so that the four reads stay inside the name. Setting bit 0x20
    // turns 'P' (0x50) into 'p' (0x70), which folds the case of the three letters;
    // "Plan.PsF.txt.PSF" becomes "Plan.txt".
    if (i + 4 <= name.size() && name[i] == '.' && (name[i + 1] | 0x20) == 'p' && (name[i + 2] | 0x20) == 's' &&
        (name[i + 3] | 0x20) == 'f') {
      i += 4;
    } else {
      result += name[i++];
    }
  }
  return IncludeTrailingPathDelimiter(DestFolder) + result;
}

// Converts the password to bytes and back and compares: a character without a place in the code
// page returns as a different one, so the texts no longer match.
bool PSFPasswordIsValid(const WideString& Password) {
  TWipedText bytes(WideToSystemAnsi(Password));
  WideString back = SystemAnsiToWide(bytes.Text());
  const bool same = back == Password;
  SecureFill(back.data(), back.size() * sizeof(WideChar), 0);
  return same;
}

// ---- one file ----------------------------------------------------------------------

Int64 CipherPSFContent(TPXC_cipher& Cipher, TStream& In, TStream& Out, Int64 Size, bool Encrypting,
                       Int64 CallSize) {
  Int64 total = 0;
  // A Size of 0 skips the loop and answers 0, so an empty file passes FinishContent's check and is
  // the header alone once enciphered.
  while (Size > 0) {
    // Limiting each request to CallSize keeps it within 32 bits. With the default of 536,870,912,
    // a size of 1,200,000,000 is done in calls of 536,870,912, 536,870,912 and 126,258,176 bytes.
    const auto request = static_cast<Cardinal>(std::min(Size, CallSize));
    const Cardinal read =
        Encrypting ? Cipher.EncryptStream(In, Out, request) : Cipher.DecryptStream(In, Out, request);
    total += read;
    if (read != request) break;
    Size -= request;
  }
  return total;
}

AnsiString EncryptFileToPSF(TPSFCiphers& Ciphers, Integer Number, const WideString& Password,
                            const AnsiString& FileName, const AnsiString& DestFolder) {
  // Cipher() would take 0 as Rijndael, so the number is tested first: a new file must name its
  // cipher.
  TPXC_cipher* cipher = Number >= 1 ? Ciphers.Cipher(Number) : nullptr;
  if (cipher == nullptr) throw EPSFError(kChooseType);
  if (!PSFPasswordIsValid(Password)) throw EPSFError(kPasswordCharacters);
  Byte header[PSFHeaderSize];
  TZeroOnExit wipeHeader(header, sizeof header);
  std::memcpy(header, PSFSignature, PSFSignatureSize);
  // Lowest byte first, as ReadFileInteger reads it back: number 10 is stored as 10, 0, 0, 0.
  for (int i = 0; i < 4; ++i) header[PSFSignatureSize + i] = static_cast<Byte>(Cardinal(Number) >> (8 * i));
  {
    // The inner scope ends before the content is streamed, so the password bytes and the local
    // check block are wiped before the long part of the work.
    const TWipedText password(WideToSystemAnsi(Password));
    Byte check[CheckBlockSize];
    TZeroOnExit wipeCheck(check, sizeof check);
    KeyCipherFromText(*cipher, password.Text(), check);
    std::memcpy(header + PSFSignatureSize + 4, check, CheckBlockSize);
  }
  // Denying writers keeps the size taken next true until the content has been read.
  auto in = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  const Int64 size = in->Size();
  TReplacingFileStream out(PSFEncryptedFileName(DestFolder, FileName));
  out.WriteBuffer(header, sizeof header);
  // KeyCipherFromText left the cipher reset, so the content starts from the initial chaining value
  // and not from the state after the check block.
  FinishContent(*cipher, in, out, FileName, size, true);
  return out.FileName();
}

bool DecryptPSFFile(TPSFCiphers& Ciphers, const WideString& Password, const AnsiString& FileName,
                    const AnsiString& DestFolder, AnsiString* OutputName) {
  auto in = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  const Int64 size = in->Size();
  // Shorter than a header: another kind of file, or one cut short.
  if (size < PSFHeaderSize) return false;
  Byte header[PSFHeaderSize];
  in->ReadBuffer(header, sizeof header);
  if (std::memcmp(header, PSFSignature, PSFSignatureSize) != 0) return false;
  TPXC_cipher* cipher = Ciphers.Cipher(ReadFileInteger(header + PSFSignatureSize));
  if (cipher == nullptr) return false;
  Byte check[CheckBlockSize];
  TZeroOnExit wipeCheck(check, sizeof check);
  {
    const TWipedText password(WideToSystemAnsi(Password));
    KeyCipherFromText(*cipher, password.Text(), check);
  }
  // The last test before the output is created: a differing check block, as a wrong password
  // gives, leaves nothing in the folder.
  if (std::memcmp(check, header + PSFSignatureSize + 4, CheckBlockSize) != 0) return false;
  TReplacingFileStream out(PSFDecryptedFileName(DestFolder, FileName));
  // The header has been read, so the input stands at byte 59 and size less 59 bytes remain; a file
  // of exactly 59 bytes yields an empty output.
  FinishContent(*cipher, in, out, FileName, size - PSFHeaderSize, false);
  if (OutputName != nullptr) *OutputName = out.FileName();
  return true;
}

// ---- runs --------------------------------------------------------------------------

TPSFRunResult EncryptPSFFiles(TPSFCiphers& Ciphers, Integer Number, const WideString& Password,
                              const std::vector<AnsiString>& Files, const AnsiString& DestFolder,
                              const TPSFProgress& Progress) {
  TPSFRunResult result = RunOverFiles(Ciphers, Files, "Encrypting ", Progress, [&](const AnsiString& file) {
    return EncryptFileToPSF(Ciphers, Number, Password, file, DestFolder);
  });
  result.StatusText = "Encryption Complete: " + IntToStr(result.Count) + " file(s)";
  result.SummaryText = IntToStr(result.Count) + " file(s) encrypted." + kBlankLine +
                       "The file(s) were saved in the destination folder with a file extension of .PSF";
  return result;
}

TPSFRunResult DecryptPSFFiles(TPSFCiphers& Ciphers, const WideString& Password,
                              const std::vector<AnsiString>& Files, const AnsiString& DestFolder,
                              const TPSFProgress& Progress) {
  TPSFRunResult result = RunOverFiles(Ciphers, Files, "Decrypting ", Progress, [&](const AnsiString& file) {
    AnsiString output;
    // The empty text tells RunOverFiles to skip the file, so a foreign file or one under another
    // password does not stop the run.
    return DecryptPSFFile(Ciphers, Password, file, DestFolder, &output) ? output : AnsiString();
  });
  result.StatusText = "Decryption Complete: " + IntToStr(result.Count) + " file(s)";
  // Zero is tested first so that an empty list gets this message too, instead of falling through
  // to the success text.
  if (result.Count == 0)
    result.SummaryText = AnsiString("No file(s) decrypted.") + kBlankLine +
                         "This is probably due to the wrong data format or incorrect password.";
  else if (result.Count < result.Listed)
    result.SummaryText = IntToStr(result.Count) + " out of " + IntToStr(result.Listed) + " file(s) decrypted." +
                         kBlankLine +
                         "Some files could not be decrypted due to the wrong data format or incorrect password.";
  else
    result.SummaryText = IntToStr(result.Count) + " file(s) decrypted." + kBlankLine +
                         "The file(s) were saved in the destination folder without a file extension of .PSF";
  return result;
}

AnsiString PSFDeleteOriginalsQuestion(const TPSFRunResult& Result) {
  return Result.SummaryText + kBlankLine + "Would you like to delete the original files now? ";
}

TPSFDeleteResult DeletePSFOriginals(const TPSFRunResult& Result, const TPSFProgress& Progress) {
  TPSFDeleteResult deleted;
  for (const AnsiString& file : Result.Done) {
    // A file in Done may have vanished since the run; it counts neither as deleted nor as a
    // failure.
    if (!FileExists(file)) continue;
    if (Progress) Progress(AnsiString(), deleted.Deleted + 1);
    if (DeleteFileA(file))
      ++deleted.Deleted;
    else
      deleted.NotDeleted.push_back(file);
  }
  return deleted;
}

AnsiString PSFNotDeletedText(const TPSFDeleteResult& Result) {
  if (Result.NotDeleted.empty()) return AnsiString();
  AnsiString text = "These files could not be deleted:";
  for (const AnsiString& file : Result.NotDeleted) text += "\r\n" + file;
  return text;
}

// ---- option checks -----------------------------------------------------------------

TPSFOptionsCheck CheckEncryptOptions(Integer MethodIndex, const WideString& Password,
                                     const WideString& Repeated) {
  if (MethodIndex < 0 || MethodIndex >= FileCipherCount) return {kChooseType, TPSFFocus::Method};
  // Trim serves the emptiness test only: a password of nothing but spaces is refused, while spaces
  // around other characters pass and stay part of it.
  if (Trim(Password).empty()) return {kEnterPassword, TPSFFocus::Password};
  if (Password != Repeated) return {kSamePassword, TPSFFocus::Password};
  if (!PSFPasswordIsValid(Password)) return {kPasswordCharacters, TPSFFocus::Password};
  return {};
}

TPSFOptionsCheck CheckDecryptOptions(const WideString& Password) {
  if (Trim(Password).empty()) return {kEnterPassword, TPSFFocus::Password};
  return {};
}
