/*
 * Checks an expression evaluator against outside references, bc for numbers and Python for
 * formatting and for randomly drawn expressions, and against fixed tables for messages, function
 * list and limits. The comparison tests write their inputs to a command one per line and pair the
 * answers with them by index, so each first asserts that the line counts match. Values and
 * failures are reduced to one string, which lets a single comparison cover both. The random test
 * takes its texts from a seeded grammar generator, whose seed and step count can be set through
 * the environment.
 */
#include "platform/parseexpr/ExpressionParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The lines a command prints for the lines written to its input.
std::vector<std::string> RunFilter(const std::string& Command, const std::vector<std::string>& Lines) {
  // mkstemp replaces the six X's in place, so the name has to be a writable array and not a string
  // literal.
  char name[] = "/tmp/vx_exprXXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  close(fd);
  {
    // The inner scope closes and thereby flushes the stream before the command opens the file;
    // without it the command could read a partial input.
    std::ofstream out(name, std::ios::binary);
    for (const std::string& line : Lines) out << line << '\n';
  }
  std::vector<std::string> result;
  // popen gives a pipe in one direction only, so the input goes through the temporary file and the
  // pipe carries the output. If popen fails, the result stays empty and the callers' count checks
  // report it.
  if (FILE* pipe = popen((Command + " < '" + name + "'").c_str(), "r")) {
    std::string line;
    int c;
    // c is an int so that EOF stays distinct from the byte 0xFF. A line is stored when its newline
    // arrives, so trailing output without a newline is dropped.
    while ((c = std::fgetc(pipe)) != EOF) {
      if (c == '\n') {
        result.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    pclose(pipe);
  }
  std::remove(name);
  return result;
}

// The script's path comes from VX_EXPR_PEER, or is expr_peer.py in the working directory. The
// single quotes keep a path with spaces in one piece for the shell.
std::string Peer() {
  const char* peer = std::getenv("VX_EXPR_PEER");
  return std::string("python3 -W ignore '") + (peer != nullptr ? peer : "expr_peer.py") + "'";
}

// What the evaluator answers, in the peer's words.
std::string Answer(const std::string& Text) {
  // A new parser for each text keeps the answers independent of one another. Parsing and
  // evaluation share one try block, and the four kinds of failure become fixed words; an exception
  // of another kind passes through and fails the test.
  TExpressionParser parser;
  try {
    const Integer index = parser.AddExpression(Text);
    return parser.AsString(index);
  } catch (const EParserError&) {
    return "ERR:syntax";
  } catch (const EZeroDivide&) {
    return "ERR:zero";
  } catch (const EInvalidOp&) {
    return "ERR:invalid";
  } catch (const EOverflow&) {
    return "ERR:overflow";
  }
}

// Parses and evaluates, since some failures, such as a division by zero, depend on the values.
// Text that succeeds gives "(no error)", which matches no expected message and so shows up in a
// table test.
std::string ErrorOf(const std::string& Text) {
  TExpressionParser parser;
  try {
    parser.AsString(parser.AddExpression(Text));
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

// Numbers against bc -l at 30 digits: precedence, unary minus, powers,
// parentheses and every function bc has (bc writes them s, c, a, l, e).
TEST(ExpressionParser, NumbersAgreeWithBc) {
  struct Row {
    const char* Ours;
    const char* Bc;
  };
  // The right column spells out what bc reads differently or lacks. bc binds unary minus tighter
  // than a power, so -2^2 has to be written -(2^2) there, and its ^ wants whole exponents, so
  // power(2.5, 1.5) becomes e(1.5*l(2.5)). The last row fixes rounding of halves to the even
  // neighbour: 2.5 gives 2 and 3.5 gives 4.
  const Row rows[] = {
      {"2*3", "2*3"},
      {"1 + 2 * 3 - 4 / 8", "1 + 2 * 3 - 4 / 8"},
      {"(1 + 2) * (3 - 4) / 8", "(1 + 2) * (3 - 4) / 8"},
      {"( 1 + sqrt(5)) / 2", "(1 + sqrt(5)) / 2"},
      {"-3 + -(-4)", "-3 + -(-4)"},
      {"-2^2", "-(2^2)"},
      {"2^-2", "2^(-2)"},
      {"2^3^2", "2^(3^2)"},
      {"(2^3)^2", "(2^3)^2"},
      {"10 - 4 - 3", "10 - 4 - 3"},
      {"100 / 10 / 5", "100 / 10 / 5"},
      {"1.5e3 * .25", "1500 * 0.25"},
      {"sqr(12.5)", "12.5^2"},
      {"sin(1) + cos(2)", "s(1) + c(2)"},
      {"tan(0.5)", "s(0.5)/c(0.5)"},
      {"arctan(3)", "a(3)"},
      {"arcsin(0.5)", "a(0.5/sqrt(1-0.25))"},
      {"arccos(0.25)", "2*a(1) - a(0.25/sqrt(1-0.0625))"},
      {"exp(2.5)", "e(2.5)"},
      {"ln(10)", "l(10)"},
      {"log10(2000)", "l(2000)/l(10)"},
      {"log2(1000)", "l(1000)/l(2)"},
      {"sinh(1.5)", "(e(1.5)-e(-1.5))/2"},
      {"cosh(1.5)", "(e(1.5)+e(-1.5))/2"},
      {"tanh(0.3)", "(e(0.6)-1)/(e(0.6)+1)"},
      {"pi * 2", "8*a(1)"},
      {"power(2, 10) + hypot(3, 4)", "2^10 + sqrt(3^2 + 4^2)"},
      {"power(2.5, 1.5)", "e(1.5*l(2.5))"},
      {"max(3, 7) - min(-2, 5)", "7 - (-2)"},
      {"abs(-4.25) + trunc(-2.7) + frac(-2.75)", "4.25 + (-2) + (-0.75)"},
      {"floor(-2.5) + ceil(2.1) + round(2.5) + round(3.5)", "-3 + 3 + 2 + 4"},
  };
  // Setting the scale prints nothing, so bc's output has exactly one line for each row.
  std::vector<std::string> program{"scale=30"};
  for (const Row& row : rows) program.push_back(row.Bc);
  const std::vector<std::string> bc = RunFilter("bc -l", program);
  ASSERT_EQ(bc.size(), std::size(rows)) << "bc -l did not answer every line";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    TExpressionParser parser;
    const Double ours = parser.Evaluate(parser.AddExpression(rows[i].Ours));
    const Double theirs = std::strtod(bc[i].c_str(), nullptr);
    // The tolerance is absolute up to magnitude 1 and relative above it: for power(2, 10) +
    // hypot(3, 4) = 1029 it is about 1.03e-9.
    EXPECT_NEAR(ours, theirs, 1e-12 * std::max(1.0, std::fabs(theirs))) << rows[i].Ours << " against " << bc[i];
  }
}

// Results as Python's "%.10g" % formats them, and the logical bands.
TEST(ExpressionParser, ResultsFormatAsPythonDoes) {
  const Double values[] = {6, 0.1 + 0.2, 1.0 / 3, -2.5e-7, 123456789012.0, 1e21, 12345678901.5,
                           5e-324, 1.7976931348623157e308, 100, 0.000123456789123};
  std::vector<std::string> lines;
  for (Double v : values) {
    char text[40];
    // Seventeen significant digits are enough to restore a double exactly, so Python formats the
    // same value and not a neighbour of it.
    std::snprintf(text, sizeof text, "%.17g", v);
    lines.push_back(text);
  }
  const std::vector<std::string> python =
      RunFilter("python3 -c 'import sys\nfor l in sys.stdin: print(\"%.10g\" % float(l))'", lines);
  ASSERT_EQ(python.size(), std::size(values));
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(TExpressionParser::FormatValue(values[i], false), python[i]) << lines[i];

  struct Row {
    const char* Text;
    const char* Result;
  };
  // A comparison or logical word prints as True or False, also in parentheses, but arithmetic or a
  // function call turns it back into a number: (1 < 2) + 1 is 2 and max(1 < 2, 0) is 1.
  const Row rows[] = {
      {"1 < 2", "True"},        {"2 <= 1", "False"},           {"3 = 3", "True"},
      {"3 <> 3", "False"},      {"1 and 0", "False"},          {"1 or 0", "True"},
      {"not 0", "True"},        {"not 2 > 1", "False"},        {"(1 < 2) + 1", "2"},
      {"-(1 < 2)", "-1"},       {"1 < 2 and 2 < 3", "True"},   {"(1 < 2)", "True"},
      {"max(1 < 2, 0)", "1"},   {"2 * 3", "6"},                {"1 / 3", "0.3333333333"},
  };
  for (const Row& row : rows) {
    TExpressionParser parser;
    EXPECT_EQ(parser.AsString(parser.AddExpression(row.Text)), row.Result) << row.Text;
  }
  // With the logical flag set, a value close to 0 or 1 still becomes a word, while one clearly
  // between them, such as 0.5, prints as a number.
  EXPECT_EQ(TExpressionParser::FormatValue(0.05, true), "False");
  EXPECT_EQ(TExpressionParser::FormatValue(1.05, true), "True");
  EXPECT_EQ(TExpressionParser::FormatValue(0.5, true), "0.5");
  // Negative zero prints without its sign, whether passed in directly or produced by rounding
  // -0.4.
  EXPECT_EQ(TExpressionParser::FormatValue(-0.0, false), "0");
  EXPECT_EQ(Answer("round(-0.4)"), "0");
}

// Every failure has its own message.
TEST(ExpressionParser, EachFailureHasItsMessage) {
  struct Row {
    const char* Text;
    const char* Message;
  };
  // Positions count from 1, and a missing bracket is reported just past the end: "(1 + 2" has six
  // characters, hence position 7. Comparisons do not chain, so the second "<" of "1 < 2 < 3" is an
  // error.
  const Row rows[] = {
      {"1/0", "Division by zero"},
      {"5 / (2 - 2)", "Division by zero"},
      {"0^-1", "Division by zero"},
      {"sqrt(-1)", "Invalid floating point operation"},
      {"ln(0)", "Invalid floating point operation"},
      {"log10(-5)", "Invalid floating point operation"},
      {"arcsin(2)", "Invalid floating point operation"},
      {"(-8)^(1/3)", "Invalid floating point operation"},
      {"exp(1000)", "Floating point overflow"},
      {"10^400", "Floating point overflow"},
      {"1e999", "Floating point overflow"},
      {"", "The expression is empty."},
      {"   ", "The expression is empty."},
      {"2 $ 3", "Unexpected character \"$\" at position 3."},
      {"2x", "Invalid number \"2x\" at position 1."},
      {"1e+", "Invalid number \"1e+\" at position 1."},
      {"foo(1)", "Unknown name \"foo\" at position 1."},
      {"sqrt(1, 2)", "Function \"sqrt\" takes 1 argument(s), not 2."},
      {"max(1)", "Function \"max\" takes 2 argument(s), not 1."},
      {"sqrt", "Function \"sqrt\" takes 1 argument(s), not 0."},
      {"(1 + 2", "Missing \")\" at position 7."},
      {"max(1, 2", "Missing \")\" at position 9."},
      {"1 + 2)", "Unexpected \")\" at position 6."},
      {"1 < 2 < 3", "Unexpected \"<\" at position 7."},
      {"2 *", "Unexpected end of the expression."},
      {"1 2", "Unexpected \"2\" at position 3."},
      {"(1 2)", "Unexpected \"2\" at position 4."},
  };
  for (const Row& row : rows) EXPECT_EQ(ErrorOf(row.Text), row.Message) << row.Text;
  // Names and words without regard to case; pi with or without brackets.
  EXPECT_EQ(Answer("SQRT(16) AND Pi() > 3 Or NOT 1"), "True");
  EXPECT_EQ(Answer("pi"), "3.141592654");
}

// The list the calculator's Insert menu shows, and its argument counts.
TEST(ExpressionParser, FunctionListKeepsItsOrderAndCounts) {
  std::string list;
  for (const TExpressionFunction& f : TExpressionParser::Functions())
    list += std::string(f.Name) + "/" + std::to_string(f.ArgCount) + " ";
  EXPECT_EQ(list,
            "abs/1 arccos/1 arcsin/1 arctan/1 ceil/1 floor/1 cos/1 sin/1 tan/1 cosh/1 sinh/1 tanh/1 exp/1 frac/1 "
            "hypot/2 ln/1 log10/1 log2/1 max/2 min/2 pi/0 power/2 round/1 sqr/1 sqrt/1 trunc/1 ");
  // Every listed function parses with its own count and refuses one more.
  for (const TExpressionFunction& f : TExpressionParser::Functions()) {
    std::string call = std::string(f.Name) + "(";
    std::string over = call;
    for (Integer i = 0; i < f.ArgCount; ++i) call += i == 0 ? "0.5" : ", 0.5";
    // Running to ArgCount inclusive adds one argument too many: hypot gets three, and pi, which
    // takes none, gets pi(0.5).
    for (Integer i = 0; i <= f.ArgCount; ++i) over += i == 0 ? "0.5" : ", 0.5";
    EXPECT_NE(Answer(call + ")"), "ERR:syntax") << call;
    EXPECT_EQ(Answer(over + ")"), "ERR:syntax") << over;
  }
}

// Length and nesting are bounded, so that no text can exhaust the stack.
TEST(ExpressionParser, HostileTextsGetParserErrors) {
  // Exactly 64 levels still parse; the next line adds one more pair and is refused.
  const std::string deep = std::string(64, '(') + "1" + std::string(64, ')');
  EXPECT_EQ(Answer(deep), "1");
  EXPECT_EQ(ErrorOf("(" + deep + ")"), "The expression is nested deeper than 64 levels.");
  // 4000 characters stay below the length limit, so it is the nesting limit that answers here. The
  // row of minus signs below shows that unary signs count as levels too.
  EXPECT_EQ(ErrorOf(std::string(4000, '(')), "The expression is nested deeper than 64 levels.");
  EXPECT_EQ(ErrorOf(std::string(3000, '-') + "1"), "The expression is nested deeper than 64 levels.");
  // 3000 + 1 + 1097 makes 4098 characters, so blanks count towards the length.
  EXPECT_EQ(ErrorOf(std::string(3000, ' ') + "1" + std::string(1097, ' ')),
            "The expression is longer than 4096 characters.");
  std::string sum = "1";
  while (sum.size() + 2 <= TExpressionParser::MaxLength) sum += "+1";
  // The text grows by two from one character up to 4095, which is 2047 additions to the first 1. A
  // flat chain of this length does not count as nesting.
  EXPECT_EQ(Answer(sum), "2048");
  // The evaluator keeps what it parsed, and only that.
  TExpressionParser parser;
  // Indices start at 0. The failed add that follows must leave the count at 1, and after clearing,
  // the old index is refused.
  EXPECT_EQ(parser.AddExpression("1+1"), 0);
  EXPECT_THROW(parser.AddExpression("1+"), EParserError);
  EXPECT_EQ(parser.ExpressionCount(), 1);
  parser.ClearExpressions();
  EXPECT_EQ(parser.ExpressionCount(), 0);
  EXPECT_THROW(parser.Evaluate(0), EParserError);
}

namespace {

// Expressions drawn from the grammar, with its precedence left to both
// parsers (parentheses only where the draw puts them).
class TExprGenerator {
public:
  explicit TExprGenerator(unsigned Seed) : FRandom(Seed) {}

  std::string Expression() { return Or(0); }

  // Bytes from the calculator's alphabet and beyond, for the crash run.
  std::string Noise() {
    static const std::string alphabet = "0123456789.e+-*/^(),<>= andornotsqrtpimax\t\x01\xff";
    std::string s;
    const unsigned n = Below(40);
    for (unsigned i = 0; i < n; ++i) s += alphabet[Below(static_cast<unsigned>(alphabet.size()))];
    return s;
  }

  // Erases, inserts or replaces one character. An insertion lands before an existing character, so
  // nothing is appended at the end, and no newline is ever added, which would break the pairing of
  // lines with the peer.
  std::string Mutated(std::string S) {
    if (S.empty()) return S;
    const std::size_t at = Below(static_cast<unsigned>(S.size()));
    switch (Below(3)) {
      case 0: S.erase(at, 1); break;
      case 1: S.insert(at, 1, "()+-*^,<e."[Below(10)]); break;
      default: S[at] = "()+-*^,<e.1"[Below(11)]; break;
    }
    return S;
  }

private:
  // N must be at least 1, because N - 1 would wrap around for 0. The mapping of
  // std::uniform_int_distribution is left to the library, so a seed is sure to repeat its texts
  // only with the same one.
  unsigned Below(unsigned N) { return std::uniform_int_distribution<unsigned>(0, N - 1)(FRandom); }
  // From depth 5 on the optional branches are closed and Primary yields only numbers, which is
  // what ends the recursion.
  bool Deep(int Depth) const { return Depth >= 5; }

  // Each level of the chain from Or to Primary passes its depth on to the first operand and a
  // deeper one to the others, so looser operators are built from tighter ones.
  std::string Or(int Depth) {
    std::string s = And(Depth);
    while (!Deep(Depth) && Below(8) == 0) s += " or " + And(Depth + 1);
    return s;
  }
  std::string And(int Depth) {
    std::string s = Not(Depth);
    while (!Deep(Depth) && Below(8) == 0) s += " and " + Not(Depth + 1);
    return s;
  }
  std::string Not(int Depth) {
    if (!Deep(Depth) && Below(12) == 0) return "not " + Not(Depth + 1);
    return Comparison(Depth);
  }
  // At most one operator is drawn, as the evaluator refuses chained comparisons.
  std::string Comparison(int Depth) {
    static const char* const ops[] = {" < ", " <= ", " > ", " >= ", " = ", " <> "};
    std::string s = Sum(Depth);
    if (!Deep(Depth) && Below(6) == 0) s += ops[Below(6)] + Sum(Depth + 1);
    return s;
  }
  std::string Sum(int Depth) {
    std::string s = Term(Depth);
    while (!Deep(Depth) && Below(3) == 0) s += (Below(2) == 0 ? " + " : " - ") + Term(Depth + 1);
    return s;
  }
  std::string Term(int Depth) {
    std::string s = Unary(Depth);
    while (!Deep(Depth) && Below(3) == 0) s += (Below(2) == 0 ? " * " : " / ") + Unary(Depth + 1);
    return s;
  }
  std::string Unary(int Depth) {
    if (!Deep(Depth) && Below(8) == 0) return (Below(4) == 0 ? "+" : "-") + Unary(Depth + 1);
    std::string s = Primary(Depth);
    // Small whole exponents, or any exponent of a small base, keep most
    // powers finite.
    if (!Deep(Depth) && Below(8) == 0) s += "^" + (Below(2) == 0 ? std::to_string(Below(4)) : Unary(Depth + 1));
    return s;
  }
  std::string Number() {
    std::string s = std::to_string(Below(100));
    if (Below(3) == 0) s += "." + std::to_string(Below(100));
    // Replaces the number drawn so far, fraction included, to get forms without a leading digit
    // such as ".7".
    if (Below(20) == 0) s = "." + std::to_string(Below(1000));
    // The cast comes before the subtraction so that exponents run from -3 to 3; unsigned
    // arithmetic would wrap below zero.
    if (Below(25) == 0) s += "e" + std::to_string(static_cast<int>(Below(7)) - 3);
    return s;
  }
  std::string Primary(int Depth) {
    if (Deep(Depth)) return Number();
    // Brackets and function calls take one draw in six each, and the remaining four give plain
    // numbers, which keeps the texts short.
    switch (Below(6)) {
      case 0: return "(" + Or(Depth + 1) + ")";
      case 1: {
        const auto& functions = TExpressionParser::Functions();
        const TExpressionFunction& f = functions[Below(static_cast<unsigned>(functions.size()))];
        std::string s = std::string(f.Name);
        if (f.ArgCount == 0) return Below(2) == 0 ? s : s + "()";
        s += "(";
        // Arguments start again at Or, so comparisons and logical words also occur inside calls.
        for (Integer i = 0; i < f.ArgCount; ++i) s += (i == 0 ? "" : ", ") + Or(Depth + 1);
        return s + ")";
      }
      default: return Number();
    }
  }

  std::mt19937 FRandom;
};

std::size_t StepsFromEnvironment(std::size_t Default) {
  const char* text = std::getenv("VX_EXPR_STEPS");
  return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : Default;
}

// Failures print the seed, so setting VX_EXPR_SEED to it draws that run again.
unsigned SeedFromEnvironment(unsigned Default) {
  const char* text = std::getenv("VX_EXPR_SEED");
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : Default;
}

}  // namespace

// Drawn expressions, their one-character mutations and noise: the evaluator
// answers as Python does for each (value, True/False, or the kind of
// failure), and never fails otherwise.
TEST(ExpressionParserRandomized, AnswersAsPythonDoes) {
  const unsigned seed = SeedFromEnvironment(157);
  TExprGenerator generator(seed);
  const std::size_t steps = StepsFromEnvironment(3000);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < steps; ++i) {
    std::string text = generator.Expression();
    // Every fourth text (index 3, 7, 11 and so on) is mutated. The comparison loop below
    // recognises these by the same test on the index, so the two conditions must stay alike.
    if (i % 4 == 3) text = generator.Mutated(text);
    texts.push_back(text);
  }
  const std::vector<std::string> python = RunFilter(Peer(), texts);
  ASSERT_EQ(python.size(), texts.size()) << "the peer did not answer every line (seed " << seed << ")";
  std::size_t mismatches = 0, values = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string ours = Answer(texts[i]);
    if (ours.rfind("ERR:", 0) != 0) ++values;
    // A mutated text may be Python but not ours ("2**3", "1,2"): only
    // texts both read are compared there.
    if (i % 4 == 3 && (ours == "ERR:syntax" || python[i] == "ERR:syntax")) continue;
    // All mismatches are counted, but only the first ten are written out.
    if (ours != python[i] && ++mismatches <= 10)
      ADD_FAILURE() << "seed " << seed << ": \"" << texts[i] << "\" gives " << ours << ", Python " << python[i];
  }
  EXPECT_EQ(mismatches, 0u);
  // The draw reaches values, not only failures.
  EXPECT_GT(values, texts.size() / 3);
  // Noise has no reference answer; this run only requires that each text ends in a value or one of
  // the four known failures.
  for (std::size_t i = 0; i < steps; ++i) (void)Answer(generator.Noise());
}
