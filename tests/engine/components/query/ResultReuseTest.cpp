// A prepared query run again fills the result table of its last run in place
// and reopens its dataset on it; the row copy writes values straight from
// where they lie. Whatever a caller set on the query (a filter, a filter
// callback, persistent and calculated fields, events) and whatever it reads
// (values, record counts, record numbers, bookmarks, memo streams) must be
// what a query made afresh for the run shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/DBTypes.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

using ResultReuseTest = QueryTest;

// Every value of the current row, a memo through its stream as well.
std::string ReuseRowText(TZDRQuery& Query) {
  std::string row;
  for (Integer i = 0; i < Query.Fields().Count(); ++i) {
    TField* field = Query.Fields()[i];
    row += (field->IsNull() ? std::string("<null>") : field->AsString()) + "|";
    if (field->IsBlob()) {
      std::unique_ptr<TStream> stream = Query.CreateBlobStream(field, bmRead);
      row += std::to_string(stream->Size()) + "|";
    }
  }
  return row;
}

// What the caller sees of a run: counts, rows in both directions, record
// numbers, and a bookmark taken on the second row and gone back to from the
// last one.
std::vector<std::string> ReuseSeen(TZDRQuery& Query) {
  std::vector<std::string> out;
  out.push_back("count " + std::to_string(Query.RecordCount()));
  for (Query.First(); !Query.Eof(); Query.Next())
    out.push_back("row " + std::to_string(Query.RecNo()) + " " + ReuseRowText(Query));
  for (Query.Last(); !Query.Bof(); Query.Prior()) out.push_back("back " + ReuseRowText(Query));
  Query.First();
  Query.Next();
  if (!Query.Eof()) {
    const std::string second = ReuseRowText(Query);
    const TBookmark mark = Query.GetBookmark();
    Query.Last();
    EXPECT_TRUE(Query.BookmarkValid(mark));
    Query.GotoBookmark(mark);
    out.push_back("bookmark " + std::to_string(ReuseRowText(Query) == second));
  }
  return out;
}

class ReuseRuns : public ResultReuseTest {
protected:
  void SetUp() override {
    ResultReuseTest::SetUp();
    NewQuery("CREATE TABLE R (id INTEGER, a INTEGER, s WIDESTRING(6), n STRING(4), f FLOAT, m WIDEMEMO, "
             "PRIMARY KEY pk (id))")
        .ExecSQL();
    for (int id = 1; id <= 8; ++id) InsertRow(*this, id, id * 10, Text(id), std::string(static_cast<size_t>(id) * 150, 'm'));
  }

  // The texts fill the string columns exactly at some ids, are empty at
  // others: the copy into the result reads a text up to its terminator.
  static std::string Text(int Id) {
    static const char* const Texts[] = {"", "x", "abcdef", "abc", "zz", "abcdef", "q", "wxyz"};
    return Texts[static_cast<size_t>(Id) % 8];
  }

  template <class TSide>
  static void InsertRow(TSide& Side, int Id, int A, const std::string& S, const std::string& Memo) {
    Side.NewQuery("INSERT INTO R (id, a, s, n, f, m) VALUES (" + std::to_string(Id) + ", " + std::to_string(A) +
                  ", '" + S + "', '" + S.substr(0, 4) + "', " +
                  std::to_string(Id) + ".25, " + (Memo.empty() ? std::string("NULL") : "'" + Memo + "'") + ")")
        .ExecSQL();
  }

  TZDRQuery& Prepared(const std::string& Text, const std::function<void(TZDRQuery&)>& Setup) {
    TZDRQuery& query = NewQuery(Text);
    Setup(query);
    query.Prepare();
    return query;
  }

  // What a query made now, set up the same way, shows for the same value.
  std::vector<std::string> Fresh(const std::string& Text, const std::function<void(TZDRQuery&)>& Setup, int P) {
    TZDRQuery fresh(nullptr);
    fresh.SetDatabaseName(Name());
    fresh.SQL().SetText(AnsiToWide(Text));
    Setup(fresh);
    fresh.ParamByName("p")->SetAsInteger(P);
    fresh.Open();
    std::vector<std::string> seen = ReuseSeen(fresh);
    fresh.Close();
    return seen;
  }

  void RunAndCompare(TZDRQuery& Query, const std::string& Text, const std::function<void(TZDRQuery&)>& Setup, int P,
                     const std::string& Where) {
    const std::vector<std::string> expected = Fresh(Text, Setup, P);
    Query.ParamByName("p")->SetAsInteger(P);
    Query.Open();
    ASSERT_EQ(ReuseSeen(Query), expected) << Where;
    const bool defaults = Query.DefaultFields();
    Query.Close();
    // Closed, the query holds no default field and no event values.
    if (defaults) {
      EXPECT_EQ(Query.Fields().Count(), 0) << Where;
    }
    EXPECT_TRUE(Query.OldValues.empty() && Query.NewValues.empty()) << Where;
  }
};

struct TCallerSetup {
  const char* Name;
  const char* Text;
  std::function<void(TZDRQuery&)> Setup;
};

TEST_F(ReuseRuns, WhatACallerSetOnTheQueryActsOnEveryRunAsOnAFreshQuery) {
  const std::vector<TCallerSetup> cases = {
      {"nothing", "SELECT * FROM R WHERE id = :p", [](TZDRQuery&) {}},
      {"a range", "SELECT * FROM R WHERE id >= :p", [](TZDRQuery&) {}},
      {"some columns in another order", "SELECT m, s, id FROM R WHERE id <= :p", [](TZDRQuery&) {}},
      {"a filter text", "SELECT * FROM R WHERE id >= :p",
       [](TZDRQuery& q) {
         q.SetFilter("a > 30");
         q.SetFiltered(true);
       }},
      {"a filter callback", "SELECT id, s FROM R WHERE id >= :p",
       [](TZDRQuery& q) {
         q.SetOnFilterRecord([](TDataSet* D, bool& Accept) { Accept = D->FieldByName("id")->AsInteger() % 2 == 0; });
         q.SetFiltered(true);
       }},
      {"persistent and calculated fields", "SELECT id, s, m FROM R WHERE id >= :p",
       [](TZDRQuery& q) {
         auto* id = new TIntegerField(&q);
         id->SetFieldName("id");
         id->SetDataSet(&q);
         auto* twice = new TIntegerField(&q);
         twice->SetFieldName("twice");
         twice->SetFieldKind(fkCalculated);
         twice->SetDataSet(&q);
         q.OnCalcFields = [](TDataSet* D) {
           D->FieldByName("twice")->SetAsInteger(D->FieldByName("id")->AsInteger() * 2);
         };
       }},
      {"a computed column", "SELECT id, a + id AS b, s FROM R WHERE id > :p", [](TZDRQuery&) {}},
      {"a join of the table with itself", "SELECT x.id, y.s, y.m FROM R x, R y WHERE x.id >= :p AND y.id = x.id",
       [](TZDRQuery&) {}},
  };
  // Each value again after others, one finding nothing in between.
  const int values[] = {3, 6, 100, 1, 3, 8, 0, 6};
  for (const TCallerSetup& c : cases) {
    TZDRQuery& query = Prepared(c.Text, c.Setup);
    for (int p : values) {
      RunAndCompare(query, c.Text, c.Setup, p, std::string(c.Name) + ", p " + std::to_string(p));
      if (HasFatalFailure()) return;
    }
  }
}

// The statement's parameter values are refilled in place at every run: each
// run sees exactly the values the component's parameters hold then, nulls
// and other types included.
TEST_F(ReuseRuns, EveryRunSeesTheParameterValuesItWasGiven) {
  const char* text = "SELECT id, s FROM R WHERE a = :p OR s = :q ORDER BY id";
  const std::vector<std::pair<std::string, std::function<void(TZDRQuery&)>>> values = {
      {"two integers", [](TZDRQuery& q) { q.ParamByName("p")->SetAsInteger(30); q.ParamByName("q")->SetAsWideString(u"abc"); }},
      {"a null", [](TZDRQuery& q) { q.ParamByName("p")->Clear(); q.ParamByName("q")->SetAsWideString(u"x"); }},
      {"both null", [](TZDRQuery& q) { q.ParamByName("p")->Clear(); q.ParamByName("q")->Clear(); }},
      {"a text for a number", [](TZDRQuery& q) { q.ParamByName("p")->SetAsString("50"); q.ParamByName("q")->Clear(); }},
      {"a float", [](TZDRQuery& q) { q.ParamByName("p")->SetAsFloat(70.0); q.ParamByName("q")->SetAsString("zz"); }},
      {"back to integers", [](TZDRQuery& q) { q.ParamByName("p")->SetAsInteger(30); q.ParamByName("q")->SetAsWideString(u"abc"); }},
  };
  TZDRQuery& query = NewQuery(text);
  query.Prepare();
  for (const auto& [name, set] : values) {
    TZDRQuery fresh(nullptr);
    fresh.SetDatabaseName(Name());
    fresh.SQL().SetText(AnsiToWide(text));
    set(fresh);
    fresh.Open();
    const std::vector<std::string> expected = ReuseSeen(fresh);
    fresh.Close();
    set(query);
    query.Open();
    EXPECT_EQ(ReuseSeen(query), expected) << name;
    query.Close();
  }
}

TEST_F(ReuseRuns, TheQuerysEventsComeAtEveryRunAsAtTheFirst) {
  TZDRQuery& query = NewQuery("SELECT id, s FROM R WHERE id >= :p");
  std::vector<std::string> log;
  query.AfterOpen = [&](TDataSet* D) { log.push_back("open " + std::to_string(D->RecordCount())); };
  query.BeforeClose = [&](TDataSet*) { log.push_back("close"); };
  query.AfterScroll = [&](TDataSet* D) { log.push_back("scroll " + D->FieldByName("id")->AsString()); };
  query.Prepare();
  for (int p : {7, 9, 7}) {
    query.ParamByName("p")->SetAsInteger(p);
    query.Open();
    query.Next();
    query.Close();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"open 2", "scroll 7", "scroll 8", "close", "open 0", "close",
                                           "open 2", "scroll 7", "scroll 8", "close"}));
}

TEST_F(ReuseRuns, ALiveResultsRecordEventsSeeTheRowOfTheirOwnRun) {
  // The record events get one value per column of the run, filled with the
  // row being changed; nothing of an earlier run's row or shape is left.
  std::vector<std::string> log;
  const auto texts = [](const TZDRArrayOfTZDRVariant& Values) {
    std::string out = std::to_string(Values.size());
    for (const auto& v : Values) out += " " + (v->IsNull() ? std::string("<null>") : WideToAnsi(v->GetAsWideString()));
    return out;
  };
  Db->BeforeUpdateRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant& Old,
                               const TZDRArrayOfTZDRVariant& New, bool&) {
    log.push_back(texts(Old) + " -> " + texts(New));
  };
  TZDRQuery& query = NewQuery("SELECT id, a FROM R WHERE id = :p");
  query.SetRequestLive(true);
  query.Prepare();
  for (int p : {2, 5, 2}) {
    query.ParamByName("p")->SetAsInteger(p);
    query.Open();
    ASSERT_FALSE(query.Eof());
    const int a = query.FieldByName("a")->AsInteger();
    query.Edit();
    query.FieldByName("a")->SetAsInteger(a + 1);
    query.Post();
    EXPECT_EQ(log.back(), "2 " + std::to_string(p) + " " + std::to_string(a) + " -> 2 " + std::to_string(p) + " " +
                              std::to_string(a + 1));
    for (const auto& v : query.OldValues) EXPECT_TRUE(v->IsNull());
    query.Close();
    EXPECT_TRUE(query.OldValues.empty());
  }
  Db->BeforeUpdateRecord = nullptr;
  EXPECT_EQ(log.size(), 3u);
}

// Letters that run on from a start of their own, so that bytes left over
// from another value, or another run's result, do not read as this one.
std::string MemoText(size_t Size, unsigned Start) {
  std::string text(Size, 'a');
  for (size_t i = 0; i < Size; ++i) text[i] = static_cast<char>('a' + (Start + i * 7 + i / 26) % 26);
  return text;
}

// Prepared queries run again and again while another session inserts,
// changes and deletes rows (texts that fill their columns, memos of many
// sizes, nulls), each run against a query made afresh. VX_RESULT_REUSE_SEED
// and VX_RESULT_REUSE_STEPS for long runs (scripts/fuzz result-reuse).
TEST_F(ReuseRuns, RandomRunsBetweenAnotherSessionsChangesShowWhatAFreshQueryShows) {
  const char* seedText = std::getenv("VX_RESULT_REUSE_SEED");
  const char* stepsText = std::getenv("VX_RESULT_REUSE_STEPS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 60;
  std::mt19937 random(seed);
  OtherSession other(Name(), Path());
  const std::vector<TCallerSetup> shapes = {
      {"by id", "SELECT * FROM R WHERE id = :p", [](TZDRQuery&) {}},
      {"from id", "SELECT id, m, s FROM R WHERE id >= :p", [](TZDRQuery&) {}},
      {"filtered", "SELECT * FROM R WHERE a <= :p",
       [](TZDRQuery& q) {
         q.SetFilter("id > 2");
         q.SetFiltered(true);
       }},
      {"ordered", "SELECT s, n, f, id FROM R WHERE id < :p ORDER BY s, id", [](TZDRQuery&) {}},
  };
  std::vector<TZDRQuery*> queries;
  for (const TCallerSetup& s : shapes) queries.push_back(&Prepared(s.Text, s.Setup));
  const size_t memoSizes[] = {0, 1, 7, 1000, 4095, 4096, 70001};
  int nextId = 9;
  for (int step = 0; step < steps; ++step) {
    const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
    switch (random() % 4) {
      case 0: {
        const std::string memo = MemoText(memoSizes[random() % std::size(memoSizes)], random());
        InsertRow(other, nextId, static_cast<int>(random() % 100), Text(static_cast<int>(random() % 8)), memo);
        ++nextId;
        break;
      }
      case 1:
        other.NewQuery("UPDATE R SET s = '" + Text(static_cast<int>(random() % 8)) + "', a = " +
                       std::to_string(random() % 100) + ", m = " +
                       (random() % 3 == 0 ? std::string("NULL") : "'" + MemoText(random() % 300, random()) + "'") +
                       " WHERE id = " + std::to_string(random() % nextId))
            .ExecSQL();
        break;
      case 2:
        other.NewQuery("DELETE FROM R WHERE id = " + std::to_string(random() % nextId)).ExecSQL();
        break;
      default:
        break;
    }
    const size_t k = random() % queries.size();
    RunAndCompare(*queries[k], shapes[k].Text, shapes[k].Setup, static_cast<int>(random() % (nextId + 2)),
                  where + ", " + shapes[k].Name);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
