/*
 * Turns a parameter row into the text, arrow and click action shown for it, and turns typed text,
 * menu choices, fonts and colours back into stored values. ParamClickAction names the menu a click
 * opens, ParamMenuEntries fills it, SplitParamMenu cuts it into levels, and the chosen entry comes
 * back through ChooseEntry. The changing methods write through the model first and update the row
 * in memory after the write is accepted, so the tree and the settings stay in step. The display
 * functions work from the row and the field catalogue and hold no state.
 */
#include "sections/reports/ReportParamsEditor.h"

#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "sections/reports/ReportSettingsFile.h"

namespace {

constexpr Integer RoleColumnLabel = 103;
constexpr Integer RoleSortColumn = 8000;

WideString Lowered(const WideString& Text) { return WideLowerCase(Trim(Text)); }

bool ReadInt(const WideString& Text, Integer& Value) { return TryStrToInt(Trim(UTF8Encode(Text)), Value); }

// The text read as a whole number; else the old value; else 0.
Integer IntegerOr(const WideString& Text, const WideString& Old) {
  Integer value = 0;
  if (ReadInt(Text, value)) return value;
  if (ReadInt(Old, value)) return value;
  return 0;
}

WideString NumText(Integer Value) { return UTF8Decode(std::to_string(Value)); }

// Plain choices carry neither a hint nor a code: ChooseEntry stores the caption itself, so
// rewording one changes the value that is written to the settings.
std::vector<TParamMenuEntry> Words(std::initializer_list<const char16_t*> Captions) {
  std::vector<TParamMenuEntry> entries;
  for (const char16_t* caption : Captions) entries.push_back({caption, WideString(), 0, false});
  return entries;
}

}  // namespace

// ---- what a row shows ----------------------------------------------------------

WideString ConditionOperatorText(Integer Operator) {
  static const char16_t* const texts[] = {u" greater or equal", u" less or equal", u" contains",   u" doesn't contain",
                                          u" is equal to",      u" not equal to",  u" less than",  u" greater than",
                                          u" starts with",      u" ends with",     u" is Blank",   u" is not Blank"};
  // Codes count from 1 and the array from 0, so code 8 picks texts[7], " greater than". The order
  // must agree with the codes in ParamMenuEntries, whose menu lists them in a different order.
  if (Operator < 1 || Operator > 12) return WideString();
  return texts[Operator - 1];
}

namespace {
WideString FieldText(const TRepParamData& Row, const TReportFieldCatalogue& Catalogue) {
  const WideString caption = Catalogue.FieldCaption(Row.FieldName);
  return caption.empty() ? WideString(u"(Choose Field)") : caption;
}
}  // namespace

WideString ParamNameText(const TRepParamData& Row, const TReportFieldCatalogue& Catalogue) {
  if (Row.EditorKind == rpeCondition) return FieldText(Row, Catalogue) + ConditionOperatorText(Row.Operator);
  return Row.Caption;
}

WideString ParamValueText(const TRepParamData& Row, const TReportFieldCatalogue& Catalogue) {
  if (Row.Role < 0) return WideString();
  switch (Row.EditorKind) {
    case rpeColor: return u" ";
    case rpeField: return FieldText(Row, Catalogue);
    case rpeCondition:
      if (Row.Operator == 11 || Row.Operator == 12) return u"(blank)";
      return Row.Value.empty() ? WideString(u"(unused)") : Row.Value;
    default: return Row.Value;
  }
}

WideString ParamStaticText(const TRepParamRow& Row, Integer ColumnPosition) {
  if (Row.Data.Role == RoleDataColumn) return NumText(ColumnPosition) + u" ";
  if (Row.Data.Role == RoleConditionsGroup || Row.Data.Role == RoleColumnsGroup)
    return u" " + NumText(static_cast<Integer>(Row.Children.size())) + u"  ";
  return WideString();
}

bool ParamShowsArrow(const TRepParamData& Row, Integer Column) {
  // The test relies on the numeric order of the editor kinds: a kind numbered above 3 gets an
  // arrow in the value column without being listed here.
  if (Column == ParamValueColumn) return Row.EditorKind > 3;
  return Column == ParamNameColumn && Row.EditorKind == rpeCondition;
}

bool ParamEditAllowed(const TRepParamData& Row, Integer Column) {
  if (Column != ParamValueColumn || Row.Role < 0) return false;
  return Row.EditorKind == rpeText || Row.EditorKind == rpeNumber || Row.EditorKind == rpeCondition;
}

TParamClick ParamClickAction(const TRepParamData& Row, Integer Column, bool OnArrow) {
  if (Row.Role < 0 || (Column != ParamNameColumn && Column != ParamValueColumn)) return {};
  const bool value = Column == ParamValueColumn;
  switch (Row.EditorKind) {
    case rpeField:
    case rpeAlignment:
    case rpeCalculation:
    case rpeDirection:
    case rpeLayout:
    case rpeAfterRecord:
      if (OnArrow) return {pcaMenu, Row.EditorKind};
      return {};
    case rpeCondition:
      // A condition has two menus: the arrow in the name column opens the fields, the one in the
      // value column the operators. Off the arrow, just the value column reacts, with typing.
      if (!value) return OnArrow ? TParamClick{pcaMenu, rpeField} : TParamClick{};
      return OnArrow ? TParamClick{pcaMenu, rpeCondition} : TParamClick{pcaEdit, 0};
    case rpeFontStyle: return value && OnArrow ? TParamClick{pcaFontDialog, 0} : TParamClick{};
    case rpeColor: return value && OnArrow ? TParamClick{pcaColorDialog, 0} : TParamClick{};
    // The remaining kinds answer with pcaEdit in the name column too; ParamEditAllowed is what
    // refuses that column.
    default: return {pcaEdit, 0};
  }
}

// ---- the drop-down menu ------------------------------------------------------------

std::vector<TParamMenuEntry> ParamMenuEntries(Integer Kind, const TRepParamData& Row,
                                              const TReportFieldCatalogue& Catalogue) {
  switch (Kind) {
    case rpeField: {
      std::vector<TParamMenuEntry> entries;
      for (Integer i = 1; i <= Catalogue.Count(); ++i) {
        const TDBFieldsMap& entry = Catalogue.Entry(i);
        // Which flag counts depends on the row's role; a row of another role gets an empty menu.
        // Separators pass the same test, so a group line appears only where its own flag permits
        // it.
        const bool allowed = Row.Role == RoleSortColumn   ? entry.AllowSort
                             : Row.Role == RoleDataColumn ? entry.AllowColumn
                             : Row.Role == RoleCondition  ? entry.AllowCondition
                                                          : false;
        if (!allowed) continue;
        if (entry.FieldName == u"-") entries.push_back({u"-", WideString(), i, true});
        else entries.push_back({entry.Caption, entry.FieldName, i, false});
      }
      return entries;
    }
    case rpeAlignment: return Words({u"Left", u"Right", u"Centre"});
    case rpeCalculation: return Words({u"None", u"Sum", u"Count", u"Average", u"Min", u"Max"});
    case rpeDirection: return Words({u"Ascending", u"Descending"});
    case rpeCondition:
      // The codes are those ConditionOperatorText decodes and ChooseEntry writes as
      // ConditionOperator; the list order is free, the codes are not.
      return {{u"Greater Than Or Equal To", {}, 1, false}, {u"Greater Than", {}, 8, false},
              {u"Less Than Or Equal To", {}, 2, false},    {u"Less Than", {}, 7, false},
              {u"Is Equal To", {}, 5, false},              {u"Is Not Equal To", {}, 6, false},
              {u"Contains", {}, 3, false},                 {u"Does Not Contain", {}, 4, false},
              {u"Starts With", {}, 9, false},              {u"Ends With", {}, 10, false},
              {u"-", {}, 0, true},                         {u"is blank", {}, 11, false},
              {u"is not blank", {}, 12, false}};
    case rpeLayout: return Words({u"Classic Table", u"Vertical"});
    case rpeAfterRecord: return Words({u"Nothing", u"Separator Line", u"Blank Line", u"Page Break"});
    default: return {};
  }
}

TParamMenuLevel SplitParamMenu(const std::vector<TParamMenuEntry>& Entries) {
  TParamMenuLevel top;
  TParamMenuLevel* level = &top;
  std::size_t inLevel = 0, limit = 24;
  for (const TParamMenuEntry& entry : Entries) {
    // A new level is opened only when a further entry arrives, so exactly 24 entries give no More
    // level. With 60 entries the levels hold 24, 25 and 11. The pointer into More stays valid
    // because a level gets one nested element, so its vector does not grow again.
    if (inLevel == limit) {
      level->More.emplace_back();
      level = &level->More.back();
      inLevel = 0;
      limit = 25;
    }
    level->Entries.push_back(entry);
    ++inLevel;
  }
  return top;
}

// ---- changes -----------------------------------------------------------------------

bool IsReportDateWord(const WideString& Text) {
  static const char16_t* const words[] = {
      u"start of month", u"end of month", u"start of week",     u"end of week",    u"today",
      u"now",            u"tomorrow",     u"yesterday",         u"start of today", u"start of tomorrow",
      u"start of yesterday", u"end of today", u"end of tomorrow", u"end of yesterday"};
  // The words above must be kept in lower case, because the text is lowered and trimmed before the
  // exact comparison.
  const WideString word = Lowered(Text);
  for (const char16_t* w : words)
    if (word == w) return true;
  return false;
}

bool IsReportTruthWord(const WideString& Text) {
  static const char16_t* const words[] = {u"open", u"false", u"no", u"not done", u"closed", u"true", u"yes", u"done"};
  const WideString word = Lowered(Text);
  for (const char16_t* w : words)
    if (word == w) return true;
  return false;
}

// Writes first and changes the row second, so a refusal by the model, or a role without a key,
// leaves the old value showing.
bool TReportParamsEditor::Store(TRepParamRow& Row, const char* Key, const WideString& Value) {
  if (Key == nullptr || !FModel.WriteParam(Row.Data, Key, Value)) return false;
  Row.Data.Value = Value;
  return true;
}

// Decides by the editor kind, and for a condition by the kind of its field, what is accepted.
// Texts, dates and yes/no words are stored as typed, with their own case and blanks; the trimmed
// lower-case copy just serves their tests. Numbers are stored in normalised form.
bool TReportParamsEditor::NewText(TRepParamRow& Row, const WideString& Text) {
  if (FModel.CurrentReportNumber() <= 0 || Row.Data.Role <= 0) return false;
  if (Row.Data.EditorKind == rpeCondition) {
    const TReportFieldCatalogue& catalogue = FModel.Catalogue();
    const Integer index = catalogue.FieldIndex(Row.Data.FieldName);
    if (index == 0) return false;
    const WideString t = Lowered(Text);
    switch (catalogue.Entry(index).Kind) {
      case rfkText: return Store(Row, "ConditionValue", Text);
      case rfkDateTime: {
        if (t.empty()) return Store(Row, "ConditionValue", WideString());
        if (IsReportDateWord(t)) return Store(Row, "ConditionValue", Text);
        TDateTime value = 0;
        // A bare time parses to a fraction of a day, such as 0.5 for noon; requiring more than 1
        // turns such values away.
        if (TryStrToDateTime(UTF8Encode(t), value) && value > 1) return Store(Row, "ConditionValue", Text);
        return false;
      }
      case rfkNumber:
        if (t.empty()) return Store(Row, "ConditionValue", WideString());
        // Text that is no number does not fail: "abc" over an old "7" stores "7" again, and over
        // an old "x" stores "0".
        return Store(Row, "ConditionValue", NumText(IntegerOr(t, Row.Data.Value)));
      case rfkYesNo:
        if (t.empty() || IsReportTruthWord(t)) return Store(Row, "ConditionValue", Text);
        return false;
      default: return false;  // long texts and amounts take no typed value
    }
  }
  const char* key = TReportsModel::ParamKey(Row.Data.Role);
  if (Row.Data.EditorKind == rpeText) return Store(Row, key, Text);
  // Empty text falls back to the old number here, whereas a number condition above is cleared by
  // it.
  if (Row.Data.EditorKind == rpeNumber) return Store(Row, key, NumText(IntegerOr(Text, Row.Data.Value)));
  return false;
}

bool TReportParamsEditor::ChooseEntry(TRepParamRow& Row, Integer Kind, const TParamMenuEntry& Entry) {
  if (Entry.Separator) return false;
  TRepParamData& data = Row.Data;
  switch (data.Role) {
    case RoleDataColumn: {
      // The write of DataField decides: if it is refused, neither the title nor the row changes.
      if (Kind != rpeField || !FModel.WriteParam(data, "DataField", Entry.Hint)) return false;
      FModel.WriteParam(data, "ColumnTitle", Entry.Caption);
      data.Value = Entry.Caption;
      data.FieldName = Entry.Hint;
      // The new title was written under ColumnTitle above, so the label child is refreshed in
      // memory without a write of its own.
      for (TRepParamRow& child : Row.Children)
        if (child.Data.Role == RoleColumnLabel) child.Data.Value = Entry.Caption;
      return true;
    }
    case RoleCondition:
      if (Kind == rpeField) {
        if (!FModel.WriteParam(data, "FieldName", Entry.Hint)) return false;
        data.FieldName = Entry.Hint;
        data.Caption = Entry.Hint;
        return true;
      }
      if (Kind == rpeCondition) {
        if (!FModel.WriteParam(data, "ConditionOperator", Entry.Code)) return false;
        data.Operator = Entry.Code;
        return true;
      }
      return false;
    case RoleSortColumn:
      if (!Store(Row, "ReportSortColumn", Entry.Hint)) return false;
      // Store has put the expression into Value, but ParamValueText shows a field row by its
      // FieldName, so both must follow the choice.
      data.FieldName = Entry.Hint;
      return true;
    case 102:
    case 108:
    case 6000:
    case 6001:
    case 7000: return Store(Row, TReportsModel::ParamKey(data.Role), Entry.Caption);
    default: return false;
  }
}

bool TReportParamsEditor::SetFontStyle(TRepParamRow& Row, const WideString& FontStyle) {
  if (Row.Data.EditorKind != rpeFontStyle) return false;
  return Store(Row, TReportsModel::ParamKey(Row.Data.Role), FontStyle);
}

bool TReportParamsEditor::SetColor(TRepParamRow& Row, Integer Color) {
  if (Row.Data.EditorKind != rpeColor) return false;
  // A row's Value holds the text form, so the number is converted before storing; 255 becomes
  // "$000000FF".
  return Store(Row, TReportsModel::ParamKey(Row.Data.Role), ColorToReportText(Color));
}
