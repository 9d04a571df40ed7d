// What the reports window's parameters tree shows of a row and how a change
// of a row is taken: typed texts, the drop-down menus' choices, fonts and
// colours. Every accepted change is written to the report-settings file at
// once, through the model; a refused one leaves the row as it was.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"
#include "sections/reports/ReportsModel.h"

// The two columns of the tree.
inline constexpr Integer ParamNameColumn = 0;
inline constexpr Integer ParamValueColumn = 1;
// The small image list's drop-down arrow.
inline constexpr Integer ParamArrowImage = 199;

// ---- what a row shows ----------------------------------------------------------

// The operator's suffix of a condition's name (" greater or equal", ...);
// empty for a code outside 1 to 12.
WideString ConditionOperatorText(Integer Operator);
WideString ParamNameText(const TRepParamData& Row, const TReportFieldCatalogue& Catalogue);
WideString ParamValueText(const TRepParamData& Row, const TReportFieldCatalogue& Catalogue);
// The text after the name: a column row's position (from 1) and a blank; for
// the condition and column groups a blank, the child count and two blanks.
WideString ParamStaticText(const TRepParamRow& Row, Integer ColumnPosition);
// Whether the row shows the drop-down arrow in that column.
bool ParamShowsArrow(const TRepParamData& Row, Integer Column);
// In-place editing: the value column of rows with a role, editor kinds 0, 2
// and 8 only.
bool ParamEditAllowed(const TRepParamData& Row, Integer Column);

// What a click on a row does.
enum TParamClickAction { pcaNothing, pcaMenu, pcaEdit, pcaFontDialog, pcaColorDialog };
struct TParamClick {
  TParamClickAction Action = pcaNothing;
  Integer MenuKind = 0;  // the editor kind whose menu opens
};
// OnArrow: the click hit the row's image or the free space right of its text.
TParamClick ParamClickAction(const TRepParamData& Row, Integer Column, bool OnArrow);

// ---- the drop-down menu ------------------------------------------------------------

struct TParamMenuEntry {
  WideString Caption;
  WideString Hint;  // the field expression of a field entry
  Integer Code = 0;  // the catalogue number of a field; the operator's code
  bool Separator = false;
};
// The entries of the menu of that editor kind for the row, without the
// closing separator and "Cancel".
std::vector<TParamMenuEntry> ParamMenuEntries(Integer Kind, const TRepParamData& Row,
                                              const TReportFieldCatalogue& Catalogue);

// A menu level: its entries and a nested "More..." level after the 24th.
struct TParamMenuLevel {
  std::vector<TParamMenuEntry> Entries;
  std::vector<TParamMenuLevel> More;  // at most one
};
// The long-menu rule: 24 entries on the first level, then a separator and
// "More..." holding the next 25, each further group in a "More..." at the
// end of the previous one.
TParamMenuLevel SplitParamMenu(const std::vector<TParamMenuEntry>& Entries);

// ---- changes -----------------------------------------------------------------------

// The condition values a date field takes besides dates.
bool IsReportDateWord(const WideString& Text);
// The yes/no words; trimmed, any case.
bool IsReportTruthWord(const WideString& Text);

class TReportParamsEditor {
public:
  explicit TReportParamsEditor(TReportsModel& Model) : FModel(Model) {}

  // The typed text of the value column; false when nothing was stored.
  bool NewText(TRepParamRow& Row, const WideString& Text);
  // A menu entry chosen for the row (opened for editor kind Kind). A column
  // row's field choice also sets its "Column Label" child.
  bool ChooseEntry(TRepParamRow& Row, Integer Kind, const TParamMenuEntry& Entry);
  // The font dialog's answer, as a font-style string.
  bool SetFontStyle(TRepParamRow& Row, const WideString& FontStyle);
  // The colour dialog's answer; stored as "$%.8X".
  bool SetColor(TRepParamRow& Row, Integer Color);

private:
  bool Store(TRepParamRow& Row, const char* Key, const WideString& Value);
  TReportsModel& FModel;
};
