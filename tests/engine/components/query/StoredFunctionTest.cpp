// Stored functions through SQL text on a database file: definitions, calls
// from expressions and EXECUTE FUNCTION, session variables, the procedural
// statements, the function statements' changes of the set, a second process
// on the file, concurrent runs, and the database script.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "QueryTestSupport.h"
#include "SelectTestSupport.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/page/Caches.h"
#include "engine/values/SQLParams.h"
#include "platform/win/Process.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// The tests send SQL text to a database and look at what it leaves behind: session variables,
// error codes, and the stored text of functions. Run executes a text on the fixture's database or
// on another one; RunError turns an engine exception into its code; Eval assigns an expression to
// a session variable and reads it back through Var. State passes from one statement to the next
// through the session's variables and the database's set of functions, so the order of the
// statements in a test matters.
class StoredFunctionTest : public QueryTest {
protected:
  void Run(const std::string& Text, TZDRDatabase* On = nullptr) {
    // The query object stays in Queries after the call; a test that must let go of its queries
    // before closing the database clears the list itself.
    Queries.push_back(std::make_unique<TZDRQuery>(nullptr));
    TZDRQuery& query = *Queries.back();
    // A query is tied to its database by name, so another database has to be given with its own
    // name and in-memory flag.
    query.SetDatabaseName(On != nullptr ? On->DatabaseName() : Name());
    if (On != nullptr) query.SetInMemory(On->InMemory());
    query.SQL().SetText(AnsiToWide(Text));
    query.ExecSQL();
  }
  // Gives the engine's error code, or -1 when the text ran without error. Message is written only
  // on an error, and exceptions of other types pass through and fail the test.
  Integer RunError(const std::string& Text, AnsiString* Message = nullptr) {
    try {
      Run(Text);
    } catch (const EZDRException& e) {
      if (Message != nullptr) *Message = e.Message();
      return e.NativeError;
    }
    return -1;
  }
  // A session variable's value as text: "null" for a null, "<none>" when
  // the session has no such variable.
  static std::string Var(TZDRDatabase& On, const char* VarName) {
    // FindParam only looks the name up, so this check does not create the variable, whereas
    // reading it in an SQL expression does.
    TZDRSQLParam* p = On.EngineSession()->Params->FindParam(AnsiToWide(VarName));
    if (p == nullptr) return "<none>";
    if (p->IsNull()) return "null";
    return WideToAnsi(p->GetAsWideString());
  }
  std::string Var(const char* VarName) { return Var(*Db, VarName); }
  Integer RunErrorOn(const std::string& Text, TZDRDatabase& On) {
    try {
      Run(Text, &On);
    } catch (const EZDRException& e) {
      return e.NativeError;
    }
    return -1;
  }
  // The value of Expression, through a session variable.
  std::string Eval(const std::string& Expression) {
    // Every call overwrites @eval in the session of Db. An engine error is not caught here, so a
    // failing expression ends the test.
    Run("@eval := " + Expression);
    return Var("@eval");
  }
  WideString Script(const char* FunctionName) {
    WideString script;
    Db->EngineSession()->GetStoredFunctionScript(AnsiToWide(FunctionName), script);
    return script;
  }
};

TEST_F(StoredFunctionTest, AFunctionIsDefinedOnceAndCalledFromExpressions) {
  Run("CREATE FUNCTION Twice(x: INTEGER): INTEGER; BEGIN RESULT := x * 2; END;");
  Run("@r := Twice(21)");
  EXPECT_EQ(Var("@r"), "42");
  // The inner call gives 2, the outer 4, and adding 1 makes 5; the lower-case name finds the
  // function as well.
  EXPECT_EQ(Eval("twice(twice(1)) + 1"), "5");
  // The stored text is the statement as written, through its "END;" and
  // the line break after it.
  EXPECT_EQ(WideToAnsi(Script("TWICE")),
            "CREATE FUNCTION Twice(x: INTEGER): INTEGER; BEGIN RESULT := x * 2; END;\r\n");
}

TEST_F(StoredFunctionTest, ArgumentsBindByPositionAndMissingOnesTakeTheirDefaults) {
  Run("CREATE FUNCTION f(a: INTEGER, b: INTEGER = 1): INTEGER; BEGIN RESULT := a * 10 + b; END;");
  // One argument binds to a and b takes its default: 4 * 10 + 1 is 41. With both given, 4 * 10 + 7
  // is 47.
  EXPECT_EQ(Eval("f(4)"), "41");
  EXPECT_EQ(Eval("f(4, 7)"), "47");
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // A parameter without a default must be given (12097), more arguments than parameters are
  // refused (12119), an unknown function has its own code (12180), and so has an empty argument
  // after a comma (30481). The first and third of these are the same whether the call stands in an
  // expression or in EXECUTE FUNCTION.
  const TCase cases[] = {{"@x := f()", 12097}, {"@x := f(1, 2, 3)", 12119}, {"EXECUTE FUNCTION f", 12097},
                         {"EXECUTE FUNCTION nosuch", 12180}, {"EXECUTE FUNCTION f(1, 2, 3)", 12119},
                         {"@x := f(1, )", 30481}};
  for (const TCase& c : cases) EXPECT_EQ(RunError(c.Text), c.Code) << c.Text;
  AnsiString message;
  ASSERT_EQ(RunError("@x := f()", &message), 12097);
  // The message numbers parameters from 1, and its ParamCount includes the parameter that has a
  // default.
  EXPECT_NE(message.find("missing parameter #1 in function f. ParamCount = 2"), AnsiString::npos) << message;
}

TEST_F(StoredFunctionTest, ResultIsCastToTheDeclaredTypeAndVariablesHoldWhatTheyGet) {
  // The variable t is a DOUBLE and holds 4.5; the cast happens at RESULT. The 4 expected below
  // fits both cutting off and rounding half to even, so it does not tell which one applies.
  Run("CREATE FUNCTION Half(x: DOUBLE): INTEGER; VAR t: DOUBLE; BEGIN t := x / 2; RESULT := t; END;");
  EXPECT_EQ(Eval("Half(9)"), "4");  // 4.5 made an integer
  Run("CREATE FUNCTION Label(s: VARCHAR(20) = 'x'): VARCHAR(30); BEGIN RESULT := s + '!'; END;");
  EXPECT_EQ(Eval("Label()"), "x!");
  EXPECT_EQ(Eval("Label('ab')"), "ab!");
}

TEST_F(StoredFunctionTest, SessionVariablesBelongToTheirSessionInAnyCaseAndStartNull) {
  Run("@Total := 5");
  EXPECT_EQ(Eval("@TOTAL + 1"), "6");
  // This must come before the Eval below, which creates the variable as a null.
  EXPECT_EQ(Var("@unknown"), "<none>");
  EXPECT_EQ(Eval("@unknown"), "null");
  EXPECT_EQ(Var("@unknown"), "null");  // reading it made it
  auto other = NewDatabase("Other");
  other->Open();
  // The second database object has its own session, where @total was never set and so reads as
  // null; the value 5 in the first session stays.
  Run("@seen := @total", other.get());
  EXPECT_EQ(Var(*other, "@seen"), "null");
  EXPECT_EQ(Var("@total"), "5");
  other->Disconnect();
}

TEST_F(StoredFunctionTest, AssignmentsNeedDeclaredNamesAndAnAssignToken) {
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // Errors in a plain statement come with their own code, while those in a function definition are
  // reported as 12103, with the cause in the message text.
  const TCase cases[] = {
      {"x := 1", 12055},
      {"x = 1", 30154},  // no assignment without ":="
      {"@x := nosuch(1)", 30482},  // no value to assign
      {"@x := ", 12060},
      {"CREATE FUNCTION g(a: INTEGER); BEGIN b := 1; END;", 12103},
      {"CREATE FUNCTION g(a INTEGER); BEGIN a := 1; END;", 12103},
  };
  for (const TCase& c : cases) EXPECT_EQ(RunError(c.Text), c.Code) << c.Text;
  AnsiString message;
  // The code was already checked in the loop above; this run only fetches the message.
  RunError("CREATE FUNCTION g(a: INTEGER); BEGIN b := 1; END;", &message);
  EXPECT_NE(message.find("Error - variable 'b' is not defined in this function"), AnsiString::npos) << message;
  // The text read up to the failure.
  EXPECT_NE(message.find("SQLScript: \r\nCREATE FUNCTION g(a: INTEGER); BEGIN b := 1;"), AnsiString::npos)
      << message;
  RunError("CREATE FUNCTION g(a INTEGER); BEGIN a := 1; END;", &message);
  EXPECT_NE(message.find("invalid token type = tktReservedWord. Token.Text = INTEGER"), AnsiString::npos) << message;
}

TEST_F(StoredFunctionTest, IfRunsExactlyOneBranchAndBlocksRunInOrder) {
  Run("CREATE FUNCTION Sign2(a: INTEGER): INTEGER; BEGIN IF a > 0 THEN RESULT := 1 ELSE RESULT := 2; END;");
  EXPECT_EQ(Eval("Sign2(5)"), "1");
  EXPECT_EQ(Eval("Sign2(-5)"), "2");
  Run("@hit := 0");
  // A false condition without ELSE runs nothing.
  Run("IF 1 = 2 THEN @hit := 1");
  EXPECT_EQ(Var("@hit"), "0");
  // In order, (0 + 1) * 10 gives 10. The reverse order would give 1, and running the ELSE branch
  // too would leave 99.
  Run("IF 1 = 1 THEN BEGIN @hit := @hit + 1; @hit := @hit * 10; END ELSE @hit := 99;");
  EXPECT_EQ(Var("@hit"), "10");
  // Function statements stand as branches too; only ELSE may follow them.
  Run("CREATE FUNCTION Bump; BEGIN @hit := @hit + 1; END;");
  // @hit is 10 here, so Bump runs and makes it 11; the same text then takes its ELSE branch and
  // drops Bump, which the 12180 after it confirms.
  Run("IF @hit = 10 THEN EXECUTE FUNCTION Bump ELSE DROP FUNCTION Bump");
  EXPECT_EQ(Var("@hit"), "11");
  Run("IF @hit = 10 THEN EXECUTE FUNCTION Bump ELSE DROP FUNCTION Bump");
  EXPECT_EQ(RunError("EXECUTE FUNCTION Bump"), 12180);
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // Text after a complete statement is refused before the statement takes effect: no function f
  // exists here, yet the code is 30420 and not the one for a missing function.
  const TCase leftovers[] = {{"@hit := 1 2", 30420}, {"DROP FUNCTION f g", 30420},
                             {"ALTER FUNCTION f RENAME TO g h", 30420}, {"EXECUTE FUNCTION Sign2(1) x", 30420}};
  for (const TCase& c : leftovers) EXPECT_EQ(RunError(c.Text), c.Code) << c.Text;
  // Inner blocks join the outer one in order.
  Run("CREATE FUNCTION Steps(a: INTEGER): INTEGER; BEGIN RESULT := a; BEGIN BEGIN RESULT := RESULT * 2; END; "
      "RESULT := RESULT + 1; END; END;");
  // 3 is doubled to 6 and then raised to 7; if the inner blocks ran last, the result would be 8.
  EXPECT_EQ(Eval("Steps(3)"), "7");
}

TEST_F(StoredFunctionTest, CreateAlterRenameDropAndExecuteChangeTheSet) {
  const std::string create = "CREATE FUNCTION f: INTEGER; BEGIN RESULT := 1; @ran := @ran + 1; END;";
  Run(create);
  // A second CREATE under the same name is refused and does not replace the first.
  EXPECT_EQ(RunError(create), 12175);
  EXPECT_EQ(Eval("f()"), "1");  // the first stays

  // The Eval above ran the body too, so the counter is set only now; after it, exactly the two
  // EXECUTE statements count.
  Run("@ran := 0");
  Run("EXECUTE FUNCTION f");
  Run("EXECUTE PROCEDURE f()");
  EXPECT_EQ(Var("@ran"), "2");

  // ALTER takes the whole new definition as a quoted text, here in single quotes and below in
  // double quotes after MODIFY.
  Run("ALTER FUNCTION f 'CREATE FUNCTION f: INTEGER; BEGIN RESULT := 2; END;'");
  EXPECT_EQ(Eval("f()"), "2");
  Run("ALTER FUNCTION f MODIFY \"CREATE FUNCTION f: INTEGER; BEGIN RESULT := 3; END;\"");
  EXPECT_EQ(Eval("f()"), "3");
  EXPECT_EQ(WideToAnsi(Script("f")), "CREATE FUNCTION f: INTEGER; BEGIN RESULT := 3; END;");  // as quoted
  // A definition that cannot be parsed gives 12207 from ALTER, where CREATE gives 12103.
  EXPECT_EQ(RunError("ALTER FUNCTION f 'CREATE FUNCTION f: FOO; BEGIN END;'"), 12207);
  EXPECT_EQ(Eval("f()"), "3");  // a refused script changes nothing

  Run("ALTER FUNCTION f RENAME TO g");
  EXPECT_EQ(Eval("g()"), "3");
  EXPECT_EQ(RunError("EXECUTE FUNCTION f"), 12180);
  Run("DROP FUNCTION g");
  EXPECT_EQ(RunError("EXECUTE FUNCTION g"), 12180);
  // The code for a missing function depends on the statement: 12180 for EXECUTE, 12085 for DROP
  // and 12222 for RENAME.
  EXPECT_EQ(RunError("DROP FUNCTION g"), 12085);
  EXPECT_EQ(RunError("ALTER FUNCTION g RENAME TO h"), 12222);
}

TEST_F(StoredFunctionTest, RenamingOntoAnotherFunctionsNameIsRefused) {
  Run("CREATE FUNCTION a: INTEGER; BEGIN RESULT := 1; END;");
  Run("CREATE FUNCTION b: INTEGER; BEGIN RESULT := 2; END;");
  AnsiString message;
  // Names are compared without case, so B collides with the existing b.
  ASSERT_EQ(RunError("ALTER FUNCTION a RENAME TO B", &message), 12175);
  EXPECT_NE(message.find("Error - stored function 'B' already exists"), AnsiString::npos) << message;
  // 1 * 10 + 2 is 12, which needs each name to still lead to its own body.
  EXPECT_EQ(Eval("a() * 10 + b()"), "12");  // both still reachable
  Run("ALTER FUNCTION a RENAME TO A");  // its own name in another case
  EXPECT_EQ(Eval("A()"), "1");
}

TEST_F(StoredFunctionTest, DefinitionErrorsReachTheUserInsideTheManagersParseError) {
  struct TCase {
    const char* Text;
    const char* Inner;
  };
  const TCase cases[] = {
      {"CREATE FUNCTION f: FOO; BEGIN END;", "Error parsing function result - type expected, but 'FOO'"},
      {"CREATE FUNCTION f(a: INTEGER, a: INTEGER); BEGIN END;", "Error - identifier 'a' is redeclared"},
      {"CREATE FUNCTION f; BEGIN @x := 1;", "missing command: END;"},
      {"CREATE FUNCTION f; BEGIN CREATE FUNCTION g; BEGIN END; END;",
       "Error - CREATE FUNCTION is not allowed inside function body"},
  };
  // Each definition fails for another reason but with the same outer code, so only the inner text
  // tells the cases apart.
  for (const TCase& c : cases) {
    AnsiString message;
    EXPECT_EQ(RunError(c.Text, &message), 12103) << c.Text;
    EXPECT_NE(message.find(c.Inner), AnsiString::npos) << message;
  }
  EXPECT_EQ(RunError("EXECUTE FUNCTION f"), 12180);  // nothing was added
}

TEST_F(StoredFunctionTest, FunctionsCallEachOtherWithTheCallersVariablesAsArguments) {
  Run("CREATE FUNCTION Sq(x: INTEGER): INTEGER; BEGIN RESULT := x * x; END;");
  Run("CREATE FUNCTION SumSq(a: INTEGER, b: INTEGER): INTEGER; BEGIN RESULT := Sq(a) + Sq(b); END;");
  // a and b of SumSq are bound to x of Sq in two separate calls: 9 + 16 is 25.
  EXPECT_EQ(Eval("SumSq(3, 4)"), "25");
  // A body that calls the function being parsed is refused, not parsed
  // without end.
  Run("ALTER FUNCTION Sq 'CREATE FUNCTION Sq(x: INTEGER): INTEGER; BEGIN RESULT := Sq(x); END;'");
  // The ALTER above was accepted. After reopening, the call has to work from the stored text of
  // Sq, whose body names Sq itself.
  Db->Disconnect();
  Db->Open();
  AnsiString message;
  EXPECT_EQ(RunError("@x := Sq(2)", &message), 12086);
  EXPECT_NE(message.find("calls itself while it is parsed"), AnsiString::npos) << message;
}

TEST_F(StoredFunctionTest, AChangeTheFileCannotTakeLeavesNoTraceInMemory) {
  // Queries are released before the database closes, and the read-only flag is changed only while
  // it is closed.
  const auto reopen = [&](bool readOnly) {
    Queries.clear();
    Db->Disconnect();
    Db->SetReadOnly(readOnly);
    Db->Open();
  };
  // The file's set is empty, which a refresh does not read again.
  reopen(true);
  EXPECT_EQ(RunError("CREATE FUNCTION lost: INTEGER; BEGIN RESULT := 2; END;"), 12174);
  // The failed CREATE must not leave the function callable in this session.
  EXPECT_EQ(RunError("EXECUTE FUNCTION lost"), 12180);
  reopen(false);
  Run("CREATE FUNCTION kept: INTEGER; BEGIN RESULT := 1; END;");
  reopen(true);
  // The DROP fails on the read-only file, so the function has to stay callable, as the next line
  // checks.
  EXPECT_EQ(RunError("DROP FUNCTION kept"), 12174);
  EXPECT_EQ(Eval("kept()"), "1");
  // A missing name is reported as such even here, ahead of the error for the read-only file.
  EXPECT_EQ(RunError("DROP FUNCTION nosuch"), 12085);
}

TEST_F(StoredFunctionTest, FunctionStatementsAreNotPartOfATransaction) {
  Db->StartTransaction();
  Run("CREATE FUNCTION f: INTEGER; BEGIN RESULT := 7; END;");
  // The rollback does not take the function away, although it was created inside the transaction.
  Db->Rollback();
  EXPECT_EQ(Eval("f()"), "7");
}

TEST_F(StoredFunctionTest, TwoConcurrentRunsKeepTheirOwnValues) {
  // t becomes a, then 3 * a, and the result is 4 * a. If two runs shared a or t, some results
  // would not match their own argument.
  Run("CREATE FUNCTION Mix(a: INTEGER): INTEGER; VAR t: INTEGER; BEGIN t := a; t := t * 3; RESULT := t + a; END;");
  // Both threads may count, so the counter is atomic; the expectation on it waits until they have
  // been joined.
  std::atomic<int> wrong{0};
  std::array<std::unique_ptr<TZDRDatabase>, 2> dbs;
  for (int k = 0; k < 2; ++k) {
    dbs[k] = NewDatabase(AnsiString("Runner") + std::to_string(k));
    dbs[k]->Open();
  }
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k) {
    // k is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, k] {
      TZDRLocalSession* session = dbs[k]->EngineSession();
      for (int i = 0; i < 200; ++i) {
        // The threads use 0 to 199 and 1000 to 1199, so a value that crossed over from the other
        // run cannot look right.
        const Integer a = k * 1000 + i;
        TZDRSQLParams params;
        params.Add()->SetAsInteger(a);
        TZDRVariant result;
        if (!session->ExecuteStoredFunction(u"Mix", &params, &result) || result.GetAsInteger() != 4 * a) ++wrong;
      }
    });
  }
  // The joins must come before the databases are disconnected, since the threads still use their
  // sessions.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (auto& db : dbs) db->Disconnect();
}

TEST_F(StoredFunctionTest, AFunctionAddedByAnotherProcessIsFoundAtTheNextLookup) {
  Run("CREATE FUNCTION One: INTEGER; BEGIN RESULT := 1; END;");
  EXPECT_EQ(Eval("One()"), "1");  // this process has the set loaded
  const AnsiString path = Path();
  StopCacheManagerThread();  // no thread may hold a lock across the fork
  // The two processes take turns by single bytes. The child adds Two and sends 'a'; the parent
  // checks and sends 'c'; the child redefines One and sends 'b'; the parent checks again and sends
  // 'q', after which the child closes its database and ends with 0. The child does not look at the
  // bytes it receives, they only release it.
  TChildProcess child([&](TChildProcess& self) {
    TZDRDatabase other(nullptr);
    other.SetDatabaseName("OtherProcess");
    other.SetDatabaseFileName(path);
    other.Open();
    TZDRQuery query(nullptr);
    query.SetDatabaseName("OtherProcess");
    query.SQL().SetText(u"CREATE FUNCTION Two: INTEGER; BEGIN RESULT := One() + 1; END;");
    query.ExecSQL();
    self.Send('a');
    self.Receive();
    query.SQL().SetText(u"ALTER FUNCTION One 'CREATE FUNCTION One: INTEGER; BEGIN RESULT := 10; END;'");
    query.ExecSQL();
    self.Send('b');
    self.Receive();
    query.Close();
    other.Disconnect();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'a');
  // A rename checks the other names after reading the other process's
  // change, so it cannot make Two unreachable.
  EXPECT_EQ(RunError("ALTER FUNCTION One RENAME TO TWO"), 12175);
  EXPECT_EQ(Eval("Two()"), "2");
  child.Send('c');
  ASSERT_EQ(child.Receive(), 'b');
  // The new definition is picked up at the lookup, so One gives 10; a Two parsed afresh would give
  // 11.
  EXPECT_EQ(Eval("One()"), "10");
  EXPECT_EQ(Eval("Two()"), "2");  // its parsed body holds the One it was parsed with
  child.Send('q');
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(StoredFunctionTest, TheDatabaseScriptCarriesTheFunctionsIntoAnotherDatabase) {
  Run("CREATE TABLE t (a INTEGER)");
  Run("CREATE FUNCTION Twice(x: INTEGER): INTEGER; BEGIN RESULT := x * 2; END;");
  // The line breaks and indents are there on purpose: the comparison at the end of the test covers
  // the layout of the text as well.
  Run("CREATE FUNCTION Quad(x: INTEGER): INTEGER;\r\nBEGIN\r\n  RESULT := Twice(Twice(x));\r\nEND;");
  // The options are chosen by position, and those not set here stay false.
  std::array<bool, 9> options{};
  options[0] = true;  // table definitions
  options[8] = true;  // stored functions
  WideString script;
  Db->EngineSession()->GetDatabaseScript(options, script);
  EXPECT_NE(script.find(u"CREATE FUNCTION Quad"), WideString::npos) << WideToAnsi(script);

  CreateFile("copy.vxm");
  auto copy = NewDatabase("Copy", "copy.vxm");
  copy->Open();
  // One ExecSQL runs the whole script, the table and both functions. Quad(5) gives 20 only if
  // Twice came along too.
  Run(WideToAnsi(script), copy.get());
  Run("@q := Quad(5)", copy.get());
  EXPECT_EQ(Var(*copy, "@q"), "20");
  WideString copied;
  copy->EngineSession()->GetStoredFunctionScript(u"Quad", copied);
  // The copy's text must equal the original's exactly, line breaks included.
  EXPECT_EQ(copied, Script("Quad"));
  copy->Disconnect();
}

TEST_F(StoredFunctionTest, TheSetSurvivesReopeningTheFile) {
  Run("CREATE FUNCTION a: INTEGER; BEGIN RESULT := 1; END;");
  Run("CREATE FUNCTION b(x: INTEGER): INTEGER; BEGIN RESULT := x + a(); END;");
  // b was created against the first a, which is now replaced by one that returns 5.
  Run("DROP FUNCTION a");
  Run("CREATE FUNCTION a: INTEGER; BEGIN RESULT := 5; END;");
  Db->Disconnect();
  Db->Open();
  // After reopening, b reaches the new a: 1 + 5 is 6, where the old one would give 2.
  EXPECT_EQ(Eval("b(1)"), "6");
  TStringList names;
  Db->EngineSession()->GetStoredFunctionNames(&names, nullptr, false);
  ASSERT_EQ(names.Count(), 2);
  // The list is in order of creation, not of name: the a created anew comes after b.
  EXPECT_EQ(names.Strings(0), "b");
  EXPECT_EQ(names.Strings(1), "a");
}

TEST_F(StoredFunctionTest, AParsedExecuteStatementKeepsADroppedFunctionForItsReplays) {
  Run("CREATE FUNCTION f(a: INTEGER); BEGIN @seen := a; END;");
  TZDRQuery& query = NewQuery("EXECUTE FUNCTION f(:p)");
  // The statement is parsed while f still exists, which the replay after the DROP depends on.
  query.Prepare();
  query.ParamByName("p")->SetAsInteger(1);
  query.ExecSQL();
  EXPECT_EQ(Var("@seen"), "1");
  Run("DROP FUNCTION f");
  EXPECT_EQ(RunError("EXECUTE FUNCTION f(2)"), 12180);
  // The text with a parameter is replayed, not parsed again: its statement
  // holds the function it found.
  query.ParamByName("p")->SetAsInteger(3);
  query.ExecSQL();
  EXPECT_EQ(Var("@seen"), "3");
}

TEST_F(StoredFunctionTest, ReplayedProceduralStatementsTakeTheCurrentParameterValues) {
  Run("CREATE FUNCTION Twice(x: INTEGER): INTEGER; BEGIN RESULT := x * 2; END;");
  TZDRQuery& query = NewQuery("@x := Twice(:p) + 1; IF :p > 2 THEN @y := :p ELSE BEGIN @y := 0 - :p; END;");
  query.Prepare();
  // The values lead through both branches and back: 1 gives @x 3 and @y -1, 5 gives 11 and 5, 2
  // gives 5 and -2. A value kept from an earlier run would show in either variable.
  for (const int p : {1, 5, 2}) {
    query.ParamByName("p")->SetAsInteger(p);
    query.ExecSQL();
    EXPECT_EQ(Var("@x"), std::to_string(2 * p + 1));
    EXPECT_EQ(Var("@y"), std::to_string(p > 2 ? p : -p));
  }
}

TEST_F(StoredFunctionTest, AFunctionCalledFromAnotherOutlivesItsDrop) {
  Run("CREATE FUNCTION inner1(a: INTEGER); BEGIN @seen := a * 2; END;");
  Run("CREATE FUNCTION inner2(a: INTEGER): INTEGER; BEGIN RESULT := a - 1; END;");
  Run("CREATE FUNCTION outer1(a: INTEGER): INTEGER; BEGIN EXECUTE FUNCTION inner1(a + 1); RESULT := inner2(a); "
      "END;");
  // This call must come before the drops, as it gets the body of outer1 parsed while both inner
  // functions exist. inner1 receives 6 and sets @seen to 12, and inner2 returns 4.
  EXPECT_EQ(Eval("outer1(5)"), "4");
  EXPECT_EQ(Var("@seen"), "12");
  Run("DROP FUNCTION inner1");
  Run("DROP FUNCTION inner2");
  // With 7, inner1 receives 8 and sets @seen to 16, and inner2 returns 6, although neither can be
  // found by name any more.
  EXPECT_EQ(Eval("outer1(7)"), "6");  // its parsed body holds both
  EXPECT_EQ(Var("@seen"), "16");
}

TEST_F(StoredFunctionTest, AMemoryDatabaseKeepsItsFunctionsInItsStream) {
  auto memory = NewDatabase("SFMemory", "");
  // The flag is set before Open, and the database has no file name.
  memory->SetInMemory(true);
  memory->Open();
  TZDRLocalSession& session = *memory->EngineSession();
  // Reads the stored text of Inc at the moment of the call; it is empty when there is no such
  // function.
  const auto script = [&] {
    WideString text;
    session.GetStoredFunctionScript(u"Inc", text);
    return WideToAnsi(text);
  };
  const std::string created = "CREATE FUNCTION Inc(a: INTEGER): INTEGER; BEGIN RESULT := a + 1; END;";
  session.CreateStoredFunction(AnsiToWide(created));
  // Created through the session and not through a query's text, the function is stored exactly as
  // passed, with no line break added.
  EXPECT_EQ(script(), created);
  TZDRMemoryStream stream;
  session.SaveDatabaseToStream(stream);
  // The function is dropped between saving and loading, so when it reappears it can only have come
  // from the stream.
  session.DropStoredFunction(u"inc");
  EXPECT_EQ(script(), "");
  // The load has to start at the beginning of what was saved.
  stream.SetPosition(0);
  session.LoadDatabaseFromStream(stream, 0, 0, 0);
  EXPECT_EQ(script(), created);
  TZDRSQLParams params;
  params.Add()->SetAsInteger(41);
  TZDRVariant result;
  ASSERT_TRUE(session.ExecuteStoredFunction(u"inc", &params, &result));
  EXPECT_EQ(result.GetAsInteger(), 42);
  session.DropStoredFunction(u"Inc");
  memory->Disconnect();
}

TEST_F(StoredFunctionTest, RandomChangesThroughSQLAgreeWithAModelAcrossReopens) {
  const char* seedText = std::getenv("VX_SF_DISK_SEED");
  // An empty variable counts as unset. The seed is put into the trace, so that a failing run can
  // be repeated with the same steps.
  const unsigned seed = seedText != nullptr && *seedText != '\0' ? static_cast<unsigned>(std::atoi(seedText)) : 20261218u;
  const char* stepsText = std::getenv("VX_SF_DISK_STEPS");
  const int steps = stepsText != nullptr && *stepsText != '\0' ? std::atoi(stepsText) : 60;
  SCOPED_TRACE("VX_SF_DISK_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  std::map<std::string, int> model;  // lower-case name -> value
  // Only four names, so that creates, renames and drops often meet a function that already exists.
  const char* names[] = {"a", "b", "c", "d"};
  const auto text = [](const std::string& name, int value) {
    return "CREATE FUNCTION " + name + ": INTEGER; BEGIN RESULT := " + std::to_string(value) + "; END;";
  };
  for (int step = 0; step < steps; ++step) {
    const std::string name = names[rng() % 4];
    const int value = static_cast<int>(rng() % 100);
    const bool exists = model.count(name) > 0;
    switch (rng() % 6) {
      case 0:
        EXPECT_EQ(RunError(text(name, value)), exists ? 12175 : -1) << step;
        if (!exists) model[name] = value;
        break;
      case 1:
        // The definition contains no quotes, so it can be put between single quotes as it is.
        EXPECT_EQ(RunError("ALTER FUNCTION " + name + " '" + text(name, value) + "'"), exists ? -1 : 12206) << step;
        if (exists) model[name] = value;
        break;
      case 2: {
        const std::string to = names[rng() % 4];
        // A missing source is reported before a taken target, and renaming a function to its own
        // name succeeds.
        const Integer code = !exists ? 12222 : (to != name && model.count(to) > 0) ? 12175 : -1;
        EXPECT_EQ(RunError("ALTER FUNCTION " + name + " RENAME TO " + to), code) << step;
        if (code == -1) {
          // The value is read before the erase, which also keeps the model right when both names
          // are the same.
          const int v = model[name];
          model.erase(name);
          model[to] = v;
        }
        break;
      }
      case 3:
        EXPECT_EQ(RunError("DROP FUNCTION " + name), exists ? -1 : 12085) << step;
        // Erasing a name the model does not hold changes nothing, so this needs no condition.
        model.erase(name);
        break;
      case 4:
        // The model stays as it is: what was in the set before closing must be there after
        // opening.
        Queries.clear();
        Db->Disconnect();
        Db->Open();
        break;
      default:
        if (exists) {
          EXPECT_EQ(Eval(name + "()"), std::to_string(model[name])) << step;
        }
        else EXPECT_EQ(RunError("EXECUTE FUNCTION " + name), 12180) << step;
        break;
    }
  }
  TStringList listed;
  Db->EngineSession()->GetStoredFunctionNames(&listed, nullptr, false);
  EXPECT_EQ(listed.Count(), static_cast<Integer>(model.size()));
}

}  // namespace

namespace {

// Function calls inside queries over real tables. The tests fill tables with MakeTable and compare
// the text of EngineRows with rows written out by hand; the SQLite side gets the same tables but
// is not asked, as it has no such stored functions.
class StoredFunctionSelectTest : public select_test::SelectTest {};

TEST_F(StoredFunctionSelectTest, AQueryCallsAFunctionForEachRowWithItsFields) {
  // t has a single row, so a query over it without a condition gives one row.
  MakeTable("t", {{"a", "INTEGER"}}, {{21}});
  MakeTable("u", {{"a", "INTEGER"}, {"b", "INTEGER"}}, {{1, 10}, {2, 20}, {3, select_test::TCell()}});
  TZDRQuery& create = NewQuery("CREATE FUNCTION Twice(x: INTEGER): INTEGER; BEGIN RESULT := x * 2; END;");
  create.ExecSQL();
  EXPECT_EQ(EngineRows("SELECT Twice(21) FROM t"), (select_test::TRows{"42"}));
  // The row with a = 1 drops out, as 2 > 2 is false. The row with a = 2 gives 40 + 2, and the one
  // with a = 3 has a null b.
  EXPECT_EQ(select_test::Sorted(EngineRows("SELECT a, Twice(b) + a FROM u WHERE Twice(a) > 2")),
            (select_test::TRows{"2|42", "3|3"}));  // the engine's null + 3 is 3
  NewQuery("@x := 5").ExecSQL();
  EXPECT_EQ(EngineRows("SELECT @x, @X + a FROM t"), (select_test::TRows{"5|26"}));
  // The variable is read when a query runs: after this, the condition a = @x picks the row with a
  // = 2.
  NewQuery("@x := 2").ExecSQL();
  EXPECT_EQ(EngineRows("SELECT b FROM u WHERE a = @x"), (select_test::TRows{"20"}));
}

TEST_F(StoredFunctionSelectTest, ArgumentsCountAsTheCallsOperandsInJoinsAndGroups) {
  MakeTable("u", {{"a", "INTEGER"}, {"b", "INTEGER"}}, {{1, 10}, {2, 20}, {3, 30}});
  // In the first query only u.a = 3 finds a partner, as 6 = 5 + 1; the values 1 and 2 would need
  // v.c to be 1 or 3.
  MakeTable("v", {{"c", "INTEGER"}}, {{2}, {4}, {5}});
  NewQuery("CREATE FUNCTION Twice(x: INTEGER): INTEGER; BEGIN RESULT := x * 2; END;").ExecSQL();
  // The condition reads both tables: it is no condition of either alone.
  EXPECT_EQ(select_test::Sorted(EngineRows("SELECT u.a, v.c FROM u, v WHERE Twice(u.a) = v.c + 1")),
            (select_test::TRows{"3|5"}));
  EXPECT_EQ(EngineRows("SELECT u.a, v.c FROM u JOIN v ON u.a = v.c WHERE Twice(u.a) > 3"),
            (select_test::TRows{"2|2"}));
  // An aggregate in an argument makes the call an aggregate.
  EXPECT_EQ(EngineRows("SELECT Twice(SUM(a)) FROM u"), (select_test::TRows{"12"}));
  // Each a forms a group of one row, so the call gives 2 and the rows are 3, 4 and 5.
  EXPECT_EQ(select_test::Sorted(EngineRows("SELECT a, Twice(COUNT(*)) + a FROM u GROUP BY a")),
            (select_test::TRows{"1|3", "2|4", "3|5"}));
}

TEST_F(StoredFunctionSelectTest, ABodyRunsCopiesOfTableStatementsAndQueries) {
  MakeTable("t", {{"a", "INTEGER"}}, {{1}});
  // The body mixes a query whose rows nobody reads, a table statement, and an index made only when
  // n is above 1.
  NewQuery("CREATE FUNCTION mk(n: INTEGER); BEGIN SELECT a FROM t; CREATE TABLE made (a INTEGER); "
           "IF n > 1 THEN CREATE INDEX ia ON made (a); END;")
      .ExecSQL();
  NewQuery("EXECUTE FUNCTION mk(2)").ExecSQL();
  EXPECT_TRUE(HasTable("made"));
  EXPECT_EQ(EngineRows("SELECT COUNT(*) FROM made"), (select_test::TRows{"0"}));
  // The table has to go, or the CREATE TABLE of the second run would meet an existing one.
  NewQuery("DROP TABLE made").ExecSQL();
  NewQuery("EXECUTE FUNCTION mk(1)").ExecSQL();  // the body runs again, as new copies
  EXPECT_TRUE(HasTable("made"));
}

}  // namespace
