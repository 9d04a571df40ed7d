// A randomized test of the query component and its processor against a
// model: random scripts of table, column and index statements (some of
// which fail)
// run, are prepared, replayed with new parameter values and opened, while
// another query changes the tables behind them. The model knows the tables,
// their columns and indexes, which statement of a script fails, whether the
// query is prepared, whether its parsed statements are kept for a replay
// (and so what default the replayed CREATE TABLE gives), and the rows
// affected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/statements/SQLProcessor.h"
#include "platform/db/FieldDefs.h"

namespace {

// VX_QUERY_FUZZ_STEPS lengthens the runs (scripts/fuzz), VX_QUERY_FUZZ_SEED
// replays one.
Integer FuzzSteps() {
  if (const char* s = std::getenv("VX_QUERY_FUZZ_STEPS")) return std::atoi(s);
  return 250;
}

Cardinal FuzzSeed() {
  if (const char* s = std::getenv("VX_QUERY_FUZZ_SEED")) return static_cast<Cardinal>(std::strtoul(s, nullptr, 10));
  return 20250312;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

struct TTableModel {
  std::string Name;
  // Column names in order, upper case.
  std::vector<std::string> Columns;
  std::set<std::string> Indexes;
  // The default of the first column; empty when it has none.
  std::optional<Integer> Default;
};

using TTables = std::map<std::string, TTableModel>;

// One statement of a script: its text and what it does to the model, or that
// it fails there (the statements before it stay done, those after it never
// run).
struct TStatement {
  std::string Text;
  // The default comes from the parameter :v at parse time.
  bool UsesParam = false;
  // An ALTER TABLE that adds, drops or modifies a column.
  bool ChangesColumns = false;
  // Applies the statement to Tables; false when the statement fails.
  std::function<bool(TTables& Tables, Integer ParamValue)> Apply;
};

class QueryModelTest : public QueryTest {
protected:
  std::mt19937 Random{FuzzSeed()};
  Integer Below(Integer n) { return static_cast<Integer>(Random() % static_cast<Cardinal>(n)); }
  bool OneIn(Integer n) { return Below(n) == 0; }

  std::string TableName() { return "T" + std::to_string(Below(4)); }
  std::string IndexName() { return "I" + std::to_string(Below(3)); }
  // Mostly a table the model holds now, so that column changes find one.
  std::string ExistingTableName() {
    if (Model.empty() || OneIn(4)) return TableName();
    auto chosen = Model.begin();
    std::advance(chosen, Below(static_cast<Integer>(Model.size())));
    return chosen->second.Name;
  }

  TStatement RandomStatement() {
    TStatement s;
    const Integer kind = Below(11);
    const std::string table = kind >= 7 && kind <= 9 ? ExistingTableName() : TableName();
    const std::string key = Upper(table);
    switch (kind) {
      case 0:
      case 1: {
        const bool param = OneIn(2);
        const Integer fixed = Below(100);
        const bool badType = OneIn(10);
        s.UsesParam = param;
        s.Text = "CREATE TABLE " + table + " (a INTEGER DEFAULT " + (param ? std::string(":v") : std::to_string(fixed)) +
                 ", b " + (badType ? "NOSUCHTYPE" : "WIDESTRING(10)") + ")";
        s.Apply = [=](TTables& t, Integer value) {
          if (badType || t.count(key) != 0) return false;
          t[key] = TTableModel{table, {"A", "B"}, {}, param ? value : fixed};
          return true;
        };
        break;
      }
      case 2:
        s.Text = "DROP TABLE " + table;
        s.Apply = [=](TTables& t, Integer) {
          t.erase(key);
          return true;
        };
        break;
      case 3: {
        const std::string target = TableName();
        s.Text = "RENAME TABLE " + table + " TO " + target;
        s.Apply = [=](TTables& t, Integer) {
          const std::string to = Upper(target);
          // A table cannot take its own name either.
          if (t.count(key) == 0 || t.count(to) != 0) return false;
          TTableModel moved = t[key];
          moved.Name = target;
          t.erase(key);
          t[to] = moved;
          return true;
        };
        break;
      }
      case 4: {
        const std::string index = IndexName();
        const bool ifNotExists = OneIn(2);
        s.Text = std::string("CREATE INDEX ") + (ifNotExists ? "IF NOT EXISTS " : "") + index + " ON " + table + " (b)";
        s.Apply = [=](TTables& t, Integer) {
          auto found = t.find(key);
          if (found == t.end()) return false;
          if (found->second.Indexes.count(Upper(index)) != 0) return ifNotExists;
          const std::vector<std::string>& columns = found->second.Columns;
          if (std::find(columns.begin(), columns.end(), "B") == columns.end()) return false;
          found->second.Indexes.insert(Upper(index));
          return true;
        };
        break;
      }
      case 5: {
        const std::string index = IndexName();
        const bool ifExists = OneIn(2);
        s.Text = std::string("DROP INDEX ") + (ifExists ? "IF EXISTS " : "") + table + "." + index;
        s.Apply = [=](TTables& t, Integer) {
          auto found = t.find(key);
          if (found == t.end()) return false;
          if (found->second.Indexes.erase(Upper(index)) == 0) return ifExists;
          return true;
        };
        break;
      }
      case 6: {
        const bool there = OneIn(2);
        const std::string from = there ? "b" : "c";
        const std::string to = there ? "c" : "b";
        s.Text = "ALTER TABLE " + table + " RENAME COLUMN " + from + " TO " + to;
        s.Apply = [=](TTables& t, Integer) {
          auto found = t.find(key);
          if (found == t.end()) return false;
          std::vector<std::string>& columns = found->second.Columns;
          const auto old = std::find(columns.begin(), columns.end(), Upper(from));
          if (old == columns.end() || std::find(columns.begin(), columns.end(), Upper(to)) != columns.end()) return false;
          // Every index is on b, and an indexed column keeps its name.
          if (!found->second.Indexes.empty()) return false;
          *old = Upper(to);
          return true;
        };
        break;
      }
      case 7: {
        // b comes back after a DROP b, c is new. Half the time the column
        // is dropped again at once (two rebuilds), so that the text can run
        // again and again.
        const bool word = OneIn(2);
        const bool b = OneIn(2);
        const bool dropAgain = OneIn(2);
        s.Text = "ALTER TABLE " + table + " ADD " + (word ? "COLUMN " : "") +
                 (b ? "(b WIDESTRING(10))" : "(c INTEGER)");
        if (dropAgain) s.Text += ";\nALTER TABLE " + table + " DROP " + (b ? "b" : "c");
        s.ChangesColumns = true;
        s.Apply = [=](TTables& t, Integer) {
          auto found = t.find(key);
          if (found == t.end()) return false;
          std::vector<std::string>& columns = found->second.Columns;
          const std::string column = b ? "B" : "C";
          if (std::find(columns.begin(), columns.end(), column) != columns.end()) return false;
          if (!dropAgain) columns.push_back(column);
          return true;
        };
        break;
      }
      case 8: {
        const std::string column = OneIn(2) ? "b" : "c";
        s.Text = "ALTER TABLE " + table + " DROP " + column;
        s.ChangesColumns = true;
        s.Apply = [=](TTables& t, Integer) {
          auto found = t.find(key);
          if (found == t.end()) return false;
          std::vector<std::string>& columns = found->second.Columns;
          const auto at = std::find(columns.begin(), columns.end(), Upper(column));
          if (at == columns.end()) return false;
          // The indexes are on b; the rebuild refuses to lose their column.
          if (*at == "B" && !found->second.Indexes.empty()) return false;
          columns.erase(at);
          return true;
        };
        break;
      }
      case 9: {
        // The type changes; the default stays unless the statement names one.
        const Integer choice = Below(3);
        const Integer fixed = Below(100);
        s.UsesParam = choice == 2;
        s.ChangesColumns = true;
        s.Text = "ALTER TABLE " + table + " MODIFY (a " + (OneIn(2) ? "SMALLINT" : "INTEGER") +
                 (choice == 0 ? std::string() : " DEFAULT " + (choice == 1 ? std::to_string(fixed) : ":v")) + ")";
        s.Apply = [=](TTables& t, Integer value) {
          auto found = t.find(key);
          if (found == t.end()) return false;
          if (choice == 1) found->second.Default = fixed;
          if (choice == 2) found->second.Default = value;
          return true;
        };
        break;
      }
      default:
        // A statement that never parses: the script stops there.
        s.Text = "CREATE TABLE " + table + " (a INTEGER) trailing words";
        s.Apply = [](TTables&, Integer) { return false; };
        break;
    }
    return s;
  }

  // The tables as the database holds them, compared with the model; with
  // Deep also each table's columns, indexes and default.
  void CheckTables(bool Deep, const std::string& Where) {
    SCOPED_TRACE(Where);
    std::set<std::string> expected;
    for (const auto& [key, table] : Model) expected.insert(key);
    ASSERT_EQ(TableNames(), expected);
    if (!Deep) return;
    for (const auto& [key, want] : Model) {
      SCOPED_TRACE(key);
      TZDRTable table(nullptr);
      table.SetDatabaseName(Name());
      table.SetTableName(AnsiToWide(want.Name));
      table.Open();
      ASSERT_EQ(table.AdvFieldDefs().GetCount(), static_cast<Integer>(want.Columns.size()));
      for (size_t i = 0; i < want.Columns.size(); ++i)
        EXPECT_EQ(Upper(WideToAnsi(table.AdvFieldDefs().GetItem(static_cast<Integer>(i))->Name)), want.Columns[i]);
      const TZDRVariant& defaultValue = table.AdvFieldDefs().GetItem(0)->DefaultValue;
      ASSERT_EQ(!defaultValue.IsNull(), want.Default.has_value());
      if (want.Default) {
        EXPECT_EQ(defaultValue.GetAsInteger(), *want.Default);
      }
      std::set<std::string> indexes;
      for (Integer i = 0; i < table.IndexDefs().Count(); ++i) indexes.insert(Upper(table.IndexDefs()[i]->Name()));
      EXPECT_EQ(indexes, want.Indexes);
      table.Close();
    }
  }

  // Runs the script on the model: the number of statements that succeed;
  // Script.size() when all do.
  size_t ApplyScript(const std::vector<TStatement>& Script, const std::vector<Integer>& ParamValues) {
    for (size_t i = 0; i < Script.size(); ++i)
      if (!Script[i].Apply(Model, ParamValues[i])) return i;
    return Script.size();
  }

  TTables Model;
};

TEST_F(QueryModelTest, ScriptsPreparationsReplaysAndOpensFollowTheModel) {
  TZDRQuery& query = NewQuery();
  TZDRQuery& other = NewQuery();
  std::vector<TStatement> script;
  bool hasParam = false;
  bool prepared = false;  // explicitly
  bool everPrepared = false;
  // The parameter value each statement of the kept parse took; empty while
  // nothing is kept.
  std::vector<Integer> keptValues;
  Integer paramValue = 0;
  // Replays that ran a CREATE TABLE whose default came from the kept parse
  // while the parameter held another value.
  Integer paramReplays = 0;
  // Column changes that ran through.
  Integer columnChanges = 0;
  const Integer steps = FuzzSteps();
  for (Integer step = 0; step < steps && !HasFailure(); ++step) {
    const std::string where = "seed " + std::to_string(FuzzSeed()) + ", step " + std::to_string(step);
    // 0-1 a new text, 2-4 a new parameter value, 5 and 15 Prepare, 6
    // UnPrepare, 7 another query drops a table, 8-13 ExecSQL, 14 Open.
    const Integer action = Below(16);
    std::string what;
    if (action < 2 || script.empty()) {
      // A new text: closes and unprepares the query.
      script.clear();
      // Half the texts are made to run through with the parameter, again and
      // again; the others mix every statement, failing ones too.
      const bool replayable = OneIn(2);
      const Integer count = replayable ? 1 : 1 + Below(3);
      std::string text;
      hasParam = false;
      for (Integer i = 0; i < count; ++i) {
        TStatement statement = RandomStatement();
        if (replayable) {
          const std::string table = TableName();
          statement.UsesParam = true;
          statement.ChangesColumns = false;
          statement.Text = "CREATE TABLE " + table + " (a INTEGER DEFAULT :v, b WIDESTRING(10))";
          statement.Apply = [table](TTables& t, Integer value) {
            if (t.count(Upper(table)) != 0) return false;
            t[Upper(table)] = TTableModel{table, {"A", "B"}, {}, value};
            return true;
          };
        }
        // A table made from the parameter is mostly dropped first, so that
        // the script can run again and again with the parse it keeps.
        const bool creates = statement.Text.rfind("CREATE TABLE ", 0) == 0;
        if (statement.UsesParam && creates && (replayable || !OneIn(4))) {
          const std::string table = statement.Text.substr(13, statement.Text.find(' ', 13) - 13);
          TStatement drop;
          drop.Text = "DROP TABLE " + table;
          drop.Apply = [key = Upper(table)](TTables& t, Integer) {
            t.erase(key);
            return true;
          };
          script.push_back(drop);
          text += (text.empty() ? "" : ";\n") + drop.Text;
        }
        script.push_back(statement);
        hasParam = hasParam || statement.UsesParam;
        text += (text.empty() ? "" : ";\n") + statement.Text;
      }
      query.SQL().SetText(AnsiToWide(text));
      if (prepared) everPrepared = true;
      prepared = false;
      keptValues.clear();
      what = "new text:\n" + text;
      ASSERT_EQ(query.Params().Count(), hasParam ? 1 : 0) << where;
      if (hasParam) query.ParamByName("v")->SetAsInteger(paramValue);
      // A text meant for replays is mostly prepared at once.
      if (replayable && OneIn(2)) {
        query.Prepare();
        prepared = true;
        everPrepared = true;
        what += "\nprepared";
      }
    } else if (action >= 2 && action <= 4) {
      paramValue = Below(1000);
      if (hasParam) query.ParamByName("v")->SetAsInteger(paramValue);
      what = "parameter " + std::to_string(paramValue);
    } else if (action == 5 || action == 15) {
      query.Prepare();
      prepared = true;
      everPrepared = true;
      what = "prepare";
    } else if (action == 6) {
      query.UnPrepare();
      prepared = false;
      keptValues.clear();
      what = "unprepare";
    } else if (action == 7) {
      // Another query changes the tables behind this one's back, mostly one
      // that exists (so that a replayed CREATE TABLE can run again).
      std::string table = TableName();
      if (!Model.empty() && !OneIn(4)) {
        auto chosen = Model.begin();
        std::advance(chosen, Below(static_cast<Integer>(Model.size())));
        table = chosen->second.Name;
      }
      other.SQL().SetText(AnsiToWide("DROP TABLE " + table));
      other.ExecSQL();
      Model.erase(Upper(table));
      what = "another query drops " + table;
    } else {
      const bool open = action == 14;
      // The values each statement parses with: the kept ones on a replay.
      const bool replay = !keptValues.empty();
      std::vector<Integer> values = replay ? keptValues : std::vector<Integer>(script.size(), paramValue);
      const size_t done = ApplyScript(script, values);
      for (size_t i = 0; i < done; ++i)
        if (script[i].ChangesColumns) ++columnChanges;
      const bool succeeded = done == script.size();
      what = std::string(open ? "open" : "exec") + (replay ? " (replay)" : "") + ", " + std::to_string(done) +
             " of " + std::to_string(script.size()) + " succeed";
      Integer code = -1;
      std::string message;
      try {
        if (open)
          query.Open();
        else
          query.ExecSQL();
      } catch (const EZDRException& e) {
        code = e.NativeError;
        message = e.Message();
      }
      what += "\n" + WideToAnsi(query.SQL().GetText()) + "\n" + message;
      // A script that runs through gives no result to open (20001); one that
      // fails gives its statement's error.
      if (succeeded) {
        EXPECT_EQ(code, open ? 20001 : -1) << where << ": " << what;
      } else {
        EXPECT_NE(code, -1) << where << ": " << what;
        EXPECT_NE(code, 20001) << where << ": " << what;
      }
      EXPECT_FALSE(query.Active()) << where;
      everPrepared = true;
      // The parsed statements stay only for a text with parameters that is
      // prepared explicitly and ran through.
      if (succeeded && replay)
        for (size_t i = 0; i < script.size(); ++i)
          if (script[i].UsesParam && values[i] != paramValue) ++paramReplays;
      if (succeeded && hasParam && prepared) {
        if (!replay) keptValues = values;
      } else {
        keptValues.clear();
      }
    }
    SCOPED_TRACE(what);
    EXPECT_EQ(query.Prepared(), prepared) << where;
    EXPECT_EQ(query.GetRowsAffected(), everPrepared ? 0 : -1) << where;
    TZDRLocalSQLProcessor* processor = query.SQLProcessor();
    EXPECT_EQ(processor != nullptr, prepared) << where;
    if (processor != nullptr) {
      EXPECT_EQ(processor->Commands != nullptr, !keptValues.empty()) << where;
    }
    EXPECT_EQ(query.Database() != nullptr, prepared) << where;
    // The tables in depth after every run (a replayed CREATE TABLE shows its
    // kept default there) and now and then.
    CheckTables((action >= 8 && action <= 14) || step % 10 == 9, where + ", " + what);
  }
  CheckTables(true, "at the end");
  // The run must have reached what it is for.
  EXPECT_GT(paramReplays, 0);
  EXPECT_GT(columnChanges, 0);
}

}  // namespace
