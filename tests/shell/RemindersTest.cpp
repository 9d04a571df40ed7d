// What the reminder timer reaches in the shell: the alert, the task
// reminder window and the chime sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/AlertWindow.h"
#include "shell/ChimeSound.h"
#include "shell/TaskReminderForm.h"
#include "shell/TaskReminderTexts.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"
#include "tests/support/WaveFile.h"

namespace {

using RemindersTest = ShellTest;

TEST_F(RemindersTest, AnAlertsHtmlReadsAsItsText) {
  struct TCase {
    const char16_t* Html;
    const char16_t* Text;
  };
  // Tags vanish, and a break in any of its spellings becomes a line feed. Five entities are
  // decoded, while &nbsp; stays as it is. A "<" that no ">" follows is kept as text, so an
  // unfinished tag loses nothing.
  const TCase cases[] = {
      {u"This is your hourly chime reminder.", u"This is your hourly chime reminder."},
      {u"You have received a new Jotlet from <b>Ann</b>:<BR><BR>Plan<BR>", u"You have received a new Jotlet from Ann:\n\nPlan\n"},
      {u"<a href=\"jotletrecd:///x.jtl\"><b>Show Jotlet...</b></a>", u"Show Jotlet..."},
      {u"line<br/>break<br />again", u"line\nbreak\nagain"},
      {u"a &lt;b&gt; &amp; &quot;c&quot; &#39;d&#39; &nbsp;", u"a <b> & \"c\" 'd' &nbsp;"},
      {u"unclosed <b tag", u"unclosed <b tag"},
      {u"", u""},
  };
  for (const TCase& c : cases) EXPECT_EQ(AlertPlainText(c.Html), c.Text) << UTF8Encode(c.Html);
}

TEST_F(RemindersTest, TheAlertShowsOneMessageAtATimeUntilItsTimeIsUp) {
  TAlertWindow alert(nullptr);
  EXPECT_EQ(alert.DisplayTime(), 15000u);
  alert.ShowMessage(35, u"<i>10:00, Monday, 2 March 2026</i><BR>First <b>alert</b>");
  EXPECT_TRUE(alert.Visible());
  EXPECT_EQ(alert.MessageText(), u"10:00, Monday, 2 March 2026\nFirst alert");
  // Its place: the bottom right of the work area.
  const TRect area = Screen->WorkAreaRect();
  // The window touches both edges of the work area, with no gap.
  EXPECT_EQ(alert.Left() + alert.Width(), area.Right);
  EXPECT_EQ(alert.Top() + alert.Height(), area.Bottom);
  VclTest::AdvanceClock(10000);
  // A second alert replaces the first and starts the time again.
  alert.ShowMessage(35, u"Second");
  EXPECT_EQ(alert.MessageText(), u"Second");
  // 20 seconds have passed since the first alert, more than the 15 of the display time. The window
  // is still up because the second alert came at 10 seconds and started the count again.
  VclTest::AdvanceClock(10000);
  EXPECT_TRUE(alert.Visible());
  EXPECT_EQ(caption_fit::Clipped(&alert), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&alert), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&alert, ShotFile("AlertWindow.png")));
  // Now 15 seconds after the second alert, which is the full display time.
  VclTest::AdvanceClock(5000);
  EXPECT_FALSE(alert.Visible());
  // A time that is too short is raised to 5 rather than refused.
  alert.SetDisplayTime(1);
  EXPECT_EQ(alert.DisplayTime(), 5u);
}

TEST_F(RemindersTest, TheDueTextSaysHowLongUntilOrSinceInLowerCase) {
  // A TDateTime counts in days, so 10.0 / 24 is ten o'clock. The 10.0 matters: 10 / 24 in whole
  // numbers would be 0.
  const TDateTime now = EncodeDate(2026, 3, 2) + 10.0 / 24;
  const TDateTime minute = 1.0 / 24 / 60;
  struct TCase {
    TDateTime Due;
    const char16_t* Text;
  };
  // A due time of 0 or below means none and gives no text. Half a minute to either side reads
  // "now", so "overdue" does not appear at once.
  const TCase cases[] = {
      {0, u""},
      {-1, u""},
      {now + 90 * minute, u"1 hr 30 mins"},
      {now + 2 * minute, u"2 mins"},
      {now - 2, u"2 days overdue"},
      {now - 3 * 60 * minute, u"3 hrs overdue"},
      {now + 0.5 * minute, u"now"},
      {now - 0.5 * minute, u"now"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReminderDueText(c.Due, now), c.Text) << c.Due;
}

TEST_F(RemindersTest, TheReminderWindowListsEachItemOnceAndPlaysTheFirstSoundOnce) {
  const TDateTime now = EncodeDate(2026, 3, 2) + 10.0 / 24;
  const TDateTime hour = 1.0 / 24;
  TTaskReminderForm window(nullptr);
  EXPECT_EQ(window.Caption(), u"Task Reminder");
  // A fixed clock keeps the due texts the same on every run.
  window.Clock = [&] { return now; };
  std::vector<std::string> played;
  window.PlaySound = [&](const WideString& File) { played.push_back(UTF8Encode(File)); };

  window.AddReminder(1, 7, u"/s/seven.wav", now + 1.5 * hour, u"Bring the slides", u"Meeting");
  window.AddReminder(1, 8, u"/s/eight.wav", now - 2, u"<?xml version=\"1.0\"?><doc><p>Rich</p><br/><p>text</p></doc>",
                     u"Report");
  window.AddReminder(1, 9, u"", 0, u"", u"No due date");
  // The same item again: its row is updated, not added.
  window.AddReminder(1, 7, u"/s/seven.wav", now + 1.5 * hour, u"Bring the slides and the notes", u"Meeting moved");
  // An event with the id of a listed task takes that row too.
  window.AddReminder(0, 9, u"", now + hour, u"", u"Call");
  // Five reminders gave three rows, since the id alone decides which row is taken and the kind is
  // not compared.
  ASSERT_EQ(window.Rows().size(), 3u);
  EXPECT_EQ(window.Rows()[0].Subject, u"Meeting moved");
  // The row of item 9 came in with kind 1 and was overwritten whole, kind included.
  EXPECT_EQ(window.Rows()[2].Kind, 0);
  EXPECT_EQ(window.Rows()[2].Subject, u"Call");
  // Adding reminders neither opens the window nor plays a sound; both wait for ShowWindow.
  EXPECT_FALSE(window.Visible());
  EXPECT_TRUE(played.empty());

  window.ShowWindow();
  EXPECT_TRUE(window.Visible());
  // A full hour reads "1 hr " with a blank at its end: the minutes are left out but the blank
  // before them stays.
  const std::vector<std::pair<std::u16string, std::u16string>> shown = {
      {u"Meeting moved", u"1 hr 30 mins"}, {u"Report", u"2 days overdue"}, {u"Call", u"1 hr "}};
  ASSERT_EQ(window.vstNoteLinks->Items()->Count(), 3);
  for (Integer i = 0; i < 3; ++i) {
    TListItem* item = window.vstNoteLinks->Items()->Item(i);
    EXPECT_EQ(item->Caption(), shown[static_cast<size_t>(i)].first);
    EXPECT_EQ(item->SubItems()->Strings(0), shown[static_cast<size_t>(i)].second);
  }
  // The first row is selected, its notes shown, its sound played once.
  EXPECT_EQ(window.vstNoteLinks->ItemIndex(), 0);
  EXPECT_EQ(window.rveNoteDet->Text(), u"Bring the slides and the notes");
  // Only the first row's sound is played, although the second row has one as well.
  EXPECT_EQ(played, std::vector<std::string>{"/s/seven.wav"});
  EXPECT_EQ(caption_fit::Clipped(&window), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&window), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&window, ShotFile("TaskReminderForm.png")));
  window.vstNoteLinks->SetItemIndex(1);
  // Notes that are an XML document are shown as their text, without the declaration and the tags,
  // and the break becomes a line end.
  EXPECT_EQ(window.rveNoteDet->Text(), u"Rich\r\ntext");
  window.ShowWindow();
  // Showing the window again plays nothing more.
  EXPECT_EQ(played.size(), 1u);
}

// Reminders for a few items in any order: one row per item, in the order
// the items first came, each with the last reminder's fields, as a simple
// list of items says. VX_REMINDER_ROWS_SEED and _STEPS for longer runs.
TEST_F(RemindersTest, RandomRemindersKeepOneRowPerItemInFirstOrder) {
  const char* seedText = std::getenv("VX_REMINDER_ROWS_SEED");
  const char* stepsText = std::getenv("VX_REMINDER_ROWS_STEPS");
  // Without the variables each run uses the same seed and so the same reminders. The failure
  // messages name the seed, so that a failing run can be repeated.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 4611u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 300;
  // The numbers are taken straight from the generator with %, because the standard fixes what
  // mt19937 yields but not what its distributions make of it.
  std::mt19937 random(seed);
  const TDateTime now = EncodeDate(2026, 3, 2) + 10.0 / 24;
  TTaskReminderForm window(nullptr);
  window.Clock = [&] { return now; };
  std::vector<TReminderRow> model;
  for (int step = 0; step < steps; ++step) {
    TReminderRow row;
    row.Kind = static_cast<Integer>(random() % 2);
    // Ids run from -1 to 10, so there are at most 12 rows and most of the 300 steps meet an item
    // already listed. 0 and -1 are ordinary ids here.
    row.ItemId = static_cast<Integer>(random() % 12) - 1;
    row.Subject = u"s" + UTF8Decode(std::to_string(random() % 1000));
    row.Notes = u"n" + UTF8Decode(std::to_string(step));
    row.SoundFile = random() % 3 == 0 ? WideString() : WideString(u"/s/x.wav");
    // One in four has no due time. The others lie between 1000 minutes before now and 999 after
    // it, so overdue and coming items both occur.
    row.DueTime = random() % 4 == 0 ? 0 : now + (static_cast<double>(random() % 2000) - 1000) / 24 / 60;
    window.AddReminder(row.Kind, row.ItemId, row.SoundFile, row.DueTime, row.Notes, row.Subject);
    bool found = false;
    // The model follows the same rule as the window: equal ids share a row, whatever their kind,
    // and the new reminder replaces all fields without moving the row.
    for (TReminderRow& listed : model)
      if (listed.ItemId == row.ItemId) {
        listed = row;
        found = true;
      }
    if (!found) model.push_back(row);
    // Shown only now and then, so reminders arrive both before the window has been opened and
    // while it is open.
    if (random() % 25 == 0) window.ShowWindow();
    ASSERT_EQ(window.Rows().size(), model.size()) << "seed " << seed << " step " << step;
  }
  // The loop need not end with a ShowWindow, so reminders added after the last one must have
  // reached the list by themselves.
  ASSERT_EQ(window.vstNoteLinks->Items()->Count(), static_cast<Integer>(model.size()));
  for (size_t i = 0; i < model.size(); ++i) {
    const TReminderRow& row = window.Rows()[i];
    EXPECT_EQ(row.ItemId, model[i].ItemId) << "seed " << seed;
    EXPECT_EQ(row.Kind, model[i].Kind);
    EXPECT_EQ(row.Subject, model[i].Subject);
    EXPECT_EQ(row.Notes, model[i].Notes);
    EXPECT_EQ(row.SoundFile, model[i].SoundFile);
    EXPECT_EQ(row.DueTime, model[i].DueTime);
    TListItem* item = window.vstNoteLinks->Items()->Item(static_cast<Integer>(i));
    EXPECT_EQ(item->Caption(), model[i].Subject);
    EXPECT_EQ(item->SubItems()->Strings(0), ReminderDueText(model[i].DueTime, now));
  }
}

TEST_F(RemindersTest, TheChimeSoundReportsFilesItCannotPlay) {
  TTestFolder folder{"chimes"};
  WriteTestWave(folder / "chime.wav", 800);
  std::ofstream(folder / "text.wav") << "no sound here";
  TChimeSound sound("null");
  struct TCase {
    std::string File;
    TSoundResult Result;
  };
  // An empty name counts as a missing file. A file that exists but holds no wave is told apart
  // from one that is not there.
  const TCase cases[] = {{folder / "chime.wav", TSoundResult::Playing},
                         {folder / "missing.wav", TSoundResult::MissingFile},
                         {folder / "text.wav", TSoundResult::UnreadableFile},
                         {"", TSoundResult::MissingFile}};
  for (const TCase& c : cases) {
    sound.PlayAsync(UTF8Decode(c.File));
    // The result is read before any waiting, so PlayAsync must have set it by the time it returns.
    EXPECT_EQ(sound.LastResult(), c.Result) << c.File;
  }
  // Playing goes on after PlayAsync returns, so the frames are counted only when all of it is
  // done.
  sound.Player().WaitAll();
  // Just the 800 frames of chime.wav: the three failed files added none.
  EXPECT_EQ(sound.Player().FramesPlayed(), 800u);
  // The chime the build puts beside the program: 0.9 s at 22050 Hz.
  const char* chime = std::getenv("VX_DEFAULT_CHIME");
  // The test stops here if the variable is not set, as the lines below need a path.
  ASSERT_NE(chime, nullptr);
  // The count runs on over all sounds of this player, so the chime's own length is the difference.
  const UInt64 before = sound.Player().FramesPlayed();
  sound.PlayAsync(UTF8Decode(chime));
  EXPECT_EQ(sound.LastResult(), TSoundResult::Playing) << chime;
  sound.Player().WaitAll();
  // 0.9 * 22050 = 19845.
  EXPECT_EQ(sound.Player().FramesPlayed() - before, 19845u);
  // Without a device a good file is silent, and no error.
  TChimeSound silent("vx-no-such-device");
  // The same file played above, so only the device can be the cause of the result.
  silent.PlayAsync(UTF8Decode(folder / "chime.wav"));
  EXPECT_EQ(silent.LastResult(), TSoundResult::NoDevice);
}

}  // namespace
