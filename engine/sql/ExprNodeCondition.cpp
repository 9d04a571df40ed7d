#include "engine/sql/ExprNodeCondition.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/Casts.h"
#include "engine/values/CompareValues.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprOperator.h"

namespace {

void SetResult(TZDRVariant& v, bool result) {
  if (v.DataType() != dtLogical) v.Clear(dtLogical);
  v.SetAsBoolean(result);
}

template <typename Char>
std::basic_string_view<Char> UpToNul(std::basic_string_view<Char> text) {
  const size_t end = text.find(Char(0));
  return end == std::basic_string_view<Char>::npos ? text : text.substr(0, end);
}

bool IsAsciiAlnum(unsigned c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool GeneralLikeMatch(const char16_t* value, const char16_t* pattern, bool caseInsensitive) {
  return WideLikeMatch(value, pattern, caseInsensitive);
}

bool GeneralLikeMatch(const char* value, const char* pattern, bool caseInsensitive) {
  return AnsiLikeMatch(value, pattern, caseInsensitive);
}

// The text of a value of the wide (or the ANSI) text family as it lies in
// the value, without a copy; other values, and a wide text not aligned for
// reading in place, are converted into Scratch. The text may go on past a
// NUL; the pattern reads it only up to the first one.
std::u16string_view WideTextOf(const TZDRVariant& v, WideString& Scratch) {
  static_assert(std::endian::native == std::endian::little, "wide text is stored little-endian");
  const auto* data = static_cast<const char16_t*>(v.Data());
  if (IsWideFieldType(v.DataType()) && v.DataSize() >= 0 &&
      reinterpret_cast<std::uintptr_t>(data) % alignof(char16_t) == 0)
    return std::u16string_view(data, static_cast<size_t>(v.DataSize()) / 2);
  Scratch = v.GetAsWideString();
  return Scratch;
}

std::string_view AnsiTextOf(const TZDRVariant& v, AnsiString& Scratch) {
  const Byte type = v.DataType();
  if ((type == dtChar || type == dtString || type == dtMemo) && v.DataSize() >= 0)
    return std::string_view(static_cast<const char*>(v.Data()), static_cast<size_t>(v.DataSize()));
  Scratch = v.GetAsString();
  return Scratch;
}

}  // namespace

// ---- TZDRLikePattern --------------------------------------------------------

template <typename Char>
void TZDRLikePattern<Char>::Prepare(TView Pattern, bool CaseInsensitive) {
  Pattern = UpToNul(Pattern);
  if (FPrepared && CaseInsensitive == FCaseInsensitive && Pattern == TView(FPattern)) return;
  FPrepared = false;
  FPattern.assign(Pattern);
  FCaseInsensitive = CaseInsensitive;
  FShape = TShape::General;
  FLiteral.clear();
  const bool leading = !Pattern.empty() && Pattern.front() == Char('%');
  TView literal = Pattern.substr(leading ? 1 : 0);
  const bool trailing = !literal.empty() && literal.back() == Char('%');
  if (trailing) literal.remove_suffix(1);
  // The general matcher lets a rest of the pattern that compares like "%"
  // end a match early; a rest holding a letter or digit never does, so a
  // literal that ends in one leaves it nothing to decide.
  if (!CaseInsensitive && !literal.empty() && literal.find(Char('%')) == TView::npos &&
      literal.find(Char('_')) == TView::npos &&
      IsAsciiAlnum(static_cast<std::make_unsigned_t<Char>>(literal.back()))) {
    FLiteral.assign(literal);
    FShape = leading ? (trailing ? TShape::Contains : TShape::Suffix) : (trailing ? TShape::Prefix : TShape::Equal);
    const size_t m = FLiteral.size();
    for (size_t& skip : FSkip) skip = m;
    for (size_t i = 0; i + 1 < m; ++i) FSkip[static_cast<std::make_unsigned_t<Char>>(FLiteral[i]) & 0xFF] = m - 1 - i;
  }
  FPrepared = true;
}

namespace {

// The search for places where the literal's first and last characters both
// stand, tested for a block of the text at once: a candidate is compared
// whole. Mask holds one bit per byte of the blocks from Base on (a wide
// character keeps its low byte's bit only).
template <typename Char>
bool LikeCandidateAt(const Char* Text, size_t Base, std::uint64_t Mask, std::basic_string_view<Char> Literal,
                     size_t& Found) {
  if constexpr (sizeof(Char) > 1) Mask &= 0x5555555555555555ull;
  const size_t m = Literal.size();
  while (Mask != 0) {
    const size_t at = Base + static_cast<size_t>(std::countr_zero(Mask)) / sizeof(Char);
    if (std::char_traits<Char>::compare(Text + at + 1, Literal.data() + 1, m - 2) == 0) {
      Found = at;
      return true;
    }
    Mask &= Mask - 1;
  }
  return false;
}

#if defined(__SSE2__)
template <typename Char>
__m128i LikeEqual128(__m128i A, __m128i B) {
  if constexpr (sizeof(Char) == 1)
    return _mm_cmpeq_epi8(A, B);
  else
    return _mm_cmpeq_epi16(A, B);
}

template <typename Char>
__m128i LikeBroadcast128(Char C) {
  if constexpr (sizeof(Char) == 1)
    return _mm_set1_epi8(static_cast<char>(C));
  else
    return _mm_set1_epi16(static_cast<short>(C));
}

// Two blocks of 16 bytes a step.
template <typename Char>
size_t LikeScan128(std::basic_string_view<Char> Text, std::basic_string_view<Char> Literal, size_t& At) {
  constexpr size_t lanes = 16 / sizeof(Char);
  const size_t m = Literal.size();
  const Char* const text = Text.data();
  const __m128i first = LikeBroadcast128<Char>(Literal[0]), last = LikeBroadcast128<Char>(Literal[m - 1]);
  size_t found = 0;
  for (; At + m - 1 + 2 * lanes <= Text.size(); At += 2 * lanes) {
    const auto* a = reinterpret_cast<const __m128i*>(text + At);
    const auto* b = reinterpret_cast<const __m128i*>(text + At + m - 1);
    const __m128i e0 = _mm_and_si128(LikeEqual128<Char>(_mm_loadu_si128(a), first),
                                     LikeEqual128<Char>(_mm_loadu_si128(b), last));
    const __m128i e1 = _mm_and_si128(LikeEqual128<Char>(_mm_loadu_si128(a + 1), first),
                                     LikeEqual128<Char>(_mm_loadu_si128(b + 1), last));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(e0)) |
                          static_cast<unsigned>(_mm_movemask_epi8(e1)) << 16;
    if (mask != 0 && LikeCandidateAt<Char>(text, At, mask, Literal, found)) return found;
  }
  return std::basic_string_view<Char>::npos;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VX_LIKE_WIDE_BLOCKS 1
template <typename Char>
__attribute__((target("avx2"))) __m256i LikeEqual256(__m256i A, __m256i B) {
  if constexpr (sizeof(Char) == 1)
    return _mm256_cmpeq_epi8(A, B);
  else
    return _mm256_cmpeq_epi16(A, B);
}

// Two blocks of 32 bytes a step, on processors that have them.
template <typename Char>
__attribute__((target("avx2"))) size_t LikeScan256(std::basic_string_view<Char> Text,
                                                   std::basic_string_view<Char> Literal, size_t& At) {
  constexpr size_t lanes = 32 / sizeof(Char);
  const size_t m = Literal.size();
  const Char* const text = Text.data();
  __m256i first, last;
  if constexpr (sizeof(Char) == 1) {
    first = _mm256_set1_epi8(static_cast<char>(Literal[0]));
    last = _mm256_set1_epi8(static_cast<char>(Literal[m - 1]));
  } else {
    first = _mm256_set1_epi16(static_cast<short>(Literal[0]));
    last = _mm256_set1_epi16(static_cast<short>(Literal[m - 1]));
  }
  size_t found = 0;
  for (; At + m - 1 + 2 * lanes <= Text.size(); At += 2 * lanes) {
    const auto* a = reinterpret_cast<const __m256i*>(text + At);
    const auto* b = reinterpret_cast<const __m256i*>(text + At + m - 1);
    const __m256i e0 = _mm256_and_si256(LikeEqual256<Char>(_mm256_loadu_si256(a), first),
                                        LikeEqual256<Char>(_mm256_loadu_si256(b), last));
    const __m256i e1 = _mm256_and_si256(LikeEqual256<Char>(_mm256_loadu_si256(a + 1), first),
                                        LikeEqual256<Char>(_mm256_loadu_si256(b + 1), last));
    const __m256i any = _mm256_or_si256(e0, e1);
    if (_mm256_testz_si256(any, any)) continue;
    const std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(e0)) |
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(e1))) << 32;
    if (LikeCandidateAt<Char>(text, At, mask, Literal, found)) return found;
  }
  return std::basic_string_view<Char>::npos;
}

bool LikeHasWideBlocks() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif
#endif

// The first match from At on that the block search finds, or npos with At
// at the first place the blocks did not reach (literals of two or more).
template <typename Char>
size_t FindLiteralInBlocks(std::basic_string_view<Char> Text, std::basic_string_view<Char> Literal, size_t& At) {
  size_t found = std::basic_string_view<Char>::npos;
#if defined(VX_LIKE_WIDE_BLOCKS)
  if (LikeHasWideBlocks()) found = LikeScan256<Char>(Text, Literal, At);
  if (found != std::basic_string_view<Char>::npos) return found;
#endif
#if defined(__SSE2__)
  found = LikeScan128<Char>(Text, Literal, At);
#else
  (void)Text;
  (void)Literal;
  (void)At;
#endif
  return found;
}

}  // namespace

template <typename Char>
size_t TZDRLikePattern<Char>::FindLiteral(TView Text) const {
  const size_t m = FLiteral.size();
  const Char* const literal = FLiteral.data();
  if (m == 1) return Text.find(literal[0]);
  size_t at = 0;
  const size_t found = FindLiteralInBlocks<Char>(Text, TView(FLiteral), at);
  if (found != TView::npos) return found;
  // The rest the blocks did not reach, by the skip table.
  const Char last = literal[m - 1];
  while (at + m <= Text.size()) {
    const Char c = Text[at + m - 1];
    if (c == last && TView(Text.data() + at, m - 1) == TView(literal, m - 1)) return at;
    at += FSkip[static_cast<std::make_unsigned_t<Char>>(c) & 0xFF];
  }
  return TView::npos;
}

template <typename Char>
bool TZDRLikePattern<Char>::Matches(TView Value) const {
  const TView literal(FLiteral);
  switch (FShape) {
    case TShape::Prefix:
      // The literal holds no NUL: a value that begins with it has none
      // before its end.
      return Value.size() >= literal.size() && Value.substr(0, literal.size()) == literal;
    case TShape::Contains: {
      // The first place in the whole value counts when no NUL comes
      // before it; a value without the literal is done without looking
      // for its end.
      const size_t at = FindLiteral(Value);
      return at != TView::npos && Value.substr(0, at).find(Char(0)) == TView::npos;
    }
    default: break;
  }
  const TView text = UpToNul(Value);
  switch (FShape) {
    case TShape::Equal: return text == literal;
    case TShape::Suffix: return text.size() >= literal.size() && text.substr(text.size() - literal.size()) == literal;
    default: break;
  }
  FScratch.assign(text);
  return GeneralLikeMatch(FScratch.c_str(), FPattern.c_str(), FCaseInsensitive);
}

template class TZDRLikePattern<char16_t>;
template class TZDRLikePattern<char>;

// ---- TZDRExprNodeComparison ------------------------------------------------

TZDRExprNodeComparison::TZDRExprNodeComparison(TZDRExpression* owner, Byte code, TZDRExprNodePtr left,
                                               TZDRExprNodePtr right, bool nullsDistinct, bool caseInsensitive,
                                               bool partial)
    : TZDRExprNode(owner, code, std::move(left), std::move(right), caseInsensitive, partial),
      NullsDistinct(nullsDistinct) {
  Value.Clear(dtLogical);
}

void TZDRExprNodeComparison::Prepare() {
  TZDRExprNode::Prepare();
  TZDRExprNodeField* field = nullptr;
  TZDRExprNodeConst* constant = nullptr;
  for (auto& c : Children) {
    if (auto* f = dynamic_cast<TZDRExprNodeField*>(c.get())) field = f;
    if (auto* k = dynamic_cast<TZDRExprNodeConst*>(c.get())) constant = k;
  }
  if (field == nullptr || constant == nullptr) return;
  if (field->FieldType != aftChar && field->FieldType != aftVarchar) return;
  const Byte constantType = constant->Value.GetFieldType();
  if (constantType != aftWideChar && constantType != aftWideVarchar && constantType != aftWideMemo) return;
  // A character the ANSI column cannot hold would turn into "?" and could
  // then match a stored "?": such a constant stays wide and is compared as
  // wide text.
  if (!constant->Value.IsNull() && HasNonAnsiChars(constant->Value.GetAsWideString())) return;
  constant->Value.CastTo(dtString);
}

TZDRVariant& TZDRExprNodeComparison::GetValue() {
  const TZDRVariant& left = Children.at(0)->GetValue();
  bool result = false;
  switch (OperatorCode) {
    case ocIsNull: result = left.IsNull(); break;
    case ocIsNotNull: result = !left.IsNull(); break;
    case ocEqual:
    case ocNotEqual:
    case ocGreater:
    case ocLess:
    case ocGreaterOrEqual:
    case ocLessOrEqual: {
      const TZDRVariant& right = Children.at(1)->GetValue();
      const Integer r = left.Compare(right, NullsDistinct, CaseInsensitive, Partial);
      switch (OperatorCode) {
        case ocEqual: result = r == cmpEqual; break;
        case ocNotEqual: result = r != cmpEqual; break;
        case ocGreater: result = r == cmpGreater; break;
        case ocLess: result = r == cmpLess; break;
        case ocGreaterOrEqual: result = r == cmpEqual || r == cmpGreater; break;
        default: result = r == cmpEqual || r == cmpLess; break;
      }
      break;
    }
    default: throw EZDRException::CreateFmt(30117, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
  SetResult(Value, result);
  return Value;
}

TZDRExprNodePtr TZDRExprNodeComparison::CreateEmptyCopy(TZDRExpression* owner) {
  auto node = std::make_unique<TZDRExprNodeComparison>(owner, ocNone, nullptr, nullptr, true, true, false);
  node->Children.clear();
  return node;
}

bool TZDRExprNodeComparison::IsJoinCondition(TZDRExprOperator* leftOperator, TZDRExprOperator* rightOperator) {
  if (OperatorCode != ocEqual || Children.size() < 2 || leftOperator == nullptr || rightOperator == nullptr)
    return false;
  auto* first = dynamic_cast<TZDRExprNodeField*>(Children[0].get());
  auto* second = dynamic_cast<TZDRExprNodeField*>(Children[1].get());
  if (first == nullptr || second == nullptr) return false;
  // Where each field is found: in the left operator, the right one or both.
  const auto count = [&](TZDRExprNodeField& field, Integer code, Integer& inLeft, Integer& inRight) {
    inLeft = leftOperator->FindFields(field.FieldName, field.TableName, false, nullptr, true);
    inRight = rightOperator->FindFields(field.FieldName, field.TableName, false, nullptr, true);
    if (inLeft + inRight > 1)
      throw EZDRException::CreateFmt(code, "Ambiguous field reference to '%s'", field.FieldName);
  };
  Integer firstLeft = 0, firstRight = 0, secondLeft = 0, secondRight = 0;
  count(*first, 10404, firstLeft, firstRight);
  count(*second, 10405, secondLeft, secondRight);
  if (firstLeft + firstRight != 1 || secondLeft + secondRight != 1) return false;
  return firstLeft != secondLeft;
}

void TZDRExprNodeComparison::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  NullsDistinct = static_cast<const TZDRExprNodeComparison&>(*source).NullsDistinct;
}

// ---- TZDRExprNodeBoolean ---------------------------------------------------

TZDRVariant& TZDRExprNodeBoolean::GetValue() {
  // Null until a result is set; the result of the last row keeps its block,
  // which the next result overwrites in place (no block per row).
  Value.SetNull(dtLogical);
  const Integer n = ChildCount();
  switch (OperatorCode) {
    case ocNot: {
      const TZDRVariant& v = Children.at(0)->GetValue();
      if (!v.IsNull()) SetResult(Value, !v.GetAsBoolean());
      return Value;
    }
    case ocAnd:
    case ocOr: {
      // AND: False wins over null, null over True; OR the other way round.
      const bool decisive = OperatorCode == ocOr;
      bool isNull = false;
      for (auto& c : Children) {
        if (!c) continue;
        const TZDRVariant& v = c->GetValue();
        if (v.IsNull()) {
          isNull = true;
        } else if (v.GetAsBoolean() == decisive) {
          SetResult(Value, decisive);
          return Value;
        }
      }
      if (!isNull) SetResult(Value, !decisive);
      return Value;
    }
    case ocInList:
    case ocNotInList: {
      TZDRVariant tested;
      tested.Assign(Children.at(0)->GetValue(), true);
      if (tested.IsNull()) return Value;
      bool found = false;
      for (Integer i = 1; i < n && !found; ++i)
        if (Children[static_cast<size_t>(i)])
          found = tested.Compare(Children[static_cast<size_t>(i)]->GetValue(), false, false, false) == cmpEqual;
      SetResult(Value, OperatorCode == ocInList ? found : !found);
      return Value;
    }
    case ocBetween:
    case ocNotBetween: {
      TZDRVariant v, low, high;
      v.Assign(Children.at(0)->GetValue(), true);
      low.Assign(Children.at(1)->GetValue(), true);
      high.Assign(Children.at(2)->GetValue(), true);
      if (v.IsNull() || low.IsNull() || high.IsNull()) return Value;
      const Integer a = v.Compare(low, false, CaseInsensitive, false);
      const Integer b = v.Compare(high, false, CaseInsensitive, false);
      const bool inside = (a == cmpEqual || a == cmpGreater) && (b == cmpEqual || b == cmpLess);
      SetResult(Value, OperatorCode == ocBetween ? inside : !inside);
      return Value;
    }
    case ocLike:
    case ocNotLike: {
      // The operands are read where they lie: each node keeps its own value,
      // which evaluating the other one leaves alone.
      const TZDRVariant& v = Children.at(0)->GetValue();
      const TZDRVariant& pattern = Children.at(1)->GetValue();
      if (v.IsNull() || pattern.IsNull()) return Value;
      const Byte common = GetCastResultType(v.DataType(), pattern.DataType());
      if (!IsTextFieldType(common)) throw EZDRException::CreateFmt(30120, "Not string argument in function '%s'", "LIKE");
      const bool match = LikeMatches(v, pattern, common);
      SetResult(Value, OperatorCode == ocLike ? match : !match);
      return Value;
    }
    case ocIsNull: SetResult(Value, Children.at(0)->GetValue().IsNull()); return Value;
    case ocIsNotNull: SetResult(Value, !Children.at(0)->GetValue().IsNull()); return Value;
    default: throw EZDRException::CreateFmt(30116, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
}

bool TZDRExprNodeBoolean::LikeMatches(const TZDRVariant& Text, const TZDRVariant& Pattern, Byte CommonType) {
  const bool wide = IsWideFieldType(CommonType);
  if (!SamePatternAsBefore(Pattern, wide)) {
    if (wide)
      FWidePattern.Prepare(WidePatternOf(Pattern), CaseInsensitive);
    else
      FAnsiPattern.Prepare(AnsiTextOf(Pattern, FAnsiScratch[1]), CaseInsensitive);
    NotePattern(Pattern, wide);
  }
  if (wide) return FWidePattern.Matches(WideTextOf(Text, FWideScratch[0]));
  return FAnsiPattern.Matches(AnsiTextOf(Text, FAnsiScratch[0]));
}

// The bytes are compared, not the buffer's place: a parameter's constant
// may be refilled in the same buffer between runs.
bool TZDRExprNodeBoolean::SamePatternAsBefore(const TZDRVariant& Pattern, bool Wide) const {
  if (!FLastPatternKnown || FLastPatternWide != Wide || FLastPatternCaseInsensitive != CaseInsensitive ||
      FLastPatternType != Pattern.DataType() || Pattern.DataSize() < 0 ||
      static_cast<size_t>(Pattern.DataSize()) != FLastPatternBytes.size())
    return false;
  return FLastPatternBytes.empty() ||
         std::memcmp(Pattern.Data(), FLastPatternBytes.data(), FLastPatternBytes.size()) == 0;
}

void TZDRExprNodeBoolean::NotePattern(const TZDRVariant& Pattern, bool Wide) {
  FLastPatternKnown = false;
  if (Pattern.DataSize() < 0 || (Pattern.DataSize() > 0 && Pattern.Data() == nullptr)) return;
  FLastPatternBytes.assign(static_cast<const char*>(Pattern.Data()), static_cast<size_t>(Pattern.DataSize()));
  FLastPatternType = Pattern.DataType();
  FLastPatternWide = Wide;
  FLastPatternCaseInsensitive = CaseInsensitive;
  FLastPatternKnown = true;
}

// A single-byte pattern met with wide text is converted once, not for every
// row: again only when its bytes change.
std::u16string_view TZDRExprNodeBoolean::WidePatternOf(const TZDRVariant& Pattern) {
  const Byte type = Pattern.DataType();
  if (IsWideFieldType(type) || !(type == dtChar || type == dtString || type == dtMemo) || Pattern.DataSize() < 0) {
    FWidePatternKnown = false;
    return WideTextOf(Pattern, FWideScratch[1]);
  }
  const std::string_view bytes(static_cast<const char*>(Pattern.Data()), static_cast<size_t>(Pattern.DataSize()));
  if (!FWidePatternKnown || FWidePatternType != type || bytes != FWidePatternSource) {
    FWidePatternKnown = false;
    FWideScratch[1] = Pattern.GetAsWideString();
    FWidePatternSource.assign(bytes);
    FWidePatternType = type;
    FWidePatternKnown = true;
  }
  return FWideScratch[1];
}

TZDRExprNodePtr TZDRExprNodeBoolean::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeBoolean>(owner, ocNone);
}

// ---- TZDRExprNodeIsNullFunction --------------------------------------------

TZDRVariant& TZDRExprNodeIsNullFunction::GetValue() {
  if (ChildCount() < 2) {
    SetResult(Value, Children.at(0)->GetValue().IsNull());
    return Value;
  }
  Value.Assign(Children[0]->GetValue(), true);
  if (!Value.IsNull()) return Value;
  if (FirstFieldType == 0) FirstFieldType = Children[0]->GetFieldType();
  if (SecondFieldType == 0) SecondFieldType = Children[1]->GetFieldType();
  if (FirstFieldType != SecondFieldType &&
      !(IsScalarAdvancedType(FirstFieldType) && IsScalarAdvancedType(SecondFieldType)))
    throw EZDRException::CreateFmt(11600, "Types mismatches in SQL function %s: %d, %d", "ISNULL",
                                   Integer(FirstFieldType), Integer(SecondFieldType));
  Value.Assign(Children[1]->GetValue(), true);
  Value.CastTo(AdvancedTypeToFieldType(FirstFieldType));
  return Value;
}

Byte TZDRExprNodeIsNullFunction::GetFieldType() {
  return ChildCount() < 2 ? Byte(aftBoolean) : TZDRExprNode::GetFieldType();
}

Integer TZDRExprNodeIsNullFunction::GetDataSize() {
  if (ChildCount() < 2) return 0;
  const Integer a = Children[0]->GetDataSize(), b = Children[1]->GetDataSize();
  return a > b ? a : b;
}

bool TZDRExprNodeIsNullFunction::IsNullValue() {
  return ChildCount() < 2 ? false : Children[1]->IsNullValue();
}

TZDRExprNodePtr TZDRExprNodeIsNullFunction::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeIsNullFunction>(owner, ocIsNullFunction);
}

void TZDRExprNodeIsNullFunction::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  const auto& s = static_cast<const TZDRExprNodeIsNullFunction&>(*source);
  FirstFieldType = s.FirstFieldType;
  SecondFieldType = s.SecondFieldType;
}
