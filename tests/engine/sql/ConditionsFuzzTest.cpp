// Random conditions over random rows of a disk table: a filter on the
// indexed copies of the columns (through their indexes) gives the rows the
// same filter gives on the unindexed copies (a full scan, the model), while
// rows come and go between the rounds.
//
// VX_CONDITIONS_FUZZ_SEED replays a run, VX_CONDITIONS_FUZZ_ROUNDS sets its
// length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/StorageConditionsSupport.h"
#include "tests/support/EnvNumber.h"

namespace storage_conditions {
namespace {

unsigned ConditionsSeed() {
  return EnvNumber("VX_CONDITIONS_FUZZ_SEED", 20261217u);
}

Integer Rounds() {
  return static_cast<Integer>(EnvNumber("VX_CONDITIONS_FUZZ_ROUNDS", 12));
}

class ConditionsFuzzTest : public StorageConditionsTest {
protected:
  std::mt19937 Random{ConditionsSeed()};

  Integer Pick(Integer Low, Integer High) { return std::uniform_int_distribution<Integer>(Low, High)(Random); }
  bool Chance(Integer Percent) { return Pick(1, 100) <= Percent; }

  TInt RandomValue() { return Chance(15) ? TInt() : TInt(Pick(-3, 8)); }
  TText RandomText() {
    static const char* const texts[] = {"", "a", "A", "ab", "aB", "b", "ba", "c", "cab", "zz"};
    return Chance(15) ? TText() : TText(texts[Pick(0, 9)]);
  }
  std::string Op() {
    static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
    return ops[Pick(0, 5)];
  }
  // A comparison of a column with a constant, the column spelt "@X" (an
  // integer column) or "@N" (the text column).
  std::string Comparison() {
    const bool text = Chance(35);
    std::string constant;
    if (Chance(10))
      constant = "NULL";
    else if (text)
      constant = "'" + RandomText().value_or("b") + "'";
    else if (Chance(12))
      constant = "'" + NumberText() + "'";  // a text where a number is
    else
      constant = std::to_string(Pick(-4, 9));
    const std::string column = text ? "@N" : Chance(50) ? "@X" : "@Z";
    return Chance(30) ? constant + " " + Op() + " " + column : column + " " + Op() + " " + constant;
  }
  std::string Condition() {
    std::string c = Comparison();
    for (Integer n = Pick(0, 2); n > 0; --n) c += " AND " + Comparison();
    if (Chance(15)) c = "(" + c + ") OR " + Comparison();
    return c;
  }
  // A number as a text: its own digits mostly, at times with a zero, a
  // blank, a fraction or a letter beside them.
  std::string NumberText() {
    static const char* const forms[] = {"%d", "%d", "%d", "0%d", " %d", "%d.0", "%dx", "+%d"};
    char text[16];
    std::snprintf(text, sizeof text, forms[Pick(0, 7)], static_cast<int>(Pick(-4, 9)));
    return text;
  }
  // "@X IN (...)" (or @Z, @N, NOT IN now and then) over a list of one to
  // four constants with NULLs and values written twice: often one value
  // (the lists an index serves), at times a number of another type (2.0,
  // 2.5 for an integer column) or a text where a number is.
  std::string InList() {
    const bool text = Chance(35);
    const std::string value = text ? "'" + RandomText().value_or("b") + "'" : std::to_string(Pick(-4, 9));
    std::string list;
    for (Integer n = Pick(1, 4); n > 0; --n) {
      std::string item = value;
      const Integer kind = Pick(1, 100);
      if (kind <= 20)
        item = "NULL";
      else if (kind <= 30)
        item = text ? "'" + RandomText().value_or("a") + "'" : std::to_string(Pick(-4, 9));
      else if (kind <= 35 && !text)
        item = std::to_string(Pick(-4, 9)) + (Chance(50) ? ".0" : ".5");
      else if (kind <= 45)
        item = text ? std::to_string(Pick(0, 3)) : "'" + NumberText() + "'";
      list += (list.empty() ? "" : ", ") + item;
    }
    const std::string column = text ? "@N" : Chance(50) ? "@X" : "@Z";
    return column + (Chance(10) ? " NOT IN (" : " IN (") + list + ")";
  }
  // The ids the filter lets through in the order the cursor gives them.
  TIds OrderedIds(const std::string& Filter) {
    TZDRLocalCursor& c = T().C;
    c.SetFilter(disk_cursor::Widen(Filter), false, false);
    TIds ids;
    c.SetToBegin();
    while (c.GetRecord(grmNext) == ZDRGetResult::grOK) ids.push_back(static_cast<Integer>(T().Int(fID)));
    c.ClearFilter();
    return ids;
  }
  // Indexed: "@X" as X, "@Z" as Z, "@N" as N, or as K (whose index ignores
  // case) when the filter does; the model: Y, Y and M.
  static std::string Spelt(std::string Text, bool Indexed, bool CaseInsensitive) {
    for (size_t at; (at = Text.find('@')) != std::string::npos;) {
      const char c = Text[at + 1];
      const std::string text = CaseInsensitive ? "K" : "N";
      Text.replace(at, 2, !Indexed ? (c == 'N' ? "M" : "Y") : c == 'N' ? text : std::string(1, c));
    }
    return Text;
  }
};

TEST_F(ConditionsFuzzTest, FiltersThroughIndexesGiveTheRowsOfAFullScan) {
  std::printf("conditions fuzz seed %u (replay with VX_CONDITIONS_FUZZ_SEED=%u)\n", ConditionsSeed(), ConditionsSeed());
  Integer next = 1;
  std::vector<Integer> live;
  for (Integer round = 0; round < Rounds(); ++round) {
    for (Integer n = Pick(5, 25); n > 0; --n) {
      Add(next, RandomValue(), RandomText());
      live.push_back(next++);
    }
    // Some rows go again.
    for (Integer n = Pick(0, 6); n > 0 && !live.empty(); --n) {
      const size_t at = static_cast<size_t>(Pick(0, static_cast<Integer>(live.size()) - 1));
      TZDRLocalCursor& c = T().C;
      c.SetToBegin();
      while (c.GetRecord(grmNext) == ZDRGetResult::grOK)
        if (T().Int(fID) == live[at]) {
          c.DeleteRecord();
          ASSERT_EQ(c.LastResult, 0);
          break;
        }
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (Integer n = 0; n < 6; ++n) {
      const std::string condition = Condition();
      const bool caseInsensitive = Chance(40);
      const std::string indexed = Spelt(condition, true, caseInsensitive);
      const std::string model = Spelt(condition, false, caseInsensitive);
      ASSERT_EQ(Ids(indexed, caseInsensitive), Ids(model, caseInsensitive))
          << indexed << "\nagainst " << model << (caseInsensitive ? " ignoring case" : "") << "\nround " << round
          << ", seed " << ConditionsSeed();
    }
  }
}

TEST_F(ConditionsFuzzTest, InListsThroughIndexesGiveTheRowsOfAFullScanInTheOrderOfTheirEquality) {
  std::printf("in-list fuzz seed %u (replay with VX_CONDITIONS_FUZZ_SEED=%u)\n", ConditionsSeed(), ConditionsSeed());
  Integer next = 1;
  for (Integer round = 0; round < Rounds(); ++round) {
    for (Integer n = Pick(5, 25); n > 0; --n) Add(next++, RandomValue(), RandomText());
    for (Integer n = 0; n < 8; ++n) {
      std::string condition = InList();
      if (Chance(30)) condition += " AND " + Comparison();
      if (Chance(15)) condition = Comparison() + " AND " + condition;
      const std::string indexed = Spelt(condition, true, false);
      const std::string model = Spelt(condition, false, false);
      ASSERT_EQ(Ids(indexed), Ids(model)) << indexed << "\nagainst " << model << "\nround " << round << ", seed "
                                          << ConditionsSeed();
    }
    // A one-value list gives the rows of its equality in the same order.
    const Integer value = Pick(-4, 9);
    const std::string v = std::to_string(value);
    for (const char* column : {"X", "Z"}) {
      const std::string list = std::string(column) + " IN (" + (Chance(50) ? "NULL, " : "") + v + ", " + v + ")";
      ASSERT_EQ(OrderedIds(list), OrderedIds(std::string(column) + " = " + v)) << list << ", seed " << ConditionsSeed();
    }
  }
}

}  // namespace
}  // namespace storage_conditions
