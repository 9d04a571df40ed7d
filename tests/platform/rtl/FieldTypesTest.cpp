#include "platform/rtl/FieldTypes.h"

#include <gtest/gtest.h>

namespace {

// Callers store these ordinals, print them in messages and compare them with
// numbers, so each must keep the original's value.
TEST(FieldTypesTest, OrdinalsThatCallersUseAsNumbers) {
  struct TCase {
    TFieldType Type;
    int Ordinal;
  } cases[] = {{ftUnknown, 0},   {ftString, 1},        {ftSmallint, 2},   {ftInteger, 3},
               {ftWord, 4},      {ftBoolean, 5},       {ftFloat, 6},      {ftCurrency, 7},
               {ftBCD, 8},       {ftDate, 9},          {ftTime, 10},      {ftDateTime, 11},
               {ftBytes, 12},    {ftVarBytes, 13},     {ftAutoInc, 14},   {ftBlob, 15},
               {ftMemo, 16},     {ftGraphic, 17},      {ftFmtMemo, 18},   {ftParadoxOle, 19},
               {ftDBaseOle, 20}, {ftTypedBinary, 21},  {ftFixedChar, 23}, {ftWideString, 24},
               {ftLargeint, 25}, {ftTimeStamp, 36},    {ftFixedWideChar, 38},
               {ftWideMemo, 39}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<int>(c.Type), c.Ordinal);
  EXPECT_EQ(sizeof(TFieldType), 1u);
}

}  // namespace
