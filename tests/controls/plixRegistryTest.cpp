/*
 * Pins down a settings store kept in an ini file: the text each kind of value becomes, what odd or
 * missing text reads as, and when the file is touched. A store is given a path, OpenKey selects a
 * section, and reads and writes then go by value name. The file is loaded at the first access that
 * needs it; changes stay in memory until Close or the destructor writes them. Tests therefore
 * close a store before they look at the file. Two helpers cover the single-value cases, one for
 * each direction.
 */
#include "controls/plixRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "tests/platform/rtl/PinnedFormatSettings.h"
#include "tests/support/TestFolder.h"

namespace {

// Takes every write permission off a file (the read-only attribute), or gives
// the owner's back.
void SetReadOnly(const std::string& path, bool readOnly) {
  using std::filesystem::perms;
  // The call replaces the whole mode, so the read bits have to be listed next to the write bit, or
  // the file could no longer be read.
  std::filesystem::permissions(path, readOnly ? perms::owner_read | perms::group_read | perms::others_read
                                              : perms::owner_read | perms::owner_write | perms::group_read);
}

// Every test starts from the fixed format settings and leaves them as found.
class RegistryTest : public PinnedFormatSettings {
protected:
  // The file after one store wrote one value of section "S" with Write.
  template <class TWrite>
  std::string Written(TWrite write) {
    const std::string path = Folder / "w.ini";
    // Starts without a file, so the result cannot hold anything from an earlier call.
    std::filesystem::remove(path);
    TplixRegistry store(path);
    EXPECT_TRUE(store.OpenKey("S", true));
    write(store);
    store.CloseKey();
    // The written value reaches the disk here, so the content is read only afterwards.
    store.Close();
    return FileContent(path);
  }

  // A store on a file that holds "[S]" and the line "V=" + Raw.
  std::unique_ptr<TplixRegistry> StoreWith(const std::string& raw) {
    const std::string path = Folder / "r.ini";
    WriteFileContent(path, "[S]\r\nV=" + raw + "\r\n");
    // Handed out with its section open. Callers only read from it, so its destruction leaves the
    // file as it is.
    auto store = std::make_unique<TplixRegistry>(path);
    EXPECT_TRUE(store->OpenKey("S", false));
    return store;
  }

  // gtest builds a new fixture for every test, so the files of one test are not seen by the next.
  TTestFolder Folder;
};

// A TDateTime counts days, with the time as a fraction: 14:07:03 is 50823 of 86400 seconds, about
// 0.588. Such fractions are inexact, so reads are compared within 1e-9 days, under a tenth of a
// millisecond.
const TDateTime kFifthOfDecember = EncodeDate(2009, 12, 5) + EncodeTime(14, 7, 3, 0);

TEST_F(RegistryTest, ValuesAreWrittenInTheirTextForms) {
  struct TCase {
    const char* Name;
    std::function<void(TplixRegistry&)> Write;
    const char* Line;
  };
  // Line is the expected text after "V=". Floats keep 15 significant digits, so 1.0 / 3 loses its
  // tail. A date at midnight still gets its time part, without which it would read back as 0. The
  // smallest integer is spelled as a subtraction because 2147483648 does not fit an int.
  const TCase cases[] = {
      {"true", [](TplixRegistry& r) { r.WriteBool("V", true); }, "1"},
      {"false", [](TplixRegistry& r) { r.WriteBool("V", false); }, "0"},
      {"integer", [](TplixRegistry& r) { r.WriteInteger("V", -2147483647 - 1); }, "-2147483648"},
      {"float", [](TplixRegistry& r) { r.WriteFloat("V", 0.1); }, "0.1"},
      {"float, 15 digits", [](TplixRegistry& r) { r.WriteFloat("V", 1.0 / 3); }, "0.333333333333333"},
      {"float, exponent", [](TplixRegistry& r) { r.WriteFloat("V", 1e20); }, "1E20"},
      {"quotes", [](TplixRegistry& r) { r.WriteString("V", "He said \"it's\""); },
       "He said |~quote~|it|~squote~|s|~quote~|"},
      {"date-time", [](TplixRegistry& r) { r.WriteDateTime("V", kFifthOfDecember); }, "05-12-2009 14:07:03"},
      {"midnight", [](TplixRegistry& r) { r.WriteDateTime("V", EncodeDate(1999, 1, 31)); }, "31-01-1999 00:00:00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Written(c.Write), std::string("[S]\r\nV=") + c.Line + "\r\n");
  }
  // Other separators in the format settings never reach the date-time text;
  // floats take the settings' decimal separator.
  FormatSettings.DateSeparator = '/';
  FormatSettings.TimeSeparator = '.';
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ShortDateFormat = "yyyy/mm/dd";
  EXPECT_EQ(Written([](TplixRegistry& r) { r.WriteDateTime("V", kFifthOfDecember); }),
            "[S]\r\nV=05-12-2009 14:07:03\r\n");
  // The separator also counts when reading: under the pinned settings "1,5" is no number and reads
  // as 0, so a float has to be read with the separator it was written with.
  EXPECT_EQ(Written([](TplixRegistry& r) { r.WriteFloat("V", 2.5); }), "[S]\r\nV=2,5\r\n");
}

TEST_F(RegistryTest, ValuesAreReadBackFromTheirTextForms) {
  struct TCase {
    const char* Raw;
    Integer Integer_;
    // In each row this is true exactly when the integer is not 0: -7 and 2 are true, "yes" is
    // false.
    bool Bool;
    const char* String;
  };
  // A number must fill the whole text, so "12abc" gives 0 and not 12. Outer quotes go first and
  // markers are decoded after that: 'x|~quote~|' loses its single quotes, then the marker turns
  // into a quote, which leaves x". In the other order, quotes that come from markers could be
  // stripped as a pair.
  const TCase cases[] = {
      {"0x1F", 31, true, "0x1F"},
      {"$1F", 31, true, "$1F"},
      {"0X1f", 31, true, "0X1f"},
      {"12abc", 0, false, "12abc"},
      {"-7", -7, true, "-7"},
      {"2", 2, true, "2"},
      {"yes", 0, false, "yes"},
      {"0", 0, false, "0"},
      {"\"12\"", 12, true, "12"},  // a matching pair of quotes goes before anything else
      {"|~squote~|", 0, false, "'"},
      {"|~quote~|both|~squote~|", 0, false, "\"both'"},
      {"'x|~quote~|'", 0, false, "x\""},
      {"|~SQUOTE~|", 0, false, "|~SQUOTE~|"},  // markers match with their case
      {"a;b", 0, false, "a;b"},                // a ";" inside a value is no comment
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Raw);
    auto store = StoreWith(c.Raw);
    EXPECT_EQ(store->ReadInteger("V"), c.Integer_);
    EXPECT_EQ(store->ReadBool("V"), c.Bool);
    EXPECT_EQ(store->ReadString("V"), c.String);
  }
  struct TDateCase {
    const char* Raw;
    TDateTime Value;
  };
  // The form is fixed as day-month-year, a blank, then the time. A bad date spoils the whole value
  // and gives 0, while a bad time costs only the time. In the last row the day is -1 and six hours
  // are 0.25, and the fraction counts away from zero: -1.25, not -0.75.
  const TDateCase dates[] = {
      {"05-12-2009 14:07:03", kFifthOfDecember},
      {"05-12-2009", 0},                             // no blank
      {"05-12-2009 xx", EncodeDate(2009, 12, 5)},    // a bad time is midnight
      {"05-12-2009 25:00:00", EncodeDate(2009, 12, 5)},
      {"31-02-2009 10:00:00", 0},                    // no such date
      {"2009-12-05 14:07:03", 0},
      {"29-12-1899 06:00:00", -1.25},                // before the epoch the time still adds
  };
  for (const TDateCase& d : dates) {
    SCOPED_TRACE(d.Raw);
    EXPECT_NEAR(StoreWith(d.Raw)->ReadDateTime("V"), d.Value, 1e-9);
  }
  EXPECT_EQ(StoreWith("1.5")->ReadFloat("V"), 1.5);
  EXPECT_EQ(StoreWith("1,5")->ReadFloat("V"), 0);
  EXPECT_EQ(StoreWith("abc")->ReadFloat("V"), 0);

  // The section is there but the name is not: each read gives the zero of its kind and none
  // raises.
  auto store = StoreWith("1");
  EXPECT_FALSE(store->ValueExists("Missing"));
  EXPECT_FALSE(store->ReadBool("Missing"));
  EXPECT_EQ(store->ReadInteger("Missing"), 0);
  EXPECT_EQ(store->ReadFloat("Missing"), 0);
  EXPECT_EQ(store->ReadString("Missing"), "");
  EXPECT_EQ(store->ReadDateTime("Missing"), 0);
}

TEST_F(RegistryTest, EveryKindRoundTrips) {
  const std::string path = Folder / "a.ini";
  // Begins and ends with a double quote, the pair that reading would strip if it stood in the file
  // as typed. Written as markers, both survive.
  const AnsiString text = "\"'|~quote~|' mixed \xE2\x82\xAC \"";
  // None of these needs more than 15 significant digits, the most the text form keeps, so they
  // come back unharmed; 1.0 / 3 would not.
  const double values[] = {0, -0.5, 1e-7, 123456789012345.0, 3.14159265358979};
  {
    TplixRegistry store(path);
    store.OpenKey("Round\\Trip", true);
    store.WriteString("Text", text);
    for (int i = 0; i < 5; ++i) store.WriteFloat("F" + std::to_string(i), values[i]);
    store.WriteDateTime("When", kFifthOfDecember);
    store.Close();
  }
  TplixRegistry store(path);
  // Sections and values are found in any letter case, and the backslash is simply part of the
  // section's name.
  EXPECT_TRUE(store.OpenKey("ROUND\\trip", false));
  // The typed marker in the original text reads back as the quote it stands for.
  EXPECT_EQ(store.ReadString("text"), "\"'\"' mixed \xE2\x82\xAC \"");
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(store.ReadFloat("f" + std::to_string(i)), values[i]);
  EXPECT_NEAR(store.ReadDateTime("WHEN"), kFifthOfDecember, 1e-9);
  // "[Round\Trip]" is 12 characters, the line end 2 and "Text" 4, which makes 18. The names keep
  // the spelling they were first written with.
  EXPECT_EQ(FileContent(path).substr(0, 18), "[Round\\Trip]\r\nText");
}

TEST_F(RegistryTest, WithoutItsFolderTheStoreHasNoFileAndCreatesNothing) {
  // Two ways to lack a folder: one that does not exist, and a bare file name that gives none. In
  // both, OpenKey refuses even when asked to create, and later writes are dropped without an
  // error.
  for (const std::string& name : {Folder / "missing/settings.ini", std::string("settings.ini")}) {
    SCOPED_TRACE(name);
    TplixRegistry store(name);
    EXPECT_FALSE(store.OpenKey("App", true));
    store.WriteInteger("A", 5);
    store.WriteString("B", "text");
    EXPECT_FALSE(store.ValueExists("A"));
    EXPECT_EQ(store.ReadInteger("A"), 0);
    EXPECT_EQ(store.ReadString("B"), "");
    store.Close();
  }
  EXPECT_FALSE(DirectoryExists(Folder / "missing"));
  EXPECT_FALSE(FileExists("settings.ini"));
}

TEST_F(RegistryTest, KeyExistsAnswersForTheSectionsOfTheFileInAnyCase) {
  const std::string path = Folder / "k.ini";
  WriteFileContent(path, "; [Commented]\r\n[Home0]\r\nA=1\r\n[Empty]\r\n[Form\\ToolbarOptions]\r\n");
  TplixRegistry store(path);
  for (const char* key : {"Home0", "home0", "Empty", "Form\\ToolbarOptions"}) EXPECT_TRUE(store.KeyExists(key)) << key;
  // "Commented" stands in a comment line, and "Form" is only the start of a longer section name,
  // so neither counts as a section.
  for (const char* key : {"Home1", "Commented", "Form", ""}) EXPECT_FALSE(store.KeyExists(key)) << key;
  // Opening a section does not make it exist; writing a value does.
  EXPECT_TRUE(store.OpenKey("New", true));
  EXPECT_FALSE(store.KeyExists("New"));
  store.WriteInteger("X", 1);
  // True before any Close, so the answer covers changes that are still in memory.
  EXPECT_TRUE(store.KeyExists("New"));
  TplixRegistry without(Folder / "missing/k.ini");
  EXPECT_FALSE(without.KeyExists("Home0"));
}

TEST_F(RegistryTest, TheFileIsReadAtTheFirstAccessAndLeftAloneWhenNothingChanged) {
  const std::string path = Folder / "a.ini";
  TplixRegistry store(path);
  // Succeeds although there is no file yet and creating was not asked for, so a true result does
  // not prove that the section exists.
  EXPECT_TRUE(store.OpenKey("App", false));
  const std::string content = "; mine\n[App]\nText = |~quote~|x|~quote~|\nN=7\nD=05-12-2009 14:07:03\n";
  // Written after the store was built and its section opened. The reads below can find these
  // values only if loading waited until then.
  WriteFileContent(path, content);
  // Two hours back, so that a rewrite would show in the time stamp even on a file system with
  // coarse times.
  const auto stamp = std::filesystem::last_write_time(path) - std::chrono::hours(2);
  std::filesystem::last_write_time(path, stamp);
  EXPECT_EQ(store.ReadString("Text"), "\"x\"");
  // Writing a value equal to the held one is no change, whatever the case of the name, so Close
  // has nothing to write.
  store.WriteString("TEXT", "\"x\"");
  store.WriteInteger("n", 7);
  store.WriteDateTime("D", kFifthOfDecember);
  store.Close();
  EXPECT_EQ(FileContent(path), content);
  EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
}

TEST_F(RegistryTest, AnUnreadableFileRaisesAtTheFirstAccessThatNeedsIt) {
  const std::string path = Folder / "a.ini";
  WriteFileContent(path, "[App]\nA=1\n");
  // Share mode 0 keeps everyone else from opening the file while this handle is open.
  const THandle locker = CreateFileA(path, GENERIC_READ, 0, OPEN_EXISTING, 0);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  TplixRegistry store(path);
  EXPECT_TRUE(store.OpenKey("App", false));
  EXPECT_THROW(store.ValueExists("A"), EFOpenError);
  EXPECT_THROW(store.ReadInteger("A"), EFOpenError);
  EXPECT_THROW(store.WriteInteger("A", 2), EFOpenError);
  CloseHandle(locker);
  // The failure is not remembered: once the handle is closed, the next access tries again. It
  // reads 1 because the write of 2 that raised left nothing behind.
  EXPECT_EQ(store.ReadInteger("A"), 1);
}

TEST_F(RegistryTest, AFailedWriteRaisesFromCloseAndLosesTheChanges) {
  const std::string path = Folder / "a.ini";
  const std::string before = "[App]\r\nA=1\r\n";
  WriteFileContent(path, before);
  TplixRegistry store(path);
  store.OpenKey("App", true);
  store.WriteInteger("A", 2);
  // Only after the write, which has already loaded the file. Reading stays allowed, so the error
  // can come only from Close.
  SetReadOnly(path, true);
  try {
    store.Close();
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + path + "\". " + SysErrorMessage(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(FileContent(path), before);
  // The store reads the file afresh; the lost change is not written later.
  EXPECT_EQ(store.ReadInteger("A"), 1);
  SetReadOnly(path, false);
}

TEST_F(RegistryTest, AStoreDestroyedUnclosedWritesAndReportsAFailure) {
  std::vector<std::string> reported;
  TExceptionEvent previous = Application->OnException;
  // A destructor cannot let an exception out, so a failed write at that point is reported through
  // this handler instead.
  Application->OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
  const std::string path = Folder / "a.ini";
  {
    TplixRegistry store(path);
    store.OpenKey("App", true);
    store.WriteString("A", "written by the destructor");
  }
  EXPECT_EQ(FileContent(path), "[App]\r\nA=written by the destructor\r\n");
  EXPECT_TRUE(reported.empty());
  {
    TplixRegistry store(path);
    store.OpenKey("App", true);
    store.WriteString("A", "lost");
    // The store goes out of scope on the next line, and its destructor then meets a file it cannot
    // write.
    SetReadOnly(path, true);
  }
  SetReadOnly(path, false);
  // Put back before the ASSERT, which leaves the test when it fails; the handler would otherwise
  // stay installed with a reference to a dead local vector.
  Application->OnException = previous;
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Cannot create file \"" + path + "\". " + SysErrorMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(FileContent(path), "[App]\r\nA=written by the destructor\r\n");
}

TEST_F(RegistryTest, OfTwoStoresOnOneFileTheOneClosedLastWins) {
  const std::string path = Folder / "a.ini";
  TplixRegistry first(path);
  TplixRegistry second(path);
  first.OpenKey("App", true);
  second.OpenKey("App", true);
  // Both stores load before either one closes, so neither sees the other's value. Close writes a
  // store's whole content instead of merging: first leaves A=1, then second replaces the file with
  // B=2 alone.
  first.WriteInteger("A", 1);
  second.WriteInteger("B", 2);
  first.Close();
  second.Close();
  EXPECT_EQ(FileContent(path), "[App]\r\nB=2\r\n");
}

}  // namespace
