// Random structure changes of a table with random rows, each carried out by
// a rebuild, against a model of the columns, indexes and rows: columns are
// added, dropped and retyped, indexes added and dropped (unique ones too),
// rows added. A change that some row cannot follow (text that is no number,
// a unique index over repeated values) must fail and leave the table as the
// model still has it. Another table's key on the rebuilt table must keep
// its name and hold after every round.
//
// The seed is fixed here; scripts/fuzz gives new ones
// (VX_RESTRUCTURE_SEED, VX_RESTRUCTURE_ROUNDS).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "platform/rtl/Numbers.h"

#include "ZDRTableRestructureSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace restructure_tests;

using TValue = std::optional<std::string>;

struct TModelColumn {
  std::string Name;
  Byte Type;  // aftInteger, aftLargeInt, aftVarchar or aftDouble
  Integer Size;
};

struct TModelIndex {
  std::string Name;
  std::string Field;
  bool Unique;
};

bool IsIntegerText(const std::string& Text) {
  if (Text.empty()) return false;
  size_t i = Text[0] == '-' ? 1 : 0;
  if (i == Text.size()) return false;
  for (; i < Text.size(); ++i)
    if (Text[i] < '0' || Text[i] > '9') return false;
  return true;
}

bool IsNumberText(const std::string& Text) {
  const size_t point = Text.find('.');
  if (point == std::string::npos) return IsIntegerText(Text);
  const std::string whole = Text.substr(0, point), fraction = Text.substr(point + 1);
  return IsIntegerText(whole) && !fraction.empty() && fraction.find_first_not_of("0123456789") == std::string::npos;
}

// The text of a number as a float field shows it: no trailing zeros.
std::string FloatText(const std::string& Text) {
  std::string text = Text;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

// What a value of a column of type From becomes in a column of type To;
// nothing when it cannot. A number with a fraction goes into an integer
// column rounded half to even (every fraction made here is exact), except
// that a large-integer column takes text only when it is a whole number: the
// copy hands such a column the source field's 64-bit value, which a text
// field gives only for whole numbers.
std::optional<std::string> Converted(const std::string& Text, Byte From, Byte To) {
  switch (To) {
    case aftInteger:
    case aftLargeInt:
      if (IsIntegerText(Text)) return Text;
      if (!IsNumberText(Text) || (To == aftLargeInt && From == aftVarchar)) return std::nullopt;
      return std::to_string(static_cast<long long>(std::nearbyint(std::stod(Text))));
    case aftDouble:
      if (!IsNumberText(Text)) return std::nullopt;
      return FloatText(Text);
    default:
      return Text;
  }
}

class ZDRTableRestructureModelTest : public RestructureTest {
protected:
  std::mt19937 Random{0};
  Integer Pick(Integer N) { return static_cast<Integer>(Random() % static_cast<unsigned>(N)); }

  std::vector<TModelColumn> Columns;  // after ID
  std::vector<TModelIndex> Indexes;    // besides the primary key
  std::map<Integer, std::vector<TValue>> Model;
  Integer NextId = 1, NextColumn = 1, NextIndex = 1;

  // A random value of the column's type; texts are at most 8 characters.
  TValue RandomValue(Byte Type) {
    if (Pick(6) == 0) return std::nullopt;
    switch (Type) {
      case aftInteger:
      case aftLargeInt:
        return std::to_string(Pick(2001) - 1000);
      case aftDouble:
        return FloatText(FormatQuarter(Pick(801) - 400));
      default: {
        switch (Pick(3)) {
          case 0:
            return std::to_string(Pick(2001) - 1000);
          case 1:
            return FormatQuarter(Pick(801) - 400);
          default: {
            std::string word;
            for (Integer n = 1 + Pick(6); n > 0; --n) word += static_cast<char>('a' + Pick(26));
            return word;
          }
        }
      }
    }
  }

  static std::string FormatQuarter(Integer Quarters) {
    const Integer whole = Quarters / 4, rest = std::abs(Quarters % 4);
    std::string text = (Quarters < 0 && whole == 0 ? "-" : "") + std::to_string(whole);
    static const char* const fractions[] = {"", ".25", ".5", ".75"};
    return text + fractions[rest];
  }

  // A value for a column that a unique index covers: not yet in it.
  TValue FreshValue(size_t Column) {
    for (;;) {
      TValue v = RandomValue(Columns[Column].Type);
      if (!v) continue;
      bool taken = false;
      for (const auto& [id, row] : Model) taken = taken || row[Column] == v;
      if (!taken) return v;
    }
  }

  bool UniquelyIndexed(const std::string& Field) const {
    for (const TModelIndex& i : Indexes)
      if (i.Field == Field && i.Unique) return true;
    return false;
  }

  size_t ColumnIndex(const std::string& Name) const {
    for (size_t i = 0; i < Columns.size(); ++i)
      if (Columns[i].Name == Name) return i;
    ADD_FAILURE() << "no column " << Name;
    return 0;
  }

  AnsiString ModelColumns() const {
    std::vector<AnsiString> columns{"0:ID:7:0:R"};
    for (size_t i = 0; i < Columns.size(); ++i)
      columns.push_back(std::to_string(i + 1) + ":" + Columns[i].Name + ":" + std::to_string(Columns[i].Type) + ":" +
                        std::to_string(Columns[i].Size));
    return Join(columns);
  }

  AnsiString ModelIndexes() const {
    std::vector<AnsiString> indexes{"PK_T(ID)PU"};
    for (const TModelIndex& i : Indexes) indexes.push_back(i.Name + "(" + i.Field + ")" + (i.Unique ? "U" : ""));
    return Join(indexes);
  }

  AnsiString ModelRows() const {
    std::vector<AnsiString> rows;
    for (const auto& [id, values] : Model) {
      AnsiString row = std::to_string(id);
      for (const TValue& v : values) row += "," + (v ? *v : std::string("-"));
      rows.push_back(row);
    }
    return Join(rows);
  }

  AnsiString ModelPicture() const {
    return "columns " + ModelColumns() + " | indexes " + ModelIndexes() + " | keys  | from CHILD.FK_CHILD_T d0 | " +
           "comment  | rows " + ModelRows();
  }

  void InsertModelRows(Integer Count) {
    std::vector<TRow> rows;
    for (Integer n = 0; n < Count; ++n) {
      const Integer id = NextId++;
      std::vector<TValue> values;
      TRow row{{"ID", std::to_string(id)}};
      for (size_t c = 0; c < Columns.size(); ++c) {
        TValue v = UniquelyIndexed(Columns[c].Name) ? FreshValue(c) : RandomValue(Columns[c].Type);
        values.push_back(v);
        if (v) row.emplace_back(Columns[c].Name, *v);
      }
      Model[id] = values;
      rows.push_back(row);
    }
    Insert(u"T", rows);
  }
};

TEST_F(ZDRTableRestructureModelTest, RandomStructureChangesFollowTheModel) {
  const unsigned seed = EnvNumber("VX_RESTRUCTURE_SEED", 20261219);
  const unsigned rounds = EnvNumber("VX_RESTRUCTURE_ROUNDS", 24);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (VX_RESTRUCTURE_SEED)");
  Random.seed(seed);

  Columns = {{"C0", aftVarchar, 12}, {"C1", aftInteger, 0}};
  NextColumn = 2;
  Make(u"T", {{u"ID", aftInteger, 0, true}, {u"C0", aftVarchar, 12}, {u"C1", aftInteger}}, "ID");
  Make(u"CHILD", {{u"ID", aftInteger, 0, true}, {u"T_ID", aftInteger}}, "ID", {{u"FK_CHILD_T", u"T_ID", u"T"}});
  InsertModelRows(30);
  Insert(u"CHILD", {{{"ID", "1"}, {"T_ID", "1"}}, {{"ID", "2"}, {"T_ID", "30"}}});

  Integer failures = 0;
  for (unsigned round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (Pick(4) == 0) InsertModelRows(1 + Pick(5));

    TZDRTable& table = NewTable(u"T");
    table.Open();
    table.Close();
    TZDRAdvFieldDefs& fields = table.RestructureAdvFieldDefs();
    TIndexDefs& indexes = table.RestructureIndexDefs();
    // The model after the change, taken when the rebuild is expected to
    // succeed.
    std::vector<TModelColumn> columns = Columns;
    std::vector<TModelIndex> newIndexes = Indexes;
    std::map<Integer, std::vector<TValue>> model = Model;
    bool expectSuccess = true;
    std::string change;

    const Integer kind = Columns.size() < 2 ? 0 : Pick(5);
    if (kind == 0) {  // add a column
      static const Byte types[] = {aftInteger, aftLargeInt, aftVarchar, aftDouble};
      const Byte type = types[Pick(4)];
      const Integer size = type == aftVarchar ? 8 + Pick(13) : 0;
      const std::string name = "C" + std::to_string(NextColumn++);
      change = "add " + name;
      fields.AddFieldDef(AnsiToWide(name), type, false, size);
      columns.push_back({name, type, size});
      for (auto& [id, row] : model) row.push_back(std::nullopt);
    } else if (kind == 1) {  // drop a column and its indexes
      const size_t c = static_cast<size_t>(Pick(static_cast<Integer>(Columns.size())));
      const std::string name = Columns[c].Name;
      change = "drop " + name;
      fields.Delete(AnsiToWide(name));
      for (Integer i = indexes.Count() - 1; i >= 0; --i)
        if (indexes[i]->Fields() == name) indexes.Delete(i);
      std::erase_if(newIndexes, [&](const TModelIndex& i) { return i.Field == name; });
      columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(c));
      for (auto& [id, row] : model) row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
    } else if (kind == 2) {  // retype a column
      const size_t c = static_cast<size_t>(Pick(static_cast<Integer>(Columns.size())));
      static const Byte types[] = {aftInteger, aftLargeInt, aftVarchar, aftDouble};
      const Byte type = types[Pick(4)];
      const Integer size = type == aftVarchar ? 8 + Pick(13) : 0;
      change = "retype " + Columns[c].Name + " to " + std::to_string(type);
      TZDRAdvFieldDef* def = fields.Find(AnsiToWide(Columns[c].Name));
      ASSERT_NE(def, nullptr);
      def->FieldType = type;
      def->Size = size;
      columns[c].Type = type;
      columns[c].Size = size;
      for (auto& [id, row] : model) {
        if (!row[c]) continue;
        const auto converted = Converted(*row[c], Columns[c].Type, type);
        if (!converted) expectSuccess = false;
        row[c] = converted;
      }
      // A unique index must still hold over the converted values.
      if (UniquelyIndexed(Columns[c].Name)) {
        std::set<std::string> seen;
        for (const auto& [id, row] : model)
          if (row[c] && !seen.insert(*row[c]).second) expectSuccess = false;
      }
    } else if (kind == 3 || Indexes.empty()) {  // add an index, sometimes unique
      const size_t c = static_cast<size_t>(Pick(static_cast<Integer>(Columns.size())));
      const std::string name = "IX" + std::to_string(NextIndex++);
      bool unique = Pick(3) == 0;
      if (unique) {
        // Only over a column without nulls: whether nulls meet under a
        // unique index is not the subject here.
        for (const auto& [id, row] : Model) unique = unique && row[c].has_value();
      }
      change = "index " + name + " on " + Columns[c].Name + (unique ? " unique" : "");
      indexes.Add(name, Columns[c].Name, unique ? TIndexOptions{ixUnique} : TIndexOptions{});
      newIndexes.push_back({name, Columns[c].Name, unique});
      if (unique) {
        std::set<std::string> seen;
        for (const auto& [id, row] : Model)
          if (!seen.insert(*row[c]).second) expectSuccess = false;
      }
    } else {  // drop an index
      const size_t i = static_cast<size_t>(Pick(static_cast<Integer>(Indexes.size())));
      change = "drop index " + Indexes[i].Name;
      indexes.Delete(indexes.IndexOf(Indexes[i].Name));
      newIndexes.erase(newIndexes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    SCOPED_TRACE(change);

    AnsiString log;
    const bool done = table.RestructureTable(log);
    Forget(table);
    ASSERT_EQ(done, expectSuccess) << log << "\nthe model before: " << ModelPicture()
                                   << "\nthe table now: " << Picture(u"T");
    if (done) {
      EXPECT_EQ(log, "");
      Columns = columns;
      Indexes = newIndexes;
      Model = model;
    } else {
      ++failures;
      EXPECT_NE(log.find("Cannot copy data due to error"), AnsiString::npos) << log;
    }
    ASSERT_EQ(Picture(u"T"), ModelPicture());
    ASSERT_EQ(TableList(), "CHILD,T");
    EXPECT_FALSE(Accepts(u"CHILD", {{"ID", "99"}, {"T_ID", "-5"}}));
  }
  // Both outcomes were seen (the seed of CTest is chosen so).
  if (seed == 20261219) {
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, static_cast<Integer>(rounds));
  }
}

}  // namespace
