// A message's header lines as they stand in the message: one entry per line,
// a folded continuation line (beginning with a blank or a tab) as an entry of
// its own. Names compare without regard to case.
#pragma once

#include "platform/rtl/Lists.h"

class TIdHeaderList : public TStringList {
  VX_CLASS(TIdHeaderList, TStringList)

  TIdHeaderList() = default;

  // The name of the header that starts at line Index; empty for a
  // continuation line or a line without a colon.
  AnsiString HeaderName(Integer Index) const;
  // The value of the header that starts at line Index, its continuation lines
  // unfolded (line breaks removed), leading blanks trimmed; the bytes as they
  // stand, encoded words not decoded.
  AnsiString HeaderValue(Integer Index) const;
  // The line where the first header of that name starts, or -1.
  Integer IndexOfHeader(const AnsiString& Name) const;
  // The unfolded value of the first header of that name; empty when none.
  AnsiString Values(const AnsiString& Name) const;
  // Replaces every header of that name by one line "Name: Value", standing
  // where the first one stood (appended when there was none); an empty Value
  // removes the header.
  void SetValues(const AnsiString& Name, const AnsiString& Value);
  // Appends "Name: Value".
  void AddValue(const AnsiString& Name, const AnsiString& Value);
  // Removes every header of that name together with its continuation lines.
  void RemoveHeader(const AnsiString& Name);
  // The number of lines that belong to the header starting at Index (1 plus
  // its continuation lines).
  Integer HeaderLineCount(Integer Index) const;
};

// True for a line that continues the header line above it.
bool IsHeaderContinuation(const AnsiString& Line);
