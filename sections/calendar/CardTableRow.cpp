/*
 * Reads the fields of a table's current row for the preview cards, loads card template files as
 * lines and wires up the links of the card view. The row accessors pass straight through to the
 * table held by reference, so that table must outlive the row object and stand on the wanted row
 * before a read. Lookups and link handling go through the global data module and do nothing, or
 * give an empty result, while it is null.
 */
#include "sections/calendar/CardTableRow.h"

#include <fstream>
#include <sstream>

#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "controls/PlixWrappers.h"
#include "datamodule/LinkDispatcher.h"
#include "platform/richview/RVData.h"
#include "platform/rtl/Unicode.h"

bool TTableCardRow::HasColumn(const AnsiString& Name) const { return FRows.FieldExists(Name); }

bool TTableCardRow::IsDateTimeColumn(const AnsiString& Name) const {
  const TFieldType type = FRows.GetFieldDataType(Name);
  return type == ftDateTime || type == ftDate || type == ftTime;
}

// The column's type picks the getter: memo columns are read through the memo call, all others as
// plain strings.
WideString TTableCardRow::Text(const AnsiString& Name) const {
  const TFieldType type = FRows.GetFieldDataType(Name);
  if (type == ftWideMemo || type == ftMemo) return FRows.GetWideMemo(Name);
  return FRows.GetWideString(Name);
}

TDateTime TTableCardRow::DateTime(const AnsiString& Name) const { return FRows.GetDateTime(Name); }
Integer TTableCardRow::Int(const AnsiString& Name) const { return FRows.GetInteger(Name); }
bool TTableCardRow::Bool(const AnsiString& Name) const { return FRows.GetBoolean(Name); }
bool TTableCardRow::IsFloatColumn(const AnsiString& Name) const {
  const TFieldType type = FRows.GetFieldDataType(Name);
  return type == ftFloat || type == ftCurrency || type == ftBCD;
}
double TTableCardRow::Float(const AnsiString& Name) const { return FRows.GetFloat(Name); }
AnsiString TTableCardRow::Bytes(const AnsiString& Name) const { return ReadBlobBytes(FRows, Name); }

WideString TTableCardRow::LookupName(const AnsiString& Table, Integer Id) const {
  return dm != nullptr ? dm->GetLookupName(&dm->Table(Table), Id, false) : WideString();
}

Integer TTableCardRow::LookupColor(const AnsiString& Table, Integer Id) const {
  return dm != nullptr ? dm->GetRecordColor(&dm->Table(Table), Id) : 0;
}

// Lines keeps its old content when the file cannot be opened; otherwise it is replaced.
bool ReadTemplateLines(const AnsiString& Path, std::vector<WideString>& Lines) {
  std::ifstream in(Path.c_str(), std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string bytes = buffer.str();
  // The byte order mark is dropped before decoding, or it would stay at the front of the first
  // line.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    bytes.erase(0, 3);
  const WideString text = UTF8Decode(bytes);
  Lines.clear();
  std::size_t from = 0;
  // The <= lets an empty text, or one that ends in a line feed, yield a last empty line:
  // "a\r\nb\n" gives "a", "b" and "".
  while (from <= text.size()) {
    const std::size_t end = text.find(u'\n', from);
    WideString line = text.substr(from, end == WideString::npos ? WideString::npos : end - from);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    Lines.push_back(line);
    if (end == WideString::npos) break;
    from = end + 1;
  }
  return true;
}


void BindCardViewLinks(TplixRichView& View) {
  View.OnItemHint = [](TObject*, TCustomRVData* Data, Integer ItemNo, WideString& Hint) {
    // An early return leaves Hint as the caller passed it.
    if (dm == nullptr || Data == nullptr || ItemNo < 0 || ItemNo >= Data->ItemCount()) return;
    dm->rveHomeItemHint(UTF8Encode(Data->GetItemTag(ItemNo)), Hint);
  };
  TplixRichView* view = &View;
  View.OnJump = [view](TObject*, Integer ItemNo) {
    if (dm == nullptr || ItemNo < 0 || ItemNo >= view->ItemCount()) return;
    const WideString target = view->RVData().GetItemTag(ItemNo);
    // The browser is the fallback for a target that ExecuteLinkURL reports as not handled; an
    // empty tag opens nothing.
    if (!target.empty() && !dm->ExecuteLinkURL(UTF8Encode(target), 1001) && dm->LinkServices != nullptr)
      dm->LinkServices->OpenURLInBrowserWindow(UTF8Encode(target), 1001);
  };
}
