// A regular expression and its matches in a wide text: compile once, then
// Exec from the start and ExecNext after each match. Positions and lengths
// count UTF-16 code units from 1, as the text routines do.
//
// The dialect is PCRE2's, in UTF mode with Unicode classes. Expressions that
// keep to the common ground (classes, groups, alternation, greedy and lazy
// repeats, anchors, \d \w \s \b, the inline "(?i)") mean the same as in the
// older dialect the report files were written for. They differ in: "\x{...}"
// for code points above 0xFF; \w and \d matching letters and digits of every
// script; possessive repeats, named groups and look-behind, which only PCRE2
// knows; and the "(?r)" and "(?g)" modifiers of the old dialect, which PCRE2
// refuses as an error.
#pragma once

#include <memory>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

class ERegExpr : public Exception {
public:
  using Exception::Exception;
};

class TRegExpr {
public:
  TRegExpr();
  ~TRegExpr();
  TRegExpr(const TRegExpr&) = delete;
  TRegExpr& operator=(const TRegExpr&) = delete;

  // Setting the expression or a modifier drops the compiled form; the next
  // Exec compiles it.
  const WideString& Expression() const noexcept { return FExpression; }
  void SetExpression(const WideString& Value);
  bool ModifierI() const noexcept { return FCaseless; }
  void SetModifierI(bool Value);

  // Compiles now; raises ERegExpr with CompileErrorText when the expression
  // is not valid.
  void Compile();
  // Whether the expression compiles; false keeps the error text.
  bool IsValid();
  // The compiler's message for the last failure ("" after a success), with
  // the 1-based offset where it stopped.
  const WideString& CompileErrorText() const noexcept { return FError; }

  // Searches Input from its start; raises ERegExpr for an invalid expression.
  bool Exec(const WideString& Input);
  // Searches again after the last match (an empty match moves on by one).
  bool ExecNext();
  // Of the last match: group 0 is the whole match; 0 / -1 when the group did
  // not take part (position 0, length -1).
  Integer SubExprMatchCount() const noexcept { return FGroups - 1; }
  Integer MatchPos(Integer Group = 0) const;
  Integer MatchLen(Integer Group = 0) const;
  WideString Match(Integer Group = 0) const;

private:
  struct TImpl;
  bool Run(std::size_t Start);
  WideString FExpression;
  bool FCaseless = false;
  WideString FError;
  WideString FInput;
  Integer FGroups = 0;
  std::unique_ptr<TImpl> FImpl;
};

// The 1-based position of Expression's first match in Sample (its text in
// MatchText), 0 when there is none or Sample is empty, and -1 when the
// expression is not valid (its error text in ErrorText).
Integer TestRegExpr(const WideString& Expression, const WideString& Sample, WideString& MatchText,
                    WideString& ErrorText);
