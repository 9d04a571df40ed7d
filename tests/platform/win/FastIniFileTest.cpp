#include "platform/win/FastIniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "TestSupport.h"
#include "platform/rtl/Exception.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"

namespace {

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

const char* const kSample =
    "; settings of the sample\r\n"
    "Orphan=before any section\r\n"
    "[App]\r\n"
    "  Width = 640  \r\n"
    "width=second of that name\r\n"
    "Title=\"Quoted text\"\r\n"
    "Single='single'\r\n"
    "Mixed=\"mixed'\r\n"
    "Alone=\"\r\n"
    "Url=http://host/a=b;c\r\n"
    ";Hidden=commented out\r\n"
    "a line of its own\r\n"
    "Empty=\r\n"
    "\r\n"
    "[ Spaced Name ]\r\n"
    "Key=spaced\r\n"
    "[\xC3\x84pfel]\r\n"
    "Gr\xC3\xB6\xC3\x9F" "e=big\r\n"
    "[App]\r\n"
    "Late=in the second App section\r\n";

struct TReadCase {
  const char* Section;
  const char* Ident;
  bool Exists;
  const char* Value;
};

TEST(FastIniFileTest, ReadsValuesByTheLineRules) {
  TTestFolder folder;
  WriteFileContent(folder / "a.ini", kSample);
  TFastIniFile ini(folder / "a.ini");
  const TReadCase cases[] = {
      {"App", "Width", true, "640"},             // blanks around name and value dropped
      {"app", "WIDTH", true, "640"},             // names without regard to case; the first wins
      {"App", "Title", true, "Quoted text"},     // a matching pair of double quotes goes
      {"App", "Single", true, "single"},         // and of single quotes
      {"App", "Mixed", true, "\"mixed'"},        // quotes that do not match stay
      {"App", "Alone", true, "\""},              // one quote is no pair
      {"App", "Url", true, "http://host/a=b;c"}, // split at the first "=", ";" kept
      {"App", "Hidden", false, "-"},             // a comment is no value
      {"App", ";Hidden", false, "-"},
      {"App", "Empty", true, ""},
      {"App", "Orphan", false, "-"},             // lines before the first section
      {"", "Orphan", false, "-"},
      {"App", "Late", false, "-"},               // the second section of a name is not read
      {"Spaced Name", "Key", true, "spaced"},
      {"\xC3\xA4pfel", "GR\xC3\x96\xC3\x9F" "E", true, "big"},  // UTF-8 names fold too
      {"Missing", "Width", false, "-"},
  };
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.Section) + "/" + c.Ident);
    EXPECT_EQ(ini.ValueExists(c.Section, c.Ident), c.Exists);
    EXPECT_EQ(ini.ReadString(c.Section, c.Ident, "-"), c.Value);
  }
  EXPECT_FALSE(ini.Modified());
}

struct TWrite {
  const char* Section;
  const char* Ident;
  const char* Value;
};

struct TWriteCase {
  const char* Name;
  const char* Before;  // nullptr: no file
  std::vector<TWrite> Writes;
  const char* After;
};

TEST(FastIniFileTest, WritesKeepEveryOtherLineAndFollowThePlacementRules) {
  const TWriteCase cases[] = {
      {"in place, the name as it stands, CR LF written, other lines kept",
       "; top\n[App]\n  Width = 640  \n\n; note\nother line\n[Next]\nA=1",
       {{"app", "WIDTH", "800"}},
       "; top\r\n[App]\r\nWidth=800\r\n\r\n; note\r\nother line\r\n[Next]\r\nA=1\r\n"},
      {"a new value after the last line that is neither blank nor a comment",
       "[App]\r\nA=1\r\nstray\r\n\r\n; about Next\r\n[Next]\r\nB=2\r\n",
       {{"App", "C", "3"}},
       "[App]\r\nA=1\r\nstray\r\nC=3\r\n\r\n; about Next\r\n[Next]\r\nB=2\r\n"},
      {"a section of comments takes the value straight after its line",
       "[App]\r\n; only a comment\r\n\r\n[Next]\r\n",
       {{"App", "A", "1"}},
       "[App]\r\nA=1\r\n; only a comment\r\n\r\n[Next]\r\n"},
      {"a new section after an empty line",
       "[App]\r\nA=1",
       {{"New", "B", "2"}, {"New", "C", "3"}},
       "[App]\r\nA=1\r\n\r\n[New]\r\nB=2\r\nC=3\r\n"},
      {"no second empty line when the file ends with one",
       "[App]\r\nA=1\r\n\r\n",
       {{"New", "B", "2"}},
       "[App]\r\nA=1\r\n\r\n[New]\r\nB=2\r\n"},
      {"a new file starts with its section",
       nullptr,
       {{"App", "A", "1"}, {"Second", "B", "2"}, {"App", "C", "3"}},
       "[App]\r\nA=1\r\nC=3\r\n\r\n[Second]\r\nB=2\r\n"},
      {"CR, LF and CR LF are read as line ends",
       "[A]\rX=1\n[B]\r\nY=2\r\r\n",
       {{"B", "Z", "3"}},
       "[A]\r\nX=1\r\n[B]\r\nY=2\r\nZ=3\r\n\r\n"},
      {"a byte-order mark stays in front",
       "\xEF\xBB\xBF[App]\r\nA=1\r\n",
       {{"App", "A", "2"}},
       "\xEF\xBB\xBF[App]\r\nA=2\r\n"},
      {"line breaks in names and values become blanks",
       "[App]\r\nA=1\r\n",
       {{"App", "B", "x\r\n[App]\r\nA=evil"}, {"Two\nLines", "C\rD", "1"}},
       "[App]\r\nA=1\r\nB=x  [App]  A=evil\r\n\r\n[Two Lines]\r\nC D=1\r\n"},
      {"blanks around names are dropped, and found again",
       "",
       {{" App ", " A ", " 1 "}, {"App", "A", "2"}, {"App ", "B", "3"}},
       "[App]\r\nA=2\r\nB=3\r\n"},
      {"a backslash is part of the section name",
       "",
       {{"Main\\ToolbarOptions", "Visible", "1"}},
       "[Main\\ToolbarOptions]\r\nVisible=1\r\n"},
  };
  for (const TWriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestFolder folder;
    const std::string path = folder / "settings.ini";
    if (c.Before) WriteFileContent(path, c.Before);
    TFastIniFile ini(path);
    for (const TWrite& w : c.Writes) ini.WriteString(w.Section, w.Ident, w.Value);
    EXPECT_TRUE(ini.Modified());
    ini.UpdateFile();
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(FileContent(path), c.After);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"settings.ini"});
  }
}

TEST(FastIniFileTest, AnUnchangedFileIsNeitherWrittenNorTouched) {
  TTestFolder folder;
  const std::string path = folder / "a.ini";
  WriteFileContent(path, "[App]\nA = 1\n");
  const auto stamp = std::filesystem::last_write_time(path) - std::chrono::hours(1);
  std::filesystem::last_write_time(path, stamp);
  TFastIniFile ini(path);
  ini.WriteString("APP", "a", "1");
  ini.WriteString("App", "A", "  1 ");
  EXPECT_FALSE(ini.Modified());
  ini.UpdateFile();
  EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
  EXPECT_EQ(FileContent(path), "[App]\nA = 1\n");
  // A missing file that nothing was written to is not created.
  TFastIniFile none(folder / "none.ini");
  EXPECT_EQ(none.ReadString("App", "A", "d"), "d");
  none.UpdateFile();
  EXPECT_FALSE(FileExists(folder / "none.ini"));
}

TEST(FastIniFileTest, TheFileIsReadAtTheFirstAccessAndAgainAfterDiscard) {
  TTestFolder folder;
  const std::string path = folder / "a.ini";
  TFastIniFile ini(path);
  WriteFileContent(path, "[App]\nA=first\n");
  EXPECT_EQ(ini.ReadString("App", "A", ""), "first");
  WriteFileContent(path, "[App]\nA=second\n");
  EXPECT_EQ(ini.ReadString("App", "A", ""), "first");
  ini.WriteString("App", "B", "unsaved");
  ini.Discard();
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ini.ReadString("App", "A", ""), "second");
  EXPECT_FALSE(ini.ValueExists("App", "B"));
}

TEST(FastIniFileTest, AFileThatCannotBeOpenedRaisesAtEachAccessUntilItCan) {
  TTestFolder folder;
  const std::string path = folder / "a.ini";
  WriteFileContent(path, "[App]\nA=1\n");
  TFastIniFile ini(path);
  // Another handle that lets nobody read the file.
  const THandle locker = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  try {
    ini.ValueExists("App", "A");
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". " + SysErrorMessage(ERROR_SHARING_VIOLATION));
  }
  EXPECT_THROW(ini.WriteString("App", "A", "2"), EFOpenError);
  CloseHandle(locker);
  EXPECT_EQ(ini.ReadString("App", "A", ""), "1");
}

TEST(FastIniFileTest, AFailedWriteLeavesTheOldFileWholeAndKeepsTheChanges) {
  TTestFolder folder;
  const std::string path = folder / "a.ini";
  const std::string before = "[App]\r\nA=1\r\n";
  WriteFileContent(path, before);
  TFastIniFile ini(path);
  ini.WriteString("App", "A", "2");

  // The disk fills up while the new file is written.
  TFileFaultHook previous = SetFileFaultHookForTesting(
      [](TFileOperation operation, THandle) { return operation == TFileOperation::Write ? ERROR_DISK_FULL : 0; });
  try {
    ini.UpdateFile();
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + path + "\". " + SysErrorMessage(ERROR_DISK_FULL));
  }
  SetFileFaultHookForTesting(previous);
  EXPECT_EQ(FileContent(path), before);
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.ini"});
  EXPECT_TRUE(ini.Modified());

  // A read-only file is not replaced; once writable again the changes go out.
  ::chmod(path.c_str(), 0444);
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  EXPECT_EQ(FileContent(path), before);
  ::chmod(path.c_str(), 0640);
  ini.UpdateFile();
  EXPECT_EQ(FileContent(path), "[App]\r\nA=2\r\n");

  // A folder in the file's place cannot be replaced.
  const std::string taken = folder / "taken.ini";
  std::filesystem::create_directory(taken);
  TFastIniFile blocked(taken);
  EXPECT_THROW(blocked.ReadString("App", "A", ""), EFOpenError);
}

TEST(FastIniFileTest, TheReplacementKeepsPermissionsAndLinks) {
  TTestFolder folder;
  const std::string path = folder / "real.ini";
  WriteFileContent(path, "[App]\r\nA=1\r\n");
  ::chmod(path.c_str(), 0604);
  const std::string link = folder / "link.ini";
  std::filesystem::create_symlink(path, link);
  TFastIniFile ini(link);
  ini.WriteString("App", "A", "2");
  ini.UpdateFile();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FileContent(path), "[App]\r\nA=2\r\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

}  // namespace

namespace {

// Names made from data: the characters that end a name, open a section or
// break a line are escaped, others stay, and after a write and a fresh read
// every value is found under its own name and nowhere else.
TEST(FastIniFileTest, NamesFromDataAreEscapedAndRoundTrip) {
  const struct {
    const char* Text;
    const char* Name;
  } cases[] = {
      {"Room 1", "Room 1"},
      {"a=b", "a%3Db"},
      {"]", "%5D"},
      {"[x]", "%5Bx%5D"},
      {"line\r\nbreak", "line%0D%0Abreak"},
      {"100%", "100%25"},
      {";not a comment", "%3Bnot a comment"},
      {"\"quoted\" 'too'", "%22quoted%22 %27too%27"},
      {"tab\there", "tab%09here"},
      {"Zimmer \xC3\xBC", "Zimmer \xC3\xBC"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(IniNameFromData(c.Text), c.Name) << c.Text;

  TTestFolder folder;
  const std::string path = folder / "names.ini";
  const std::vector<std::string> texts = {"a",  "a=b",     "a b", "a\nb", "a\rb", "]",  "[a]", "a%3Db",
                                          "=", "x\n[Other]\ny", "%",   ";",    "a;b", "\"", "'"};
  {
    TFastIniFile ini(path);
    for (size_t i = 0; i < texts.size(); ++i)
      ini.WriteString("States", "Resource." + IniNameFromData(texts[i]) + ".Position", std::to_string(i));
    ini.UpdateFile();
  }
  TFastIniFile ini(path);
  EXPECT_FALSE(ini.SectionExists("Other")) << "a name opened a section";
  for (size_t i = 0; i < texts.size(); ++i) {
    const AnsiString name = "Resource." + IniNameFromData(texts[i]) + ".Position";
    EXPECT_EQ(ini.ReadString("States", name, "missing"), std::to_string(i)) << texts[i];
  }
  // One line per name, each of the form the names were made in.
  const std::string content = FileContent(path);
  size_t lines = 0;
  for (size_t at = content.find("Resource."); at != std::string::npos; at = content.find("Resource.", at + 1)) ++lines;
  EXPECT_EQ(lines, texts.size());
}

}  // namespace
