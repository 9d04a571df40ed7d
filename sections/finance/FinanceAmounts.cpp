/*
 * Stateless currency arithmetic whose results chain: net feeds tax and both feed gross, while a
 * given net leads back to rate and unit cost.
 */
#include "sections/finance/FinanceAmounts.h"

Currency Round2(Currency Value) { return RoundCurr(Value, 2); }

Currency NetFromQuantity(Integer Quantity, Currency UnitCost) { return UnitCost * Quantity; }

Currency TaxFromRate(Currency Net, Currency Rate) {
  return CurrMulDiv(Net, Rate, Currency::FromInteger(100), 2);
}

Currency GrossFromNet(Currency Net, Currency Tax) { return Net + Tax; }

Currency RateFromAmounts(Currency Tax, Currency Net) {
  // Also keeps zero from becoming the divisor below; tax 19 on net 200 gives 9.5.
  if (Net <= Currency()) return Currency();
  return CurrMulDiv(Tax, Currency::FromInteger(100), Net, 2);
}

Currency UnitCostFromNet(Currency Net, Integer Quantity, Currency Current) {
  if (Quantity == 0) return Current;
  return Net / Currency::FromInteger(Quantity);
}

Currency StoredAmount(Double Value) {
  Currency amount;
  return TryFloatToCurr(Value, amount) ? amount : Currency();
}
