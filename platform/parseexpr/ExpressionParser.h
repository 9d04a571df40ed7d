// The calculator's expression evaluator: one line of arithmetic, comparisons
// and logic turned into a double (README.md beside this file defines the
// grammar, the functions and every error text).
//
// Parsing compiles the text into a postfix program, so evaluation needs no
// recursion; parsing itself is bounded by the text's length and nesting, so
// no input can exhaust the stack or run long.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

// A syntax error of an expression.
class EParserError : public Exception {
public:
  using Exception::Exception;
};

// Failures of the arithmetic are the run-time library's EZeroDivide,
// EInvalidOp and EOverflow (all EMathError), with the messages of README.md.

struct TExpressionFunction {
  const char* Name;
  Integer ArgCount;
};

class TExpressionParser {
public:
  static constexpr std::size_t MaxLength = 4096;
  static constexpr Integer MaxDepth = 64;

  TExpressionParser();
  ~TExpressionParser();

  // Parses the text into a new expression and gives its index; a syntax
  // error raises EParserError and adds nothing.
  Integer AddExpression(const AnsiString& Text);
  void ClearExpressions();
  Integer ExpressionCount() const { return static_cast<Integer>(FPrograms.size()); }

  // The expression's value; EMathError (or a subclass) when the arithmetic
  // fails.
  Double Evaluate(Integer Index) const;
  // Whether the expression's outermost operation is a comparison or logic.
  bool IsLogical(Integer Index) const;
  // The value formatted: "True" or "False" for a logical expression (by the
  // bands of README.md), else "%.10g".
  AnsiString AsString(Integer Index) const;
  static AnsiString FormatValue(Double Value, bool Logical);

  // The functions known, in their list order.
  static const std::vector<TExpressionFunction>& Functions();

  struct TInstruction;
  using TProgram = std::vector<TInstruction>;

private:
  const TProgram& Program(Integer Index) const;
  std::vector<TProgram> FPrograms;
};
