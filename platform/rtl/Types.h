// Basic types of the run-time library: integer widths and the two string kinds.
//
// AnsiString holds bytes. Engine text values map to wide text through
// ISO-8859-1; file names, paths and text files through UTF-8 (see Strings.h).
// WideString holds UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Integer = std::int32_t;
using Cardinal = std::uint32_t;
using LongInt = std::int32_t;
using LongWord = std::uint32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using SmallInt = std::int16_t;
using ShortInt = std::int8_t;
using Word = std::uint16_t;
using Byte = std::uint8_t;
using Boolean = bool;
using Double = double;
using Single = float;
using Extended = long double;
using NativeInt = std::intptr_t;
using NativeUInt = std::uintptr_t;

using AnsiChar = char;
using WideChar = char16_t;
using AnsiString = std::string;
using WideString = std::u16string;

using TBytes = std::vector<Byte>;

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;
