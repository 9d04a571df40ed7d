/*
 * Gathers the index's answer into a list without repeats: rows pass through CountRow into Add, and
 * a set of pair keys kept beside the list decides what is new.
 */
#include "sections/reports/search/FullTextHit.h"

#include "datamodule/PlixDBInterface.h"

bool TFullTextHitList::HitAlreadyListed(Integer RecordId, Integer OwnerTable) const {
  return FListed.count(Key(RecordId, OwnerTable)) != 0;
}

bool TFullTextHitList::Add(Integer RecordId, Integer OwnerTable) {
  // The key goes into the set first, so a repeated pair leaves before the list grows.
  if (!FListed.insert(Key(RecordId, OwnerTable)).second) return false;
  FItems.push_back({RecordId, OwnerTable});
  return true;
}

bool TFullTextHitList::CountRow(Integer RecordId, Integer OwnerTable, Integer& Counted) {
  if (RecordId <= 0) return true;
  Add(RecordId, OwnerTable);
  // Repeated pairs count too; the row that makes 2001 is still listed, then ends the walk.
  return ++Counted < MaxCountedRows;
}

Integer TFullTextHitList::ReadRows(TPlixDBQuery& Query) {
  Integer counted = 0;
  for (Query.First(); !Query.GetEof(); Query.Next())
    if (!CountRow(Query.GetInteger("OwnerRecId"), Query.GetInteger("OwnerTableid"), counted)) break;
  return counted;
}

Integer TFullTextHitList::AddRows(const std::vector<TFullTextHit>& Rows) {
  Integer counted = 0;
  for (const TFullTextHit& row : Rows)
    if (!CountRow(row.RecordId, row.OwnerTable, counted)) break;
  return counted;
}

void TFullTextHitList::Clear() {
  FItems.clear();
  FListed.clear();
}
