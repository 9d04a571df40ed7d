/*
 * Enciphers files into the PSF format, deciphers them again and compares the bytes, names, texts
 * and errors that result. One test assembles the expected file from cipher library calls with a
 * separate cipher object, which pins the format independently of the code under test. The fixture
 * supplies a source folder, a destination folder and a set of ciphers shared by the calls of one
 * test. Later tests cover whole runs over file lists, with their progress calls, key wiping and
 * deletion of originals.
 */
#include "sections/records/EncryptedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "crypto/PXC_cipher.h"
#include "crypto/PXC_rc4.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/PXC_sha1.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestFolder.h"

namespace {

// A file the file layer treats as read-only: it is neither replaced nor deleted.
void MakeReadOnly(const std::filesystem::path& file) {
  using std::filesystem::perms;
  std::filesystem::permissions(file, perms::owner_read | perms::group_read | perms::others_read);
}

// The standard fixes what mt19937 gives for a seed, so a test can call this again with the same
// arguments instead of keeping the bytes.
AnsiString RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  AnsiString bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The file built from the format's steps with the cipher library alone (the
// cipher object comes from the number table, checked on its own below).
AnsiString ReferencePSF(TPXC_cipher& cipher, Integer number, const AnsiString& passwordBytes,
                        const AnsiString& plain) {
  Byte key[32];
  // SHA-1 fills 20 of the 32 bytes, so key bytes 20 to 31 keep this 0xFF. Filling after Final
  // would overwrite the digest.
  std::fill(std::begin(key), std::end(key), Byte{0xFF});
  TPXC_sha1 sha;
  sha.Init();
  sha.Update(passwordBytes.data(), static_cast<Cardinal>(passwordBytes.size()));
  sha.Final(key);
  // The key size is capped by what the cipher takes: min(256, 64) gives 64 bits for DES, and 3DES
  // gets 192.
  const Cardinal bits = static_cast<Cardinal>(std::min<Integer>(256, cipher.MaxKeySize()));
  cipher.Init(key, 32, bits, nullptr, 0);
  // The check block is the 32 key bytes enciphered under that same key, which lets a reader detect
  // a wrong password before it touches the content.
  AnsiString check(reinterpret_cast<const char*>(key), 32);
  auto* block = dynamic_cast<TPXC_blockcipher*>(&cipher);
  if (block != nullptr)
    block->EncryptCBC(check.data(), check.data(), 32);
  else
    cipher.Encrypt(check.data(), check.data(), 32);
  // Without this Reset the content would continue from the chaining state left by the check block,
  // and its first bytes would already differ.
  cipher.Reset();
  AnsiString content = plain;
  // The piece size shows in the result, because RC4 starts its indices afresh in each piece and a
  // partial block is dealt with at the end of a call. For 16421 bytes the pieces are 8192, 8192
  // and 37.
  for (std::size_t at = 0; at < content.size(); at += 8192) {
    const auto n = static_cast<Cardinal>(std::min<std::size_t>(8192, content.size() - at));
    if (block != nullptr)
      block->EncryptCBC(content.data() + at, content.data() + at, n);
    else
      cipher.Encrypt(content.data() + at, content.data() + at, n);
  }
  cipher.Wipe();
  AnsiString file = "Plix - PX.SFile v1.0 - ";
  for (int i = 0; i < 4; ++i) file += static_cast<char>(Cardinal(number) >> (8 * i));
  // The header is 23 signature bytes, 4 number bytes (low byte first) and 32 check bytes, so the
  // content starts at offset 59.
  return file + check + content;
}

// googletest builds this object anew for each test. Within a test the same cipher set serves one
// call after another, so a key or chaining state left over from one file would show up as wrong
// bytes in the next.
class EncryptedFilesTest : public ::testing::Test {
protected:
  TTestFolder source{"psf-src"};
  TTestFolder dest{"psf-dst"};
  TPSFCiphers ciphers;

  std::string Put(const std::string& name, const AnsiString& content) {
    WriteFileContent(source / name, content);
    return source / name;
  }
  // Leaving the separator off makes the code under test add one; calls that pass source.Path()
  // cover the other form.
  AnsiString Dest() const { return dest.Path().substr(0, dest.Path().size() - 1); }  // without the '/'
};

// ---- the layout ----------------------------------------------------------------------

TEST(FileCiphers, NumbersNameTheCiphersOfTheFormats) {
  const char* const algorithms[] = {"Twofish", "Blowfish", "Rijndael", "DES", "3DES",
                                    "RC2",     "RC4",      "RC5",      "RC6", "Serpent"};
  const Cardinal keyBits[] = {256, 256, 256, 64, 192, 256, 256, 256, 256, 256};
  for (Integer number = 1; number <= 10; ++number) {
    auto cipher = CreateFileCipher(number);
    ASSERT_NE(cipher, nullptr);
    EXPECT_EQ(cipher->Algorithm(), algorithms[number - 1]);
    EXPECT_EQ(FileKeySize(*cipher), keyBits[number - 1]);
    EXPECT_FALSE(cipher->Initialized());
  }
  // Zero creates no cipher here, while TPSFCiphers below answers 0 with the same object as 3.
  for (Integer number : {0, 11, -1}) EXPECT_EQ(CreateFileCipher(number), nullptr);
  TPSFCiphers ciphers;
  EXPECT_EQ(ciphers.Cipher(0), ciphers.Cipher(3));
  EXPECT_EQ(ciphers.Cipher(11), nullptr);
  EXPECT_EQ(ciphers.Cipher(-1), nullptr);
}

// The 37-byte tail leaves 5 bytes over for blocks of 8 and of 16 bytes alike (4 * 8 + 5 and 2 * 16
// + 5), so partial-block handling is exercised for both sizes. The written file has 59 + 16421 =
// 16480 bytes.
TEST_F(EncryptedFilesTest, EveryCipherWritesTheFileOfTheFormatsSteps) {
  // Two whole pieces of 8192 bytes and a tail that ends in a partial block.
  const AnsiString plain = RandomBytes(2 * 8192 + 37, 1);
  const WideString password = u"  Gr\u00fc\u00dfe \u20ac ";  // untrimmed, with windows-1252 letters
  // The literal is split after \xdf because a hex escape swallows following hex digits, and the
  // letter e is one. The euro sign is the single byte 80 in windows-1252.
  const AnsiString passwordBytes = "  Gr\xfc\xdf" "e \x80 ";
  const std::string file = Put("data.bin", plain);
  for (Integer number = 1; number <= 10; ++number) {
    SCOPED_TRACE(PSFCipherCaptions[number - 1]);
    const AnsiString output = EncryptFileToPSF(ciphers, number, password, file, Dest());
    EXPECT_EQ(output, dest / "data.bin.PSF");
    auto reference = CreateFileCipher(number);
    const AnsiString expected = ReferencePSF(*reference, number, passwordBytes, plain);
    const AnsiString written = FileContent(output);
    ASSERT_EQ(written.size(), 59 + plain.size());
    EXPECT_EQ(written, expected);
    // With the source gone, the file compared below must come from deciphering. The next round
    // enciphers that restored file, hence the ASSERT.
    std::filesystem::remove(source / "data.bin");
    ASSERT_TRUE(DecryptPSFFile(ciphers, password, output, source.Path()));
    EXPECT_EQ(FileContent(source / "data.bin"), plain);
  }
}

// The content is not padded: an empty file gives the bare 59-byte header, and 17 bytes give 59 +
// 17 = 76, although 17 is no multiple of Rijndael's 16-byte block.
TEST_F(EncryptedFilesTest, SizesFollowThePlainFile) {
  const std::string empty = Put("empty", "");
  const std::string seventeen = Put("seventeen", RandomBytes(17, 2));
  EncryptFileToPSF(ciphers, 3, u"pw", empty, Dest());
  EncryptFileToPSF(ciphers, 3, u"pw", seventeen, Dest());
  EXPECT_EQ(FileContent(dest / "empty.PSF").size(), 59u);
  EXPECT_EQ(FileContent(dest / "seventeen.PSF").size(), 76u);
  std::filesystem::remove(empty);
  std::filesystem::remove(seventeen);
  EXPECT_TRUE(DecryptPSFFile(ciphers, u"pw", dest / "empty.PSF", source.Path()));
  EXPECT_TRUE(DecryptPSFFile(ciphers, u"pw", dest / "seventeen.PSF", source.Path()));
  EXPECT_TRUE(std::filesystem::exists(empty));
  EXPECT_EQ(FileContent(empty), "");
  EXPECT_EQ(FileContent(seventeen), RandomBytes(17, 2));
}

// The format stores no random salt, so cipher, password and plain text decide the whole file.
// Bytes 0 to 58 depend on cipher and password alone, which is why two different files share them.
TEST_F(EncryptedFilesTest, SameInputGivesTheSameFileAndPasswordsTheSameCheckBlock) {
  const std::string a = Put("a", "first file");
  const std::string b = Put("b", "another, longer file");
  EncryptFileToPSF(ciphers, 1, u"secret", a, Dest());
  const AnsiString once = FileContent(dest / "a.PSF");
  EncryptFileToPSF(ciphers, 1, u"secret", a, Dest());  // replaces the first
  EXPECT_EQ(FileContent(dest / "a.PSF"), once);
  EncryptFileToPSF(ciphers, 1, u"secret", b, Dest());
  EXPECT_EQ(FileContent(dest / "b.PSF").substr(0, 59), once.substr(0, 59));
  EncryptFileToPSF(ciphers, 1, u"Secret", b, Dest());
  EXPECT_NE(FileContent(dest / "b.PSF").substr(27, 32), once.substr(27, 32));
}

// ---- deciphering -------------------------------------------------------------------------

TEST_F(EncryptedFilesTest, FilesThatAreNotThisFormatOrOtherPasswordsAreSkipped) {
  const std::string plain = Put("p", RandomBytes(100, 3));
  EncryptFileToPSF(ciphers, 2, u"right", plain, Dest());
  const AnsiString good = FileContent(dest / "p.PSF");
  // Overwrites the number at bytes 23 to 26 and leaves the check block as cipher 2 made it. With 3
  // put in, Rijndael has to test a check block that Blowfish wrote.
  auto withNumber = [&](Integer number) {
    AnsiString bytes = good;
    for (int i = 0; i < 4; ++i) bytes[23 + i] = static_cast<char>(Cardinal(number) >> (8 * i));
    return bytes;
  };
  AnsiString otherSignature = good;
  otherSignature[5] = 'x';
  // The cut lengths sit on edges of the header: 22 is one byte short of the signature, 23 ends
  // right after it, and 58 lacks the last check byte. The two password rows use the undamaged
  // file, so there it is the check block that turns them away.
  const struct {
    const char* name;
    AnsiString bytes;
    const char16_t* password;
  } cases[] = {
      {"short", good.substr(0, 22), u"right"},
      {"signature only", good.substr(0, 23), u"right"},
      {"cut header", good.substr(0, 58), u"right"},
      {"other signature", otherSignature, u"right"},
      {"number 11", withNumber(11), u"right"},
      {"number -1", withNumber(-1), u"right"},
      {"another cipher's number", withNumber(3), u"right"},
      {"wrong password", good, u"wrong"},
      {"password in other case", good, u"Right"},
  };
  // A separate folder, since source receives the damaged files and dest holds the good one;
  // anything found here would be output of a refused file.
  TTestFolder out{"psf-out"};
  for (const auto& c : cases) {
    const std::string file = Put(std::string(c.name) + ".psf", c.bytes);
    EXPECT_FALSE(DecryptPSFFile(ciphers, c.password, file, out.Path())) << c.name;
  }
  EXPECT_TRUE(FolderNames(out).empty());
}

// The stored number 3 is 03 00 00 00, so clearing byte 23 turns it into 0. The check block still
// matches because the cipher set answers 0 with its Rijndael object.
TEST_F(EncryptedFilesTest, NumberZeroReadsAsRijndael) {
  const std::string plain = Put("zero", RandomBytes(40, 4));
  EncryptFileToPSF(ciphers, 3, u"pw", plain, Dest());
  AnsiString bytes = FileContent(dest / "zero.PSF");
  bytes[23] = 0;
  const std::string file = Put("zero.psf", bytes);
  AnsiString output;
  ASSERT_TRUE(DecryptPSFFile(ciphers, u"pw", file, Dest(), &output));
  EXPECT_EQ(output, dest / "zero");
  EXPECT_EQ(FileContent(output), RandomBytes(40, 4));
}

TEST_F(EncryptedFilesTest, OutputNamesLoseEveryPSFOfTheNameOnly) {
  const struct {
    const char* file;
    const char* folder;
    const char* decrypted;
  } cases[] = {
      {"/in/report.doc.psf", "/out", "/out/report.doc"},
      {"/in/a.PSF.PSF", "/out/", "/out/a"},
      {"/in/Mixed.PsF", "/out", "/out/Mixed"},
      {"/in.psf/plain", "/keep.psf", "/keep.psf/plain"},
      {"/in/my.psfile.psf", "/out", "/out/myile"},
      {"/in/\xc3\xa9t\xc3\xa9.psf", "/out", "/out/\xc3\xa9t\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(PSFDecryptedFileName(c.folder, c.file), c.decrypted) << c.file;
  EXPECT_EQ(PSFEncryptedFileName("/out", "/in/report.doc"), "/out/report.doc.PSF");
  EXPECT_EQ(PSFEncryptedFileName("/out/", "a.PSF"), "/out/a.PSF.PSF");
}

TEST_F(EncryptedFilesTest, DecipheringReplacesAPlainFileThatIsStillThere) {
  const std::string plain = Put("doc.txt", "the plain text");
  EncryptFileToPSF(ciphers, 10, u"pw", plain, source.Path());
  WriteFileContent(plain, "changed since");
  ASSERT_TRUE(DecryptPSFFile(ciphers, u"pw", source / "doc.txt.PSF", source.Path()));
  EXPECT_EQ(FileContent(plain), "the plain text");
  EXPECT_EQ(FolderNames(source), (std::vector<std::string>{"doc.txt", "doc.txt.PSF"}));
  // A file whose name holds no ".PSF" deciphers over itself, whole.
  const AnsiString big = RandomBytes(3 * 8192 + 5, 5);
  const std::string other = Put("other", big);
  EncryptFileToPSF(ciphers, 6, u"pw", other, Dest());
  std::filesystem::rename(dest / "other.PSF", source / "renamed");
  // Input and output are one path here. Writing straight into it would destroy enciphered bytes
  // not read yet, and 24581 bytes take four pieces, enough to make such a loss visible.
  ASSERT_TRUE(DecryptPSFFile(ciphers, u"pw", source / "renamed", source.Path()));
  EXPECT_EQ(FileContent(source / "renamed"), big);
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(EncryptedFilesTest, FailedWritesLeaveNoCutFileAndNoDestroyedOriginal) {
  const std::string plain = Put("keep", "keep me");
  EXPECT_THROW(EncryptFileToPSF(ciphers, 1, u"pw", plain, dest / "missing"), EFCreateError);
  WriteFileContent(dest / "keep.PSF", "an older file");
  MakeReadOnly(dest / "keep.PSF");
  EXPECT_THROW(EncryptFileToPSF(ciphers, 1, u"pw", plain, Dest()), EFCreateError);
  EXPECT_EQ(FileContent(dest / "keep.PSF"), "an older file");
  EXPECT_EQ(FolderNames(dest), std::vector<std::string>{"keep.PSF"});
  EXPECT_THROW(EncryptFileToPSF(ciphers, 1, u"pw", source / "none", Dest()), EFOpenError);
  EXPECT_EQ(FolderNames(dest), std::vector<std::string>{"keep.PSF"});
  // A deciphered name that is left empty cannot be written.
  EncryptFileToPSF(ciphers, 1, u"pw", plain, source.Path());
  // Taking .Psf out of this name leaves nothing. The password is right, so the failure comes from
  // creating the output and not from the check block.
  std::filesystem::rename(source / "keep.PSF", source / ".Psf");
  EXPECT_THROW(DecryptPSFFile(ciphers, u"pw", source / ".Psf", Dest()), EFCreateError);
  EXPECT_EQ(FolderNames(dest), std::vector<std::string>{"keep.PSF"});
}

TEST_F(EncryptedFilesTest, PasswordsOutsideWindows1252AndUnknownNumbersAreRefused) {
  const std::string plain = Put("p", "x");
  for (const WideString& password : {WideString(u"\u0142\u00f3d\u017a"), WideString(u"smile \U0001F600")}) {
    EXPECT_FALSE(PSFPasswordIsValid(password));
    EXPECT_THROW(EncryptFileToPSF(ciphers, 3, password, plain, Dest()), EPSFError);
  }
  // A literal question mark is valid and must not be mistaken for the substitute of a letter that
  // failed to convert. U+0081 passes too, although windows-1252 assigns no letter to that byte.
  EXPECT_TRUE(PSFPasswordIsValid(u"\u20ac\u00e9?\u0081"));
  for (Integer number : {0, 11, -3}) EXPECT_THROW(EncryptFileToPSF(ciphers, number, u"pw", plain, Dest()), EPSFError);
  EXPECT_TRUE(FolderNames(dest).empty());
}

// Each failing row has one thing wrong, so its message and focus belong to that check. Methods
// count from 0 here: 9 passes and 10 is refused. White space alone counts as no password, but
// blanks beside letters are kept and compared.
TEST_F(EncryptedFilesTest, OptionChecksComeInTheWindowsOrder) {
  const struct {
    Integer method;
    const char16_t* password;
    const char16_t* repeated;
    const char* error;
    TPSFFocus focus;
  } cases[] = {
      {-1, u"pw", u"pw", "Please choose an encryption type.", TPSFFocus::Method},
      {10, u"pw", u"pw", "Please choose an encryption type.", TPSFFocus::Method},
      {0, u" \t\r\n ", u" \t\r\n ", "You must enter a password.", TPSFFocus::Password},
      {0, u"pw", u"pw ", "You must enter the same password in both boxes.", TPSFFocus::Password},
      {0, u"\u0142", u"\u0142",
       "The password may only hold characters of the Western European character set (windows-1252).",
       TPSFFocus::Password},
      {9, u" pw", u" pw", "", TPSFFocus::None},
  };
  for (const auto& c : cases) {
    const TPSFOptionsCheck check = CheckEncryptOptions(c.method, c.password, c.repeated);
    EXPECT_EQ(check.Error, c.error) << c.method;
    EXPECT_EQ(check.Focus, c.focus) << c.method;
  }
  EXPECT_EQ(CheckDecryptOptions(u"  ").Error, "You must enter a password.");
  EXPECT_TRUE(CheckDecryptOptions(u"\u0142").Ok());  // deciphering takes it as typed
}

// ---- the content in calls -----------------------------------------------------------------

TEST_F(EncryptedFilesTest, ContentInSeveralCallsEqualsOneStream) {
  const AnsiString plain = RandomBytes(5 * 8192 + 100, 6);
  for (Integer number : {3, 7}) {  // a block cipher, and RC4 whose indices restart every 8192 bytes
    auto cipher = CreateFileCipher(number);
    const AnsiString key(32, 'k');
    cipher->Init(key.data(), 32, 256);
    TMemoryStream in1, out1, in2, out2;
    in1.WriteBuffer(plain.data(), plain.size());
    in1.SetPosition(0);
    in2.WriteBuffer(plain.data(), plain.size());
    in2.SetPosition(0);
    EXPECT_EQ(cipher->EncryptStream(in1, out1, static_cast<Cardinal>(plain.size())), plain.size());
    // The second pass must start from the same state as the first, or the outputs would differ
    // from the beginning.
    cipher->Reset();
    EXPECT_EQ(CipherPSFContent(*cipher, in2, out2, static_cast<Int64>(plain.size()), true, 2 * 8192),
              static_cast<Int64>(plain.size()));
    ASSERT_EQ(out1.Size(), out2.Size());
    EXPECT_EQ(0, std::memcmp(out1.Memory(), out2.Memory(), plain.size())) << number;
    // An input that ends early answers what it gave.
    TMemoryStream shortIn, shortOut;
    shortIn.WriteBuffer(plain.data(), 1000);
    shortIn.SetPosition(0);
    EXPECT_EQ(CipherPSFContent(*cipher, shortIn, shortOut, 3 * 8192, true, 8192), 1000);
  }
}

// ---- runs ------------------------------------------------------------------------------------

TEST_F(EncryptedFilesTest, RunsCountListedFilesAndTellTheirTexts) {
  const std::vector<AnsiString> files = {Put("one.txt", "1"), source / "gone.txt", Put("two.txt", "22")};
  std::vector<std::pair<AnsiString, Integer>> progress;
  auto record = [&](const AnsiString& label, Integer position) { progress.emplace_back(label, position); };
  const TPSFRunResult encrypted = EncryptPSFFiles(ciphers, 5, u"pw", files, Dest(), record);
  EXPECT_EQ(encrypted.Listed, 3);
  EXPECT_EQ(encrypted.Count, 2);
  EXPECT_EQ(encrypted.Done, (std::vector<AnsiString>{files[0], files[2]}));
  EXPECT_EQ(encrypted.Outputs, (std::vector<AnsiString>{dest / "one.txt.PSF", dest / "two.txt.PSF"}));
  EXPECT_EQ(progress, (std::vector<std::pair<AnsiString, Integer>>{{"Encrypting one.txt...", 1},
                                                                    {"Encrypting two.txt...", 2}}));
  EXPECT_EQ(encrypted.StatusText, "Encryption Complete: 2 file(s)");
  const AnsiString summary =
      "2 file(s) encrypted.\r\n\r\nThe file(s) were saved in the destination folder with a file extension of .PSF";
  EXPECT_EQ(encrypted.SummaryText, summary);
  EXPECT_EQ(PSFDeleteOriginalsQuestion(encrypted),
            summary + "\r\n\r\nWould you like to delete the original files now? ");
  for (Integer number = 1; number <= 10; ++number) EXPECT_FALSE(ciphers.Cipher(number)->Initialized());

  TTestFolder back{"psf-back"};
  auto decrypt = [&](const std::vector<AnsiString>& list, const char16_t* password) {
    progress.clear();
    const TPSFRunResult result = DecryptPSFFiles(ciphers, password, list, back.Path(), record);
    for (Integer number = 1; number <= 10; ++number) EXPECT_FALSE(ciphers.Cipher(number)->Initialized());
    return result;
  };
  const std::vector<AnsiString> psf = {dest / "one.txt.PSF", dest / "two.txt.PSF", dest / "gone.PSF"};
  TPSFRunResult result = decrypt(psf, u"pw");
  EXPECT_EQ(result.Listed, 3);
  EXPECT_EQ(result.Count, 2);
  EXPECT_EQ(result.StatusText, "Decryption Complete: 2 file(s)");
  EXPECT_EQ(result.SummaryText,
            "2 out of 3 file(s) decrypted.\r\n\r\nSome files could not be decrypted due to the wrong data format "
            "or incorrect password.");
  EXPECT_EQ(progress, (std::vector<std::pair<AnsiString, Integer>>{{"Decrypting one.txt.PSF...", 1},
                                                                    {"Decrypting two.txt.PSF...", 2}}));
  EXPECT_EQ(FileContent(back / "two.txt"), "22");
  result = decrypt({psf[0], psf[1]}, u"pw");
  EXPECT_EQ(result.SummaryText,
            "2 file(s) decrypted.\r\n\r\nThe file(s) were saved in the destination folder without a file "
            "extension of .PSF");
  // With the wrong password both files are announced at position 1: the expected positions are one
  // more than the files finished so far, which stays 0 here. In the good run above that gives 1
  // and 2.
  result = decrypt(psf, u"other");
  EXPECT_EQ(result.Count, 0);
  EXPECT_EQ(result.SummaryText,
            "No file(s) decrypted.\r\n\r\nThis is probably due to the wrong data format or incorrect password.");
  // A skipped file still moves the progress on to the next position.
  EXPECT_EQ(progress, (std::vector<std::pair<AnsiString, Integer>>{{"Decrypting one.txt.PSF...", 1},
                                                                    {"Decrypting two.txt.PSF...", 1}}));
  result = decrypt({back / "gone", back / "gone too"}, u"pw");
  EXPECT_EQ(result.Listed, 2);
  EXPECT_EQ(result.Count, 0);
}

// The read-only second target stops the run with an exception after first.PSF is complete. That
// file stays, and the key must be wiped on this way out too, which a wipe placed after the loop
// would miss.
TEST_F(EncryptedFilesTest, ARunThatFailsKeepsWhatItFinishedAndWipesTheKeys) {
  const std::vector<AnsiString> files = {Put("first", "1"), Put("second", "2")};
  WriteFileContent(dest / "second.PSF", "older");
  MakeReadOnly(dest / "second.PSF");
  EXPECT_THROW(EncryptPSFFiles(ciphers, 9, u"pw", files, Dest()), EFCreateError);
  EXPECT_EQ(FolderNames(dest), (std::vector<std::string>{"first.PSF", "second.PSF"}));
  EXPECT_EQ(FileContent(dest / "second.PSF"), "older");
  EXPECT_FALSE(ciphers.Cipher(9)->Initialized());
  EXPECT_THROW(EncryptPSFFiles(ciphers, 9, u"\u0142", files, Dest()), EPSFError);
}

// The files end differently: a is deleted, b is read-only and gets reported, and c is already
// gone, so it is neither counted nor reported and causes no progress call. Deletion goes by the
// result of the run, not by what the folder holds.
TEST_F(EncryptedFilesTest, DeletingOriginalsTakesOnlyTheFilesEnciphered) {
  const std::vector<AnsiString> files = {Put("a", "A"), Put("b", "B"), Put("c", "C")};
  const TPSFRunResult result = EncryptPSFFiles(ciphers, 4, u"pw", files, Dest());
  Put("late", "listed after the run");  // never enciphered, never deleted
  MakeReadOnly(files[1]);
  std::filesystem::remove(files[2]);
  std::vector<Integer> positions;
  const TPSFDeleteResult deleted =
      DeletePSFOriginals(result, [&](const AnsiString& label, Integer position) {
        EXPECT_EQ(label, "");
        positions.push_back(position);
      });
  EXPECT_EQ(deleted.Deleted, 1);
  EXPECT_EQ(positions, (std::vector<Integer>{1, 2}));
  EXPECT_EQ(deleted.NotDeleted, std::vector<AnsiString>{files[1]});
  EXPECT_EQ(PSFNotDeletedText(deleted), "These files could not be deleted:\r\n" + files[1]);
  EXPECT_EQ(PSFNotDeletedText(TPSFDeleteResult{}), "");
  EXPECT_EQ(FolderNames(source), (std::vector<std::string>{"b", "late"}));
}

}  // namespace
