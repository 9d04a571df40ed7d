// The engine's one exception class and its small text helpers.
//
// Every engine failure carries a native error code fixed per raise site; the
// message always ends in " - Native error: " and the code with at least five
// digits, so a log line names the raise site even when the text is generic.
#pragma once

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Types.h"

class EZDRException : public Exception {
public:
  // The message is taken as it is, without formatting.
  EZDRException(Integer nativeError, const WideString& msg);
  EZDRException(Integer nativeError, const AnsiString& msg);
  EZDRException(Integer nativeError, const char* msg) : EZDRException(nativeError, AnsiString(msg)) {}

  // Formats Msg with Args first. A format that does not fit its arguments
  // never fails the construction: the unformatted text is kept and marked.
  static EZDRException CreateFmt(Integer nativeError, const WideString& msg, TVarRecs args);
  static EZDRException CreateFmt(Integer nativeError, const AnsiString& msg, TVarRecs args);
  template <typename... Args>
  static EZDRException CreateFmt(Integer nativeError, const char* msg, const Args&... args) {
    const TVarRec recs[sizeof...(Args) + 1] = {TVarRec(args)..., TVarRec(0)};
    return CreateFmt(nativeError, AnsiString(msg), TVarRecs(recs, sizeof...(Args)));
  }
  template <typename... Args>
  static EZDRException CreateFmt(Integer nativeError, const char16_t* msg, const Args&... args) {
    const TVarRec recs[sizeof...(Args) + 1] = {TVarRec(args)..., TVarRec(0)};
    return CreateFmt(nativeError, WideString(msg), TVarRecs(recs, sizeof...(Args)));
  }

  Integer NativeError;

private:
  struct Composed {};
  EZDRException(Composed, Integer nativeError, const WideString& text);
};

// "Nil pointer occured" with Code, as the dataset components raise it.
inline EZDRException NilPointer(Integer Code) { return EZDRException::CreateFmt(Code, "Nil pointer occured"); }

// Unicode case mapping of the whole string; the length never changes.
WideString ZDRWideUpperCase(const WideString& s);
WideString ZDRWideLowerCase(const WideString& s);
// Negative, zero or positive under the engine's one collation.
Integer ZDRWideCompare(const WideString& s1, const WideString& s2, bool caseSensitive);

// SQL LIKE over zero-terminated text: "%" matches any run of characters, "_"
// exactly one. A "%" never matches the empty end of the value unless it is
// the last pattern character, so "%%" does not match an empty value.
bool AnsiLikeMatch(const char* value, const char* pattern, bool ignoreCase);
bool WideLikeMatch(const char16_t* value, const char16_t* pattern, bool ignoreCase);
