// The hit list of a full-text search: each (record, owner table) pair of the
// index's answer once, in the order the answer gave them.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/rtl/Types.h"

class TPlixDBQuery;

struct TFullTextHit {
  Integer RecordId = 0;
  // The owner table code of the posting (102 journal entries ... 1750
  // finance transactions).
  Integer OwnerTable = 0;
};

class TFullTextHitList {
public:
  // The index rows read at most (rows of a record id above 0).
  static constexpr Integer MaxCountedRows = 2001;

  bool HitAlreadyListed(Integer RecordId, Integer OwnerTable) const;
  // Appends the pair unless it is listed; true when appended.
  bool Add(Integer RecordId, Integer OwnerTable);
  // Walks the open answer (columns OwnerTableid, OwnerRecId) from its first
  // row: rows of a record id of 0 or less are skipped, every other row is
  // counted and its pair listed; reading stops after MaxCountedRows counted
  // rows. Gives the rows counted.
  Integer ReadRows(TPlixDBQuery& Query);
  // The same walk over rows given in answer order.
  Integer AddRows(const std::vector<TFullTextHit>& Rows);
  void Clear();

  const std::vector<TFullTextHit>& Items() const noexcept { return FItems; }
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  const TFullTextHit& operator[](Integer Index) const { return FItems.at(static_cast<std::size_t>(Index)); }

  static std::uint64_t Key(Integer RecordId, Integer OwnerTable) noexcept {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(OwnerTable)) << 32) |
           static_cast<std::uint32_t>(RecordId);
  }

private:
  // Counts one row of the answer; false once no more rows are read.
  bool CountRow(Integer RecordId, Integer OwnerTable, Integer& Counted);
  std::vector<TFullTextHit> FItems;
  std::unordered_set<std::uint64_t> FListed;
};
