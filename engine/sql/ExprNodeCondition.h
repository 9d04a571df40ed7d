// The nodes that give conditions their truth values: the six comparisons
// and equality with NULL, the logical operators with IN, BETWEEN, LIKE and
// IS [NOT] NULL, and the ISNULL function. Their values are dtLogical.
#pragma once

#include <string>
#include <string_view>

#include "engine/sql/ExprNode.h"

// A LIKE pattern prepared once for all the rows it is tested against. The
// patterns rows are searched with most ("word", "word%", "%word",
// "%word%", case-sensitive) become a comparison or a substring search;
// every other pattern goes to the general matcher, whose answers the
// prepared forms give exactly. Texts count up to their first NUL, as the
// general matcher reads them. A text need not lie aligned for its
// characters: they are read byte by byte.
template <typename Char>
class TZDRLikePattern {
public:
  using TView = std::basic_string_view<Char>;

  // Prepares Pattern unless it is the one prepared already.
  void Prepare(TView Pattern, bool CaseInsensitive);
  bool Matches(TView Value) const;

private:
  enum class TShape { General, Equal, Prefix, Suffix, Contains };

  // The first place of the literal in Text, or npos. Blocks of the text
  // are tested at once for places holding both the literal's first and
  // last characters; the end the blocks do not reach is searched with the
  // last character compared first, a mismatch moving on by how far that
  // text character lies from the literal's end (characters grouped by
  // their low byte, each group moving by its least distance).
  size_t FindLiteral(TView Text) const;

  std::basic_string<Char> FPattern;
  bool FCaseInsensitive = false;
  bool FPrepared = false;
  TShape FShape = TShape::General;
  // The literal of the prepared forms.
  std::basic_string<Char> FLiteral;
  size_t FSkip[256] = {};
  // The general matcher's copy of a value.
  mutable std::basic_string<Char> FScratch;
};

class TZDRExprNodeComparison : public TZDRExprNode {
public:
  TZDRExprNodeComparison(TZDRExpression* owner, Byte code, TZDRExprNodePtr left, TZDRExprNodePtr right,
                         bool nullsDistinct, bool caseInsensitive, bool partial);
  const char* ClassName() const override { return "TZDRExprNodeComparison"; }

  // An ANSI text field compared with a wide text constant gets the constant
  // as ANSI text once here, when that loses no character.
  void Prepare() override;
  // Never null: with NullsDistinct a comparison that meets a null is False,
  // "<>" True; without it a null equals a null and is below every value.
  TZDRVariant& GetValue() override;
  Byte GetFieldType() override { return aftBoolean; }
  // An equality of two fields, each of which finds exactly one column in
  // the two operators together, one in each. A field that finds more than
  // one raises 10404 (the left operand) or 10405 (the right one),
  // "Ambiguous field reference to '%s'".
  bool IsJoinCondition(TZDRExprOperator* leftOperator, TZDRExprOperator* rightOperator) override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  bool NullsDistinct = true;
};

class TZDRExprNodeBoolean : public TZDRExprNode {
public:
  using TZDRExprNode::TZDRExprNode;
  const char* ClassName() const override { return "TZDRExprNodeBoolean"; }

  TZDRVariant& GetValue() override;
  Byte GetFieldType() override { return aftBoolean; }
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;

private:
  // LIKE's truth value into Match; false when it is unknown (an operand is
  // null, or a memo is empty). 30120 "Not string argument in function
  // '%s'" when the operands have no common text type.
  bool LikeResult(bool& Match);
  void PreparePattern(const TZDRVariant& Pattern, bool Wide);
  bool LikeMatches(const TZDRVariant& Text, const TZDRVariant& Pattern, Byte CommonType);
  std::u16string_view WidePatternOf(const TZDRVariant& Pattern);
  bool SamePatternAsBefore(const TZDRVariant& Pattern, bool Wide) const;
  void NotePattern(const TZDRVariant& Pattern, bool Wide);

  // LIKE: the pattern as last prepared, and the texts of values that had
  // to be converted.
  TZDRLikePattern<char16_t> FWidePattern;
  TZDRLikePattern<char> FAnsiPattern;
  WideString FWideScratch[2];
  AnsiString FAnsiScratch[2];
  // The single-byte pattern whose wide form FWideScratch[1] holds.
  AnsiString FWidePatternSource;
  Byte FWidePatternType = 0;
  bool FWidePatternKnown = false;
  // The pattern value's type, bytes and the text family it was prepared
  // for last: a pattern that comes again unchanged, as a constant does
  // row after row, is not prepared again.
  std::string FLastPatternBytes;
  Byte FLastPatternType = 0;
  bool FLastPatternWide = false;
  bool FLastPatternCaseInsensitive = false;
  bool FLastPatternKnown = false;
  // Where a memo tested by LIKE is read to when its bytes cannot be tested
  // where they lie; kept from row to row.
  TZDRVariant FMemoScratch;
  // A text field tested where the record holds it, for one test.
  TZDRVariant FTextInPlace;
};

class TZDRExprNodeIsNullFunction : public TZDRExprNode {
public:
  using TZDRExprNode::TZDRExprNode;
  const char* ClassName() const override { return "TZDRExprNodeIsNullFunction"; }

  // One child: whether it is null. Two: the first value, or when it is null
  // the second converted to the first's type.
  TZDRVariant& GetValue() override;
  Byte GetFieldType() override;
  Integer GetDataSize() override;
  bool IsNullValue() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  Byte FirstFieldType = 0;
  Byte SecondFieldType = 0;
};
