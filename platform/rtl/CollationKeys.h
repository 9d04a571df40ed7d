// Collation keys of the root collation that Unicode.h compares with (made
// by the same collators, in Unicode.cpp): for sorting many texts, one key per
// text instead of a collation per comparison.
#pragma once

#include <cstddef>
#include <string>

// Appends the collation key of Length units at Text to Key, its closing zero
// byte included. Two keys compared byte by byte as unsigned values (the
// first difference decides; none occurs past the shorter key's zero) order
// their texts as WideCompareStr does (CaseSensitive) or WideCompareText.
void AppendWideSortKey(const char16_t* Text, std::size_t Length, bool CaseSensitive, std::string& Key);
// The same for AnsiCompareStr (CaseSensitive) or AnsiCompareText: the bytes
// are ISO-8859-1.
void AppendAnsiSortKey(const char* Text, std::size_t Length, bool CaseSensitive, std::string& Key);
