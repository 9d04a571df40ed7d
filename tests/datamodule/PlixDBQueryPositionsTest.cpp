// Reading a query's columns by position: the position looked up once per
// open must read each row exactly as the named getters read it, whatever the
// columns of that open are (a new list, other names, aliases, another case
// of a name), and a position the result lacks reads as 0 or empty.
//
// The randomized test keeps a seed in CTest; scripts/fuzz runs it long
// (VX_QUERY_POSITIONS_FUZZ_SEED, VX_QUERY_POSITIONS_FUZZ_ROUNDS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "PlixDBTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

// A namespace of its own: the folder's tests are built as one unit.
namespace positionstest {
namespace {

unsigned FuzzSeed(unsigned Default) {
  const char* text = std::getenv("VX_QUERY_POSITIONS_FUZZ_SEED");
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : Default;
}
int FuzzRounds(int Default) {
  const char* text = std::getenv("VX_QUERY_POSITIONS_FUZZ_ROUNDS");
  return text != nullptr ? std::atoi(text) : Default;
}

constexpr const char16_t* TableStatements =
    u"CREATE TABLE Kinds (s STRING (10),i SIGNEDINT32,f FLOAT,b LOGICAL,w WIDESTRING (10),"
    u"m WIDEMEMO BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,"
    u"d DATETIME,sm SIGNEDINT16,"
    u"id AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED));";
const std::vector<AnsiString> Columns = {"s", "i", "f", "b", "w", "m", "d", "sm", "id"};

// The model of a row: the values written, nullopt for a NULL.
struct TModelRow {
  std::optional<AnsiString> S;
  std::optional<Integer> I;
  std::optional<WideString> W;
  std::optional<WideString> M;
  std::optional<TDateTime> D;
  std::optional<bool> B;
};

// A value or the message of what reading it raised.
template <class T, class TRead>
std::pair<std::string, T> Outcome(TRead&& Read) {
  try {
    return {std::string(), Read()};
  } catch (const std::exception& e) {
    return {std::string(e.what()), T{}};
  }
}

WideString RandomText(std::mt19937& R, std::size_t Longest) {
  static const char16_t Letters[] = u"aZ7 \u0151\u4e2d\u20ac-";
  WideString text;
  const std::size_t length = std::uniform_int_distribution<std::size_t>(0, Longest)(R);
  for (std::size_t k = 0; k < length; ++k)
    text += Letters[std::uniform_int_distribution<std::size_t>(0, std::size(Letters) - 2)(R)];
  return text;
}

AnsiString RandomCase(std::mt19937& R, AnsiString Name) {
  for (char& c : Name)
    if (R() % 2 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Name;
}

TEST(PlixDBQueryPositionsTest, ReadsByPositionEqualTheNamedReadsOverRandomColumnLists) {
  const unsigned seed = FuzzSeed(4111);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 r(seed);
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDB& db = backEnd.Database();
  RunScript(db, TableStatements);
  TPlixDBTable kinds(&db, false, "Kinds");
  backEnd.Bind(kinds);
  std::vector<TModelRow> model;
  for (int row = 0; row < 24; ++row) {
    TModelRow m;
    auto present = [&] { return r() % 4 != 0; };
    kinds.Append();
    if (present()) {
      // Texts that read as numbers, dates or neither, so the typed reads of
      // the text column both succeed and raise.
      const int kind = static_cast<int>(r() % 3);
      m.S = kind == 0   ? IntToStr(static_cast<Integer>(r() % 2000) - 1000)
            : kind == 1 ? AnsiString("x") + IntToStr(row)
                        : AnsiString();
      kinds.SetString("s", *m.S);
    }
    if (present()) kinds.SetInteger("i", *(m.I = static_cast<Integer>(r()) / 3));
    if (present()) kinds.SetFloat("f", static_cast<Double>(r() % 100000) / 8.0);
    if (present()) kinds.SetBoolean("b", *(m.B = r() % 2 == 0));
    if (present()) kinds.SetWideString("w", *(m.W = RandomText(r, 10)));
    if (present()) kinds.SetWideMemo("m", *(m.M = RandomText(r, 40)));
    if (present()) kinds.SetDateTime("d", *(m.D = 40000.0 + static_cast<Double>(r() % 9000) + 0.25));
    if (present()) kinds.SetInteger("sm", static_cast<Integer>(r() % 600) - 300);
    kinds.Post();
    model.push_back(m);
  }

  TPlixDBQuery query(&db);
  const int rounds = FuzzRounds(30);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A new column list for this open: some columns in a shuffled order,
    // each under its name in any case or under an alias.
    std::vector<AnsiString> chosen = Columns;
    std::shuffle(chosen.begin(), chosen.end(), r);
    chosen.resize(1 + r() % chosen.size());
    if (std::find(chosen.begin(), chosen.end(), AnsiString("id")) == chosen.end()) chosen.push_back("id");
    std::vector<std::pair<AnsiString, AnsiString>> selected;  // column, name in the result
    AnsiString list;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      const bool alias = chosen[k] != "id" && r() % 4 == 0;
      const AnsiString name = alias ? "a" + IntToStr(static_cast<Integer>(k)) : chosen[k];
      selected.emplace_back(chosen[k], name);
      list += (k > 0 ? ", " : "") + RandomCase(r, chosen[k]) + (alias ? " AS " + name : AnsiString());
    }
    query.Close();
    query.GetSQL().SetText(UTF8Decode("SELECT " + list + " FROM Kinds ORDER BY id;"));
    query.Open();
    ASSERT_EQ(query.GetFieldCount(), static_cast<Integer>(selected.size()));

    // Every name the rounds use, present in this open or not, in any case.
    std::vector<AnsiString> names = Columns;
    for (Integer k = 0; k < 9; ++k) names.push_back("a" + IntToStr(k));
    names.push_back("Missing");
    std::vector<std::pair<AnsiString, Integer>> positions;
    for (const AnsiString& name : names) {
      const AnsiString asked = RandomCase(r, name);
      const Integer position = query.FieldIndex(asked);
      const auto it = std::find_if(selected.begin(), selected.end(), [&](const auto& s) { return s.second == name; });
      EXPECT_EQ(position, it == selected.end() ? -1 : static_cast<Integer>(it - selected.begin())) << asked;
      positions.emplace_back(asked, position);
    }

    std::size_t row = 0;
    Integer firstId = 0;
    for (query.First(); !query.GetEof(); query.Next(), ++row) {
      ASSERT_LT(row, model.size());
      SCOPED_TRACE("row " + std::to_string(row));
      for (const auto& asked : positions) {
        const AnsiString& name = asked.first;
        const Integer position = asked.second;
        SCOPED_TRACE(name);
        EXPECT_EQ(query.GetWideStringAt(position), query.GetWideString(name));
        if (position < 0) {
          EXPECT_EQ(query.GetIntegerAt(position), 0);
          EXPECT_EQ(query.GetDateTimeAt(position), 0.0);
          EXPECT_FALSE(query.GetBooleanAt(position));
          EXPECT_TRUE(query.IsNullAt(position));
          continue;
        }
        EXPECT_EQ(Outcome<Integer>([&] { return query.GetIntegerAt(position); }),
                  Outcome<Integer>([&] { return query.GetInteger(name); }));
        EXPECT_EQ(Outcome<TDateTime>([&] { return query.GetDateTimeAt(position); }),
                  Outcome<TDateTime>([&] { return query.GetDateTime(name); }));
        EXPECT_EQ(Outcome<bool>([&] { return query.GetBooleanAt(position); }),
                  Outcome<bool>([&] { return query.GetBoolean(name); }));
        // The model's values for the columns it follows.
        const AnsiString& column = selected[static_cast<std::size_t>(position)].first;
        const TModelRow& m = model[row];
        if (column == "w") EXPECT_EQ(query.GetWideStringAt(position), m.W.value_or(WideString()));
        if (column == "m") EXPECT_EQ(query.GetWideStringAt(position), m.M.value_or(WideString()));
        if (column == "i") EXPECT_EQ(query.GetIntegerAt(position), m.I.value_or(0));
        if (column == "d") EXPECT_EQ(query.GetDateTimeAt(position), m.D.value_or(0.0));
        if (column == "b") EXPECT_EQ(query.GetBooleanAt(position), m.B.value_or(false));
        // NULL as written; a text written empty may be kept as NULL.
        if (column == "i") EXPECT_EQ(query.IsNullAt(position), !m.I.has_value());
        if (column == "d") EXPECT_EQ(query.IsNullAt(position), !m.D.has_value());
        if (column == "b") EXPECT_EQ(query.IsNullAt(position), !m.B.has_value());
        if (column == "m" && (!m.M || !m.M->empty())) EXPECT_EQ(query.IsNullAt(position), !m.M.has_value());
        if (column == "w" && (!m.W || !m.W->empty())) EXPECT_EQ(query.IsNullAt(position), !m.W.has_value());
        if (column == "s") EXPECT_EQ(query.GetWideStringAt(position), UTF8Decode(m.S.value_or(AnsiString())));
        if (column == "id") {
          if (row == 0) firstId = query.GetIntegerAt(position);
          EXPECT_EQ(query.GetIntegerAt(position), firstId + static_cast<Integer>(row));
        }
      }
      // Past the result's columns nothing is read.
      EXPECT_EQ(query.GetWideStringAt(query.GetFieldCount()), u"");
      EXPECT_EQ(query.GetIntegerAt(query.GetFieldCount()), 0);
    }
    EXPECT_EQ(row, model.size());
  }
}

TEST(PlixDBQueryPositionsTest, WithoutAnEngineQueryNoColumnHasAPosition) {
  TPlixDBQuery query(nullptr);
  EXPECT_EQ(query.FieldIndex("a"), -1);
  EXPECT_EQ(query.GetWideStringAt(0), u"");
  EXPECT_EQ(query.GetIntegerAt(0), 0);
  EXPECT_EQ(query.GetDateTimeAt(0), 0.0);
  EXPECT_FALSE(query.GetBooleanAt(0));
  EXPECT_TRUE(query.IsNullAt(0));
}

}  // namespace
}  // namespace positionstest
