// A prepared query run again keeps its definitions from the last run while
// nobody reached them: the engine's own field definitions it takes back, the
// restructure copy it leaves as it is, the framework's fields it takes back.
// Whatever a caller or another session does between two runs or during one,
// every run must show the definitions, fields and rows a query made afresh
// for that run shows. The definitions are read here without reaching them,
// so that the checks see the kept definitions, not ones rebuilt because the
// test looked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/schema/MetaDefs.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "tests/support/EnvNumber.h"

namespace {

std::string RerunValueText(const TZDRVariant& Value) {
  if (Value.IsNull()) return "null/" + std::to_string(Value.DataType());
  return WideToAnsi(Value.GetAsWideString()) + "/" + std::to_string(Value.DataType());
}

// Every member of every definition of an advanced definition list.
void RerunAdvShown(const char* Kind, const TZDRAdvFieldDefs& Defs, std::vector<std::string>& Out) {
  for (Integer i = 0; i < Defs.GetCount(); ++i) {
    const TZDRAdvFieldDef& d = Defs.ItemToRead(i);
    Out.push_back(std::string(Kind) + " " + WideToAnsi(d.Name) + " type " + std::to_string(d.FieldType) +
                  (d.Required ? " required" : "") + " size " + std::to_string(d.Size) + " default " +
                  RerunValueText(d.DefaultValue) + " range " + RerunValueText(d.MinValue) + ".." +
                  RerunValueText(d.MaxValue) + " autoinc " + std::to_string(d.AutoIncIncrement) + " " +
                  std::to_string(d.AutoIncInitialValue) + " " + std::to_string(d.AutoIncMinValue) + " " +
                  std::to_string(d.AutoIncMaxValue) + (d.AutoIncCycled ? " cycled" : "") + " blob " +
                  std::to_string(d.BLOBCompressionAlgorithm) + " " + std::to_string(d.BLOBCompressionMode) + " " +
                  std::to_string(d.BLOBBlockSize));
  }
}

// What a caller reads of an open query's definitions, fields and rows.
std::vector<std::string> RerunShown(TZDRQuery& Query) {
  std::vector<std::string> out;
  for (Integer i = 0; i < Query.FieldDefs().Count(); ++i) {
    const TFieldDef& def = *Query.FieldDefs().Items(i);
    out.push_back("def " + def.Name() + " " + std::to_string(static_cast<int>(def.DataType())) + " " +
                  std::to_string(def.Size()) + (def.Required() ? " required" : "") + " no " +
                  std::to_string(def.FieldNo()));
  }
  RerunAdvShown("adv", Query.AdvFieldDefs(), out);
  RerunAdvShown("restructure", Query.RestructureAdvFieldDefs(), out);
  for (Integer i = 0; i < Query.EngineFieldDefs().Count(); ++i) {
    const TZDRFieldDef& def = *Query.EngineFieldDefs().GetFieldDef(i);
    out.push_back("engine " + WideToAnsi(def.Name) + " " + std::to_string(def.FieldType) + " " +
                  std::to_string(def.Size) + " at " + std::to_string(def.BufferOffset));
  }
  out.push_back("event values " + std::to_string(Query.OldValues.size()) + " " +
                std::to_string(Query.NewValues.size()));
  for (Integer i = 0; i < Query.Fields().Count(); ++i) {
    const TField& field = *Query.Fields()[i];
    out.push_back("field " + field.ClassName() + " " + field.FieldName() + " " +
                  std::to_string(static_cast<int>(field.DataType())) + " " + std::to_string(field.Size()) + " no " +
                  std::to_string(field.FieldNo()) + (field.Owner() == &Query ? "" : " owned elsewhere"));
  }
  for (Query.First(); !Query.Eof(); Query.Next()) {
    std::string row = "row";
    for (Integer i = 0; i < Query.Fields().Count(); ++i) row += " " + Query.Fields()[i]->AsString();
    out.push_back(row);
  }
  return out;
}

// The fields a caller gave a query of its own, by name and kind.
struct TRerunOwnField {
  std::string Name;
  bool Float = false;
};

class RerunDefinitions : public QueryTest {
protected:
  void SetUp() override {
    QueryTest::SetUp();
    NewQuery("CREATE TABLE T (id INTEGER, a INTEGER, s WIDESTRING(12), m WIDEMEMO, f FLOAT)").ExecSQL();
    Db->StartTransaction();
    for (int id = 1; id <= 6; ++id)
      NewQuery("INSERT INTO T (id, a, s, m, f) VALUES (" + std::to_string(id) + ", " + std::to_string(id * 10) +
               ", 's" + std::to_string(id) + "', 'memo " + std::to_string(id) + "', " + std::to_string(id) + ".5)")
          .ExecSQL();
    Db->Commit(false);
  }

  // Gives Query fields of its own (owned by the test, as a form would).
  void GiveOwnFields(TZDRQuery& Query, const std::vector<TRerunOwnField>& Fields,
                     std::vector<std::unique_ptr<TField>>& Owned) {
    for (const TRerunOwnField& f : Fields) {
      std::unique_ptr<TField> field;
      if (f.Float)
        field = std::make_unique<TFloatField>(nullptr);
      else
        field = std::make_unique<TIntegerField>(nullptr);
      field->SetFieldName(f.Name);
      field->SetDataSet(&Query);
      Owned.push_back(std::move(field));
    }
  }

  // What a query made now for Query's text, parameters and own fields shows
  // when opened, or the text of what its open raised.
  std::vector<std::string> Fresh(TZDRQuery& Query, const std::vector<TRerunOwnField>& Own) {
    TZDRQuery fresh(nullptr);
    CopyTextAndParams(Query, fresh);
    std::vector<std::unique_ptr<TField>> owned;
    GiveOwnFields(fresh, Own, owned);
    std::vector<std::string> shown = OpenAndShow(fresh);
    fresh.Close();
    for (auto& field : owned) field->SetDataSet(nullptr);
    return shown;
  }

  static std::vector<std::string> OpenAndShow(TZDRQuery& Query) {
    try {
      Query.Open();
    } catch (const Exception& e) {
      return {std::string("raised ") + e.Message()};
    }
    return RerunShown(Query);
  }

  // Opens Query and compares it with a fresh query; Query stays open unless
  // its open raised.
  void OpenAndCompare(TZDRQuery& Query, const std::vector<TRerunOwnField>& Own, const std::string& Where) {
    const std::vector<std::string> expected = Fresh(Query, Own);
    ASSERT_EQ(OpenAndShow(Query), expected) << Where;
  }
};

// Defs become one integer definition of that name.
void RerunAssignOne(TZDRAdvFieldDefs& Defs, const char16_t* Name) {
  TZDRAdvFieldDefs other;
  other.AddFieldDef(Name, 3, false, 0);
  Defs.Assign(other);
}

// What a caller does to a query's definitions, and when.
struct TDefinitionsReached {
  const char* Name;
  // Acts on the open query of the first run (else on the closed query
  // after it).
  bool WhileOpen;
  std::function<void(TZDRQuery&)> Change;
};

TEST_F(RerunDefinitions, DefinitionsReachedByACallerComeBackAsAFreshQueryShowsThem) {
  const std::vector<TDefinitionsReached> cases = {
      {"nothing", true, [](TZDRQuery&) {}},
      {"a size through GetItem", true, [](TZDRQuery& q) { q.AdvFieldDefs().GetItem(2)->Size = 3; }},
      {"a name through Find", true, [](TZDRQuery& q) { q.AdvFieldDefs().Find(u"a")->Name = u"renamed"; }},
      {"a type through GetItem", true, [](TZDRQuery& q) { q.AdvFieldDefs().GetItem(1)->FieldType = 9; }},
      {"required through GetItem", true, [](TZDRQuery& q) { q.AdvFieldDefs().GetItem(0)->Required = true; }},
      {"a default through GetItem", true,
       [](TZDRQuery& q) { q.AdvFieldDefs().GetItem(1)->DefaultValue.SetAsInteger(5); }},
      {"a bound through Find", true, [](TZDRQuery& q) { q.AdvFieldDefs().Find(u"id")->MaxValue.SetAsInteger(9); }},
      {"the sequence through GetItem", true, [](TZDRQuery& q) { q.AdvFieldDefs().GetItem(0)->AutoIncIncrement = 4; }},
      {"the memo blocks through Find", true, [](TZDRQuery& q) { q.AdvFieldDefs().Find(u"m")->BLOBBlockSize = 512; }},
      {"a definition deleted", true, [](TZDRQuery& q) { q.AdvFieldDefs().Delete(u"s"); }},
      {"a definition added", true, [](TZDRQuery& q) { q.AdvFieldDefs().AddFieldDef(u"more", 1, false, 4); }},
      {"a definition added while closed", false,
       [](TZDRQuery& q) { q.AdvFieldDefs().AddFieldDef(u"more", 1, false, 4); }},
      {"the definitions cleared", true, [](TZDRQuery& q) { q.ClearDefs(); }},
      {"the definitions assigned", true,
       [](TZDRQuery& q) { RerunAssignOne(q.AdvFieldDefs(), u"id"); }},
      {"the restructure copy through GetItem", true,
       [](TZDRQuery& q) { q.RestructureAdvFieldDefs().GetItem(2)->Size = 77; }},
      {"the restructure copy through Find while closed", false,
       [](TZDRQuery& q) { q.RestructureAdvFieldDefs().Find(u"s")->Size = 77; }},
      {"a restructure definition deleted while closed", false,
       [](TZDRQuery& q) { q.RestructureAdvFieldDefs().Delete(u"a"); }},
      {"the restructure copy added to", true,
       [](TZDRQuery& q) { q.RestructureAdvFieldDefs().AddFieldDef(u"more", 1, false, 4); }},
      {"the restructure copy assigned while closed", false,
       [](TZDRQuery& q) { RerunAssignOne(q.RestructureAdvFieldDefs(), u"x"); }},
      {"the engine's definitions renamed", true,
       [](TZDRQuery& q) { q.EngineFieldDefs().GetFieldDef(1)->Name = u"other"; }},
      {"the engine's definitions resized while closed", false,
       [](TZDRQuery& q) { q.EngineFieldDefs().GetFieldDef(2)->Size = 5; }},
      {"a framework definition renamed while closed", false,
       [](TZDRQuery& q) { q.FieldDefs().Items(1)->SetName("caller"); }},
      {"a framework definition resized", true, [](TZDRQuery& q) { q.FieldDefs().Items(2)->SetSize(4); }},
  };
  for (const TDefinitionsReached& c : cases) {
    SCOPED_TRACE(c.Name);
    TZDRQuery& query = NewQuery("SELECT * FROM T WHERE id >= :p");
    query.Prepare();
    query.ParamByName("p")->SetAsInteger(2);
    OpenAndCompare(query, {}, "first run");
    if (c.WhileOpen) c.Change(query);
    query.Close();
    if (!c.WhileOpen) c.Change(query);
    for (const char* run : {"second run", "third run"}) {
      OpenAndCompare(query, {}, run);
      query.Close();
    }
    query.UnPrepare();
  }
}

// A restructure definition given out stays the caller's while the copy is
// not assigned anew (an open that finds the copy as it should be leaves it):
// a change through it after that open still shows at the open after.
TEST_F(RerunDefinitions, ARestructureDefinitionHeldAcrossRunsIsComparedAgain) {
  TZDRQuery& query = NewQuery("SELECT id, s FROM T WHERE id >= :p");
  query.Prepare();
  query.ParamByName("p")->SetAsInteger(3);
  for (int run = 0; run < 3; ++run) {
    const std::string where = "run " + std::to_string(run);
    OpenAndCompare(query, {}, where + ", the definition taken");
    TZDRAdvFieldDef* held = query.RestructureAdvFieldDefs().Find(u"s");
    ASSERT_NE(held, nullptr);
    query.Close();
    OpenAndCompare(query, {}, where + ", the definition changed");
    held->Size = 40 + run;
    query.Close();
    OpenAndCompare(query, {}, where + ", the change undone");
    query.Close();
  }
  OpenAndCompare(query, {}, "last run");
  EXPECT_EQ(query.RestructureAdvFieldDefs().ItemToRead(1).Size, query.AdvFieldDefs().ItemToRead(1).Size);
  query.Close();
}

// Random runs of a few prepared queries while another session changes the
// table's columns, the caller reaches or changes the definitions during and
// between runs, gives the queries fields of their own and prepares them
// again; each run against a query made afresh. VX_RERUN_DEFINITIONS_SEED and
// _STEPS for long runs (scripts/fuzz rerun-definitions).
TEST_F(RerunDefinitions, RandomRunsWhileDefinitionsAndColumnsChangeShowWhatAFreshQueryShows) {
  const unsigned seed = EnvNumber("VX_RERUN_DEFINITIONS_SEED", 20261218u);
  const unsigned steps = EnvNumber("VX_RERUN_DEFINITIONS_STEPS", 90);
  std::mt19937 random(seed);
  OtherSession other(Name(), Path());
  const std::vector<std::u16string> texts = {
      u"SELECT * FROM T WHERE id >= :p",
      u"SELECT id, s, f FROM T WHERE id = :p",
      u"SELECT a AS s, id FROM T WHERE id < :p",
  };
  struct TRerunQuery {
    TZDRQuery* Query;
    std::vector<TRerunOwnField> Own;
    std::vector<std::unique_ptr<TField>> Owned;
  };
  std::vector<TRerunQuery> queries(3);
  for (size_t i = 0; i < queries.size(); ++i) {
    queries[i].Query = &NewQuery(WideToAnsi(texts[i]));
    queries[i].Query->Prepare();
  }
  // Columns another session added and which of them it made floats.
  std::vector<std::pair<std::string, bool>> added;
  int nextColumn = 0;
  bool wide = false;
  const auto restructure = [&](const std::string& Statement) {
    for (TRerunQuery& each : queries) each.Query->UnPrepare();
    other.NewQuery(Statement).ExecSQL();
  };
  const auto dropOwn = [](TRerunQuery& Q) {
    for (auto& field : Q.Owned) field->SetDataSet(nullptr);
    Q.Owned.clear();
    Q.Own.clear();
  };
  for (unsigned step = 0; step < steps; ++step) {
    const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
    TRerunQuery& run = queries[random() % queries.size()];
    TZDRQuery& q = *run.Query;
    // Between runs.
    switch (random() % 12) {
      case 0:
        restructure("ALTER TABLE T ADD (c" + std::to_string(nextColumn) + " INTEGER)");
        added.push_back({"c" + std::to_string(nextColumn++), false});
        break;
      case 1:
        if (!added.empty()) {
          const size_t k = random() % added.size();
          restructure("ALTER TABLE T DROP " + added[k].first);
          added.erase(added.begin() + static_cast<std::ptrdiff_t>(k));
          for (TRerunQuery& each : queries)
            if (!each.Own.empty()) dropOwn(each);
        }
        break;
      case 2:
        if (!added.empty()) {
          auto& column = added[random() % added.size()];
          column.second = !column.second;
          restructure("ALTER TABLE T MODIFY (" + column.first + (column.second ? " FLOAT)" : " INTEGER)"));
        }
        break;
      case 3:
        wide = !wide;
        restructure(wide ? "ALTER TABLE T MODIFY (s WIDESTRING(30))" : "ALTER TABLE T MODIFY (s WIDESTRING(12))");
        break;
      case 4:
        if (q.RestructureAdvFieldDefs().GetCount() > 0)
          q.RestructureAdvFieldDefs().GetItem(static_cast<Integer>(random() % static_cast<unsigned>(
                                                  q.RestructureAdvFieldDefs().GetCount())))->Size += 1;
        break;
      case 5:
        if (q.FieldDefs().Count() > 0) q.FieldDefs().Items(0)->SetName("caller");
        break;
      case 6:
        // Fields of the caller's own: an integer id always fits; a column
        // another session added may have changed its type since.
        if (run.Own.empty()) {
          run.Own.push_back({"id", false});
          if (!added.empty() && random() % 2 == 0) {
            const auto& column = added[random() % added.size()];
            run.Own.push_back({column.first, random() % 2 == 0});
          }
          GiveOwnFields(q, run.Own, run.Owned);
        } else {
          dropOwn(run);
        }
        break;
      case 7:
        q.UnPrepare();
        q.Prepare();
        break;
      case 8:
        q.SQL().SetText(texts[random() % texts.size()]);
        break;
      default:
        break;
    }
    if (q.Params().Count() > 0) q.ParamByName("p")->SetAsInteger(static_cast<int>(random() % 8));
    OpenAndCompare(q, run.Own, where);
    if (HasFatalFailure()) return;
    if (!q.Active()) continue;
    // During the run.
    switch (random() % 6) {
      case 0: {
        TZDRAdvFieldDefs& defs = q.AdvFieldDefs();
        if (defs.GetCount() > 0)
          defs.GetItem(static_cast<Integer>(random() % static_cast<unsigned>(defs.GetCount())))->Size += 2;
        break;
      }
      case 1:
        if (q.AdvFieldDefs().Find(u"id") != nullptr) q.AdvFieldDefs().Find(u"id")->DefaultValue.SetAsInteger(1);
        break;
      case 2:
        if (q.RestructureAdvFieldDefs().Find(u"s") != nullptr) q.RestructureAdvFieldDefs().Delete(u"s");
        break;
      default:
        break;
    }
    q.Close();
  }
  for (TRerunQuery& each : queries) dropOwn(each);
}

}  // namespace
