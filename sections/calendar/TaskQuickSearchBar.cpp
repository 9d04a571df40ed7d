// The tasks window's quick-search bar: its choosers, term box, history and
// find buttons over the list's shown texts (the walk is TTaskQuickSearch's).
#include <functional>
#include <vector>

#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXEditor.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Clipbrd.h"
#include "sections/calendar/uTasksForm.h"
#include "shell/QuickSearch.h"

namespace {

constexpr Word TqsKeyF3 = 0x72;
constexpr Integer TqsCommentsTab = 1;

// Creates a menu or bar item and adds it to Parent. An empty Click leaves OnClick unset, which is
// how the "Cancel" items do nothing; the item is returned so that callers can name or check it.
TSpTBXItem* TqsItem(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption, const WideString& Hint,
                    Integer Tag, std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  item->SetHint(Hint);
  item->SetTag(Tag);
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

// The list's nodes in tree order, read as the search walks them.
class TTaskListSearchRows : public TTaskSearchRows {
public:
  // The nodes are collected once, so a row number is an index into Nodes for the whole search and
  // can be turned back into a node afterwards. The object must not be kept once the tree's nodes
  // change.
  explicit TTaskListSearchRows(TTasksForm& Form) : FForm(Form) {
    for (TVirtualNode* n = Form.vstTasksList->GetFirst(); n != nullptr; n = Form.vstTasksList->GetNext(n))
      Nodes.push_back(n);
  }
  std::vector<TVirtualNode*> Nodes;
  Integer RowCount() override { return static_cast<Integer>(Nodes.size()); }
  // Counts root nodes only, unlike RowCount: two groups holding ten tasks give 2 here and 12
  // there.
  Integer TopLevelCount() override { return static_cast<Integer>(FForm.vstTasksList->RootNodeCount()); }
  Integer ColumnCount() override { return FForm.vstTasksList->Header()->Columns()->Count(); }
  WideString ShownText(Integer Row, Integer Column) override {
    return FForm.CellText(Nodes[static_cast<std::size_t>(Row)], Column, false);
  }
  Integer TaskId(Integer Row) override {
    // A node without row data counts like a group and gives 0, which makes the comments search
    // pass over it.
    const TTaskRowData* row = FForm.Row(Nodes[static_cast<std::size_t>(Row)]);
    return row != nullptr && !row->IsGroup() ? row->Id : 0;
  }
  // Rendering the task loads its comments into the notes pane.
  WideString CommentsText(Integer Row) override {
    // This changes what the pane shows, so a comments search moves the pane through each task it
    // tests.
    FForm.ShowTaskDetails(TaskId(Row));
    if (TplixRichViewEdit* editor = FForm.GetCommentsEditor()) return editor->GetPlainText();
    return WideString();
  }

private:
  TTasksForm& FForm;
};

}  // namespace

// Creates the bar's items and ties them to QuickSearch. It must run before the other quick-search
// methods, which use these items without checking for null.
void TTasksForm::BuildTaskQuickSearchBar() {
  auto* label = new TSpTBXLabelItem(this);
  label->SetCaption(u"&Search");
  tbQuickSearch->Items()->Add(label);
  tbQuickSearch->SetCaption(u"Quick Search Bar");
  cbTaskGridSearchField = new TSpTBXSubmenuItem(this);
  cbTaskGridSearchField->SetName("cbTaskGridSearchField");
  cbTaskGridSearchField->SetCaption(u"Subject");
  // The same column as the initial Field of TTaskQuickSearch, so caption and search agree before
  // settings are loaded.
  cbTaskGridSearchField->SetTag(5);
  cbTaskGridSearchField->SetHint(u"Click to change which column to search in");
  cbTaskGridSearchField->OnPopup = [this](TObject*) { TaskQuickSearchFieldPopup(); };
  tbQuickSearch->Items()->Add(cbTaskGridSearchField);
  cbTaskGridSearchOperator = new TSpTBXSubmenuItem(this);
  cbTaskGridSearchOperator->SetName("cbTaskGridSearchOperator");
  cbTaskGridSearchOperator->SetCaption(u"Contains");
  cbTaskGridSearchOperator->SetTag(qsContains);
  cbTaskGridSearchOperator->SetHint(u"Click to change how to match search text");
  struct TOperator {
    const char16_t* Caption;
    Integer Tag;
    const char16_t* Hint;
  };
  static const TOperator operators[] = {
      {u"Contains", qsContains, u"Matches text anywhere in the field: eg: \"......A......\""},
      {u"Starts With", qsStartsWith, u"Matches text that starts with: eg: \"A.....\""},
      {u"Ends With", qsEndsWith, u"Matches text that ends with: eg: \".....A\""},
      {u"RegExpr", qsRegExpr, u"Matches Regular Expression"},
  };
  for (const TOperator& o : operators) {
    const WideString caption = o.Caption;
    const Integer tag = o.Tag;
    // A choice updates the search, the tag and the caption together, but starts no search.
    TqsItem(this, cbTaskGridSearchOperator, caption, o.Hint, tag, [this, tag, caption] {
      QuickSearch.Operator = tag;
      cbTaskGridSearchOperator->SetTag(tag);
      cbTaskGridSearchOperator->SetCaption(caption);
    });
  }
  cbTaskGridSearchOperator->Add(new TSpTBXSeparatorItem(this));
  TqsItem(this, cbTaskGridSearchOperator, u"Cancel", WideString(), 0, {});
  tbQuickSearch->Items()->Add(cbTaskGridSearchOperator);
  cbTaskGridFieldsSearchTerm = new TSpTBXEditItem(this);
  cbTaskGridFieldsSearchTerm->SetName("cbTaskGridFieldsSearchTerm");
  cbTaskGridFieldsSearchTerm->SetEditWidth(160);
  // Keeps the term current without a search, so the find buttons use what the box holds.
  cbTaskGridFieldsSearchTerm->OnChange = [this](TObject*) { QuickSearch.Term = cbTaskGridFieldsSearchTerm->Text(); };
  // Enter accepts the text and finds the first match.
  cbTaskGridFieldsSearchTerm->OnAcceptText = [this](TObject*, WideString& Text, bool& Accept) {
    Accept = true;
    SetTaskQuickSearchTerm(Text);
    TaskQuickSearchFind(false);
  };
  // F3 while typing finds the next match; the key goes no further.
  cbTaskGridFieldsSearchTerm->OnBeginEdit = [this](TObject*) {
    // The hook is set at each start of editing, because it belongs to the edit control reached
    // through the current editor.
    if (TTBItemEditor* editor = tbQuickSearch->Editor(); editor != nullptr && editor->Edit() != nullptr)
      editor->Edit()->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
        if (Key != TqsKeyF3) return;
        Key = 0;
        // Text still being typed may not have been accepted yet, so it is read straight from the
        // edit control before the search.
        if (TTBItemEditor* e = tbQuickSearch->Editor(); e != nullptr && e->Edit() != nullptr)
          SetTaskQuickSearchTerm(e->Edit()->Text());
        TaskQuickSearchFind(true);
      };
  };
  tbQuickSearch->Items()->Add(cbTaskGridFieldsSearchTerm);
  smiTaskQuickSearchHistory = new TSpTBXSubmenuItem(this);
  smiTaskQuickSearchHistory->SetName("smiTaskQuickSearchHistory");
  smiTaskQuickSearchHistory->SetCaption(u"History");
  smiTaskQuickSearchHistory->OnPopup = [this](TObject*) { TaskQuickSearchHistoryPopup(); };
  tbQuickSearch->Items()->Add(smiTaskQuickSearchHistory);
  // Fills the menu now, so it already has its entries before it is first opened.
  TaskQuickSearchHistoryPopup();
  TqsItem(this, tbQuickSearch->Items(), u"Find First", u"Find First Match", 0, [this] { TaskQuickSearchFind(false); })
      ->SetName("TBXItem177");
  TqsItem(this, tbQuickSearch->Items(), u"Find Next Match", u"Find Next Match", 1, [this] { TaskQuickSearchFind(true); })
      ->SetName("TBXItem178");
}

// Sets the term for the search and shows it in the box, which is rewritten only if its text
// differs.
void TTasksForm::SetTaskQuickSearchTerm(const WideString& Text) {
  QuickSearch.Term = Text;
  if (cbTaskGridFieldsSearchTerm->Text() != Text) cbTaskGridFieldsSearchTerm->SetText(Text);
}

// Makes a field the current one in both the search and the chooser; for the comments it also fixes
// the operator.
void TTasksForm::ChooseTaskQuickSearchField(Integer Tag, const WideString& Caption, const WideString& Hint) {
  QuickSearch.Field = Tag;
  cbTaskGridSearchField->SetTag(Tag);
  cbTaskGridSearchField->SetCaption(Caption);
  cbTaskGridSearchField->SetHint(Hint);
  // The comments are searched for the term anywhere.
  if (Tag == QuickSearchComments) {
    // Walk ignores the operator for comments, so the bar is set to show what really happens. The
    // earlier choice is not restored: going from "Ends With" to the comments and back to a column
    // leaves "Contains".
    QuickSearch.Operator = qsContains;
    cbTaskGridSearchOperator->SetTag(qsContains);
    cbTaskGridSearchOperator->SetCaption(u"Contains");
  }
  cbTaskGridSearchOperator->SetEnabled(Tag != QuickSearchComments);
}

// Rebuilds the menu each time it opens, so it follows the list's present columns and checks the
// field in use.
void TTasksForm::TaskQuickSearchFieldPopup() {
  cbTaskGridSearchField->Clear();
  auto field = [this](const WideString& Caption, const WideString& Hint, Integer Tag) {
    TqsItem(this, cbTaskGridSearchField, Caption, Hint, Tag,
            [this, Tag, Caption, Hint] { ChooseTaskQuickSearchField(Tag, Caption, Hint); })
        ->SetChecked(Tag == QuickSearch.Field);
  };
  field(u"Any Column", WideString(), QuickSearchAnyColumn);
  cbTaskGridSearchField->Add(new TSpTBXSeparatorItem(this));
  TVirtualTreeColumns* columns = vstTasksList->Header()->Columns();
  // The tag is the column's index, the same number Walk passes to ShownText.
  for (Integer c = 0; c < columns->Count(); ++c) field(columns->Items(c)->Text(), columns->Items(c)->Hint(), c);
  cbTaskGridSearchField->Add(new TSpTBXSeparatorItem(this));
  field(u"Task Comments", WideString(), QuickSearchComments);
  cbTaskGridSearchField->Add(new TSpTBXSeparatorItem(this));
  TqsItem(this, cbTaskGridSearchField, u"Cancel", WideString(), 0, {});
}

void TTasksForm::TaskQuickSearchHistoryPopup() {
  smiTaskQuickSearchHistory->Clear();
  for (const WideString& entry : QuickSearch.History) {
    const WideString text = entry;
    // A single ampersand in a caption marks an access key, so it is doubled for display: "R&D"
    // becomes "R&&D". The search still gets the plain text.
    TqsItem(this, smiTaskQuickSearchHistory, StringReplace(text, u"&", u"&&", rfReplaceAll), WideString(), 0,
            [this, text] {
              SetTaskQuickSearchTerm(text);
              TaskQuickSearchFind(false);
            });
  }
  if (!QuickSearch.History.empty()) smiTaskQuickSearchHistory->Add(new TSpTBXSeparatorItem(this));
  // Offered even with an empty history. An empty clipboard text empties the box, and the find then
  // returns at once.
  TqsItem(this, smiTaskQuickSearchHistory, u"Paste and Search", WideString(), 0, [this] {
    SetTaskQuickSearchTerm(Clipboard()->AsText());
    TaskQuickSearchFind(false);
  });
  if (!QuickSearch.History.empty())
    TqsItem(this, smiTaskQuickSearchHistory, u"Clear Search History", WideString(), 0, [this] {
      QuickSearch.History.clear();
      TaskQuickSearchHistoryPopup();
    });
}

// Runs one search from the bar and shows its result: the found row is selected, focused and
// scrolled into view, otherwise a message appears. An empty term returns before the tab or the
// selection is touched.
void TTasksForm::TaskQuickSearchFind(bool Next) {
  if (QuickSearch.Term.empty()) return;
  const bool comments = QuickSearch.Field == QuickSearchComments;
  if (comments && RecordTabs->TabIndex() != TqsCommentsTab) {
    RecordTabs->SetTabIndex(TqsCommentsTab);
    // The page change is run by hand only if setting the tab index has not already brought it
    // about.
    if (RecordTabIndex() != TqsCommentsTab) RecordTabsChange(TqsCommentsTab);
  }
  TTaskListSearchRows rows(*this);
  // Stays -1 when no node has the focus, and Find Next then starts at the first row.
  Integer focused = -1;
  for (std::size_t n = 0; n < rows.Nodes.size(); ++n)
    if (rows.Nodes[n] == vstTasksList->FocusedNode()) focused = static_cast<Integer>(n);
  // The old selection goes before the search, so after a miss no row is left selected as if it had
  // matched.
  if (rows.TopLevelCount() > 0) vstTasksList->ClearSelection();
  const TTaskSearchResult result = QuickSearch.Find(rows, Next, focused);
  // Find may have added the term, even without a match, so the menu is rebuilt before the outcome
  // is looked at.
  TaskQuickSearchHistoryPopup();
  if (result.Outcome == TTaskSearchOutcome::tsFound) {
    TVirtualNode* node = rows.Nodes[static_cast<std::size_t>(result.Row)];
    vstTasksList->SetSelected(node, true);
    vstTasksList->SetFocusedNode(node);
    // Called once selection and focus are both on the node, so the handler finds the list in its
    // new state.
    vstTasksListChange(node);
    vstTasksList->ScrollIntoView(node, true);
    if (!comments) {
      if (vstTasksList->CanFocus()) vstTasksList->SetFocus();
    } else if (TplixRichViewEdit* editor = GetCommentsEditor(); editor != nullptr) {
      // The search runs downwards from the caret, so starting at the top finds the first
      // occurrence in the comments.
      editor->CaretToStart();
      editor->SearchText(QuickSearch.Term, {rvseoDown});
      if (editor->CanFocus()) editor->SetFocus();
    }
    return;
  }
  // Only a broken expression is shown as an error; an empty list or a miss is plain information.
  if (!result.Message.empty() && dm != nullptr && dm->Dialogs != nullptr)
    dm->Dialogs->ShowMessage(result.Outcome == TTaskSearchOutcome::tsBadExpression ? TDataModuleMessage::Error
                                                                                   : TDataModuleMessage::Information,
                             result.Message);
}

// Loads the search first, then copies its checked values to the bar, so a number replaced by a
// default there is also the one tagged here.
void TTasksForm::LoadTaskQuickSearch(TplixRegistry& Settings) {
  QuickSearch.Load(Settings);
  cbTaskGridFieldsSearchTerm->SetText(QuickSearch.Term);
  cbTaskGridSearchOperator->SetTag(QuickSearch.Operator);
  cbTaskGridSearchField->SetTag(QuickSearch.Field);
  // Captions are stored apart from the numbers; without a stored one the present caption stays.
  if (Settings.ValueExists("GridSearchOperator.caption"))
    cbTaskGridSearchOperator->SetCaption(UTF8Decode(Settings.ReadString("GridSearchOperator.caption")));
  if (Settings.ValueExists("GridSearchField.caption"))
    cbTaskGridSearchField->SetCaption(UTF8Decode(Settings.ReadString("GridSearchField.caption")));
  // Applies the same rule as choosing a field by hand: no operator choice for the comments.
  cbTaskGridSearchOperator->SetEnabled(QuickSearch.Field != QuickSearchComments);
  TaskQuickSearchHistoryPopup();
}

// Writes the search's own values, then the two captions that LoadTaskQuickSearch reads back under
// the same names.
void TTasksForm::SaveTaskQuickSearch(TplixRegistry& Settings) {
  QuickSearch.Save(Settings);
  Settings.WriteString("GridSearchOperator.caption", UTF8Encode(cbTaskGridSearchOperator->Caption()));
  Settings.WriteString("GridSearchField.caption", UTF8Encode(cbTaskGridSearchField->Caption()));
}
