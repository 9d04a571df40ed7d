// Prepared lookups by a key of an index: an equality on the primary key, on
// an index whose keys repeat, on a unique text index and on the first column
// of a unique index over two columns, and ranges, run again and again with
// new values (and values of other types) while the rows and the table's
// indexes change, by this session and another, each run against a model of
// the table and a query made afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/foundations/ZDRException.h"
#include "platform/db/Fields.h"
#include "tests/support/EnvNumber.h"

namespace {

class KeyedLookupTest : public QueryTest {
protected:
  void SetUp() override {
    QueryTest::SetUp();
    NewQuery("CREATE TABLE T (id INTEGER, f INTEGER, s WIDESTRING(10), PRIMARY KEY (id))").ExecSQL();
    NewQuery("CREATE INDEX ByF ON T (f)").ExecSQL();
    // Id 0 and a negative id too; folder 3 holds enough rows to span
    // several index pages.
    Db->StartTransaction();
    for (int id = -2; id <= 300; id += (id < 10 ? 1 : 7)) Insert(id, id % 40 == 0 || id > 150 ? 3 : id % 5);
    Db->Commit(false);
  }

  void Insert(int Id, int F) {
    NewQuery("INSERT INTO T (id, f, s) VALUES (" + std::to_string(Id) + ", " + std::to_string(F) + ", 'r" +
             std::to_string(Id) + "')")
        .ExecSQL();
    Model[Id] = F;
  }
  void Delete(int Id) {
    NewQuery("DELETE FROM T WHERE id = " + std::to_string(Id)).ExecSQL();
    Model.erase(Id);
  }

  // The ids a run shows, sorted.
  static std::vector<int> Ids(TZDRQuery& Query) {
    std::vector<int> ids;
    Query.Open();
    for (Query.First(); !Query.Eof(); Query.Next()) {
      const int id = Query.FieldByName("id")->AsInteger();
      EXPECT_EQ(Query.FieldByName("s")->AsString(), "r" + std::to_string(id));
      ids.push_back(id);
    }
    EXPECT_EQ(Query.RecordCount(), static_cast<Integer>(ids.size()));
    Query.Close();
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  template <class TPredicate>
  std::vector<int> Expected(TPredicate Holds) const {
    std::vector<int> ids;
    for (const auto& [id, f] : Model)
      if (Holds(id, f)) ids.push_back(id);
    return ids;
  }

  std::map<int, int> Model;  // id -> f
};

TEST_F(KeyedLookupTest, ALookupByThePrimaryKeyFindsTheRowOrNone) {
  TZDRQuery& query = NewQuery("SELECT * FROM T WHERE id = :id");
  query.Prepare();
  Delete(5);
  Delete(17);
  struct TCase {
    const char* Name;
    int Id;
  };
  const TCase cases[] = {
      {"present", 3}, {"id 0", 0},          {"negative", -2}, {"absent between", 11},
      {"deleted", 5}, {"deleted, far", 17}, {"past the last", 10000}, {"present, far", 297},
      {"present again", 3},
  };
  for (const TCase& c : cases) {
    query.ParamByName("id")->SetAsInteger(c.Id);
    EXPECT_EQ(Ids(query), Expected([&](int id, int) { return id == c.Id; })) << c.Name;
  }
  // A null key finds nothing.
  query.ParamByName("id")->Clear();
  EXPECT_EQ(Ids(query), std::vector<int>{});
}

// Statements that quote their numbers ("id = "42"", 'f = '3'') look up the
// key the text spells; every text, a number as it prints or not, shows
// the rows the same comparison shows through a scan of the table, where no
// index can serve it ("id + 0").
TEST_F(KeyedLookupTest, AnIntegerKeyEqualToATextShowsWhatAScanShows) {
  const char* texts[] = {"3", "0", "-2", "-1", "297", "11", "10000", "03", " 3", "3 ", "+3", "-0", "3.0",
                         "", "abc", "99999999999999999999"};
  for (const char* text : texts) {
    for (const char* column : {"id", "f"}) {
      for (const char* quote : {"'", "\""}) {
        const std::string constant = std::string(quote) + text + quote;
        SCOPED_TRACE(std::string(column) + " = " + constant);
        std::vector<int> keyed, scanned;
        bool keyedFailed = false, scannedFailed = false;
        try {
          keyed = Ids(NewQuery("SELECT * FROM T WHERE " + std::string(column) + " = " + constant));
        } catch (const std::exception&) {
          keyedFailed = true;
        }
        try {
          scanned = Ids(NewQuery("SELECT * FROM T WHERE " + std::string(column) + " + 0 = " + constant));
        } catch (const std::exception&) {
          scannedFailed = true;
        }
        EXPECT_EQ(keyedFailed, scannedFailed);
        EXPECT_EQ(keyed, scanned);
      }
    }
  }
  // A prepared lookup whose text changes from run to run.
  TZDRQuery& query = NewQuery("SELECT * FROM T WHERE id = :id");
  query.Prepare();
  for (const char* text : {"3", "03", "297", "x", "-2", "3"}) {
    query.ParamByName("id")->SetAsString(text);
    std::vector<int> scanned;
    try {
      scanned = Ids(NewQuery("SELECT * FROM T WHERE id + 0 = '" + std::string(text) + "'"));
    } catch (const std::exception&) {
      continue;
    }
    EXPECT_EQ(Ids(query), scanned) << text;
  }
}

// Each shape with its parameters and the rows the model says it shows.
struct TLookupShape {
  const char* Text;
  std::function<bool(int Id, int F, int A, int B)> Holds;
};

TEST_F(KeyedLookupTest, RandomLookupsAndRangesBetweenChangesAgreeWithTheModel) {
  const std::vector<TLookupShape> shapes = {
      {"SELECT id, s FROM T WHERE id = :a AND f >= :b", [](int id, int f, int a, int b) { return id == a && f >= b; }},
      {"SELECT id, s FROM T WHERE f = :a", [](int, int f, int a, int) { return f == a; }},
      {"SELECT id, s FROM T WHERE f = :a AND id > :b", [](int id, int f, int a, int b) { return f == a && id > b; }},
      {"SELECT id, s FROM T WHERE id >= :a AND id <= :b", [](int id, int, int a, int b) { return id >= a && id <= b; }},
      {"SELECT id, s FROM T WHERE id > :a AND id < :b", [](int id, int, int a, int b) { return id > a && id < b; }},
      {"SELECT id, s FROM T WHERE id < :a OR id = :b", [](int id, int, int a, int b) { return id < a || id == b; }},
  };
  std::vector<TZDRQuery*> queries;
  for (const TLookupShape& shape : shapes) {
    queries.push_back(&NewQuery(shape.Text));
    queries.back()->Prepare();
  }
  std::mt19937 random(20261218);
  int nextId = 400;
  for (int step = 0; step < 150; ++step) {
    const unsigned action = random() % 5;
    if (action == 0) {
      const int id = random() % 2 == 0 ? nextId++ : -3 - static_cast<int>(random() % 50);
      if (Model.count(id) == 0) Insert(id, static_cast<int>(random() % 6));
    } else if (action == 1 && !Model.empty()) {
      auto it = Model.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(random() % Model.size()));
      Delete(it->first);
    } else {
      const size_t k = random() % shapes.size();
      const bool byFolder = std::string(shapes[k].Text).find("f = :a") != std::string::npos;
      const int a = byFolder ? static_cast<int>(random() % 7) : static_cast<int>(random() % 320) - 10;
      const int b = static_cast<int>(random() % 320) - 10;
      TZDRQuery& q = *queries[k];
      q.ParamByName("a")->SetAsInteger(a);
      if (q.Params().Count() > 1) q.ParamByName("b")->SetAsInteger(b);
      ASSERT_EQ(Ids(q), Expected([&](int id, int f) { return shapes[k].Holds(id, f, a, b); }))
          << "step " << step << ": " << shapes[k].Text << " with " << a << ", " << b;
    }
  }
}

}  // namespace

namespace {

// A table with every kind of key a lookup meets: the primary key id, a
// non-unique index on f, a unique text index on s and a unique index over
// (g, id), whose first column alone repeats.
class KeyedRerunTest : public QueryTest {
protected:
  void SetUp() override {
    QueryTest::SetUp();
    NewQuery("CREATE TABLE T (id INTEGER, f INTEGER, g INTEGER, s WIDESTRING(10), PRIMARY KEY (id))").ExecSQL();
    NewQuery("CREATE INDEX ByF ON T (f)").ExecSQL();
    NewQuery("CREATE UNIQUE INDEX ByS ON T (s)").ExecSQL();
    NewQuery("CREATE UNIQUE INDEX ByGId ON T (g, id)").ExecSQL();
    Db->StartTransaction();
    for (int id = 0; id < 120; ++id) Insert(*this, id, id % 6);
    Db->Commit(false);
  }

  struct TRow {
    int F = 0;
    int G = 0;
  };

  static std::string RowValues(int Id, int F) {
    return std::to_string(Id) + ", " + std::to_string(F) + ", " + std::to_string(Id % 7) + ", 'r" +
           std::to_string(Id) + "'";
  }
  template <class TSession>
  void Insert(TSession& Session, int Id, int F) {
    Session.NewQuery("INSERT INTO T (id, f, g, s) VALUES (" + RowValues(Id, F) + ")").ExecSQL();
    Model[Id] = TRow{F, Id % 7};
  }

  // What a run shows: its rows as "id f g s" in the order shown, the count,
  // or the error it raised.
  static std::vector<std::string> Shown(TZDRQuery& Query) {
    std::vector<std::string> rows;
    try {
      Query.Open();
      for (Query.First(); !Query.Eof(); Query.Next())
        rows.push_back(Query.FieldByName("id")->AsString() + " " + Query.FieldByName("f")->AsString() + " " +
                       Query.FieldByName("g")->AsString() + " " + Query.FieldByName("s")->AsString());
      rows.push_back("count " + std::to_string(Query.RecordCount()));
      // Walking back from the end meets the same rows.
      std::vector<std::string> back;
      for (Query.Last(); !Query.Bof(); Query.Prior()) back.push_back(Query.FieldByName("id")->AsString());
      if (back.size() + 1 != rows.size()) rows.push_back("backwards " + std::to_string(back.size()));
      Query.Close();
    } catch (const std::exception& e) {
      if (Query.Active()) Query.Close();
      rows.push_back(std::string("error ") + e.what());
    }
    return rows;
  }

  // What a query made now for Query's text and parameter values shows.
  std::vector<std::string> Fresh(TZDRQuery& Query) {
    TZDRQuery fresh(nullptr);
    CopyTextAndParams(Query, fresh);
    return Shown(fresh);
  }

  // Shown's rows in id order: without ORDER BY a run gives them in the
  // order of the table's or an index's storage.
  static std::vector<std::string> ById(std::vector<std::string> Rows) {
    if (Rows.empty() || Rows.back().rfind("count ", 0) != 0) return Rows;
    std::sort(Rows.begin(), Rows.end() - 1, [](const std::string& A, const std::string& B) {
      return std::atoi(A.c_str()) < std::atoi(B.c_str());
    });
    return Rows;
  }

  // The rows of the model Holds keeps, in id order, as Shown lists them.
  template <class THolds>
  std::vector<std::string> Expected(THolds Holds) const {
    std::vector<std::string> rows;
    for (const auto& [id, row] : Model)
      if (Holds(id, row))
        rows.push_back(std::to_string(id) + " " + std::to_string(row.F) + " " + std::to_string(row.G) + " r" +
                       std::to_string(id));
    rows.push_back("count " + std::to_string(rows.size()));
    return rows;
  }

  std::map<int, TRow> Model;
};

// One lookup: its text, how its parameters are set, and the rows it shows
// (nullptr: whatever a fresh query shows, for values of other types).
struct TKeyedCase {
  const char* Name;
  const char* Text;
  std::function<void(TParams&)> Set;
  std::function<bool(int Id, int F, int G)> Holds;
};

TEST_F(KeyedRerunTest, EveryKindOfLookupShowsWhatTheModelAndAFreshQueryShow) {
  NewQuery("DELETE FROM T WHERE id = 5").ExecSQL();
  Model.erase(5);
  NewQuery("DELETE FROM T WHERE id = 44").ExecSQL();
  Model.erase(44);
  const auto integer = [](const char* Name, int Value) {
    return [Name, Value](TParams& P) { P.ParamByName(Name)->SetAsInteger(Value); };
  };
  const char* byId = "SELECT * FROM T WHERE id = :a";
  const std::vector<TKeyedCase> cases = {
      {"present", byId, integer("a", 7), [](int id, int, int) { return id == 7; }},
      {"the first", byId, integer("a", 0), [](int id, int, int) { return id == 0; }},
      {"the last", byId, integer("a", 119), [](int id, int, int) { return id == 119; }},
      {"deleted", byId, integer("a", 5), [](int, int, int) { return false; }},
      {"deleted, on another page", byId, integer("a", 44), [](int, int, int) { return false; }},
      {"past the last", byId, integer("a", 1000), [](int, int, int) { return false; }},
      {"before the first", byId, integer("a", -1), [](int, int, int) { return false; }},
      {"null", byId, [](TParams& P) { P.ParamByName("a")->Clear(); }, [](int, int, int) { return false; }},
      {"a whole number as a float", byId, [](TParams& P) { P.ParamByName("a")->SetAsFloat(9.0); },
       [](int id, int, int) { return id == 9; }},
      {"a fraction", byId, [](TParams& P) { P.ParamByName("a")->SetAsFloat(9.5); }, nullptr},
      {"a text", byId, [](TParams& P) { P.ParamByName("a")->SetAsString("11"); }, nullptr},
      {"beyond the field's range", byId, [](TParams& P) { P.ParamByName("a")->SetAsLargeInt(4294967303LL); },
       nullptr},
      {"the key on the right", "SELECT * FROM T WHERE :a = id", integer("a", 12),
       [](int id, int, int) { return id == 12; }},
      {"the key and another index", "SELECT * FROM T WHERE id = :a AND f = :b",
       [](TParams& P) {
         P.ParamByName("a")->SetAsInteger(13);
         P.ParamByName("b")->SetAsInteger(1);
       },
       [](int id, int f, int) { return id == 13 && f == 1; }},
      {"the key and another index, no row", "SELECT * FROM T WHERE id = :a AND f = :b",
       [](TParams& P) {
         P.ParamByName("a")->SetAsInteger(13);
         P.ParamByName("b")->SetAsInteger(2);
       },
       [](int, int, int) { return false; }},
      {"repeated keys", "SELECT * FROM T WHERE f = :a", integer("a", 4), [](int, int f, int) { return f == 4; }},
      {"repeated keys, none", "SELECT * FROM T WHERE f = :a", integer("a", 6), [](int, int, int) { return false; }},
      {"the first column of a unique pair", "SELECT * FROM T WHERE g = :a", integer("a", 3),
       [](int, int, int g) { return g == 3; }},
      {"a unique text", "SELECT * FROM T WHERE s = :a",
       [](TParams& P) { P.ParamByName("a")->SetAsString("r17"); }, [](int id, int, int) { return id == 17; }},
      {"a unique text in other case", "SELECT * FROM T WHERE s = :a",
       [](TParams& P) { P.ParamByName("a")->SetAsString("R17"); }, [](int, int, int) { return false; }},
      {"a text longer than the field", "SELECT * FROM T WHERE s = :a",
       [](TParams& P) { P.ParamByName("a")->SetAsString("r17xxxxxxxxxxxx"); }, [](int, int, int) { return false; }},
      {"a range", "SELECT * FROM T WHERE id >= :a AND id < :b",
       [](TParams& P) {
         P.ParamByName("a")->SetAsInteger(40);
         P.ParamByName("b")->SetAsInteger(47);
       },
       [](int id, int, int) { return id >= 40 && id < 47; }},
      {"an empty range", "SELECT * FROM T WHERE id > :a AND id < :b",
       [](TParams& P) {
         P.ParamByName("a")->SetAsInteger(40);
         P.ParamByName("b")->SetAsInteger(41);
       },
       [](int, int, int) { return false; }},
  };
  // One prepared query per text, run case after case.
  std::map<std::string, TZDRQuery*> prepared;
  for (int pass = 0; pass < 2; ++pass)
    for (const TKeyedCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", pass " + std::to_string(pass));
      TZDRQuery*& query = prepared[c.Text];
      if (query == nullptr) {
        query = &NewQuery(c.Text);
        query->Prepare();
      }
      c.Set(query->Params());
      const std::vector<std::string> fresh = Fresh(*query);
      if (c.Holds) {
        EXPECT_EQ(ById(fresh), Expected([&](int id, const TRow& row) { return c.Holds(id, row.F, row.G); }));
      }
      EXPECT_EQ(Shown(*query), fresh);
    }
}

// Runs of prepared lookups between changes of the rows by this session and
// another, indexes made and dropped by the other session, new parameter
// types and prepares; every run against the model, every fourth also
// against a fresh query. VX_KEYED_RERUNS_SEED and VX_KEYED_RERUNS_STEPS for
// long runs (scripts/fuzz keyed-reruns).
TEST_F(KeyedRerunTest, RunsBetweenChangesAndIndexChangesOfAnotherSessionAgreeWithTheModel) {
  const unsigned seed = EnvNumber("VX_KEYED_RERUNS_SEED", 20261218);
  const int steps = static_cast<int>(EnvNumber("VX_KEYED_RERUNS_STEPS", 200));
  std::mt19937 random(seed);
  struct TShape {
    const char* Text;
    std::function<bool(int Id, const TRow& Row, int A, int B)> Holds;
  };
  const std::vector<TShape> shapes = {
      {"SELECT * FROM T WHERE id = :a", [](int id, const TRow&, int a, int) { return id == a; }},
      {"SELECT * FROM T WHERE f = :a", [](int, const TRow& r, int a, int) { return r.F == a; }},
      {"SELECT * FROM T WHERE g = :a AND id >= :b", [](int id, const TRow& r, int a, int b) {
         return r.G == a && id >= b;
       }},
      {"SELECT * FROM T WHERE id = :a AND f = :b", [](int id, const TRow& r, int a, int b) {
         return id == a && r.F == b;
       }},
      {"SELECT * FROM T WHERE f = :a AND id < :b", [](int id, const TRow& r, int a, int b) {
         return r.F == a && id < b;
       }},
  };
  std::vector<TZDRQuery*> queries;
  for (const TShape& shape : shapes) {
    queries.push_back(&NewQuery(shape.Text));
    queries.back()->Prepare();
  }
  OtherSession other(Name(), Path());
  int indexState = 0;  // ByF, ByFDesc, no index on f
  int nextId = 120;
  const auto anyId = [&] {
    if (Model.empty()) return 0;
    auto it = Model.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(random() % Model.size()));
    return it->first;
  };
  for (int step = 0; step < steps; ++step) {
    const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
    switch (random() % 10) {
      case 0:
        Insert(*this, nextId++, static_cast<int>(random() % 6));
        break;
      case 1:
        Insert(other, nextId++, static_cast<int>(random() % 6));
        break;
      case 2: {
        const int id = anyId();
        other.NewQuery("DELETE FROM T WHERE id = " + std::to_string(id)).ExecSQL();
        Model.erase(id);
        break;
      }
      case 3: {
        // The row's key moves: a run must not find it where it was.
        const int id = anyId();
        if (Model.count(id) == 0) break;
        const int f = static_cast<int>(random() % 6);
        other.NewQuery("UPDATE T SET f = " + std::to_string(f) + " WHERE id = " + std::to_string(id)).ExecSQL();
        Model[id].F = f;
        break;
      }
      case 4: {
        // Another session changes the index on f: an ascending one, a
        // descending one, none; the conditions on f then use what there is.
        // Every change of a table's indexes opens it alone, so the queries
        // let it go first; half of the time they are prepared again before
        // the next run, else the run prepares.
        const char* drop[] = {"DROP INDEX T.ByF", "DROP INDEX T.ByFDesc", nullptr};
        const char* make[] = {"CREATE INDEX ByFDesc ON T (f DESC)", nullptr, "CREATE INDEX ByF ON T (f)"};
        for (TZDRQuery* each : queries) each->UnPrepare();
        if (drop[indexState] != nullptr) other.NewQuery(drop[indexState]).ExecSQL();
        if (make[indexState] != nullptr) other.NewQuery(make[indexState]).ExecSQL();
        if (random() % 2 == 0)
          for (TZDRQuery* each : queries) each->Prepare();
        indexState = (indexState + 1) % 3;
        break;
      }
      default:
        break;
    }
    const size_t k = random() % shapes.size();
    TZDRQuery& q = *queries[k];
    const int a = k == 0 || k == 3 ? static_cast<int>(random() % (nextId + 4)) - 2 : static_cast<int>(random() % 8);
    const int b = k == 3 ? static_cast<int>(random() % 7) : static_cast<int>(random() % (nextId + 4)) - 2;
    // The key's parameter as an integer, a whole float, or null now and then.
    const unsigned type = random() % 8;
    bool null = false;
    if (type == 0) {
      q.ParamByName("a")->SetAsFloat(a);
    } else if (type == 1) {
      q.ParamByName("a")->Clear();
      null = true;
    } else {
      q.ParamByName("a")->SetAsInteger(a);
    }
    if (q.Params().Count() > 1) q.ParamByName("b")->SetAsInteger(b);
    const std::vector<std::string> expected =
        Expected([&](int id, const TRow& row) { return !null && shapes[k].Holds(id, row, a, b); });
    const std::vector<std::string> shown = Shown(q);
    if (step % 4 == 0) {
      ASSERT_EQ(Fresh(q), shown) << where << ": fresh " << shapes[k].Text;
    }
    ASSERT_EQ(ById(shown), expected) << where << ": " << shapes[k].Text << " with " << a << ", " << b;
  }
}

// Prepared lookups whose results are refilled run after run (a SELECT *,
// columns repeated under names made unique, a computed column, an alias),
// between inserts, deletes and updates of both sessions, index changes,
// columns added by the other session and prepares made again, with key
// parameters of the field's own type, a wider or a fractional type, a text
// or null. Every run shows the columns and rows a fresh query shows, and the
// rows the model holds. VX_PREPARED_LOOKUPS_SEED and _STEPS replay or
// lengthen a run (scripts/fuzz keyed-reruns).
TEST_F(KeyedRerunTest, RefilledResultsBetweenChangesAndSchemaChangesShowWhatAFreshQueryShows) {
  const unsigned seed = EnvNumber("VX_PREPARED_LOOKUPS_SEED", 20261218);
  const int steps = static_cast<int>(EnvNumber("VX_PREPARED_LOOKUPS_STEPS", 150));
  std::mt19937 random(seed);
  struct TShape {
    const char* Text;
    std::function<bool(int Id, const TRow& Row, Int64 A, int B)> Holds;
  };
  const std::vector<TShape> shapes = {
      {"SELECT * FROM T WHERE id = :a", [](int id, const TRow&, Int64 a, int) { return id == a; }},
      {"SELECT s, f, s, id FROM T WHERE id = :a", [](int id, const TRow&, Int64 a, int) { return id == a; }},
      {"SELECT id AS k, f + 1 AS e, g, id FROM T WHERE f = :a", [](int, const TRow& r, Int64 a, int) {
         return r.F == a;
       }},
      {"SELECT * FROM T WHERE g = :a AND id >= :b", [](int id, const TRow& r, Int64 a, int b) {
         return r.G == a && id >= b;
       }},
      // A join: its sides are operators of their own, rebound to their
      // copies after every run. The count is of the rows of T here.
      {"SELECT A.id, U.f + 1 AS e, U.id FROM T A, T U WHERE A.id = :a AND U.id = A.id",
       [](int id, const TRow&, Int64 a, int) { return id == a; }},
  };
  // Every column by its name, then the rows with every value, then the
  // count; or the error.
  const auto showAll = [](TZDRQuery& Query) {
    std::vector<std::string> out;
    try {
      Query.Open();
      std::string names;
      for (Integer i = 0; i < Query.FieldCount(); ++i) names += Query.Fields()[i]->FieldName() + ";";
      out.push_back(names);
      std::vector<std::string> rows;
      for (Query.First(); !Query.Eof(); Query.Next()) {
        std::string row;
        for (Integer i = 0; i < Query.FieldCount(); ++i)
          row += (Query.Fields()[i]->IsNull() ? std::string("null") : Query.Fields()[i]->AsString()) + " ";
        rows.push_back(row);
      }
      std::sort(rows.begin(), rows.end());
      out.insert(out.end(), rows.begin(), rows.end());
      out.push_back("count " + std::to_string(Query.RecordCount()));
      Query.Close();
    } catch (const std::exception& e) {
      if (Query.Active()) Query.Close();
      out.push_back(std::string("error ") + e.what());
    }
    return out;
  };
  const auto freshAll = [&](TZDRQuery& Query) {
    TZDRQuery fresh(nullptr);
    CopyTextAndParams(Query, fresh);
    return showAll(fresh);
  };
  std::vector<TZDRQuery*> queries;
  for (const TShape& shape : shapes) {
    queries.push_back(&NewQuery(shape.Text));
    queries.back()->Prepare();
  }
  OtherSession other(Name(), Path());
  bool indexOnF = true;
  int addedColumns = 0;
  int nextId = 120;
  const auto anyId = [&] {
    if (Model.empty()) return 0;
    auto it = Model.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(random() % Model.size()));
    return it->first;
  };
  // Every change of a table's structure opens it alone: the queries let it
  // go first, and half of the time are prepared again at once.
  const auto restructure = [&](const std::string& Statement) {
    for (TZDRQuery* each : queries) each->UnPrepare();
    other.NewQuery(Statement).ExecSQL();
    if (random() % 2 == 0)
      for (TZDRQuery* each : queries) each->Prepare();
  };
  for (int step = 0; step < steps; ++step) {
    const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
    switch (random() % 14) {
      case 0:
        Insert(*this, nextId++, static_cast<int>(random() % 6));
        break;
      case 1:
        Insert(other, nextId++, static_cast<int>(random() % 6));
        break;
      case 2:
      case 3: {
        const int id = anyId();
        (random() % 2 == 0 ? NewQuery("DELETE FROM T WHERE id = " + std::to_string(id))
                           : other.NewQuery("DELETE FROM T WHERE id = " + std::to_string(id)))
            .ExecSQL();
        Model.erase(id);
        break;
      }
      case 4:
      case 5: {
        const int id = anyId();
        if (Model.count(id) == 0) break;
        const int f = static_cast<int>(random() % 6);
        const std::string text = "UPDATE T SET f = " + std::to_string(f) + " WHERE id = " + std::to_string(id);
        (random() % 2 == 0 ? NewQuery(text) : other.NewQuery(text)).ExecSQL();
        Model[id].F = f;
        break;
      }
      case 6:
        restructure(indexOnF ? "DROP INDEX T.ByF" : "CREATE INDEX ByF ON T (f)");
        indexOnF = !indexOnF;
        break;
      case 7:
        // A column the SELECT * shapes then show, null in every row.
        if (addedColumns < 3) restructure("ALTER TABLE T ADD (c" + std::to_string(addedColumns++) + " INTEGER)");
        break;
      case 8:
        queries[random() % queries.size()]->UnPrepare();
        break;
      default:
        break;
    }
    const size_t k = random() % shapes.size();
    TZDRQuery& q = *queries[k];
    Int64 a = k < 2 ? static_cast<Int64>(random() % (nextId + 4)) - 2 : static_cast<Int64>(random() % 8);
    const int b = static_cast<int>(random() % (nextId + 4)) - 2;
    bool null = false;
    switch (random() % 8) {
      case 0:
        q.ParamByName("a")->SetAsFloat(static_cast<Double>(a));
        break;
      case 1:
        q.ParamByName("a")->SetAsLargeInt(a);
        break;
      case 2:
        // Beyond the field's type: no row holds it.
        a += Int64(1) << 33;
        q.ParamByName("a")->SetAsLargeInt(a);
        break;
      case 3:
        q.ParamByName("a")->SetAsSmallInt(static_cast<Integer>(a));
        break;
      case 4:
        q.ParamByName("a")->Clear();
        null = true;
        break;
      default:
        q.ParamByName("a")->SetAsInteger(static_cast<Integer>(a));
        break;
    }
    if (q.Params().Count() > 1) q.ParamByName("b")->SetAsInteger(b);
    const std::vector<std::string> shown = showAll(q);
    ASSERT_EQ(freshAll(q), shown) << where << ": " << shapes[k].Text << " with " << a << ", " << b;
    size_t expected = 0;
    for (const auto& [id, row] : Model)
      if (!null && shapes[k].Holds(id, row, a, b)) ++expected;
    ASSERT_EQ(shown.back(), "count " + std::to_string(expected)) << where << ": " << shapes[k].Text;
  }
}

// A table with a column of every kind a result copies: the integer types
// (an auto-increment one, which a result holds as a plain integer), floats,
// currency, dates and times, a logical, fixed and varying texts of both
// widths, byte strings, memos of both widths and a BLOB.
class CopiedColumnsRerunTest : public QueryTest {
protected:
  void SetUp() override {
    QueryTest::SetUp();
    NewQuery("CREATE TABLE E (id INTEGER, n AUTOINC, si SMALLINT, li LARGEINT, w WORD, sh SHORTINT, b BYTE, "
             "c CARDINAL, f FLOAT, sg SINGLE, cu CURRENCY, d DATE, t TIME, dt DATETIME, l BOOLEAN, ch CHAR(5), "
             "vs VARCHAR(12), wc WIDECHAR(4), ws WIDESTRING(12), by BYTES(4), vb VARBYTES(6), m MEMO, "
             "wm WIDEMEMO, bl BLOB, PRIMARY KEY (id))")
        .ExecSQL();
    NewQuery("CREATE INDEX BySi ON E (si)").ExecSQL();
  }

  // The columns every row is written with, and how a random value of each
  // is set. No parameter casts to the byte strings, which stay null.
  struct TColumn {
    const char* Name;
    std::function<void(TParam&, std::mt19937&)> Set;
  };
  static std::string Text(std::mt19937& Random, size_t Length) {
    std::string text;
    for (size_t i = 0; i < Length; ++i) text += static_cast<char>('a' + Random() % 26);
    return text;
  }
  // Empty, short, as long as the field or longer (cut), or long memos.
  static size_t Length(std::mt19937& Random, size_t Size) {
    switch (Random() % 4) {
      case 0: return 0;
      case 1: return Size;
      case 2: return Size + 3;
      default: return Random() % (Size + 1);
    }
  }
  static std::vector<TColumn> Columns() {
    const auto text = [](size_t Size) {
      return [Size](TParam& P, std::mt19937& R) { P.SetAsString(Text(R, Length(R, Size))); };
    };
    const auto wide = [](size_t Size) {
      return [Size](TParam& P, std::mt19937& R) {
        WideString w = AnsiToWide(Text(R, Length(R, Size)));
        if (!w.empty() && R() % 2 == 0) w[0] = u'\u0416';
        P.SetAsWideString(w);
      };
    };
    const auto memo = [](TParam& P, std::mt19937& R) {
      const size_t sizes[] = {0, 1, 40, 1500, 9000};
      P.SetAsMemo(Text(R, sizes[R() % 5]));
    };
    return {
        {"si", [](TParam& P, std::mt19937& R) { P.SetAsSmallInt(static_cast<Integer>(R() % 5) - 2); }},
        {"li", [](TParam& P, std::mt19937& R) { P.SetAsLargeInt((Int64(R()) << 20) - (Int64(1) << 40)); }},
        {"w", [](TParam& P, std::mt19937& R) { P.SetAsWord(static_cast<Integer>(R() % 65536)); }},
        {"sh", [](TParam& P, std::mt19937& R) { P.SetAsInteger(static_cast<Integer>(R() % 256) - 128); }},
        {"b", [](TParam& P, std::mt19937& R) { P.SetAsInteger(static_cast<Integer>(R() % 256)); }},
        {"c", [](TParam& P, std::mt19937& R) { P.SetAsLargeInt(static_cast<Int64>(R())); }},
        {"f", [](TParam& P, std::mt19937& R) { P.SetAsFloat(static_cast<Double>(R() % 100000) / 7.0 - 500); }},
        {"sg", [](TParam& P, std::mt19937& R) { P.SetAsFloat(static_cast<Double>(R() % 1000) / 4.0); }},
        {"cu", [](TParam& P, std::mt19937& R) { P.SetAsCurrency(Currency::FromScaled(static_cast<Int64>(R() % 1000000) * 100)); }},
        {"d", [](TParam& P, std::mt19937& R) { P.SetAsDate(40000.0 + R() % 20000); }},
        {"t", [](TParam& P, std::mt19937& R) { P.SetAsTime(static_cast<Double>(R() % 86400) / 86400.0); }},
        {"dt", [](TParam& P, std::mt19937& R) { P.SetAsDateTime(40000.0 + static_cast<Double>(R() % 2000000) / 100.0); }},
        {"l", [](TParam& P, std::mt19937& R) { P.SetAsBoolean(R() % 2 == 0); }},
        {"ch", text(5)},
        {"vs", text(12)},
        {"wc", wide(4)},
        {"ws", wide(12)},
        {"m", memo},
        {"wm", [](TParam& P, std::mt19937& R) {
           const size_t sizes[] = {0, 1, 40, 1500, 9000};
           P.SetAsWideString(AnsiToWide(Text(R, sizes[R() % 5])));
         }},
        {"bl", [](TParam& P, std::mt19937& R) {
           std::string bytes = Text(R, R() % 3 == 0 ? 0 : R() % 3000);
           if (!bytes.empty()) bytes[bytes.size() / 2] = '\0';
           P.SetAsBlob(bytes);
         }},
    };
  }

  // Writes row Id with random values, about one in four null.
  template <class TSession>
  void Write(TSession& Session, int Id, bool Update, std::mt19937& Random) {
    const std::vector<TColumn> columns = Columns();
    std::string text;
    if (Update) {
      text = "UPDATE E SET ";
      for (size_t i = 0; i < columns.size(); ++i)
        text += std::string(i > 0 ? ", " : "") + columns[i].Name + " = :" + columns[i].Name;
      text += " WHERE id = " + std::to_string(Id);
    } else {
      std::string names = "id", values = std::to_string(Id);
      for (const TColumn& c : columns) {
        names += std::string(", ") + c.Name;
        values += std::string(", :") + c.Name;
      }
      text = "INSERT INTO E (" + names + ") VALUES (" + values + ")";
    }
    TZDRQuery& q = Session.NewQuery(text);
    for (const TColumn& c : columns) {
      TParam& p = *q.ParamByName(c.Name);
      if (Random() % 4 == 0) {
        c.Set(p, Random);
        p.Clear();
      } else {
        c.Set(p, Random);
      }
    }
    q.ExecSQL();
  }

  // Every field of a dataset's current row, by name: "null" or its text.
  static std::map<std::string, std::string> RowOf(TDataSet& DataSet) {
    std::map<std::string, std::string> row;
    for (Integer i = 0; i < DataSet.FieldCount(); ++i) {
      TField& field = *DataSet.Fields()[i];
      row[AnsiUpperCase(field.FieldName())] =
          field.IsNull() ? std::string("null") : std::string("'") + UTF8Encode(field.AsWideString()) + "'";
    }
    return row;
  }

  // The table's rows read straight through a table component, by id.
  std::map<int, std::map<std::string, std::string>> Stored() {
    std::map<int, std::map<std::string, std::string>> rows;
    TZDRTable table(nullptr);
    table.SetDatabaseName(Name());
    table.SetTableName(u"E");
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) rows[table.FieldByName("id")->AsInteger()] = RowOf(table);
    table.Close();
    return rows;
  }
};

// Prepared lookups run again and again (every column, some columns twice
// under names made unique, the memos and BLOB alone, a key that repeats, a
// range) between inserts and updates with nulls, empty, cut and long values,
// deletes by both sessions, and columns added by the other session. Every
// run's columns carry the table's data types and every row the values the
// table itself shows. VX_COPIED_COLUMNS_SEED and _STEPS replay or lengthen a
// run (scripts/fuzz keyed-reruns).
TEST_F(CopiedColumnsRerunTest, EveryColumnTypeCopiedIntoARefilledResultShowsWhatTheTableHolds) {
  const unsigned seed = EnvNumber("VX_COPIED_COLUMNS_SEED", 20261218);
  const int steps = static_cast<int>(EnvNumber("VX_COPIED_COLUMNS_STEPS", 50));
  std::mt19937 random(seed);
  std::set<int> ids;
  for (int id = 0; id < 20; ++id) {
    Write(*this, id, false, random);
    ids.insert(id);
  }
  struct TShape {
    const char* Text;
    std::vector<std::string> Columns;  // empty: every column of the table
    std::function<bool(int Id, const std::map<std::string, std::string>& Row, int A, int B)> Holds;
  };
  const std::vector<TShape> shapes = {
      {"SELECT * FROM E WHERE id = :a", {}, [](int id, const auto&, int a, int) { return id == a; }},
      {"SELECT ws, m, id, ch, ws, cu, ch FROM E WHERE id = :a",
       {"WS", "M", "ID", "CH", "E_WS", "CU", "E_CH"},
       [](int id, const auto&, int a, int) { return id == a; }},
      {"SELECT * FROM E WHERE si = :a", {}, [](int, const auto& row, int a, int) {
         return row.at("SI") == "'" + std::to_string(a) + "'";
       }},
      {"SELECT id, wm, bl, vb, wc FROM E WHERE id >= :a AND id < :b", {"ID", "WM", "BL", "VB", "WC"},
       [](int id, const auto&, int a, int b) { return id >= a && id < b; }},
  };
  std::vector<TZDRQuery*> queries;
  for (const TShape& shape : shapes) {
    queries.push_back(&NewQuery(shape.Text));
    queries.back()->Prepare();
  }
  OtherSession other(Name(), Path());
  int nextId = 20, added = 0;
  const auto anyId = [&] {
    auto it = ids.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(random() % std::max<size_t>(ids.size(), 1)));
    return ids.empty() ? 0 : *it;
  };
  for (int step = 0; step < steps; ++step) {
    const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
    const unsigned op = random() % 9;
    switch (op) {
      case 0:
        Write(*this, nextId, false, random);
        ids.insert(nextId++);
        break;
      case 1:
        Write(other, nextId, false, random);
        ids.insert(nextId++);
        break;
      case 2:
      case 3:
        if (!ids.empty()) Write(*this, anyId(), true, random);
        break;
      case 4:
        if (!ids.empty()) {
          const int id = anyId();
          other.NewQuery("DELETE FROM E WHERE id = " + std::to_string(id)).ExecSQL();
          ids.erase(id);
        }
        break;
      case 5:
        if (!ids.empty()) Write(other, anyId(), true, random);
        break;
      case 6:
        // A column that moves the ones after the key in the stored row's
        // layout; the SELECT * shapes show it.
        if (added < 2) {
          for (TZDRQuery* each : queries) each->UnPrepare();
          other.NewQuery("ALTER TABLE E ADD (x" + std::to_string(added++) + " WIDESTRING(6))").ExecSQL();
          if (random() % 2 == 0)
            for (TZDRQuery* each : queries) each->Prepare();
        }
        break;
      default:
        break;
    }
    const size_t k = random() % shapes.size();
    TZDRQuery& q = *queries[k];
    const int a = k == 2 ? static_cast<int>(random() % 5) - 2 : static_cast<int>(random() % (nextId + 2)) - 1;
    const int b = a + static_cast<int>(random() % 6);
    q.ParamByName("a")->SetAsInteger(a);
    if (q.Params().Count() > 1) q.ParamByName("b")->SetAsInteger(b);
    const auto stored = Stored();
    std::vector<std::string> expected, shown;
    for (const auto& [id, row] : stored) {
      if (!shapes[k].Holds(id, row, a, b)) continue;
      std::string text;
      if (shapes[k].Columns.empty()) {
        for (const auto& [name, value] : row) text += name + "=" + value + " ";
      } else {
        for (const std::string& name : shapes[k].Columns) {
          const bool renamed = name.rfind("E_", 0) == 0;
          text += name + "=" + row.at(renamed ? name.substr(2) : name) + " ";
        }
      }
      expected.push_back(text);
    }
    q.Open();
    // The result's columns have the table's data types (a plain integer for
    // the auto-increment column).
    TZDRTable table(nullptr);
    table.SetDatabaseName(Name());
    table.SetTableName(u"E");
    table.Open();
    for (Integer i = 0; i < q.FieldCount(); ++i) {
      TField& field = *q.Fields()[i];
      std::string name = AnsiUpperCase(field.FieldName());
      if (name.rfind("E_", 0) == 0) name = name.substr(2);
      const TFieldType type = table.FieldByName(name)->DataType();
      ASSERT_EQ(field.DataType(), type == ftAutoInc ? ftInteger : type) << where << ": " << name;
    }
    table.Close();
    for (q.First(); !q.Eof(); q.Next()) {
      std::string text;
      if (shapes[k].Columns.empty()) {
        for (const auto& [name, value] : RowOf(q)) text += name + "=" + value + " ";
      } else {
        for (Integer i = 0; i < q.FieldCount(); ++i) {
          TField& field = *q.Fields()[i];
          text += AnsiUpperCase(field.FieldName()) + "=" +
                  (field.IsNull() ? std::string("null") : "'" + UTF8Encode(field.AsWideString()) + "'") + " ";
        }
      }
      shown.push_back(text);
    }
    q.Close();
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(shown, expected) << where << ": " << shapes[k].Text << " with " << a << ", " << b;
  }
}

}  // namespace
