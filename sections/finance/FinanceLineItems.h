// The line items of a finance transaction as the record tab "&Transactions"
// lists them: the rows of FinanceTrans that share the focused row's
// reference, narrowed by the focused row's kind, each with its lookups and
// the amounts worked out for the list. Window-free.
#pragma once

#include <vector>

#include "datamodule/NavigationTree.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class Tdm;

class TFinanceLineRow : public TListNodeRecord {
public:
  Integer ListItemId() const override { return Id; }

  Integer Id = 0;
  Integer TypeId = 0;
  WideString TypeName;
  Integer CategoryId = 0;
  WideString CategoryName;
  Integer ResourceId = 0;
  WideString ResourceSerial;
  WideString ResourceCaption;
  WideString Description;
  WideString ItemReference;
  // The whole part of the stored quantity.
  Integer Quantity = 0;
  Currency UnitCost;
  Currency TaxPercentage;
  Currency Net, Tax, Gross;
  TDateTime TransDate = 0;
};

inline constexpr Integer FinanceLineColumnCount = 15;

// The finance kind (FinanceType) of the rows a focused row of kind
// FocusedType lists: 0 for a general row, 1 for a sale, 2 for a purchase;
// -1 (every row of the reference) for a bank row and any other kind.
Integer FinanceLineKind(Integer FocusedType);

// The line items of the reference, in the order the query returns them.
// The reference is bound as a parameter; an empty reference lists nothing.
std::vector<TFinanceLineRow> LoadFinanceLines(Tdm& D, const WideString& Reference, Integer FocusedType);

// The cell text of a line-item column (0 to 14); empty for others.
WideString FinanceLineText(const TFinanceLineRow& Row, Integer Column);
// Columns 5 to 10 are amounts, right-aligned.
bool IsFinanceLineAmountColumn(Integer Column);
