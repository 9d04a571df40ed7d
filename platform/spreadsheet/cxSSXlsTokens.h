// A formula as the workbook file stores it: its token list (reverse Polish,
// as the file form's evaluator runs it) both ways.
#pragma once

#include <functional>

#include "platform/spreadsheet/cxSSFormula.h"
#include "platform/spreadsheet/cxSSXlsFormat.h"

namespace cxSSXls {

// The name a formula shows whose tokens the model cannot express (it is
// kept as its tokens and evaluates to "#NAME?").
extern const char16_t* const kKeptTokensName;

// The stored form of Formula: the token list's length (2 bytes) and the
// tokens. XtiOfPage answers the EXTERNSHEET index of a page id, -1 for a page
// the workbook no longer has (such a reference is stored as "#REF!"). False
// when the formula names something the file form has no token for (a name
// that is no function, a function without a number) or when its tokens
// would not fit in one record.
bool EncodeFormula(const TcxSSFormula& formula, const std::function<Integer(Integer pageId)>& xtiOfPage,
                   std::vector<Byte>& out);

// Reads a stored formula from In (at the token list's length) to the end of
// the record. PageOfXti answers the page id of an EXTERNSHEET index, 0 when
// it names no page of the workbook. A token list that refers to a shared
// formula sets Shared and answers nullptr. Tokens the model cannot express
// give a formula that keeps them (FromStoredTokens). A damaged list (cut
// short, operands missing) raises EcxSSReadError.
TcxSSFormulaPtr DecodeFormula(TBytesIn& in, const std::function<Integer(Integer xti)>& pageOfXti, bool& shared);

}  // namespace cxSSXls
