// The rights (by the rights catalogue) that several of the data module's
// item commands and menus test.
#pragma once

#include "platform/rtl/Types.h"

inline constexpr Integer RightAddEvents = 31;
inline constexpr Integer RightAddDocuments = 40;
inline constexpr Integer RightAddJournal = 43;
inline constexpr Integer RightComposeMail = 86;
inline constexpr Integer RightAddTransactions = 104;
