// The banks a bank transaction editor offers without the contact chooser:
// the entries of "BankNames.txt" in the data folder, one "FileAs=id" per
// line, newest last. The file is read in the list files' encodings and
// rewritten whole (TFinanceListFile) each time a bank is chosen.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TRecentBankList {
public:
  // A recent bank as its menu item shows it.
  struct TItem {
    Integer Id = 0;
    WideString FileAs;
  };
  // At most this many items are offered.
  static constexpr std::size_t MaxItems = 5;

  // Reads the file when it exists; a missing or unreadable file leaves the
  // list empty.
  void Load(const AnsiString& DataFolder);
  // Appends "FileAs=id" (an equal entry already there is kept too) and
  // rewrites the file; raises what TFinanceListFile::Write raises.
  void Add(const AnsiString& DataFolder, const WideString& FileAs, Integer Id);

  // The items from the newest entry back: every "%" removed, entries without
  // "=" skipped, the id read from the at most 10 characters after the first
  // "=", ids not above 0 and those FileAsOf does not know (false) skipped.
  std::vector<TItem> Items(const std::function<bool(Integer Id, WideString& FileAs)>& FileAsOf) const;

  std::vector<WideString> Entries;
};
