/*
 * Runs a PCRE2 pattern over its own copy of a text, compiling only when a search or a validity
 * check first needs it. The setters drop the compiled code and zero FGroups, IsValid builds the
 * code and its match data together, and Run searches and sets FGroups again. FGroups above 0
 * therefore means that the match data describes a match in FInput; ExecNext and the position
 * methods test it before they touch the offsets.
 */
#include "platform/regexpr/RegExpr.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "platform/rtl/Strings.h"

struct TRegExpr::TImpl {
  pcre2_code* Code = nullptr;
  pcre2_match_data* Data = nullptr;
  ~TImpl() { Reset(); }
  // Both pointers are cleared because a null Code is the mark for "not compiled" that IsValid
  // tests.
  void Reset() {
    if (Data != nullptr) pcre2_match_data_free(Data);
    if (Code != nullptr) pcre2_code_free(Code);
    Data = nullptr;
    Code = nullptr;
  }
};

TRegExpr::TRegExpr() : FImpl(std::make_unique<TImpl>()) {}
TRegExpr::~TRegExpr() = default;

void TRegExpr::SetExpression(const WideString& Value) {
  FExpression = Value;
  FImpl->Reset();
  FGroups = 0;
}

void TRegExpr::SetModifierI(bool Value) {
  if (Value == FCaseless) return;
  FCaseless = Value;
  FImpl->Reset();
  FGroups = 0;
}

bool TRegExpr::IsValid() {
  if (FImpl->Code != nullptr) return true;
  int code = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2_MATCH_INVALID_UTF lets a text with a lone surrogate be searched; without it the match
  // call would end in an error.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (FCaseless) options |= PCRE2_CASELESS;
  FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FExpression.data()), FExpression.size(), options, &code,
                              &offset, nullptr);
  if (FImpl->Code == nullptr) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, 256);
    FError = WideString(reinterpret_cast<const char16_t*>(buffer), length > 0 ? static_cast<std::size_t>(length) : 0);
    FError += u" at offset " + UTF8Decode(std::to_string(offset + 1));
    return false;
  }
  FError.clear();
  FImpl->Data = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
  return true;
}

void TRegExpr::Compile() {
  if (!IsValid()) throw ERegExpr("TRegExpr compile: " + UTF8Encode(FError));
}

bool TRegExpr::Run(std::size_t Start) {
  Compile();
  FGroups = 0;
  if (Start > FInput.size()) return false;
  // The whole text goes in with a start offset, not a cut-off tail, so "^" and look-behind still
  // see what precedes Start.
  const int rc = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(FInput.data()), FInput.size(), Start, 0,
                             FImpl->Data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // Resource limits (a runaway expression) end the search as no match; the
  // caller's text is never half-searched silently as a success.
  if (rc < 0) return false;
  // Counts the whole match and each group of the pattern, taking part or not: "(a)|(b)" gives 3.
  FGroups = static_cast<Integer>(pcre2_get_ovector_count(FImpl->Data));
  return true;
}

bool TRegExpr::Exec(const WideString& Input) {
  FInput = Input;
  return Run(0);
}

bool TRegExpr::ExecNext() {
  if (FGroups == 0) return false;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FImpl->Data);
  // Stepping past an empty match keeps the search from finding it forever. "a*" on "ba" matches
  // empty at offset 0, then "a" at 1, then empty at 2; the next start, 3, is beyond the text and
  // Run returns false.
  std::size_t next = ov[1];
  if (ov[1] == ov[0]) ++next;
  return Run(next);
}

Integer TRegExpr::MatchPos(Integer Group) const {
  if (Group < 0 || Group >= FGroups) return -1;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FImpl->Data);
  if (ov[2 * Group] == PCRE2_UNSET) return -1;
  return static_cast<Integer>(ov[2 * Group]) + 1;
}

Integer TRegExpr::MatchLen(Integer Group) const {
  if (Group < 0 || Group >= FGroups) return -1;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FImpl->Data);
  if (ov[2 * Group] == PCRE2_UNSET) return -1;
  return static_cast<Integer>(ov[2 * Group + 1] - ov[2 * Group]);
}

WideString TRegExpr::Match(Integer Group) const {
  const Integer pos = MatchPos(Group);
  if (pos < 1) return WideString();
  return FInput.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(MatchLen(Group)));
}

// On -1 MatchText keeps what the caller had in it.
Integer TestRegExpr(const WideString& Expression, const WideString& Sample, WideString& MatchText,
                    WideString& ErrorText) {
  TRegExpr expr;
  expr.SetExpression(Expression);
  expr.SetModifierI(true);
  if (!expr.IsValid()) {
    ErrorText = expr.CompileErrorText();
    return -1;
  }
  ErrorText.clear();
  MatchText.clear();
  if (Sample.empty() || !expr.Exec(Sample)) return 0;
  MatchText = expr.Match();
  return expr.MatchPos();
}
