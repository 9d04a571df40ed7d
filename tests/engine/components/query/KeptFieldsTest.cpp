// A query or table opened again keeps the default fields it made while nobody
// changed them. Whatever a caller does to a field during one run, every later
// run must show fields exactly as a dataset made afresh shows them, the
// caller's change must act in its own run as it always did, and everyone
// listening (the dataset's components, free-notification clients, data links)
// must hear what they hear of fields freed and made anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "platform/db/DataSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"

namespace {

// Hears the notifications of the component that owns it, or those it asked
// for by FreeNotification.
class TKeptFieldsListener : public TComponent {
public:
  TKeptFieldsListener(TComponent* AOwner, std::vector<std::string>& Log) : TComponent(AOwner), FLog(Log) {}
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (AComponent == this) return;
    FLog.push_back(std::string(Operation == opInsert ? "insert" : "remove") +
                   (AComponent->ComponentState().Contains(csDestroying) ? " going" : ""));
  }

private:
  std::vector<std::string>& FLog;
};

// What a data link of the dataset is told about its field list.
class TKeptFieldsLink : public TDataLink {
public:
  explicit TKeptFieldsLink(std::vector<std::string>& Log) : FLog(Log) {}

protected:
  void DataEvent(TDataEvent Event, NativeInt Info) override {
    if (Event == deFieldListChange) FLog.push_back("field list of " + std::to_string(DataSet()->FieldCount()));
    TDataLink::DataEvent(Event, Info);
  }

private:
  std::vector<std::string>& FLog;
};

// A component a field owns; says when it goes.
class TKeptFieldsChild : public TComponent {
public:
  TKeptFieldsChild(TComponent* AOwner, int& Freed) : TComponent(AOwner), FFreed(Freed) {}
  ~TKeptFieldsChild() override { ++FFreed; }

private:
  int& FFreed;
};

// A dataset with a listener among its components and a data link, all
// logging into one list.
struct TWatched {
  explicit TWatched(TZDRDataSet& DataSet) : Link(Log) {
    Listener = new TKeptFieldsListener(&DataSet, Log);
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(&DataSet);
    Link.SetDataSource(Source.get());
  }
  ~TWatched() { Link.SetDataSource(nullptr); }
  std::vector<std::string> Log;
  TKeptFieldsListener* Listener;
  std::unique_ptr<TDataSource> Source;
  TKeptFieldsLink Link;
};

// Everything a caller can read of one field.
std::string FieldShown(const TDataSet& DataSet, const TField& Field) {
  std::string out = Field.ClassName() + " " + Field.FieldName() + " type " +
                    std::to_string(static_cast<int>(Field.DataType())) + " size " + std::to_string(Field.Size()) +
                    " no " + std::to_string(Field.FieldNo()) + " index " + std::to_string(Field.Index()) +
                    " kind " + std::to_string(static_cast<int>(Field.FieldKind())) + " label '" +
                    Field.DisplayLabel() + "' shown as '" + Field.DisplayName() + "'" +
                    (Field.Visible() ? "" : " hidden") + (Field.ReadOnly() ? " read-only" : "") +
                    (Field.Required() ? " required" : "") + (Field.OnValidate() ? " validates" : "") +
                    (Field.OnChange() ? " tells changes" : "") + " name '" + Field.Name() + "' tag " +
                    std::to_string(Field.Tag()) + " owns " + std::to_string(Field.ComponentCount()) +
                    (Field.HasFreeNotifications() ? " notifies" : "") +
                    (Field.ComponentState() == TComponentState() ? "" : " state") +
                    (Field.Owner() == &DataSet ? "" : " other owner") +
                    (Field.DataSet() == &DataSet ? "" : " other dataset") + " keys '" + Field.KeyFields() + "' '" +
                    Field.LookupKeyFields() + "' '" + Field.LookupResultField() + "'" +
                    (Field.LookupDataSet() != nullptr ? " lookup" : "") + " data size " +
                    std::to_string(Field.DataSize());
  if (auto* integer = dynamic_cast<const TIntegerField*>(&Field))
    out += " range " + std::to_string(integer->MinValue()) + ".." + std::to_string(integer->MaxValue());
  if (auto* number = dynamic_cast<const TFloatField*>(&Field)) out += number->IsCurrency() ? " currency" : "";
  if (DataSet.FindField(Field.FieldName()) != &Field) out += " not found by name";
  if (DataSet.FieldByNumber(Field.FieldNo()) != &Field) out += " not found by number";
  return out;
}

// Everything a caller can read of an open dataset's fields, then its rows.
std::vector<std::string> Shown(TZDRDataSet& DataSet) {
  std::vector<std::string> out;
  out.push_back("fields " + std::to_string(DataSet.FieldCount()) + " components " +
                std::to_string(DataSet.ComponentCount()));
  for (Integer i = 0; i < DataSet.FieldCount(); ++i) {
    const TField& field = *DataSet.Fields()[i];
    out.push_back(FieldShown(DataSet, field) + " component " + std::to_string(field.ComponentIndex()));
  }
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    std::string row = "row";
    for (Integer i = 0; i < DataSet.FieldCount(); ++i) row += " " + DataSet.Fields()[i]->AsString();
    out.push_back(row);
  }
  return out;
}

// A closed dataset shows no fields and owns none.
void ExpectNoFields(TZDRDataSet& DataSet, Integer OtherComponents, const std::string& Where) {
  EXPECT_EQ(DataSet.FieldCount(), 0) << Where;
  EXPECT_EQ(DataSet.ComponentCount(), OtherComponents) << Where;
  for (Integer i = 0; i < DataSet.FieldDefs().Count(); ++i)
    EXPECT_EQ(DataSet.FindField(DataSet.FieldDefs().Items(i)->Name()), nullptr) << Where;
}

class KeptFields : public QueryTest {
public:
  // For the cases' changes of the table.
  using QueryTest::NewQuery;

protected:
  void SetUp() override {
    QueryTest::SetUp();
    MakeTable();
  }

  void MakeTable() {
    NewQuery("CREATE TABLE T (id INTEGER, a INTEGER, s WIDESTRING(12), m WIDEMEMO, f FLOAT)").ExecSQL();
    Db->StartTransaction();
    for (int id = 1; id <= 5; ++id) Insert(id);
    Db->Commit(false);
  }

  void Insert(int Id) {
    NewQuery("INSERT INTO T (id, a, s, m, f) VALUES (" + std::to_string(Id) + ", " + std::to_string(Id * 10) +
             ", 's" + std::to_string(Id) + "', 'memo " + std::to_string(Id) + "', " + std::to_string(Id) + ".5)")
        .ExecSQL();
  }

  // What a query made now for Query's text and parameter values shows and
  // hears at its open and its close, watched as Query is when Watch is set.
  void Fresh(TZDRQuery& Query, bool Watch, std::vector<std::string>& ShownOpen,
             std::vector<std::string>& HeardOpen, std::vector<std::string>& HeardClose) {
    TZDRQuery fresh(nullptr);
    fresh.SetDatabaseName(Name());
    fresh.SQL().SetText(Query.SQL().GetText());
    for (Integer i = 0; i < Query.Params().Count(); ++i) {
      TParam* param = Query.Params().Items(i);
      fresh.ParamByName(param->Name())->SetValue(param->Value());
    }
    std::vector<std::string> unwatched;
    std::unique_ptr<TWatched> watched = Watch ? std::make_unique<TWatched>(fresh) : nullptr;
    std::vector<std::string>& log = watched ? watched->Log : unwatched;
    fresh.Open();
    HeardOpen = log;
    ShownOpen = Shown(fresh);
    log.clear();
    fresh.Close();
    HeardClose = log;
  }

  // Opens Query, checks it against a fresh query (what it shows and what
  // its listeners hear), lets Change act on the open query, closes it and
  // checks the close against the fresh query's unless Change answers that
  // it did what changes what a close tells (a field freed or watched).
  // Without Watched nobody listens to Query, and only what it shows counts.
  void RunAndCompare(TZDRQuery& Query, TWatched* Watched, const std::string& Where,
                     const std::function<bool(TZDRQuery&)>& Change = {}) {
    std::vector<std::string> shown, heardOpen, heardClose;
    Fresh(Query, Watched != nullptr, shown, heardOpen, heardClose);
    if (Watched != nullptr) Watched->Log.clear();
    Query.Open();
    if (Watched != nullptr) {
      ASSERT_EQ(Watched->Log, heardOpen) << Where;
    }
    ASSERT_EQ(Shown(Query), shown) << Where;
    const bool closeDiffers = Change && Change(Query);
    if (Watched != nullptr) Watched->Log.clear();
    Query.Close();
    if (Watched != nullptr && !closeDiffers) {
      EXPECT_EQ(Watched->Log, heardClose) << Where;
    }
    ExpectNoFields(Query, Watched != nullptr ? 1 : 0, Where);
  }
};

// What a caller does to the open query's default fields in one run.
struct TFieldChange {
  const char* Name;
  // Acts on the open query; checks that the change acts as it always did.
  std::function<void(TZDRQuery&)> Change;
  // The change alters what the close tells (a field freed or watched).
  bool CloseDiffers = false;
};

TEST_F(KeptFields, WhateverACallerDoesToAFieldTheNextRunsShowFreshFields) {
  int childrenFreed = 0;
  std::vector<std::string> watcherLog;
  std::unique_ptr<TKeptFieldsListener> watcher;
  const std::vector<TFieldChange> cases = {
      {"nothing", [](TZDRQuery&) {}},
      {"values read", [](TZDRQuery& q) {
         for (q.First(); !q.Eof(); q.Next())
           for (Integer i = 0; i < q.FieldCount(); ++i) static_cast<void>(q.Fields()[i]->AsVariant());
       }},
      {"a pointer held and found again", [](TZDRQuery& q) {
         TField* held = q.FieldByName("s");
         EXPECT_EQ(q.FindField("S"), held);
         EXPECT_EQ(q.Fields()[2], held);
         q.First();
         EXPECT_EQ(held->AsString(), "s1");
       }},
      {"a display label", [](TZDRQuery& q) {
         q.FieldByName("a")->SetDisplayLabel("Amount");
         EXPECT_EQ(q.FieldByName("a")->DisplayName(), "Amount");
       }},
      {"hidden", [](TZDRQuery& q) { q.FieldByName("s")->SetVisible(false); }},
      {"read-only and required", [](TZDRQuery& q) {
         q.FieldByName("id")->SetReadOnly(true);
         q.FieldByName("f")->SetRequired(true);
         EXPECT_FALSE(q.FieldByName("id")->CanModify());
       }},
      {"a validation handler", [](TZDRQuery& q) {
         q.FieldByName("a")->SetOnValidate([](TField*) { throw EDatabaseError("refused"); });
       }},
      {"a change handler", [](TZDRQuery& q) { q.FieldByName("a")->SetOnChange([](TField*) {}); }},
      {"handlers set and cleared again", [](TZDRQuery& q) {
         q.FieldByName("a")->SetOnChange([](TField*) {});
         q.FieldByName("a")->SetOnChange(nullptr);
       }},
      {"a range", [](TZDRQuery& q) {
         auto* a = dynamic_cast<TIntegerField*>(q.FieldByName("a"));
         ASSERT_NE(a, nullptr);
         a->SetMinValue(-5);
         a->SetMaxValue(5);
       }},
      {"shown as currency", [](TZDRQuery& q) {
         auto* f = dynamic_cast<TFloatField*>(q.FieldByName("f"));
         ASSERT_NE(f, nullptr);
         f->SetCurrency(true);
       }},
      {"lookup keys", [](TZDRQuery& q) {
         q.FieldByName("s")->SetKeyFields("id");
         q.FieldByName("s")->SetLookupKeyFields("id");
         q.FieldByName("s")->SetLookupResultField("s");
       }},
      {"a component name", [](TZDRQuery& q) {
         q.FieldByName("m")->SetName("MemoField");
         EXPECT_EQ(q.FindComponent("MemoField"), q.FieldByName("m"));
       }},
      {"a component name set and taken away", [](TZDRQuery& q) {
         q.FieldByName("m")->SetName("MemoField");
         q.FieldByName("m")->SetName("");
       }},
      {"a tag", [](TZDRQuery& q) { q.FieldByName("id")->SetTag(42); }},
      {"the field order", [](TZDRQuery& q) {
         q.FieldByName("f")->SetIndex(0);
         EXPECT_EQ(q.Fields()[0]->FieldName(), "f");
       }},
      {"the field order through the list", [](TZDRQuery& q) {
         q.Fields().SetFieldIndex(q.FieldByName("id"), 3);
         EXPECT_EQ(q.Fields()[3]->FieldName(), "id");
       }},
      {"the field order changed and put back", [](TZDRQuery& q) {
         q.FieldByName("f")->SetIndex(0);
         q.FieldByName("f")->SetIndex(4);
       }},
      {"a component owned by a field", [&childrenFreed](TZDRQuery& q) {
         new TKeptFieldsChild(q.FieldByName("s"), childrenFreed);
         EXPECT_EQ(q.FieldByName("s")->ComponentCount(), 1);
       }},
      {"a field watched by free notification", [&](TZDRQuery& q) {
         // The watcher outlives the query's runs; it hears the field go.
         watcher = std::make_unique<TKeptFieldsListener>(nullptr, watcherLog);
         watcher->FreeNotification(q.FieldByName("a"));
       },
       true},
      {"a field watching another component", [&](TZDRQuery& q) {
         watcher = std::make_unique<TKeptFieldsListener>(nullptr, watcherLog);
         q.FieldByName("id")->FreeNotification(watcher.get());
       }},
      {"a field freed by the caller", [](TZDRQuery& q) {
         delete q.FieldByName("s");
         EXPECT_EQ(q.FindField("s"), nullptr);
         EXPECT_EQ(q.FieldCount(), 4);
       },
       true},
      {"every field freed by the caller", [](TZDRQuery& q) {
         while (q.FieldCount() > 0) delete q.Fields()[0];
       },
       true},
  };
  for (const TFieldChange& c : cases) {
    SCOPED_TRACE(c.Name);
    TZDRQuery& query = NewQuery("SELECT id, a, s, m, f FROM T WHERE id >= :p");
    TWatched watched(query);
    query.Prepare();
    query.ParamByName("p")->SetAsInteger(1);
    RunAndCompare(query, &watched, "a run before");
    watcherLog.clear();
    childrenFreed = 0;
    RunAndCompare(query, &watched, "the run changed", [&c](TZDRQuery& q) {
      c.Change(q);
      return c.CloseDiffers;
    });
    if (std::string(c.Name) == "a component owned by a field") {
      EXPECT_EQ(childrenFreed, 1);
    }
    if (std::string(c.Name) == "a field watched by free notification") {
      EXPECT_EQ(watcherLog, (std::vector<std::string>{"remove going"}));
    }
    watcherLog.clear();
    query.ParamByName("p")->SetAsInteger(3);
    RunAndCompare(query, &watched, "the run after");
    RunAndCompare(query, &watched, "the next run after");
    EXPECT_TRUE(watcherLog.empty());
    query.UnPrepare();
  }
}

// The change of a field stays with that run: a handler set on a table's
// field runs in that run and not after the table's next open.
TEST_F(KeptFields, AHandlerSetInOneRunIsNotCalledInTheNext) {
  TZDRTable& table = NewTable(u"T");
  int changes = 0;
  table.Open();
  table.FieldByName("a")->SetOnChange([&changes](TField*) { ++changes; });
  table.Edit();
  table.FieldByName("a")->SetAsInteger(77);
  table.Post();
  EXPECT_EQ(changes, 1);
  table.Close();
  table.Open();
  EXPECT_FALSE(table.FieldByName("a")->OnChange());
  table.Edit();
  table.FieldByName("a")->SetAsInteger(78);
  table.Post();
  EXPECT_EQ(changes, 1);
  table.Close();
}

// Between two runs the result's shape changes; the fields of the next run
// are those of the new shape, found by their new names only.
struct TShapeChange {
  const char* Name;
  std::function<void(KeptFields&, TZDRQuery&)> Change;
  const char* Gone;
  const char* Found;
};

TEST_F(KeptFields, AChangedShapeShowsTheFieldsOfTheNewShape) {
  const std::vector<TShapeChange> cases = {
      {"other columns", [](KeptFields&, TZDRQuery& q) { q.SQL().SetText(u"SELECT id, f FROM T WHERE id >= :p"); },
       "s", "f"},
      {"the same name of another type",
       [](KeptFields&, TZDRQuery& q) { q.SQL().SetText(u"SELECT a AS s FROM T WHERE id >= :p"); }, nullptr, "s"},
      {"the columns in another order",
       [](KeptFields&, TZDRQuery& q) { q.SQL().SetText(u"SELECT s, id FROM T WHERE id >= :p"); }, nullptr, "id"},
      {"prepared again", [](KeptFields&, TZDRQuery& q) {
         q.UnPrepare();
         q.Prepare();
       },
       nullptr, "s"},
      {"a column made wider", [](KeptFields& t, TZDRQuery& q) {
         q.UnPrepare();
         t.NewQuery("ALTER TABLE T MODIFY (s WIDESTRING(30))").ExecSQL();
       },
       nullptr, "s"},
      {"a column dropped", [](KeptFields& t, TZDRQuery& q) {
         q.UnPrepare();
         t.NewQuery("ALTER TABLE T DROP s").ExecSQL();
         q.SQL().SetText(u"SELECT id FROM T WHERE id >= :p");
       },
       "s", "id"},
      {"a definition renamed by the caller",
       [](KeptFields&, TZDRQuery& q) { q.FieldDefs().Items(1)->SetName("renamed"); }, nullptr, "s"},
      {"a definition resized by the caller", [](KeptFields&, TZDRQuery& q) { q.FieldDefs().Items(1)->SetSize(3); },
       nullptr, "s"},
      {"the definitions cleared by the caller", [](KeptFields&, TZDRQuery& q) { q.ClearDefs(); }, nullptr, "s"},
      {"a definition added by the caller",
       [](KeptFields&, TZDRQuery& q) { q.FieldDefs().Add("more", ftInteger); }, nullptr, "s"},
  };
  for (const TShapeChange& c : cases) {
    SCOPED_TRACE(c.Name);
    NewQuery("DROP TABLE T").ExecSQL();
    MakeTable();
    TZDRQuery& query = NewQuery("SELECT id, s FROM T WHERE id >= :p");
    TWatched watched(query);
    query.Prepare();
    query.ParamByName("p")->SetAsInteger(2);
    RunAndCompare(query, &watched, "first run");
    c.Change(*this, query);
    if (!query.Prepared()) query.Prepare();
    RunAndCompare(query, &watched, "second run");
    query.Open();
    if (c.Gone != nullptr) {
      EXPECT_EQ(query.FindField(c.Gone), nullptr);
      EXPECT_THROW(query.FieldByName(c.Gone), EDatabaseError);
    }
    EXPECT_NE(query.FindField(c.Found), nullptr);
    query.Close();
    RunAndCompare(query, &watched, "third run");
    query.UnPrepare();
  }
}

// A query given fields of its own between two runs uses them, and made
// fields again once they are gone; a table reopened after its columns
// changed shows the new ones.
TEST_F(KeptFields, FieldsOfTheCallerAndATableChangedBetweenOpens) {
  TZDRQuery& query = NewQuery("SELECT id, s FROM T WHERE id >= :p");
  TWatched watched(query);
  query.Prepare();
  query.ParamByName("p")->SetAsInteger(2);
  RunAndCompare(query, &watched, "default fields");
  auto own = std::make_unique<TIntegerField>(nullptr);
  own->SetFieldName("id");
  own->SetDataSet(&query);
  query.Open();
  EXPECT_EQ(query.FieldCount(), 1);
  EXPECT_EQ(query.Fields()[0], own.get());
  EXPECT_FALSE(query.DefaultFields());
  query.Close();
  EXPECT_EQ(query.FieldCount(), 1);
  own->SetDataSet(nullptr);
  RunAndCompare(query, &watched, "default fields again");
  query.UnPrepare();

  TZDRTable& table = NewTable(u"T");
  std::vector<std::string> firstOpen;
  table.Open();
  firstOpen = Shown(table);
  table.Close();
  table.Open();
  EXPECT_EQ(Shown(table), firstOpen);
  table.Close();
  NewQuery("ALTER TABLE T MODIFY (s WIDESTRING(30))").ExecSQL();
  NewQuery("ALTER TABLE T ADD (extra INTEGER)").ExecSQL();
  table.Open();
  std::vector<std::string> changed = Shown(table);
  table.Close();
  TZDRTable& fresh = NewTable(u"T");
  fresh.Open();
  EXPECT_EQ(changed, Shown(fresh));
  fresh.Close();
  EXPECT_NE(changed, firstOpen);
}

// Random runs of a few queries, with random caller changes to their fields
// in some runs and random changes of text, definitions and preparation
// between runs, each run against a fresh query.
TEST_F(KeptFields, RandomRunsAndFieldChangesShowWhatAFreshQueryShows) {
  const char* seedText = std::getenv("VX_KEPT_FIELDS_SEED");
  const char* stepsText = std::getenv("VX_KEPT_FIELDS_STEPS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 60;
  std::mt19937 random(seed);
  const std::vector<std::u16string> texts = {
      u"SELECT * FROM T WHERE id >= :p",      u"SELECT id, s FROM T WHERE id >= :p",
      u"SELECT s, id FROM T WHERE a > :p",    u"SELECT a AS s, f FROM T WHERE id < :p",
      u"SELECT id, m FROM T WHERE id <= :p",
  };
  struct TRun {
    TZDRQuery* Query;
    std::unique_ptr<TWatched> Watched;
  };
  std::vector<TRun> runs;
  for (int i = 0; i < 3; ++i) {
    TZDRQuery& q = NewQuery(WideToAnsi(texts[static_cast<size_t>(i)]));
    q.Prepare();
    // The last query has nobody listening.
    runs.push_back({&q, i < 2 ? std::make_unique<TWatched>(q) : nullptr});
  }
  int childrenFreed = 0, childrenMade = 0;
  int reused = 0;
  std::vector<std::string> watcherLog;
  auto watcher = std::make_unique<TKeptFieldsListener>(nullptr, watcherLog);
  for (int step = 0; step < steps; ++step) {
    const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
    TRun& run = runs[random() % runs.size()];
    TZDRQuery& q = *run.Query;
    switch (random() % 10) {
      case 0:
        q.SQL().SetText(texts[random() % texts.size()]);
        break;
      case 1:
        q.UnPrepare();
        q.Prepare();
        break;
      case 2:
        if (q.FieldDefs().Count() > 0) q.FieldDefs().Items(0)->SetName("caller");
        break;
      case 3:
        q.UnPrepare();
        break;
      default:
        break;
    }
    if (q.Params().Count() > 0) q.ParamByName("p")->SetAsInteger(static_cast<int>(random() % 7));
    std::vector<TField*> before;
    // Changes to random fields of this run: the close then tells what a
    // close after the same changes always told.
    auto change = [&](TZDRQuery& open) {
      bool closeDiffers = false;
      for (Integer i = 0; i < open.FieldCount(); ++i) before.push_back(open.Fields()[i]);
      const int count = static_cast<int>(random() % 3);
      for (int k = 0; k < count && open.FieldCount() > 0; ++k) {
        TField* field = open.Fields()[static_cast<Integer>(random() % static_cast<unsigned>(open.FieldCount()))];
        switch (random() % 9) {
          case 0:
            field->SetDisplayLabel("label " + std::to_string(step));
            EXPECT_EQ(field->DisplayName(), "label " + std::to_string(step)) << where;
            break;
          case 1:
            field->SetVisible(!field->Visible());
            break;
          case 2:
            field->SetOnChange([](TField*) {});
            break;
          case 3:
            field->SetTag(step + 1);
            break;
          case 4:
            field->SetIndex(static_cast<Integer>(random() % static_cast<unsigned>(open.FieldCount())));
            break;
          case 5:
            new TKeptFieldsChild(field, childrenFreed);
            ++childrenMade;
            break;
          case 6:
            watcher->FreeNotification(field);
            closeDiffers = true;
            break;
          case 7:
            delete field;
            closeDiffers = true;
            break;
          default:
            static_cast<void>(field->AsString());
            break;
        }
      }
      return closeDiffers;
    };
    RunAndCompare(q, run.Watched.get(), where, change);
    if (HasFatalFailure()) return;
    EXPECT_EQ(childrenFreed, childrenMade) << where;
    // The watcher heard every field it watched go, and watches none now.
    EXPECT_FALSE(watcher->HasFreeNotifications()) << where;
    q.Open();
    for (Integer i = 0; i < q.FieldCount(); ++i)
      for (TField* old : before)
        if (old == q.Fields()[i]) ++reused;
    q.Close();
  }
  // Most runs change nothing: their fields come back.
  EXPECT_GT(reused, 0);
}

}  // namespace
