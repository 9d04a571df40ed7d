// The dataset framework's small types: states, data events, fetch modes,
// option sets, the record buffer and bookmark forms, and the event signatures.
// Units that only name datasets and fields include this header alone.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/FieldTypes.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Types.h"

class TObject;
class TComponent;
class TStream;
class TStrings;
class Variant;

class TDataSet;
class TField;
class TFields;
class TFieldDef;
class TFieldDefs;
class TIndexDef;
class TIndexDefs;
class TParam;
class TParams;
class TDataSource;
class TDataLink;
class TDetailDataLink;
class TMasterDataLink;
class EDatabaseError;

// The ordinals are the original ones: descendants compare and store them.
enum TDataSetState : Byte {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};

// What DataEvent tells the data sources and links. dePropertyChange is 8.
enum TDataEvent : Byte {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange
};

// GetRecord's modes and answers.
enum TGetMode : Byte { gmCurrent, gmNext, gmPrior };
// The engine's own cursor answers with the names grOK, grBOF, grEOF and
// grError too; those are scoped (ZDRGetResult::grOK, ...), these are not.
enum TGetResult : Byte { grOK, grBOF, grEOF, grError };

// Where a record buffer stands: on a stored record, before the first, after
// the last, or a new record not stored yet.
enum TBookmarkFlag : Byte { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncModeItem : Byte { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeItem>;

enum TLocateOption : Byte { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

enum TFilterOption : Byte { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

// Index options as bits 0.. of the original set (ixPrimary bit 0, ixUnique 1,
// ixDescending 2, ixCaseInsensitive 3).
enum TIndexOption : Byte {
  ixPrimary,
  ixUnique,
  ixDescending,
  ixCaseInsensitive,
  ixExpression,
  ixNonMaintained
};
using TIndexOptions = TSet<TIndexOption>;

enum TFieldKind : Byte { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
using TFieldKinds = TSet<TFieldKind>;

// Read 0, write 1, read-write 2.
enum TBlobStreamMode : Byte { bmRead, bmWrite, bmReadWrite };

enum TParamType : Byte { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// What an error handler of Edit, Post or Delete decides.
enum TDataAction : Byte { daFail, daAbort, daRetry };

// One record as the dataset keeps it; its layout belongs to the descendant.
using TRecordBuffer = Byte*;

// A bookmark's bytes (BookmarkSize of them); empty stands for none.
using TBookmark = std::vector<Byte>;

// The framework's SQL time stamp record (16 bytes in the original layout:
// Year, Month, Day, Hour, Minute, Second as 16-bit values, Fractions in
// milliseconds as 32 bits).
struct TSQLTimeStamp {
  SmallInt Year = 0;
  Word Month = 0;
  Word Day = 0;
  Word Hour = 0;
  Word Minute = 0;
  Word Second = 0;
  LongWord Fractions = 0;
};
static_assert(sizeof(TSQLTimeStamp) == 16);

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;
using TFieldNotifyEvent = std::function<void(TField* Sender)>;
