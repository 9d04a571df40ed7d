// Prepared lookups by a key of an index: an equality on the primary key, on
// an index whose keys repeat, and ranges, run again and again with new
// values while the rows change, each run against a model of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "platform/db/Fields.h"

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
