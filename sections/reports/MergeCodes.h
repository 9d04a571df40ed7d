// The merge of a rich-text template with one record: codes in braces inside
// a text item ("{FileAs}", "{Sys.ShortDate}") are replaced by the record's
// values, and conditional blocks
//   {if equal}{field}{value:constant}{begin} ... {end}
// ("if not equal" likewise) keep or remove the text between begin and end.
// A code never spans two text items. The merge works in place on the item
// list; callers normalise and format the document afterwards.
#pragma once

#include "platform/rtl/Types.h"

class TCustomRVData;
class TRVDocument;
class TStream;

enum TMergeCodeKind : Byte {
  mckBegin = 0,
  mckEnd = 1,
  mckIfEqual = 2,
  mckIfNotEqual = 3,
  mckField = 4,
  mckConstant = 5
};

// The merge's state for one item list (each table cell has its own).
struct TParserInfo {
  // 0 normal, 1 after an if code (a field is expected), 2 after the field (a
  // constant is expected), 3 after the constant (begin is expected), 4
  // skipping until an end code.
  Byte State = 0;
  bool Negate = false;
  WideString LeftValue;
  WideString RightValue;
};

// Where field codes get their values from.
class TMergeFields {
public:
  virtual ~TMergeFields() = default;
  // The value of a field code's text; empty for an unknown name.
  virtual WideString GetFieldValue(const WideString& Code) const = 0;
};

// Exact, case-sensitive comparisons: "begin", "end", "if equal", "if not
// equal", "value:..." (a constant), anything else a field.
TMergeCodeKind ClassifyCode(const WideString& Code);
// The text after "value:".
WideString GetConstantValue(const WideString& Code);

// Merges the list in place (tables' cells each with a fresh state).
void MergeData(TCustomRVData& Data, const TMergeFields& Fields);
// Merges text item ItemNo with the list's state; ItemNo may move (items are
// inserted for multi-line values, an item emptied inside a skipped block is
// deleted).
void MergeTextItem(TCustomRVData& Data, Integer& ItemNo, TParserInfo& Info, const TMergeFields& Fields);
// Inserts Value into the text Text of item ItemNo at position P (from 1).
// A value with carriage returns continues in new paragraphs of the item's
// styles: ItemNo then names the last of them and Text is its text. P ends on
// the position the scan goes on from, less one.
void InsertFieldValue(TCustomRVData& Data, Integer& ItemNo, WideString& Text, const WideString& Value, Integer& P);
// Deletes item ItemNo; ItemNo moves back by one and the item now there takes
// the deleted item's paragraph start, line start and page break.
void DeleteMergeItem(TCustomRVData& Data, Integer& ItemNo);

// One merged copy appended to Target: the template (its native stored form,
// read from the stream's start) is loaded into Work, merged, normalised and
// inserted at Target's end, its styles merged into Target's sheet. Every
// copy but the first starts a new page. Raises what loading raises.
void AppendMergedCopy(TStream& Template, TRVDocument& Work, const TMergeFields& Fields, TRVDocument& Target);
