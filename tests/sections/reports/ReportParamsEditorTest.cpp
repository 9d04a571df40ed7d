// The parameters tree's texts, its click rules, the drop-down menus and the
// changes a user makes through them, each change read back from the file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "ReportsFixture.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "sections/reports/ReportParamsEditor.h"

namespace {

// Exercises the parameters tree at two levels. Free functions that give texts, arrows, click
// actions and menus are called on rows built by hand, with a catalogue where one is needed. The
// editor is then run on rows of the model's own tree, and its changes are checked both in the row
// and under the key in the settings file. Set-up runs the base first, because the editor is bound
// to the model made there. A test creates a report before it asks for rows, since the helpers
// search the tree of the current report.
class ReportParamsEditorTest : public ReportsFixture {
protected:
  // Searches depth first, a row before its children, and returns the first match; a negative
  // Number accepts any. The reference points into the tree's vectors, so it must not be used after
  // rows are added to or removed from the vector that holds it.
  TRepParamRow& Row(Integer Role, Integer Number = -1) {
    TRepParamRow* found = nullptr;
    // A std::function, because the lambda has to call itself by name to go down into the children.
    std::function<void(std::vector<TRepParamRow>&)> walk = [&](std::vector<TRepParamRow>& Rows) {
      for (TRepParamRow& row : Rows) {
        if (found == nullptr && row.Data.Role == Role && (Number < 0 || row.Data.Number == Number)) found = &row;
        walk(row.Children);
      }
    };
    walk(Model->EditParams());
    // A reference cannot be empty, so a missing row ends the test with an exception.
    if (found == nullptr) throw std::logic_error("no such row");
    return *found;
  }
  // Adds a condition and picks its field as the menu would. The new row is the last child of group
  // 0, and the entry carries the field name in Hint alone, so the choice must not depend on its
  // caption or code.
  TRepParamRow& Condition(const std::string& Field) {
    EXPECT_TRUE(Model->AddCondition());
    TRepParamRow& row = Model->EditParams()[0].Children.back();
    TParamMenuEntry entry;
    entry.Hint = UTF8Decode(Field);
    EXPECT_TRUE(Ed().ChooseEntry(row, rpeField, entry));
    return row;
  }
  // A condition has a section of its own, found from the report's number and the row's number.
  std::string Cond(const TRepParamRow& R, const std::string& Ident) {
    return Key(ConditionSection(Model->CurrentReportNumber(), R.Data.Number), Ident);
  }
  std::string Rep(const std::string& Ident) { return Key(ReportSection(Model->CurrentReportNumber()), Ident); }
  void SetUp() override {
    ReportsFixture::SetUp();
    FEditor = std::make_unique<TReportParamsEditor>(*Model);
  }
  TReportParamsEditor& Ed() { return *FEditor; }
  // Belongs to the derived class, so it is destroyed before the members of the base.
  std::unique_ptr<TReportParamsEditor> FEditor;
};

// Turns a menu into plain words for one comparison; a separator becomes "-" whatever its caption
// holds.
std::vector<std::string> Captions(const std::vector<TParamMenuEntry>& Entries) {
  std::vector<std::string> captions;
  for (const TParamMenuEntry& e : Entries) captions.push_back(e.Separator ? "-" : UTF8Encode(e.Caption));
  return captions;
}

}  // namespace

TEST_F(ReportParamsEditorTest, NamesValuesStaticTextsAndArrowsOfEachKindOfRow) {
  CreateReport(rtkContacts);
  const TReportFieldCatalogue& catalogue = Model->Catalogue();
  // A condition's name is its field's caption followed by the operator's words, and its own
  // caption "x" never shows. Operators run from 1 to 12, so 0 and 13 leave the field's caption
  // alone. 11 and 12 show "(blank)" even when a value such as "abc" is stored. An unknown field
  // reads "(Choose Field)", and a colour shows a single blank instead of its code.
  struct TCase {
    Integer Role, Editor, Operator;
    const char16_t* Caption;
    const char16_t* Field;
    const char16_t* Value;
    const char16_t* Name;
    const char16_t* Shown;
  } cases[] = {
      {5000, rpeCondition, 1, u"x", u"Birthday", u"today", u"Date of Birth greater or equal", u"today"},
      {5000, rpeCondition, 4, u"x", u"FileAs", u"", u"FileAs doesn't contain", u"(unused)"},
      {5000, rpeCondition, 10, u"x", u"", u"abc", u"(Choose Field) ends with", u"abc"},
      {5000, rpeCondition, 11, u"x", u"FileAs", u"abc", u"FileAs is Blank", u"(blank)"},
      {5000, rpeCondition, 12, u"x", u"FileAs", u"", u"FileAs is not Blank", u"(blank)"},
      {5000, rpeCondition, 0, u"x", u"FileAs", u"v", u"FileAs", u"v"},
      {5000, rpeCondition, 13, u"x", u"FileAs", u"v", u"FileAs", u"v"},
      {100, rpeField, 0, u"Data Field", u"Birthday", u"", u"Data Field", u"Date of Birth"},
      {100, rpeField, 0, u"Data Field", u"NoSuchField", u"", u"Data Field", u"(Choose Field)"},
      {106, rpeColor, 0, u"Label Cell Background Color", u"", u"$00F1F1F1", u"Label Cell Background Color", u" "},
      {3000, rpeText, 0, u"Title of report", u"", u"My title", u"Title of report", u"My title"},
      {-1, rpeNone, 0, u"Filter Conditions", u"", u"v", u"Filter Conditions", u""},
  };
  for (const TCase& c : cases) {
    TRepParamData data;
    data.Role = c.Role;
    data.EditorKind = c.Editor;
    data.Operator = c.Operator;
    data.Caption = c.Caption;
    data.FieldName = c.Field;
    data.Value = c.Value;
    EXPECT_EQ(ParamNameText(data, catalogue), c.Name) << UTF8Encode(c.Name);
    EXPECT_EQ(ParamValueText(data, catalogue), c.Shown) << UTF8Encode(c.Name);
  }
  // The arrow: the value column of kinds above 3, the name column of a
  // condition.
  const std::pair<Integer, std::pair<bool, bool>> arrows[] = {
      {rpeText, {false, false}},  {rpeNumber, {false, false}}, {rpeField, {false, true}},
      {rpeAlignment, {false, true}}, {rpeCondition, {true, true}}, {rpeFontStyle, {false, true}},
      {rpeColor, {false, true}}};
  for (const auto& [kind, expected] : arrows) {
    TRepParamData data;
    // Any role that is not negative will do: it marks a real parameter, where a negative one marks
    // a group.
    data.Role = 1;
    data.EditorKind = kind;
    EXPECT_EQ(ParamShowsArrow(data, ParamNameColumn), expected.first) << kind;
    EXPECT_EQ(ParamShowsArrow(data, ParamValueColumn), expected.second) << kind;
    // Typing is possible in the value column of these three kinds only. A condition has both an
    // arrow and an editor there, so the two checks are independent.
    EXPECT_EQ(ParamEditAllowed(data, ParamValueColumn), kind == 0 || kind == 2 || kind == 8) << kind;
    EXPECT_FALSE(ParamEditAllowed(data, ParamNameColumn));
  }
  TRepParamData group;
  group.Role = -1;
  group.EditorKind = rpeText;
  // The same kind is editable on a real row, so the negative role alone causes the refusal.
  EXPECT_FALSE(ParamEditAllowed(group, ParamValueColumn));

  // Static texts: the columns' positions, the groups' counts.
  ASSERT_TRUE(Model->AddDataColumn());
  ASSERT_TRUE(Model->AddCondition());
  ASSERT_TRUE(Model->AddCondition());
  // Taken after the last addition, because a vector that grows may move its rows and leave an
  // older reference dangling.
  const TRepParamRow& conditions = ParamGroup(RoleConditionsGroup);
  const TRepParamRow& columns = ParamGroup(RoleColumnsGroup);
  // A group's text is a blank, the number of its children and two blanks.
  EXPECT_EQ(ParamStaticText(conditions, 0), u" 2  ");
  EXPECT_EQ(ParamStaticText(columns, 0), u" " + UTF8Decode(std::to_string(columns.Children.size())) + u"  ");
  // The number comes from the argument, not from the row's place: the first column, given 3, shows
  // "3 ".
  EXPECT_EQ(ParamStaticText(columns.Children.front(), 3), u"3 ");
  // Sorting shows no count, unlike the two groups above.
  EXPECT_EQ(ParamStaticText(ParamGroup(RoleSortingGroup), 0), u"");
}

TEST_F(ReportParamsEditorTest, AClickOpensTheMenuTheEditorOrADialogByKindAndPlace) {
  // Column 0 is the name and 1 the value. On a condition the arrow opens the field menu in the
  // name column and the operator menu in the value column, so the menu's kind can differ from the
  // row's. Off the arrow, rows that only offer a choice do nothing, while text rows open their
  // editor even from the name column. Menu is 0 wherever no menu opens.
  struct TCase {
    Integer Editor, Column;
    bool OnArrow;
    TParamClickAction Action;
    Integer Menu;
  } cases[] = {
      {rpeField, 1, true, pcaMenu, rpeField},          {rpeField, 1, false, pcaNothing, 0},
      {rpeAlignment, 1, true, pcaMenu, rpeAlignment},  {rpeCalculation, 1, true, pcaMenu, rpeCalculation},
      {rpeDirection, 1, true, pcaMenu, rpeDirection},  {rpeLayout, 1, true, pcaMenu, rpeLayout},
      {rpeAfterRecord, 1, true, pcaMenu, rpeAfterRecord},
      {rpeCondition, 0, true, pcaMenu, rpeField},      {rpeCondition, 0, false, pcaNothing, 0},
      {rpeCondition, 1, true, pcaMenu, rpeCondition},  {rpeCondition, 1, false, pcaEdit, 0},
      {rpeFontStyle, 1, true, pcaFontDialog, 0},       {rpeFontStyle, 0, true, pcaNothing, 0},
      {rpeColor, 1, true, pcaColorDialog, 0},          {rpeColor, 1, false, pcaNothing, 0},
      {rpeText, 0, false, pcaEdit, 0},                 {rpeNumber, 1, true, pcaEdit, 0},
      {rpeText, 2, false, pcaNothing, 0},
  };
  for (const TCase& c : cases) {
    TRepParamData data;
    data.Role = 7;
    data.EditorKind = c.Editor;
    const TParamClick click = ParamClickAction(data, c.Column, c.OnArrow);
    EXPECT_EQ(click.Action, c.Action) << c.Editor << " " << c.Column << " " << c.OnArrow;
    EXPECT_EQ(click.MenuKind, c.Menu) << c.Editor << " " << c.Column << " " << c.OnArrow;
  }
  TRepParamData group;
  group.Role = -3;
  group.EditorKind = rpeText;
  // A text row with a proper role would open its editor at this place, so the group's role has to
  // be tested before its kind.
  EXPECT_EQ(ParamClickAction(group, 1, false).Action, pcaNothing);
}

TEST_F(ReportParamsEditorTest, TheMenusOfEachKindAndTheLongFieldMenuGoesOnUnderMore) {
  CreateReport(rtkContacts);
  const TReportFieldCatalogue& catalogue = Model->Catalogue();
  TRepParamData row;
  row.Role = 7000;
  EXPECT_EQ(Captions(ParamMenuEntries(rpeAlignment, row, catalogue)), (std::vector<std::string>{"Left", "Right", "Centre"}));
  EXPECT_EQ(Captions(ParamMenuEntries(rpeCalculation, row, catalogue)),
            (std::vector<std::string>{"None", "Sum", "Count", "Average", "Min", "Max"}));
  EXPECT_EQ(Captions(ParamMenuEntries(rpeDirection, row, catalogue)), (std::vector<std::string>{"Ascending", "Descending"}));
  EXPECT_EQ(Captions(ParamMenuEntries(rpeLayout, row, catalogue)), (std::vector<std::string>{"Classic Table", "Vertical"}));
  EXPECT_EQ(Captions(ParamMenuEntries(rpeAfterRecord, row, catalogue)),
            (std::vector<std::string>{"Nothing", "Separator Line", "Blank Line", "Page Break"}));
  const std::vector<TParamMenuEntry> operators = ParamMenuEntries(rpeCondition, row, catalogue);
  EXPECT_EQ(Captions(operators),
            (std::vector<std::string>{"Greater Than Or Equal To", "Greater Than", "Less Than Or Equal To", "Less Than",
                                      "Is Equal To", "Is Not Equal To", "Contains", "Does Not Contain", "Starts With",
                                      "Ends With", "-", "is blank", "is not blank"}));
  // The codes are the stored operator numbers, not menu positions: "Greater Than" is second in the
  // menu but carries 8. They must agree with the names tested above, where 4 reads "doesn't
  // contain" and 11 "is Blank". The separator has 0, which is no operator.
  std::vector<Integer> codes;
  for (const TParamMenuEntry& e : operators) codes.push_back(e.Code);
  EXPECT_EQ(codes, (std::vector<Integer>{1, 8, 2, 7, 5, 6, 3, 4, 9, 10, 0, 11, 12}));

  // Field menus follow the row: the notes body is a column, never a sort
  // or a condition.
  row.Role = RoleDataColumn;
  // The row's role decides which allow flag filters the catalogue, so the same kind of menu
  // differs between a column, a sort and a condition.
  const std::vector<TParamMenuEntry> columns = ParamMenuEntries(rpeField, row, catalogue);
  row.Role = 8000;
  const std::vector<TParamMenuEntry> sorts = ParamMenuEntries(rpeField, row, catalogue);
  row.Role = RoleCondition;
  const std::vector<TParamMenuEntry> conditions = ParamMenuEntries(rpeField, row, catalogue);
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(columns.front().Caption, u"FolderName");
  // Hint holds the field name that gets stored, while Caption is just what the user sees.
  EXPECT_EQ(columns.front().Hint, u"Folders.Name");
  EXPECT_EQ(columns.front().Code, 1);
  EXPECT_TRUE(columns[2].Separator);
  EXPECT_EQ(columns.back().Hint, u"Body");
  EXPECT_NE(sorts.back().Hint, u"Body");
  EXPECT_NE(conditions.back().Hint, u"Body");
  // Sorting loses at least the notes body and the extra fields, which are allowed as columns.
  EXPECT_LT(sorts.size(), columns.size());

  // 24 entries, then "More..." with 25 each.
  ASSERT_GT(columns.size(), 49u);
  // More than 49 entries are needed to reach a third level, since 24 + 25 fill the first two. With
  // 58, for example, the levels would hold 24, 25 and 9.
  const TParamMenuLevel menu = SplitParamMenu(columns);
  ASSERT_EQ(menu.Entries.size(), 24u);
  ASSERT_EQ(menu.More.size(), 1u);
  EXPECT_EQ(menu.More[0].Entries.size(), 25u);
  // The second level starts at index 24, right after the 24 entries of the first, so nothing is
  // lost or repeated at the break.
  EXPECT_EQ(menu.More[0].Entries.front().Caption, columns[24].Caption);
  std::size_t total = 0;
  // Each level leads to at most one further level, so following the first More reaches all the
  // entries.
  for (const TParamMenuLevel* level = &menu; level != nullptr; level = level->More.empty() ? nullptr : &level->More[0])
    total += level->Entries.size();
  EXPECT_EQ(total, columns.size());
  // The 13 operators fit on the first level, so no further one is made.
  EXPECT_TRUE(SplitParamMenu(operators).More.empty());
}

TEST_F(ReportParamsEditorTest, TypedValuesAreTakenOrRefusedByTheFieldsKindAndWrittenAtOnce) {
  CreateReport(rtkTasks);
  // The settings are global and the date cases depend on them: "21/03/2022" is a date only when
  // the day comes first. They are put back after the loop so that later tests find them unchanged.
  TFormatSettings saved = FormatSettings;
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  FormatSettings.DateSeparator = '/';
  // Date words and the done words match whatever their case and outer blanks, yet are stored as
  // typed. An empty text clears a date. A number is trimmed to "42", and one that cannot be read
  // gives way to the old 7. Long texts and unknown fields take no value at all.
  struct TCase {
    const char* Field;
    const char16_t* Typed;
    const char* Stored;  // nullptr: refused, the old value stays
  } cases[] = {
      {"DueDate", u"  Start Of Month ", "  Start Of Month "},
      {"DueDate", u"End of Yesterday", "End of Yesterday"},
      {"DueDate", u"21/03/2022", "21/03/2022"},
      {"DueDate", u"next week", nullptr},
      {"DueDate", u"", ""},
      {"Done", u" DONE ", " DONE "},
      {"Done", u"Not Done", "Not Done"},
      {"Done", u"maybe", nullptr},
      {"PercentComplete", u" 42 ", "42"},
      {"PercentComplete", u"lots", "7"},
      {"Subject", u" any text ", " any text "},
      {"Notes", u"text", nullptr},
      {"NoSuchField", u"text", nullptr},
  };
  for (const TCase& c : cases) {
    TRepParamRow& row = Condition(c.Field);
    // For the unknown field the choice itself must succeed, but what name the row then holds is
    // left open.
    if (c.Field != std::string("NoSuchField")) ASSERT_EQ(row.Data.FieldName, UTF8Decode(c.Field));
    // The old value a refusal keeps.
    row.Data.Value = u"7";
    // Row and file start from the same value, so a refusal that changed just one of them would
    // show.
    Model->WriteParam(row.Data, "ConditionValue", u"7");
    // The result tells whether the input was taken, not whether the value changed: "lots" in a
    // number field returns true although 7 stays.
    const bool stored = Ed().NewText(row, c.Typed);
    EXPECT_EQ(stored, c.Stored != nullptr) << c.Field << " " << UTF8Encode(c.Typed);
    const std::string expected = c.Stored != nullptr ? c.Stored : "7";
    EXPECT_EQ(UTF8Encode(row.Data.Value), expected) << c.Field << " " << UTF8Encode(c.Typed);
    // The settings file keeps values without their outer blanks.
    EXPECT_EQ(Cond(row, "ConditionValue"), UTF8Encode(Trim(UTF8Decode(expected)))) << c.Field << " " << UTF8Encode(c.Typed);
  }
  FormatSettings = saved;

  // An amount field (finance) takes an operator but never a value.
  CreateReport(rtkFinance);
  TRepParamRow& amount = Condition("GrossAmount");
  TParamMenuEntry greater{u"Greater Than", u"", 8, false};
  // The operator goes to the row as a number and to the file as its text, here 8 and "8".
  EXPECT_TRUE(Ed().ChooseEntry(amount, rpeCondition, greater));
  EXPECT_EQ(amount.Data.Operator, 8);
  EXPECT_EQ(Cond(amount, "ConditionOperator"), "8");
  EXPECT_FALSE(Ed().NewText(amount, u"100"));
  EXPECT_EQ(amount.Data.Value, u"");
  EXPECT_NE(Cond(amount, "ConditionValue"), "100");

  // Report rows: texts as typed, numbers as integers or the old number.
  const std::tuple<Integer, const char16_t*, const char*, const char*> rows[] = {
      {3000, u" The Title ", "ReportTitle", " The Title "},
      {2100, u"[ReportTitle]", "HeaderText", "[ReportTitle]"},
      {3004, u"yyyy", "CustomDateFormat", "yyyy"},
      {2000, u"25", "LeftMargin", "25"},
      {2000, u"10mm", "LeftMargin", "25"},
      {3202, u"abc", "TableCellPadding", "3"},
  };
  // The order of the cases matters: "10mm" is no integer and falls back to the 25 stored by the
  // case before it. "abc" falls back to 3, the padding the new report started with.
  for (const auto& [role, typed, key, stored] : rows) {
    TRepParamRow& row = Row(role);
    // Unlike a refused condition, an unreadable number still counts as taken here; the old number
    // is written again.
    EXPECT_TRUE(Ed().NewText(row, typed));
    EXPECT_EQ(UTF8Encode(row.Data.Value), stored) << key;
    EXPECT_EQ(Rep(key), UTF8Encode(Trim(UTF8Decode(stored)))) << key;
  }
  // Group rows and rows without a role take nothing.
  EXPECT_FALSE(Ed().NewText(Model->EditParams()[3], u"x"));
}

TEST_F(ReportParamsEditorTest, MenuChoicesFontsAndColoursAreWrittenToTheirKeys) {
  CreateReport(rtkContacts);
  ASSERT_TRUE(Model->AddDataColumn());
  // The new column is the last child of group 1. No rows are added after this, so the reference
  // holds for the rest of the test.
  TRepParamRow& column = Model->EditParams()[1].Children.back();
  const AnsiString section = ColumnSection(Model->CurrentReportNumber(), column.Data.Number);
  // A typed label is replaced by the chosen field's caption.
  TRepParamRow* label = nullptr;
  for (TRepParamRow& child : column.Children)
    if (child.Data.Role == 103) label = &child;
  ASSERT_NE(label, nullptr);
  // A label of the user's own comes first, so that the choice of a field below has something to
  // overwrite.
  ASSERT_TRUE(Ed().NewText(*label, u"My own label"));
  EXPECT_EQ(Key(section, "ColumnTitle"), "My own label");
  // An entry is caption, field name, code and separator flag. Choosing it puts the field name in
  // the column and the caption in its label child, and writes both keys to the column's section.
  EXPECT_TRUE(Ed().ChooseEntry(column, rpeField, {u"Date of Birth", u"Birthday", 20, false}));
  EXPECT_EQ(column.Data.FieldName, u"Birthday");
  EXPECT_EQ(label->Data.Value, u"Date of Birth");
  EXPECT_EQ(Key(section, "DataField"), "Birthday");
  EXPECT_EQ(Key(section, "ColumnTitle"), "Date of Birth");
  // The word rows take the item's text.
  const std::tuple<Integer, Integer, const char16_t*, const char*> words[] = {
      {102, rpeAlignment, u"Right", "ColumnAlign"},
      {108, rpeCalculation, u"Average", "ColumnTotalize"},
  };
  for (const auto& [role, kind, word, key] : words) {
    TRepParamRow* row = nullptr;
    for (TRepParamRow& child : column.Children)
      if (child.Data.Role == role) row = &child;
    ASSERT_NE(row, nullptr);
    // The code is 0 in these entries, so the word itself has to be what is stored.
    EXPECT_TRUE(Ed().ChooseEntry(*row, kind, {word, u"", 0, false}));
    EXPECT_EQ(Key(section, key), UTF8Encode(word));
  }
  const std::tuple<Integer, Integer, const char16_t*, const char*> reportWords[] = {
      {6000, rpeAfterRecord, u"Page Break", "AfterEachRecord"},
      {6001, rpeLayout, u"Vertical", "Layout"},
      {7000, rpeDirection, u"Descending", "ReportSortDirection"},
  };
  for (const auto& [role, kind, word, key] : reportWords) {
    // These rows belong to the report as a whole, so their words go to the report's section
    // instead of a column's.
    EXPECT_TRUE(Ed().ChooseEntry(Row(role), kind, {word, u"", 0, false}));
    EXPECT_EQ(Rep(key), UTF8Encode(word));
    EXPECT_EQ(Row(role).Data.Value, word);
  }
  // A sort row keeps the field's name in FieldName, whereas the word rows above keep their choice
  // in Value.
  EXPECT_TRUE(Ed().ChooseEntry(Row(8000), rpeField, {u"FileAs", u"FileAs", 4, false}));
  EXPECT_EQ(Rep("ReportSortColumn"), "FileAs");
  EXPECT_EQ(Row(8000).Data.FieldName, u"FileAs");
  // A separator is no choice.
  EXPECT_FALSE(Ed().ChooseEntry(Row(7000), rpeDirection, {u"-", u"", 0, true}));

  // Fonts and colours by role.
  EXPECT_TRUE(Ed().SetFontStyle(Row(3102), u"Tahoma,12,[fsBold],clBlack,0,0"));
  EXPECT_EQ(Rep("StartOfReportTextFontStyle"), "Tahoma,12,[fsBold],clBlack,0,0");
  // A colour is written as a dollar sign and eight hexadecimal digits, leading zeros included.
  EXPECT_TRUE(Ed().SetColor(Row(3201), 0x00AB12CD));
  EXPECT_EQ(Rep("TableBorderColor"), "$00AB12CD");
  TRepParamRow* labelFont = nullptr;
  for (TRepParamRow& child : column.Children)
    if (child.Data.Role == 104) labelFont = &child;
  ASSERT_NE(labelFont, nullptr);
  // The same call as for the report's font, but the role of this child leads to the column's
  // section.
  EXPECT_TRUE(Ed().SetFontStyle(*labelFont, u"Arial,9,[],clBlack,0,0"));
  EXPECT_EQ(Key(section, "LabelFontStyle"), "Arial,9,[],clBlack,0,0");
  // Role 104 is a font and has no colour key, so the call reports failure.
  EXPECT_FALSE(Ed().SetColor(*labelFont, 1));
}

TEST_F(ReportParamsEditorTest, NothingIsStoredWhenTheReportsFolderCannotBeMade) {
  CreateReport(rtkContacts);
  TRepParamRow& title = Row(3000);
  // A file where the folder would be.
  fs::remove_all(Folder.Path() + "Data Files/Reports");
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // editor tries to make a folder of the same name.
  std::ofstream(Folder.Path() + "Data Files/Reports") << "x";
  EXPECT_FALSE(Ed().NewText(title, u"New"));
  // A failed write must leave the tree as it was, or the row would show a value the file does not
  // have.
  EXPECT_NE(title.Data.Value, u"New");
  // A copy, not a reference, so that the comparison below is with the value from before the
  // attempt.
  const WideString colour = Row(3200).Data.Value;
  EXPECT_FALSE(Ed().SetColor(Row(3200), 5));
  EXPECT_EQ(Row(3200).Data.Value, colour);
}
