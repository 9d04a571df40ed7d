#include "sections/reports/search/FullTextHit.h"

#include "datamodule/PlixDBInterface.h"

bool TFullTextHitList::HitAlreadyListed(Integer RecordId, Integer OwnerTable) const {
  return FListed.count(Key(RecordId, OwnerTable)) != 0;
}

bool TFullTextHitList::Add(Integer RecordId, Integer OwnerTable) {
  if (!FListed.insert(Key(RecordId, OwnerTable)).second) return false;
  FItems.push_back({RecordId, OwnerTable});
  return true;
}

Integer TFullTextHitList::ReadRows(TPlixDBQuery& Query) {
  Integer counted = 0;
  for (Query.First(); !Query.GetEof(); Query.Next()) {
    const Integer record = Query.GetInteger("OwnerRecId");
    if (record <= 0) continue;
    Add(record, Query.GetInteger("OwnerTableid"));
    if (++counted >= MaxCountedRows) break;
  }
  return counted;
}

void TFullTextHitList::Clear() {
  FItems.clear();
  FListed.clear();
}
