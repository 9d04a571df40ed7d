// The stored-function manager kept in memory: its stream form byte by byte,
// reloads that keep the parsed form of unchanged functions, uses that keep a
// dropped function alive, the definitions' parameter lists, and a long run
// of random changes, saves and reloads against a model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <atomic>
#include <thread>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/sql/Expression.h"
#include "engine/sql/StoredFunction.h"
#include "engine/sql/statements/StoredFunctionDefinition.h"
#include "engine/sql/statements/StoredFunctionManager.h"
#include "engine/values/SQLParams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/support/EnvNumber.h"

namespace {

// Builds small CREATE FUNCTION scripts, feeds them to TZDRStoredFunctionManager or straight to
// TZDRStoredFunctionDefinition, and checks results, error codes and stream bytes. In the manager
// tests a script goes in through ParseAndAdd, may be saved and loaded through a TZDRMemoryStream,
// and is run by name through Call, which is also what makes a loaded script get parsed. The
// definition tests skip the manager and look at the parsed function or its error. Streams are
// rewound between a save and a load, and each test makes its own manager, so tests share no state.
WideString W(const std::string& s) { return AnsiToWide(s); }

// The exact spacing matters: tests compare this text with stored scripts, hash it and compute byte
// offsets from it. For "f" and 1 it gives "CREATE FUNCTION f: INTEGER; BEGIN RESULT := 1; END;",
// 51 characters.
std::string FunctionText(const std::string& Name, int Value) {
  return "CREATE FUNCTION " + Name + ": INTEGER; BEGIN RESULT := " + std::to_string(Value) + "; END;";
}

// Runs the function of Name without arguments; -1 when the set has none.
Int64 Call(TZDRStoredFunctionManager& M, const std::string& Name) {
  TZDRVariant result;
  // A missing function is reported by a false return, not by an exception, so -1 is unambiguous as
  // long as the test functions return values of 0 or more. Errors raised while parsing or running
  // pass through to the caller.
  if (!M.ExecuteFunction(nullptr, W(Name), nullptr, &result)) return -1;
  return result.GetAsInt64();
}

// Copies from the start of the buffer up to its size, whatever the stream's position is, so it can
// be used right after a save without rewinding.
std::vector<Byte> Bytes(TZDRMemoryStream& S) { return {S.Memory(), S.Memory() + S.Size()}; }

TEST(StoredFunctionStreamTest, AnEmptySetIsAHeaderAndTwoEmptyLists) {
  TZDRStoredFunctionManager m(nullptr);
  TZDRMemoryStream s;
  m.SaveToStream(s);
  // Eight header bytes (item count 0, change counter 0), then two lists of eight bytes each. A
  // list's size field counts itself and the count after it, so an empty list reads 8, 0.
  const std::vector<Byte> expected = {0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(s), expected);
  TZDRMemoryStream file;
  m.SaveToMemoryStream(file, true);
  EXPECT_EQ(file.Size(), 24);  // the two lists and 8 bytes that carry nothing
}

TEST(StoredFunctionStreamTest, ItemsNamesAndScriptsLieWhereTheFormatPutsThem) {
  TZDRStoredFunctionManager m(nullptr);
  // Starts the counter at the largest 32-bit value so that the single add below shows it wrapping
  // instead of failing.
  m.SetChangeCounter(4294967295u);
  m.ParseAndAdd(nullptr, W(FunctionText("Ab", 1)));
  EXPECT_EQ(m.GetHeader().ChangeCounter, 0u);  // 4294967295 advances to 0
  TZDRMemoryStream s;
  m.SaveToStream(s);
  const Byte* b = s.Memory();
  EXPECT_EQ(GetInt32(b), 1);
  EXPECT_EQ(GetCardinal(b + 4), 0u);
  const TStoredFunctionItem& item = m.GetItems().at(0);
  // Item records follow the 8-byte header and take 24 bytes each: two doubles and two 32-bit
  // hashes. With one item the names therefore begin at 8 + 24 = 32.
  EXPECT_EQ(GetDouble(b + 8), item.Created);
  EXPECT_EQ(GetDouble(b + 16), item.Modified);
  // True makes the hash ignore case, as names do; the script of an added function is hashed with
  // its case. Both are compared as signed 32-bit numbers, hence the casts.
  EXPECT_EQ(GetInt32(b + 24), static_cast<Integer>(NameHash(u"Ab", true)));
  EXPECT_EQ(GetInt32(b + 28), static_cast<Integer>(NameHash(W(FunctionText("Ab", 1)), false)));
  // Names: total size, count, byte length, UTF-16LE.
  EXPECT_EQ(GetInt32(b + 32), 16);
  // The 16 above is 4 for the size, 4 for the count, 4 for the length of the name and 4 for its
  // two UTF-16 units, which puts the script list at 32 + 16 = 48.
  EXPECT_EQ(GetInt32(b + 36), 1);
  EXPECT_EQ(GetInt32(b + 40), 4);
  EXPECT_EQ(b[44], 'A');
  EXPECT_EQ(b[45], 0);
  EXPECT_EQ(b[46], 'b');
  // The text is plain ASCII, so each character takes two bytes: 52 characters give 104, the script
  // list is 12 + 104 = 116 bytes, and the whole stream 48 + 116 = 164.
  const Integer scriptBytes = static_cast<Integer>(FunctionText("Ab", 1).size() * 2);
  EXPECT_EQ(GetInt32(b + 48), 12 + scriptBytes);
  EXPECT_EQ(s.Size(), 48 + 12 + scriptBytes);
  TZDRMemoryStream file;
  m.SaveToMemoryStream(file, true);
  // This form drops the 8 header bytes and appends 8 others, so the sizes agree although the
  // contents are shifted. The comparison below skips the first 8 bytes of one and the last 8 of
  // the other.
  EXPECT_EQ(file.Size(), s.Size() - 8 + 8);
  EXPECT_EQ(std::vector<Byte>(file.Memory(), file.Memory() + file.Size() - 8),
            std::vector<Byte>(s.Memory() + 8, s.Memory() + s.Size()));
}

TEST(StoredFunctionStreamTest, ASavedSetLoadsWithItsRecordsAndIsParsedAtFirstUse) {
  TZDRStoredFunctionManager a(nullptr);
  a.ParseAndAdd(nullptr, W(FunctionText("one", 1)));
  a.ParseAndAdd(nullptr, W(FunctionText("two", 2)));
  // Alters one function before saving, so that the two records differ in how their scripts were
  // hashed and the load has to carry both kinds over unchanged.
  a.LockedAlterFunction(nullptr, u"two", W(FunctionText("two", 22)));
  // Equality is allowed because the clock may not advance between the add and the alter.
  EXPECT_GE(a.GetItems()[1].Modified, a.GetItems()[1].Created);
  TZDRMemoryStream s;
  a.SaveToStream(s);
  TZDRStoredFunctionManager b(nullptr);
  s.SetPosition(0);
  b.LoadFromStream(s);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.GetHeader().ChangeCounter, a.GetHeader().ChangeCounter);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(b.GetItems()[i].Created, a.GetItems()[i].Created);
    EXPECT_EQ(b.GetItems()[i].Modified, a.GetItems()[i].Modified);
    EXPECT_EQ(b.GetItems()[i].NameHash, a.GetItems()[i].NameHash);
    EXPECT_EQ(b.GetItems()[i].ScriptHash, a.GetItems()[i].ScriptHash);
    // Loading only takes over records and texts; there is no parsed form until a function is
    // called.
    EXPECT_EQ(b.ParsedFunction(i), nullptr);
  }
  // Altered scripts hash without case, added ones with it.
  EXPECT_EQ(b.GetItems()[1].ScriptHash, static_cast<Integer>(NameHash(W(FunctionText("two", 22)), true)));
  // Found in spite of the different case. The call parses this one function and leaves its
  // neighbour unparsed, which the next two checks show.
  EXPECT_EQ(Call(b, "TWO"), 22);
  EXPECT_NE(b.ParsedFunction(1), nullptr);
  EXPECT_EQ(b.ParsedFunction(0), nullptr);
  WideString all;
  b.GetAllScripts(all);
  // The line break stands between scripts only, with none after the last.
  EXPECT_EQ(all, W(FunctionText("one", 1) + "\r\n" + FunctionText("two", 22)));
}

TEST(StoredFunctionStreamTest, AReloadKeepsTheParsedFormOfUnchangedFunctionsOnly) {
  TZDRStoredFunctionManager source(nullptr);
  source.ParseAndAdd(nullptr, W(FunctionText("same", 1)));
  source.ParseAndAdd(nullptr, W(FunctionText("changed", 2)));
  TZDRMemoryStream before;
  source.SaveToStream(before);
  TZDRStoredFunctionManager m(nullptr);
  before.SetPosition(0);
  m.LoadFromStream(before);
  // Both calls are needed: they create the parsed forms that the second load then has to keep or
  // discard.
  EXPECT_EQ(Call(m, "same"), 1);
  EXPECT_EQ(Call(m, "changed"), 2);
  // Held only to compare addresses after the reload; the manager still owns the function.
  TZDRStoredFunction* same = m.ParsedFunction(0);

  source.LockedAlterFunction(nullptr, u"changed", W(FunctionText("changed", 3)));
  TZDRMemoryStream after;
  source.SaveToStream(after);
  after.SetPosition(0);
  m.LoadFromStream(after);
  // The same address means the function was carried over, not parsed again. The changed one is
  // back to null, so its next call must parse the new text and return 3 instead of 2.
  EXPECT_EQ(m.ParsedFunction(0), same);
  EXPECT_EQ(m.ParsedFunction(1), nullptr);
  EXPECT_EQ(Call(m, "changed"), 3);
}

TEST(StoredFunctionStreamTest, DamagedStreamsLeaveAnEmptySetAndRaiseTheirCodes) {
  TZDRStoredFunctionManager source(nullptr);
  source.ParseAndAdd(nullptr, W(FunctionText("f", 1)));
  TZDRMemoryStream s;
  source.SaveToStream(s);
  const std::vector<Byte> whole = Bytes(s);
  // Length is how many bytes of the good stream are kept. With the one function "f" the header
  // ends at 8, the item at 32 and the names at 46, so 4, 20 and 40 fall inside those parts, and
  // two bytes less than the whole loses the last character of the script.
  struct TCase {
    size_t Length;
    Integer Code;
  };
  // Cut in the header, in the item, in the names, in the scripts.
  const TCase cases[] = {{4, 12013}, {20, 12014}, {40, 12015}, {whole.size() - 2, 12016}};
  for (const TCase& c : cases) {
    TZDRStoredFunctionManager m(nullptr);
    // Gives the manager something to lose: a failed load must clear the earlier set too, not leave
    // it in place or mix it with what was read.
    m.ParseAndAdd(nullptr, W(FunctionText("old", 9)));
    TZDRMemoryStream cut;
    cut.Write(whole.data(), static_cast<Integer>(c.Length));
    cut.SetPosition(0);
    RaisedZDRError([&] { m.LoadFromStream(cut); }, c.Code);
    EXPECT_EQ(Call(m, "old"), -1) << c.Length;
    WideString all;
    m.GetAllScripts(all);
    EXPECT_TRUE(all.empty());
  }
}

TEST(StoredFunctionManagerTest, ScriptsThatDoNotParseRaiseTheCodeOfTheirPath) {
  TZDRStoredFunctionManager m(nullptr);
  // Fails on the unknown result type FOO. An unknown type is refused for a result but accepted for
  // a parameter, as the definition tests below show.
  const WideString bad = u"CREATE FUNCTION f: FOO; BEGIN END;";
  EXPECT_NE(RaisedZDRError([&] { m.ParseAndAdd(nullptr, bad); }, 12012).find("SQLScript: \r\n" + WideToAnsi(bad)),
            AnsiString::npos);
  m.ParseAndAdd(nullptr, W(FunctionText("f", 1)));
  RaisedZDRError([&] { m.LockedAlterFunction(nullptr, u"f", bad); }, 12207);
  // The failed alter must leave the earlier script in force, so the function still returns 1.
  EXPECT_EQ(Call(m, "f"), 1);
  // "F" collides with the existing "f", since names are compared without case.
  RaisedZDRError([&] { m.ParseAndAdd(nullptr, W(FunctionText("F", 2))); }, 12175);
  RaisedZDRError([&] { m.LockedDropFunction(nullptr, u"g"); }, 12085);
  // The script is bad as well, yet the code is that of the missing name: the lookup comes before
  // the parse.
  RaisedZDRError([&] { m.LockedAlterFunction(nullptr, u"g", bad); }, 12206);
  RaisedZDRError([&] { m.LockedRenameFunction(nullptr, u"g", u"h"); }, 12222);
  RaisedZDRError([&] { m.GetFunctionNameLists(nullptr, nullptr, false); }, 12067);
  RaisedZDRError([&] { m.GetFunctionNames(nullptr, nullptr, false); }, 12111);

  // A stored script that no longer parses fails at its first use.
  TZDRMemoryStream s;
  m.SaveToStream(s);
  std::vector<Byte> bytes = Bytes(s);
  // "RESULT := 1" becomes "RESULT := ;": the same length, no value.
  const WideString script = W(FunctionText("f", 1));
  // The scripts come last in the stream, so the digit is found by counting back from the end: "1;
  // END;" is 7 characters, or 14 bytes. That is the low byte of the digit; its high byte is
  // already 0, so writing one byte is enough to make it a space.
  const size_t at = bytes.size() - 2 * (script.size() - script.find(u"1;"));
  bytes[at] = ' ';
  TZDRMemoryStream damaged;
  damaged.Write(bytes.data(), static_cast<Integer>(bytes.size()));
  damaged.SetPosition(0);
  TZDRStoredFunctionManager loaded(nullptr);
  // Succeeds, because all lengths still agree and the text is not parsed here. The error comes
  // with the call below.
  loaded.LoadFromStream(damaged);
  RaisedZDRError([&] { Call(loaded, "f"); }, 12086);
}

TEST(StoredFunctionManagerTest, AFunctionDroppedWhileInUseStaysUsableUntilItsLastUse) {
  TZDRStoredFunctionManager m(nullptr);
  m.ParseAndAdd(nullptr, W(FunctionText("f", 5)));
  // UseParsedFunction already counts as one use, so it has to be matched by an EndUse. With the
  // BeginUse below the count is 2.
  TZDRStoredFunction* f = m.UseParsedFunction(u"f", nullptr);
  ASSERT_NE(f, nullptr);
  f->BeginUse();  // a second holder, as a copied call node
  m.LockedDropFunction(nullptr, u"f");
  // For the manager the function is gone at once; only holders of the pointer can still reach it.
  EXPECT_EQ(Call(m, "f"), -1);
  TZDRVariant result;
  // The call works on its own copy of the parameter list and leaves the function's list alone.
  std::unique_ptr<TZDRSQLParams> params = f->CopyParams();
  f->Execute(nullptr, params.get(), &result);
  EXPECT_EQ(result.GetAsInt64(), 5);
  // Neither the drop nor the execution has changed the count of uses: the two taken above are
  // still open.
  EXPECT_EQ(f->GetUseCount(), 2);
  f->EndUse();
  f->EndUse();  // the last use frees it (the sanitizer sees a leak or a double free)
}

TEST(StoredFunctionManagerTest, NamesComeSortedWithTheirScriptsWhenAsked) {
  TZDRStoredFunctionManager m(nullptr);
  // Added out of order, so that the sorted list and the order of adding can be told apart.
  for (const char* name : {"c", "a", "b"}) m.ParseAndAdd(nullptr, W(FunctionText(name, 1)));
  TZDRWideStringList names(0, 10, 100), scripts(0, 10, 100);
  m.GetFunctionNameLists(&names, &scripts, true);
  ASSERT_EQ(names.Count(), 3);
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(names.Get(i), WideString(1, static_cast<WideChar>(u'a' + i)));
    // Sorting must move each script together with its name; the script is rebuilt from the name at
    // the same index to prove the pairing.
    EXPECT_EQ(scripts.Get(i), W(FunctionText(WideToAnsi(names.Get(i)), 1)));
  }
  // Reuses the filled lists: the first entry is now "c", the first function added, so the call
  // replaces old contents instead of appending.
  m.GetFunctionNameLists(&names, &scripts, false);
  EXPECT_EQ(names.Get(0), u"c");
  EXPECT_EQ(scripts.Get(0), W(FunctionText("c", 1)));
}

TEST(StoredFunctionManagerTest, ADefinitionWithoutCapturedTextIsRefused) {
  TZDRStoredFunctionManager m(nullptr);
  TZDRLexer lexer(u"CREATE FUNCTION f; BEGIN END;", nullptr);
  ASSERT_TRUE(lexer.NextCommand());
  TToken token;
  lexer.GetNextToken(token);  // FUNCTION, as the processor leaves it
  WideString script;
  std::unique_ptr<TZDRStoredFunction> f;
  // The message holds the name, so the definition was read at least that far before the empty
  // script was refused. No function may be handed out in that case, which the null check below
  // confirms.
  const AnsiString message = RaisedZDRError([&] { m.ParseFunction(nullptr, lexer, script, f, token); }, 12112);
  EXPECT_NE(message.find("Error parsing stored function 'f' - empty SQL script"), AnsiString::npos) << message;
  EXPECT_EQ(f, nullptr);
}

// Readers parse a function at once while another thread alters it and the
// set is reloaded: every answer is one of the values the function had, and
// nothing is freed while in use (the sanitizer watches).
TEST(StoredFunctionManagerTest, ParsesRacingWithChangesAndReloadsKeepOneFunction) {
  TZDRStoredFunctionManager m(nullptr);
  m.ParseAndAdd(nullptr, W(FunctionText("f", 0)));
  std::atomic<bool> stop{false};
  // Readers only count bad answers, and the main thread checks the total after joining them. An
  // exception in a reader is not caught and would end the whole process.
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int k = 0; k < 3; ++k)
    readers.emplace_back([&] {
      while (!stop) {
        const Int64 v = Call(m, "f");
        // Values run from 0 to 50, and -1 would mean that a reader found the function missing. A
        // reload must therefore never let readers see a set that is empty for a moment.
        if (v < 0 || v > 50) ++wrong;
      }
    });
  for (int i = 1; i <= 50; ++i) {
    // This thread is the only writer, so the stream saved next holds value i and loading it back
    // cannot undo a later change.
    m.LockedAlterFunction(nullptr, u"f", W(FunctionText("f", i)));
    TZDRMemoryStream s;
    m.SaveToStream(s);
    s.SetPosition(0);
    m.LoadFromStream(s);  // unparsed again: the readers race to parse it
  }
  stop = true;
  // The readers use m and the counters by reference, so they must have ended before the results
  // are read and the locals go away.
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Call(m, "f"), 50);
}

// ---- definitions -------------------------------------------------------------------------

struct TDeclared {
  const char* Name;
  Byte DataType;  // of the value; 0 for a parameter without a default
  // Null means the value is not compared.
  const char* Value;
  // The declared length, such as 20 for VARCHAR(20), and 0 for types declared without one.
  Integer Size;
};

TEST(StoredFunctionDefinitionTest, DeclarationsGiveTheParameterList) {
  // The expected list holds parameters first, then VAR variables, then RESULT if there is a result
  // type. ParamCount covers the parameters alone: f(a, b; s) with a variable t has 4 entries but a
  // count of 3.
  struct TCase {
    const char* Script;
    Integer ParamCount;
    Byte ResultType;
    Integer ResultSize;
    std::vector<TDeclared> Params;
    Integer Statements;
  };
  // Names declared together share their default, so "a, b: INTEGER = 5" gives 5 to both. An entry
  // without a default has data type 0, except RESULT, which carries its type from the start. A
  // VARCHAR default is held as a wide string, while a VARCHAR result has type dtString.
  const TCase cases[] = {
      {"CREATE FUNCTION Twice(x: INTEGER): INTEGER; BEGIN RESULT := x * 2; END;", 1, dtInteger, 0,
       {{"x", 0, nullptr, 0}, {"RESULT", dtInteger, nullptr, 0}}, 1},
      {"CREATE FUNCTION f(a, b: INTEGER = 5; s: VARCHAR(20) = 'x'); VAR t: DOUBLE; BEGIN t := a + b; END;", 3, 0, 0,
       {{"a", dtInteger, "5", 0}, {"b", dtInteger, "5", 0}, {"s", dtWideString, "x", 20}, {"t", 0, nullptr, 0}}, 1},
      {"CREATE FUNCTION f(a: FOO); BEGIN END;", 1, 0, 0, {{"a", 0, nullptr, 0}}, 0},
      {"CREATE PROCEDURE p; BEGIN END;", 0, 0, 0, {}, 0},
      {"CREATE PROCEDURE p; VAR v: INTEGER; BEGIN v := 1; END;", 0, 0, 0, {{"v", 0, nullptr, 0}}, 1},
      {"CREATE FUNCTION g: VARCHAR(30); VAR i, j: INTEGER; k: DOUBLE = 1.5; BEGIN i := 1; j := 2; END;", 0, dtString,
       30, {{"i", 0, nullptr, 0}, {"j", 0, nullptr, 0}, {"k", dtDouble, "1.5", 0}, {"RESULT", dtString, nullptr, 30}},
       2},
  };
  for (const TCase& c : cases) {
    WideString error;
    // A script that does not parse gives null and a text in error instead of an exception, so the
    // text is printed when the assertion fails.
    std::unique_ptr<TZDRStoredFunction> f = TZDRStoredFunctionDefinition::ParseScript(nullptr, W(c.Script), error);
    ASSERT_NE(f, nullptr) << c.Script << ": " << WideToAnsi(error);
    EXPECT_EQ(f->ParamCount, c.ParamCount) << c.Script;
    EXPECT_EQ(f->ResultType, c.ResultType) << c.Script;
    EXPECT_EQ(f->ResultSize, c.ResultSize) << c.Script;
    ASSERT_EQ(f->GetParamListCount(), static_cast<Integer>(c.Params.size())) << c.Script;
    for (size_t i = 0; i < c.Params.size(); ++i) {
      const TZDRSQLParam& p = *f->Params->GetItem(static_cast<Integer>(i));
      EXPECT_EQ(WideToAnsi(p.Name()), c.Params[i].Name) << c.Script;
      EXPECT_EQ(p.DataType(), c.Params[i].DataType) << c.Script << " " << c.Params[i].Name;
      if (c.Params[i].Value != nullptr) {
        EXPECT_EQ(WideToAnsi(p.GetAsWideString()), c.Params[i].Value) << c.Script;
      }
      EXPECT_EQ(f->ParamSize(static_cast<Integer>(i)), c.Params[i].Size) << c.Script;
    }
    // Commands may be null, which counts as no statements.
    EXPECT_EQ(f->Commands ? static_cast<Integer>(f->Commands->size()) : 0, c.Statements) << c.Script;
  }
}

TEST(StoredFunctionDefinitionTest, DefinitionErrorsComeAsTextWithTheirCodes) {
  struct TCase {
    const char* Script;
    Integer Code;
  };
  // A parameter and a variable may not share a name, so both duplicates give 12054. After the
  // header only VAR or BEGIN can follow: a lone END and an unknown word give the same 12044.
  const TCase cases[] = {
      {"", 12021},
      {"SELECT 1", 12023},
      {"CREATE TABLE t", 12025},
      {"CREATE FUNCTION", 12026},
      {"CREATE FUNCTION 1", 12027},
      {"CREATE FUNCTION f(a INTEGER); BEGIN END;", 12030},
      {"CREATE FUNCTION f: FOO; BEGIN END;", 12041},
      {"CREATE FUNCTION f(a: INTEGER, a: INTEGER); BEGIN END;", 12054},
      {"CREATE FUNCTION f(a: INTEGER); VAR a: INTEGER; BEGIN END;", 12054},
      {"CREATE FUNCTION f; BEGIN @x := 1;", 12052},
      {"CREATE FUNCTION f; BEGIN CREATE FUNCTION g; BEGIN END; END;", 12113},
      {"CREATE FUNCTION f", 12062},
      {"CREATE FUNCTION f; END;", 12044},
      {"CREATE FUNCTION f; VAR x: INTEGER;", 12048},
      {"CREATE FUNCTION f(a: INTEGER = x); BEGIN END;", 12039},
      {"CREATE FUNCTION f(a: VARCHAR(x)); BEGIN END;", 12034},
      {"CREATE FUNCTION f: INTEGER(4) x; BEGIN END;", 12043},
      {"CREATE FUNCTION f; BEGIN; END;", 12049},
      {"CREATE FUNCTION f; BOGUS; BEGIN END;", 12044},
  };
  for (const TCase& c : cases) {
    WideString error;
    std::unique_ptr<TZDRStoredFunction> f = TZDRStoredFunctionDefinition::ParseScript(nullptr, W(c.Script), error);
    EXPECT_EQ(f, nullptr) << c.Script;
    EXPECT_NE(error.find(W("Native error: " + std::to_string(c.Code))), WideString::npos)
        << c.Script << ": " << WideToAnsi(error);
  }
}

TEST(StoredFunctionDefinitionTest, CallArgumentsAreCheckedAgainstTheParameters) {
  WideString error;
  // The default of b is what makes a call with one argument valid; a has none, so a call without
  // arguments is refused.
  std::unique_ptr<TZDRStoredFunction> f = TZDRStoredFunctionDefinition::ParseScript(
      nullptr, u"CREATE FUNCTION f(a: INTEGER, b: INTEGER = 1): INTEGER; BEGIN RESULT := a + b; END;", error);
  ASSERT_NE(f, nullptr) << WideToAnsi(error);
  struct TCase {
    const char* Call;
    Integer Code;  // -1: parses
    // Compared only when the call parses. An omitted argument is not filled in: f(1) gives 1, not
    // 2.
    Integer Count;
  };
  const TCase cases[] = {{"f(1)", -1, 1},       {"f(1, 2)", -1, 2}, {"f", 12097, 0},  {"f()", 12097, 0},
                         {"f(1, 2, 3)", 12119, 3}, {"f(1 2)", 12098, 0}, {"f(1, )", 30481, 0}};
  for (const TCase& c : cases) {
    TZDRLexer lexer(W(c.Call), nullptr);
    ASSERT_TRUE(lexer.NextCommand());
    TToken name;
    lexer.PeekToken(name);
    try {
      std::unique_ptr<TZDRExpressions> arguments =
          TZDRStoredFunctionDefinition::ParseCallArguments(nullptr, lexer, *f, name, nullptr);
      // Reached only if nothing was raised, so a case that expects an error fails here. In the
      // other direction, an unexpected error fails in the handler, where its code is compared with
      // -1.
      EXPECT_EQ(c.Code, -1) << c.Call;
      EXPECT_EQ(arguments ? arguments->Count() : 0, c.Count) << c.Call;
    } catch (const EZDRException& e) {
      EXPECT_EQ(e.NativeError, c.Code) << c.Call << ": " << e.Message();
    }
  }
}

// ---- random changes against a model -------------------------------------------------------

TEST(StoredFunctionModelTest, RandomChangesSavesAndReloadsAgreeWithAModel) {
  const unsigned seed = EnvNumber("VX_SF_MODEL_SEED", 20261217);
  const unsigned rounds = EnvNumber("VX_SF_MODEL_ROUNDS", 400);
  // Puts the seed into each failure report, so that the same run can be repeated by setting the
  // variable.
  SCOPED_TRACE("VX_SF_MODEL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  // Upper-case name -> (name as written, value its function returns).
  std::map<std::string, std::pair<std::string, int>> model;
  // Held by pointer because some steps replace the manager with a new one.
  auto m = std::make_unique<TZDRStoredFunctionManager>(nullptr);
  // The nine spellings stand for six names once case is ignored, so clashes, renames that change
  // only the case and hits on existing functions come up often. The divisor must match the length
  // of the array.
  const auto randomName = [&] {
    static const char* names[] = {"f", "F", "g", "Gh", "gH", "k1", "K1", "long_name", "x"};
    return std::string(names[rng() % 9]);
  };
  const auto upper = [](std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (unsigned step = 0; step < rounds; ++step) {
    const std::string name = randomName();
    const int value = static_cast<int>(rng() % 1000);
    const bool exists = model.count(upper(name)) > 0;
    // Of seven equally likely outcomes two add a function, and one each goes to alter, rename,
    // drop, save with reload, and call. Each change is tried on missing names too, where the
    // matching error code is expected.
    switch (rng() % 7) {
      case 0:
      case 1:
        if (exists) {
          RaisedZDRError([&] { m->ParseAndAdd(nullptr, W(FunctionText(name, value))); }, 12175);
        } else {
          m->ParseAndAdd(nullptr, W(FunctionText(name, value)));
          model[upper(name)] = {name, value};
        }
        break;
      case 2:
        if (exists) {
          m->LockedAlterFunction(nullptr, W(name), W(FunctionText(name, value)));
          // Only the value changes. Altering "f" through the spelling "F" keeps the name as first
          // written, which the final comparison of names relies on.
          model[upper(name)].second = value;
        } else {
          RaisedZDRError([&] { m->LockedAlterFunction(nullptr, W(name), W(FunctionText(name, value))); }, 12206);
        }
        break;
      case 3: {
        const std::string to = randomName();
        // Renaming to another spelling of the same name, such as "f" to "F", is not a clash and
        // must succeed.
        const bool taken = model.count(upper(to)) > 0 && upper(to) != upper(name);
        if (!exists) {
          RaisedZDRError([&] { m->LockedRenameFunction(nullptr, W(name), W(to)); }, 12222);
        } else if (taken) {
          RaisedZDRError([&] { m->LockedRenameFunction(nullptr, W(name), W(to)); }, 12175);
        } else {
          m->LockedRenameFunction(nullptr, W(name), W(to));
          // Copied, then erased, then inserted, in that order: a reference would dangle after the
          // erase, and when only the case changes both keys are equal, so erasing last would
          // remove the new entry.
          auto entry = model[upper(name)];
          model.erase(upper(name));
          model[upper(to)] = {to, entry.second};
        }
        break;
      }
      case 4:
        if (exists) {
          m->LockedDropFunction(nullptr, W(name));
          model.erase(upper(name));
        } else {
          RaisedZDRError([&] { m->LockedDropFunction(nullptr, W(name)); }, 12085);
        }
        break;
      case 5: {
        TZDRMemoryStream s;
        m->SaveToStream(s);
        s.SetPosition(0);
        // The two branches cover loading over existing parsed functions and loading into an empty
        // manager; the model must hold after both.
        if (rng() % 2 == 0) {
          m->LoadFromStream(s);  // a reload over the same manager
        } else {
          m = std::make_unique<TZDRStoredFunctionManager>(nullptr);
          m->LoadFromStream(s);
        }
        break;
      }
      default: {
        const Int64 got = Call(*m, name);
        // The model is indexed only when the name exists, since operator[] would otherwise insert
        // an entry and spoil the count checked below.
        EXPECT_EQ(got, exists ? model[upper(name)].second : -1) << "step " << step << " " << name;
        break;
      }
    }
    // Stops at the first step where the sizes differ, as later steps would only report
    // consequences of it.
    ASSERT_EQ(m->Count(), static_cast<Integer>(model.size())) << "step " << step;
  }
  TZDRWideStringList names(0, 10, 100);
  m->GetFunctionNameLists(&names, nullptr, true);
  ASSERT_EQ(names.Count(), static_cast<Integer>(model.size()));
  for (Integer i = 0; i < names.Count(); ++i) {
    const std::string name = WideToAnsi(names.Get(i));
    // Must come before the lookups below, which would add a missing name to the model. With equal
    // counts, finding each listed name with its exact spelling and value ties the whole set to the
    // model.
    ASSERT_EQ(model.count(upper(name)), 1u) << name;
    EXPECT_EQ(model[upper(name)].first, name);
    EXPECT_EQ(Call(*m, name), model[upper(name)].second);
  }
}

}  // namespace
