// The quick-search bar of the bookmarks, vault and resources windows: it
// searches the rows the list holds, on the texts the list shows, and keeps a
// history of the searched texts.
#include "controls/vtree/VirtualTrees.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Numbers.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXEditor.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/regexpr/RegExpr.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/QuickSearch.h"
#include "shell/QuickSearchMenus.h"
#include "sections/records/RecordSectionForm.h"
#include "shell/BrowserForm.h"

namespace {

// Windows virtual-key codes. They are compared with the Key values the edit box reports, and F3
// also serves to build the shortcuts of the section menu's entries.
constexpr Word SearchKeyEnter = 0x0D;
constexpr Word SearchKeyDown = 0x28;
constexpr Word SearchKeyF3 = 0x72;

// Without a data module or its Dialogs object the message is dropped, so a search then ends
// silently but still runs to its end.
void SaySearch(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// Leaves the building to NewRecordMenuItem and adds what that call is not given: the component
// name and the hint. A null Name leaves the name unset, which is how the entries rebuilt at each
// popup are made.
TSpTBXItem* NewItem(TComponent* Owner, TTBCustomItem* Parent, const char* Name, const WideString& Caption,
                    const WideString& Hint, Integer Tag, std::function<void()> Click) {
  TSpTBXItem* item = NewRecordMenuItem(Owner, Parent, Caption, Tag, std::move(Click));
  if (Name != nullptr) item->SetName(Name);
  item->SetHint(Hint);
  return item;
}

// A plain function with an untyped pointer, because TQuickSearchMatcher takes its
// regular-expression test as a callback. The cast is unchecked: Form has to be the
// TRecordSectionForm handed to the matcher as its last argument.
Integer ProbeRegExpr(const WideString& Expression, const WideString& Text, void* Form) {
  return static_cast<TRecordSectionForm*>(Form)->RegExprMatchPos(Expression, Text);
}

}  // namespace

// Completes the toolbar that BuildRecordsArea made with its field and operator menus, and adds
// entries to smRecords from BuildMenus, so both must have run before. Box, buttons, shortcuts and
// history entries end in tbiFindQuickSearchClick, with 0 for the first match and 1 for the next.
void TRecordSectionForm::BuildQuickSearchBar() {
  auto* label = new TSpTBXLabelItem(this);
  label->SetName("tblabSearchIn");
  label->SetCaption(u"&Search");
  // The field and operator menus are on the bar already, so the label goes in at index 0 to stand
  // ahead of them.
  tbQuickSearch->Items()->Insert(0, label);
  tbQuickSearch->SetCaption(u"Quick Search Bar");
  cbQuickSearchField->SetHint(u"Click to change which column to search in");
  cbQuickSearchField->OnPopup = [this](TObject*) { cbQuickSearchFieldPopup(); };
  smiQuickSearchOperator->SetHint(u"Click to change how to match search text");
  struct TOperator {
    const char* Name;
    const char16_t* Caption;
    Integer Tag;
    const char16_t* Hint;
  };
  static const TOperator operators[] = {
      {"GridSearchOperatorType", u"Contains", qsContains, u"Matches text anywhere in the field: eg: \"......A......\""},
      {"tbiQSStartsWith", u"Starts With", qsStartsWith, u"Matches text that starts with: eg: \"A.....\""},
      {"tbiQSEndsWith", u"Ends With", qsEndsWith, u"Matches text that ends with: eg: \".....A\""},
      {"tbiQSRegExpr", u"RegExpr", qsRegExpr, u"Matches Regular Expression"},
  };
  for (const TOperator& o : operators) {
    const WideString caption = o.Caption;
    const Integer tag = o.Tag;
    NewItem(this, smiQuickSearchOperator, o.Name, caption, o.Hint, tag,
            [this, tag, caption] { GridSearchOperatorTypeClick(tag, caption); });
  }
  smiQuickSearchOperator->Add(new TSpTBXSeparatorItem(this));
  NewItem(this, smiQuickSearchOperator, nullptr, u"Cancel", WideString(), 0, {});
  edQuickSearchTerm = new TSpTBXEditItem(this);
  edQuickSearchTerm->SetName("edQuickSearchTerm");
  edQuickSearchTerm->SetEditWidth(160);
  edQuickSearchTerm->OnChange = [this](TObject*) {
    QuickSearchTerm = edQuickSearchTerm->Text();
    if (SelectedRecordTab() == 1 && rveDet != nullptr) rveDet->Invalidate();
  };
  // Enter in the box accepts its text and searches from the top.
  edQuickSearchTerm->OnAcceptText = [this](TObject*, WideString& Text, bool& Accept) {
    Accept = true;
    SetQuickSearchTerm(Text);
    tbiFindQuickSearchClick(0);
  };
  // F3 and Down reach the box's keys while the user types in it.
  edQuickSearchTerm->OnBeginEdit = [this](TObject*) {
    if (TTBItemEditor* editor = tbQuickSearch->Editor(); editor != nullptr && editor->Edit() != nullptr)
      editor->Edit()->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
        // Enter is not passed on here, since OnAcceptText already searches for it; passing it as
        // well would run the same search twice.
        if (Key == SearchKeyF3 || Key == SearchKeyDown) edQuickSearchTermKeyUp(Key);
      };
  };
  tbQuickSearch->Items()->Add(edQuickSearchTerm);
  smiQuickSearchHistory = new TSpTBXSubmenuItem(this);
  smiQuickSearchHistory->SetName("smiQuickSearchHistory");
  smiQuickSearchHistory->SetCaption(u"History");
  smiQuickSearchHistory->SetHint(u"History of previous searches");
  smiQuickSearchHistory->SetImageIndex(339);
  smiQuickSearchHistory->OnPopup = [this](TObject*) { smiQuickSearchHistoryPopup(); };
  tbQuickSearch->Items()->Add(smiQuickSearchHistory);
  smiQuickSearchHistoryPopup();
  tbiFindQuickSearch = NewItem(this, tbQuickSearch->Items(), "tbiFindQuickSearch", u"Find First",
                               u"Find First Match", 0, [this] { tbiFindQuickSearchClick(0); });
  tbiFindQuickSearch->SetImageIndex(101);
  tbiFindNextQuickSearch = NewItem(this, tbQuickSearch->Items(), "tbiFindNextQuickSearch", u"Find Next Match",
                                   u"Find Next Match", 1, [this] { tbiFindQuickSearchClick(1); });
  tbiFindNextQuickSearch->SetImageIndex(102);
  if (Kind() == TRecordKind::Vault) return;
  // The section menu's entries; the vault has none. Their keys work as the
  // window's commands' keys do.
  smRecords->Add(new TSpTBXSeparatorItem(this));
  // Hint, image and shortcut are put on the action and the item takes them over through SetAction,
  // so key and menu entry run the same command. The keys are Ctrl+F to focus the bar, Ctrl+F3 for
  // the first match and F3 for the next.
  auto entry = [this](const char* ItemName, const char* ActionName, const char16_t* Caption, const char16_t* Hint,
                      Integer Image, TShortCut Key, std::function<void()> Run) {
    TAction* action = NewAction(ActionName, Caption, std::move(Run));
    action->SetHint(Hint);
    action->SetImageIndex(Image);
    action->SetShortCut(Key);
    auto* item = new TSpTBXItem(this);
    item->SetName(ItemName);
    item->SetAction(action);
    smRecords->Add(item);
    return item;
  };
  tbiFocusQuickSearch = entry("tbiFocusQuickSearch", "actFocusQuickSearch", u"Show and Focus Quick Search", u"", -1,
                              ShortCut('F', scCtrl), [this] { tbiFocusQuickSearchClick(); });
  entry("tbiFindQuickSearch2", "actFindQuickSearchFirst", u"Find First", u"Find First Match", 101,
        ShortCut(SearchKeyF3, scCtrl), [this] { tbiFindQuickSearchClick(0); });
  entry("tbiFindNextQuickSearch2", "actFindQuickSearchNext", u"Find Next Match", u"Find Next Match", 102, SearchKeyF3,
        [this] { tbiFindQuickSearchClick(1); });
}

// Returns -1 for an expression that does not compile, 0 for no match, else the match position
// counted from 1. Letter case is ignored: "b+" on "aBBc" gives 2. On -1 the compiler's message is
// left in RegExprError for the caller to show.
Integer TRecordSectionForm::RegExprMatchPos(const WideString& Expression, const WideString& Text) {
  TRegExpr expression;
  expression.SetExpression(Expression);
  expression.SetModifierI(true);
  if (!expression.IsValid()) {
    RegExprError = expression.CompileErrorText();
    return -1;
  }
  // Tested after the validity check, so a broken expression is still reported on an empty text. An
  // empty cell counts as no match, even for an expression that could match nothing.
  if (Text.empty()) return 0;
  return expression.Exec(Text) ? expression.MatchPos() : 0;
}

// QuickSearchTerm is what the search reads; the box just shows it. The box may not exist yet, and
// it is written only when its text differs.
void TRecordSectionForm::SetQuickSearchTerm(const WideString& Text) {
  QuickSearchTerm = Text;
  if (edQuickSearchTerm != nullptr && edQuickSearchTerm->Text() != Text) edQuickSearchTerm->SetText(Text);
}

// Rebuilt at each popup so that captions, hints and the check mark follow the list and the present
// choice. A column's entry carries the column index as its tag; "Any Column" and the comments
// carry their own constants.
void TRecordSectionForm::cbQuickSearchFieldPopup() {
  cbQuickSearchField->Clear();
  auto field = [this](const WideString& Caption, const WideString& Hint, Integer Tag) {
    TSpTBXItem* item = NewItem(this, cbQuickSearchField, nullptr, Caption, Hint, Tag,
                               [this, Tag, Caption, Hint] { GridSearchFieldClick(Tag, Caption, Hint); });
    item->SetChecked(Tag == SearchFieldTag);
  };
  field(u"Any Column", WideString(), QuickSearchAnyColumn);
  cbQuickSearchField->Add(new TSpTBXSeparatorItem(this));
  TVirtualTreeColumns* columns = vstList->Header()->Columns();
  for (Integer c = 0; c < columns->Count(); ++c) field(columns->Items(c)->Text(), columns->Items(c)->Hint(), c);
  cbQuickSearchField->Add(new TSpTBXSeparatorItem(this));
  field(Kind() == TRecordKind::Bookmarks ? u"Bookmark Comments"
        : Kind() == TRecordKind::Vault   ? u"Comments"
                                         : u"Resource Comments",
        WideString(), QuickSearchComments);
  cbQuickSearchField->Add(new TSpTBXSeparatorItem(this));
  NewItem(this, cbQuickSearchField, nullptr, u"Cancel", WideString(), 0, {});
}

// SearchFieldTag and SearchFieldCaption are the state that the search and SaveWindowSettings read;
// the menu's tag and caption are shown copies. Change them together, or the bar names a different
// field from the one searched.
void TRecordSectionForm::GridSearchFieldClick(Integer Tag, const WideString& Caption, const WideString& Hint) {
  SearchFieldTag = Tag;
  SearchFieldCaption = Caption;
  cbQuickSearchField->SetTag(Tag);
  cbQuickSearchField->SetCaption(Caption);
  cbQuickSearchField->SetHint(Hint);
  // The comments are searched for the text anywhere.
  if (Tag == QuickSearchComments) GridSearchOperatorTypeClick(qsContains, u"Contains");
  // A comments search goes through the editor's own SearchText and not through the matcher, so the
  // operator would have no effect there.
  smiQuickSearchOperator->SetEnabled(Tag != QuickSearchComments);
}

void TRecordSectionForm::GridSearchOperatorTypeClick(Integer Tag, const WideString& Caption) {
  SearchOperatorTag = Tag;
  SearchOperatorCaption = Caption;
  smiQuickSearchOperator->SetTag(Tag);
  smiQuickSearchOperator->SetCaption(Caption);
}

// Tests one row. For columns it stops at the first cell that matches; for the comments it has to
// load the record into the details pane first, so testing a row there also changes what the pane
// shows.
bool TRecordSectionForm::QuickSearchRowMatches(TVirtualNode* Node, const std::vector<Integer>& Columns,
                                               const WideString& Term, const TQuickSearchMatcher& Matcher) {
  if (SearchFieldTag == QuickSearchComments) {
    const TRecordListRow* row = Row(Node);
    if (row == nullptr || row->Id <= 0) return false;
    // This puts the row's comments into the editor only while record tab 1 is selected, because
    // ShowPreviewCard fills the editor for that tab alone. tbiFindQuickSearchClick switches to the
    // tab before it tests rows.
    ShowRecordDetails(row->Id);
    TplixRichViewEdit* editor = GetCommentsEditor();
    if (editor == nullptr) return false;
    // SearchText runs downwards from the caret, so without this a hit above an earlier caret
    // position would be missed.
    editor->CaretToStart();
    return editor->SearchText(Term, {rvseoDown});
  }
  for (const Integer column : Columns)
    if (Matcher.Matches(CellText(Node, column))) return true;
  return false;
}

// Tag 0 starts at the first row, Tag 1 at the row after the focused one. With five rows and the
// focus on the third, Tag 1 tests rows 4 and 5 and then makes a full run from row 1, which can
// find row 3 again.
void TRecordSectionForm::tbiFindQuickSearchClick(Integer Tag) {
  const WideString term = QuickSearchTerm;
  if (term.empty()) return;
  if (vstList->GetFirst() == nullptr) {
    SaySearch(TDataModuleMessage::Information, NoItemsToSearchText);
    return;
  }
  // The expression is tried once on a probe text before the rows are walked, so a broken one gives
  // a single error message and leaves selection and history as they were.
  if (SearchOperatorTag == qsRegExpr && RegExprMatchPos(term, RegExprProbeText) < 0) {
    SaySearch(TDataModuleMessage::Error, RegExprErrorMessage(RegExprError));
    return;
  }
  AddQuickSearchHistory(QuickSearchHistory, term);
  TVirtualNode* start = vstList->GetFirst();
  if (Tag == 1 && vstList->FocusedNode() != nullptr) start = vstList->GetNext(vstList->FocusedNode());
  // The list allows several selected rows, so the old selection is dropped to leave the hit as the
  // selected one. The start row has been taken from the focus before this.
  vstList->ClearSelection();
  std::vector<Integer> columns;
  if (SearchFieldTag == QuickSearchAnyColumn)
    for (Integer c = 0; c < vstList->Header()->Columns()->Count(); ++c) columns.push_back(c);
  else if (SearchFieldTag >= 0)
    columns.push_back(SearchFieldTag);
  else if (SearchFieldTag == QuickSearchComments && SelectedRecordTab() != 1) {
    RecordTabs->SetTabIndex(1);
    // SelectedRecordTab reads the tag that RecordTabsChange sets. If setting the strip's index did
    // not lead there, the change is made by hand, since the comments are loaded for tab 1 only.
    if (SelectedRecordTab() != 1) RecordTabsChange(1);
  }
  const TQuickSearchMatcher matcher(term, SearchOperatorTag, ProbeRegExpr, this);
  for (TVirtualNode* n = start; n != nullptr; n = vstList->GetNext(n)) {
    if (!QuickSearchRowMatches(n, columns, term, matcher)) continue;
    vstList->SetSelected(n, true);
    vstList->SetFocusedNode(n);
    // Makes the hit the current record and fills the details pane, as a click on the row does.
    ListChange(n);
    vstList->ScrollIntoView(n, true);
    // After a column search the list takes the focus. After a comments search the editor takes it,
    // so that the hit in the text can be worked on; in the vault the focus stays where it is.
    if (SearchFieldTag != QuickSearchComments) {
      if (vstList->CanFocus()) vstList->SetFocus();
    } else if (Kind() != TRecordKind::Vault && FCommentsEditor != nullptr) {
      if (TplixRichViewEdit* editor = GetCommentsEditor(); editor != nullptr && editor->CanFocus()) editor->SetFocus();
    }
    return;
  }
  // Find Next goes round to the top once.
  if (Tag == 1) {
    // The second run has Tag 0 and so cannot come back here, which bounds the search to one round
    // before the message.
    tbiFindQuickSearchClick(0);
    return;
  }
  SaySearch(TDataModuleMessage::Information, NoMatchText);
}

// Key is set to 0 for the keys handled here so that nothing further acts on them; other keys
// return before that and pass through unchanged.
void TRecordSectionForm::edQuickSearchTermKeyUp(Word& Key) {
  switch (Key) {
    case SearchKeyEnter: tbiFindQuickSearchClick(0); break;
    case SearchKeyF3: tbiFindQuickSearchClick(1); break;
    case SearchKeyDown: {
      smiQuickSearchHistoryPopup();
      // The box's client point (0, 20) on the screen.
      const TPoint at = tbQuickSearch->ClientToScreen(TPoint(0, 20));
      // The popup hands back the chosen item without running it, so it is clicked here. Null means
      // that the menu was closed without a choice.
      if (TTBCustomItem* chosen = TBPopupSubItems(smiQuickSearchHistory, nullptr, nullptr, at, TRect()))
        chosen->Click();
      break;
    }
    default: return;
  }
  Key = 0;
}

// Refills the history menu from QuickSearchHistory. It has to be called again after the list
// changes, as tbiQSClearSearchHistoryClick does, for the menu to follow.
void TRecordSectionForm::smiQuickSearchHistoryPopup() {
  // The vault keeps its history without listing it.
  FillQuickSearchHistoryMenu(
      this, smiQuickSearchHistory, QuickSearchHistory, Kind() != TRecordKind::Vault,
      [this](const WideString& Text) { MRUQuickSearchClick(Text); }, [this] { tbiQSPasteAndSearchClick(); },
      [this] { tbiQSClearSearchHistoryClick(); });
}

void TRecordSectionForm::MRUQuickSearchClick(const WideString& Entry) {
  SetQuickSearchTerm(Entry);
  tbiFindQuickSearchClick(0);
}

void TRecordSectionForm::tbiQSPasteAndSearchClick() {
  // The clipboard's text is Unicode here; its ANSI form is the same text.
  SetQuickSearchTerm(Clipboard()->AsText());
  tbiFindQuickSearchClick(0);
}

void TRecordSectionForm::tbiQSClearSearchHistoryClick() {
  QuickSearchHistory.clear();
  smiQuickSearchHistoryPopup();
}

void TRecordSectionForm::tbiFocusQuickSearchClick() {
  // In the browsing layouts the browser pane stands outside the details
  // pane; its find bar serves instead.
  if (Kind() == TRecordKind::Bookmarks && FBrowser != nullptr && PanelBrowser != nullptr &&
      PanelBrowser->Parent() != PanelDet) {
    // The find bar is reached through the browser pane's action by component name; if there is no
    // such action, the command does nothing.
    if (auto* find = dynamic_cast<TBasicAction*>(FBrowser->FindComponent("actSearchBegin"))) find->Execute();
    return;
  }
  // Both the bar and its dock must be visible before the box can take the focus, and either may
  // have been hidden.
  tbQuickSearch->SetVisible(true);
  TBXDock17->SetVisible(true);
  if (tbQuickSearch->Visible() && tbQuickSearch->CanFocus()) tbQuickSearch->BeginEditItem(edQuickSearchTerm);
}
