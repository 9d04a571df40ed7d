// Randomized tests of the statement parsers: CREATE TABLE texts and queries
// written from a model (random columns, options, keys, joins and set
// operations, in random spelling) parse into exactly that model, and texts
// mutated at random either parse or raise one of the engine's own errors,
// the same way every time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "StatementTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "engine/sql/Expression.h"
#include "engine/sql/statements/DDLAlterTable.h"
#include "engine/sql/statements/DDLIndex.h"
#include "engine/sql/statements/DDLTable.h"
#include "engine/sql/statements/SQLSelect.h"
#include "platform/rtl/Exception.h"
#include "tests/engine/sql/ExprTreeDump.h"
#include "tests/support/EnvNumber.h"

// A namespace of its own: the test batches compile several of this folder's
// files as one source, and the parse tests have helpers of these names.
namespace statement_fuzz {
namespace {

// VX_STATEMENT_FUZZ_STEPS lengthens the runs (scripts/fuzz),
// VX_STATEMENT_FUZZ_SEED replays one.
Integer FuzzSteps() {
  // The two model tests run this many steps; the mutation test runs three times as many.
  return static_cast<Integer>(EnvNumber("VX_STATEMENT_FUZZ_STEPS", 300));
}

Cardinal FuzzSeed() {
  // The three tests start from this seed plus 0, 1 and 2, and a failure message prints the sum. To
  // replay a failed query test, set the variable to the printed seed minus 1; the run must then go
  // through the earlier steps again, since the generator carries its state from step to step.
  return static_cast<Cardinal>(EnvNumber("VX_STATEMENT_FUZZ_SEED", 20250311));
}

// Brings an engine string into the narrow form of the models. The names and texts written here are
// plain ASCII, so nothing is lost on the way.
std::string N(const WideString& s) { return WideToAnsi(s); }

// The source of all random choices in a test. Every call that draws a number moves the sequence
// on, so an added, removed or reordered draw changes all texts after it for the same seed.
class Generator {
public:
  explicit Generator(Cardinal seed) : FRandom(seed) {}

  // Gives 0 to n - 1, so n must be at least 1: zero would make the remainder undefined. The
  // remainder is taken unsigned, which keeps the result from going negative.
  Integer Below(Integer n) { return static_cast<Integer>(FRandom() % static_cast<Cardinal>(n)); }
  bool OneIn(Integer n) { return Below(n) == 0; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    // The list must not be empty, as Below(0) has no result. The returned reference points into
    // the list, so the list has to outlive its use.
    return items[static_cast<size_t>(Below(static_cast<Integer>(items.size())))];
  }

  // A keyword in a random mix of cases.
  std::string Word(const std::string& word) {
    std::string out = word;
    // Style 0 leaves the word as given, 1 makes it lower case throughout, and 2 lowers each letter
    // with an even chance, so SELECT may become SeLecT. Digits, as in SIGNEDINT32, are left as
    // they are.
    const Integer style = Below(3);
    for (char& c : out) {
      if (style == 1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (style == 2 && c >= 'A' && c <= 'Z' && OneIn(2)) c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }

  // What separates two tokens.
  std::string Gap() {
    // Values 5 to 7 fall to the default, so a plain blank comes up three times in eight. No case
    // gives an empty string; callers count on that to keep neighbouring words apart.
    switch (Below(8)) {
      case 0: return "  ";
      case 1: return "\n";
      case 2: return " /* note */ ";
      // The line break belongs to the comment: without it the rest of the statement would be
      // swallowed.
      case 3: return " -- to the end\n";
      case 4: return "\t";
      default: return " ";
    }
  }

  // A bare name that spells no reserved word, with a counter so that names
  // differ.
  std::string BareName(const char* prefix) { return std::string(prefix) + std::to_string(++FNames); }

  // A name as written and as it reads back.
  struct TName {
    std::string Written;
    std::string Text;
  };
  TName Name(const char* prefix) {
    const std::string bare = BareName(prefix);
    switch (Below(5)) {
      // The bracketed form holds a blank and so cannot be written bare: [c5 x] reads back as c5 x.
      // The backquoted form reads back without its marks, and three times in five the name stands
      // bare.
      case 0: return {"[" + bare + " x]", bare + " x"};
      case 1: return {"`" + bare + "`", bare};
      default: return {bare, bare};
    }
  }

  Int64 Number(Int64 low, Int64 high) {
    // Both ends are included: Number(-3, 3) has 7 values, the remainder is 0 to 6, and the result
    // runs from -3 to 3. The count of values is cast to Cardinal, so it must be above zero and fit
    // that type.
    return low + static_cast<Int64>(FRandom() % static_cast<Cardinal>(high - low + 1));
  }

private:
  std::mt19937 FRandom;
  // Counts on over the whole run and is shared by all prefixes, so no number is used twice. Names
  // in one statement therefore cannot clash, nor can an alias match a column by chance.
  Integer FNames = 0;
};

// ---- CREATE TABLE from a model ------------------------------------------------------

struct TTypeChoice {
  // Name is the spelling in the text and Type the value the parser must give for it. Spellings may
  // share a type: INTEGER and SIGNEDINT32 both lead to aftInteger.
  const char* Name;
  Byte Type;
  // The flags steer the writer: Sized adds a length in parentheses, Numeric opens number defaults
  // and limits, and Blob opens the BLOB options.
  bool Sized;
  bool Numeric;
  bool Text;
  bool Blob;
};

// The flags of a row stand in the order Sized, Numeric, Text, Blob. AUTOINC counts as numeric, so
// the writer has to exclude it by type wherever a default or a limit must not be written for it.
const std::vector<TTypeChoice> kTypes = {
    {"INTEGER", aftInteger, false, true, false, false},   {"SIGNEDINT32", aftInteger, false, true, false, false},
    {"LARGEINT", aftLargeInt, false, true, false, false}, {"SMALLINT", aftSmallInt, false, true, false, false},
    {"DOUBLE", aftDouble, false, true, false, false},     {"LOGICAL", aftBoolean, false, false, false, false},
    {"DATE", aftDate, false, false, false, false},        {"DATETIME", aftDateTime, false, false, false, false},
    {"WIDESTRING", aftWideVarchar, true, false, true, false},
    {"VARCHAR", aftVarchar, true, false, true, false},   {"CHAR", aftChar, true, false, true, false},
    {"BLOB", aftBLOB, false, false, false, true},         {"WIDEMEMO", aftWideMemo, false, false, false, true},
    {"AUTOINC", aftAutoInc, false, true, false, false},
};

// An empty optional means that the option was not written, which differs from a written value:
// NULL sets Required to false, while no clause leaves it empty. The check compares this presence
// with the parser's own Has flags.
struct TColumnModel {
  std::string Name;
  TTypeChoice Type{};
  Integer Size = 0;
  std::optional<bool> Required;
  std::optional<Int64> IntDefault;
  std::optional<std::string> TextDefault;
  // DEFAULT NULL has no value to store in either optional, so it needs a flag to be told from a
  // column without a default.
  bool NullDefault = false;
  std::optional<Int64> MinValue;
  std::optional<Int64> MaxValue;
  bool Unique = false;
  std::optional<Integer> BlockSize;
  std::optional<Integer> CompressionMode;
  std::optional<Byte> Algorithm;
  std::optional<Int64> Increment;
  std::optional<Int64> Initial;
  std::optional<bool> Cycled;
};

// Plain flags are enough here, because a written ASC or CASE must read back the same as leaving
// the word out.
struct TKeyModel {
  std::string Name;
  bool Descending = false;
  bool NoCase = false;
};

// Zero in Match, OnDelete and OnUpdate stands for a clause that was not written; the written forms
// count from 1. An empty Name likewise stands for a key without a name.
struct TForeignKeyModel {
  std::string Name;
  std::vector<std::string> Columns;
  std::string Table;
  Byte Match = 0;
  Byte OnDelete = 0;
  Byte OnUpdate = 0;
};

// What the parser must report for one statement. An empty Key means that no PRIMARY KEY clause was
// written; an empty KeyName may also go with a key that was left unnamed.
struct TTableModel {
  std::string Table;
  std::vector<TColumnModel> Columns;
  std::string KeyName;
  std::vector<TKeyModel> Key;
  std::vector<TForeignKeyModel> ForeignKeys;
  std::optional<std::string> Comment;
};

// The text of Model, and the model filled in while writing it.
std::string WriteCreateTable(Generator& g, TTableModel& model) {
  // The text takes the written form of a name and the model the form it reads back as. Mixing them
  // up would fail only for quoted names, about two in five.
  const Generator::TName table = g.Name("T");
  model.Table = table.Text;
  std::string text = g.Word("CREATE") + g.Gap() + g.Word("TABLE") + g.Gap() + table.Written + g.Gap() + "(";
  // One to six columns; at least one is needed because a primary key picks from them below.
  const Integer count = 1 + g.Below(6);
  for (Integer i = 0; i < count; ++i) {
    TColumnModel column;
    const Generator::TName name = g.Name("c");
    column.Name = name.Text;
    column.Type = g.Pick(kTypes);
    if (i > 0) text += ",";
    text += g.Gap() + name.Written + g.Gap() + g.Word(column.Type.Name);
    if (column.Type.Sized) {
      column.Size = static_cast<Integer>(g.Number(1, 300));
      text += g.Gap() + "(" + std::to_string(column.Size) + ")";
    }
    if (column.Type.Type == aftAutoInc && g.OneIn(2)) {
      text += g.Gap() + "(";
      // All three options may be skipped, which writes an empty pair of parentheses after AUTOINC.
      // The parser has to take that as no option given.
      bool first = true;
      // Runs before each option. The first gets no comma, and later ones get it half the time, so
      // the parser must also accept options parted by blanks alone; the gap added at the end keeps
      // the words apart either way.
      auto comma = [&] {
        if (!first) text += g.OneIn(2) ? "," : "";
        first = false;
        text += g.Gap();
      };
      if (g.OneIn(2)) {
        column.Increment = g.Number(-3, 3);
        comma();
        text += g.Word("INCREMENT") + g.Gap() + std::to_string(*column.Increment);
      }
      if (g.OneIn(2)) {
        column.Initial = g.Number(-100, 100);
        comma();
        text += g.Word("INITIALVALUE") + g.Gap() + std::to_string(*column.Initial);
      }
      if (g.OneIn(2)) {
        column.Cycled = g.OneIn(2);
        comma();
        text += g.Word(*column.Cycled ? "CYCLED" : "NOCYCLED");
      }
      text += g.Gap() + ")";
    }
    // The options in a random order, each at most once.
    std::vector<Integer> options = {0, 1, 2, 3, 4, 5};
    // A Fisher-Yates shuffle: k runs from 6 down to 2, and the last of the first k entries changes
    // places with one drawn from those k. No entry is lost or doubled, which keeps each option to
    // one use per column.
    for (size_t k = options.size(); k > 1; --k) std::swap(options[k - 1], options[static_cast<size_t>(g.Below(static_cast<Integer>(k)))]);
    for (Integer option : options) {
      // An option is tried once in three times. The type is checked afterwards, and a case that
      // does not suit it breaks off before touching text or model, so the two stay in step.
      if (!g.OneIn(3)) continue;
      switch (option) {
        case 0:
          // A written NULL is an explicit false: the parser must then report HasRequired as true
          // with Required false.
          column.Required = g.OneIn(2);
          text += g.Gap() + (*column.Required ? g.Word("NOT") + g.Gap() + g.Word("NULL") : g.Word("NULL"));
          break;
        case 1:
          // Once these types are out, a type that is not numeric is a string type. The last branch
          // below relies on that when it writes a quoted text.
          if (column.Type.Blob || column.Type.Type == aftAutoInc || column.Type.Type == aftDate ||
              column.Type.Type == aftDateTime || column.Type.Type == aftBoolean)
            break;
          if (g.OneIn(5)) {
            column.NullDefault = true;
            text += g.Gap() + g.Word("DEFAULT") + g.Gap() + g.Word("NULL");
          } else if (column.Type.Numeric) {
            column.IntDefault = g.Number(-50, 50);
            text += g.Gap() + g.Word("DEFAULT") + g.Gap() + std::to_string(*column.IntDefault);
          } else {
            // The text has two or three characters and may exceed a column of length 1. The parse
            // is still expected to keep it as written.
            column.TextDefault = "d" + std::to_string(g.Below(100));
            text += g.Gap() + g.Word("DEFAULT") + g.Gap() + "'" + *column.TextDefault + "'";
          }
          break;
        case 2:
          if (!column.Type.Numeric || column.Type.Type == aftAutoInc) break;
          // The minimum is at most 0 and the maximum at least 1, so the limits never cross. A
          // default may still lie outside them, say -50 with a minimum of -10: the test asks that
          // the values be kept, not that they fit together.
          column.MinValue = g.Number(-1000, 0);
          text += g.Gap() + g.Word("MINVALUE") + g.Gap() + std::to_string(*column.MinValue);
          break;
        case 3:
          if (!column.Type.Numeric || column.Type.Type == aftAutoInc) break;
          column.MaxValue = g.Number(1, 1000);
          text += g.Gap() + g.Word("MAXVALUE") + g.Gap() + std::to_string(*column.MaxValue);
          break;
        case 4:
          // Has no check of the type, so BLOB and AUTOINC columns may be written UNIQUE too.
          column.Unique = true;
          text += g.Gap() + g.Word("UNIQUE");
          break;
        default:
          // This branch is reached at most once per column, so a BLOB column carries no more than
          // one of the three BLOB options.
          if (!column.Type.Blob) break;
          switch (g.Below(3)) {
            case 0:
              column.BlockSize = static_cast<Integer>(g.Number(512, 200000));
              text += g.Gap() + g.Word("BLOBBLOCKSIZE") + g.Gap() + std::to_string(*column.BlockSize);
              break;
            case 1:
              column.CompressionMode = static_cast<Integer>(g.Number(0, 9));
              text += g.Gap() + g.Word("BLOBCOMPRESSIONMODE") + g.Gap() + std::to_string(*column.CompressionMode);
              break;
            default: {
              // The position in the list is the value expected from the parser: NONE is 0, ZLIB 1,
              // BZIP 2 and PPM 3. Reordering the names would break the check.
              const std::vector<std::string> names = {"NONE", "ZLIB", "BZIP", "PPM"};
              column.Algorithm = static_cast<Byte>(g.Below(4));
              text += g.Gap() + g.Word("BLOBCOMPRESSIONALGORITHM") + g.Gap() + g.Word(names[*column.Algorithm]);
              break;
            }
          }
          break;
      }
    }
    model.Columns.push_back(column);
  }
  if (g.OneIn(2)) {
    text += "," + g.Gap() + g.Word("PRIMARY") + g.Gap() + g.Word("KEY");
    if (g.OneIn(2)) {
      model.KeyName = g.BareName("PK");
      text += g.Gap() + model.KeyName;
    }
    text += g.Gap() + "(";
    // The key takes the first columns of the table in their order, from one up to all of them, so
    // no column can appear twice in it.
    const Integer keys = 1 + g.Below(static_cast<Integer>(model.Columns.size()));
    for (Integer k = 0; k < keys; ++k) {
      TKeyModel key;
      key.Name = model.Columns[static_cast<size_t>(k)].Name;
      if (k > 0) text += ",";
      // The model holds the name as it reads back, which may contain a blank. The brackets are
      // therefore required: c2 x has to be written [c2 x].
      text += g.Gap() + "[" + key.Name + "]";
      if (g.OneIn(3)) {
        key.Descending = g.OneIn(2);
        text += g.Gap() + g.Word(key.Descending ? "DESC" : "ASC");
      }
      if (g.OneIn(3)) {
        key.NoCase = g.OneIn(2);
        text += g.Gap() + g.Word(key.NoCase ? "NOCASE" : "CASE");
      }
      model.Key.push_back(key);
    }
    text += g.Gap() + ")";
  }
  const Integer foreign = g.Below(3);
  for (Integer f = 0; f < foreign; ++f) {
    TForeignKeyModel key;
    text += "," + g.Gap() + g.Word("FOREIGN") + g.Gap() + g.Word("KEY");
    if (g.OneIn(2)) {
      key.Name = g.BareName("FK");
      text += g.Gap() + key.Name;
    }
    text += g.Gap() + "(";
    const Integer columns = 1 + g.Below(2);
    for (Integer c = 0; c < columns; ++c) {
      // These are fresh names, neither columns of this table nor of a known one, and the parent
      // table below is made up as well. The parse has to record them without looking them up.
      key.Columns.push_back(g.BareName("f"));
      text += (c > 0 ? "," : "") + g.Gap() + key.Columns.back();
    }
    key.Table = g.BareName("P");
    text += ")" + g.Gap() + g.Word("REFERENCES") + g.Gap() + key.Table;
    if (g.OneIn(3)) {
      // 1 is FULL and 2 is PARTIAL; without the clause Match stays 0.
      key.Match = static_cast<Byte>(1 + g.Below(2));
      text += g.Gap() + g.Word("MATCH") + g.Gap() + g.Word(key.Match == 1 ? "FULL" : "PARTIAL");
    }
    // The position is the action value expected from the parser. Slot 0 stands for a clause that
    // is not written, and 1 + Below(4) never picks it.
    const std::vector<std::string> actions = {"", "CASCADE", "SET NULL", "SET DEFAULT", "NO ACTION"};
    const bool updateFirst = g.OneIn(2);
    for (Integer clause = 0; clause < 2; ++clause) {
      if (!g.OneIn(2)) continue;
      // With updateFirst set, pass 0 writes UPDATE and pass 1 DELETE; otherwise the other way
      // round. Either pass may be skipped, so both orders, a single clause and none occur, but
      // never the same clause twice.
      const bool update = (clause == 0) == updateFirst;
      const Byte action = static_cast<Byte>(1 + g.Below(4));
      (update ? key.OnUpdate : key.OnDelete) = action;
      std::string words = actions[action];
      // An action of two words is split so that each gets its own mix of cases and any gap may
      // stand between them, such as a comment between SET and NULL.
      const size_t blank = words.find(' ');
      if (blank != std::string::npos) words = g.Word(words.substr(0, blank)) + g.Gap() + g.Word(words.substr(blank + 1));
      else words = g.Word(words);
      text += g.Gap() + g.Word("ON") + g.Gap() + g.Word(update ? "UPDATE" : "DELETE") + g.Gap() + words;
    }
    model.ForeignKeys.push_back(key);
  }
  text += g.Gap() + ")";
  if (g.OneIn(3)) {
    model.Comment = "note " + std::to_string(g.Below(1000));
    text += g.Gap() + g.Word("COMMENT") + g.Gap() + "'" + *model.Comment + "'";
  }
  return text;
}

// Compares the parsed statement with its model, part by part. The ASSERTs need a void function and
// leave just this one when they fail; the test's loop then stops through HasFailure. The traces
// add the statement and the column to every message.
void CheckCreateTable(const TTableModel& model, const TZDRDDLCreateTable& parsed, const std::string& text) {
  SCOPED_TRACE(text);
  EXPECT_EQ(N(parsed.TableName), model.Table);
  // A fatal check, because the loop below reads the parsed definitions by the positions of the
  // model's columns.
  ASSERT_EQ(parsed.FieldDefs.Count(), static_cast<Integer>(model.Columns.size()));
  Integer uniques = 0;
  for (size_t i = 0; i < model.Columns.size(); ++i) {
    const TColumnModel& want = model.Columns[i];
    const TSQLFieldDef& got = *parsed.FieldDefs.GetItem(static_cast<Integer>(i));
    SCOPED_TRACE(want.Name);
    EXPECT_EQ(N(got.Name), want.Name);
    EXPECT_EQ(got.FieldType, want.Type.Type);
    EXPECT_EQ(got.Size, want.Size);
    EXPECT_EQ(got.HasRequired, want.Required.has_value());
    if (want.Required) {
      EXPECT_EQ(got.Required, *want.Required);
    }
    // DEFAULT NULL must set the flag as well; its value is then checked to be null further down.
    EXPECT_EQ(got.HasDefaultValue, want.IntDefault || want.TextDefault || want.NullDefault);
    if (want.IntDefault) {
      EXPECT_EQ(got.DefaultValue.GetAsInt64(), *want.IntDefault);
    }
    if (want.TextDefault) {
      EXPECT_EQ(N(got.DefaultValue.GetAsWideString()), *want.TextDefault);
    }
    if (want.NullDefault) {
      EXPECT_TRUE(got.DefaultValue.IsNull());
    }
    EXPECT_EQ(got.HasMinValue, want.MinValue.has_value());
    if (want.MinValue) {
      EXPECT_EQ(got.MinValue.GetAsInt64(), *want.MinValue);
    }
    EXPECT_EQ(got.HasMaxValue, want.MaxValue.has_value());
    if (want.MaxValue) {
      EXPECT_EQ(got.MaxValue.GetAsInt64(), *want.MaxValue);
    }
    EXPECT_EQ(got.Unique, want.Unique);
    // UNIQUE is recorded in two places, as a flag of the column and in a list of the table, so the
    // flags are counted here to be compared with the length of that list.
    if (want.Unique) ++uniques;
    EXPECT_EQ(got.HasBLOBBlockSize, want.BlockSize.has_value());
    if (want.BlockSize) {
      EXPECT_EQ(got.BLOBBlockSize, *want.BlockSize);
    }
    EXPECT_EQ(got.HasBLOBCompressionMode, want.CompressionMode.has_value());
    if (want.CompressionMode) {
      EXPECT_EQ(got.BLOBCompressionMode, *want.CompressionMode);
    }
    EXPECT_EQ(got.HasBLOBCompressionAlgorithm, want.Algorithm.has_value());
    if (want.Algorithm) {
      EXPECT_EQ(got.BLOBCompressionAlgorithm, *want.Algorithm);
    }
    EXPECT_EQ(got.HasAutoIncIncrement, want.Increment.has_value());
    if (want.Increment) {
      EXPECT_EQ(got.AutoIncIncrement, *want.Increment);
    }
    EXPECT_EQ(got.HasAutoIncInitialValue, want.Initial.has_value());
    if (want.Initial) {
      EXPECT_EQ(got.AutoIncInitialValue, *want.Initial);
    }
    EXPECT_EQ(got.HasAutoIncCycled, want.Cycled.has_value());
    if (want.Cycled) {
      EXPECT_EQ(got.AutoIncCycled, *want.Cycled);
    }
  }
  // The list may be null when no column is UNIQUE; this counts as zero, as a missing list of
  // foreign keys does below.
  EXPECT_EQ(parsed.UniqueFields ? parsed.UniqueFields->Count() : 0, uniques);
  EXPECT_EQ(N(parsed.PrimaryKeyName), model.KeyName);
  ASSERT_EQ(parsed.PrimaryKeyFields.size(), model.Key.size());
  for (size_t k = 0; k < model.Key.size(); ++k) {
    EXPECT_EQ(N(parsed.PrimaryKeyFields[k].FieldName), model.Key[k].Name);
    EXPECT_EQ(parsed.PrimaryKeyFields[k].Descending, model.Key[k].Descending);
    EXPECT_EQ(parsed.PrimaryKeyFields[k].CaseInsensitive, model.Key[k].NoCase);
  }
  const Integer foreign = parsed.ForeignKeyDefs ? parsed.ForeignKeyDefs->GetCount() : 0;
  ASSERT_EQ(foreign, static_cast<Integer>(model.ForeignKeys.size()));
  for (Integer f = 0; f < foreign; ++f) {
    const TForeignKeyModel& want = model.ForeignKeys[static_cast<size_t>(f)];
    const TZDRForeignKeyDef& got = *parsed.ForeignKeyDefs->GetItem(f);
    EXPECT_EQ(N(got.Name), want.Name);
    std::string columns;
    // The parser keeps the columns of a foreign key as one string with semicolons, so f3 and f4
    // are expected as f3;f4.
    for (const std::string& c : want.Columns) columns += (columns.empty() ? "" : ";") + c;
    EXPECT_EQ(N(got.Fields), columns);
    EXPECT_EQ(N(got.ReferencedTableName), want.Table);
    EXPECT_EQ(got.MatchType, want.Match);
    EXPECT_EQ(got.DeleteAction, want.OnDelete);
    EXPECT_EQ(got.UpdateAction, want.OnUpdate);
  }
  // A missing COMMENT reads back as an empty string. The texts written here are never empty, so a
  // lost comment cannot pass unnoticed.
  EXPECT_EQ(N(parsed.Comment), model.Comment.value_or(""));
}

// ---- queries from a model ------------------------------------------------------------

// A FROM entry written and as the compact text of the parsed reference.
struct TReferenceText {
  std::string Written;
  std::string Expected;
};

TReferenceText WriteTablePrimary(Generator& g) {
  const std::string table = g.BareName("t");
  // A bare table reads back as its own name, so both texts start out equal. The alias is then
  // expected in one form, whether AS was written or not.
  TReferenceText r{table, table};
  if (g.OneIn(2)) {
    const std::string alias = g.BareName("a");
    r.Written += g.Gap() + (g.OneIn(2) ? g.Word("AS") + g.Gap() : "") + alias;
    r.Expected += " " + alias;
  }
  return r;
}

TReferenceText WriteTableReference(Generator& g) {
  TReferenceText r = WriteTablePrimary(g);
  // Up to three joins. Each round makes the reference so far the left operand, so three joins K1
  // to K3 give K3(K2(K1(t,t),t),t).
  const Integer joins = g.Below(4);
  for (Integer j = 0; j < joins; ++j) {
    const TReferenceText right = WriteTablePrimary(g);
    struct TJoin {
      const char* Words;
      const char* Kind;
    };
    // Pairs the words of a join with what the dump prints for it. INNER and OUTER are optional
    // words, so different spellings share one kind; NATURAL comes as a prefix, the way
    // DumpReference writes it.
    const std::vector<TJoin> kinds = {{"JOIN", "INNER"},       {"INNER JOIN", "INNER"},       {"LEFT JOIN", "LEFT"},
                                      {"LEFT OUTER JOIN", "LEFT"}, {"RIGHT JOIN", "RIGHT"},   {"FULL OUTER JOIN", "FULL"},
                                      {"CROSS JOIN", "CROSS"},     {"NATURAL JOIN", "NATURAL INNER"}};
    const TJoin& kind = g.Pick(kinds);
    std::string words;
    std::string rest = kind.Words;
    for (;;) {
      // Splits the words of the join so that each gets its own case and gap. At the last word find
      // gives npos, substr takes the whole rest, and the loop ends after adding it.
      const size_t blank = rest.find(' ');
      words += g.Word(rest.substr(0, blank)) + g.Gap();
      if (blank == std::string::npos) break;
      rest = rest.substr(blank + 1);
    }
    std::string text = r.Written + g.Gap() + words + right.Written;
    std::string expected = std::string(kind.Kind) + "(" + r.Expected + "," + right.Expected;
    // A CROSS join takes no condition. The other kinds get ON half the time, USING a quarter and
    // nothing a quarter, so the parser must also accept an INNER or LEFT join with no condition,
    // and a NATURAL join with one.
    if (std::string(kind.Kind) != "CROSS") {
      if (g.OneIn(2)) {
        const std::string left = g.BareName("x");
        const std::string other = g.BareName("y");
        text += g.Gap() + g.Word("ON") + g.Gap() + "l." + left + " = r." + other;
        expected += " ON =(l." + left + ",r." + other + ")";
      } else if (g.OneIn(2)) {
        const std::string column = g.BareName("u");
        text += g.Gap() + g.Word("USING") + g.Gap() + "(" + column + ")";
        expected += " USING " + column;
      }
    }
    // Both texts were built from the old value of r, so it may be replaced only now; it then
    // serves as the left operand of the next join.
    r = {text, expected + ")"};
  }
  return r;
}

std::string DumpReference(const TZDRTableReference& r) {
  // The join branch must match WriteTableReference character for character, including the place of
  // blanks and commas; a change on one side needs the same on the other. The writer makes no
  // derived tables.
  switch (r.Kind) {
    case TZDRTableReference::rkTable:
      return N(r.TableName) + (r.Alias.empty() ? "" : " " + N(r.Alias));
    case TZDRTableReference::rkDerivedTable:
      return "[" + N(r.SubQuerySQL) + "]";
    default: {
      // The positions are the values of JoinType, as the index below uses them directly.
      const char* kinds[] = {"CROSS", "INNER", "LEFT", "RIGHT", "FULL"};
      std::string text = std::string(r.Natural ? "NATURAL " : "") + kinds[r.JoinType] + "(" + DumpReference(*r.Left) +
                         "," + DumpReference(*r.Right);
      if (r.OnCondition) text += " ON " + DumpTree(r.OnCondition->Root.get());
      if (r.UsingColumns)
        for (Integer i = 0; i < r.UsingColumns->Count(); ++i) text += (i == 0 ? " USING " : " ") + N(r.UsingColumns->Get(i));
      return text + ")";
    }
  }
}

// One SELECT written, with the compact text its parse must give.
struct TSelectText {
  std::string Written;
  std::string Expected;
};

// Builds the statement and its expected dump side by side: gaps, cases and optional words go into
// the first alone. Callers pass false for withOrderBy inside a set operation, where an ORDER BY
// after the last operand would belong to the whole expression.
TSelectText WriteSelect(Generator& g, bool withOrderBy) {
  std::string text = g.Word("SELECT");
  std::string expected = "SELECT";
  if (g.OneIn(3)) {
    text += g.Gap() + g.Word("DISTINCT");
    expected += " DISTINCT";
  }
  if (g.OneIn(4)) {
    const Integer top = static_cast<Integer>(g.Number(1, 99));
    text += g.Gap() + g.Word("TOP") + g.Gap() + std::to_string(top);
    expected += " TOP " + std::to_string(top);
  }
  if (g.OneIn(4)) {
    text += g.Gap() + "*";
    expected += " *";
  } else {
    const Integer items = 1 + g.Below(4);
    for (Integer i = 0; i < items; ++i) {
      text += i > 0 ? "," + g.Gap() : g.Gap();
      switch (g.Below(3)) {
        case 0: {
          const std::string field = g.BareName("f");
          text += field;
          expected += " " + field;
          break;
        }
        case 1: {
          const std::string field = g.BareName("f");
          text += "q." + field;
          expected += " q." + field;
          break;
        }
        default:
          // The item is expected as the bare word expr, since DumpSelect shows that it is an
          // expression and not its tree.
          text += "1 + " + std::to_string(i);
          expected += " expr";
          break;
      }
      if (g.OneIn(2)) {
        const std::string alias = g.BareName("al");
        text += g.Gap() + (g.OneIn(2) ? g.Word("AS") + g.Gap() : "") + alias;
        expected += " AS " + alias;
      }
    }
  }
  text += g.Gap() + g.Word("FROM");
  expected += " FROM";
  const Integer references = 1 + g.Below(3);
  for (Integer r = 0; r < references; ++r) {
    const TReferenceText reference = WriteTableReference(g);
    text += (r > 0 ? "," : "") + g.Gap() + reference.Written;
    expected += " " + reference.Expected;
  }
  if (g.OneIn(2)) {
    // The name is new, so it matches no alias of the select list. It would otherwise be replaced
    // by the column behind the alias, and the expected text would be wrong.
    const std::string field = g.BareName("w");
    const Integer value = static_cast<Integer>(g.Number(0, 99));
    text += g.Gap() + g.Word("WHERE") + g.Gap() + field + " > " + std::to_string(value);
    expected += " WHERE >(" + field + "," + std::to_string(value) + ")";
  }
  if (withOrderBy && g.OneIn(2)) {
    text += g.Gap() + g.Word("ORDER") + g.Gap() + g.Word("BY");
    expected += " ORDER";
    const Integer keys = 1 + g.Below(3);
    for (Integer s = 0; s < keys; ++s) {
      text += (s > 0 ? "," : "") + g.Gap();
      if (g.OneIn(2)) {
        // The number may exceed the count of selected columns, as in ORDER BY 9 after two items.
        // The parse is expected to keep it without comparing the two.
        const Integer position = static_cast<Integer>(g.Number(1, 9));
        text += std::to_string(position);
        expected += " #" + std::to_string(position);
      } else {
        const std::string field = g.BareName("o");
        text += field;
        expected += " " + field;
      }
      if (g.OneIn(3)) {
        text += g.Gap() + g.Word("DESC");
        expected += " DESC";
      }
      if (g.OneIn(4)) {
        text += g.Gap() + g.Word("NOCASE");
        expected += " NOCASE";
      }
    }
  }
  return {text, expected};
}

std::string DumpSortKeys(const std::vector<TZDRSortKey>& keys) {
  std::string text;
  // No keys must give no text at all, because the writer adds ORDER only along with at least one
  // key.
  if (keys.empty()) return text;
  text = " ORDER";
  for (const TZDRSortKey& s : keys) {
    // A FieldNo of 0 or more is a key by position and shown with a # sign; a key by name has -1
    // there.
    text += s.FieldNo >= 0 ? " #" + std::to_string(s.FieldNo) : " " + N(s.FieldName);
    if (s.Descending) text += " DESC";
    if (s.CaseInsensitive) text += " NOCASE";
  }
  return text;
}

// Writes the parts in the same order as WriteSelect, with which it has to agree. The start of TOP,
// GROUP BY and HAVING are not shown, since the writer does not produce them; whoever adds them
// there must add them here too.
std::string DumpSelect(const TZDRSQLSelect& select) {
  std::string text = "SELECT";
  if (select.Distinct) text += " DISTINCT";
  if (select.TopCount >= 0) text += " TOP " + std::to_string(select.TopCount);
  if (select.SelectAll) text += " *";
  for (Integer i = 0; i < select.SelectCount(); ++i) {
    const TZDRSelectListItem& item = select.SelectList.Items(i);
    if (item.IsExpression != 0)
      text += " expr";
    else
      text += " " + (item.TableName.empty() ? "" : N(item.TableName) + ".") + N(item.FieldName);
    if (!item.Alias.empty()) text += " AS " + N(item.Alias);
  }
  text += " FROM";
  for (const auto& reference : select.TableRefs) text += " " + DumpReference(*reference);
  if (select.Where) text += " WHERE " + DumpTree(select.Where->Root.get());
  return text + DumpSortKeys(select.SortKeys);
}

std::string DumpQuery(const TZDRQueryExprNode& node) {
  // The braces mark where a SELECT begins and ends, so its FROM list cannot run into the commas of
  // the operators around it.
  if (node.Kind == TZDRQueryExprNode::qkOperand) return "{" + DumpSelect(*node.Select) + "}";
  const char* names[] = {"", "UNION", "EXCEPT", "INTERSECT"};
  return std::string(names[node.Kind]) + (node.All ? " ALL" : "") + "(" + DumpQuery(*node.Left) + "," +
         DumpQuery(*node.Right) + ")";
}

// A query expression of 1 to 4 SELECTs: INTERSECT binds tighter, the others
// combine from the left; the expected tree is built the same way.
struct TQueryText {
  std::string Written;
  std::string Expected;
};

TQueryText WriteQuery(Generator& g) {
  const Integer count = 1 + g.Below(4);
  // A single SELECT needs no operator, and it is the one case in which an ORDER BY may be written.
  if (count == 1) {
    const TSelectText select = WriteSelect(g, true);
    return {select.Written, "{" + select.Expected + "}"};
  }
  struct TOperator {
    const char* Word;
    const char* Name;
    bool Tight;
  };
  // MINUS is a second spelling of EXCEPT and is expected under that name. Tight marks the operator
  // that binds before the others.
  const std::vector<TOperator> operators = {
      {"UNION", "UNION", false}, {"EXCEPT", "EXCEPT", false}, {"MINUS", "EXCEPT", false}, {"INTERSECT", "INTERSECT", true}};
  std::vector<std::string> operands;
  std::vector<std::string> names;
  std::vector<bool> tight;
  std::string text;
  for (Integer i = 0; i < count; ++i) {
    const TSelectText select = WriteSelect(g, false);
    if (i > 0) {
      const TOperator& op = g.Pick(operators);
      const bool all = g.OneIn(3);
      text += g.Gap() + g.Word(op.Word) + (all ? g.Gap() + g.Word("ALL") : "") + g.Gap();
      names.push_back(std::string(op.Name) + (all ? " ALL" : ""));
      // The operator between operands i - 1 and i is stored at i - 1, so names and tight are one
      // entry shorter than operands.
      tight.push_back(op.Tight);
    }
    text += select.Written;
    operands.push_back("{" + select.Expected + "}");
  }
  // Terms: runs joined by INTERSECT; then the terms from the left.
  std::vector<std::string> terms = {operands[0]};
  std::vector<std::string> termOperators;
  for (size_t i = 1; i < operands.size(); ++i) {
    // For a UNION b INTERSECT c EXCEPT d the terms become a, INTERSECT(b,c) and d, with UNION and
    // EXCEPT left as the operators between them. The fold below then gives
    // EXCEPT(UNION(a,INTERSECT(b,c)),d).
    if (tight[i - 1]) {
      terms.back() = names[i - 1] + "(" + terms.back() + "," + operands[i] + ")";
    } else {
      termOperators.push_back(names[i - 1]);
      terms.push_back(operands[i]);
    }
  }
  std::string expected = terms[0];
  // There is one term more than there are term operators, so operator i - 1 stands before term i.
  for (size_t i = 1; i < terms.size(); ++i) expected = termOperators[i - 1] + "(" + expected + "," + terms[i] + ")";
  return {text, expected};
}

// ---- the tests ------------------------------------------------------------------

TEST(StatementFuzzTest, CreateTableTextsParseIntoTheirModels) {
  Generator g(FuzzSeed());
  const Integer steps = FuzzSteps();
  // A failed ASSERT in CheckCreateTable leaves that function but not this loop. HasFailure ends
  // the run at the first bad step, which keeps the report to one statement.
  for (Integer step = 0; step < steps && !HasFailure(); ++step) {
    TTableModel model;
    const std::string text = WriteCreateTable(g, model);
    std::unique_ptr<TZDRDDLCreateTable> parsed;
    try {
      parsed = ParseAs<TZDRDDLCreateTable>(text);
    } catch (const EZDRException& e) {
      // An engine error on a text from the model is a failure of the test. The seed and step are
      // printed because they are what a replay needs.
      ADD_FAILURE() << "seed " << FuzzSeed() << ", step " << step << ": " << e.Message() << "\n" << text;
      break;
    }
    ASSERT_TRUE(parsed) << text;
    CheckCreateTable(model, *parsed, text);
  }
}

TEST(StatementFuzzTest, QueriesParseIntoTheirModels) {
  // The offset gives this test a sequence of its own, different from the one of the CREATE TABLE
  // test.
  Generator g(FuzzSeed() + 1);
  const Integer steps = FuzzSteps();
  for (Integer step = 0; step < steps && !HasFailure(); ++step) {
    const TQueryText query = WriteQuery(g);
    std::unique_ptr<TZDRSQLUnion> parsed;
    try {
      parsed = ParseAs<TZDRSQLUnion>(query.Written);
    } catch (const EZDRException& e) {
      ADD_FAILURE() << "seed " << FuzzSeed() + 1 << ", step " << step << ": " << e.Message() << "\n" << query.Written;
      break;
    }
    ASSERT_TRUE(parsed);
    // The ORDER BY of a set operation belongs to the whole expression; none
    // is written there.
    EXPECT_EQ(DumpQuery(*parsed->ExprRoot), query.Expected) << query.Written;
    // Calling rfind with position 0 tests for a prefix, so this looks at the operator at the root.
    // The flag is expected for UNION and EXCEPT; a query whose operands are joined by INTERSECT
    // alone must leave it false.
    EXPECT_EQ(parsed->HasSetOperation, query.Expected.rfind("UNION", 0) == 0 || query.Expected.rfind("EXCEPT", 0) == 0)
        << query.Written;
  }
}

// The tokens of a statement text, cut at blanks (the generators put a gap
// between tokens; these texts are written with single blanks).
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      // The test for an empty token keeps runs of blanks from adding empty entries.
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  // The last token has no blank behind it and would be lost without this line.
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// Statements of every kind, written with plain blanks.
std::string PlainStatement(Generator& g) {
  // Points, commas and parentheses stand apart with blanks so that a mutation can remove or double
  // a single one. None of the string literals holds a blank, as Tokens would cut it in two. A sign
  // stays with its number, so -1 is one token.
  switch (g.Below(8)) {
    case 0: return "CREATE TABLE T1 ( a INTEGER NOT NULL DEFAULT 3 , b WIDESTRING ( 20 ) UNIQUE , c BLOB BLOBBLOCKSIZE 1024 , PRIMARY KEY K ( a DESC ) , FOREIGN KEY F ( b ) REFERENCES P ON DELETE CASCADE ) COMMENT 'x'";
    case 1: return "SELECT DISTINCT TOP 5 , 2 a , t . b AS c , 1 + 2 FROM t JOIN u ON t . k = u . k LEFT OUTER JOIN v USING ( k ) WHERE a > 1 GROUP BY a HAVING a < 5 ORDER BY 1 DESC , a NOCASE";
    case 2: return "SELECT * FROM a UNION ALL SELECT * FROM b INTERSECT SELECT * FROM ( SELECT x FROM c ) d ORDER BY 1";
    case 3: return "CREATE UNIQUE INDEX IF NOT EXISTS i ON MEMORY t ( a DESC NOCASE , b ASC )";
    case 4: return "DROP INDEX IF EXISTS t . i";
    case 5: return "ALTER TABLE t ADD ( c INTEGER DEFAULT -1 MINVALUE -5 , d AUTOINC ( INCREMENT -1 , INITIALVALUE 0 ) )";
    case 6: return "ALTER TABLE t RENAME COLUMN a TO b";
    default: return "RENAME TABLE t TO u";
  }
}

TEST(StatementFuzzTest, MutatedStatementsParseOrRaiseTheEnginesErrorsAlike) {
  Generator g(FuzzSeed() + 2);
  // Mixes punctuation, literals, quoted names and keywords so that a replacement often gives a
  // text that is nearly right. The long number does not fit into 64 bits and leads to the
  // conversion error handled below.
  const std::vector<std::string> vocabulary = {
      "(",      ")",     ",",      ".",   "*",     "=",      "-",      "'t'",   "42",     ":p",    "SELECT",
      "FROM",   "WHERE", "JOIN",   "ON",  "TABLE", "INDEX",  "CREATE", "DROP",  "ALTER",  "ADD",   "MODIFY",
      "NOT",    "NULL",  "DEFAULT", "KEY", "PRIMARY", "FOREIGN", "UNIQUE", "TO",   "UNION",  "ORDER", "BY",
      "AUTOINC", "INTEGER", "BLOB", "MEMORY", "[n m]", "`q`",   "IF",     "EXISTS", "COMMENT", "9999999999999999999999"};
  const Integer steps = FuzzSteps() * 3;
  for (Integer step = 0; step < steps && !HasFailure(); ++step) {
    // Each step starts from a fresh statement, so mutations do not pile up over the run and most
    // of the text stays well formed.
    std::vector<std::string> tokens = Tokens(PlainStatement(g));
    const Integer mutations = 1 + g.Below(4);
    // The shortest statement has five tokens and at most four are removed, so the list does not
    // run empty with these texts. The test for it protects Below, which needs a positive bound,
    // should shorter ones be added.
    for (Integer m = 0; m < mutations && !tokens.empty(); ++m) {
      const size_t at = static_cast<size_t>(g.Below(static_cast<Integer>(tokens.size())));
      switch (g.Below(4)) {
        case 0: tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at)); break;
        // Doubles the token in place. The inserted value is an element of the same vector, which
        // vector::insert allows.
        case 1: tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens[at]); break;
        case 2: tokens[at] = g.Pick(vocabulary); break;
        default: tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), g.Pick(vocabulary)); break;
      }
    }
    std::string text;
    for (const std::string& token : tokens) text += (text.empty() ? "" : " ") + token;
    if (text.empty()) continue;
    // The outcome: -1 for a clean parse, the native error of an engine
    // error, -3 for a conversion error of the run-time library (a number
    // literal beyond 64 bits); anything else fails the test.
    auto outcome = [&]() -> Integer {
      try {
        // The parsed statement is dropped at once, as just the outcome counts here. Handlers are
        // tried in order, so the one for std::exception has to come last or it could take errors
        // meant for the two before it.
        ParseStatement(text);
        return -1;
      } catch (const EZDRException& e) {
        return e.NativeError;
      } catch (const EConvertError&) {
        return -3;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "seed " << FuzzSeed() + 2 << ", step " << step << ": " << e.what() << "\n" << text;
        return -2;
      }
    };
    const Integer first = outcome();
    // The same text is parsed twice in a row: a different outcome would mean that the first parse
    // left some state behind, or that the result hangs on something other than the text.
    EXPECT_EQ(outcome(), first) << text;
    // A clean parse gives -1, so 0 can come only from an engine exception that carries no error
    // code.
    EXPECT_NE(first, 0) << text;
  }
}

}  // namespace
}  // namespace statement_fuzz
