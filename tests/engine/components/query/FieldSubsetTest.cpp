// Queries that name only some columns of a table: the table's cursor then
// leaves the string fields nothing names unread. Every shape that reads
// columns from other places than the select list (WHERE, ORDER BY, GROUP BY,
// HAVING, joins, sub-queries, set operations, a prepared query run again)
// must still give SQLite's rows, later changes and whole-row reads must see
// every field, and a cursor whose reads left fields out reads a row whole
// again before such a field is used and never writes it back.
#include <functional>
#include <random>

#include "engine/components/EngineCursor.h"
#include "engine/schema/RecordLayout.h"
#include "tests/engine/components/query/SelectTestSupport.h"

namespace select_test {
namespace {

// Lower-case words only, never empty: the two engines order and compare
// them alike ("= ''" is IS NULL in the engine).
std::string Word(std::mt19937& Random) {
  static const char* const Stems[] = {"amber", "birch", "cedar", "dune", "elm", "fern", "gale", "heath"};
  return std::string(Stems[Random() % 8]) + std::to_string(Random() % 13);
}

class FieldSubsetTest : public SelectTest {
protected:
  // item: two indexes (folder, name), three string columns and nulls in
  // each; tag: labels of items, joined by id or by a string column.
  void MakeTables(unsigned Seed, int Items) {
    std::mt19937 random(Seed);
    const auto maybe = [&](TCell Cell) { return random() % 9 == 0 ? TCell() : Cell; };
    std::vector<TRow> items;
    for (int id = 1; id <= Items; ++id)
      items.push_back({id, maybe(TCell(static_cast<int>(random() % 12))), maybe(TCell(Word(random))),
                       maybe(TCell(Word(random))), maybe(TCell(Word(random) + " " + Word(random))),
                       maybe(TCell(static_cast<int>(random() % 500)))});
    MakeTable("item",
              {{"id", "INTEGER"}, {"folder", "INTEGER"}, {"name", "VARCHAR(20)"}, {"addr", "VARCHAR(20)"},
               {"note", "VARCHAR(40)"}, {"qty", "INTEGER"}},
              items, "id");
    std::vector<TRow> tags;
    for (int id = 1; id <= Items / 2; ++id)
      tags.push_back({id, 1 + static_cast<int>(random() % static_cast<unsigned>(Items + 5)), maybe(TCell(Word(random)))});
    MakeTable("tag", {{"id", "INTEGER"}, {"item_id", "INTEGER"}, {"label", "VARCHAR(20)"}}, tags, "id");
    NewQuery("CREATE INDEX ByFolder ON item (folder)").ExecSQL();
    NewQuery("CREATE INDEX ByName ON item (name)").ExecSQL();
    Oracle.Exec("CREATE INDEX ByFolder ON item (folder)");
    Oracle.Exec("CREATE INDEX ByName ON item (name)");
  }

  // Both sides change alike.
  void Change(const std::string& SQL) {
    NewQuery(SQL).ExecSQL();
    Oracle.Exec(SQL);
  }
};

TEST_F(FieldSubsetTest, QueriesNamingSomeColumnsGiveSQLitesRows) {
  MakeTables(20261218, 300);
  struct TCase {
    const char* SQL;
    bool Ordered;
  };
  const TCase cases[] = {
      // Aggregates over one column, grouped by an indexed and an unindexed one.
      {"SELECT folder, COUNT(*) FROM item GROUP BY folder", false},
      {"SELECT qty, COUNT(*) FROM item GROUP BY qty", false},
      {"SELECT folder, MAX(name), MIN(addr) FROM item GROUP BY folder", false},
      {"SELECT name, COUNT(*) FROM item GROUP BY name", false},
      {"SELECT COUNT(*) FROM item", false},
      {"SELECT COUNT(note) FROM item", false},
      {"SELECT SUM(qty) FROM item WHERE addr > 'dune'", false},
      // HAVING on a column that is not selected.
      {"SELECT folder, COUNT(*) FROM item GROUP BY folder HAVING MAX(note) > 'e'", false},
      // WHERE on a string column that is not selected, tested by the cursor
      // or while copying.
      {"SELECT id FROM item WHERE name = 'cedar3'", false},
      {"SELECT id, folder FROM item WHERE addr LIKE 'fern%'", false},
      {"SELECT id FROM item WHERE note LIKE '%gale1%' OR addr = 'elm2'", false},
      {"SELECT id, qty FROM item WHERE name IS NULL", false},
      {"SELECT id FROM item WHERE UPPER(addr) = 'BIRCH4'", false},
      // A scan that tests a left-out column for a part of its text, in the
      // table's order, in an index's order and within an index's range.
      {"SELECT id, name FROM item WHERE note LIKE '%cedar1%'", false},
      {"SELECT id, qty FROM item WHERE addr NOT LIKE '%e%' AND note LIKE '%a%'", false},
      {"SELECT id FROM item WHERE note LIKE '%fern%' ORDER BY name, id", true},
      {"SELECT id, qty FROM item WHERE folder = 4 AND addr LIKE '%m%'", false},
      {"SELECT id FROM item WHERE folder > 6 AND note LIKE '%gale%' ORDER BY folder, id", true},
      {"SELECT name FROM item WHERE name > 'd' AND addr LIKE '%1%'", false},
      // ORDER BY a column that is not selected, by an index and by a copy.
      {"SELECT id FROM item WHERE name IS NOT NULL ORDER BY name, id", true},
      {"SELECT id FROM item ORDER BY note, id", true},
      {"SELECT id, folder FROM item WHERE folder = 3 ORDER BY folder, addr, id", true},
      // Computed columns and DISTINCT.
      {"SELECT id, name || '/' || addr FROM item WHERE qty < 100 AND name IS NOT NULL AND addr IS NOT NULL", false},
      {"SELECT DISTINCT addr FROM item", false},
      {"SELECT DISTINCT folder FROM item WHERE note IS NOT NULL", false},
      // Joins on numbers and on strings, with columns from both sides.
      {"SELECT i.id, t.label FROM item i, tag t WHERE t.item_id = i.id", false},
      {"SELECT i.name, t.id FROM item i JOIN tag t ON t.label = i.addr", false},
      {"SELECT i.id, t.label FROM item i LEFT JOIN tag t ON t.item_id = i.id AND t.label > 'c'", false},
      {"SELECT t.id FROM tag t JOIN item i ON i.id = t.item_id WHERE i.note LIKE 'amber%'", false},
      // Sub-queries in WHERE and in FROM.
      {"SELECT id FROM item WHERE name IS NOT NULL AND name IN (SELECT label FROM tag)", false},
      {"SELECT id FROM item WHERE id IN (SELECT item_id FROM tag WHERE label LIKE 'h%')", false},
      {"SELECT id FROM item WHERE EXISTS (SELECT id FROM tag WHERE label = 'dune1')", false},
      {"SELECT s.n FROM (SELECT name AS n, addr FROM item WHERE addr > 'f') s WHERE s.n < 'd'", false},
      // Set operations.
      {"SELECT name FROM item WHERE folder = 1 UNION SELECT label FROM tag", false},
      {"SELECT addr FROM item INTERSECT SELECT label FROM tag", false},
      // Everything after a narrowed scan of the same table.
      {"SELECT * FROM item", false},
      {"SELECT * FROM item WHERE folder = 2", false},
  };
  for (const TCase& c : cases) ExpectSameRows(c.SQL, c.Ordered);
}

TEST_F(FieldSubsetTest, RandomQueriesAgainstSQLite) {
  const unsigned seed = SeedFrom("VX_FIELD_SUBSET_SEED", 20261218);
  const int queries = SizeFrom("VX_FIELD_SUBSET_QUERIES", 60);
  MakeTables(seed, SizeFrom("VX_FIELD_SUBSET_ROWS", 200));
  std::mt19937 random(seed + 1);
  const auto pick = [&](std::initializer_list<const char*> Choices) {
    return std::string(Choices.begin()[random() % Choices.size()]);
  };
  const char* const strings[] = {"name", "addr", "note"};
  // A condition on one column, its name after Prefix.
  const auto condition = [&](const std::string& Prefix) -> std::string {
    const std::string column = Prefix + strings[random() % 3];
    switch (random() % 5) {
      case 0: return column + " > '" + Word(random) + "'";
      case 1: return column + " LIKE '" + pick({"a", "c", "e", "g"}) + "%'";
      case 2: return column + " IS NULL";
      case 3: return Prefix + "folder = " + std::to_string(random() % 12);
      default: return Prefix + "qty < " + std::to_string(random() % 500);
    }
  };
  for (int q = 0; q < queries; ++q) {
    std::string sql;
    switch (random() % 4) {
      case 0: {
        const std::string key = pick({"folder", "qty", "name"});
        sql = "SELECT " + key + ", COUNT(*), MAX(" + strings[random() % 3] + ") FROM item" +
              (random() % 2 ? " WHERE " + condition("") : std::string()) + " GROUP BY " + key;
        break;
      }
      case 1:
        sql = "SELECT id, " + pick({"folder", "qty", "name", "addr", "note"}) + " FROM item WHERE " + condition("") +
              (random() % 2 ? " AND " : " OR ") + condition("");
        break;
      case 2:
        sql = "SELECT i.id, t.label FROM item i, tag t WHERE t.item_id = i.id AND " + condition("i.");
        break;
      default:
      {
        // A null is found IN a column holding one (the engine's dialect).
        const std::string column = strings[random() % 3];
        sql = "SELECT id FROM item WHERE " + condition("") + " AND " + column + " IS NOT NULL AND " + column +
              " IN (SELECT label FROM tag)";
        break;
      }
    }
    ExpectSameRows(sql, false);
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed << ", query " << q << ": " << sql;
      return;
    }
  }
}

TEST_F(FieldSubsetTest, ChangesAndWholeRowsAfterANarrowedScanSeeEveryField) {
  MakeTables(20261219, 150);
  // A prepared query that names one column runs before and after changes.
  TZDRQuery& grouped = NewQuery("SELECT folder, COUNT(*) FROM item WHERE qty < :s GROUP BY folder");
  grouped.Prepare();
  const auto groupedRows = [&](int Size) {
    grouped.ParamByName("s")->SetAsInteger(Size);
    grouped.Open();
    TRows rows = Rows(grouped);
    grouped.Close();
    return Sorted(rows);
  };
  const auto oracleGrouped = [&](int Size) {
    return Sorted(Oracle.Rows("SELECT folder, COUNT(*) FROM item WHERE qty < " + std::to_string(Size) +
                              " GROUP BY folder"));
  };
  EXPECT_EQ(groupedRows(300), oracleGrouped(300));
  ExpectSameRows("SELECT id FROM item WHERE name > 'dune'", false);
  // Changes through queries whose rows come from the same table.
  Change("UPDATE item SET note = 'changed', qty = 7 WHERE addr LIKE 'b%'");
  Change("UPDATE item SET addr = name WHERE folder = 4");
  Change("DELETE FROM item WHERE name LIKE 'c%'");
  Change("INSERT INTO item (id, folder, name, addr, note, qty) VALUES (1000, 4, 'zed1', 'zed2', 'zed3', 1)");
  EXPECT_EQ(groupedRows(300), oracleGrouped(300));
  EXPECT_EQ(groupedRows(10), oracleGrouped(10));
  ExpectSameRows("SELECT * FROM item", false);
  ExpectSameRows("SELECT id, name, addr, note FROM item WHERE note = 'changed'", false);
  ExpectSameRows("SELECT folder, MAX(addr) FROM item GROUP BY folder", false);
  grouped.UnPrepare();
}

TEST_F(FieldSubsetTest, ACursorReadingSomeFieldsReadsARowWholeBeforeUsingAnotherAndChangesNone) {
  MakeTables(20261220, 40);
  TZDRTable& table = NewTable(u"item");
  table.Open();
  TZDRCursor& cursor = *table.Cursor();
  const TZDRFieldDefs& defs = *cursor.FieldDefs;
  const Integer name = defs.IndexOfName(u"name");
  const Integer note = defs.IndexOfName(u"note");
  std::vector<Byte> fields(static_cast<size_t>(defs.Count()), 1);
  fields[static_cast<size_t>(note)] = 0;
  cursor.SetReadFields(fields);
  // The first row with a note: its stored value is left out of the buffer.
  TZDRVariant value;
  table.First();
  for (; !table.Eof(); table.Next())
    if (!IsRecordFieldNull(note, table.GetActiveRecordBuffer())) break;
  ASSERT_FALSE(table.Eof());
  const Byte* slot = table.GetActiveRecordBuffer() + defs.GetFieldDef(note)->BufferOffset;
  EXPECT_EQ(slot[0], 0) << "the note was read although left out";
  table.GetFieldVariant(value, name, true, true);
  const std::string shownName = value.IsNull() ? "null" : WideToAnsi(value.GetAsWideString());
  // Asked for, the note comes from the row read whole again.
  table.GetFieldVariant(value, note, true, true);
  table.GetFieldVariant(value, 0, true, true);
  const std::string id = WideToAnsi(value.GetAsWideString());
  table.GetFieldVariant(value, note, true, true);
  const TRows stored = Oracle.Rows("SELECT note, name FROM item WHERE id = " + id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(WideToAnsi(value.GetAsWideString()) + "|" + shownName, stored[0]);
  // A buffer read in part is never written back.
  for (const auto& change : std::vector<std::function<void()>>{[&] { table.Edit(); }, [&] { table.Delete(); }}) {
    try {
      change();
      ADD_FAILURE() << "a change went through a cursor reading some fields";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("read in part"), std::string::npos) << e.what();
    }
    if (table.State() != dsBrowse) table.Cancel();
  }
  cursor.SetReadFields({});
  table.Close();
  ExpectSameRows("SELECT * FROM item", false);
  // A filter on the field left out, and every field read through the cursor.
  TZDRTable& filtered = NewTable(u"item");
  filtered.Open();
  filtered.Cursor()->SetReadFields(fields);
  filtered.SetFilter("note > 'e'");
  filtered.SetFiltered(true);
  EXPECT_EQ(Sorted(Rows(filtered)), Sorted(Oracle.Rows("SELECT * FROM item WHERE note > 'e'")));
  filtered.Close();
}

}  // namespace
}  // namespace select_test
