// What the tests of queries over real tables share: tables made by SQL text
// in the engine and, with the same rows, in an SQLite database in memory,
// which serves as the independent oracle; and the rows of a query as text.
//
// Where the engine's dialect differs from SQLite's by design, the test writes
// the SQLite text so that it asks the engine's question (see the tests).
// Values are compared as text: "null", an integer, a text.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/values/ZDRVariant.h"
#include "engine/foundations/DataTypes.h"
#include "tests/engine/components/query/QueryTestSupport.h"

namespace select_test {

// A cell: an integer, a text, or null.
struct TCell {
  TCell() = default;
  TCell(long long V) : Int(V) {}
  TCell(int V) : Int(V) {}
  TCell(const char* V) : Text(V) {}
  TCell(std::string V) : Text(std::move(V)) {}
  std::optional<long long> Int;
  std::optional<std::string> Text;
  bool IsNull() const { return !Int && !Text; }
  std::string SQL() const {
    if (Int) return std::to_string(*Int);
    if (!Text) return "NULL";
    std::string s = "'";
    for (char c : *Text) s += c == '\'' ? std::string("''") : std::string(1, c);
    return s + "'";
  }
};
using TRow = std::vector<TCell>;
using TRows = std::vector<std::string>;

struct TColumnDef {
  std::string Name;
  // "INTEGER" or "VARCHAR(n)".
  std::string Type;
};

// The SQLite side.
class TOracle {
public:
  TOracle() { EXPECT_EQ(sqlite3_open(":memory:", &FDb), SQLITE_OK); }
  ~TOracle() { sqlite3_close(FDb); }
  TOracle(const TOracle&) = delete;
  TOracle& operator=(const TOracle&) = delete;

  void Exec(const std::string& SQL) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, SQL.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << "SQLite: " << (error ? error : "?") << "\n" << SQL;
      sqlite3_free(error);
    }
  }

  TRows Rows(const std::string& SQL) {
    TRows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb, SQL.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "SQLite: " << sqlite3_errmsg(FDb) << "\n" << SQL;
      return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) row += "|";
        if (sqlite3_column_type(statement, i) == SQLITE_NULL)
          row += "null";
        else
          row += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

private:
  sqlite3* FDb = nullptr;
};

inline TRows Sorted(TRows Rows) {
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// The seed of a randomized test: the environment's variable, else the
// test's own.
inline unsigned SeedFrom(const char* Variable, unsigned Default) {
  if (const char* s = std::getenv(Variable)) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  return Default;
}
inline int SizeFrom(const char* Variable, int Default) {
  if (const char* s = std::getenv(Variable)) return std::atoi(s);
  return Default;
}

class SelectTest : public QueryTest {
protected:
  // The table in both databases, its rows written through the table
  // component in the engine.
  void MakeTable(const std::string& Table, const std::vector<TColumnDef>& Columns, const std::vector<TRow>& Rows,
                 const std::string& PrimaryKey = {}) {
    std::string columns;
    for (const TColumnDef& c : Columns) columns += (columns.empty() ? "" : ", ") + c.Name + " " + c.Type;
    const std::string key = PrimaryKey.empty() ? std::string() : ", PRIMARY KEY (" + PrimaryKey + ")";
    NewQuery("CREATE TABLE " + Table + " (" + columns + key + ")").ExecSQL();
    Oracle.Exec("CREATE TABLE " + Table + " (" + columns + key + ")");
    TZDRTable& t = NewTable(AnsiToWide(Table));
    t.Open();
    // One transaction writes the rows with one flush instead of one a row.
    Db->StartTransaction();
    for (const TRow& row : Rows) {
      t.Append();
      std::string values;
      for (size_t i = 0; i < row.size(); ++i) {
        const TCell& c = row[i];
        TZDRVariant v;
        if (c.Int)
          v.SetAsInt64(*c.Int);
        else if (c.Text)
          v.SetAsString(*c.Text);
        else
          v.SetNull(dtInteger);
        t.SetFieldVariant(v, static_cast<Integer>(i), false);
        values += (i ? ", " : "") + c.SQL();
      }
      t.Post();
      Oracle.Exec("INSERT INTO " + Table + " VALUES (" + values + ")");
    }
    Db->Commit(false);
    t.Close();
  }

  // Every row of an open dataset from its first, fields joined by "|".
  static TRows Rows(TZDRDataSet& DataSet) {
    TRows rows;
    TZDRVariant v;
    const Integer n = DataSet.AdvFieldDefs().GetCount();
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      std::string row;
      for (Integer i = 0; i < n; ++i) {
        DataSet.GetFieldVariant(v, i, true, false);
        if (i > 0) row += "|";
        row += v.IsNull() ? std::string("null") : WideToAnsi(v.GetAsWideString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The rows of the engine's query.
  TRows EngineRows(const std::string& SQL) {
    TZDRQuery& query = NewQuery(SQL);
    query.Open();
    TRows rows = Rows(query);
    query.Close();
    return rows;
  }

  // The engine's rows against SQLite's (SQLiteSQL when the dialects
  // differ), in order when Ordered.
  void ExpectSameRows(const std::string& SQL, bool Ordered, const std::string& SQLiteSQL = {}) {
    TRows engine;
    try {
      engine = EngineRows(SQL);
    } catch (const std::exception& e) {
      ADD_FAILURE() << SQL << "\nraised " << e.what();
      return;
    }
    TRows oracle = Oracle.Rows(SQLiteSQL.empty() ? SQL : SQLiteSQL);
    if (Ordered) {
      EXPECT_EQ(engine, oracle) << SQL;
    }
    else
      EXPECT_EQ(Sorted(engine), Sorted(oracle)) << SQL;
  }

  TOracle Oracle;
};

}  // namespace select_test
