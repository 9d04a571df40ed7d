// Prepared searches through indexes of every key type the engine keeps (the
// primary key, integers, a descending 64-bit integer, a small integer with a
// date behind it, a time stamp, texts, a descending case-insensitive wide
// text), by =, <, <=, >, >=, BETWEEN, IN and IS [NOT] NULL, one to three
// conditions, some ORed, some ordered; run again and again with new parameter
// values (null, beyond the column's range, a text longer than its column)
// between inserts, updates and deletes of this session and another, each run
// answered by SQLite as well.
//
// Only comparisons both engines read alike are made: no "<>" or NOT (a
// comparison meeting a null is False in the engine), texts of lower-case
// letters (the engine's collation and SQLite's byte order agree there),
// dates as day numbers and time stamps at quarter days in SQLite.
//
// VX_KEYED_SEARCH_SEED replays a seed, VX_KEYED_SEARCH_STEPS sets the steps.
#include <random>

#include "tests/engine/components/query/SelectTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace select_test {
namespace {

// A column, how its values are made, set as parameters and written for SQLite.
enum class TKeyedKind { Integer, Large, Small, Date, Stamp, Text, Wide };

struct TKeyedColumn {
  const char* Name;
  TKeyedKind Kind;
  bool Nullable;
};

const TKeyedColumn KeyedColumns[] = {
    {"id", TKeyedKind::Integer, false}, {"a", TKeyedKind::Integer, true}, {"b", TKeyedKind::Large, true},
    {"c", TKeyedKind::Small, true},     {"d", TKeyedKind::Date, true},    {"t", TKeyedKind::Stamp, true},
    {"s", TKeyedKind::Text, true},      {"w", TKeyedKind::Wide, true},
};

// A value: null, a number (a day number for dates, days for time stamps),
// or a text.
struct TKeyedValue {
  bool Null = true;
  double Number = 0;
  std::string Text;

  std::string SQLite() const {
    if (Null) return "NULL";
    if (!Text.empty()) return "'" + Text + "'";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, Number == static_cast<Int64>(Number) ? "%.0f" : "%.2f", Number);
    return buffer;
  }
};

class KeyedSearchOracleTest : public SelectTest {
protected:
  explicit KeyedSearchOracleTest() : Random(EnvNumber("VX_KEYED_SEARCH_SEED", 20261218)) {}

  int Pick(int n) { return static_cast<int>(Random() % static_cast<unsigned>(n)); }
  bool Chance(int Percent) { return Pick(100) < Percent; }

  // A value of the column's kind, now and then one no stored value can be.
  TKeyedValue ValueOf(TKeyedKind Kind, bool Stored) {
    TKeyedValue v;
    v.Null = false;
    static const Int64 large[] = {-(Int64(1) << 40), -3, 0, 7, Int64(1) << 33, (Int64(1) << 40) + 1};
    switch (Kind) {
      case TKeyedKind::Integer: v.Number = Pick(70) - 5; break;
      case TKeyedKind::Large: v.Number = static_cast<double>(Chance(50) ? large[Pick(6)] : Pick(9) - 2); break;
      case TKeyedKind::Small: v.Number = !Stored && Chance(10) ? 40000 : Pick(14) - 3; break;
      case TKeyedKind::Date: v.Number = 45000 + Pick(12); break;
      case TKeyedKind::Stamp: v.Number = 45000 + Pick(6) + Pick(4) * 0.25; break;
      case TKeyedKind::Text:
      case TKeyedKind::Wide: {
        const int length = !Stored && Chance(10) ? 5 : 1 + Pick(3);
        for (int i = 0; i < length; ++i) v.Text += static_cast<char>('a' + Pick(3));
        break;
      }
    }
    return v;
  }

  static void SetParam(TParam& Param, TKeyedKind Kind, const TKeyedValue& Value) {
    if (Value.Null) {
      Param.Clear();
      // A null of the column's type, so that the prepared plan meets a null
      // constant of the type it was made for.
      switch (Kind) {
        case TKeyedKind::Text: Param.SetDataType(ftString); break;
        case TKeyedKind::Wide: Param.SetDataType(ftWideString); break;
        case TKeyedKind::Large: Param.SetDataType(ftLargeint); break;
        case TKeyedKind::Date: Param.SetDataType(ftDate); break;
        case TKeyedKind::Stamp: Param.SetDataType(ftDateTime); break;
        default: Param.SetDataType(ftInteger); break;
      }
      return;
    }
    switch (Kind) {
      case TKeyedKind::Integer:
      case TKeyedKind::Small: Param.SetAsInteger(static_cast<Integer>(Value.Number)); break;
      case TKeyedKind::Large: Param.SetAsLargeInt(static_cast<Int64>(Value.Number)); break;
      case TKeyedKind::Date: Param.SetAsDate(Value.Number); break;
      case TKeyedKind::Stamp: Param.SetAsDateTime(Value.Number); break;
      case TKeyedKind::Text: Param.SetAsString(Value.Text); break;
      case TKeyedKind::Wide: Param.SetAsWideString(AnsiToWide(Value.Text)); break;
    }
  }

  // One prepared search: its engine text with parameters, and per parameter
  // the column kind it compares with; the SQLite text is written per run.
  struct TSearch {
    std::string Where;  // with ":pN" for the parameters
    std::string Order;
    std::vector<TKeyedKind> Params;
    TZDRQuery* Query = nullptr;
  };

  std::string Param(TSearch& Search, TKeyedKind Kind) {
    Search.Params.push_back(Kind);
    return ":p" + std::to_string(Search.Params.size() - 1);
  }

  std::string Condition(TSearch& Search) {
    const TKeyedColumn& column = KeyedColumns[Pick(static_cast<int>(std::size(KeyedColumns)))];
    const std::string name = column.Name;
    switch (Pick(10)) {
      case 0: return name + " = " + Param(Search, column.Kind);
      case 1: return name + " < " + Param(Search, column.Kind);
      case 2: return name + " <= " + Param(Search, column.Kind);
      case 3: return name + " > " + Param(Search, column.Kind);
      case 4: return name + " >= " + Param(Search, column.Kind);
      case 5: {
        const std::string low = Param(Search, column.Kind);
        return name + " BETWEEN " + low + " AND " + Param(Search, column.Kind);
      }
      case 6: {
        const std::string first = Param(Search, column.Kind);
        return name + " IN (" + first + ", " + Param(Search, column.Kind) + ")";
      }
      case 7: return name + (Chance(50) ? " IS NULL" : " IS NOT NULL");
      default: {
        // A key and a bound on it: the scan's merged conditions.
        const std::string low = Param(Search, column.Kind);
        return name + " >= " + low + " AND " + name + " < " + Param(Search, column.Kind);
      }
    }
  }

  TSearch MakeSearch() {
    TSearch search;
    const int conditions = 1 + Pick(3);
    for (int i = 0; i < conditions; ++i) {
      if (i > 0) search.Where += Chance(20) ? " OR " : " AND ";
      search.Where += Condition(search);
    }
    static const char* orders[] = {"id", "id DESC", "b DESC, id", "c, d, id", "s, id"};
    search.Order = Chance(60) ? "id" : orders[Pick(5)];
    return search;
  }

  // The SQLite form of Where with Values in place of the parameters (from
  // the last one down, so that ":p1" is not taken for the start of ":p10").
  static std::string WithValues(std::string Where, const std::vector<TKeyedValue>& Values) {
    for (size_t i = Values.size(); i-- > 0;) {
      const std::string name = ":p" + std::to_string(i);
      for (size_t at = Where.find(name); at != std::string::npos; at = Where.find(name, at + 1))
        Where.replace(at, name.size(), Values[i].SQLite());
    }
    return Where;
  }

  // A row of the table, written by Session's prepared insert and in SQLite.
  template <class TSession>
  void InsertRow(TSession& Session, TZDRQuery*& Prepared, int Id) {
    if (Prepared == nullptr)
      Prepared = &Session.NewQuery("INSERT INTO K (id, a, b, c, d, t, s, w) VALUES (:id, :a, :b, :c, :d, :t, :s, :w)");
    TZDRQuery& insert = *Prepared;
    std::string values = std::to_string(Id);
    insert.ParamByName("id")->SetAsInteger(Id);
    for (size_t i = 1; i < std::size(KeyedColumns); ++i) {
      const TKeyedColumn& column = KeyedColumns[i];
      const TKeyedValue v = Chance(15) ? TKeyedValue() : ValueOf(column.Kind, true);
      SetParam(*insert.ParamByName(column.Name), column.Kind, v);
      values += ", " + v.SQLite();
    }
    insert.ExecSQL();
    Oracle.Exec("INSERT INTO K VALUES (" + values + ")");
    Ids.push_back(Id);
  }

  std::mt19937 Random;
  std::vector<int> Ids;  // of the rows there now
};

TEST_F(KeyedSearchOracleTest, PreparedSearchesBetweenChangesAnswerAsSQLite) {
  const unsigned seed = EnvNumber("VX_KEYED_SEARCH_SEED", 20261218);
  const int steps = static_cast<int>(EnvNumber("VX_KEYED_SEARCH_STEPS", 400));
  SCOPED_TRACE("VX_KEYED_SEARCH_SEED=" + std::to_string(seed));
  const std::string columns =
      "id INTEGER, a INTEGER, b LARGEINT, c SMALLINT, d DATE, t TIMESTAMP, s VARCHAR(4), w WIDESTRING(4)";
  NewQuery("CREATE TABLE K (" + columns + ", PRIMARY KEY (id))").ExecSQL();
  Oracle.Exec("CREATE TABLE K (id INTEGER, a INTEGER, b INTEGER, c INTEGER, d INTEGER, t REAL, s TEXT, w TEXT, "
              "PRIMARY KEY (id))");
  for (const char* index : {"CREATE INDEX ByA ON K (a)", "CREATE INDEX ByB ON K (b DESC)",
                            "CREATE INDEX ByCD ON K (c, d)", "CREATE INDEX ByT ON K (t)", "CREATE INDEX ByS ON K (s)",
                            "CREATE INDEX ByW ON K (w DESC NOCASE)"})
    NewQuery(index).ExecSQL();
  Db->StartTransaction();
  int nextId = 0;
  TZDRQuery* insertHere = nullptr;
  for (; nextId < 300; ++nextId) InsertRow(*this, insertHere, nextId);
  Db->Commit(false);

  std::vector<TSearch> searches;
  for (int i = 0; i < 14; ++i) {
    searches.push_back(MakeSearch());
    TSearch& search = searches.back();
    search.Query = &NewQuery("SELECT id FROM K WHERE " + search.Where + " ORDER BY " + search.Order);
    search.Query->Prepare();
  }
  OtherSession other(Name(), Path());
  TZDRQuery* insertThere = nullptr;
  for (int step = 0; step < steps; ++step) {
    const int action = Pick(10);
    const std::string where = "step " + std::to_string(step);
    if (action == 0) {
      if (Chance(30))
        InsertRow(other, insertThere, nextId++);
      else
        InsertRow(*this, insertHere, nextId++);
    } else if (action == 1 && !Ids.empty()) {
      const size_t at = static_cast<size_t>(Pick(static_cast<int>(Ids.size())));
      const std::string text = "DELETE FROM K WHERE id = " + std::to_string(Ids[at]);
      if (Chance(30))
        other.NewQuery(text).ExecSQL();
      else
        NewQuery(text).ExecSQL();
      Oracle.Exec(text);
      Ids.erase(Ids.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (action == 2 && !Ids.empty()) {
      // A key moves: the row leaves its place in an index for another.
      const TKeyedColumn& column = KeyedColumns[1 + Pick(static_cast<int>(std::size(KeyedColumns)) - 1)];
      const int id = Ids[static_cast<size_t>(Pick(static_cast<int>(Ids.size())))];
      const TKeyedValue v = Chance(15) ? TKeyedValue() : ValueOf(column.Kind, true);
      TZDRQuery& update = NewQuery(std::string("UPDATE K SET ") + column.Name + " = :v WHERE id = :id");
      SetParam(*update.ParamByName("v"), column.Kind, v);
      update.ParamByName("id")->SetAsInteger(id);
      update.ExecSQL();
      Oracle.Exec(std::string("UPDATE K SET ") + column.Name + " = " + v.SQLite() + " WHERE id = " +
                  std::to_string(id));
    } else {
      TSearch& search = searches[static_cast<size_t>(Pick(static_cast<int>(searches.size())))];
      std::vector<TKeyedValue> values;
      for (size_t i = 0; i < search.Params.size(); ++i) {
        values.push_back(Chance(8) ? TKeyedValue() : ValueOf(search.Params[i], false));
        SetParam(*search.Query->ParamByName("p" + std::to_string(i)), search.Params[i], values.back());
      }
      TRows engine;
      try {
        search.Query->Open();
        engine = Rows(*search.Query);
        search.Query->Close();
      } catch (const std::exception& e) {
        FAIL() << where << ": " << search.Where << " raised " << e.what();
      }
      const std::string sqlite = "SELECT id FROM K WHERE " + WithValues(search.Where, values) + " ORDER BY " + search.Order;
      ASSERT_EQ(engine, Oracle.Rows(sqlite)) << where << ": " << sqlite;
    }
  }
}

}  // namespace
}  // namespace select_test
