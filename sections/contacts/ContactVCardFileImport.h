// Contacts brought in from files: the first card of a vCard file as a new
// row of a folder, and the columns a CSV or tab-delimited file may fill.
#pragma once

#include <utility>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

class TIdVCard;
class TPlixDBTable;

// One target column of the CSV import window; an empty caption: the
// column's own name.
struct TContactImportField {
  const char* Column;
  const char16_t* Caption;
};

// The columns a CSV or tab-delimited file may fill, in the window's order.
struct TContactImportFields {
  static const std::vector<TContactImportField>& All();
};

class TContactVCardFileImport {
public:
  // The text columns of a new contact filled from the card, by column name.
  static std::vector<std::pair<const char*, WideString>> TextColumns(const TIdVCard& Card);
  // The first card of the file as a new row of Contacts in FolderId; the id
  // of the row. Raises, naming the file, when it cannot be read, holds no
  // card or the row cannot be stored; nothing is stored then.
  static Integer ImportFile(TPlixDBTable& Contacts, const WideString& FileName, Integer FolderId, TDateTime Now);
};
