/*
 * Copies the records of a source data set into a table, from the first to the last, and gathers
 * what goes wrong in a text log instead of stopping at a bad field or record. Source fields are
 * first paired with destination fields, then each record is inserted, filled through those pairs
 * and posted. For imports, restructures and repairs the auto-increment values are carried over,
 * and the extreme value seen per field is stored as its last value afterwards. Progress calls can
 * abort the run, and records already posted then stay in the destination.
 */
#include "engine/components/DataSetCopy.h"

#include <vector>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "platform/db/DataSet.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include "engine/components/EngineCursor.h"

namespace {

// One source field paired with the destination field it fills. The pointers are borrowed from the
// two data sets and live only for one copy.
struct TFieldCopy {
  TField* Source;
  TField* Dest;
  Integer DestIndex;  // of the definition, in FieldDefs and AdvFieldDefs
  const TZDRAdvFieldDef* Adv;  // with auto-increment carried, else nullptr
};

// The highest value copied into an auto-increment field, or the lowest for a
// sequence that counts down.
struct TAutoIncSeen {
  bool Seen = false;
  Int64 Value = 0;
};

}  // namespace

// DestFieldNames, when given, runs parallel to the source fields by position: an empty name, or a
// list that ends early, leaves that source field out. Without it fields are matched by name.
void CopyDataSetToTable(TDataSet& Source, TZDRTable& Dest, bool ProgressOnSource, WideString& ErrorLog,
                        TZDRTableOperation Operation, const std::vector<WideString>* DestFieldNames) {
  ErrorLog.clear();
  Int64 recordNo = 1;
  Source.CheckBrowseMode();
  const Integer total = Source.RecordCount();
  TZDRTable* sourceTable = ProgressOnSource ? dynamic_cast<TZDRTable*>(&Source) : nullptr;
  // A source that is no TZDRTable cannot report, so the destination does it even when
  // ProgressOnSource is set.
  TZDRTable& reporter = sourceTable != nullptr ? *sourceTable : Dest;
  auto log = [&](const AnsiString& Text) { ErrorLog += AnsiToWide(Text); };

  if (reporter.DoProgress(0, Operation)) {
    ErrorLog = u"Operation aborted";
    return;
  }
  Integer lastPercent = 0;
  const TBookmark bookmark = Source.GetBookmark();

  const bool carryAutoInc = Operation == tbopImport || Operation == tbopRestructure || Operation == tbopRepair;
  TZDRCursor* destCursor = Dest.Cursor();
  // Indexed like Dest.FieldDefs. An empty vector also serves as the sign that auto-increment
  // values are not carried.
  std::vector<TAutoIncSeen> seen;
  if (carryAutoInc && destCursor != nullptr) {
    seen.resize(static_cast<size_t>(Dest.FieldDefs().Count()));
    // Inserted records keep the auto-increment values given to them.
    destCursor->RepairTarget = true;
  }
  bool anySeen = false;

  auto copyRecords = [&] {
    try {
      Source.First();
    } catch (const Exception&) {
      log("Cannot retrieve first record");
      return;
    }
    std::vector<TFieldCopy> map;
    for (Integer i = 0; i < Source.Fields().Count(); ++i) {
      TField* source = Source.Fields()[i];
      const AnsiString destName =
          DestFieldNames != nullptr
              ? (static_cast<size_t>(i) < DestFieldNames->size() ? WideToAnsi((*DestFieldNames)[static_cast<size_t>(i)])
                                                                 : AnsiString())
              : source->FieldName();
      const Integer index = destName.empty() ? -1 : Dest.FieldDefs().IndexOf(destName);
      TField* dest = index >= 0 ? Dest.FindField(destName) : nullptr;
      // Source fields without a counterpart are skipped silently, with no log entry.
      if (dest == nullptr) continue;
      const TZDRAdvFieldDef* adv =
          !seen.empty() && index < Dest.AdvFieldDefs().GetCount() ? Dest.AdvFieldDefs().GetItem(index) : nullptr;
      map.push_back(TFieldCopy{source, dest, index, adv});
    }
    while (!Source.Eof()) {
      Dest.Insert();
      for (const TFieldCopy& entry : map) {
        try {
          if (entry.Source->IsNull()) {
            entry.Dest->Clear();
            // Leaving here also keeps a null out of the auto-increment tracking below.
            continue;
          }
          const bool large = entry.Dest->DataType() == ftLargeint;
          if (large)
            entry.Dest->SetAsLargeInt(entry.Source->AsLargeInt());
          else if (entry.Dest->DataType() == ftBytes)
            entry.Dest->SetAsString(entry.Source->AsString());
          else
            entry.Dest->Assign(entry.Source);
          if (entry.Adv != nullptr && IsAutoIncAdvancedType(entry.Adv->FieldType)) {
            const Int64 value = large ? entry.Source->AsLargeInt() : entry.Source->AsInteger();
            TAutoIncSeen& slot = seen[static_cast<size_t>(entry.DestIndex)];
            const bool down = entry.Adv->AutoIncIncrement < 0;
            // With a positive increment the values 5, 9, 7 leave 9; with a negative one -5, -9, -7
            // leave -9. The first value is taken whatever it is, since the initial 0 is no real
            // value.
            if (!slot.Seen || (down ? value < slot.Value : value > slot.Value)) slot.Value = value;
            slot.Seen = true;
            anySeen = true;
          }
        } catch (const Exception& e) {
          log(Format("Error copying table. Record #%d, field '%s' was copied with Null value due to error: %s\r\n",
                     recordNo, entry.Source->FieldName(), e.Message()));
        }
      }
      try {
        Dest.Post();
      } catch (const Exception& e) {
        log(Format("Error copying table. Record #%d was not imported due to error: %s\r\n", recordNo, e.Message()));
        Dest.Cancel();
      }
      // Refused records count too, so the numbers in the log follow the position in the source.
      ++recordNo;
      Double progress = 0;
      try {
        Source.Next();
        progress = total > 0 ? static_cast<Double>(recordNo) * 100 / total : 100;
      } catch (const Exception&) {
        log("\r\n" + Format("Cannot retieve record #%d, operation aborted. %d records were successfully copied\r\n",
                            recordNo, recordNo - 1));
        return;
      }
      // Progress counts the record just copied; it can pass 100 on the last.
      const Integer percent = static_cast<Integer>(progress);
      // Reports only when the whole percentage grows: with 1000 records, recordNo 2 to 9 give 0
      // and stay silent, and 10 gives the first call. An unknown or zero total yields 100 and so
      // no call inside the loop.
      if (percent > lastPercent && percent < 100) {
        if (reporter.DoProgress(progress, Operation)) {
          log("\r\nOperation aborted");
          return;
        }
        lastPercent = percent;
      }
    }
  };

  // Runs after a complete copy and after an abort or read failure alike, because copyRecords
  // simply returns in those cases.
  auto finish = [&] {
    if (destCursor != nullptr && !seen.empty()) {
      destCursor->RepairTarget = false;
      if (anySeen) {
        for (Integer i = 0; i < static_cast<Integer>(seen.size()) && i < Dest.AdvFieldDefs().GetCount(); ++i)
          if (seen[static_cast<size_t>(i)].Seen && IsAutoIncAdvancedType(Dest.AdvFieldDefs().GetItem(i)->FieldType))
            Dest.SetLastAutoincValue(i, seen[static_cast<size_t>(i)].Value);
      }
    }
    // Going back to the caller's record is a courtesy; the records are already copied, so a
    // failure here is swallowed.
    try {
      if (!bookmark.empty()) Source.GotoBookmark(bookmark);
    } catch (...) {
    }
  };
  try {
    copyRecords();
  } catch (...) {
    // Errors that copyRecords does not log, such as one from Insert, arrive here. The cursor must
    // not stay in repair mode after the exception leaves.
    if (destCursor != nullptr) destCursor->RepairTarget = false;
    throw;
  }
  finish();
  reporter.DoProgress(100, Operation);
}
