#include "engine/sql/ExprNodeCondition.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/Casts.h"
#include "engine/values/CompareValues.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprOperator.h"

namespace {

void SetResult(TZDRVariant& v, bool result) {
  if (v.DataType() != dtLogical) v.Clear(dtLogical);
  v.SetAsBoolean(result);
}

// A text tested by a prepared pattern may lie where its characters are not
// aligned (a wide memo on its page): its characters are read through these,
// never as Char objects.
template <typename Char>
Char LikeCharAt(const Char* Text, size_t At) {
  Char c;
  std::memcpy(&c, reinterpret_cast<const Byte*>(Text) + At * sizeof(Char), sizeof(Char));
  return c;
}

// Most candidates differ at their first characters: compared one by one.
template <typename Char>
bool LikeSameChars(const Char* A, const Char* B, size_t Count) {
  for (size_t i = 0; i < Count; ++i)
    if (LikeCharAt(A, i) != LikeCharAt(B, i)) return false;
  return true;
}

// The first place of C in Text from From on, or npos.
template <typename Char>
size_t LikeFindChar(std::basic_string_view<Char> Text, Char C, size_t From = 0) {
  if constexpr (sizeof(Char) == 1) {
    return Text.find(C, From);
  } else {
    for (size_t i = From; i < Text.size(); ++i)
      if (LikeCharAt(Text.data(), i) == C) return i;
    return std::basic_string_view<Char>::npos;
  }
}

template <typename Char>
std::basic_string_view<Char> UpToNul(std::basic_string_view<Char> text) {
  const size_t end = LikeFindChar(text, Char(0));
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

// The text a prepared pattern is tested against: as WideTextOf, but a wide
// text is read where it lies also when it is not aligned, since the
// pattern reads its characters byte by byte.
std::u16string_view TestedWideTextOf(const TZDRVariant& v, WideString& Scratch) {
  if (IsWideFieldType(v.DataType()) && v.DataSize() >= 0)
    return std::u16string_view(static_cast<const char16_t*>(v.Data()), static_cast<size_t>(v.DataSize()) / 2);
  return WideTextOf(v, Scratch);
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
    if (LikeSameChars(Text + at + 1, Literal.data() + 1, m - 2)) {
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
  if (m == 1) return LikeFindChar(Text, literal[0]);
  size_t at = 0;
  const size_t found = FindLiteralInBlocks<Char>(Text, TView(FLiteral), at);
  if (found != TView::npos) return found;
  // The rest the blocks did not reach, by the skip table.
  const Char last = literal[m - 1];
  while (at + m <= Text.size()) {
    const Char c = LikeCharAt(Text.data(), at + m - 1);
    if (c == last && LikeSameChars(Text.data() + at, literal, m - 1)) return at;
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
      return Value.size() >= literal.size() && LikeSameChars(Value.data(), literal.data(), literal.size());
    case TShape::Contains: {
      // The first place in the whole value counts when no NUL comes
      // before it; a value without the literal is done without looking
      // for its end.
      const size_t at = FindLiteral(Value);
      return at != TView::npos && LikeFindChar(Value.substr(0, at), Char(0)) == TView::npos;
    }
    default: break;
  }
  const TView text = UpToNul(Value);
  switch (FShape) {
    case TShape::Equal: return text.size() == literal.size() && LikeSameChars(text.data(), literal.data(), text.size());
    case TShape::Suffix:
      return text.size() >= literal.size() &&
             LikeSameChars(text.data() + (text.size() - literal.size()), literal.data(), literal.size());
    default: break;
  }
  FScratch.resize(text.size());
  if (!text.empty()) std::memcpy(FScratch.data(), text.data(), text.size() * sizeof(Char));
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
      // Read where it lies, as LIKE reads its operands: evaluating the
      // list's values leaves the tested node's value alone.
      const TZDRVariant& tested = Children.at(0)->GetValue();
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
      const TZDRVariant& v = Children.at(0)->GetValue();
      const TZDRVariant& low = Children.at(1)->GetValue();
      const TZDRVariant& high = Children.at(2)->GetValue();
      if (v.IsNull() || low.IsNull() || high.IsNull()) return Value;
      const Integer a = v.Compare(low, false, CaseInsensitive, false);
      const Integer b = v.Compare(high, false, CaseInsensitive, false);
      const bool inside = (a == cmpEqual || a == cmpGreater) && (b == cmpEqual || b == cmpLess);
      SetResult(Value, OperatorCode == ocBetween ? inside : !inside);
      return Value;
    }
    case ocLike:
    case ocNotLike: {
      bool match = false;
      if (LikeResult(match)) SetResult(Value, OperatorCode == ocLike ? match : !match);
      return Value;
    }
    case ocIsNull: SetResult(Value, Children.at(0)->GetValue().IsNull()); return Value;
    case ocIsNotNull: SetResult(Value, !Children.at(0)->GetValue().IsNull()); return Value;
    default: throw EZDRException::CreateFmt(30116, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
}

namespace {

void RefuseLikeOperands() {
  throw EZDRException::CreateFmt(30120, "Not string argument in function '%s'", "LIKE");
}

// The memo a LIKE tests, read for it: uncompressed bytes of the memo's own
// width are tested where the read leaves them (on the page, or where a
// value over several pages was put together); other bytes go into Scratch
// as a read into a value puts them, a terminator after them, to be tested
// from there.
class TLikeMemoTarget final : public TZDRBLOBPlainTarget {
public:
  TLikeMemoTarget(TZDRVariant& Scratch, Byte DataType, const TZDRLikePattern<char16_t>* Wide,
                  const TZDRLikePattern<char>* Ansi)
      : FScratch(Scratch), FDataType(DataType), FWide(Wide), FAnsi(Ansi) {}

  Byte* Room(Int64 Size) override {
    const Integer terminator = FDataType == dtWideMemo ? 2 : 1;
    FScratch.SetNull(FDataType);
    auto* room = static_cast<Byte*>(FScratch.ReserveBLOBData(static_cast<Integer>(Size + terminator)));
    room[Size] = 0;
    if (terminator > 1) room[Size + 1] = 0;
    return room;
  }

  bool UseInPlace(const Byte* Data, Int64 Size) override {
    if (FWide != nullptr) {
      // A wide text read in a value counts its units up to the terminator
      // behind it: an odd last byte makes a unit with a terminator byte.
      // The pattern reads units wherever they lie, aligned or not.
      if (Size % 2 != 0) return false;
      Match = FWide->Matches(std::u16string_view(reinterpret_cast<const char16_t*>(Data), static_cast<size_t>(Size / 2)));
    } else if (FAnsi != nullptr) {
      Match = FAnsi->Matches(std::string_view(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)));
    } else {
      return false;
    }
    Tested = true;
    return true;
  }

  bool Tested = false;
  bool Match = false;

private:
  TZDRVariant& FScratch;
  const Byte FDataType;
  const TZDRLikePattern<char16_t>* const FWide;
  const TZDRLikePattern<char>* const FAnsi;
};

}  // namespace

bool TZDRExprNodeBoolean::LikeResult(bool& Match) {
  // Two values in hand: null gives no answer, else both are compared as
  // their common text type.
  auto matchOperands = [&](const TZDRVariant& Text, const TZDRVariant& Pattern) {
    if (Text.IsNull() || Pattern.IsNull()) return false;
    const Byte common = GetCastResultType(Text.DataType(), Pattern.DataType());
    if (!IsTextFieldType(common)) RefuseLikeOperands();
    Match = LikeMatches(Text, Pattern, common);
    return true;
  };
  TZDRExprNode& first = *Children.at(0);
  auto* field = typeid(first) == typeid(TZDRExprNodeField) ? static_cast<TZDRExprNodeField*>(&first) : nullptr;
  if (field != nullptr && field->ReadsRecordText()) {
    // A text field of the row being read is tested in the record's bytes;
    // the value referring to them is let go of however the test ends.
    struct TLetGo {
      TZDRVariant& Value;
      ~TLetGo() { Value.SetNull(static_cast<Byte>(dtUnknown)); }
    } letGo{FTextInPlace};
    field->ReadTextInPlace(FTextInPlace);
    return matchOperands(FTextInPlace, Children.at(1)->GetValue());
  }
  TZDRExprNodeField* memo = field;
  if (memo != nullptr && !((memo->DataType == dtMemo || memo->DataType == dtWideMemo) && memo->ReadsRecordBLOB()))
    memo = nullptr;
  if (memo == nullptr) {
    // The operands are read where they lie: each node keeps its own value,
    // which evaluating the other one leaves alone.
    const TZDRVariant& v = first.GetValue();
    return matchOperands(v, Children.at(1)->GetValue());
  }
  // A memo field of the row being read: the pattern is ready before the
  // memo is read, so that the memo's bytes can be tested where they lie.
  // The memo is read whatever the pattern, as a read into a value would.
  const TZDRVariant& pattern = Children.at(1)->GetValue();
  const Byte common = pattern.IsNull() ? Byte(dtUnknown) : GetCastResultType(memo->DataType, pattern.DataType());
  const bool wide = IsWideFieldType(common);
  const bool inPlace = !pattern.IsNull() && IsTextFieldType(common) && wide == (memo->DataType == dtWideMemo);
  if (inPlace) PreparePattern(pattern, wide);
  TLikeMemoTarget target(FMemoScratch, memo->DataType, inPlace && wide ? &FWidePattern : nullptr,
                         inPlace && !wide ? &FAnsiPattern : nullptr);
  if (memo->ReadBLOBPlain(target) <= 0 || pattern.IsNull()) return false;
  if (!IsTextFieldType(common)) RefuseLikeOperands();
  Match = target.Tested ? target.Match : LikeMatches(FMemoScratch, pattern, common);
  return true;
}

void TZDRExprNodeBoolean::PreparePattern(const TZDRVariant& Pattern, bool Wide) {
  if (SamePatternAsBefore(Pattern, Wide)) return;
  if (Wide)
    FWidePattern.Prepare(WidePatternOf(Pattern), CaseInsensitive);
  else
    FAnsiPattern.Prepare(AnsiTextOf(Pattern, FAnsiScratch[1]), CaseInsensitive);
  NotePattern(Pattern, Wide);
}

bool TZDRExprNodeBoolean::LikeMatches(const TZDRVariant& Text, const TZDRVariant& Pattern, Byte CommonType) {
  const bool wide = IsWideFieldType(CommonType);
  PreparePattern(Pattern, wide);
  if (wide) return FWidePattern.Matches(TestedWideTextOf(Text, FWideScratch[0]));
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
