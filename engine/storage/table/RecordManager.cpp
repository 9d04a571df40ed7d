/*
 * Supplies defaults for the operations an engine may leave out: changing rows answers False, while
 * streaming and appending do nothing.
 */
#include "engine/storage/table/RecordManager.h"

bool TZDRBaseRecordManager::UpdateRecord(const void*, const TZDRRecordID&, Integer) { return false; }

bool TZDRBaseRecordManager::DeleteRecord(const TZDRRecordID&, Integer) { return false; }

void TZDRBaseRecordManager::LoadFromStream(TStream&) {}

void TZDRBaseRecordManager::SaveToStream(TStream&) {}

void TZDRBaseRecordManager::AppendRecord(const void*, TZDRRecordID&) {}
