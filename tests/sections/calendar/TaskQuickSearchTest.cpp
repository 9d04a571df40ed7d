// The tasks list's quick search over a plain list of shown texts: the walk,
// its operators and columns, the wrap of Find Next, "Task Comments", the
// history in the settings file, and random searches against a plain model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "controls/plixRegistry.h"
#include "platform/rtl/Strings.h"
#include "sections/calendar/TaskQuickSearch.h"
#include "shell/QuickSearch.h"
#include "tests/support/TestFolder.h"

namespace {

struct TqsRow {
  Integer Id;
  std::vector<std::string> Cells;  // without the list's trailing blank
  std::string Comments;
};

class TqsRows : public TTaskSearchRows {
public:
  std::vector<TqsRow> Rows;
  Integer TopLevel = -1;  // -1: every row
  Integer Columns = 3;
  Integer CommentsRendered = 0;
  Integer RowCount() override { return static_cast<Integer>(Rows.size()); }
  Integer TopLevelCount() override { return TopLevel < 0 ? RowCount() : TopLevel; }
  Integer ColumnCount() override { return Columns; }
  WideString ShownText(Integer Row, Integer Column) override {
    const auto& cells = Rows.at(static_cast<std::size_t>(Row)).Cells;
    const std::size_t c = static_cast<std::size_t>(Column);
    return UTF8Decode(c < cells.size() ? cells[c] + " " : std::string(" "));
  }
  Integer TaskId(Integer Row) override { return Rows.at(static_cast<std::size_t>(Row)).Id; }
  WideString CommentsText(Integer Row) override {
    ++CommentsRendered;
    return UTF8Decode(Rows.at(static_cast<std::size_t>(Row)).Comments);
  }
};

// A subject list with a group row (id 0, text only in its grouping column).
TqsRows tqsFixture() {
  TqsRows rows;
  rows.Rows = {{1, {"Call ANNA", "Normal", "Lisbon"}, "bring the keys"},
               {0, {"", "High (2 items)", ""}, ""},
               {2, {"Pay rent", "High", "Porto"}, ""},
               {3, {"Call bank", "High", "Anna street"}, "ask about the KEYS"},
               {4, {"Email Anna", "Low", ""}, ""}};
  return rows;
}

TEST(TaskQuickSearch, OperatorsAndColumnsFindTheFirstMatchingRow) {
  struct Case {
    Integer Field, Operator;
    const char* Term;
    Integer Row;
  } cases[] = {
      {0, qsContains, "anna", 0},      // lower case finds upper case
      {0, qsStartsWith, "call", 0},    //
      {0, qsStartsWith, "anna", -1},   // only inside
      {0, qsEndsWith, "anna", 0},      // the trailing blank is not compared
      {0, qsEndsWith, "anna ", -1},    //
      {0, qsEndsWith, "bank", 3},      //
      {2, qsContains, "anna", 3},      // one column only
      {-1, qsContains, "high", 1},     // group rows are searched
      {-1, qsStartsWith, "anna", 3},   // any column, in index order per row
      {-1, qsContains, "nowhere", -1}, //
      {0, qsRegExpr, "a[nm]+a", 0},    // anywhere, ignoring case
      {0, qsRegExpr, "^pay", 2},       //
      {0, qsRegExpr, "rent$", -1},     // the shown text ends with its blank
      {2, qsRegExpr, "p.rto", 2},      //
      {7, qsContains, "a", -1},        // a column the list does not have
  };
  for (const Case& c : cases) {
    TqsRows rows = tqsFixture();
    TTaskQuickSearch search;
    search.Field = c.Field;
    search.Operator = c.Operator;
    search.Term = AnsiToWide(c.Term);
    const TTaskSearchResult r = search.Find(rows, false, -1);
    SCOPED_TRACE(std::string(c.Term) + " field " + std::to_string(c.Field) + " op " + std::to_string(c.Operator));
    EXPECT_EQ(r.Row, c.Row);
    if (c.Row >= 0) {
      EXPECT_EQ(r.Outcome, TTaskSearchOutcome::tsFound);
      EXPECT_TRUE(r.Message.empty());
    } else {
      EXPECT_EQ(r.Outcome, TTaskSearchOutcome::tsNoMatch);
      EXPECT_EQ(UTF8Encode(r.Message), "No matching result was found.");
    }
  }
}

TEST(TaskQuickSearch, FindNextWrapsAndTheSpecialOutcomesSayWhy) {
  TqsRows rows = tqsFixture();
  TTaskQuickSearch search;
  search.Field = -1;
  search.Term = u"anna";
  EXPECT_EQ(search.Find(rows, true, -1).Row, 0);  // nothing focused: from the first row
  EXPECT_EQ(search.Find(rows, true, 0).Row, 3);
  EXPECT_EQ(search.Find(rows, true, 3).Row, 4);
  EXPECT_EQ(search.Find(rows, true, 4).Row, 0);  // past the last match: from the top
  EXPECT_EQ(search.Find(rows, false, 3).Row, 0);  // Find First ignores the focus
  // A term found nowhere: Find Next ends as Find First does.
  search.Term = u"zebra";
  TTaskSearchResult r = search.Find(rows, true, 2);
  EXPECT_EQ(r.Outcome, TTaskSearchOutcome::tsNoMatch);
  EXPECT_EQ(r.Row, -1);
  // An empty term does nothing, not even history.
  search.History.clear();
  search.Term.clear();
  EXPECT_EQ(search.Find(rows, false, -1).Outcome, TTaskSearchOutcome::tsNothing);
  EXPECT_TRUE(search.History.empty());
  // An empty list says so, and keeps no history either.
  TqsRows empty;
  search.Term = u"anna";
  r = search.Find(empty, false, -1);
  EXPECT_EQ(r.Outcome, TTaskSearchOutcome::tsNoItems);
  EXPECT_EQ(UTF8Encode(r.Message),
            "There are no items to search in. Select a folder from the Navigator with at least a few records, or "
            "select the top root folder to list all records.");
  EXPECT_TRUE(search.History.empty());
  // A broken expression is reported, not taken as "no match".
  search.Operator = qsRegExpr;
  search.Field = 0;
  search.Term = u"(call";
  r = search.Find(rows, true, 0);
  EXPECT_EQ(r.Outcome, TTaskSearchOutcome::tsBadExpression);
  EXPECT_EQ(UTF8Encode(r.Message), "There is an error in the regular expression search syntax.");
  EXPECT_EQ(r.Row, -1);
}

TEST(TaskQuickSearch, TaskCommentsSearchTheRenderedTextOfTasksOnly) {
  TqsRows rows = tqsFixture();
  rows.Rows[1].Comments = "keys of the group";  // a group row is never rendered
  TTaskQuickSearch search;
  search.Field = QuickSearchComments;
  search.Operator = qsStartsWith;  // the comments are always searched anywhere
  search.Term = u"keys";
  EXPECT_EQ(search.Find(rows, false, -1).Row, 0);
  EXPECT_EQ(search.Find(rows, true, 0).Row, 3);
  EXPECT_EQ(search.Find(rows, true, 3).Row, 0);
  rows.CommentsRendered = 0;
  search.Term = u"group";
  EXPECT_EQ(search.Find(rows, false, -1).Outcome, TTaskSearchOutcome::tsNoMatch);
  EXPECT_EQ(rows.CommentsRendered, 4);  // the four tasks, not the group row
}

TEST(TaskQuickSearch, HistoryAndChoicesComeBackFromTheSettingsFile) {
  TTestFolder folder("taskquicksearch");
  const AnsiString file = folder / "Settings.ini";
  TTaskQuickSearch search;
  TqsRows rows = tqsFixture();
  rows.Rows[2].Cells[0] = UTF8Encode(u"Café crème");
  search.Field = 0;
  for (const char16_t* term : {u"porto", u"café crème", u"anna", u"PORTO"}) {
    search.Term = term;
    search.Find(rows, false, -1);
  }
  search.Operator = qsEndsWith;
  search.Field = -2;
  {
    TplixRegistry s(file);
    ASSERT_TRUE(s.OpenKey("Tasks", true));
    search.Save(s);
    s.WriteString("MRUQuickSearch7", "   ");  // a blank entry beyond the count is not read
    s.CloseKey();
    s.Close();
  }
  TTaskQuickSearch back;
  {
    TplixRegistry s(file);
    ASSERT_TRUE(s.OpenKey("Tasks", false));
    EXPECT_EQ(s.ReadInteger("MRUQuickSearchs.Count"), 3);
    back.Load(s);
  }
  ASSERT_EQ(back.History.size(), 3u);
  EXPECT_EQ(UTF8Encode(back.History[0]), "PORTO");
  EXPECT_EQ(UTF8Encode(back.History[1]), "anna");
  EXPECT_EQ(UTF8Encode(back.History[2]), UTF8Encode(u"café crème"));
  EXPECT_EQ(back.Operator, qsEndsWith);
  EXPECT_EQ(back.Field, -2);
  EXPECT_EQ(UTF8Encode(back.Term), "PORTO");
  // The accented entry chosen again finds its row.
  back.Field = 0;
  back.Operator = qsContains;
  back.Term = back.History[2];
  EXPECT_EQ(back.Find(rows, false, -1).Row, 2);
  EXPECT_EQ(UTF8Encode(back.History[0]), UTF8Encode(u"café crème"));
}

// The model: every rule written plainly over std::string.
std::string tqsUpper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool tqsModelMatch(const std::string& Shown, const std::string& Term, Integer Operator) {
  const std::string text = tqsUpper(Shown), term = tqsUpper(Term);
  switch (Operator) {
    case qsStartsWith: return text.rfind(term, 0) == 0;
    case qsContains: return text.find(term) != std::string::npos;
    case qsEndsWith: {
      const std::string bare = text.substr(0, text.size() - 1);  // without the trailing blank
      return bare.size() >= term.size() && bare.compare(bare.size() - term.size(), term.size(), term) == 0;
    }
    default: return std::regex_search(Shown, std::regex(Term, std::regex::icase));
  }
}

Integer tqsModelWalk(const TqsRows& Rows, Integer Field, Integer Operator, const std::string& Term, Integer Start) {
  for (std::size_t r = static_cast<std::size_t>(Start); r < Rows.Rows.size(); ++r) {
    const TqsRow& row = Rows.Rows[r];
    if (Field == QuickSearchComments) {
      if (row.Id > 0 && tqsUpper(row.Comments).find(tqsUpper(Term)) != std::string::npos) return static_cast<Integer>(r);
      continue;
    }
    for (Integer c = 0; c < Rows.Columns; ++c) {
      if (Field >= 0 && c != Field) continue;
      const std::string cell = static_cast<std::size_t>(c) < row.Cells.size() ? row.Cells[c] : "";
      if (tqsModelMatch(cell + " ", Term, Operator)) return static_cast<Integer>(r);
    }
  }
  return -1;
}

TEST(TaskQuickSearch, RandomSearchesAgreeWithAPlainModel) {
  const char* seedText = std::getenv("VX_TASK_QUICK_SEARCH_SEED");
  const char* stepsText = std::getenv("VX_TASK_QUICK_SEARCH_STEPS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 104u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 1500;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto word = [&](int most) {
    static const char letters[] = "abAB c";
    std::string w;
    for (int n = pick(most + 1); n > 0; --n) w += letters[pick(6)];
    return w;
  };
  // Expressions the two dialects read alike.
  static const char* const expressions[] = {"a", "b+", "^a", "b $", "a.b", "(ab|ba)", "c\\s", "[ab]{2}", "A*B"};
  TqsRows rows;
  TTaskQuickSearch search;
  std::vector<std::string> history;  // the model's, most recent first
  Integer focused = -1;
  for (int step = 0; step < steps; ++step) {
    if (step % 40 == 0) {  // a new list now and then
      rows.Rows.clear();
      for (int n = pick(9); n > 0; --n) {
        TqsRow row{pick(4) == 0 ? 0 : 1 + pick(50), {}, word(8)};
        for (int c = pick(5); c > 0; --c) row.Cells.push_back(word(6));
        rows.Rows.push_back(row);
      }
      rows.Columns = 1 + pick(4);
      rows.TopLevel = rows.Rows.empty() ? 0 : 1 + pick(static_cast<int>(rows.Rows.size()));
      focused = -1;
    }
    search.Field = pick(5) == 0 ? QuickSearchComments : pick(3) == 0 ? QuickSearchAnyColumn : pick(rows.Columns + 1);
    search.Operator = pick(4);
    const std::string term = search.Operator == qsRegExpr ? expressions[pick(9)] : word(3);
    search.Term = AnsiToWide(term);
    const bool next = pick(2) == 0;
    const TTaskSearchResult got = search.Find(rows, next, focused);
    SCOPED_TRACE("step " + std::to_string(step) + " term '" + term + "'");
    if (term.empty()) {
      ASSERT_EQ(got.Outcome, TTaskSearchOutcome::tsNothing);
      continue;
    }
    if (rows.TopLevel == 0) {
      ASSERT_EQ(got.Outcome, TTaskSearchOutcome::tsNoItems);
      continue;
    }
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [&](const std::string& e) { return tqsUpper(e) == tqsUpper(term); }),
                  history.end());
    history.insert(history.begin(), term);
    if (history.size() > 20) history.resize(20);
    const bool columnMissing = search.Field >= rows.Columns;
    Integer want = columnMissing ? -1 : tqsModelWalk(rows, search.Field, search.Operator, term, next && focused >= 0 ? focused + 1 : 0);
    if (want < 0 && next && !columnMissing) want = tqsModelWalk(rows, search.Field, search.Operator, term, 0);
    ASSERT_EQ(got.Row, want) << "field " << search.Field << " op " << search.Operator << " next " << next
                             << " focused " << focused;
    ASSERT_EQ(got.Outcome, want >= 0 ? TTaskSearchOutcome::tsFound : TTaskSearchOutcome::tsNoMatch);
    ASSERT_EQ(search.History.size(), history.size());
    for (std::size_t n = 0; n < history.size(); ++n) ASSERT_EQ(WideToAnsi(search.History[n]), history[n]);
    // The user moves the focus now and then, or the match takes it.
    focused = want >= 0 ? want : focused;
    if (pick(5) == 0) focused = rows.Rows.empty() ? -1 : pick(static_cast<int>(rows.Rows.size()) + 1) - 1;
  }
}

}  // namespace
