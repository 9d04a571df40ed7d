// The scalar functions on text, dates and BLOBs, and the name lists of
// Locate and Lookup.
#pragma once

#include <memory>

#include "engine/sql/ExprNode.h"

class TDateFormater;
class TZDRWideStringList;

// Concatenation, UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS, SUBSTRING.
class TZDRExprNodeStringFunction : public TZDRExprNode {
public:
  using TZDRExprNode::TZDRExprNode;
  const char* ClassName() const override { return "TZDRExprNodeStringFunction"; }

  TZDRVariant& GetValue() override;
  Byte GetFieldType() override;
  Integer GetDataSize() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;

private:
  // The node's value from child 0 without copying, as text (a null stays
  // null, typed dtString).
  void LoadTextArgument();
};

// The current date and time, TODATE, TOSTRING and the date parts.
class TZDRExprNodeDateFunction : public TZDRExprNode {
public:
  // FormatText is the picture of TODATE and TOSTRING; Child may be empty.
  TZDRExprNodeDateFunction(TZDRExpression* owner, const WideString& formatText, TZDRExprNodePtr child, Byte code);
  ~TZDRExprNodeDateFunction() override;
  const char* ClassName() const override { return "TZDRExprNodeDateFunction"; }

  TZDRVariant& GetValue() override;
  Byte GetFieldType() override;
  Integer GetDataSize() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  std::unique_ptr<TDateFormater> Formatter;

private:
  void ParseDateText();
  void FormatDateText();
  void ExtractDatePart();
};

// TOBLOB: a constant decoded once from Base64 or hexadecimal text.
class TZDRExprNodeBLOBFunction : public TZDRExprNode {
public:
  // Format 0 is Base64 (MIME64), 1 hexadecimal; text that does not decode
  // raises 11344.
  TZDRExprNodeBLOBFunction(TZDRExpression* owner, Byte format, const WideString& text, Byte code);
  const char* ClassName() const override { return "TZDRExprNodeBLOBFunction"; }

  TZDRVariant& GetValue() override;
  Byte GetFieldType() override { return aftBLOB; }
  Integer GetDataSize() override { return 0; }
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
};

// Empties List, then appends every ";"-separated piece of Text trimmed of
// characters up to blank and upper-cased; a Text ending in ";" adds no
// empty last piece.
void SplitNameList(TZDRWideStringList& list, const WideString& text);
