// "Archive Files" driven through its controls on the offscreen platform; the
// archives it writes are checked with unzip, zipinfo, 7-Zip and sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/BackupForm.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/WideStrings.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Status is the exit code, or -1 when the command could not be started or waited for. Output holds
// what the command wrote to both standard output and standard error.
struct TShellResult {
  int Status = -1;
  std::string Output;
};

// Wraps Text in single quotes for sh. A quote inside closes the string, adds an escaped quote and
// opens the string again, so it's becomes 'it'\''s'. Paths and passwords with spaces stay one
// argument.
std::string ShellQuoted(const std::string& Text) {
  std::string out = "'";
  for (char c : Text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs Command through sh and waits for it. The output is read to its end before pclose, as a
// command with more to say than the pipe holds would otherwise never finish.
TShellResult RunShell(const std::string& Command) {
  TShellResult result;
  std::FILE* pipe = popen((Command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, got);
  const int status = pclose(pipe);
  // The exit code is the second byte of the wait status.
  result.Status = status == -1 ? -1 : (status >> 8) & 0xFF;
  return result;
}

void WriteTreeFile(const std::string& Path, const std::string& Content) {
  fs::create_directories(fs::path(Path).parent_path());
  WriteFileContent(Path, Content);
}

// The same Size gives the same bytes on each run, because the generator starts from a fixed
// number. Byte 0 and each third one after it can have any value, the two between are letters from
// a to e, so the result still compresses. The unsigned product is meant to wrap.
std::string Noise(size_t Size) {
  std::string out(Size, '\0');
  unsigned x = 12345;
  for (size_t i = 0; i < Size; ++i) {
    x = x * 1103515245 + 12345;
    out[i] = static_cast<char>(i % 3 ? 'a' + (x >> 16) % 5 : (x >> 16) & 0xFF);
  }
  return out;
}

class BackupFormTest : public ::testing::Test {
protected:
  // The environment variable SFX_STUB has to name the stub that is copied in as sfx.bin; making a
  // self extracting archive depends on it. The tests that leave the source box alone archive the
  // tree built here, as it is the form's default data folder.
  void SetUp() override {
    VclTest::Begin();
    Folders = TAppFolders::InFolder(Folder.Path());
    fs::create_directories(Folders.SystemFolder);
    fs::copy_file(std::getenv("SFX_STUB"), Folders.SystemFolder + "sfx.bin");
    Source = Folder / "Data Files/";
    Dest = Folder / "archives/";
    // Data.vxm gets the same kind of noise as the png, zip and gz files below. When those are
    // later found stored and this one deflated, their content is not the reason.
    WriteTreeFile(Source + "Data.vxm", Noise(120000));
    WriteTreeFile(Source + "notes.txt", "some notes\n");
    WriteTreeFile(Source + ".hidden", "hidden\n");
    WriteTreeFile(Source + "pictures/photo.png", Noise(3000));
    WriteTreeFile(Source + "pictures/old.zip", Noise(200));
    WriteTreeFile(Source + "logs/day.gz", Noise(300));
    // A folder without files gets into the archive only through an entry of its own, which is what
    // this one is for.
    fs::create_directories(Source + "empty");
    fs::create_directories(Dest);
  }
  // The forms are locals of the test bodies, so they are destroyed before the layer is ended here.
  void TearDown() override { VclTest::End(); }

  // The next message box: its text is kept, then the button is pressed (0
  // the first button, Yes or OK; 1 the second).
  void AnswerBox(Integer Button) {
    // Only registers the answer, so it has to come before the click that opens the box: that click
    // does not return until the box is closed. The text is taken before the button is pressed,
    // while the box is still open.
    VclTest::AnswerModal([this, Button](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      ASSERT_NE(box, nullptr);
      Boxes.push_back(box->MessageLabel->Caption());
      VclTest::Click(Button == 0 ? static_cast<TControl*>(box->Button2) : box->MMButton1, 5, 5);
    });
  }
  // The clock is fixed before the form is shown, so the time of the last backup can be compared
  // exactly. The whole part of the number counts days and the .5 is half a day.
  std::unique_ptr<TBackupForm> MakeForm() {
    auto form = std::make_unique<TBackupForm>(nullptr, Folders);
    form->Clock = [] { return 46381.5; };  // 25 December 2026, noon
    form->Show();
    return form;
  }
  static void Type(TComboBox* Box, const std::string& Text) { Box->SetText(UTF8Decode(Text)); }
  // Pressing btnStart returns when the run is over, so a test can look at the archive and the log
  // on its next line. Anything that must happen during a run has to go through AfterProgress.
  static void Press(TButton* Button) { VclTest::Click(Button, 10, 10); }
  // Each log line gets a line break after it, so a search text containing a break can check two
  // lines that follow each other.
  static std::string LogText(TBackupForm& Form) {
    std::string text;
    for (Integer i = 0; i < Form.memLog->Lines()->Count(); ++i) text += UTF8Encode(Form.memLog->Lines()->Strings(i)) + "\n";
    return text;
  }
  // Needs VX_SCREENSHOTS to name a folder, which is created if missing. Besides taking the picture
  // it fails on clipped or overlapping captions, so each call is a layout check of the page being
  // shown.
  static void Screenshot(TBackupForm& Form, const std::string& Name) {
    const char* dir = std::getenv("VX_SCREENSHOTS");
    ASSERT_NE(dir, nullptr);
    fs::create_directories(dir);
    EXPECT_EQ(caption_fit::Clipped(&Form), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(&Form), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(&Form, std::string(dir) + "/" + Name));
  }

  TTestFolder Folder{"archive"};
  TAppFolders Folders;
  std::string Source, Dest;
  // The texts of the answered boxes in the order they opened; a test also checks by the count that
  // no further question was asked.
  std::vector<WideString> Boxes;
};

}  // namespace

TEST(BackupDurationText, SecondsMinutesAndHours) {
  struct TCase {
    Integer Seconds;
    bool Approximate;
    const char16_t* Text;
  };
  // 3661 is 3600 + 60 + 1, one of each unit. Hours are not padded, minutes and seconds have two
  // digits, and units above the largest one needed are left out. "approx" appears for 3661 but not
  // for 61, although both ask for it, and a negative time reads as zero.
  const TCase cases[] = {{0, false, u"00 secs"},
                         {59, false, u"59 secs"},
                         {61, false, u"01 mins 01 secs"},
                         {3599, false, u"59 mins 59 secs"},
                         {3661, false, u"1 hours 01 mins 01 secs"},
                         {3661, true, u"approx 1 hours 01 mins 01 secs"},
                         {61, true, u"01 mins 01 secs"},
                         {-5, false, u"00 secs"}};
  for (const TCase& c : cases) EXPECT_EQ(BackupDurationText(c.Seconds, c.Approximate), c.Text) << c.Seconds;
}

TEST_F(BackupFormTest, TheSettingsPageShowsItsChecksDefaultsAndPreview) {
  auto form = MakeForm();
  EXPECT_EQ(form->Caption(), u"Archive Files");
  // Listed from top to bottom: the loop compares each control's Top with that of the one before
  // it, so a new entry has to go in at its place on the page.
  const std::vector<std::pair<TControl*, WideString>> checks = {
      {form->rbAsEXE, u"Easy Restore Archive (Creates a self extracting file)"},
      {form->rbAsZIP, u"ZIP Compatible Archive"},
      {form->cbExitAfterBackup, u"Exit Vellumix after completion (use with care)"},
      {form->cbCloseDBfirst, u"Close current database before archiving"}};
  for (size_t i = 0; i < checks.size(); ++i) {
    EXPECT_EQ(checks[i].first->Caption(), checks[i].second);
    if (i > 0) EXPECT_GT(checks[i].first->Top(), checks[i - 1].first->Top()) << "in order";
  }
  EXPECT_TRUE(form->rbAsZIP->Checked());
  EXPECT_FALSE(form->cbExitAfterBackup->Checked());
  EXPECT_TRUE(form->cbCloseDBfirst->Checked());
  EXPECT_EQ(form->cbSourceFolder->Text(), UTF8Decode(Folders.DataFolder));
  EXPECT_EQ(form->cbSourceFolder->Items()->Strings(0), u"Choose Source Folder...");
  EXPECT_EQ(form->cbDestFolder->Items()->Strings(0), u"Choose Destination Folder...");
  EXPECT_EQ(form->edArchiveName->Text(), u"Vellumix_backup_1.zip");
  EXPECT_TRUE(form->edArchiveName->ReadOnly());
  EXPECT_EQ(form->edMaximumNumber->Text(), u"30");
  EXPECT_EQ(form->btnStart->Caption(), u"&Start");
  EXPECT_EQ(form->btnStop->Caption(), u"S&top");
  EXPECT_FALSE(form->btnStop->Enabled());
  EXPECT_EQ(form->btnClose->Caption(), u"&Close");
  EXPECT_EQ(form->btnHelp->Caption(), u"&Help");
  EXPECT_EQ(form->PageIndex(), 0);
  VclTest::Click(form->rbAsEXE, 5, 5);
  EXPECT_EQ(form->edArchiveName->Text(), u"Vellumix_backup_1.run");
  // The name preview is prefix, underscore, number and the extension of the chosen type. It has to
  // follow edits at once, without a start: Mine and 7 give Mine_7.run while the self extracting
  // type is chosen.
  form->edPrefix->SetText(u"Mine");
  form->edCurrentNumber->SetText(u"7");
  EXPECT_EQ(form->edArchiveName->Text(), u"Mine_7.run");
  std::vector<std::string> topics;
  form->ShowHelpTopic = [&](const AnsiString& Topic) { topics.push_back(Topic); };
  Press(form->btnHelp);
  EXPECT_EQ(topics, std::vector<std::string>{"Making Archive Backups of Data Files"});
  Screenshot(*form, "BackupFormSettings.png");
}

TEST_F(BackupFormTest, TheChecksBeforeStartingStopWithTheirMessages) {
  auto form = MakeForm();
  Type(form->cbDestFolder, Dest);
  // Each start below gets past the checks met so far and stops at the next one, so the four
  // messages also pin down the order of the checks.
  form->edPassword->SetText(u"a");
  form->edPassword2->SetText(u"b");
  AnswerBox(0);
  Press(form->btnStart);
  form->edPassword2->SetText(u"a");
  form->edPassword->SetText(u"");
  form->edPassword2->SetText(u"");
  VclTest::Click(form->cbEncrypted, 5, 5);
  AnswerBox(0);
  Press(form->btnStart);
  // Unticks encryption again. With the passwords still empty, the next start would otherwise stop
  // at the password message and not reach the source folder.
  VclTest::Click(form->cbEncrypted, 5, 5);
  Type(form->cbSourceFolder, Folder / "nowhere");
  AnswerBox(0);
  Press(form->btnStart);
  // The source is put right first, or its message would come up again instead of the one for the
  // destination.
  Type(form->cbSourceFolder, Source);
  Type(form->cbDestFolder, Folder / "nowhere");
  AnswerBox(0);
  Press(form->btnStart);
  EXPECT_EQ(Boxes, (std::vector<WideString>{u"You must enter the same password in both boxes.",
                                            u"You must enter a password if you want the archive encrypted.",
                                            u"Source folder doesn't exist or is unavailable.",
                                            u"Destination folder doesn't exist or is unavailable."}));
  // A refused start must not leave a file behind or move on from the settings page.
  EXPECT_TRUE(fs::is_empty(Dest));
  EXPECT_EQ(form->PageIndex(), 0);
}

TEST_F(BackupFormTest, AnArchiveOfTheTreeCompletesAdvancesTheNumberAndRemembersTheFolders) {
  auto form = MakeForm();
  Type(form->cbDestFolder, Dest);
  bool closed = false;
  // Closing the database first is ticked by default, so the run has to call this handler without
  // any click on the check box.
  form->OnCloseDatabase = [&] { closed = true; };
  std::vector<WideString> elapsed;
  bool advanced = false;
  form->AfterProgress = [&] {
    // A minute and a second of the injected clock in the middle of the run.
    if (!advanced && form->pbFiles->Position() > 2) {
      // Set before the steps below, so that a progress call made while they run would not go
      // through them a second time.
      advanced = true;
      // 61000 milliseconds are 61 seconds, shown as one minute and one second. The elapsed time
      // has to come from this clock, since the form's own Clock returns the same moment at each
      // call.
      VclTest::AdvanceClock(61000);
      elapsed.push_back(form->labElapsed->Caption());
      EXPECT_EQ(form->labCount->Caption().substr(0, 2), u"2 ");
      Screenshot(*form, "BackupFormProgress.png");
    }
  };
  Press(form->btnStart);
  EXPECT_TRUE(closed) << "the database is closed first";
  EXPECT_EQ(elapsed, std::vector<WideString>{u"01 mins 01 secs"});
  const std::string zip = Dest + "Vellumix_backup_1.zip";
  // unzip -t unpacks each entry in memory and compares its checksum, so status 0 covers the
  // contents as well as the list of names.
  const TShellResult test = RunShell("unzip -t " + ShellQuoted(zip));
  EXPECT_EQ(test.Status, 0) << test.Output;
  const TShellResult info = RunShell("zipinfo " + ShellQuoted(zip));
  // zipinfo's line of an entry ends with its name.
  auto lineOf = [&](const std::string& Name) {
    // The space in front and the line break behind make the whole name match: "pictures/" does not
    // find the line of "pictures/photo.png".
    const size_t end = info.Output.find(" " + Name + "\n");
    if (end == std::string::npos) return std::string();
    // On the first line rfind finds no break and returns npos; adding 1 wraps that to 0, the start
    // of the output. The result ends before the name, so a name containing "def" or "stor" cannot
    // pass for a method.
    const size_t start = info.Output.rfind('\n', end) + 1;
    return info.Output.substr(start, end - start);
  };
  for (const std::string& stored : {"pictures/photo.png", "pictures/old.zip", "logs/day.gz"})
    EXPECT_NE(lineOf(stored).find(" stor "), std::string::npos) << stored << "\n" << info.Output;
  // No space after "def", because zipinfo adds a letter for the compression level, as in defN or
  // defX.
  for (const std::string& deflated : {".hidden", "Data.vxm", "notes.txt"})
    EXPECT_NE(lineOf(deflated).find(" def"), std::string::npos) << deflated << "\n" << info.Output;
  for (const std::string& dir : {"empty/", "pictures/", "logs/"})
    EXPECT_FALSE(lineOf(dir).empty()) << dir << "\n" << info.Output;
  EXPECT_EQ(form->pnlResult->Caption(), u"Archive completed");
  EXPECT_EQ(form->labDone->Caption(), u"Done");
  EXPECT_EQ(form->labFileCount->Caption(), u"7 files");
  EXPECT_EQ(form->labToGo->Caption(), u"0 to go");
  // A completed run moves the number from 1 to 2 and the preview with it, so the next start does
  // not meet the archive just written.
  EXPECT_EQ(form->edCurrentNumber->Text(), u"2");
  EXPECT_EQ(form->edArchiveName->Text(), u"Vellumix_backup_2.zip");
  EXPECT_EQ(form->LastBackup(), 46381.5);
  EXPECT_NE(form->labLastBackup->Caption(), u"None");
  const std::string log = LogText(*form);
  EXPECT_NE(log.find("Started Archive at "), std::string::npos) << log;
  EXPECT_NE(log.find("Saving Archive File to: \n" + zip + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Finished Archive at "), std::string::npos) << log;
  EXPECT_TRUE(form->btnStart->Enabled());
  EXPECT_FALSE(form->btnStop->Enabled());
  EXPECT_EQ(form->RecentFolders(*form->cbSourceFolder).front(), UTF8Decode(Folders.DataFolder));
  EXPECT_EQ(form->RecentFolders(*form->cbDestFolder).front(), UTF8Decode(Dest));

  // The section round-trips through a close and a new dialog.
  form->Close();
  // The second form gets only the folders and the clock from the test, so the number, destination
  // and last backup it shows come from the saved settings.
  auto again = MakeForm();
  EXPECT_EQ(again->edCurrentNumber->Text(), u"2");
  EXPECT_EQ(again->cbDestFolder->Text(), UTF8Decode(Dest));
  EXPECT_EQ(again->RecentFolders(*again->cbDestFolder), std::vector<WideString>{UTF8Decode(Dest)});
  EXPECT_EQ(again->LastBackup(), 46381.5);
  // Reads the file itself and so fixes the key names. Renaming one in the form would still pass
  // the round trip above but lose the settings users already have.
  TplixRegistry settings(Folders.SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("BackupFiles", false));
  EXPECT_EQ(settings.ReadInteger("Filename.maximumbackupnumber"), 30);
  EXPECT_EQ(settings.ReadString("Filename.prefix"), "Vellumix_backup");
  EXPECT_TRUE(settings.ReadBool("Backup.AsZIP"));
  EXPECT_FALSE(settings.ReadBool("Backup.AsEXE"));
  EXPECT_TRUE(settings.ReadBool("CloseDBfirst"));
}

TEST_F(BackupFormTest, TheRecentListsKeepTwentyAndTheNumberWrapsAfterTheMaximum) {
  {
    // Prepared in a block of its own so that the settings are written and closed before the form
    // reads them.
    TplixRegistry settings(Folders.SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("BackupFiles", true));
    settings.WriteInteger("DestFolders.itemcount", 25);
    for (int i = 0; i < 25; ++i) settings.WriteString("DestFolders.item." + std::to_string(i), "/old/" + std::to_string(i));
    // Current number and maximum are both 3: the archive is still named with 3, and the number
    // after it is 1 instead of 4.
    settings.WriteInteger("Filename.currentbackupnumber", 3);
    settings.WriteInteger("Filename.maximumbackupnumber", 3);
    settings.CloseKey();
    settings.Close();
  }
  auto form = MakeForm();
  EXPECT_EQ(form->RecentFolders(*form->cbDestFolder).size(), 20u);
  Type(form->cbDestFolder, Dest);
  Press(form->btnStart);
  EXPECT_EQ(form->edCurrentNumber->Text(), u"1");
  const auto recent = form->RecentFolders(*form->cbDestFolder);
  // The list was full with 20 folders, so putting the new destination in front pushes one old
  // folder out while /old/0 moves to second place.
  ASSERT_EQ(recent.size(), 20u);
  EXPECT_EQ(recent[0], UTF8Decode(Dest));
  EXPECT_EQ(recent[1], u"/old/0");
  EXPECT_TRUE(fs::exists(Dest + "Vellumix_backup_3.zip"));
}

TEST_F(BackupFormTest, AnExistingArchiveIsUpdatedAfterTheQuestion) {
  auto form = MakeForm();
  Type(form->cbDestFolder, Dest);
  Press(form->btnStart);
  const std::string zip = Dest + "Vellumix_backup_1.zip";
  const std::string first = FileContent(zip);
  // The first run moved the number on to 2. Setting it back makes the next start aim at the
  // existing file, which is what brings up the question.
  form->edCurrentNumber->SetText(u"1");
  AnswerBox(1);
  Press(form->btnStart);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], UTF8Decode(zip) +
                          u"\n\nFiles that already exist inside this archive will be replaced with newer ones and brand "
                          u"new files will be added.");
  // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both binary archives on a
  // failure.
  EXPECT_TRUE(FileContent(zip) == first) << "cancelled: the archive stays";
  WriteTreeFile(Source + "notes.txt", "changed notes, longer than before\n");
  WriteTreeFile(Source + "new.txt", "new\n");
  AnswerBox(0);
  Press(form->btnStart);
  // unzip -p writes the bare contents one after the other in archive order. The text below
  // therefore shows that notes.txt was replaced, new.txt was added, and the new entry comes after
  // the old one.
  const TShellResult list = RunShell("unzip -p " + ShellQuoted(zip) + " notes.txt new.txt");
  EXPECT_EQ(list.Output, "changed notes, longer than before\nnew\n");
  EXPECT_EQ(RunShell("unzip -t " + ShellQuoted(zip)).Status, 0);
}

TEST_F(BackupFormTest, AnEncryptedArchiveOpensWithThePasswordOnly) {
  auto form = MakeForm();
  Type(form->cbDestFolder, Dest);
  form->edPassword->SetText(u"s3cret pass");
  form->edPassword2->SetText(u"s3cret pass");
  VclTest::Click(form->cbEncrypted, 5, 5);
  Press(form->btnStart);
  const std::string zip = Dest + "Vellumix_backup_1.zip";
  // The shell joins -p and the quoted text into one argument, so the space stays part of the
  // password. The wrong password below must fail, or an archive left unencrypted would pass too.
  EXPECT_EQ(RunShell("7zz t -p" + ShellQuoted("s3cret pass") + " " + ShellQuoted(zip)).Status, 0);
  EXPECT_NE(RunShell("7zz t -pwrong " + ShellQuoted(zip)).Status, 0);
}

TEST_F(BackupFormTest, TheSelfExtractingTypeLeavesOnlyTheRunFileWhichExtractsWithSh) {
  auto form = MakeForm();
  Type(form->cbDestFolder, Dest);
  VclTest::Click(form->rbAsEXE, 5, 5);
  Press(form->btnStart);
  std::vector<std::string> names;
  // The whole folder is listed rather than looking for the .run file, so a zip left over from the
  // conversion fails the test.
  for (const auto& entry : fs::directory_iterator(Dest)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Vellumix_backup_1.run"});
  const std::string run = Dest + "Vellumix_backup_1.run";
  // The script part stands in front of the zip data. unzip reports a warning status when the
  // offsets inside the archive do not allow for such extra bytes, so 0 means they do.
  EXPECT_EQ(RunShell("unzip -t " + ShellQuoted(run)).Status, 0);
  const std::string target = Folder / "restored";
  // With input from /dev/null a script that asks something reads an end of file instead of leaving
  // the test waiting.
  const TShellResult extract = RunShell("sh " + ShellQuoted(run) + " " + ShellQuoted(target) + " </dev/null");
  ASSERT_EQ(extract.Status, 0) << extract.Output;
  EXPECT_TRUE(FileContent(target + "/Data.vxm") == FileContent(Source + "Data.vxm"));
  EXPECT_TRUE(fs::is_directory(target + "/empty"));
  EXPECT_EQ(form->edCurrentNumber->Text(), u"2");
}

TEST_F(BackupFormTest, AFailedWriteIsLoggedAndLeavesNoArchiveAndTheNumber) {
  auto form = MakeForm();
  Type(form->cbDestFolder, Dest);
  bool removed = false;
  form->AfterProgress = [&] {
    if (!removed) {
      removed = true;
      // The picture has to be on the list of files already but not yet read when the first
      // progress call comes; its removal then makes the run fail halfway.
      fs::remove(Source + "pictures/photo.png");
    }
  };
  Press(form->btnStart);
  const std::string log = LogText(*form);
  EXPECT_NE(log.find("Archive not completed. Error in file creation at "), std::string::npos) << log;
  EXPECT_EQ(log.find("Finished Archive"), std::string::npos) << log;
  EXPECT_NE(form->pnlResult->Caption(), u"Archive completed");
  // The number stays, so the next try uses the same archive name, and the buttons below must be
  // back as they were before the start.
  EXPECT_EQ(form->edCurrentNumber->Text(), u"1");
  EXPECT_TRUE(fs::is_empty(Dest)) << "no partial archive";
  EXPECT_TRUE(form->btnStart->Enabled());
  EXPECT_TRUE(form->btnClose->Enabled());
  EXPECT_FALSE(form->btnStop->Enabled());
}

TEST_F(BackupFormTest, StopAsksAndAbortsTheArchive) {
  auto form = MakeForm();
  Type(form->cbDestFolder, Dest);
  bool asked = false;
  form->AfterProgress = [&] {
    // Progress can be reported more than once for the same file, hence the flag. Waiting for
    // Data.vxm makes sure that the run is under way and has something to abort.
    if (!asked && form->labFileName->Caption() == u"Data.vxm") {
      asked = true;
      EXPECT_TRUE(form->btnStop->Enabled());
      EXPECT_FALSE(form->btnStart->Enabled());
      // Clicked while the start button's own click runs: through the
      // button's click, as the layer's test mouse is still on "&Start".
      AnswerBox(1);  // "&Continue"
      form->btnStop->Click();
      // Each answer is registered just before its own click, because the click opens the box and
      // waits for it. The first answer lets the archive go on, the second ends it.
      AnswerBox(0);  // "&Stop Archive"
      form->btnStop->Click();
    }
  };
  Press(form->btnStart);
  ASSERT_TRUE(asked);
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0], u"Are you sure you want to stop the current archive?");
  const std::string log = LogText(*form);
  EXPECT_NE(log.find("Aborted archive at "), std::string::npos) << log;
  EXPECT_EQ(log.find("Finished Archive"), std::string::npos) << log;
  EXPECT_EQ(form->edCurrentNumber->Text(), u"1");
  // An aborted run removes what it had written, and the number above stays at 1.
  EXPECT_TRUE(fs::is_empty(Dest));
  EXPECT_TRUE(form->btnStart->Enabled());
}

TEST_F(BackupFormTest, ExitAfterCompletionEndsTheDialogWithYes) {
  // Not made with MakeForm, which shows the form: a form that is already visible cannot be shown
  // modally.
  auto form = std::make_unique<TBackupForm>(nullptr, Folders);
  Type(form->cbDestFolder, Dest);
  form->cbExitAfterBackup->SetChecked(true);
  TModalResult result = mrNone;
  // Registered before ShowModal, which returns only after the dialog has ended. The start is
  // pressed from inside it, and the completed run itself has to close the dialog with mrYes.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* shown = dynamic_cast<TBackupForm*>(F);
    ASSERT_NE(shown, nullptr);
    Press(shown->btnStart);
  });
  result = form->ShowModal();
  EXPECT_EQ(result, mrYes);
  EXPECT_TRUE(fs::exists(Dest + "Vellumix_backup_1.zip"));
}

TEST_F(BackupFormTest, AFailedSelfExtractingConversionKeepsTheZipAndSaysSo) {
  // Without the stub the zip can still be written and only the step that turns it into a .run file
  // fails. The finished zip must then survive and pass its test.
  fs::remove(Folders.SystemFolder + "sfx.bin");
  auto form = MakeForm();
  Type(form->cbDestFolder, Dest);
  VclTest::Click(form->rbAsEXE, 5, 5);
  Press(form->btnStart);
  EXPECT_TRUE(fs::exists(Dest + "Vellumix_backup_1.zip"));
  EXPECT_FALSE(fs::exists(Dest + "Vellumix_backup_1.run"));
  const std::string log = LogText(*form);
  EXPECT_NE(log.find("The self extracting archive could not be made: "), std::string::npos) << log;
  EXPECT_EQ(RunShell("unzip -t " + ShellQuoted(Dest + "Vellumix_backup_1.zip")).Status, 0);
}

TEST_F(BackupFormTest, ChooseFolderOpensTheFolderPickerWithItsPrompt) {
  auto form = MakeForm();
  fs::create_directories(Folder / "picked/inner");
  std::vector<WideString> captions;
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& Dialog) {
    captions.push_back(Dialog.Caption());
    Dialog.TypeFileName(UTF8Decode(Folder / "picked"));
    Dialog.Accept();
    // Accepting a typed folder name may just open that folder in the dialog; a second accept then
    // chooses it.
    if (!Dialog.Closed()) Dialog.Accept();
  });
  form->cbDestFolder->SetItemIndex(0);
  // Setting the index from code does not raise OnSelect, so the handler is called by hand. Entry 0
  // is the "Choose Destination Folder..." prompt and not a folder.
  form->cbDestFolder->OnSelect(form->cbDestFolder);
  EXPECT_EQ(captions, std::vector<WideString>{u"Choose a folder to store the archive file"});
  EXPECT_EQ(form->cbDestFolder->Text(), UTF8Decode(Folder / "picked"));
  // Cancelled, the box keeps the folder it had.
  VclTest::AnswerFileDialog([](VclTest::TFileDialogView& Dialog) { Dialog.Cancel(); });
  form->cbSourceFolder->SetItemIndex(0);
  form->cbSourceFolder->OnSelect(form->cbSourceFolder);
  // Selecting entry 0 had put the prompt in the box, so a cancel has to bring the earlier folder
  // back, or the prompt would be taken for a path.
  EXPECT_EQ(form->cbSourceFolder->Text(), UTF8Decode(Folders.DataFolder));
}
