// A parsed formula: the expression tree of a cell's "=..." text, its text
// again, and the reference changes that inserting or deleting rows and
// columns and moving a cell make.
//
// Formulas use the language-neutral form whatever the format settings say:
// "." is the decimal point, "," separates arguments, ":" joins the two cells
// of a range. Precedence, loosest first: comparisons (= <> < > <= >=), "&",
// "+" and "-", "*" and "/", "^", postfix "%", unary "-" and "+"; binary
// operators group to the left (2^3^2 is 64, -2^2 is 4).
//
// A formula is immutable once made; cells share it.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/spreadsheet/cxSSReferences.h"
#include "platform/spreadsheet/cxSSValue.h"

// A formula text that does not parse. Position is the 1-based character of
// the text (the "=" included) at which the fault was found.
class EcxSSFormulaError : public Exception {
public:
  EcxSSFormulaError(AnsiString message, Integer position)
      : Exception(std::move(message)), Position(position) {}
  Integer Position;
};

// The longest formula text and the deepest nesting a formula may have; the
// evaluator walks the tree recursively, so the depth bounds its stack.
constexpr std::size_t cxSSMaxFormulaLength = 8192;
constexpr Integer cxSSMaxFormulaDepth = 256;

enum class TcxSSNodeKind : Byte {
  Number,    // Number, Text holds the literal as written
  Text,      // Text
  Boolean,   // Number 1 or 0
  Error,     // Error
  Reference, // Page, First
  Range,     // Page, First, Last
  Name,      // Text: a name that is neither a function nor a reference
  Missing,   // an empty argument
  Unary,     // Op, Children[0]
  Binary,    // Op, Children[0..1]
  Paren,     // Children[0]
  Call,      // Text: the name in upper case; Children: the arguments
};

enum class TcxSSOperator : Byte {
  None, Add, Subtract, Multiply, Divide, Power, Concat,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
  Negate, Plus, Percent,
};

// Page 0 in a reference is the formula's own page; any other number is the
// id of a page of the workbook.
struct TcxSSNode {
  TcxSSNodeKind Kind = TcxSSNodeKind::Missing;
  TcxSSOperator Op = TcxSSOperator::None;
  Double Number = 0;
  WideString Text;
  TcxSSError Error = TcxSSError::Value;
  Integer Page = 0;
  TcxSSCellRef First;
  TcxSSCellRef Last;
  std::vector<Integer> Children;
};

// How a formula names pages: the workbook answers.
class TcxSSPageNames {
public:
  virtual ~TcxSSPageNames() = default;
  // The id of the page of that caption (case-insensitive), 0 when none.
  virtual Integer PageIdByName(const WideString& name) const = 0;
  // The caption of page Id; false when the workbook has no such page.
  virtual bool PageNameById(Integer id, WideString& name) const = 0;
};

class TcxSSFormula;
using TcxSSFormulaPtr = std::shared_ptr<const TcxSSFormula>;

class TcxSSFormula {
public:
  // Parses Text (with or without its leading "="); raises EcxSSFormulaError.
  // A reference to a page that Pages does not know becomes "#REF!".
  static TcxSSFormulaPtr Parse(const WideString& text, const TcxSSPageNames& pages);

  // The text with its leading "=", as typed but without blanks; names and
  // references in upper case.
  WideString Text(const TcxSSPageNames& pages) const;

  const std::vector<TcxSSNode>& Nodes() const { return FNodes; }
  Integer Root() const { return FRoot; }
  const TcxSSNode& Node(Integer index) const { return FNodes[index]; }

  // Rows (Columns false) or columns inserted or deleted on page Target, for a
  // formula on page Host: the changed formula, or nullptr when nothing
  // changes. A reference into deleted cells, or pushed past the sheet's
  // edge, becomes "#REF!"; a range loses its deleted part.
  TcxSSFormulaPtr Inserted(Integer host, Integer target, bool columns, Integer at, Integer count) const;
  TcxSSFormulaPtr Deleted(Integer host, Integer target, bool columns, Integer at, Integer count) const;
  // The formula of a cell moved by DRow, DCol: relative references move with
  // it, absolute ones stay; nullptr when nothing changes.
  TcxSSFormulaPtr Offset(Integer dRow, Integer dCol) const;

  // Builds a formula from nodes (as a workbook file reader does); Root is the
  // index of the top node. Every node's children come before it; nodes out
  // of that order, a tree deeper than cxSSMaxFormulaDepth or a Root that is
  // no node raise EcxSSFormulaError. A number node without literal text is
  // written in its shortest general form.
  static TcxSSFormulaPtr FromNodes(std::vector<TcxSSNode> nodes, Integer root);

  // A formula read from a workbook file whose stored tokens the model cannot
  // express: it is kept as its tokens (written back byte for byte) and shows
  // as the name Shown, which evaluates to "#NAME?" when recalculated.
  static TcxSSFormulaPtr FromStoredTokens(std::vector<Byte> tokens, const WideString& shown);
  // The stored tokens of such a formula; empty for every other formula.
  const std::vector<Byte>& StoredTokens() const { return FStoredTokens; }

private:
  std::vector<TcxSSNode> FNodes;
  Integer FRoot = 0;
  std::vector<Byte> FStoredTokens;
};
