// The Admin menu's list files: each tag's file made from its defaults when
// missing, opened in the "List" window or a Jotlet window, and the lists in
// memory that follow an edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "MailTestSupport.h"
#include "datamodule/TextLines.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"

namespace {

using mailtest::TMailDataModule;
using TListLines = std::vector<WideString>;

// Plays the list editor. A test sets Edit to act as the user and reads Shown to see what the data
// module offered for editing.
class TListWindows : public TLoggedCommandWindows {
public:
  // The copy goes into Shown before Edit runs, so Shown holds the lines as they were handed over,
  // not as the edit left them. False means the user cancelled; true means Entries now holds the
  // edited lines.
  bool EditItemHistory(std::vector<WideString>& Entries) override {
    Shown.push_back(Entries);
    if (!Edit) return false;
    Edit(Entries);
    return true;
  }
  // One entry for each opening, oldest first; the tests clear it where they count openings.
  std::vector<TListLines> Shown;
  // Empty: the user cancels.
  std::function<void(TListLines&)> Edit;
};

// A Jotlet window that logs what is done to it, in the order it is done. The size and state
// members are fixed or empty, as these tests look only at the log.
class TRecordedJotlet : public TJotletWindow {
public:
  // The log belongs to the TRecordedJotlets that made the window, so the calls on several windows
  // end up in one sequence.
  explicit TRecordedJotlet(std::vector<std::string>& Log) : FLog(Log) {}
  WideString OpenFileName() const override { return FFile; }
  bool OpenFile(const WideString& FileName) override {
    FFile = FileName;
    FLog.push_back("open " + UTF8Encode(FileName));
    return true;
  }
  Integer WindowState() const override { return 0; }
  void SetWindowState(Integer) override {}
  bool Zoomed() const override { return false; }
  Integer Left() const override { return 0; }
  Integer Top() const override { return 0; }
  Integer Width() const override { return 0; }
  Integer Height() const override { return 0; }
  void SetBounds(Integer, Integer, Integer, Integer) override {}
  void Show() override { FLog.push_back("show"); }
  void BringToFront() override { FLog.push_back("front"); }

private:
  std::vector<std::string>& FLog;
  WideString FFile;
};

class TRecordedJotlets : public TJotletWindows {
public:
  // The pointers are only lent: Windows keeps the ownership, and the list is put together anew at
  // each call.
  std::vector<TJotletWindow*> OpenWindows() override {
    std::vector<TJotletWindow*> list;
    for (auto& w : Windows) list.push_back(w.get());
    return list;
  }
  // Each window lives on the heap by itself, so a pointer given out here stays good when the
  // vector grows and moves its owners.
  TJotletWindow* NewWindow() override {
    Windows.push_back(std::make_unique<TRecordedJotlet>(Log));
    return Windows.back().get();
  }
  std::vector<std::unique_ptr<TRecordedJotlet>> Windows;
  std::vector<std::string> Log;
};

class ListFilesTest : public ::testing::Test {
protected:
  // The data module keeps plain pointers to the two fakes, so they have to be set before the first
  // Click.
  ListFilesTest() {
    Dm.CommandWindows = &Windows;
    Dm.JotletWindows = &Jotlets;
  }
  // Members die in reverse order: Jotlets and Windows go before Mail. Without this reset the data
  // module would hold pointers to dead objects while it is torn down.
  ~ListFilesTest() override {
    Dm.CommandWindows = nullptr;
    Dm.JotletWindows = nullptr;
  }
  // One handler serves all the list entries and tells them apart by the sender's Tag, so a bare
  // component with a tag is enough to stand for a menu item.
  void Click(Integer Tag) {
    TComponent item(nullptr);
    item.SetTag(Tag);
    Dm.smiDefaultRichTextTemplateClick(&item);
  }
  // Binary mode keeps the line ends as they are in the file, so a carriage return too many would
  // show up in a comparison. A file that cannot be opened reads as an empty string.
  static std::string Bytes(const AnsiString& File) {
    std::ifstream in(File, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The exact bytes expected for a list: UTF-8, with one line feed after each line including the
  // last. Two lines "I" and "II" give "I\nII\n".
  static std::string TextOf(const TListLines& Lines) {
    std::string text;
    for (const WideString& line : Lines) text += UTF8Encode(line) + "\n";
    return text;
  }

  TMailDataModule Mail;
  // A reference into Mail, which therefore has to be declared before it.
  Tdm& Dm = Mail.Dm;
  TListWindows Windows;
  TRecordedJotlets Jotlets;
};

TEST_F(ListFilesTest, EveryListIsMadeFromItsDefaults) {
  struct TCase {
    Integer Tag;
    const char* File;
    bool DataFolder;
    TListLines Lines;
  };
  const std::vector<TCase> cases = {
      {4, "Contacts Custom Fields.txt", false,
       {u"Height", u"Weight", u"Eye Colour", u"Hair Colour", u"Experience", u"Disposition", u"Qualification"}},
      {5, "Contacts Email Address Labels.txt", false, {u"Business", u"Home", u"Private", u"Other"}},
      {6, "Contacts URL Address Labels.txt", false, {u"Business", u"Private", u"Other"}},
      {7, "Contacts Telephone Labels.txt", false,
       {u"Business", u"Business Fax", u"Home", u"Home Fax", u"Private", u"Business Mobile", u"Private Mobile"}},
      {8, "Contacts Name Prefix List.txt", false,
       {u"Mr.", u"Mrs.", u"Miss", u"Ms.", u"Mx.", u"Prof.", u"Madam", u"Madams", u"Messrs.", u"Mmes.", u"Sir", u"Sirs",
        u"Lord", u"Lady", u"Prince", u"Princess", u"King", u"Queen", u"Baron", u"Baroness", u"Duke", u"Duchess",
        u"Dr."}},
      {9, "Contacts Name Suffix List.txt", false, {u"I", u"II", u"III", u"IV", u"Jr.", u"Sr.", u"Esq.", u"PHD"}},
      {10, "Contacts FileAs Formats.txt", false,
       {u"CompanyName LastName FirstName", u"FirstName MiddleName", u"FirstName", u"LastName",
        u"FirstName MiddleName LastName", u"FirstName MiddleName LastName (CompanyName)",
        u"CompanyName (FirstName MiddleName LastName)", u"CompanyName (LastName)", u"CompanyName (FirstName)"}},
      {13, "DateStampFormats.txt", false,
       {u"dddddd", u"ddddd", u"dddd", u"dd/mm/yy", u"mm/dd/yy", u"yy/mm/dd", u"d mmm yy", u"yy mmm d", u"mmm d yy",
        u"ddd d mmm yy", u"dddd d mmm yy"}},
      {14, "TimeStampFormats.txt", false,
       {u"hh:nn", u"h:nn am/pm", u"h:nn a/p", u"hh:nn:ss", u"h:nn:ss AM/PM", u"h:nn:ss am/pm"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const AnsiString file = (c.DataFolder ? Dm.Folders().DataFolder : Dm.DefaultsFolder()) + "/" + c.File;
    // With the file gone the click has to write the defaults itself; a file left from the set-up
    // would hide a click that writes nothing. Removing a missing file is no error.
    std::filesystem::remove(file);
    EXPECT_EQ(Dm.ListFileName(c.Tag), file);
    // Emptied for each tag, so that the count of one below belongs to this click alone.
    Windows.Shown.clear();
    Click(c.Tag);
    EXPECT_EQ(Bytes(file), TextOf(c.Lines)) << "UTF-8 lines";
    ASSERT_EQ(Windows.Shown.size(), 1u) << "opened in the list editor";
    EXPECT_EQ(Windows.Shown[0], c.Lines);
  }
  // The stamp formats are written as the data module's creation writes them.
  for (const char* name : {"/DateStampFormats.txt", "/TimeStampFormats.txt"}) {
    SCOPED_TRACE(name);
    const AnsiString file = Dm.DefaultsFolder() + name;
    // Keeps what the click wrote before the file is removed, so that DataModuleCreate has to make
    // it again and the two ways of writing it can be compared byte for byte.
    const std::string written = Bytes(file);
    std::filesystem::remove(file);
    Dm.DataModuleCreate();
    EXPECT_EQ(Bytes(file), written);
  }
}

TEST_F(ListFilesTest, TheResearchListAndTheBlocklistZones) {
  Click(17);
  TListLines research;
  ASSERT_TRUE(LoadTextLines(Dm.Folders().DataFolder + "/WebResearch.txt", research));
  ASSERT_EQ(research.size(), 8u);
  const char16_t* captions[] = {u"DuckDuckGo", u"Google",  u"Wikipedia", u"Answers",
                                u"Yahoo",      u"Bing",    u"YouTube",   u"English to Other Language"};
  for (size_t i = 0; i < research.size(); ++i) {
    // The last blank parts the caption from the address, because a caption can hold blanks itself:
    // "English to Other Language" has three, and rfind passes over them. On a line with no blank,
    // the search for %s below would start at npos and fail.
    const size_t blank = research[i].rfind(u' ');
    EXPECT_EQ(research[i].substr(0, blank), captions[i]);
    EXPECT_NE(research[i].find(u"%s", blank), WideString::npos) << "the query's place";
  }
  // Nine built-in entries against the eight lines of the file: the two lists are kept apart, and a
  // change to one does not have to show in the other.
  EXPECT_EQ(Tdm::BuiltInResearchEntries().size(), 9u) << "the built-in list has Wikiwand as well";
  Click(18);
  TListLines zones;
  ASSERT_TRUE(LoadTextLines(Dm.Folders().DataFolder + "/dnsbl.txt", zones));
  EXPECT_EQ(zones.size(), 5u);
  // The zones the junk check asks come back as narrow strings, so the first is decoded before it
  // is compared with the first line of the file just made.
  std::vector<AnsiString> asked = Dm.BlocklistZones();
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(UTF8Decode(asked[0]), zones[0]);
}

TEST_F(ListFilesTest, TemplatesComeFromTheirSeeds) {
  // No seed: nothing made, nothing opened.
  Click(0);
  // Checked before the seeds are written: a tag whose seed is missing must leave neither an empty
  // template nor an empty window behind.
  EXPECT_FALSE(std::filesystem::exists(Dm.DefaultsFolder() + "/NewMailTemplateRich.jtl"));
  EXPECT_TRUE(Jotlets.Log.empty());
  EXPECT_TRUE(Windows.Shown.empty());
  struct TSeed {
    Integer Tag;
    const char* Seed;
    const char* File;
  };
  const TSeed seeds[] = {{0, "defaults.nmtr", "NewMailTemplateRich.jtl"}, {1, "defaults.nmtt", "NewMailTemplateText.txt"},
                         {2, "defaults.mrhr", "MailReplyHeaderRich.jtl"}, {3, "defaults.mrht", "MailReplyHeaderText.txt"},
                         {11, "defaults.mfht", "MailForwardHeaderText.txt"},
                         {12, "defaults.mfhr", "MailForwardHeaderRich.jtl"}};
  // The folder goes as well, not only its files. The test does not create it again itself, yet the
  // first template has to arrive in it.
  std::filesystem::remove_all(Dm.DefaultsFolder());
  // "System" is joined on without a slash, so SystemFolder has to end in a separator.
  std::filesystem::create_directories(Dm.Folders().SystemFolder + "System");
  for (const TSeed& s : seeds) {
    SCOPED_TRACE(s.Seed);
    // The stream is a temporary and closes at the end of the statement, so the seed is complete on
    // disk before the click reads it. The seed's own name is in the text, which shows up a copy
    // taken from the wrong seed.
    std::ofstream(Dm.Folders().SystemFolder + "System/" + s.Seed, std::ios::binary) << "seed of " << s.Seed << "\n";
    Jotlets.Log.clear();
    Windows.Shown.clear();
    Click(s.Tag);
    const AnsiString file = Dm.DefaultsFolder() + "/" + s.File;
    EXPECT_EQ(Bytes(file), std::string("seed of ") + s.Seed + "\n");
    // The file's extension decides the window: a .jtl file goes to a Jotlet window, a .txt file to
    // the list editor, and the other one must stay unused.
    if (std::string(s.File).find(".jtl") != std::string::npos) {
      // The order counts: the file is loaded first, then the window is shown and brought to the
      // front.
      EXPECT_EQ(Jotlets.Log, (std::vector<std::string>{"open " + file, "show", "front"}));
      EXPECT_TRUE(Windows.Shown.empty());
    } else {
      EXPECT_TRUE(Jotlets.Log.empty());
      ASSERT_EQ(Windows.Shown.size(), 1u);
      // The editor gets lines without their line feeds, so "seed of defaults.nmtt\n" arrives as a
      // single entry and not as a line followed by an empty one.
      EXPECT_EQ(Windows.Shown[0], (TListLines{UTF8Decode(std::string("seed of ") + s.Seed)}));
    }
  }
  // An existing template is opened as it is, not copied again.
  std::ofstream(Dm.DefaultsFolder() + "/MailReplyHeaderText.txt", std::ios::binary) << "mine\n";
  // The seed for this tag still exists, so a copy made again would bring back "seed of
  // defaults.mrht" in place of "mine".
  Click(3);
  EXPECT_EQ(Windows.Shown.back(), (TListLines{u"mine"}));
  // Another tag opens nothing.
  Windows.Shown.clear();
  Click(20);
  EXPECT_TRUE(Windows.Shown.empty());
}

TEST_F(ListFilesTest, TheListsInMemoryAreSavedAndFollowAnEdit) {
  Dm.ReplaceSenderList(false, {u"friend@example.test"});
  Dm.ReplaceSenderList(true, {u"old@example.test"});
  Dm.AdServers = {u"ads.example.test"};
  // Edit is not set yet, so these clicks end in a cancel. The files are written from the lists in
  // memory all the same.
  Click(15);
  Click(19);
  EXPECT_EQ(Bytes(Dm.Folders().DataFolder + "/whitelist.txt"), "friend@example.test\n");
  EXPECT_EQ(Bytes(Dm.Folders().DataFolder + "/adsvrslist.txt"), "ads.example.test\n");
  // A cancelled edit changes nothing.
  Click(16);
  EXPECT_EQ(Bytes(Dm.Folders().DataFolder + "/blacklist.txt"), "old@example.test\n");

  // The junk tests run with a rule loaded and the setting on.
  Dm.Settings.CheckReceivedMailAgainstDNSBL = true;
  // No zone lists the sender's host, so the blocklist cannot send the message to the junk folder
  // and only the sender list is left to do it.
  Dm.ResolveBlocklistName = [](const AnsiString&) { return std::vector<TIPv4Address>(); };
  Dm.MailRules.emplace_back();
  Dm.MailRules.back().Active = true;
  Dm.MailRules.back().Conditions = std::make_unique<AnsiString>();
  // The rule's target is the Inbox, so a result equal to the junk folder cannot come from the
  // rule.
  Dm.MailRules.back().TargetFolder = Dm.GetTopFolderId(MailInboxFolderType);
  TIdMessage m;
  // Written in another case than the entry added below, so the match also depends on a comparison
  // without case.
  m.From.Address = u"Spammer@Example.test";
  TMailRuleOutputs out;
  const Integer junk = Dm.GetTopFolderId(MailJunkFolderType);
  // The control: the same message and rule before the edit, so that the different result
  // afterwards can only come from the new list entry.
  EXPECT_NE(Dm.ApplyMailRules(0, m, u"", u"", out), junk);
  Windows.Edit = [](TListLines& Lines) { Lines.push_back(u"spammer@example.test"); };
  Click(16);
  EXPECT_EQ(Bytes(Dm.Folders().DataFolder + "/blacklist.txt"), "old@example.test\nspammer@example.test\n");
  EXPECT_EQ(Dm.ApplyMailRules(0, m, u"", u"", out), junk) << "the next message, without a restart";
  EXPECT_EQ(out.Folder, junk);
  // Replaces the list instead of adding to it. The list in memory must take over the result as it
  // is, without keeping the old server.
  Windows.Edit = [](TListLines& Lines) { Lines = {u"ads2.example.test"}; };
  Click(19);
  EXPECT_EQ(Dm.AdServers, (TListLines{u"ads2.example.test"}));
}

}  // namespace
