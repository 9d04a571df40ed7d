// The zip pack against readers of its own: unzip and zipinfo for the plain
// archives, 7-Zip for the encrypted ones, sh and unzip for the
// self-extracting ones, and Python's zipfile in the randomized round trip.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utime.h>
#include <vector>

#include "platform/zip/ZipMaster.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Status stays at -1 unless the command ran and ended by itself, so it cannot be confused with an
// exit code, which is 0 to 255.
struct TCommandResult {
  int Status = -1;
  std::string Output;
};

// Makes one shell word of the text. Inside single quotes the shell treats only the quote itself
// specially, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& Text) {
  std::string out = "'";
  for (char c : Text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the command through the shell and collects its output until the end before asking for the
// status. The appended redirection adds error output too; in a pipeline it applies to the last
// command, the one whose output is read here.
TCommandResult Shell(const std::string& Command) {
  TCommandResult result;
  std::FILE* pipe = popen((Command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, got);
  const int status = pclose(pipe);
  // pclose gives a wait status, not an exit code. A shell ended by a signal has no exit code and
  // is reported as -1.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// An unset variable becomes an empty string, because a std::string must not be built from a null
// pointer.
std::string Env(const char* Name) {
  const char* value = std::getenv(Name);
  return value != nullptr ? value : "";
}

// Makes the parent folders first, so the first file written to a tree also creates its root.
void Write(const std::string& Path, const std::string& Content) {
  fs::create_directories(fs::path(Path).parent_path());
  WriteFileContent(Path, Content);
}

// Sets the file's time, so that an update sees it as changed or not.
void SetTime(const std::string& Path, time_t When) {
  utimbuf times{When, When};
  ::utime(Path.c_str(), &times);
}

// The same size and seed give the same bytes again, so the content can be compared without keeping
// a copy. Odd positions hold a letter from a to d, even ones any byte value.
std::string Pattern(size_t Size, unsigned Seed) {
  std::string out(Size, '\0');
  std::mt19937 random(Seed);
  // Half text-like (compressible), half noise.
  for (size_t i = 0; i < Size; ++i) out[i] = static_cast<char>(i % 2 ? 'a' + random() % 4 : random() % 256);
  return out;
}

// Suffixes are given in lower case without the dot. The tests expect logs.GZ to be stored too, so
// the comparison has to ignore case.
const std::vector<AnsiString> StoreSuffixes = {"gif", "png", "z",   "zip", "zoo", "arc",  "lzh", "arj", "taz",
                                               "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar"};

// The archive dialog's settings over Root.
struct TZipUnderTest : TZipMaster {
  // The tests pass Root with its closing slash, as they append relative names to it directly.
  TZipUnderTest(const std::string& Root, const std::string& Archive) {
    RootDir = Root;
    ZipFileName = Archive;
    AddStoreSuffixes = StoreSuffixes;
  }
};

// The entries as Python's zipfile reads them: name -> "method size crc".
std::map<std::string, std::string> PeerEntries(const std::string& Archive, bool* Readable = nullptr) {
  // The script named by ZIP_PEER prints one entry per line with tabs between the fields. Error
  // text is mixed into the same output, and lines without a tab are skipped. A failed run may
  // therefore give just an empty map; a caller that has to tell the difference passes Readable.
  const TCommandResult peer = Shell("python3 " + Quoted(Env("ZIP_PEER")) + " " + Quoted(Archive));
  if (Readable != nullptr) *Readable = peer.Status == 0;
  std::map<std::string, std::string> out;
  std::istringstream lines(peer.Output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // Turns the remaining tabs into spaces, giving the form that Expected builds: a line of a.txt,
    // deflated, 5 and 123 becomes the key "a.txt" with the value "deflated 5 123".
    std::string rest = line.substr(tab + 1);
    for (char& c : rest)
      if (c == '\t') c = ' ';
    out[line.substr(0, tab)] = rest;
  }
  return out;
}

std::string Expected(const std::string& Method, const std::string& Content) {
  // Size and checksum are those of the uncompressed content, so a match shows that the entry
  // describes the right bytes whatever the method. Empty content gives a size and a checksum of 0.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(Content.data()), static_cast<uInt>(Content.size()));
  return Method + " " + std::to_string(Content.size()) + " " + std::to_string(crc);
}

// A tree with hidden files, an empty folder and files the archive stores.
void MakeTree(const std::string& Root) {
  // Later counts rest on this tree: six files and three folders (pictures, .config and empty). The
  // notes are long enough to be read in several blocks, while the other files fit into one.
  Write(Root + "notes.txt", Pattern(100000, 1));
  Write(Root + "pictures/photo.png", Pattern(5000, 2));
  Write(Root + "pictures/old.zip", Pattern(300, 3));
  Write(Root + "pictures/logs.GZ", Pattern(400, 4));
  Write(Root + ".hidden", "secret-ish\n");
  Write(Root + ".config/settings.ini", "[App]\nA=1\n");
  fs::create_directories(Root + "empty");
}

}  // namespace

TEST(ZipMaster, TheTreeIsArchivedWithStoredSuffixesHiddenFilesAndFolderEntries) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/", archive = folder / "out/Vellumix_backup_1.zip";
  MakeTree(root);
  fs::create_directories(folder / "out");
  TZipUnderTest zip(root, archive);
  std::vector<std::string> events;
  Int64 updates = 0;
  zip.OnProgress = [&](TZipProgressType Type, const AnsiString& Name, Int64 Size) {
    switch (Type) {
      case TZipProgressType::TotalFiles2Process: events.push_back("total " + std::to_string(Size)); break;
      case TZipProgressType::NewFile: events.push_back("file " + Name + " " + std::to_string(Size)); break;
      case TZipProgressType::ProgressUpdate: ++updates; break;
      case TZipProgressType::EndOfBatch: events.push_back("end"); break;
    }
  };
  // The result counts files only; the three folder entries are not part of it.
  EXPECT_EQ(zip.Add(), 6);
  EXPECT_EQ(zip.ErrCode, ZipOk);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "total 6");
  EXPECT_EQ(events.back(), "end");
  EXPECT_NE(std::find(events.begin(), events.end(), "file notes.txt 100000"), events.end());
  // Integer division gives 3: three full blocks make 98304 bytes and the last 1696 bring no
  // update. The other files are at most 5000 bytes long and add none.
  EXPECT_EQ(updates, 100000 / 32768) << "one update per 32 KB read";

  const TCommandResult test = Shell("unzip -t " + Quoted(archive));
  EXPECT_EQ(test.Status, 0) << test.Output;
  const TCommandResult info = Shell("zipinfo " + Quoted(archive));
  ASSERT_EQ(info.Status, 0) << info.Output;
  // Finds the zipinfo line that ends in the name with a space before it. The space keeps
  // "settings.ini" from matching ".config/settings.ini". An entry that is not listed gives an
  // empty string, which fails the checks below.
  auto methodOf = [&](const std::string& Name) {
    std::istringstream lines(info.Output);
    std::string line;
    while (std::getline(lines, line))
      if (line.size() > Name.size() && line.compare(line.size() - Name.size(), Name.size(), Name) == 0 &&
          line[line.size() - Name.size() - 1] == ' ')
        return line;
    return std::string();
  };
  for (const char* stored : {"pictures/photo.png", "pictures/old.zip", "pictures/logs.GZ"})
    EXPECT_NE(methodOf(stored).find(" stor "), std::string::npos) << methodOf(stored);
  for (const char* deflated : {"notes.txt", ".hidden", ".config/settings.ini"})
    EXPECT_NE(methodOf(deflated).find(" def"), std::string::npos) << methodOf(deflated);
  for (const char* dir : {"empty/", "pictures/", ".config/"}) EXPECT_FALSE(methodOf(dir).empty()) << dir;

  const auto peer = PeerEntries(archive);
  EXPECT_EQ(peer.at("notes.txt"), Expected("deflated", FileContent(root + "notes.txt")));
  EXPECT_EQ(peer.at("empty/"), "dir 0 0");
}

TEST(ZipMaster, AnArchiveInsideItsTreeIsNotAddedToItself) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/", archive = root + "inside.zip";
  MakeTree(root);
  TZipUnderTest(root, archive).Add();
  WriteFileContent(root + "later.txt", "later");
  // Only this second run meets the archive as a file of the tree, since the first one created it.
  // The entry for later.txt shows that the second run did update the archive.
  TZipUnderTest(root, archive).Add();
  const auto peer = PeerEntries(archive);
  EXPECT_EQ(peer.count("inside.zip"), 0u);
  EXPECT_EQ(peer.count("later.txt"), 1u);
}

TEST(ZipMaster, OptionsLeaveOutHiddenFilesFoldersAndFolderNames) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/";
  MakeTree(root);
  struct TCase {
    TZipAddOptions Options;
    std::vector<std::string> Names;
  };
  // The expected names show what each flag governs, in order: folder names kept in entries,
  // subfolders entered, hidden files taken, folders given entries of their own. In the last case
  // the names are flat, and no folder entries appear although their flag is set.
  const TCase cases[] = {
      {{true, true, false, true}, {"empty/", "notes.txt", "pictures/", "pictures/logs.GZ", "pictures/old.zip",
                                   "pictures/photo.png"}},
      {{true, false, true, true}, {".hidden", "notes.txt"}},
      {{true, true, true, false}, {".config/settings.ini", ".hidden", "notes.txt", "pictures/logs.GZ",
                                   "pictures/old.zip", "pictures/photo.png"}},
      {{false, true, false, true}, {"logs.GZ", "notes.txt", "old.zip", "photo.png"}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    // Each case has an archive of its own, because an update would keep the entries left by the
    // options before.
    const std::string archive = folder / ("case" + std::to_string(++n) + ".zip");
    TZipUnderTest zip(root, archive);
    zip.AddOptions = c.Options;
    zip.Add();
    std::vector<std::string> names;
    // The map hands out its names in byte order, so the expected lists must be sorted that way,
    // with a leading dot before letters.
    for (const auto& [name, what] : PeerEntries(archive)) names.push_back(name);
    EXPECT_EQ(names, c.Names) << "case " << n;
  }
}

TEST(ZipMaster, AnEncryptedArchiveOpensWithItsPasswordOnly) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/", archive = folder / "secret.zip";
  MakeTree(root);
  TZipUnderTest zip(root, archive);
  zip.Encrypt = true;
  zip.Password = "c0rrect horse";
  zip.Add();
  const TCommandResult right = Shell("7zz t -p" + Quoted("c0rrect horse") + " " + Quoted(archive));
  EXPECT_EQ(right.Status, 0) << right.Output;
  const TCommandResult wrong = Shell("7zz t -pwrong " + Quoted(archive));
  EXPECT_NE(wrong.Status, 0) << wrong.Output;
  // With empty input, a prompt for the password meets the end of the file instead of making the
  // test wait.
  const TCommandResult none = Shell("7zz t -p " + Quoted(archive) + " </dev/null");
  EXPECT_NE(none.Status, 0) << none.Output;
  // The data itself is not readable without the key.
  EXPECT_EQ(FileContent(archive).find(FileContent(root + ".hidden")), std::string::npos);
}

TEST(ZipMaster, AnExistingArchiveGetsChangedFilesReplacedAndNewOnesAdded) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/", archive = folder / "a.zip";
  MakeTree(root);
  const time_t then = 1700000000;
  // Gives every file the same known time before the first run, so that in the second only the
  // files touched below count as changed.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) SetTime(entry.path().string(), then);
  TZipUnderTest(root, archive).Add();

  Write(root + "notes.txt", "changed\n");
  // Zip's basic time field counts in steps of two seconds; 100 seconds is far enough to show as a
  // change.
  SetTime(root + "notes.txt", then + 100);
  Write(root + "pictures/new.png", "new picture");
  std::vector<std::string> written;
  TZipUnderTest zip(root, archive);
  zip.OnProgress = [&](TZipProgressType Type, const AnsiString& Name, Int64) {
    if (Type == TZipProgressType::NewFile) written.push_back(Name);
  };
  // Counts all the files of the tree, unchanged ones included, while NewFile is reported just for
  // the two that are written.
  EXPECT_EQ(zip.Add(), 7);
  EXPECT_EQ(written, (std::vector<std::string>{"notes.txt", "pictures/new.png"}));
  const auto peer = PeerEntries(archive);
  EXPECT_EQ(peer.at("notes.txt"), Expected("deflated", "changed\n"));
  EXPECT_EQ(peer.at("pictures/new.png"), Expected("stored", "new picture"));
  EXPECT_EQ(peer.at("pictures/photo.png"), Expected("stored", FileContent(root + "pictures/photo.png")));
  // Seven files and the three folders pictures, .config and empty.
  EXPECT_EQ(peer.size(), 10u);
}

TEST(ZipMaster, AFailedOrCancelledRunLeavesTheOldArchiveAndNoPartialFile) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/", out = folder / "out/", archive = out + "a.zip";
  MakeTree(root);
  fs::create_directories(out);

  // No archive yet: a source removed after it was listed.
  {
    TZipUnderTest zip(root, archive);
    zip.OnProgress = [&](TZipProgressType Type, const AnsiString&, Int64) {
      // The total is announced after the files are listed and before they are read, so removing
      // one here makes a listed file fail to open.
      if (Type == TZipProgressType::TotalFiles2Process) fs::remove(root + "pictures/photo.png");
    };
    EXPECT_THROW(zip.Add(), EZipMaster);
    EXPECT_EQ(zip.ErrCode, ZipErrWrite);
    EXPECT_NE(zip.ErrMessage.find("photo.png"), std::string::npos) << zip.ErrMessage;
    // The two names are the tree and the out folder, so a partial file left beside them or inside
    // out would show.
    EXPECT_TRUE(FolderNames(folder).size() == 2 && fs::is_empty(out)) << "no partial archive";
  }
  Write(root + "pictures/photo.png", "back");
  TZipUnderTest(root, archive).Add();
  const std::string before = FileContent(archive);
  // Needed for its size as well: 70000 bytes span two full 32 KB blocks, so the cancelled run
  // below gets a progress update to react to.
  Write(root + "more.txt", Pattern(70000, 9));
  {
    TZipUnderTest zip(root, archive);
    zip.OnProgress = [&](TZipProgressType Type, const AnsiString&, Int64) {
      if (Type == TZipProgressType::TotalFiles2Process) fs::remove(root + "more.txt");
    };
    EXPECT_THROW(zip.Add(), EZipMaster);
    EXPECT_TRUE(FileContent(archive) == before) << "the old archive stays";
    EXPECT_EQ(FolderNames(folder).size(), 2u);
  }
  Write(root + "more.txt", Pattern(70000, 9));
  {
    TZipUnderTest zip(root, archive);
    zip.OnProgress = [&](TZipProgressType Type, const AnsiString&, Int64) {
      // The cancel request comes from inside Add's own callback. Unlike a failure, a cancelled run
      // throws nothing: it returns 0 and leaves the reason in ErrCode.
      if (Type == TZipProgressType::ProgressUpdate) zip.SetCancel(true);
    };
    EXPECT_EQ(zip.Add(), 0);
    EXPECT_EQ(zip.ErrCode, ZipErrCancelled);
    EXPECT_TRUE(FileContent(archive) == before) << "the old archive stays";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.zip"});
  }
}

TEST(ZipMaster, ADamagedArchiveIsRefusedAndLeftAsItWas) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/", archive = folder / "a.zip";
  MakeTree(root);
  TZipUnderTest(root, archive).Add();
  const std::string good = FileContent(archive);
  // In order: no zip at all, the first half, the last five bytes missing, four bytes near the end
  // overwritten, and an empty file. The replacement works on a copy, so good stays whole for the
  // checks after the loop.
  const std::vector<std::string> damaged = {
      "not a zip at all", good.substr(0, good.size() / 2), good.substr(0, good.size() - 5),
      std::string(good).replace(good.size() - 10, 4, "\xff\xff\xff\xff"), std::string()};
  for (size_t i = 0; i < damaged.size(); ++i) {
    WriteFileContent(archive, damaged[i]);
    TZipUnderTest zip(root, archive);
    if (damaged[i].empty()) {
      // An empty file is no archive either.
      EXPECT_THROW(zip.Add(), EZipMaster) << i;
    } else {
      EXPECT_THROW(zip.Add(), EZipMaster) << i;
      EXPECT_EQ(zip.ErrCode, ZipErrDamaged) << i << " " << zip.ErrMessage;
    }
    // EXPECT_TRUE on the comparison keeps the binary content out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(FileContent(archive) == damaged[i]) << i;
  }
  EXPECT_THROW(MakeSelfExtracting("#!/bin/sh\n", good.substr(0, 100), ""), EZipMaster);
  EXPECT_THROW(MakeSelfExtracting("#!/bin/sh\n", "short", ""), EZipMaster);
}

TEST(ZipMaster, TheSelfExtractingArchiveIsAZipAndExtractsWithSh) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/", archive = folder / "out/Vellumix_backup_1.zip";
  MakeTree(root);
  fs::create_directories(folder / "out");
  TZipUnderTest zip(root, archive);
  zip.SFXPath = Env("SFX_STUB");
  zip.SFXDefaultDir = root;
  zip.Add();
  // Works on the archive that Add has just written, so it has to come second. It reports through
  // its result, and the checks below use the name from SFXFileName.
  ASSERT_EQ(zip.ConvertToSFX(), ZipOk) << zip.ErrMessage;
  const std::string run = zip.SFXFileName();
  EXPECT_EQ(fs::path(run).filename(), "Vellumix_backup_1.run");
  const TCommandResult test = Shell("unzip -t " + Quoted(run));
  EXPECT_EQ(test.Status, 0) << test.Output;
  // unzip warns of extra bytes when the offsets in an archive ignore data placed before it. No
  // such warning means the offsets allow for the script in front.
  EXPECT_EQ(test.Output.find("extra bytes"), std::string::npos) << test.Output;
  EXPECT_EQ(Shell("zip -T " + Quoted(run)).Status, 0);

  const std::string target = folder / "restored";
  // The folder is given as an argument and the input is empty, so extraction into a new folder has
  // to finish without an answer.
  const TCommandResult extract = Shell("sh " + Quoted(run) + " " + Quoted(target) + " </dev/null");
  ASSERT_EQ(extract.Status, 0) << extract.Output;
  for (const char* name : {"notes.txt", "pictures/photo.png", ".config/settings.ini", ".hidden"})
    EXPECT_TRUE(FileContent(target + "/" + name) == FileContent(root + name)) << name;
  EXPECT_TRUE(fs::is_directory(target + "/empty"));

  // Extracting again asks before replacing; "n" keeps the changed file.
  Write(target + "/notes.txt", "mine");
  const TCommandResult again = Shell("printf 'N\\n' | sh " + Quoted(run) + " " + Quoted(target));
  EXPECT_NE(again.Output.find("replace"), std::string::npos) << again.Output;
  EXPECT_EQ(FileContent(target + "/notes.txt"), "mine");

  // Asked for a folder, an empty answer takes the one the archive was made from.
  const TCommandResult asked = Shell("printf '%s\\n' " + Quoted(folder / "typed") + " | sh " + Quoted(run));
  EXPECT_EQ(asked.Status, 0) << asked.Output;
  EXPECT_NE(asked.Output.find("Extract to folder [" + root + "]"), std::string::npos) << asked.Output;
  EXPECT_TRUE(FileContent(folder / "typed/notes.txt") == FileContent(root + "notes.txt"));
}

TEST(ZipMaster, TheStubRefusesNamesOutsideItsFolder) {
  TTestFolder folder("zip");
  const std::string unsafe = folder / "unsafe.zip";
  ASSERT_EQ(Shell("python3 " + Quoted(Env("ZIP_PEER")) + " x make-unsafe " + Quoted(unsafe)).Status, 0);
  const std::string run = folder / "unsafe.run";
  // Joins script, archive and settings text directly, without Add or ConvertToSFX, so the archive
  // made by the helper script reaches the stub as it is.
  WriteFileContent(run, MakeSelfExtracting(FileContent(Env("SFX_STUB")), FileContent(unsafe), "vxsfx\n\nask\n"));
  // The target lies one level down, so a file that climbed out of it would still land inside the
  // test folder, where the check can find it.
  fs::create_directories(folder / "inner/target");
  const TCommandResult result = Shell("sh " + Quoted(run) + " " + Quoted(folder / "inner/target"));
  EXPECT_NE(result.Status, 0) << result.Output;
  EXPECT_FALSE(fs::exists(folder / "inner/escaped.txt"));
  EXPECT_FALSE(fs::exists(folder / "inner/target/ok.txt")) << "nothing at all is extracted";
}

TEST(ZipMaster, AMissingStubOrArchiveFailsTheConversionAndKeepsTheZip) {
  TTestFolder folder("zip");
  const std::string root = folder / "tree/", archive = folder / "a.zip";
  MakeTree(root);
  TZipUnderTest zip(root, archive);
  zip.Add();
  zip.SFXPath = folder / "no-stub.bin";
  // A missing stub is reported by the returned code and not by an exception, and no .run file may
  // be left behind.
  EXPECT_EQ(zip.ConvertToSFX(), ZipErrSFX);
  EXPECT_TRUE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(folder / "a.run"));
}

// Random trees archived, changed and archived again; every archive must read
// back through Python's zipfile with the tree's current files (as a model),
// the stored suffixes stored and the folders present. Damaged copies of the
// archive must be refused or updated whole, never crash or change the file
// when refused.
TEST(ZipMasterRandom, ArchivesOfRandomTreesReadBackThroughAnIndependentReader) {
  // The trace prints the seed, and setting VX_ZIP_SEED to it repeats a failing run. All rounds
  // draw from one generator, so a later round is reached only by running those before it.
  const unsigned seed = EnvNumber("VX_ZIP_SEED", 7419);
  const unsigned rounds = EnvNumber("VX_ZIP_ROUNDS", 3);
  std::mt19937 random(seed);
  const std::vector<std::string> extensions = {"txt", "png", "gz", "doc", "ZIP", "", "jar", "vxm"};
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    TTestFolder folder("zipfuzz");
    const std::string root = folder / "tree/", archive = folder / "a.zip";
    std::map<std::string, std::string> model;  // relative name -> content
    // The empty name stands for the root, so files can land there too. It has no entry in the
    // archive, which is why the count further down subtracts one.
    std::vector<std::string> dirs = {""};
    auto mutate = [&](int Steps) {
      for (int i = 0; i < Steps; ++i) {
        // Of ten values, 0 and 1 make a folder, 2 to 7 write a file, and 8 and 9 remove one. With
        // no file to remove, a file is written instead.
        const unsigned what = random() % 10;
        if (what < 2) {
          // A new folder goes below one already listed, as "d7/" may get "d7/.d12/", so every
          // parent is in the list as well. Repeats are not added again, because the entry count
          // relies on distinct names.
          const std::string dir = dirs[random() % dirs.size()] + (random() % 2 ? "." : "") + "d" +
                                  std::to_string(random() % 50) + "/";
          fs::create_directories(root + dir);
          if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
        } else if (what < 8 || model.empty()) {
          const std::string& ext = extensions[random() % extensions.size()];
          // Files start with f and folders with d, after an optional dot, so the two cannot
          // collide. A name drawn again replaces the earlier file on disk and in the model alike.
          const std::string name = dirs[random() % dirs.size()] + (random() % 5 == 0 ? "." : "") + "f" +
                                   std::to_string(random() % 100) + (ext.empty() ? "" : "." + ext);
          // About a quarter of the files may reach 199999 bytes and span several read blocks; the
          // others stay under 300 and may be empty.
          const size_t size = random() % 4 == 0 ? random() % 200000 : random() % 300;
          model[name] = Pattern(size, random());
          Write(root + name, model[name]);
          // A later time, so that the update sees the change.
          SetTime(root + name, 1700000000 + static_cast<time_t>(round * 1000 + i + Steps * 10));
        } else {
          auto it = model.begin();
          std::advance(it, random() % model.size());
          fs::remove(root + it->first);
          model.erase(it);
        }
      }
    };
    fs::create_directories(root);
    mutate(12);
    std::map<std::string, std::string> archived;  // what the archive must hold
    for (int pass = 0; pass < 3; ++pass) {
      TZipUnderTest zip(root, archive);
      if (model.empty()) continue;
      zip.Add();
      // An update keeps entries of removed files.
      for (const auto& [name, content] : model) archived[name] = content;
      bool readable = false;
      const auto peer = PeerEntries(archive, &readable);
      ASSERT_TRUE(readable);
      for (const auto& [name, content] : archived) {
        const size_t dot = name.rfind('.');
        // A dot counts as no suffix when it belongs to a folder name or begins the file name:
        // "d7/.f42" gives an empty one. In the root, ".f42" gives "f42", which is not a stored
        // suffix either, so the expected method is the same.
        const std::string ext = dot == std::string::npos || name.find('/', dot) != std::string::npos ||
                                        (dot > 0 && name[dot - 1] == '/')
                                    ? ""
                                    : name.substr(dot + 1);
        std::string lower = ext;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // These are the suffixes from the extensions list that also stand in StoreSuffixes; "ZIP"
        // gets here in lower case.
        const bool stored = lower == "png" || lower == "gz" || lower == "zip" || lower == "jar";
        ASSERT_EQ(peer.count(name), 1u) << name;
        EXPECT_EQ(peer.at(name), Expected(stored ? "stored" : "deflated", content)) << name;
      }
      for (const std::string& dir : dirs)
        if (!dir.empty()) EXPECT_EQ(peer.count(dir), 1u) << dir;
      // Together with the checks above, this rules out entries that are neither a known file nor a
      // known folder.
      EXPECT_EQ(peer.size(), archived.size() + dirs.size() - 1);

      // A damaged copy: refused and unchanged, or updated into a readable
      // archive.
      const std::string copy = folder / "damaged.zip";
      std::string bytes = FileContent(archive);
      // 0 cuts the copy short, possibly to nothing, 1 overwrites up to four bytes, and 2 inserts 1
      // to 64 bytes somewhere.
      const unsigned damage = random() % 3;
      if (damage == 0) bytes.resize(random() % bytes.size());
      if (damage == 1)
        for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
      if (damage == 2) bytes.insert(random() % bytes.size(), Pattern(random() % 64 + 1, random()));
      WriteFileContent(copy, bytes);
      TZipUnderTest update(root, copy);
      try {
        update.Add();
        Shell("unzip -tq " + Quoted(copy));
      } catch (const EZipMaster&) {
        EXPECT_TRUE(FileContent(copy) == bytes);
      }
      // Changes the tree between passes, so the next Add updates an existing archive instead of
      // making a new one.
      mutate(8);
    }
  }
}
