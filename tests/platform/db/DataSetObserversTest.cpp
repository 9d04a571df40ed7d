// What watches a dataset that is walked row by row must still hear of every
// row, however many watchers there are (none, one, several, one leaving in
// the middle of being told), while controls are disabled, and for the
// dataset's own per-row work (calculated fields, a field's change).
#include <gtest/gtest.h>

#include <functional>

#include "DataSetTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// The watchers of one case, set up on an open dataset standing on its first
// row; Heard is what they noted, in order.
struct TWatchers {
  std::vector<std::unique_ptr<TDataSource>> Sources;
  std::vector<std::unique_ptr<TLoggingLink>> Links;
  Log Heard;

  TDataSource& AddSource(TDataSet& DataSet, const std::string& Name) {
    Sources.push_back(std::make_unique<TDataSource>(nullptr));
    TDataSource& source = *Sources.back();
    source.SetDataSet(&DataSet);
    source.OnDataChange = [this, Name](TObject*, TField*) { Heard.push_back(Name + ":DataChange"); };
    return source;
  }
  ~TWatchers() {
    Links.clear();
    Sources.clear();
  }
};

struct TObserverCase {
  const char* Name;
  std::function<void(TMemDataSet&, TWatchers&)> SetUp;
  // What the watchers hear for each step to the next row.
  Log PerRow;
  // What they hear once the walk is over (EnableControls and the like).
  std::function<void(TMemDataSet&)> AfterWalk;
  Log AtEnd;
};

TEST(DataSetObservers, EveryWatcherHearsOfEveryRowOfAWalk) {
  const std::vector<TObserverCase> cases = {
      {"no watcher", [](TMemDataSet&, TWatchers&) {}, {}, nullptr, {}},
      {"one source",
       [](TMemDataSet& DataSet, TWatchers& W) { W.AddSource(DataSet, "a"); },
       {"a:DataChange"},
       nullptr,
       {}},
      {"two sources, told in the order they came",
       [](TMemDataSet& DataSet, TWatchers& W) {
         W.AddSource(DataSet, "a");
         W.AddSource(DataSet, "b");
       },
       {"a:DataChange", "b:DataChange"},
       nullptr,
       {}},
      {"a source with a link",
       [](TMemDataSet& DataSet, TWatchers& W) {
         TDataSource& source = W.AddSource(DataSet, "a");
         W.Links.push_back(std::make_unique<TLoggingLink>(&W.Heard));
         W.Links.back()->SetDataSource(&source);
       },
       {"Link:CheckBrowseMode", "Link:DataSetScrolled(-1)", "a:DataChange"},
       nullptr,
       {}},
      {"a disabled source hears nothing, the other everything",
       [](TMemDataSet& DataSet, TWatchers& W) {
         W.AddSource(DataSet, "a").SetEnabled(false);
         W.AddSource(DataSet, "b");
       },
       {"b:DataChange"},
       nullptr,
       {}},
      {"controls disabled: nothing per row, one change at the end",
       [](TMemDataSet& DataSet, TWatchers& W) {
         W.AddSource(DataSet, "a");
         DataSet.DisableControls();
       },
       {},
       [](TMemDataSet& DataSet) { DataSet.EnableControls(); },
       {"a:DataChange"}},
  };
  for (const TObserverCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ds = MakeLoggedDataSet();
    ds->Open();
    AddRows(*ds, {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}, {5, "five"}});
    ds->First();
    TWatchers watchers;
    c.SetUp(*ds, watchers);
    watchers.Heard.clear();
    std::vector<Integer> ids{ds->FieldByName("ID")->AsInteger()};
    for (int step = 1; step < 5; ++step) {
      ds->Log.clear();
      ds->Next();
      EXPECT_EQ(watchers.Heard, c.PerRow) << "step " << step;
      EXPECT_EQ(ds->Log, (Log{"BeforeScroll", "AfterScroll"})) << "step " << step;
      watchers.Heard.clear();
      ids.push_back(ds->FieldByName("ID")->AsInteger());
    }
    EXPECT_EQ(ids, (std::vector<Integer>{1, 2, 3, 4, 5}));
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    watchers.Heard.clear();
    if (c.AfterWalk) c.AfterWalk(*ds);
    EXPECT_EQ(watchers.Heard, c.AtEnd);
  }
}

// Sources that leave or come while the dataset tells them of a row: the ones
// still there when their turn comes are told, each once.
TEST(DataSetObservers, ASourceLeavingWhileTheRowIsToldLeavesTheOthersTold) {
  struct TLeaveCase {
    const char* Name;
    int Sources;
    int Leaving;  // the source that leaves on the first row it hears of
    Log FirstRow, SecondRow;
  };
  const std::vector<TLeaveCase> cases = {
      {"the only source", 1, 0, {"s0"}, {}},
      {"the first of two", 2, 0, {"s0", "s1"}, {"s1"}},
      {"the last of three", 3, 2, {"s0", "s1", "s2"}, {"s0", "s1"}},
      {"the middle of three", 3, 1, {"s0", "s1", "s2"}, {"s0", "s2"}},
  };
  for (const TLeaveCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto ds = MakeLoggedDataSet();
    ds->Open();
    AddRows(*ds, {{1, "one"}, {2, "two"}, {3, "three"}});
    ds->First();
    Log heard;
    std::vector<std::unique_ptr<TDataSource>> sources;
    for (int i = 0; i < c.Sources; ++i) {
      sources.push_back(std::make_unique<TDataSource>(nullptr));
      sources.back()->SetDataSet(ds.get());
      const std::string name = "s" + std::to_string(i);
      const bool leaves = i == c.Leaving;
      sources.back()->OnDataChange = [&heard, name, leaves](TObject* Sender, TField*) {
        heard.push_back(name);
        if (leaves) static_cast<TDataSource*>(Sender)->SetDataSet(nullptr);
      };
    }
    ds->Next();
    EXPECT_EQ(heard, c.FirstRow);
    heard.clear();
    ds->Next();
    EXPECT_EQ(heard, c.SecondRow);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  }
}

// The dataset's own work behind its events runs without any source: each
// row's calculated field, and a field's change (Modified, OnChange).
TEST(DataSetObservers, CalculatedFieldsAndFieldChangesNeedNoSource) {
  TMemDataSet ds;
  ds.AddColumn("ID", ftInteger);
  auto* id = new TIntegerField(&ds);
  id->SetFieldName("ID");
  id->SetDataSet(&ds);
  auto* twice = new TIntegerField(&ds);
  twice->SetFieldName("TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(&ds);
  std::vector<Integer> calculated;
  ds.OnCalcFields = [&](TDataSet* D) {
    calculated.push_back(D->FieldByName("ID")->AsInteger());
    D->FieldByName("TWICE")->SetAsInteger(D->FieldByName("ID")->AsInteger() * 2);
  };
  ds.Open();
  for (Integer i = 1; i <= 4; ++i) {
    ds.Append();
    id->SetAsInteger(i);
    ds.Post();
  }
  ds.First();
  calculated.clear();
  std::vector<Integer> values;
  for (; !ds.Eof(); ds.Next()) values.push_back(twice->AsInteger());
  EXPECT_EQ(values, (std::vector<Integer>{2, 4, 6, 8}));
  EXPECT_EQ(calculated, (std::vector<Integer>{2, 3, 4})) << "each row read is calculated once";

  int changes = 0;
  id->SetOnChange([&](TField*) { ++changes; });
  ds.First();
  ds.Edit();
  EXPECT_FALSE(ds.Modified());
  id->SetAsInteger(10);
  EXPECT_TRUE(ds.Modified());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(twice->AsInteger(), 20) << "recalculated in edit state";
  ds.Post();
  EXPECT_EQ(ds.FieldByName("TWICE")->AsInteger(), 20);
}

}  // namespace
