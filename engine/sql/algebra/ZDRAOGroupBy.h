// TZDRAOGroupBy: GROUP BY, HAVING and the aggregates above the FROM tree.
// Grouping is by sorting: the child is materialised in the order of the
// GROUP BY columns, and the operator walks it, cutting a group where the
// key changes (case-sensitively). The aggregates of the select list and of
// HAVING are reset at the start of each group and fed each row of it; the
// other columns of an output row come from the group's last row. Without
// GROUP BY the whole input is one group; SELECT COUNT(*) alone reads the
// input's row count instead of its rows.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/components/ZDRDataSet.h"
#include "engine/foundations/EngineContainers.h"
#include "engine/sql/algebra/ZDRAO.h"
#include "engine/values/ZDRVariant.h"

class TZDRExpression;
class TZDRFields;

class TZDRAOGroupBy : public TZDRAO {
public:
  // GroupBy (nullptr or empty: no GROUP BY) names the group columns; 10343
  // "Invalid field for join operation. ..." for a name that does not find
  // exactly one column.
  TZDRAOGroupBy(TZDRLocalSession* Session, TZDRFields* GroupBy, std::unique_ptr<TZDRAO> Child, TZDRSQLParams* Params);

  const char* ClassName() const override { return "TZDRAOGroupBy"; }

  // A plain column must be a GROUP BY column, its table name compared as
  // written: 10342 "Field is not included in GROUP BY list. Table name =
  // '%s', Field name = '%s'".
  void SetSelectList(TZDRSelectListItem* Items, Integer HighIndex, bool Distinct) override;
  void GetFieldValue(TZDRVariant& Value, Integer FieldNo, bool AllowHidden, bool ReadFlag) override;
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override { return GroupEof; }
  Int64 DoGetRecordCount() override;

  bool NoGroupColumns = true;
  TZDRIntegerArray GroupLinks{0, 1, 100};
  std::vector<std::unique_ptr<TZDRVariant>> PreviousKey;
  // The group columns' values of the row just read, one per column; a
  // value read from a dataset refers into its record buffer and is only
  // compared before the input moves on.
  std::vector<std::unique_ptr<TZDRVariant>> KeyValues;
  bool GroupEof = false;
  // One output row from the input's row count, without reading its rows.
  bool CountOnly = false;
  // With CountOnly: the only column is COUNT(*) itself.
  bool CountFromRecordCount = false;
  // This pass's groups came from the keys of the index the input is read
  // in, not from its rows (see AnswerFromIndex).
  bool IndexOnly = false;
  // Passes of any group operator answered from an index's keys, for the
  // tests that check which way a query went.
  static std::atomic<Int64> IndexOnlyPasses;

protected:
  bool MarksOrderByColumns() const override { return false; }
  // A count answered from the input's row count reads no field.
  bool ReadsDataSetFieldsAsStored() const override { return false; }

private:
  // Where a group column's value is read from on every row: the dataset
  // and field its links lead to, when nothing between would change the
  // value (no expression, no operator of another kind), else nullptr and
  // the value goes through the links.
  struct TZDRGroupKeySource {
    TZDRDataSet* DataSet = nullptr;
    Integer FieldNo = -1;
    // The field found in the dataset's record buffers: read there in place.
    bool InPlace = false;
    TZDRDataSet::TZDRFieldPlace Place;
    // In place, of a type whose values are equal exactly when their bytes
    // are: how many bytes tell the groups apart, and the current group's
    // key, kept as bytes instead of a value.
    Integer ExactSize = 0;
    bool PreviousNull = false;
    Byte Previous[8] = {};
  };
  std::vector<TZDRGroupKeySource> KeySources;
  void ResolveKeySources();
  // The aggregated expressions of the select list and of HAVING, in that
  // order, which every row of a group is fed to.
  std::vector<TZDRExpression*> Aggregated;
  void CollectAggregates();
  void ResetAggregates();
  void AccumulateRow(Integer RowCount);
  // Reads the group key of the child's row and keeps it where it changes;
  // whether it differs from the one before (never for the first row).
  bool ReadGroupKey(bool First);
  void ComputeGroup();
  // Where every column read of the output is a group column, COUNT(*) or
  // COUNT of a group column,
  // there is no HAVING and the input is a table read directly in the order
  // of an index whose leading columns are the group columns, the groups and
  // their counts come from that index's keys: one run of equal keys is one
  // group, as the row-by-row cut would find it, and a condition on the
  // table is the cursor's record bitmap that the walk counts by. False,
  // with the input untouched, when any of it does not hold.
  bool AnswerFromIndex();
  bool ReadsOnlyKeysAndCounts(Integer LinkNo) const;
  // The group a column link of the output reads, -1 for none.
  Integer GroupColumnOfLink(Integer LinkNo) const;
  // The group column that an aggregate COUNT(column) or COUNT(DISTINCT
  // column) counts, -1 for any other node. Within a group that column is
  // one value: the count is the group's rows, 1 with DISTINCT, and 0 for
  // the group of nulls.
  Integer CountedGroupColumn(const TZDRExprNode& Root) const;
  // COUNT(*) or the COUNT of a group column: what the keys can answer.
  bool CountsFromKeys(const TZDRExprNode& Root) const;
  // Makes group IndexGroupNo the current one: its key and its count.
  void TakeIndexGroup();
  // The groups of an index-only pass: per group, per column a null byte and
  // the field's bytes (KeySources' Place.Size), and the count.
  std::vector<Byte> IndexGroupKeys;
  std::vector<Int64> IndexGroupCounts;
  size_t IndexGroupKeySize = 0;
  // Per aggregated expression of an index-only pass: where in a group's key
  // the null byte of the column its COUNT counts lies, or -1 for COUNT(*).
  std::vector<std::ptrdiff_t> IndexCountNullAt;
  size_t IndexGroupNo = 0;
  void CheckGroupedField(const TZDRSelectListItem& Item);
};
