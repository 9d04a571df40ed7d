#include "platform/win/FastIniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <vector>

#include "tests/support/EnvNumber.h"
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

TEST(FastIniFileTest, ReadSectionListsEachValueNameOnceInFileOrder) {
  TTestFolder folder;
  WriteFileContent(folder / "a.ini", kSample);
  TFastIniFile ini(folder / "a.ini");
  // "width" repeats "Width" and is left out; the second App section is not
  // read; comments and other lines are no values.
  EXPECT_EQ(ini.ReadSection("app"),
            (std::vector<AnsiString>{"Width", "Title", "Single", "Mixed", "Alone", "Url", "Empty"}));
  EXPECT_EQ(ini.ReadSection("Spaced Name"), std::vector<AnsiString>{"Key"});
  EXPECT_TRUE(ini.ReadSection("Missing").empty());
  ini.WriteString("New", "B", "1");
  ini.WriteString("New", "A", "2");
  EXPECT_EQ(ini.ReadSection("New"), (std::vector<AnsiString>{"B", "A"}));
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

// Stores on one file that read the same bytes share one parse: a write of
// one store must reach neither the others nor a store made later, and a file
// changed on the disk must be read as it now stands, even when its size and
// time stamp are those it had.
TEST(FastIniFileTest, StoresOfOneFileShareAReadButNeverAnUnsavedWrite) {
  TTestFolder folder;
  const std::string path = folder / "a.ini";
  WriteFileContent(path, "\xEF\xBB\xBF[App]\r\nA=one\r\n");
  TFastIniFile first(path), second(path);
  EXPECT_EQ(first.ReadString("App", "A", ""), "one");
  EXPECT_EQ(second.ReadString("App", "A", ""), "one");
  second.WriteString("App", "A", "two");
  second.WriteString("App", "B", "new");
  EXPECT_EQ(second.ReadString("App", "A", ""), "two");
  EXPECT_EQ(first.ReadString("App", "A", ""), "one");
  EXPECT_FALSE(first.ValueExists("App", "B"));
  EXPECT_FALSE(first.Modified());
  {
    TFastIniFile later(path);
    EXPECT_EQ(later.ReadString("App", "A", ""), "one");
    EXPECT_EQ(later.ReadSection("App"), std::vector<AnsiString>{"A"});
  }
  // A write of the text the shared parse holds changes nothing.
  TFastIniFile same(path);
  same.WriteString("App", "A", "one");
  EXPECT_FALSE(same.Modified());
  second.UpdateFile();
  EXPECT_EQ(FileContent(path), "\xEF\xBB\xBF[App]\r\nA=two\r\nB=new\r\n");
  EXPECT_EQ(first.ReadString("App", "A", ""), "one");  // read before the write, kept until Discard
  first.Discard();
  EXPECT_EQ(first.ReadString("App", "A", ""), "two");
  // A store that writes after sharing keeps the byte-order mark and every line.
  first.WriteString("App", "C", "3");
  first.UpdateFile();
  EXPECT_EQ(FileContent(path), "\xEF\xBB\xBF[App]\r\nA=two\r\nB=new\r\nC=3\r\n");
  EXPECT_EQ(TFastIniFile(path).ReadString("App", "C", ""), "3");

  // The same size and time stamp, other bytes.
  const std::string other = folder / "b.ini";
  WriteFileContent(other, "[App]\nA=xxx\n");
  const auto stamp = std::filesystem::last_write_time(other);
  EXPECT_EQ(TFastIniFile(other).ReadString("App", "A", ""), "xxx");
  WriteFileContent(other, "[App]\nA=yyy\n");
  std::filesystem::last_write_time(other, stamp);
  EXPECT_EQ(TFastIniFile(other).ReadString("App", "A", ""), "yyy");
  // A file that went away reads as empty, not as its last parse.
  std::filesystem::remove(other);
  EXPECT_FALSE(TFastIniFile(other).SectionExists("App"));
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

namespace {

// The file as a plain list of lines, searched from the top at every access:
// what the indexed file must answer and write.
class TLinearIni {
public:
  explicit TLinearIni(const std::string& Text) {
    std::size_t start = 0;
    while (start < Text.size()) {
      const std::size_t end = Text.find("\r\n", start);
      FLines.push_back(Text.substr(start, end - start));
      start = end + 2;
    }
  }
  bool SectionExists(const std::string& Section) const { return FindSection(Section) >= 0; }
  bool ValueExists(const std::string& Section, const std::string& Ident) const {
    return FindValue(Section, Ident) >= 0;
  }
  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const {
    const long at = FindValue(Section, Ident);
    if (at < 0) return Default;
    const std::string value = Trimmed(FLines[at].substr(FLines[at].find('=') + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      return value.substr(1, value.size() - 2);
    return value;
  }
  std::vector<std::string> ReadSection(const std::string& Section) const {
    std::vector<std::string> names, keys;
    const long start = FindSection(Section);
    if (start < 0) return names;
    for (long i = start + 1; i < End(start); ++i) {
      if (Kind(FLines[i]) != 'v') continue;
      const std::string name = Trimmed(FLines[i].substr(0, FLines[i].find('=')));
      if (std::find(keys.begin(), keys.end(), Upper(name)) != keys.end()) continue;
      keys.push_back(Upper(name));
      names.push_back(name);
    }
    return names;
  }
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    const long found = FindValue(Section, Ident);
    if (found >= 0) {
      const std::string name = Trimmed(FLines[found].substr(0, FLines[found].find('=')));
      if (Trimmed(FLines[found].substr(FLines[found].find('=') + 1)) != Value) FLines[found] = name + "=" + Value;
      return;
    }
    const long start = FindSection(Section);
    if (start < 0) {
      if (!FLines.empty() && Kind(FLines.back()) != 'b') FLines.push_back("");
      FLines.push_back("[" + Section + "]");
      FLines.push_back(Ident + "=" + Value);
      return;
    }
    long after = start;
    for (long i = start + 1; i < End(start); ++i)
      if (Kind(FLines[i]) != 'b' && Kind(FLines[i]) != 'c') after = i;
    FLines.insert(FLines.begin() + after + 1, Ident + "=" + Value);
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : FLines) text += line + "\r\n";
    return text;
  }

private:
  static std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
  }
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // b(lank), c(omment), s(ection), v(alue) or o(ther), as the file reads lines.
  static char Kind(const std::string& line) {
    const std::string t = Trimmed(line);
    if (t.empty()) return 'b';
    if (t[0] == ';') return 'c';
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return 's';
    return line.find('=') != std::string::npos ? 'v' : 'o';
  }
  long FindSection(const std::string& Section) const {
    for (long i = 0; i < static_cast<long>(FLines.size()); ++i)
      if (Kind(FLines[i]) == 's' && Upper(Trimmed(Trimmed(FLines[i]).substr(1, Trimmed(FLines[i]).size() - 2))) ==
                                        Upper(Section))
        return i;
    return -1;
  }
  long End(long Start) const {
    long i = Start + 1;
    while (i < static_cast<long>(FLines.size()) && Kind(FLines[i]) != 's') ++i;
    return i;
  }
  long FindValue(const std::string& Section, const std::string& Ident) const {
    const long start = FindSection(Section);
    if (start < 0) return -1;
    for (long i = start + 1; i < End(start); ++i)
      if (Kind(FLines[i]) == 'v' && Upper(Trimmed(FLines[i].substr(0, FLines[i].find('=')))) == Upper(Ident)) return i;
    return -1;
  }
  std::vector<std::string> FLines;
};

// Random files (repeated sections, names differing in case, comments, blank
// lines, lines of neither kind) read and written in random order: every
// answer and the written file are those of the linear model. Names may hold
// "=", ";", "[" and "]", so that a written line can read as a comment or as
// a section of its own. VX_INI_SEED and VX_INI_STEPS for long runs.
TEST(FastIniFileTest, RandomReadsAndWritesAnswerAsTheLinearFile) {
  const unsigned seed = EnvNumber("VX_INI_SEED", 20261220);
  const unsigned steps = EnvNumber("VX_INI_STEPS", 400);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto pick = [&](std::initializer_list<const char*> from) {
    return std::string(from.begin()[random() % from.size()]);
  };
  const auto section = [&] { return pick({"App", "APP", "app", "Main", "Other", "x", "[y", "z]"}); };
  const auto ident = [&] { return pick({"A", "a", "B", "Width", "WIDTH", "k=v", ";c", "[s", "d]", "[s]", ""}); };
  const auto value = [&] { return pick({"1", "2", "\"q\"", "'s'", "a=b", "", "]", ";"}); };
  TTestFolder folder;
  for (unsigned round = 0; round < steps / 40 + 1; ++round) {
    std::string text;
    for (unsigned i = random() % 12; i > 0; --i) {
      switch (random() % 5) {
        case 0: text += "[" + section() + "]"; break;
        case 1: text += "; note"; break;
        case 2: text += ""; break;
        case 3: text += "neither"; break;
        default: text += ident() + "=" + value(); break;
      }
      text += "\r\n";
    }
    const std::string path = folder / ("r" + std::to_string(round) + ".ini");
    WriteFileContent(path, text);
    TLinearIni model(text);
    TLinearIni saved = model;  // what the file holds
    TFastIniFile ini(path);
    for (unsigned step = 0; step < 40; ++step) {
      const std::string s = section(), k = ident();
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step) + " [" + s +
                                "] " + k + " in\n" + model.Text();
      switch (random() % 6) {
        case 4: {
          // A store made now reads the file, never the other store's unsaved writes.
          TFastIniFile fresh(path);
          ASSERT_EQ(fresh.ReadString(s, k, "none"), saved.ReadString(s, k, "none")) << where;
          ASSERT_EQ(fresh.ReadSection(s), saved.ReadSection(s)) << where;
          break;
        }
        case 5:
          // Start again from the file (a parse other stores may share).
          ini.Discard();
          model = saved;
          break;
        case 0: {
          const std::string v = value();
          ini.WriteString(s, k, v);
          model.WriteString(s, k, v);
          break;
        }
        case 1:
          ASSERT_EQ(ini.ReadString(s, k, "none"), model.ReadString(s, k, "none")) << where;
          ASSERT_EQ(ini.ValueExists(s, k), model.ValueExists(s, k)) << where;
          break;
        case 2:
          ASSERT_EQ(ini.ReadSection(s), model.ReadSection(s)) << where;
          ASSERT_EQ(ini.SectionExists(s), model.SectionExists(s)) << where;
          break;
        default:
          ini.UpdateFile();
          ASSERT_EQ(FileContent(path), model.Text()) << where;
          saved = model;
          break;
      }
    }
  }
}

}  // namespace
