// The field catalogue of a report's source table: the fields a user may pick
// as a data column, as the field of a filter condition or as the sort column,
// with their captions and kinds.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// How a field's values are tested and formatted.
enum TRepFieldKind : Integer { rfkText = 0, rfkDateTime = 1, rfkNumber = 2, rfkLongText = 4, rfkYesNo = 5, rfkAmount = 6 };

struct TDBFieldsMap {
  WideString Caption;
  WideString FieldName;  // "-" for a separator
  Integer Kind = rfkText;
  bool AllowCondition = true;
  bool AllowColumn = true;
  bool AllowSort = true;
};

class TReportFieldCatalogue {
public:
  static constexpr Integer MaxEntries = 100;

  // Appends one entry; a missing (null) caption takes the field text. Entries
  // beyond MaxEntries are not kept.
  void AddFieldMap(const WideString& FieldName, const char16_t* Caption, Integer Kind, bool AllowCondition,
                   bool AllowColumn, bool AllowSort);
  void Clear() noexcept { FEntries.clear(); }
  // Empties the catalogue and appends the entries of that table, in the
  // order the pickers show them; a code of no table leaves it empty.
  void Fill(Integer TableKind);

  Integer Count() const noexcept { return static_cast<Integer>(FEntries.size()); }
  // Entry 1 to Count.
  const TDBFieldsMap& Entry(Integer Index) const { return FEntries.at(static_cast<std::size_t>(Index - 1)); }
  // The caption of the first entry whose field text equals Field exactly;
  // empty when none or Field is empty.
  WideString FieldCaption(const WideString& Field) const;
  // The number (from 1) of the first entry with that field text; 0 when none.
  Integer FieldIndex(const WideString& Field) const;

private:
  std::vector<TDBFieldsMap> FEntries;
};
