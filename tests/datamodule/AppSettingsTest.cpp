// The application settings: every key of section "App" through a file and
// back, the load's side effects and list rules, the paths relative to the
// program folder, the open Jotlets and the start-up entry.
//
// The randomized round trip takes VX_SETTINGS_FUZZ_SEED and
// VX_SETTINGS_FUZZ_ROUNDS (scripts/fuzz settings).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "datamodule/AppFolders.h"
#include "datamodule/AppSettings.h"
#include "datamodule/FolderTypes.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CommandLine.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

using TLines = std::vector<std::string>;

// Section "App" of a settings file as name -> value text, read here by a
// reader of its own rather than the store under test.
std::map<std::string, std::string> AppSection(const std::string& FileName) {
  std::map<std::string, std::string> values;
  std::ifstream in(FileName);
  std::string line;
  bool inApp = false;
  while (std::getline(in, line)) {
    // Settings files here end lines with a carriage return and a line feed, and getline removes
    // just the line feed. Without this step "[App]" would not match and each value would carry a
    // stray character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // The header must match exactly, and any other header switches collecting off again, so keys
      // of the same name in another section are not picked up.
      inApp = line == "[App]";
      continue;
    }
    const size_t equals = line.find('=');
    // Splits at the first equals sign because values may contain more of them:
    // "CustomColor.0=ColorA=123456" gives the name "CustomColor.0" and the value "ColorA=123456".
    if (inApp && equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

void WriteFile(const std::string& FileName, const std::string& Text) {
  // Binary mode keeps the line ends exactly as the caller wrote them, and truncation means a
  // second call replaces the file and does not add to it.
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  out << Text;
}

std::string AppFile(const TLines& Lines) {
  std::string text = "[App]\r\n";
  for (const std::string& line : Lines) text += line + "\r\n";
  return text;
}

// A Jotlet window that only remembers what it was told.
struct TFakeJotlet : TJotletWindow {
  // A new window starts with the untitled name. The saving test relies on windows whose file has
  // this name being left out of the list.
  WideString File = u"untitled.jtl";
  Integer State = wsNormal;
  bool IsZoomed = false;
  // Four different numbers, so a save that mixed up two of them would show. The loading test also
  // uses the 20 to see that a maximised window's top was not touched.
  Integer L = 10, T = 20, W = 300, H = 200;
  bool Shown = false;
  WideString OpenFileName() const override { return File; }
  bool OpenFile(const WideString& FileName) override {
    File = FileName;
    return true;
  }
  Integer WindowState() const override { return State; }
  void SetWindowState(Integer Value) override { State = Value; }
  bool Zoomed() const override { return IsZoomed; }
  Integer Left() const override { return L; }
  Integer Top() const override { return T; }
  Integer Width() const override { return W; }
  Integer Height() const override { return H; }
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override {
    L = ALeft, T = ATop, W = AWidth, H = AHeight;
  }
  void Show() override { Shown = true; }
};

// Owns the windows through unique_ptr, so the plain pointers it hands out stay valid when the
// vector grows. The list is in order of creation, and both loading and saving are checked against
// that order.
struct TFakeJotlets : TJotletWindows {
  std::vector<std::unique_ptr<TFakeJotlet>> Windows;
  std::vector<TJotletWindow*> OpenWindows() override {
    std::vector<TJotletWindow*> result;
    for (auto& w : Windows) result.push_back(w.get());
    return result;
  }
  TJotletWindow* NewWindow() override {
    Windows.push_back(std::make_unique<TFakeJotlet>());
    return Windows.back().get();
  }
};

class AppSettingsTest : public ::testing::Test {
protected:
  // The current folder is noted before anything can change it, because the destructor has to go
  // back to it.
  AppSettingsTest() : FormerFolder(fs::current_path()) {
    // The settings file's folder exists, as the program folder always does.
    fs::create_directories(Program());
    ConfigHome = Folder / "config";
    // Sends the start-up entry into the test folder, so saving with RunAtStartup on does not touch
    // the autostart folder of the person running the tests.
    setenv("XDG_CONFIG_HOME", ConfigHome.c_str(), 1);
    Dm = std::make_unique<Tdm>(nullptr);
    Dm->SetFolders(TAppFolders::InFolder(Program()));
    Dm->JotletWindows = &Jotlets;
  }
  ~AppSettingsTest() override {
    // A load makes the program folder the current folder.
    fs::current_path(FormerFolder);
    unsetenv("XDG_CONFIG_HOME");
  }

  // Ends with a slash, so callers append file names directly and the paths under test can be
  // compared as plain strings.
  std::string Program() const { return Folder.Path() + "prog/"; }
  std::string SettingsFile() const { return Program() + "VellumixSettings.ini"; }
  void WriteSettings(const TLines& Lines) {
    fs::create_directories(Program());
    WriteFile(SettingsFile(), AppFile(Lines));
  }
  void Touch(const std::string& FileName) {
    fs::create_directories(fs::path(FileName).parent_path());
    WriteFile(FileName, "x");
  }

  fs::path FormerFolder;
  TTestFolder Folder{"settings"};
  std::string ConfigHome;
  TFakeJotlets Jotlets;
  // Declared last and so destroyed first, while the fake windows it points to and the test folder
  // still exist.
  std::unique_ptr<Tdm> Dm;
};

// ---- every key ---------------------------------------------------------------

// A value of each type that differs from the key's default, as the file
// holds it, and the field's expected value after loading.
struct TNonDefault {
  std::string Stored;
  // Receives the field as an untyped pointer. The lambda stored here casts it back to the type
  // that belongs to the key, so value and cast are chosen in the same place.
  std::function<void(const TSettingKey&, void*)> Check;
};

TNonDefault NonDefaultValue(const TSettingKey& Key, size_t Index, const std::string& Program) {
  switch (Key.Type) {
    case stBoolean: {
      // The opposite of the default, so a key that was never read cannot pass by still holding its
      // default.
      const bool value = Key.Default.Number == 0;
      return {value ? "1" : "0", [value](const TSettingKey& K, void* F) {
                EXPECT_EQ(*static_cast<bool*>(F), value) << K.Key;
              }};
    }
    case stInteger: {
      // The index makes keys with the same default differ: with a default of 0, row 0 gets 7 and
      // row 1 gets 8. Two keys bound to each other's fields would be noticed.
      const Integer value = static_cast<Integer>(Key.Default.Number) + 7 + static_cast<Integer>(Index);
      return {std::to_string(value), [value](const TSettingKey& K, void* F) {
                EXPECT_EQ(*static_cast<Integer*>(F), value) << K.Key;
              }};
    }
    case stText: {
      // The file holds quotes as markers and the field holds real ones, so the stored
      // |~quote~|x|~quote~| must load as "x" in double quotes. The two bytes before the key name
      // are one UTF-8 letter, u with two dots.
      const std::string value = std::string("Wert \xC3\xBC ") + Key.Key + " |~quote~|x|~quote~| |~squote~|";
      const WideString expected = UTF8Decode(std::string("Wert \xC3\xBC ") + Key.Key + " \"x\" '");
      return {value, [expected](const TSettingKey& K, void* F) {
                EXPECT_EQ(UTF8Encode(*static_cast<WideString*>(F)), UTF8Encode(expected)) << K.Key;
              }};
    }
    case stPath: {
      // Inside the program folder for even rows, outside it for odd ones.
      const bool inside = Index % 2 == 0;
      // The stored form of an inside path is relative and must come back with the program folder
      // in front. An outside path is absolute in the file and must load unchanged.
      const std::string stored = inside ? "Data Files/" + std::string(Key.Key) + ".dat"
                                        : "/srv/elsewhere/" + std::string(Key.Key);
      const std::string full = inside ? Program + stored : stored;
      return {stored, [full](const TSettingKey& K, void* F) {
                EXPECT_EQ(UTF8Encode(*static_cast<WideString*>(F)), full) << K.Key;
              }};
    }
    case stFloat:
      // 0.625 is five eighths, which a double holds exactly, so the text can be compared without a
      // rounding error of its own.
      return {"0.625", [](const TSettingKey& K, void* F) { EXPECT_DOUBLE_EQ(*static_cast<double*>(F), 0.625) << K.Key; }};
    case stDateTime:
      // 15 March 2024, 18:00:00.
      return {"15-03-2024 18:00:00", [](const TSettingKey& K, void* F) {
                // A date-time counts days from 30 December 1899 and carries the time as a
                // fraction: 15 March 2024 is day 45366, and 18:00 is 18/24 = 0.75. The stored text
                // puts the day before the month.
                EXPECT_NEAR(*static_cast<TDateTime*>(F), 45366.75, 1e-9) << K.Key;
              }};
    case stList: break;
  }
  return {};
}

TEST_F(AppSettingsTest, EveryKeyLoadsAndIsSavedAsItWasReadIntoAFreshFile) {
  TLines lines;
  std::map<std::string, TNonDefault> expected;
  size_t index = 0;
  for (const TSettingKey& key : AppSettingKeys()) {
    // Lists have no single value, so they are skipped here and their lines are written by hand
    // below. The index does not advance for them.
    if (key.Type == stList) continue;
    TNonDefault value = NonDefaultValue(key, index++, Program());
    lines.push_back(std::string(key.Key) + "=" + value.Stored);
    expected.emplace(key.Key, std::move(value));
  }
  for (int n = 0; n < PlannerEventTypeCount; ++n) {
    const std::string prefix = "defPlanGrid_EventTypes_" + std::to_string(n) + ".";
    lines.push_back(prefix + "Caption=Type " + std::to_string(n));
    lines.push_back(prefix + "Color=" + std::to_string(1000 + n));
    lines.push_back(prefix + "FontColor=" + std::to_string(2000 + n));
  }
  for (int n = 0; n < DefTreeStyleCount; ++n) {
    const std::string prefix = "DefTreeStyle." + std::to_string(n) + ".";
    for (const char* flag : {"fldrUseCustomColor", "fldrusecustomfont", "fldrfontbold", "fldrfontitalic",
                             "fldrfontunderline", "fldrfontstrikeout"})
      lines.push_back(prefix + flag + "=1");
    lines.push_back(prefix + "fldrfontname=Font " + std::to_string(n));
    for (const char* number : {"fldrfontcolor", "fldrfontsize", "fldrBackgroundColor", "fldrDividerType",
                               "fldrDividerColor", "fldrDividerHeight"})
      lines.push_back(prefix + number + "=" + std::to_string(n * 10 + 3));
  }
  // Both files must exist before the load, because a listed Jotlet whose file is missing is not
  // opened and would then be absent from the saved list.
  Touch(Program() + "Data Files/Jotlets/one.jtl");
  Touch(Folder.Path() + "outside/two.jtl");
  for (const std::string& line :
       {std::string("mruDatabases.Count=2"), std::string("mruDatabases0=Data Files/a.vxm"),
        "mruDatabases1=" + Folder.Path() + "b.vxm", std::string("mruDatabases.HidePathExtension=1"),
        std::string("MRUFromAddresses.Count=2"), std::string("MRUFromAddresses0=a@example.org"),
        std::string("MRUFromAddresses1=b@example.org"), std::string("MRUJotlets.Count=1"),
        std::string("MRUJotlets0=Data Files/Jotlets/one.jtl"), std::string("MRUJotlets.HidePathExtension=1"),
        std::string("OpenJotlets.Count=2"), std::string("OpenJotlets1=Data Files/Jotlets/one.jtl"),
        std::string("OpenJotlets1.Maximized=1"), "OpenJotlets2=" + Folder.Path() + "outside/two.jtl",
        std::string("OpenJotlets2.Maximized=0"), std::string("OpenJotlets2.Top=11"),
        std::string("OpenJotlets2.Left=12"), std::string("OpenJotlets2.Width=313"),
        std::string("OpenJotlets2.Height=214"), std::string("CustomColors.Count=2"),
        std::string("CustomColor.0=ColorA=123456"), std::string("CustomColor.1=ColorB=ABCDEF")})
    lines.push_back(line);
  WriteSettings(lines);
  // Taken before the load, so the later comparison is with the input itself even though the file
  // is removed and written again in between.
  const auto written = AppSection(SettingsFile());

  Dm->LoadSettings();

  for (const TSettingKey& key : AppSettingKeys()) {
    if (key.Type == stList) continue;
    void* field = key.Field(Dm->Settings);
    if (key.WrittenOnly) {
      // These fields must still hold their defaults although the file offered the opposite value.
      EXPECT_EQ(*static_cast<bool*>(field), key.Default.Number != 0) << key.Key << " is read only at start-up";
      continue;
    }
    expected.at(key.Key).Check(key, field);
  }
  EXPECT_EQ(Dm->Settings.PlannerEventTypes[14].Color, 1014);
  // Style 71 was written with 71 * 10 + 3 = 713. The planner check above works the same way: type
  // 14 got 1000 + 14 = 1014.
  EXPECT_EQ(Dm->Settings.DefTreeStyles[71].fldrDividerHeight, 713);
  // The program-wide values went to their owners.
  EXPECT_EQ(ThemeBtnFace, Dm->Settings.MainThemeColor);
  EXPECT_EQ(MainThemeFontName, Dm->Settings.MainThemeFontName);
  EXPECT_EQ(FormatSettings.CurrencyString, UTF8Encode(Dm->Settings.CurrencyString));
  // The value in the file is the default of 1800000 plus at least 7, well above the 300000 floor,
  // so the load must pass it to the timer unchanged.
  EXPECT_EQ(Dm->MailCheckerTimer->Interval(), static_cast<Cardinal>(Dm->Settings.AutoCheckMailDurationMS));
  EXPECT_TRUE(Dm->actAutoRefreshCalendar->Checked());
  EXPECT_TRUE(Dm->mruDatabases->HidePathExtension());
  // Loading opens the list from its end and saving walks the windows from the last, so the two
  // reversals cancel out. That is why OpenJotlets1 can be expected under the same number after the
  // round trip.
  ASSERT_EQ(Jotlets.Windows.size(), 2u);

  // With the old file gone, whatever is read back was written by this save and cannot be a line
  // left over from the input.
  fs::remove(SettingsFile());
  Dm->SaveSettings();
  const auto saved = AppSection(SettingsFile());

  EXPECT_EQ(saved.at("LastParams"), "");
  std::set<std::string> writtenOnly;
  for (const TSettingKey& key : AppSettingKeys())
    if (key.WrittenOnly) writtenOnly.insert(key.Key);
  // Fixes the set by name. A key that becomes written-only, or stops being so, has to be changed
  // here too, or the exceptions below would quietly cover the wrong keys.
  EXPECT_EQ(writtenOnly, (std::set<std::string>{"EnablePPAPIFlash", "EnableMedia", "EnableDNT"}));
  for (const auto& [name, value] : written) {
    ASSERT_TRUE(saved.count(name)) << name << " was not saved";
    if (writtenOnly.count(name)) {
      // Written from the field, which the load left at its default.
      EXPECT_EQ(saved.at(name), "0") << name;
      continue;
    }
    EXPECT_EQ(saved.at(name), value) << name;
  }
  // Nothing beyond what was read, "LastParams" and the written-only keys.
  for (const auto& [name, value] : saved)
    EXPECT_TRUE(written.count(name) || name == "LastParams") << name << " saved but never read";
}

// ---- the load's rules ----------------------------------------------------------

struct TLoadCase {
  // Becomes the last part of the test's name, for which GoogleTest accepts letters, digits and
  // underscores and requires each one to be unique within the suite.
  const char* Name;
  // Without lines no file exists; "-" writes a file without section "App".
  TLines Lines;
  std::function<void(Tdm&)> Check;
};

class AppSettingsLoadTest : public AppSettingsTest, public ::testing::WithParamInterface<TLoadCase> {};

TEST_P(AppSettingsLoadTest, Loads) {
  const TLoadCase& c = GetParam();
  if (c.Lines == TLines{"-"}) {
    fs::create_directories(Program());
    // The other section holds a key of the same name, so a load that ignored section headers would
    // return "Elsewhere" and not the default search engine.
    WriteFile(SettingsFile(), "[Other]\r\nDefaultSearchEngine.Name=Elsewhere\r\n");
  } else if (!c.Lines.empty()) {
    WriteSettings(c.Lines);
  }
  // The side effects must be the load's, not the creation's.
  Dm->actDoNotDisturb->SetImageIndex(-5);
  Dm->actDoNotDisturb->SetCaption(u"?");
  Dm->actDoNotDisturb->SetHint(u"?");
  Dm->LoadSettings();
  c.Check(*Dm);
}

const TLoadCase LoadCases[] = {
    {"NoSectionApp", {"-"},
     [](Tdm& dm) {
       EXPECT_EQ(UTF8Encode(dm.Settings.DefaultSearchEngine_Name), "DuckDuckGo");
       EXPECT_EQ(UTF8Encode(dm.Settings.DefaultSearchEngine_URL), "https://duckduckgo.com/?q=%s");
       // 1800000 milliseconds are 30 minutes, the interval used when the file gives none.
       EXPECT_EQ(dm.MailCheckerTimer->Interval(), 1800000u);
       EXPECT_EQ(dm.Settings.StartInSection, 1);
       EXPECT_EQ(dm.cdCustomColors.front(), "ColorA=F5E6D6");
     }},
    {"NoFileInTheProgramFolderLoadsTheDefaults", {},
     [](Tdm& dm) {
       // Without a file the load still runs and sets the action's image, overwriting the -5 put
       // there before. With the program folder itself missing, a later test expects the -5 to
       // stay.
       EXPECT_EQ(dm.actDoNotDisturb->ImageIndex(), 41);
       EXPECT_EQ(dm.MailCheckerTimer->Interval(), 1800000u);
     }},
    {"ShortMailIntervalIsRaisedToFiveMinutes", {"AutoCheckMailDurationMS=60000"},
     [](Tdm& dm) {
       // One minute is raised to the floor of 300000 milliseconds. The setting must change along
       // with the timer, or the next save would write the short value again.
       EXPECT_EQ(dm.MailCheckerTimer->Interval(), 300000u);
       EXPECT_EQ(dm.Settings.AutoCheckMailDurationMS, 300000);
     }},
    {"NegativeMailIntervalIsRaisedToo", {"AutoCheckMailDurationMS=-1"},
     [](Tdm& dm) { EXPECT_EQ(dm.MailCheckerTimer->Interval(), 300000u); }},
    {"LongMailIntervalStays", {"AutoCheckMailDurationMS=300001"},
     [](Tdm& dm) { EXPECT_EQ(dm.MailCheckerTimer->Interval(), 300001u); }},
    {"GoogleTemplateGetsNomo", {"DefaultSearchEngine.URL=https://www.google.com/search?q=%s"},
     [](Tdm& dm) {
       // The parameter is inserted when the template is exactly this one. The next case adds a
       // language parameter to the same address and expects it back unchanged.
       EXPECT_EQ(UTF8Encode(dm.Settings.DefaultSearchEngine_URL), "https://www.google.com/search?nomo=1&q=%s");
     }},
    {"OtherGoogleTemplateStays", {"DefaultSearchEngine.URL=https://www.google.com/search?q=%s&hl=de"},
     [](Tdm& dm) {
       EXPECT_EQ(UTF8Encode(dm.Settings.DefaultSearchEngine_URL), "https://www.google.com/search?q=%s&hl=de");
     }},
    {"DoNotDisturbOn", {"DoNotDisturb=1"},
     [](Tdm& dm) {
       EXPECT_EQ(dm.actDoNotDisturb->ImageIndex(), 43);
       EXPECT_EQ(UTF8Encode(dm.actDoNotDisturb->Hint()), "Do Not Disturb - Alarms and Events are currently Disabled");
       EXPECT_EQ(UTF8Encode(dm.actDoNotDisturb->Caption()), "Re-Enable Alarms and Events");
       EXPECT_FALSE(dm.CalendarRemindersActive);
     }},
    {"DoNotDisturbAbsent", {"StartInSection=3"},
     [](Tdm& dm) {
       // The file has section "App" but no DoNotDisturb line, so the default must go through the
       // same side effects as a stored value: image, hint and caption are set for the enabled
       // state.
       EXPECT_EQ(dm.actDoNotDisturb->ImageIndex(), 41);
       EXPECT_EQ(UTF8Encode(dm.actDoNotDisturb->Hint()), "Do Not Disturb - Reminder Alarms and Events are Enabled");
       EXPECT_EQ(UTF8Encode(dm.actDoNotDisturb->Caption()), "Do Not Disturb");
       EXPECT_TRUE(dm.CalendarRemindersActive);
       EXPECT_EQ(dm.Settings.StartInSection, 3);
     }},
    {"RecentDatabasesSkipAMissingItem",
     {"mruDatabases.Count=3", "mruDatabases0=Data Files/zero.vxm", "mruDatabases2=/srv/two.vxm"},
     [](Tdm& dm) {
       // The count is 3 but item 1 is absent. The gap is closed and does not end the list, so item
       // 2 of the file becomes entry 1.
       ASSERT_EQ(dm.mruDatabases->Count(), 2);
       EXPECT_EQ(UTF8Encode(dm.mruDatabases->Items()[0]), dm.Folders().ProgramFolder + "Data Files/zero.vxm");
       EXPECT_EQ(UTF8Encode(dm.mruDatabases->Items()[1]), "/srv/two.vxm");
     }},
    {"RecentItemsOfBlanksAreSkipped", {"MRUFromAddresses.Count=2", "MRUFromAddresses0=   ", "MRUFromAddresses1=x@y.z"},
     [](Tdm& dm) {
       ASSERT_EQ(dm.MRUFromAddresses->Count(), 1);
       EXPECT_EQ(UTF8Encode(dm.MRUFromAddresses->Items()[0]), "x@y.z");
     }},
    {"NoCustomColorsKeepTheCreationOnes", {"CustomColors.Count=0", "CustomColor.0=ColorA=000000"},
     [](Tdm& dm) {
       // A count of 0 means no list was stored. The sixteen colours from creation stay, and the
       // CustomColor.0 line is not looked at.
       ASSERT_EQ(dm.cdCustomColors.size(), 16u);
       EXPECT_EQ(dm.cdCustomColors[0], "ColorA=F5E6D6");
       EXPECT_EQ(dm.cdCustomColors[15], "ColorP=000000");
     }},
    {"CustomColorsReplaceTheCreationOnes", {"CustomColors.Count=3", "CustomColor.0=ColorA=010203", "CustomColor.2=ColorC=0A0B0C"},
     [](Tdm& dm) {
       // A count above 0 replaces the whole creation list. Item 1 is absent from the file and gets
       // no entry, so three announced colours give two.
       EXPECT_EQ(dm.cdCustomColors, (std::vector<AnsiString>{"ColorA=010203", "ColorC=0A0B0C"}));
     }},
    {"TreeStyle71IsTheStyleOf1790AndIndex72IsIgnored",
     {"DefTreeStyle.71.fldrBackgroundColor=255", "DefTreeStyle.72.fldrBackgroundColor=128"},
     [](Tdm& dm) {
       EXPECT_EQ(dm.GetDefStyleBackgroundColor(1790), 255);
       // 0x1FFFFFFF is what a style returns when no background was stored for it. Index 72 lies
       // past the last style, so its 128 must not turn up under another folder type.
       EXPECT_EQ(dm.GetDefStyleBackgroundColor(1786), 0x1FFFFFFF);
       EXPECT_EQ(dm.GetDefStyleBackgroundColor(4242), 0x1FFFFFFF) << "style 0";
     }},
    {"CustomFontOfStyle5Only", {"DefTreeStyle.5.fldrusecustomfont=1"},
     [](Tdm& dm) {
       for (int n = 0; n < DefTreeStyleCount; ++n) EXPECT_EQ(dm.Settings.DefTreeStyles[n].fldrusecustomfont, n == 5) << n;
       EXPECT_TRUE(dm.GetDefStyleUseCustomFont(201));
     }},
    {"BanquetKeepsItsBlackFont", {"defPlanGrid_EventTypes_7.Color=99"},
     [](Tdm& dm) {
       EXPECT_EQ(UTF8Encode(dm.Settings.PlannerEventTypes[7].Caption), "Banquet");
       EXPECT_EQ(dm.Settings.PlannerEventTypes[7].Color, 99);
       // The file gives just the colour, so caption and font colour keep their own defaults. Type
       // 7 has black, 0, where its neighbour type 8 has white.
       EXPECT_EQ(dm.Settings.PlannerEventTypes[7].FontColor, 0);
       EXPECT_EQ(dm.Settings.PlannerEventTypes[8].FontColor, 0xFFFFFF);
     }},
    {"WrittenOnlyKeysAreNotRead", {"EnablePPAPIFlash=1", "EnableMedia=1", "EnableDNT=1"},
     [](Tdm& dm) {
       EXPECT_FALSE(dm.Settings.EnablePPAPIFlash);
       EXPECT_FALSE(dm.Settings.EnableMedia);
       EXPECT_FALSE(dm.Settings.EnableDNT);
     }},
    {"PathsExpandAgainstTheProgramFolder",
     {"CurrentDatabaseFileName=Data Files/Home.vxm", "LastOpenPicturePath=./", "LastBackupPath=/srv/backups",
      "LastExportPicturePath=Data Files/../pictures/", "DefaultDownloadFolder="},
     [](Tdm& dm) {
       const AnsiString& p = dm.Folders().ProgramFolder;
       EXPECT_EQ(UTF8Encode(dm.Settings.CurrentDatabaseFileName), p + "Data Files/Home.vxm");
       // "./" stands for the program folder itself. Paths with ".." are resolved, so "Data
       // Files/../pictures/" ends up as "pictures/" below the program folder, and an empty path
       // stays empty and does not become the folder.
       EXPECT_EQ(UTF8Encode(dm.Settings.LastOpenPicturePath), p);
       EXPECT_EQ(UTF8Encode(dm.Settings.LastBackupPath), "/srv/backups");
       EXPECT_EQ(UTF8Encode(dm.Settings.LastExportPicturePath), p + "pictures/");
       EXPECT_EQ(UTF8Encode(dm.Settings.DefaultDownloadFolder), "");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, AppSettingsLoadTest, ::testing::ValuesIn(LoadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AppSettingsTest, CreationDefaultsFollowTheFolders) {
  const AnsiString& p = Dm->Folders().ProgramFolder;
  // No settings are loaded in this test. The fixture calls SetFolders after creating the data
  // module, so these defaults have to follow that call and cannot be fixed at construction.
  EXPECT_EQ(UTF8Encode(Dm->Settings.CurrentReportsFileName), p + "Data Files/Reports/ReportSettings.vxr");
  EXPECT_EQ(UTF8Encode(Dm->Settings.LastOpenReportsPath), p + "Data Files/Reports");
  EXPECT_EQ(UTF8Encode(Dm->Settings.LastOpenDatabasePath), p + "Data Files");
  EXPECT_EQ(UTF8Encode(Dm->Settings.LastOpenJotletsPath), p + "Data Files/Jotlets");
  EXPECT_EQ(UTF8Encode(Dm->Settings.LastOpenPicturePath), p);
  EXPECT_EQ(UTF8Encode(Dm->Settings.PlayChime_45_filename), p + "Sounds/Default.wav");
  // Times are fractions of a day, so 8.0 / 24.0 is eight hours.
  EXPECT_DOUBLE_EQ(Dm->Settings.DefTaskReminderTime, 8.0 / 24.0);
  // The literal has its top bit set and is unsigned, while the field is a signed Integer. The cast
  // gives both sides the same negative number.
  EXPECT_EQ(Dm->Settings.MainThemeIconTintColor, static_cast<Integer>(0xFF000003));
  EXPECT_EQ(Dm->Settings.ListRatingTextColorDef, static_cast<Integer>(0xFF000008));
  EXPECT_EQ(UTF8Encode(Dm->Settings.DefNavName_FINANCE_SPREADSHEET), "\"New Spreadsheet ii\"");
  EXPECT_EQ(Dm->mruDatabases->MaxItems(), 20);
  EXPECT_EQ(Dm->MRUFromAddresses->MaxItems(), 500);
  EXPECT_EQ(Dm->MRUJotlets->MaxItems(), 20);
}

// ---- paths ---------------------------------------------------------------------

TEST(SettingPaths, InsideRelativeElsewhereAbsolute) {
  const AnsiString p = "/opt/vx/";
  // The third path group shows why a plain prefix test is not enough: "/opt/vxother" begins with
  // the same letters as the folder but lies outside it. "/opt/vx/../etc/x" starts inside and
  // leaves again.
  struct {
    const char* Path;
    const char* Stored;
  } cases[] = {
      {"/opt/vx/Data Files/Home.vxm", "Data Files/Home.vxm"},
      {"/opt/vx/", "./"},
      {"/opt/vx", "."},
      {"/opt/vx/a/../b.txt", "b.txt"},
      {"/opt/vxother/b.txt", "/opt/vxother/b.txt"},
      {"/opt/vx/../etc/x", "/opt/vx/../etc/x"},
      {"/home/u/x.vxm", "/home/u/x.vxm"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RelativeSettingPath(c.Path, p), c.Stored) << c.Path;
    // An absolute path comes back as it was written, a relative one resolved.
    const AnsiString back = ExpandSettingPath(c.Stored, p);
    // Stored absolute paths, and the empty one, must return letter for letter. Relative ones
    // return resolved: "/opt/vx/a/../b.txt" is stored as "b.txt" and comes back as
    // "/opt/vx/b.txt".
    EXPECT_EQ(back, c.Stored[0] == '/' || c.Path[0] == 0 ? AnsiString(c.Path)
                                                         : fs::path(c.Path).lexically_normal().string())
        << c.Path;
  }
}

TEST(SettingPaths, RandomPathsComeBackAsTheSameFullPath) {
  const char* env = std::getenv("VX_SETTINGS_FUZZ_SEED");
  const unsigned seed = env != nullptr ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 20261217u;
  // Puts the seed into each failure message, so a failing run can be repeated by setting the
  // variable to that number.
  SCOPED_TRACE("VX_SETTINGS_FUZZ_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  // Picked for the hard cases: dots that climb or stay, a neighbour folder sharing the prefix,
  // blanks, a non-ASCII letter, and an empty part that produces doubled slashes.
  const char* parts[] = {"opt", "vx", "..", ".", "Data Files", "a b", "\xC3\xA4", "vx2", ""};
  const AnsiString p = "/opt/vx/";
  for (int round = 0; round < 2000; ++round) {
    AnsiString path = "/";
    const int n = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < n; ++i) path += AnsiString(parts[random() % std::size(parts)]) + (i + 1 < n || random() % 2 ? "/" : "");
    const AnsiString stored = RelativeSettingPath(path, p);
    SCOPED_TRACE(path + " stored as " + stored);
    const AnsiString normal = fs::path(path).lexically_normal().string();
    // The test works out for itself whether the path lies inside. The second half covers the
    // folder written without its final slash: "/opt/vx" plus "/" equals the program folder.
    const bool inside = normal.rfind(p, 0) == 0 || normal + "/" == p;
    EXPECT_EQ(stored[0] != '/', inside);
    if (inside) {
      EXPECT_EQ(fs::path(stored).lexically_normal().string().find(".."), std::string::npos);
    }
    // An inside path loses its dots and doubled slashes on the way, so it is compared in normal
    // form. An outside path is stored as written and must return that way.
    EXPECT_EQ(ExpandSettingPath(stored, p), inside ? normal : path);
  }
}

// ---- open Jotlets --------------------------------------------------------------

TEST_F(AppSettingsTest, OpenJotletsOpenFromTheLastAndAMaximisedOneIgnoresItsBounds) {
  Touch(Program() + "j1.jtl");
  Touch(Program() + "j2.jtl");
  // The third file is never created, so it must be skipped. Item 2 has just a left edge, which
  // lets the test see the values used for the other three bounds.
  WriteSettings({"OpenJotlets.Count=3", "OpenJotlets1=j1.jtl", "OpenJotlets1.Maximized=1", "OpenJotlets1.Top=1",
                 "OpenJotlets2=j2.jtl", "OpenJotlets2.Left=77", "OpenJotlets3=gone.jtl"});
  Dm->LoadSettings();
  ASSERT_EQ(Jotlets.Windows.size(), 2u);
  const TFakeJotlet& first = *Jotlets.Windows[0];
  const TFakeJotlet& second = *Jotlets.Windows[1];
  // The list is opened from its end. Item 3 is missing, so item 2 gives the first window and item
  // 1 the second.
  EXPECT_EQ(UTF8Encode(first.File), Program() + "j2.jtl");
  EXPECT_EQ(first.State, wsNormal);
  EXPECT_EQ(first.L, 77);
  // Top, width and height are absent from the file and fall back to 50, 450 and 430, while the
  // stored left edge of 77 is kept.
  EXPECT_EQ(first.T, 50);
  EXPECT_EQ(first.W, 450);
  EXPECT_EQ(first.H, 430);
  EXPECT_EQ(UTF8Encode(second.File), Program() + "j1.jtl");
  EXPECT_EQ(second.State, wsMaximized);
  EXPECT_EQ(second.T, 20) << "the bounds of a maximised window are not set";
  EXPECT_TRUE(first.Shown && second.Shown);
}

TEST_F(AppSettingsTest, SavingWalksTheWindowsFromTheLastAndWritesBoundsOfNormalWindowsOnly) {
  auto add = [&](const std::string& File, Integer State, bool Zoomed) {
    // The cast is sound because NewWindow of the fake creates TFakeJotlet objects and no other
    // kind.
    TFakeJotlet* w = static_cast<TFakeJotlet*>(Jotlets.NewWindow());
    w->File = UTF8Decode(File);
    w->State = State;
    w->IsZoomed = Zoomed;
  };
  add(Program() + "first.jtl", wsNormal, false);
  add(Program() + "sub/untitled.jtl", wsNormal, false);
  add("/srv/notes/zoomed.jtl", wsNormal, true);
  add(Program() + "max.jtl", wsMaximized, false);
  Dm->SaveSettings();
  const auto saved = AppSection(SettingsFile());
  // Four windows give three entries. Walking from the last, max.jtl gets 1 and zoomed.jtl gets 2,
  // the untitled one is passed over without using up a number, and first.jtl gets 3.
  EXPECT_EQ(saved.at("OpenJotlets.Count"), "3");
  EXPECT_EQ(saved.at("OpenJotlets1"), "max.jtl");
  EXPECT_EQ(saved.at("OpenJotlets1.Maximized"), "1");
  EXPECT_FALSE(saved.count("OpenJotlets1.Top"));
  EXPECT_EQ(saved.at("OpenJotlets2"), "/srv/notes/zoomed.jtl");
  // This window's state is normal but it reports itself as zoomed, and that alone must keep its
  // bounds out of the file.
  EXPECT_FALSE(saved.count("OpenJotlets2.Left"));
  EXPECT_EQ(saved.at("OpenJotlets3"), "first.jtl");
  EXPECT_EQ(saved.at("OpenJotlets3.Top"), "20");
  EXPECT_EQ(saved.at("OpenJotlets3.Left"), "10");
  EXPECT_EQ(saved.at("OpenJotlets3.Width"), "300");
  EXPECT_EQ(saved.at("OpenJotlets3.Height"), "200");
  EXPECT_FALSE(saved.count("OpenJotlets4"));
}

TEST_F(AppSettingsTest, ListsAreSavedWithRelativePathsAndTheirCounts) {
  Dm->mruDatabases->Add(UTF8Decode("/srv/two.vxm"));
  Dm->mruDatabases->Add(UTF8Decode(Program() + "Data Files/one.vxm"));
  Dm->MRUFromAddresses->Add(u"me@example.org");
  Dm->SaveSettings();
  const auto saved = AppSection(SettingsFile());
  EXPECT_EQ(saved.at("mruDatabases.Count"), "2");
  // The database added last is saved first. It lies in the program folder and is stored relative
  // to it, while the one outside keeps its full path.
  EXPECT_EQ(saved.at("mruDatabases0"), "Data Files/one.vxm");
  EXPECT_EQ(saved.at("mruDatabases1"), "/srv/two.vxm");
  EXPECT_EQ(saved.at("mruDatabases.HidePathExtension"), "0");
  EXPECT_EQ(saved.at("MRUFromAddresses0"), "me@example.org");
  EXPECT_FALSE(saved.count("MRUFromAddresses.HidePathExtension"));
  // Nothing changed the colours, so the sixteen from creation are written, numbered 0 to 15.
  EXPECT_EQ(saved.at("CustomColors.Count"), "16");
  EXPECT_EQ(saved.at("CustomColor.15"), "ColorP=000000");
  EXPECT_EQ(saved.at("OpenJotlets.Count"), "0");
}

// ---- start-up entry ------------------------------------------------------------

TEST_F(AppSettingsTest, RunAtStartupWritesAValidDesktopEntryAndRemovesIt) {
  const std::string entry = ConfigHome + "/autostart/Vellumix1.desktop";
  EXPECT_EQ(Tdm::StartupEntryFileName(), entry);
  Dm->Settings.RunAtStartup = true;
  Dm->SaveSettings();
  ASSERT_TRUE(fs::exists(entry));
  std::ifstream in(entry);
  std::stringstream text;
  text << in.rdbuf();
  // The program path must stand in double quotes, so that a folder name with a blank is not read
  // as two arguments.
  EXPECT_NE(text.str().find("Exec=\"" + ParamStr(0) + "\"\n"), std::string::npos) << text.str();
  const std::string validate = "desktop-file-validate '" + entry + "' > '" + Folder.Path() + "validate.txt' 2>&1";
  // Needs desktop-file-validate on the machine. Without it the shell returns an error status and
  // the check below fails, with the shell's message from the report file.
  const int status = std::system(validate.c_str());
  std::ifstream report(Folder.Path() + "validate.txt");
  std::stringstream message;
  message << report.rdbuf();
  EXPECT_EQ(status, 0) << message.str();
  EXPECT_EQ(message.str().find("error"), std::string::npos) << message.str();

  Dm->Settings.RunAtStartup = false;
  // Switching the option off takes effect at the next save, which has to remove the entry written
  // earlier while still writing the settings file.
  Dm->SaveSettings();
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(fs::exists(SettingsFile()));
}

// The Exec line of paths with every character the entry format escapes, each
// checked by the validator and read back by the format's unquoting.
TEST_F(AppSettingsTest, StartupEntriesOfAwkwardPathsAreValid) {
  const char* paths[] = {"/opt/Vellumix/vellumix", "/home/a b/Vellumix", "/x/\"q\"/v", "/x/$HOME/v",
                         "/x/`id`/v", "/x/back\\slash/v", "/x/100%/v", "/x/\xC3\xBC/v"};
  int n = 0;
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const std::string text = StartupEntryText(path);
    const std::string file = Folder.Path() + "entry" + std::to_string(n++) + ".desktop";
    WriteFile(file, text);
    const std::string command = "desktop-file-validate '" + file + "' > '" + file + ".txt' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The value's escapes, then the quoted argument's.
    const size_t at = text.find("Exec=") + 5;
    const std::string value = text.substr(at, text.find('\n', at) - at);
    std::string unescaped, argument;
    // First of two layers: the desktop entry's own string escapes. A backslash is dropped and the
    // character after it is taken as it is, so an escaped backslash becomes a single one for the
    // next pass.
    for (size_t i = 0; i < value.size(); ++i) unescaped += value[i] == '\\' ? value[++i] : value[i];
    ASSERT_EQ(unescaped.front(), '"');
    ASSERT_EQ(unescaped.back(), '"');
    for (size_t i = 1; i + 1 < unescaped.size(); ++i) {
      // Second layer: inside the quotes a backslash protects the next character and a percent sign
      // is doubled. For a dollar sign the entry holds two backslashes and the sign; the first pass
      // leaves one backslash, this one leaves the sign alone.
      if (unescaped[i] == '\\') ++i;
      else if (unescaped[i] == '%') ++i;
      argument += unescaped[i];
    }
    EXPECT_EQ(argument, path);
  }
  // A path with a line break cannot be put on one Exec line, so the text is expected to be empty.
  EXPECT_EQ(StartupEntryText("/x/line\nbreak"), "");
}

TEST_F(AppSettingsTest, AStartupEntryThatCannotBeWrittenStillSavesTheSettings) {
  // A file where the autostart folder would be.
  fs::create_directories(ConfigHome);
  // A plain file with the folder's name makes it impossible to create the autostart folder,
  // whatever rights the test runs with.
  WriteFile(ConfigHome + "/autostart", "not a folder");
  Dm->Settings.RunAtStartup = true;
  Dm->SaveSettings();
  EXPECT_EQ(AppSection(SettingsFile()).at("RunAtStartup"), "1");
}

TEST_F(AppSettingsTest, AMissingProgramFolderReadsDefaultsAndWritesNothing) {
  Dm->SetFolders(TAppFolders::InFolder(Folder.Path() + "missing/"));
  Dm->Settings.StartInSection = 5;
  Dm->actDoNotDisturb->SetImageIndex(-5);
  Dm->LoadSettings();
  // With the program folder missing the load changes nothing, so the 5 set just before stays and
  // is not replaced by the default.
  EXPECT_EQ(Dm->Settings.StartInSection, 5);
  EXPECT_EQ(Dm->actDoNotDisturb->ImageIndex(), -5) << "nothing is read, no side effect runs";
  Dm->SaveSettings();
  // Saving must not create the folder either, so the test looks for the folder itself and not just
  // for a file in it.
  EXPECT_FALSE(fs::exists(Folder.Path() + "missing"));
}

// ---- randomized round trip -----------------------------------------------------

// Random values of every key through a save and a load by a second data
// module; texts hold quotes, "=", ";", brackets and non-ASCII characters
// (blanks at either end are not kept by the settings file, nor the store's
// own quote marker "|~quote~|", so neither occurs).
TEST_F(AppSettingsTest, RandomValuesComeBackThroughSaveAndLoad) {
  const char* seedText = std::getenv("VX_SETTINGS_FUZZ_SEED");
  const char* roundsText = std::getenv("VX_SETTINGS_FUZZ_ROUNDS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261217u;
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 3;
  SCOPED_TRACE("VX_SETTINGS_FUZZ_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  const char16_t* pieces[] = {u"a", u"\"", u"'", u"=", u";", u"[x]", u"\u00fc", u"\u6771", u"%s", u"\\", u"Z"};
  auto text = [&] {
    WideString t = u"T";
    for (int i = static_cast<int>(random() % 8); i > 0; --i) t += pieces[random() % std::size(pieces)];
    // The letters at both ends keep the special pieces away from the edges, so a value never
    // begins or ends with a quote, a bracket or an equals sign, and is never empty.
    return t + u"E";
  };
  for (int round = 0; round < rounds; ++round) {
    Tdm source(nullptr);
    source.SetFolders(TAppFolders::InFolder(Program()));
    for (const TSettingKey& key : AppSettingKeys()) {
      if (key.Type == stList || key.WrittenOnly) continue;
      void* f = key.Field(source.Settings);
      switch (key.Type) {
        case stBoolean: *static_cast<bool*>(f) = random() % 2; break;
        // The generator yields 32 unsigned bits, so after the cast about half of the values are
        // negative and the sign has to survive the file as well.
        case stInteger: *static_cast<Integer*>(f) = static_cast<Integer>(random()); break;
        case stText: *static_cast<WideString*>(f) = text(); break;
        case stPath:
          *static_cast<WideString*>(f) = random() % 2 ? UTF8Decode(Program()) + text() : u"/srv/" + text();
          break;
        case stFloat: *static_cast<double*>(f) = (random() % 86400) / 86400.0; break;
        // Built from whole seconds because the stored text goes no finer than that. The day is
        // fixed at 40000 and the time of day is random.
        case stDateTime: *static_cast<TDateTime*>(f) = 40000 + (random() % 86400) / 86400.0; break;
        case stList: break;
      }
    }
    // Program-wide values go to their owners before the save collects them.
    ThemeBtnFace = source.Settings.MainThemeColor;
    MainThemeIconTintColor = source.Settings.MainThemeIconTintColor;
    MainThemeFontName = source.Settings.MainThemeFontName;
    MainThemeFontSize = source.Settings.MainThemeFontSize;
    MainThemeMenuFontName = source.Settings.MainThemeMenuFontName;
    MainThemeMenuFontSize = source.Settings.MainThemeMenuFontSize;
    FormatSettings.CurrencyString = UTF8Encode(source.Settings.CurrencyString);
    if (Application != nullptr) Application->SetShowHint(source.Settings.showhints);
    // The load raises smaller intervals, so a random 60000 would come back as 300000 and look like
    // a lost value. Negative ones are lifted too, before the cast to an unsigned number below.
    if (source.Settings.AutoCheckMailDurationMS < 300000) source.Settings.AutoCheckMailDurationMS = 300000;
    source.MailCheckerTimer->SetInterval(static_cast<Cardinal>(source.Settings.AutoCheckMailDurationMS));
    source.actAutoRefreshCalendar->SetChecked(source.Settings.AutoRefreshCalendar);
    for (TDefTreeStyle& style : source.Settings.DefTreeStyles) {
      style.fldrfontname = text();
      style.fldrDividerColor = static_cast<Integer>(random());
      style.fldrfontitalic = random() % 2;
    }
    // Removing the file of the round before means the second data module can read nothing but this
    // round's values.
    fs::remove(SettingsFile());
    source.SaveSettings();

    // A new data module starts from defaults, so a match below can only come from the file and not
    // from values still in memory.
    Tdm target(nullptr);
    target.SetFolders(TAppFolders::InFolder(Program()));
    target.LoadSettings();
    for (const TSettingKey& key : AppSettingKeys()) {
      if (key.Type == stList || key.WrittenOnly) continue;
      void* a = key.Field(source.Settings);
      void* b = key.Field(target.Settings);
      switch (key.Type) {
        case stBoolean: EXPECT_EQ(*static_cast<bool*>(a), *static_cast<bool*>(b)) << key.Key; break;
        case stInteger: EXPECT_EQ(*static_cast<Integer*>(a), *static_cast<Integer*>(b)) << key.Key; break;
        case stText:
        case stPath:
          EXPECT_EQ(UTF8Encode(*static_cast<WideString*>(a)), UTF8Encode(*static_cast<WideString*>(b))) << key.Key;
          break;
        case stFloat: EXPECT_NEAR(*static_cast<double*>(a), *static_cast<double*>(b), 1e-12) << key.Key; break;
        case stDateTime:
          // Allows a difference of just over one second, since turning the day fraction into whole
          // seconds and back may move the value by one.
          EXPECT_NEAR(*static_cast<TDateTime*>(a), *static_cast<TDateTime*>(b), 1.01 / 86400) << key.Key;
          break;
        case stList: break;
      }
    }
    // The tree styles are not reached through the key table, so they were filled in separately
    // above and are compared in a loop of their own.
    for (int n = 0; n < DefTreeStyleCount; ++n) {
      EXPECT_EQ(UTF8Encode(source.Settings.DefTreeStyles[n].fldrfontname),
                UTF8Encode(target.Settings.DefTreeStyles[n].fldrfontname));
      EXPECT_EQ(source.Settings.DefTreeStyles[n].fldrDividerColor, target.Settings.DefTreeStyles[n].fldrDividerColor);
    }
  }
}

}  // namespace
