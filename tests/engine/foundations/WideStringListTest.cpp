/*
 * Pins down the wide string list: how text is cut into lines and joined again, how lines are
 * searched, sorted and copied to and from other lists, and how the array grows and shrinks.
 * OnChange handlers count the announcements, because several calls announce even when they change
 * nothing. The public operations lock for themselves, while the ones starting with Do are called
 * between BeginAccess and EndAccess. The last tests run other threads against a held access and
 * against each other.
 */
#include "engine/foundations/WideStringList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Lists.h"
#include "RaisedZDRError.h"

using namespace std::string_literals;

namespace {

std::vector<WideString> Lines(const TZDRWideStringList& list) {
  std::vector<WideString> lines;
  for (Integer i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}

// A persistent class that is neither kind of string list, used as a source that Assign must
// refuse.
class TOther : public TPersistent {
  VX_CLASS(TOther, TPersistent)
};

// CR LF counts as one break, while LF CR counts as two and so leaves an empty line between. A
// break at the very end closes its line and adds no further one: "a\nb\n" gives two lines, and a
// lone CR LF gives one empty line. The NUL case needs the s suffix, as a plain literal would end
// at the NUL.
TEST(TZDRWideStringList, SetTextCutsAtCrLfAndNul) {
  struct Case {
    WideString text;
    std::vector<WideString> lines;
  } cases[] = {
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"a\r\n\r\n", {u"a", u""}},
      {u"x\0y"s, {u"x", u"y"}},
      {u"a\r\rb", {u"a", u"", u"b"}},
      {u"a\nb\n", {u"a", u"b"}},
      {u"\r\n", {u""}},
      {u"\n\n", {u"", u""}},
      {u"one line", {u"one line"}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    TZDRWideStringList list(0, 10, 100);
    // SetText must replace this line, also when the new text is empty.
    list.Add(u"old");
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines);
  }
}

// The last line gets its CR LF as well, so text set without a final break comes back with one. An
// empty line adds just its own CR LF.
TEST(TZDRWideStringList, GetTextEndsEveryLineWithCrLf) {
  TZDRWideStringList list(0, 10, 100);
  EXPECT_EQ(list.GetText(), u"");
  list.SetText(u"a\r\nb");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetText(), u"a\r\nb\r\n");
  list.Add(u"");
  EXPECT_EQ(list.Text(), u"a\r\nb\r\n\r\n");
}

TEST(TZDRWideStringList, OutOfRangeGetAndPutChangeNothing) {
  TZDRWideStringList list(0, 10, 100);
  int changes = 0;
  list.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  };
  list.SetText(u"x\r\ny");
  // SetText was announced too, so the count starts again for the calls below.
  changes = 0;
  EXPECT_EQ(list.Get(5), u"");
  EXPECT_EQ(list.Get(-1), u"");
  list.Put(5, u"z");
  list.Put(-1, u"z");
  // The two Put calls account for both changes: an index out of range stores nothing but is still
  // announced, while Get answers an empty string silently.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"x", u"y"}));
  list.Put(1, u"z");
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"x", u"z"}));
}

TEST(TZDRWideStringList, IndexOfIsExactAndSortIgnoresCase) {
  TZDRWideStringList list(0, 10, 100);
  for (const char16_t* s : {u"ABD", u"b", u"abc", u"Abc", u"\u00E4x", u"a"}) list.Add(s);
  EXPECT_EQ(list.IndexOf(u"ABC"), -1);
  EXPECT_EQ(list.IndexOf(u"abc"), 2);
  EXPECT_EQ(list.IndexOf(u"Abc"), 3);
  list.Sort();
  const auto lines = Lines(list);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], u"a");
  // "abc" and "Abc" are equal to the sort, so either may come first; the comparison without case
  // accepts both orders.
  EXPECT_EQ(ZDRWideCompare(lines[1], u"abc", false), 0);
  EXPECT_EQ(ZDRWideCompare(lines[2], u"abc", false), 0);
  EXPECT_EQ(lines[3], u"ABD");
  // The order is that of a language, not of code units: U+00E4 sorts beside "a" and so before "b",
  // although its code is the higher one.
  EXPECT_EQ(lines[4], u"\u00E4x");
  EXPECT_EQ(lines[5], u"b");
}

TEST(TZDRWideStringList, SortOrdersLongListsAndEmptyOnes) {
  TZDRWideStringList list(0, 10, 100);
  list.Sort();
  list.Add(u"only");
  list.Sort();
  EXPECT_EQ(list.Get(0), u"only");
  std::mt19937 random(3);
  const char16_t letters[] = u"aAbBcC\u00E9\u0416";
  for (int i = 0; i < 300; ++i) {
    WideString s;
    // The array holds eight letters and a terminating NUL; the remainder by 8 keeps the NUL out of
    // the strings.
    for (int k = 0; k < 3; ++k) s += letters[random() % 8];
    list.Add(s);
  }
  list.Sort();
  for (Integer i = 1; i < list.Count(); ++i)
    EXPECT_LE(ZDRWideCompare(list.Get(i - 1), list.Get(i), false), 0) << i;
}

// The flag means a character above U+00FF has come in. Clear and an empty SetText leave it on; a
// SetText with content works it out afresh from the new text.
TEST(TZDRWideStringList, HasWideCharsTurnsOnByAddAndPutAndFollowsSetText) {
  TZDRWideStringList list(0, 10, 100);
  EXPECT_FALSE(list.HasWideChars());
  list.Add(u"plain \u00FF");
  EXPECT_FALSE(list.HasWideChars());
  list.Add(u"\u0416");
  EXPECT_TRUE(list.HasWideChars());
  list.Clear();
  EXPECT_TRUE(list.HasWideChars());
  list.SetText(u"");
  EXPECT_TRUE(list.HasWideChars());
  list.SetText(u"only up to \u00FF");
  EXPECT_FALSE(list.HasWideChars());
  list.Put(0, u"\u0416");
  EXPECT_TRUE(list.HasWideChars());
  list.SetText(u"a\r\n\u0416");
  EXPECT_TRUE(list.HasWideChars());

  TZDRWideStringList ansi(0, 10, 100);
  ansi.Assign(&list);
  // Assign does not turn the flag on, although U+0416 is among the lines it copied.
  EXPECT_FALSE(ansi.HasWideChars());
}

TEST(TZDRWideStringList, AssignFromStringListsAndWideLists) {
  TStringList strings;
  strings.Add("caf\xE9");
  strings.Add("two");
  TZDRWideStringList list(0, 10, 100);
  list.SetText(u"1\r\n2\r\n3");
  // The three old lines are replaced, and the ANSI byte E9 becomes U+00E9.
  list.Assign(&strings);
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"caf\u00E9", u"two"}));

  TZDRWideStringList copy(0, 10, 100);
  copy.Add(u"old");
  list.Add(u"\u0416");
  copy.Assign(&list);
  EXPECT_EQ(Lines(copy), Lines(list));

  // Assigning a list to itself keeps its lines.
  copy.Assign(&copy);
  EXPECT_EQ(Lines(copy), Lines(list));

  TStringList empty;
  copy.Assign(&empty);
  EXPECT_EQ(copy.Count(), 0);
}

// The refusals come with separate codes, 11947 for nil and 11946 for a wrong class. After "Source
// =" the message shows the receiving list's own Name, or its class name as long as no Name is set.
TEST(TZDRWideStringList, AssignRefusesNilAndOtherClassesAndStillAnnounces) {
  TZDRWideStringList list(0, 10, 100);
  list.Add(u"kept");
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(RaisedZDRError([&] { list.Assign(nullptr); }, 11947), "Nil pointer occured - Native error: 11947");
  TOther other;
  EXPECT_EQ(RaisedZDRError([&] { list.Assign(&other); }, 11946),
            "Error - invalid source object. Source = TZDRWideStringList, Source.ClassName = TOther"
            " - Native error: 11946");
  list.Name = "SQL";
  EXPECT_EQ(RaisedZDRError([&] { list.Assign(&other); }, 11946),
            "Error - invalid source object. Source = SQL, Source.ClassName = TOther - Native error: 11946");
  // The three refused calls are each announced, though the list keeps its line.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(Lines(list), std::vector<WideString>{u"kept"});
}

// Lines are added behind those already in the target. U+00E9 has an ANSI byte, whereas U+0416 has
// none and turns into a question mark.
TEST(TZDRWideStringList, AssignToAppendsAnsiLines) {
  TZDRWideStringList list(0, 10, 100);
  list.SetText(u"caf\u00E9\r\n\u0416x");
  TStringList strings;
  strings.Add("first");
  list.AssignTo(&strings);
  ASSERT_EQ(strings.Count(), 3);
  EXPECT_EQ(strings.Get(1), "caf\xE9");
  EXPECT_EQ(strings.Get(2), "?x");
  EXPECT_EQ(RaisedZDRError([&] { list.AssignTo(nullptr); }, 12110), "Nil pointer occured - Native error: 12110");
}

TEST(TZDRWideStringList, EveryChangeIsAnnouncedOnceAndReadsAreNot) {
  TZDRWideStringList list(0, 10, 100);
  TStringList strings;
  strings.Add("s");
  TZDRWideStringList other(0, 10, 100);
  struct Case {
    const char* name;
    std::function<void()> action;
    int changes;
  } cases[] = {
      {"Add", [&] { list.Add(u"x"); }, 1},
      {"Put", [&] { list.Put(0, u"y"); }, 1},
      {"SetText", [&] { list.SetText(u"a\r\nb"); }, 1},
      {"Assign", [&] { list.Assign(&strings); }, 1},
      {"Clear", [&] { list.Clear(); }, 1},
      {"Get", [&] { list.Get(0); }, 0},
      {"GetText", [&] { list.GetText(); }, 0},
      {"IndexOf", [&] { list.IndexOf(u"x"); }, 0},
      {"Sort", [&] { list.Sort(); }, 0},
      {"AssignTo", [&] { list.AssignTo(&strings); }, 0},
      {"other list's change", [&] { other.Add(u"z"); }, 0},
  };
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  for (const auto& c : cases) {
    // Gives each action the same two lines to start from, whatever the case before it left; the
    // count is reset afterwards because this call is announced too.
    list.SetText(u"a\r\nb");
    changes = 0;
    c.action();
    EXPECT_EQ(changes, c.changes) << c.name;
  }
}

// The handler runs after the line is in, so it sees the new content and may change the list from
// within. Its own Add calls it a second time; by then there are two lines, and the test on Count
// ends the recursion.
TEST(TZDRWideStringList, TheHandlerMayUseTheList) {
  TZDRWideStringList list(0, 10, 100);
  std::vector<WideString> seen;
  list.OnChange = [&](TObject*) {
    seen.push_back(list.GetText());
    if (list.Count() == 1) list.Add(u"from handler");
  };
  list.Add(u"first");
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"first", u"from handler"}));
  EXPECT_EQ(seen, (std::vector<WideString>{u"first\r\n", u"first\r\nfrom handler\r\n"}));
}

// The step doubles before each growth and stops at the third argument. Starting at 10 it is 20 for
// the three initial lines, then 40, 80, 100 and 100, which gives the capacities 40, 120, 220 and
// 320.
TEST(TZDRWideStringList, GrowsByDoublingStepsAndShrinksPastTheSlack) {
  TZDRWideStringList list(3, 10, 100);
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"", u"", u""}));
  EXPECT_EQ(list.Capacity(), 20);
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
  const Integer expected[] = {40, 120, 220, 320};
  Integer step = 0;
  for (Integer i = 1; i <= 240; ++i) {
    list.Add(u"line");
    // These are the additions that find the array full, for example the 41st with a capacity of
    // 40.
    if (i == 1 || i == 41 || i == 121 || i == 221) {
      EXPECT_EQ(list.Capacity(), expected[step++]) << i;
    }
  }
  // Slack 315 beyond the step of 10: the array is cut, and the next cut needs
  // a slack beyond 20.
  list.SetCount(5);
  EXPECT_EQ(list.Capacity(), 5);
  list.SetCount(3);
  EXPECT_EQ(list.Capacity(), 5);
  // Lines given up within the capacity come back empty.
  list.SetCount(5);
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"line", u"line", u"line", u"", u""}));
  // A negative count is taken as 0.
  list.SetCount(-1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TZDRWideStringList, UnlockedOperationsUnderOneAccess) {
  TZDRWideStringList list(0, 10, 100);
  list.BeginAccess(true);
  EXPECT_EQ(list.DoAdd(u"a"), 0);
  EXPECT_EQ(list.DoAdd(u"b"), 1);
  list.DoPut(1, u"\u0416");
  // As with Put, an index past the end is ignored.
  list.DoPut(7, u"ignored");
  EXPECT_EQ(list.DoGet(1), u"\u0416");
  EXPECT_EQ(list.DoGet(2), u"");
  EXPECT_EQ(list.DoGetText(), u"a\r\n\u0416\r\n");
  // The owner thread may nest the public operations.
  EXPECT_EQ(list.Get(0), u"a");
  list.EndAccess();
  EXPECT_TRUE(list.HasWideChars());
  list.BeginAccess(true);
  list.DoSetText(u"x\ny");
  list.EndAccess();
  EXPECT_EQ(Lines(list), (std::vector<WideString>{u"x", u"y"}));
}

// LockWaitTimeout belongs to the whole process, so the old value is kept and put back for the
// tests that follow.
class WideStringListLocking : public ::testing::Test {
protected:
  void SetUp() override { FOldTimeout = LockWaitTimeout.exchange(30); }
  void TearDown() override { LockWaitTimeout = FOldTimeout; }
  Integer FOldTimeout = 0;
};

// The attempts come from a second thread because the owner may nest its accesses. That thread is
// joined before EndAccess, so the access is held throughout. Reading and writing time out with
// codes of their own, and a code left at 0 would mean the call got through.
TEST_F(WideStringListLocking, AHeldWriteAccessKeepsOtherThreadsOut) {
  TZDRWideStringList list(0, 10, 100);
  list.Add(u"a");
  list.BeginAccess(true);
  Integer readCode = 0, writeCode = 0;
  std::thread([&] {
    try {
      list.Get(0);
    } catch (const EZDRException& e) {
      readCode = e.NativeError;
    }
    try {
      list.Add(u"b");
    } catch (const EZDRException& e) {
      writeCode = e.NativeError;
    }
  }).join();
  list.EndAccess();
  EXPECT_EQ(readCode, 12362);
  EXPECT_EQ(writeCode, 12363);
  EXPECT_EQ(Lines(list), std::vector<WideString>{u"a"});
}

TEST(TZDRWideStringList, ThreadsAddAndReadTogether) {
  TZDRWideStringList list(0, 10, 100);
  // The handler runs in whichever thread made the change, hence an atomic counter.
  std::atomic<int> announced{0};
  list.OnChange = [&](TObject*) { ++announced; };
  constexpr int writers = 4, perWriter = 300;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < perWriter; ++i) list.Add(u"w" + WideString(1, char16_t(u'0' + w)) + u"-" +
                                                   WideString(1, char16_t(u'A' + i % 26)));
    });
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      const WideString text = list.GetText();
      // A text caught halfway through being built or changed could end without its CR LF.
      EXPECT_TRUE(text.empty() || text.substr(text.size() - 2) == u"\r\n");
      list.IndexOf(u"w0-A");
      // While the list is still empty this asks for index -1, which answers an empty string.
      list.Get(list.Count() - 1);
    }
  });
  for (auto& t : threads) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(list.Count(), writers * perWriter);
  EXPECT_EQ(announced.load(), writers * perWriter);
  // Each writer goes round the alphabet more than once in its 300 additions, so a line ending in Z
  // must exist for each of them.
  for (int w = 0; w < writers; ++w)
    EXPECT_GE(list.IndexOf(u"w" + WideString(1, char16_t(u'0' + w)) + u"-Z"), 0);
}

}  // namespace
