// The items of a select list, a GROUP BY list, a join's key list and a
// CORRESPONDING list, TZDRFields, the list that owns them, and the entries
// of an ORDER BY list.
//
// The parser of a SELECT fills these lists and the operator tree reads them;
// an item's expression belongs to the item, so moving an item moves it.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TZDRExpression;
class TZDRLocalSession;
class TZDRSQLParams;
class TZDRStoredFunction;

struct TZDRSelectListItem {
  TZDRSelectListItem();
  ~TZDRSelectListItem();
  TZDRSelectListItem(TZDRSelectListItem&&) noexcept;
  TZDRSelectListItem& operator=(TZDRSelectListItem&&) noexcept;
  TZDRSelectListItem(const TZDRSelectListItem&) = delete;
  TZDRSelectListItem& operator=(const TZDRSelectListItem&) = delete;

  // The table name or alias that qualifies the item; empty when unqualified.
  WideString TableName;
  // Non-zero for "*" and for "table.*".
  Integer AllFields = 0;
  WideString FieldName;
  // The item is a computed expression, held in Expression.
  Byte IsExpression = 0;
  std::unique_ptr<TZDRExpression> Expression;
  // The AS name; empty when none.
  WideString Alias;
};

// One entry of an ORDER BY list.
struct TZDRSortKey {
  // The qualifier of the name; empty when unqualified.
  WideString TableName;
  WideString FieldName;
  // The output column's number from 1, or -1 when the entry names a field.
  Integer FieldNo = -1;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TZDRFields {
public:
  TZDRFields();
  virtual ~TZDRFields();
  TZDRFields(const TZDRFields&) = delete;
  TZDRFields& operator=(const TZDRFields&) = delete;

  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TZDRSelectListItem& Items(Integer index) { return FItems.at(static_cast<size_t>(index)); }
  const TZDRSelectListItem& Items(Integer index) const { return FItems.at(static_cast<size_t>(index)); }
  // The items as one array, for the expression's alias resolution.
  TZDRSelectListItem* Data() noexcept { return FItems.data(); }

  // Appends the item; the list takes its expression.
  void Add(TZDRSelectListItem&& item);
  // Frees every item's expression (a failure freeing one is ignored), wipes
  // the names and empties the list.
  void Clear();
  // Clears the list and copies every item of Source, an expression as a deep
  // copy. 12196 for no source, 12197 for a source of another class.
  void Assign(const TZDRFields* source);
  // Hands the stored function, session and parameters to every expression.
  void SetContext(TZDRStoredFunction* storedFunction, TZDRLocalSession* session, TZDRSQLParams* params);

private:
  std::vector<TZDRSelectListItem> FItems;
};
