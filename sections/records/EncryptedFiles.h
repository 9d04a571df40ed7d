// Encrypted files (".PSF"): any file enciphered under a password with one of
// the ten file ciphers, and the runs of the encrypt and decrypt windows over
// their lists of files.
//
// Layout, integers 32-bit little-endian: the 23 bytes "Plix - PX.SFile v1.0 - ",
// the cipher number (1 to 10, FileCiphers.h) at 23, the 32-byte check block of
// the password at 27, and from 59 the plain file's bytes enciphered as one CBC
// stream in calls of 8192 bytes, exactly as long as the plain file (its last
// partial block ends in the cipher library's stream tail; RC4 runs as a
// stream). Name, date and attributes of the plain file are not kept. As the
// format has it, the key is one unsalted SHA-1 of the password, the check
// block lets a password be tested quickly, nothing checks the content, and the
// same input always gives the same file.
//
// Output files are written beside their target and take its name only when
// complete: a run that fails leaves no cut file and no destroyed original.
// A file that cannot be opened or written ends the run with the file
// operation's error; the files done before it stay.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"
#include "sections/records/FileCiphers.h"

class TPXC_cipher;
class TStream;

// A request that cannot be carried out as given (a cipher number out of the
// list, a password that cannot become a key).
VX_DECLARE_EXCEPTION(EPSFError, Exception);

inline constexpr char PSFSignature[] = "Plix - PX.SFile v1.0 - ";
inline constexpr Integer PSFSignatureSize = 23;
inline constexpr Integer PSFHeaderSize = 59;

// The encryption window's list entries, the cipher number less one.
extern const char* const PSFCipherCaptions[FileCipherCount];

// One object of each of the ten ciphers, as each window holds them.
class TPSFCiphers {
public:
  TPSFCiphers();
  ~TPSFCiphers();
  TPSFCiphers(const TPSFCiphers&) = delete;
  TPSFCiphers& operator=(const TPSFCiphers&) = delete;

  // The cipher of a stored number: 1 to 10 as in FileCiphers.h, 0 Rijndael;
  // null for any other number.
  TPXC_cipher* Cipher(Integer Number) const;
  // Forgets the keys of all ten.
  void Wipe();

private:
  std::unique_ptr<TPXC_cipher> FCiphers[FileCipherCount];
};

// The output names: the destination folder, the name part of FileName and
// ".PSF"; and deciphering, the name part with every ".PSF" removed in any
// letter case (the folder keeps its name).
AnsiString PSFEncryptedFileName(const AnsiString& DestFolder, const AnsiString& FileName);
AnsiString PSFDecryptedFileName(const AnsiString& DestFolder, const AnsiString& FileName);

// True when every character of the password has a place in windows-1252, the
// code page its bytes are hashed in. Any other character would become "?", and
// different passwords one key, so enciphering refuses them.
bool PSFPasswordIsValid(const WideString& Password);

// Enciphers one file into the destination folder under the password with
// cipher Number (1 to 10) and answers the output's name; an existing file of
// that name is replaced. Raises EPSFError for a number outside 1 to 10 or a
// password that PSFPasswordIsValid refuses, and the file layer's errors.
AnsiString EncryptFileToPSF(TPSFCiphers& Ciphers, Integer Number, const WideString& Password,
                            const AnsiString& FileName, const AnsiString& DestFolder);
// Deciphers one file into the destination folder and answers true, with the
// output's name in OutputName when given. A file that is not one of these
// files (under 59 bytes, another signature, a number outside 0 to 10) or whose
// check block differs from the password's is skipped: false, nothing written.
// Raises the file layer's errors.
bool DecryptPSFFile(TPSFCiphers& Ciphers, const WideString& Password, const AnsiString& FileName,
                    const AnsiString& DestFolder, AnsiString* OutputName = nullptr);

// Size bytes from In's position through the cipher's stream operation, in
// calls of CallSize bytes (a multiple of 8192, so that the calls join as one
// stream), into Out; answers the bytes read, less than Size when In ends first.
// Sizes are 64-bit, so files of 4 GB and more pass whole.
inline constexpr Int64 PSFContentCallSize = Int64{8192} * 65536;
Int64 CipherPSFContent(TPXC_cipher& Cipher, TStream& In, TStream& Out, Int64 Size, bool Encrypting,
                       Int64 CallSize = PSFContentCallSize);

// The progress of a run: the label's text (empty: the label stays) and the
// progress bar's position.
using TPSFProgress = std::function<void(const AnsiString& Label, Integer Position)>;

struct TPSFRunResult {
  Integer Listed = 0;                   // files in the list, those gone since included
  Integer Count = 0;                    // files enciphered or deciphered
  std::vector<AnsiString> Done;         // those files, in list order
  std::vector<AnsiString> Outputs;      // the files written, in the same order
  AnsiString StatusText;                // the progress label at the end
  AnsiString SummaryText;               // the message that reports the run
};

// The runs of the start buttons over the listed files, in list order; files
// that no longer exist are skipped. Every cipher's key is wiped when the run
// ends, however it ends.
TPSFRunResult EncryptPSFFiles(TPSFCiphers& Ciphers, Integer Number, const WideString& Password,
                              const std::vector<AnsiString>& Files, const AnsiString& DestFolder,
                              const TPSFProgress& Progress = {});
TPSFRunResult DecryptPSFFiles(TPSFCiphers& Ciphers, const WideString& Password,
                              const std::vector<AnsiString>& Files, const AnsiString& DestFolder,
                              const TPSFProgress& Progress = {});

// The question that follows an encryption run when the originals are to be
// deleted ("&Delete Originals" or "&Close").
AnsiString PSFDeleteOriginalsQuestion(const TPSFRunResult& Result);

struct TPSFDeleteResult {
  Integer Deleted = 0;
  std::vector<AnsiString> NotDeleted;  // files that exist and could not be deleted
};
// Deletes the files that the encryption run enciphered (Result.Done) that
// still exist, for good, with the progress at the number deleted plus one.
TPSFDeleteResult DeletePSFOriginals(const TPSFRunResult& Result, const TPSFProgress& Progress = {});
// The error that names the files that could not be deleted; empty when none.
AnsiString PSFNotDeletedText(const TPSFDeleteResult& Result);

// The checks of the start buttons before a run: an error to show and the box
// to focus, or no error.
enum class TPSFFocus { None, Method, Password };
struct TPSFOptionsCheck {
  AnsiString Error;
  TPSFFocus Focus = TPSFFocus::None;
  bool Ok() const noexcept { return Error.empty(); }
};
// MethodIndex is the chosen list entry, -1 for none.
TPSFOptionsCheck CheckEncryptOptions(Integer MethodIndex, const WideString& Password,
                                     const WideString& Repeated);
TPSFOptionsCheck CheckDecryptOptions(const WideString& Password);
