// Random INSERT, UPDATE and DELETE statements against a model of the table:
// after every statement the rows affected and the table's rows must be the
// model's. The conditions and values keep to what the engine and the model
// read alike, including the engine's own rules: a comparison that meets a
// null is false, a null plus a number is that number, and a null is IN a
// sub-query that gives a null. A sub-query in a condition reads the table
// as it was before the statement.
//
// VX_DML_MODEL_STEPS lengthens the run (scripts/fuzz), VX_DML_MODEL_SEED
// replays one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DataChangeTestSupport.h"
#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "tests/engine/components/ZDRTableTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

Integer ModelSteps() {
  return static_cast<Integer>(EnvNumber("VX_DML_MODEL_STEPS", 60));
}

Cardinal ModelSeed() {
  return static_cast<Cardinal>(EnvNumber("VX_DML_MODEL_SEED", 20261217));
}

struct TModelRow {
  std::optional<Integer> A;
  std::optional<std::string> B;
  Integer N = 0;
};

using TModel = std::map<Integer, TModelRow>;  // by id
using TCondition = std::function<bool(Integer Id, const TModelRow& Row)>;
using TChange = std::function<void(TModelRow& Row, const TModelRow& Before)>;

std::string RowText(Integer Id, const TModelRow& Row) {
  return std::to_string(Id) + ":" + (Row.A ? std::to_string(*Row.A) : "-") + "," + (Row.B ? *Row.B : "-") + "," +
         std::to_string(Row.N);
}

class DataChangeModelTest : public TableComponentTest {
protected:
  Integer Run(const std::string& Text) { return RunSQL(Name(), Text); }

  std::string Stored() {
    TZDRTable& table = NewTable(u"q");
    table.Open();
    TModel rows;
    for (table.First(); !table.Eof(); table.Next()) {
      TModelRow row;
      if (!table.FieldByName("a")->IsNull()) row.A = table.FieldByName("a")->AsInteger();
      if (!table.FieldByName("b")->IsNull()) row.B = table.FieldByName("b")->AsString();
      row.N = table.FieldByName("n")->AsInteger();
      rows[table.FieldByName("id")->AsInteger()] = row;
    }
    table.Close();
    Tables.clear();
    return Modelled(rows);
  }

  static std::string Modelled(const TModel& Model) {
    std::string text;
    for (const auto& [id, row] : Model) text += RowText(id, row) + " ";
    return text;
  }

  std::mt19937 Random{ModelSeed()};
  // The rows as they are before the statement being made.
  const TModel* Model = nullptr;
  Integer Pick(Integer Low, Integer High) { return std::uniform_int_distribution<Integer>(Low, High)(Random); }

  // A WHERE condition as text and as the model's test.
  std::pair<std::string, TCondition> Condition(Integer Depth = 0) {
    const Integer k = Pick(0, 12);
    const std::string s = "s" + std::to_string(Pick(0, 5));
    switch (Pick(0, Depth < 2 ? 9 : 6)) {
      case 0: return {"a = " + std::to_string(k), [k](Integer, const TModelRow& r) { return r.A && *r.A == k; }};
      case 1: return {"a > " + std::to_string(k), [k](Integer, const TModelRow& r) { return r.A && *r.A > k; }};
      case 2: return {"a < " + std::to_string(k), [k](Integer, const TModelRow& r) { return r.A && *r.A < k; }};
      case 3: return {"b = '" + s + "'", [s](Integer, const TModelRow& r) { return r.B && *r.B == s; }};
      case 4: return {"b IS NULL", [](Integer, const TModelRow& r) { return !r.B; }};
      case 5: return {"a IS NULL", [](Integer, const TModelRow& r) { return !r.A; }};
      case 6: {
        const Integer id = Pick(0, 40);
        return {"id = " + std::to_string(id), [id](Integer rowId, const TModelRow&) { return rowId == id; }};
      }
      case 7: {
        auto left = Condition(Depth + 1);
        auto right = Condition(Depth + 1);
        TCondition l = left.second, r = right.second;
        return {"(" + left.first + ") AND (" + right.first + ")",
                [l, r](Integer id, const TModelRow& row) { return l(id, row) && r(id, row); }};
      }
      case 8: {
        // The sub-query reads the table as it was before the statement; the
        // engine's IN finds a null among the sub-query's nulls.
        std::set<std::optional<Integer>> found;
        for (const auto& [id, row] : *Model)
          if (row.B && *row.B == s) found.insert(row.A);
        return {"a IN (SELECT a FROM q WHERE b = '" + s + "')",
                [found](Integer, const TModelRow& r) { return found.count(r.A) > 0; }};
      }
      default: {
        auto left = Condition(Depth + 1);
        auto right = Condition(Depth + 1);
        TCondition l = left.second, r = right.second;
        return {"(" + left.first + ") OR (" + right.first + ")",
                [l, r](Integer id, const TModelRow& row) { return l(id, row) || r(id, row); }};
      }
    }
  }

  // One assignment as text and as the model's change (reading the row as
  // it was before the statement).
  std::pair<std::string, TChange> Assignment(Integer Column) {
    const Integer k = Pick(-3, 9);
    const std::string s = "s" + std::to_string(Pick(0, 5));
    switch (Column) {
      case 0:
        switch (Pick(0, 2)) {
          case 0: return {"a = " + std::to_string(k), [k](TModelRow& r, const TModelRow&) { r.A = k; }};
          case 1: return {"a = NULL", [](TModelRow& r, const TModelRow&) { r.A.reset(); }};
          default:
            // A null plus a number is the number.
            return {"a = a " + std::string(k < 0 ? "- " : "+ ") + std::to_string(k < 0 ? -k : k),
                    [k](TModelRow& r, const TModelRow& old) { r.A = (old.A ? *old.A : 0) + k; }};
        }
      case 1:
        if (Pick(0, 2) == 0) return {"b = NULL", [](TModelRow& r, const TModelRow&) { r.B.reset(); }};
        return {"b = '" + s + "'", [s](TModelRow& r, const TModelRow&) { r.B = s; }};
      default:
        if (Pick(0, 1) == 0) return {"n = n + 1", [](TModelRow& r, const TModelRow& old) { r.N = old.N + 1; }};
        return {"n = " + std::to_string(k), [k](TModelRow& r, const TModelRow&) { r.N = k; }};
    }
  }
};

TEST_F(DataChangeModelTest, RandomChangesMatchTheModel) {
  Run("CREATE TABLE q (id AUTOINC, a INTEGER, b VARCHAR(8), n INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id));"
      "CREATE INDEX ByA ON q (a)");
  TModel model;
  Model = &model;
  Integer nextId = 0;
  const Integer steps = ModelSteps();
  for (Integer step = 0; step < steps; ++step) {
    std::string text;
    Integer expected = 0;
    const Integer kind = model.size() < 4 ? 0 : Pick(0, 5);
    if (kind <= 1) {
      TModelRow row;
      if (Pick(0, 6) == 0) {
        text = "INSERT INTO q";
      } else {
        if (Pick(0, 4) != 0) row.A = Pick(0, 12);
        if (Pick(0, 4) != 0) row.B = "s" + std::to_string(Pick(0, 5));
        if (Pick(0, 1) == 0) row.N = Pick(-5, 5);
        text = "INSERT INTO q (a, b, n) VALUES (" + (row.A ? std::to_string(*row.A) : "NULL") + ", " +
               (row.B ? "'" + *row.B + "'" : "NULL") + ", " + std::to_string(row.N) + ")";
      }
      model[nextId++] = row;
      expected = 1;
    } else if (kind <= 3) {
      std::vector<Integer> columns{0, 1, 2};
      std::shuffle(columns.begin(), columns.end(), Random);
      columns.resize(static_cast<size_t>(Pick(1, 3)));
      std::vector<TChange> changes;
      text = "UPDATE q SET ";
      for (size_t i = 0; i < columns.size(); ++i) {
        auto [assignment, change] = Assignment(columns[i]);
        text += (i == 0 ? "" : ", ") + assignment;
        changes.push_back(change);
      }
      TCondition where = [](Integer, const TModelRow&) { return true; };
      if (Pick(0, 4) != 0) {
        auto [condition, test] = Condition();
        text += " WHERE " + condition;
        where = test;
        // The index on a serves this order, so the rows are the table's own.
        if (Pick(0, 3) == 0) text += " ORDER BY a";
      }
      for (auto& [id, row] : model) {
        if (!where(id, row)) continue;
        const TModelRow before = row;
        for (const TChange& change : changes) change(row, before);
        ++expected;
      }
    } else {
      text = "DELETE FROM q";
      TCondition where = [](Integer, const TModelRow&) { return true; };
      if (Pick(0, 5) != 0) {
        auto [condition, test] = Condition();
        text += " WHERE " + condition;
        where = test;
      }
      for (auto it = model.begin(); it != model.end();) {
        if (where(it->first, it->second)) {
          it = model.erase(it);
          ++expected;
        } else {
          ++it;
        }
      }
    }
    SCOPED_TRACE("seed " + std::to_string(ModelSeed()) + ", step " + std::to_string(step) + ": " + text);
    Integer rows = -1;
    ASSERT_NO_THROW(rows = Run(text));
    ASSERT_EQ(rows, expected);
    ASSERT_EQ(Stored(), Modelled(model));
  }
}

}  // namespace
