// A query component run again and again keeps what it built of its result's
// columns while they stay the same. Whatever changes between two runs, the
// component must describe its result exactly as a query made afresh for that
// run does: its field definitions, its fields, the engine's and its own
// definitions, and the rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/schema/MetaDefs.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"

namespace {

using PreparedRerunTest = QueryTest;

// Everything a caller can read of an open query's columns, then its rows.
std::vector<std::string> Described(TZDRQuery& Query) {
  std::vector<std::string> out;
  for (Integer i = 0; i < Query.FieldDefs().Count(); ++i) {
    const TFieldDef& def = *Query.FieldDefs().Items(i);
    // A prefix on each line (def, field, adv, engine, row) tells which list differs when two
    // descriptions are compared. The enum type is cast to int because std::to_string takes numbers
    // only.
    out.push_back("def " + def.Name() + " " + std::to_string(static_cast<int>(def.DataType())) + " " +
                  std::to_string(def.Size()) + " " + std::to_string(def.Required()) + " " +
                  std::to_string(def.FieldNo()));
  }
  for (Integer i = 0; i < Query.Fields().Count(); ++i) {
    const TField& field = *Query.Fields()[i];
    out.push_back("field " + field.FieldName() + " " + std::to_string(static_cast<int>(field.DataType())) + " " +
                  std::to_string(field.Size()) + " " + std::to_string(field.FieldNo()));
  }
  for (Integer i = 0; i < Query.AdvFieldDefs().GetCount(); ++i) {
    const TZDRAdvFieldDef& def = *Query.AdvFieldDefs().GetItem(i);
    out.push_back("adv " + WideToAnsi(def.Name) + " " + std::to_string(def.FieldType) + " " + std::to_string(def.Size));
  }
  for (Integer i = 0; i < Query.EngineFieldDefs().Count(); ++i) {
    const TZDRFieldDef& def = *Query.EngineFieldDefs().GetFieldDef(i);
    // The buffer offset is part of the text, so a result whose columns keep their names and sizes
    // but lie elsewhere in the record buffer still counts as different.
    out.push_back("engine " + WideToAnsi(def.Name) + " " + std::to_string(def.FieldType) + " " +
                  std::to_string(def.Size) + " " + std::to_string(def.BufferOffset));
  }
  // First rewinds the cursor, so an open query can be described again and again, as the
  // held-result test does. The call leaves the query at its end, not on the row it was on before.
  for (Query.First(); !Query.Eof(); Query.Next()) {
    std::string row = "row";
    for (Integer i = 0; i < Query.Fields().Count(); ++i) row += " " + Query.Fields()[i]->AsString();
    out.push_back(row);
  }
  return out;
}

// Gives each test a table T of six known rows and the comparison the tests are built on: Fresh
// describes a query made from the same text and parameter values, and RunAndCompare demands the
// same description from the reused one.
class Reruns : public PreparedRerunTest {
protected:
  void SetUp() override {
    PreparedRerunTest::SetUp();
    MakeTable();
  }

  void MakeTable() {
    // T must not exist when this runs, so a test that calls it again drops the table first.
    NewQuery("CREATE TABLE T (id INTEGER, a INTEGER, s WIDESTRING(12), m WIDEMEMO)").ExecSQL();
    // One unit without a flush: the test is about reading.
    Db->StartTransaction();
    // The row values follow from the id: id 3 gets a = 30, s = 's3' and m = 'memo 3'.
    for (int id = 1; id <= 6; ++id) Insert(id);
    Db->Commit(false);
  }

  void Insert(int Id) {
    // The columns are named, so the insert still fits while the random test has added the column
    // extra.
    NewQuery("INSERT INTO T (id, a, s, m) VALUES (" + std::to_string(Id) + ", " + std::to_string(Id * 10) + ", 's" +
             std::to_string(Id) + "', 'memo " + std::to_string(Id) + "')")
        .ExecSQL();
  }

  // What a query made now for Query's text and parameter values shows.
  std::vector<std::string> Fresh(TZDRQuery& Query) {
    TZDRQuery fresh(nullptr);
    fresh.SetDatabaseName(Name());
    fresh.SQL().SetText(Query.SQL().GetText());
    // The parameters are matched by name, which needs the text to be set first. Only text and
    // values are copied: definitions the caller changed on Query do not reach the fresh query, so
    // they cannot slip into the expected result.
    for (Integer i = 0; i < Query.Params().Count(); ++i) {
      TParam* param = Query.Params().Items(i);
      fresh.ParamByName(param->Name())->SetValue(param->Value());
    }
    fresh.Open();
    std::vector<std::string> shown = Described(fresh);
    fresh.Close();
    return shown;
  }

  // Runs Query, checks it against a fresh query and closes it again.
  void RunAndCompare(TZDRQuery& Query, const std::string& Where) {
    // The expected description is taken before Query opens, with no change to the table in
    // between, so both runs read the same rows.
    const std::vector<std::string> expected = Fresh(Query);
    Query.Open();
    // A failed ASSERT returns from this method only and leaves Query open. A caller that loops has
    // to check for the failure itself, as the random test does.
    ASSERT_EQ(Described(Query), expected) << Where;
    Query.Close();
    // After the close the framework's definitions stay and the engine's own
    // are gone, as after the fresh query's close.
    EXPECT_EQ(Query.AdvFieldDefs().GetCount(), 0) << Where;
    // Several cases change FieldDefs().Items(0) or Items(1) between runs, while the query is
    // closed, and would have nothing to change if the list were empty.
    ASSERT_GT(Query.FieldDefs().Count(), 0) << Where;
  }
};

// What happens between two runs of a prepared query with one parameter.
struct TBetweenRuns {
  const char* Name;
  const char* Text;
  // Called once, after the first run and with the query closed. It may change the query itself,
  // the table or the rows.
  std::function<void(TZDRQuery&)> Change;
};

TEST_F(Reruns, EveryChangeBetweenTwoRunsShowsWhatAFreshQueryShows) {
  const std::vector<TBetweenRuns> cases = {
      {"nothing", "SELECT * FROM T WHERE id >= :p", [](TZDRQuery&) {}},
      {"repeated names made unique", "SELECT x.id, y.id, x.s FROM T x, T y WHERE x.id >= :p AND y.id = x.id",
       [](TZDRQuery& q) { q.ParamByName("p")->SetAsInteger(4); }},
      {"repeated names under other aliases", "SELECT x.id, y.id FROM T x, T y WHERE x.id >= :p AND y.id = x.id",
       [](TZDRQuery& q) { q.SQL().SetText(u"SELECT u.id, v.id FROM T u, T v WHERE u.id >= :p AND v.id = u.id"); }},
      {"a new parameter value", "SELECT * FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.ParamByName("p")->SetAsInteger(5); }},
      {"no row left", "SELECT id, s FROM T WHERE id = :p",
       [](TZDRQuery& q) { q.ParamByName("p")->SetAsInteger(99); }},
      {"rows changed by another session", "SELECT * FROM T WHERE id >= :p",
       [this](TZDRQuery&) {
         // With p = 2 the first run shows ids 2 to 6. The second must show 2, 4, 5, 6 and 40, with
         // the new text in row 4 and no memo in row 40.
         OtherSession other(Name(), Path());
         other.NewQuery("INSERT INTO T (id, a, s) VALUES (40, 1, 'other')").ExecSQL();
         other.NewQuery("DELETE FROM T WHERE id = 3").ExecSQL();
         other.NewQuery("UPDATE T SET s = 'changed' WHERE id = 4").ExecSQL();
       }},
      {"a column added", "SELECT * FROM T WHERE id >= :p",
       [this](TZDRQuery& q) {
         // The prepared query has to let go of T before its columns can be altered. The next Open
         // prepares it again.
         q.UnPrepare();
         NewQuery("ALTER TABLE T ADD (extra INTEGER)").ExecSQL();
       }},
      {"a column dropped", "SELECT * FROM T WHERE id >= :p",
       [this](TZDRQuery& q) {
         q.UnPrepare();
         NewQuery("ALTER TABLE T DROP a").ExecSQL();
       }},
      {"a column made wider", "SELECT id, s FROM T WHERE id >= :p",
       [this](TZDRQuery& q) {
         q.UnPrepare();
         NewQuery("ALTER TABLE T MODIFY (s WIDESTRING(30))").ExecSQL();
       }},
      {"the same name now of another type", "SELECT a AS x FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.SQL().SetText(u"SELECT s AS x FROM T WHERE id >= :p"); }},
      {"the columns in another order", "SELECT id, a FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.SQL().SetText(u"SELECT a, id FROM T WHERE id >= :p"); }},
      {"a memo column more", "SELECT id FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.SQL().SetText(u"SELECT id, m FROM T WHERE id >= :p"); }},
      {"prepared again", "SELECT * FROM T WHERE id >= :p",
       [](TZDRQuery& q) {
         q.UnPrepare();
         q.Prepare();
       }},
      {"a definition renamed by the caller", "SELECT * FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.FieldDefs().Items(1)->SetName("renamed"); }},
      {"a definition resized by the caller", "SELECT id, s FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.FieldDefs().Items(1)->SetSize(3); }},
      {"a definition renumbered by the caller", "SELECT id, s FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.FieldDefs().Items(1)->SetFieldNo(7); }},
      {"the definitions cleared by the caller", "SELECT * FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.ClearDefs(); }},
      {"a definition added by the caller", "SELECT id FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.FieldDefs().Add("more", ftInteger); }},
      {"the engine's definitions changed by the caller", "SELECT id, a FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.EngineFieldDefs().GetFieldDef(0)->Name = u"other"; }},
      {"the restructure copy changed by the caller", "SELECT id, a FROM T WHERE id >= :p",
       [](TZDRQuery& q) { q.RestructureAdvFieldDefs().GetItem(0)->Size = 77; }},
  };
  for (const TBetweenRuns& c : cases) {
    SCOPED_TRACE(c.Name);
    // Some cases alter the columns or rows of T, so each case starts from a new table.
    NewQuery("DROP TABLE T").ExecSQL();
    MakeTable();
    TZDRQuery& query = NewQuery(c.Text);
    query.Prepare();
    query.ParamByName("p")->SetAsInteger(2);
    RunAndCompare(query, "first run");
    c.Change(query);
    RunAndCompare(query, "second run");
    // The change is made once, before the second run. The third run checks that what the second
    // one built is also right when it is used again unchanged.
    RunAndCompare(query, "third run");
    if (query.RestructureAdvFieldDefs().GetCount() > 0) {
      // The restructure copy is the one of the last open.
      query.Open();
      // Described does not cover the restructure copy, so it is checked here. In the case that set
      // its Size to 77, the open must have replaced that with the column's own size. The query has
      // to be open, because AdvFieldDefs is empty after a close.
      EXPECT_EQ(query.RestructureAdvFieldDefs().GetItem(0)->Size, query.AdvFieldDefs().GetItem(0)->Size);
      query.Close();
    }
    // Lets go of T, so that the next case can drop it.
    query.UnPrepare();
  }
}

TEST_F(Reruns, AResultHeldOpenByAnotherQueryKeepsItsColumnsAndRows) {
  TZDRQuery& held = NewQuery("SELECT id, s FROM T WHERE id >= :p");
  TZDRQuery& other = NewQuery("SELECT id, s FROM T WHERE id >= :p");
  held.ParamByName("p")->SetAsInteger(3);
  held.Prepare();
  other.Prepare();
  held.Open();
  const std::vector<std::string> heldShown = Described(held);
  // The values give the other query six rows, two rows, none, and at last the same four rows the
  // held query shows.
  for (int p : {1, 5, 9, 3}) {
    other.ParamByName("p")->SetAsInteger(p);
    RunAndCompare(other, "p " + std::to_string(p));
    EXPECT_EQ(Described(held), heldShown) << p;
  }
  held.Close();
  RunAndCompare(held, "the held query run again");
}

TEST_F(Reruns, PersistentFieldsStayBoundAndShowEachRunsValues) {
  TZDRQuery& query = NewQuery("SELECT id, s FROM T WHERE id = :p");
  // The query is passed as the owner and frees the field, so the test does not delete it.
  auto* id = new TIntegerField(&query);
  id->SetFieldName("id");
  id->SetDataSet(&query);
  auto* s = new TWideStringField(&query);
  s->SetFieldName("s");
  s->SetSize(12);
  s->SetDataSet(&query);
  query.Prepare();
  for (int p : {2, 5, 1}) {
    query.ParamByName("p")->SetAsInteger(p);
    query.Open();
    ASSERT_EQ(query.Fields().Count(), 2);
    // Comparing pointers shows that the query still uses the caller's field object and has not put
    // one of its own in its place.
    EXPECT_EQ(query.Fields()[0], id);
    EXPECT_EQ(id->AsInteger(), p);
    EXPECT_EQ(s->AsString(), "s" + std::to_string(p));
    query.Close();
  }
  // A result whose column has another type refuses the persistent field, as
  // at a first open.
  query.SQL().SetText(u"SELECT s AS id, a AS s FROM T WHERE id = :p");
  // The column named id now holds the wide string s, while the persistent field id is an integer
  // field.
  query.ParamByName("p")->SetAsInteger(1);
  EXPECT_ANY_THROW(query.Open());
  EXPECT_FALSE(query.Active());
}

// Random runs of a few queries between random changes of the rows, the
// table's columns, the texts and the definitions, each run against a query
// made afresh. VX_PREPARED_RERUNS_SEED and VX_PREPARED_RERUNS_STEPS for long
// runs (scripts/fuzz prepared-reruns).
TEST_F(Reruns, RandomRunsShowWhatAFreshQueryShows) {
  const char* seedText = std::getenv("VX_PREPARED_RERUNS_SEED");
  const char* stepsText = std::getenv("VX_PREPARED_RERUNS_STEPS");
  // The seed fixes the whole sequence of steps, so the seed and step in a failure message are
  // enough to repeat it.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 80;
  std::mt19937 random(seed);
  const std::vector<std::u16string> texts = {
      u"SELECT * FROM T WHERE id >= :p",        u"SELECT id, s FROM T WHERE id = :p",
      u"SELECT s, id FROM T WHERE a > :p",      u"SELECT a AS s FROM T WHERE id < :p",
      u"SELECT COUNT(*) AS s FROM T WHERE id > :p", u"SELECT id, m FROM T WHERE id <= :p ORDER BY id DESC",
      u"SELECT x.id, y.id, y.s FROM T x, T y WHERE x.id < :p AND y.id = x.id",
  };
  std::vector<TZDRQuery*> queries;
  for (int i = 0; i < 3; ++i) {
    TZDRQuery& q = NewQuery(WideToAnsi(texts[static_cast<size_t>(i)]));
    q.Prepare();
    queries.push_back(&q);
  }
  // MakeTable has used ids 1 to 6.
  int nextId = 7;
  bool extra = false;
  for (int step = 0; step < steps; ++step) {
    const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
    TZDRQuery& q = *queries[random() % queries.size()];
    switch (random() % 8) {
      case 0:
        Insert(nextId++);
        break;
      case 1:
        // The id lies between 0 and nextId - 1. If it is 0 or already deleted, no row matches and
        // the step is just another run.
        NewQuery("DELETE FROM T WHERE id = " + std::to_string(random() % nextId)).ExecSQL();
        break;
      case 2: {
        // The table's columns change: every query lets the table go first.
        for (TZDRQuery* each : queries) each->UnPrepare();
        NewQuery(extra ? "ALTER TABLE T DROP extra" : "ALTER TABLE T ADD (extra INTEGER)").ExecSQL();
        extra = !extra;
        break;
      }
      case 3:
        q.SQL().SetText(texts[random() % texts.size()]);
        break;
      case 4:
        if (q.FieldDefs().Count() > 0) q.FieldDefs().Items(0)->SetName("caller");
        break;
      default:
        // Values 5 to 7 land here, so about three steps in eight run the query with no change but
        // the parameter value.
        break;
    }
    // With nextId at 7 this gives 0 to 8, so the value can lie below and above every id in the
    // table.
    if (q.Params().Count() > 0) q.ParamByName("p")->SetAsInteger(static_cast<int>(random() % (nextId + 2)));
    RunAndCompare(q, where);
    // After a mismatch the query is still open, so the test stops and does not go on to the next
    // step.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
