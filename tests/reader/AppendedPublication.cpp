/*
 * Checks how a publication travels at the tail of a program file and how it is found again. The
 * files are laid out as program, publication, 32-bit start offset and 32-bit marker, either by
 * hand or by SaveAsExecutable, and are then read back through ReadAppendedPublication. A loaded
 * title shows that the offset led to the right bytes. The failure cases look at what is left on
 * disk and at whether the files were closed.
 */
#include "reader/AppendedPublication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/win/FileStream.h"
#include "platform/win/Files.h"
#include "tests/tools/shared/PublicationWriter.h"
#include "tools/shared/Publication.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using fixture::I32;

// Refuses a password request and drops messages, so a load runs unattended and a failure has to
// show in the returned value.
class TNoPrompts : public TPublicationPrompts {
public:
  Boolean InputPassword(WideString&, const WideString&, const WideString&, Boolean, Integer) override {
    return false;
  }
  void ShowReaderMessage(TReaderMessageKind, const WideString&) override {}
};

// Builds a publication with a single note in memory. The title is the one thing that varies, so
// reading it back tells which publication was loaded.
std::string PublicationBytes(const WideString& Title) {
  fixture::TFile file = fixture::File(36);
  fixture::TNote note;
  note.Title = Title;
  note.NoteId = 4;
  note.Body = "-8 rvf";
  file.Notes = {note};
  return file.Bytes();
}

// True when nothing else holds the file open: an exclusive open succeeds.
bool Closed(const std::string& Path) {
  try {
    TFileStream exclusive(Path, fmOpenReadWrite | fmShareExclusive);
    return true;
  } catch (const EFOpenError&) {
    return false;
  }
}

// Folds a refused read and a publication without notes into the same (none), so a case compares
// one string for either outcome.
WideString FirstTitle(const std::string& ProgramFile) {
  TPublication pub;
  TNoPrompts prompts;
  if (!ReadAppendedPublication(ProgramFile, pub, prompts) || pub.Notes.empty()) return u"(none)";
  return pub.Notes[0].Title;
}

TEST(AppendedPublicationTest, TheTrailerMarksAndLocatesThePublication) {
  TTestFolder folder("appended");
  const std::string program(3000, '\x7F');
  const std::string publication = PublicationBytes(u"Carried");
  for (std::uint32_t marker : {0x3D6B222Eu, 0x3D6B222Du}) {
    SCOPED_TRACE(marker);
    const std::string path = folder / "book";
    // The 3000 filler bytes put the publication at offset 3000, the number the trailer gives.
    // Offset and marker fill the last eight bytes.
    WriteFileContent(path, program + publication + I32(3000) + I32(static_cast<std::int32_t>(marker)));
    EXPECT_TRUE(FileHasAppendedPublication(path));
    EXPECT_EQ(FirstTitle(path), u"Carried");
  }
  // The four-byte row holds 2E 22 6B 3D, which is 0x3D6B222E with the lowest byte first, so it
  // ends in a good marker and fails for want of an offset. The other rows leave the trailer out or
  // spoil one part of it.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"no trailer", program + publication},
      {"another marker", program + publication + I32(3000) + I32(0x3D6B222F)},
      {"fewer than eight bytes", std::string("\x2E\x22\x6B\x3D", 4)},
      {"a start offset beyond the trailer", program + publication + I32(4000000) + I32(0x3D6B222E)},
      {"a negative start offset", program + publication + I32(-5) + I32(0x3D6B222E)},
  };
  for (const auto& [name, content] : refused) {
    SCOPED_TRACE(name);
    const std::string path = folder / "other";
    WriteFileContent(path, content);
    TPublication pub;
    TNoPrompts prompts;
    EXPECT_FALSE(ReadAppendedPublication(path, pub, prompts));
    EXPECT_TRUE(pub.Notes.empty());
  }
  EXPECT_FALSE(FileHasAppendedPublication(folder / "missing"));
  EXPECT_FALSE(HasAppendedPublication()) << "the test program carries none";
  // A start offset that points at no publication gives a file the loader refuses.
  const std::string wrong = folder / "wrong";
  // Offset 10 lies inside the file, so the trailer passes its check, but it points into the 0x7F
  // filler. Finding a trailer and loading what it points at are separate answers.
  WriteFileContent(wrong, program + publication + I32(10) + I32(0x3D6B222E));
  EXPECT_TRUE(FileHasAppendedPublication(wrong));
  EXPECT_EQ(FirstTitle(wrong), u"(none)");
}

TEST(AppendedPublicationTest, SavedExecutablesRunAndCarryTheNewPublication) {
  TTestFolder folder("saveexe");
  const std::string program = "/bin/true";
  ASSERT_TRUE(fs::exists(program));
  const std::string first = folder / "first.qlp", second = folder / "second.qlp";
  WriteFileContent(first, PublicationBytes(u"First book"));
  WriteFileContent(second, PublicationBytes(u"Second book"));

  const std::string firstExe = folder / "first.exe";
  SaveAsExecutable(program, first, firstExe);
  const std::string programBytes = FileContent(program);
  EXPECT_EQ(FileContent(firstExe),
            programBytes + FileContent(first) + I32(static_cast<std::int32_t>(programBytes.size())) + I32(0x3D6B222E));
  EXPECT_NE(fs::status(firstExe).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(std::system(("'" + firstExe + "'").c_str()), 0) << "a program with bytes appended still runs";
  EXPECT_EQ(FirstTitle(firstExe), u"First book");

  // A program that carries a publication is copied whole; only the last
  // trailer counts.
  const std::string secondExe = folder / "second.exe";
  SaveAsExecutable(firstExe, second, secondExe);
  const std::string firstExeBytes = FileContent(firstExe);
  // The new start offset has to be the full length of the first executable, old publication and
  // old trailer included.
  EXPECT_EQ(FileContent(secondExe).substr(0, firstExeBytes.size()), firstExeBytes);
  EXPECT_EQ(FirstTitle(secondExe), u"Second book");
  EXPECT_EQ(std::system(("'" + secondExe + "'").c_str()), 0);

  // Saving over an existing file replaces it.
  WriteFileContent(secondExe, std::string(10000000, 'o'));
  // The ten million filler bytes are longer than the result. A leftover tail would end the file in
  // place of the trailer, and both checks below would fail.
  SaveAsExecutable(firstExe, second, secondExe);
  EXPECT_EQ(FirstTitle(secondExe), u"Second book");
  EXPECT_EQ(fs::file_size(secondExe), firstExeBytes.size() + FileContent(second).size() + 8);
}

TEST(AppendedPublicationTest, AFailedSaveClosesAllThreeFiles) {
  TTestFolder folder("savefail");
  const std::string program = folder / "reader", publication = folder / "book.qlp";
  WriteFileContent(program, std::string(70000, 'P'));
  WriteFileContent(publication, PublicationBytes(u"Book"));

  EXPECT_THROW(SaveAsExecutable(program, publication, folder / "no/such/folder/book.exe"), EFCreateError);
  EXPECT_THROW(SaveAsExecutable(program, folder / "missing.qlp", folder / "book.exe"), EFOpenError);
  EXPECT_FALSE(fs::exists(folder / "book.exe")) << "nothing is created while a source is missing";

  // The program itself as the target is refused before it is emptied.
  EXPECT_THROW(SaveAsExecutable(program, publication, program), EFCreateError);
  EXPECT_EQ(FileContent(program), std::string(70000, 'P'));

  // A write that fails half way: the partly written target stays.
  const std::string target = folder / "half.exe";
  int writes = 0;
  // The hook lets an operation go on with 0 and fails it with another value. The first write
  // passes and the second fails, so the copy of the 70000-byte program is cut short.
  SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
    return Operation == TFileOperation::Write && ++writes > 1 ? 112u : 0u;
  });
  EXPECT_THROW(SaveAsExecutable(program, publication, target), EWriteError);
  // The hook refers to the local counter and stays set across calls, so it has to go before the
  // files are opened again below.
  SetFileFaultHookForTesting(nullptr);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_LT(fs::file_size(target), 70000u);
  for (const std::string& path : {program, publication, target}) EXPECT_TRUE(Closed(path)) << path;
}

TEST(AppendedPublicationTest, OnlyAnExistingPublicationFileCanBeSaved) {
  TTestFolder folder("cansave");
  // One byte is no publication, so the answer rests on the file being there and not on its
  // content.
  WriteFileContent(folder / "book.qlp", "x");
  EXPECT_TRUE(CanSaveAsExecutable(folder / "book.qlp"));
  EXPECT_FALSE(CanSaveAsExecutable(""));
  EXPECT_FALSE(CanSaveAsExecutable("untitled.qlp"));
  EXPECT_FALSE(CanSaveAsExecutable(folder / "missing.qlp"));
  EXPECT_FALSE(CanSaveAsExecutable(folder.Path())) << "a folder is no publication file";
}

}  // namespace
