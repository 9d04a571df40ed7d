// The choices of the search window's "Search by Field" tab without the
// window: the section and field chosen, the match kind, case sensitivity
// and the typed text, and what follows from them (the SQL text, the result
// columns, the captions of the match buttons, the field list offered).
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TZDRAdvFieldDefs;

// The match kinds of the radio buttons.
enum TFieldMatch : Integer { fmContains, fmStartsWith, fmEndsWith };

struct TFieldSearch {
  Integer SectionTag = -1;
  WideString FieldCaption;
  // The section tag the field was chosen for; -1 while none is.
  Integer FieldTag = -1;
  TFieldMatch Match = fmContains;
  bool CaseSensitive = true;
  WideString Text;

  // The column list of the section; "*" outside 0..10.
  AnsiString GetResultColumns() const;
  // The statement of the current choices; empty for a body field the tab
  // has no statement for.
  WideString BuildFieldSearchSQL() const;
  // The documents', journal's or mail's body field is chosen.
  bool IsBodySearch() const;
  // The three radio buttons' captions: Contains, Starts With, Ends With.
  std::vector<WideString> MatchCaptions() const;
};

// Per section tag 0..10; "NoTable" and empty texts outside.
AnsiString SearchedTableOf(Integer SectionTag);
AnsiString OfferedTableOf(Integer SectionTag);
WideString SectionCaptionOf(Integer SectionTag);
Integer SectionImageOf(Integer SectionTag);
// The entry the section adds to its field list ("Content of Journal" ...),
// empty when it has none.
WideString ContentEntryOf(Integer SectionTag);
// The full-text index's owner table code of a section's items.
Integer OwnerCodeOfSection(Integer SectionTag);
// The section tags in the menu's (alphabetical) order.
const std::vector<Integer>& SectionMenuOrder();

// The sorted field list of a section from its table's engine field
// definitions: text columns, "DescriptionText" as "Content of Note Block",
// "fldrfontname" left out, the section's content entry added.
std::vector<WideString> FieldListFromDefs(Integer SectionTag, const TZDRAdvFieldDefs& Defs);

// The SQL string literal of the pattern: in double quotes, inner ones
// doubled; the user's "%" and "_" stay wildcards.
WideString PatternLiteral(const WideString& Text, TFieldMatch Match);

// Whether a statement text reads rows: its first keyword, read with the
// engine's own lexer, is SELECT. A text the lexer cannot read counts as a
// query, so that its error is reported as one.
bool IsQueryStatement(const WideString& SQL);
