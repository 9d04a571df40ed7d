// The data module's lookups and the in-memory caches behind them: names,
// colours and images of records that live in other tables (categories and
// types, flag markers, custom folder icons), the sender lists, and the POP3
// message ids already downloaded. The operations are Tdm's (Lookups.cpp).
#pragma once

#include "platform/rtl/Types.h"

// The eight category and type tables with a lookup cache each; the cache's
// name is the table's with the prefix "Cache".
inline constexpr const char* LookupTableNames[] = {
    "AppTypes",      "AppCategories",      "TaskTypes",         "TaskCategories",
    "ResourceTypes", "ResourceCategories", "FinanceTransTypes", "FinanceTransCategories"};
inline constexpr int LookupTableCount = 8;

// The images the flag-marker image map can hold (index 0 to 10000).
inline constexpr int FlagMarkerImageMapSize = 10001;

// The system window colour, for a record without a colour of its own.
inline constexpr Integer clWindowColor = static_cast<Integer>(0xFF000005);

// One visible scheduler resource (filled by the scheduler resources load).
// The calendar reads the users' working hours from it.
struct TdvResData {
  WideString ResourceID;
  Integer Id = 0;
  WideString Caption{};
  WideString Notes{};
  Integer TitleColor = 0;
  Integer Color = 0;
  Integer ImageIndex = 0;
  bool Visible = false;
  // Its place in the list, from 0.
  Integer Position = 0;
  // Monday to Sunday.
  bool IsWorkDay[7] = {};
  TDateTime DayBegins[7] = {};
  TDateTime DayEnds[7] = {};
  // Empty when the table has no URL column.
  WideString URL{};
};
