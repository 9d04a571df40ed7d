// The amount rules the three transaction editors share. Amounts, rates (in
// percent) and unit costs are Currency values; quantities are whole numbers.
// Every rule computes from the exact decimal values and rounds once.
#pragma once

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Types.h"

// Two-place rounding: halves go to the even neighbour (0.125 gives 0.12,
// 0.135 gives 0.14, 1.015 gives 1.02).
Currency Round2(Currency Value);
// Rule 1: net = quantity x unit cost, not rounded.
Currency NetFromQuantity(Integer Quantity, Currency UnitCost);
// Rule 2: tax = round2(net x rate / 100). The general editor multiplies net
// by the rate, the order editor the rate by net; on exact values both orders
// give this one result.
Currency TaxFromRate(Currency Net, Currency Rate);
// Rule 3: gross = net + tax.
Currency GrossFromNet(Currency Net, Currency Tax);
// Rule 4: rate = round2(tax / net x 100) when net is above 0, else 0.
Currency RateFromAmounts(Currency Tax, Currency Net);
// Rule 5: unit cost = net / quantity (four decimals) when the quantity is not
// 0, otherwise Current (the order editor keeps the unit cost it has, the
// general editor passes 0).
Currency UnitCostFromNet(Currency Net, Integer Quantity, Currency Current);
// A stored amount (a FLOAT column) back as the exact amount it was written
// from; a value no Currency holds (written by other means) reads as 0.
Currency StoredAmount(Double Value);
