/*
 * Remembers chosen banks as raw text lines: Load fills them from the list file, Add appends one
 * and writes them all back, and Items turns them into menu entries.
 */
#include "sections/finance/RecentBankList.h"

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "sections/finance/FinanceListFile.h"

void TRecentBankList::Load(const AnsiString& DataFolder) {
  Entries.clear();
  TFinanceListFile::Read(TFinanceListFile::PathIn(DataFolder, BankNamesFileName), Entries);
}

void TRecentBankList::Add(const AnsiString& DataFolder, const WideString& FileAs, Integer Id) {
  Entries.push_back(FileAs + u"=" + AnsiToWide(IntToStr(Id)));
  TFinanceListFile::Write(TFinanceListFile::PathIn(DataFolder, BankNamesFileName), Entries);
}

std::vector<TRecentBankList::TItem> TRecentBankList::Items(
    const std::function<bool(Integer Id, WideString& FileAs)>& FileAsOf) const {
  std::vector<TItem> items;
  // The limit counts accepted items, so a skipped entry takes no place from an older one.
  for (auto it = Entries.rbegin(); it != Entries.rend() && items.size() < MaxItems; ++it) {
    if (it->empty()) continue;
    const WideString entry = StringReplace(*it, u"%", u"", rfReplaceAll);
    const std::size_t equals = entry.find(u'=');
    if (equals == WideString::npos) continue;
    // Text that is no number becomes 0 and is dropped before FileAsOf is asked; "Acme=7" gives id
    // 7.
    const Integer id = StrToIntDef(Trim(WideToAnsi(entry.substr(equals + 1, 10))), 0);
    TItem item;
    item.Id = id;
    if (id <= 0 || !FileAsOf(id, item.FileAs)) continue;
    items.push_back(std::move(item));
  }
  return items;
}
