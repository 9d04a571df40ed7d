// The contacts window's quick search bar: it finds the next contact row whose
// text in a chosen column, in any column, or in the contact's comments
// matches the search text, and keeps the last 20 search texts.
#include <functional>
#include <vector>

#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/regexpr/RegExpr.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXEditor.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "sections/contacts/ContactQuickSearch.h"
#include "sections/contacts/uContactsForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/QuickSearch.h"
#include "shell/QuickSearchMenus.h"

namespace {

constexpr Word SearchKeyEnter = 0x0D;
constexpr Word SearchKeyDown = 0x28;
constexpr Word SearchKeyF3 = 0x72;

// A null Name leaves the item unnamed, and an empty Click leaves it without a handler, which is
// how the Cancel items close a menu and do nothing else.
TSpTBXItem* NewItem(TComponent* Owner, TTBCustomItem* Parent, const char* Name, const WideString& Caption,
                    const WideString& Hint, Integer Tag, std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  if (Name != nullptr) item->SetName(Name);
  item->SetCaption(Caption);
  item->SetHint(Hint);
  item->SetTag(Tag);
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

// Stays silent when there is no data module or no dialogs object, so a search can run without
// either.
void SaySearch(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

}  // namespace

// Builds the bar from left to right, then the actions behind the shortcuts, then the menu entries.
// The two popup methods are called here as soon as their menus exist, so the menus have items
// before they are first opened; later openings rebuild them.
void TContactsForm::BuildQuickSearchBar() {
  tbQuickSearch->SetCaption(u"Quick Search Bar");
  auto* label = new TSpTBXLabelItem(this);
  label->SetName("tblabSearchIn");
  label->SetCaption(u"&Search");
  tbQuickSearch->Items()->Add(label);
  cbQuickSearchField = new TSpTBXSubmenuItem(this);
  cbQuickSearchField->SetName("cbQuickSearchField");
  cbQuickSearchField->SetCaption(SearchFieldCaption);
  cbQuickSearchField->SetTag(SearchFieldTag);
  cbQuickSearchField->SetHint(u"Click to change which column to search in");
  cbQuickSearchField->OnPopup = [this](TObject*) { cbQuickSearchFieldPopup(); };
  tbQuickSearch->Items()->Add(cbQuickSearchField);
  cbQuickSearchFieldPopup();

  smiQuickSearchOperator = new TSpTBXSubmenuItem(this);
  smiQuickSearchOperator->SetName("smiQuickSearchOperator");
  smiQuickSearchOperator->SetCaption(SearchOperatorCaption);
  smiQuickSearchOperator->SetTag(SearchOperatorTag);
  smiQuickSearchOperator->SetHint(u"Click to change how to match search text");
  tbQuickSearch->Items()->Add(smiQuickSearchOperator);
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
    // Copied into locals so that the click handler captures the values themselves and not the
    // loop's reference.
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
  // Keeps QuickSearchTerm equal to the box's text. The search reads that member and never the box.
  edQuickSearchTerm->OnChange = [this](TObject*) { QuickSearchTerm = edQuickSearchTerm->Text(); };
  // Enter accepts the box's text and searches from the top.
  edQuickSearchTerm->OnAcceptText = [this](TObject*, WideString& Text, bool& Accept) {
    Accept = true;
    // The term is stored before the key is passed on, because the search started by Enter reads
    // QuickSearchTerm.
    SetQuickSearchTerm(Text);
    Word key = SearchKeyEnter;
    edQuickSearchTermKeyUp(key);
  };
  // F3 and Down reach the box's keys while the user types in it.
  edQuickSearchTerm->OnBeginEdit = [this](TObject*) {
    // The inner edit control is there to hook only once editing has begun, so its key handler is
    // attached at each start of an edit.
    if (TTBItemEditor* editor = tbQuickSearch->Editor(); editor != nullptr && editor->Edit() != nullptr)
      editor->Edit()->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
        // Enter is left out here because OnAcceptText already starts that search; handling it
        // twice would search twice.
        if (Key == SearchKeyF3 || Key == SearchKeyDown) edQuickSearchTermKeyUp(Key);
      };
  };
  tbQuickSearch->Items()->Add(edQuickSearchTerm);

  MRUQuickSearch = new TSpTBXSubmenuItem(this);
  MRUQuickSearch->SetName("MRUQuickSearch");
  MRUQuickSearch->SetCaption(u"History");
  MRUQuickSearch->SetHint(u"History of previous searches");
  MRUQuickSearch->OnPopup = [this](TObject*) { MRUQuickSearchPopup(); };
  tbQuickSearch->Items()->Add(MRUQuickSearch);
  MRUQuickSearchPopup();
  tbiFindQuickSearch = NewItem(this, tbQuickSearch->Items(), "tbiFindQuickSearch", u"Find First",
                               u"Find First Match", 0, [this] { tbiFindQuickSearchClick(0); });
  tbiFindNextQuickSearch = NewItem(this, tbQuickSearch->Items(), "tbiFindNextQuickSearch", u"Find Next Match",
                                   u"Find Next Match", 1, [this] { tbiFindQuickSearchClick(1); });

  // The "&Contacts" menu repeats them with their keys.
  TTBCustomItem* menu = nullptr;
  // Stays null when the main menu has no such entry. The actions and their shortcuts are still set
  // up in that case, and only the menu items at the end are left out.
  for (Integer i = 0; i < tbMainMenu->Items()->Count(); ++i)
    if (tbMainMenu->Items()->Items(i)->Name() == "smContactsCommands") menu = tbMainMenu->Items()->Items(i);
  actFocusQuickSearch = NewAction("actFocusQuickSearch", u"Focus Quick Search", [this] { SpTBXItem80Click(); });
  actFocusQuickSearch->SetShortCut(ShortCut('F', scCtrl));
  actFindQuickSearchFirst =
      NewAction("actFindQuickSearchFirst", u"Find First", [this] { tbiFindQuickSearchClick(0); });
  actFindQuickSearchFirst->SetShortCut(ShortCut(SearchKeyF3, scCtrl));
  actFindQuickSearchNext =
      NewAction("actFindQuickSearchNext", u"Find Next Match", [this] { tbiFindQuickSearchClick(1); });
  actFindQuickSearchNext->SetShortCut(SearchKeyF3);
  // The window docked in its browser tab hears these keys first, wherever
  // the focus is in it; F3 in the search box is the box's own.
  SetKeyPreview(true);
  // Turns the key and its modifiers into one shortcut value and compares it with the three
  // actions. A key that matches none is passed on unchanged.
  OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) {
    const TShortCut pressed =
        ShortCutOfKey(Key, Shift.Contains(ssShift), Shift.Contains(ssCtrl), Shift.Contains(ssAlt));
    for (TAction* action : {actFocusQuickSearch, actFindQuickSearchFirst, actFindQuickSearchNext}) {
      if (action->ShortCut() != pressed) continue;
      if (TTBItemEditor* editor = tbQuickSearch->Editor();
          action == actFindQuickSearchNext && editor != nullptr && editor->Edit() != nullptr && editor->Edit()->Focused())
        return;
      // Cleared before the action runs, so that the focused control does not handle the same key
      // as well.
      Key = 0;
      action->Execute();
      return;
    }
  };
  if (menu == nullptr) return;
  menu->Add(new TSpTBXSeparatorItem(this));
  const std::pair<const char*, TAction*> entries[] = {{"SpTBXItem80", actFocusQuickSearch},
                                                      {"tbiFindQuickSearch2", actFindQuickSearchFirst},
                                                      {"tbiFindNextQuickSearch2", actFindQuickSearchNext}};
  for (const auto& [name, action] : entries) {
    auto* item = new TSpTBXItem(this);
    item->SetName(name);
    item->SetAction(action);
    menu->Add(item);
  }
}

// Sets the term from code. The box is written only when its text differs, which spares a needless
// change event, and it may still be null.
void TContactsForm::SetQuickSearchTerm(const WideString& Text) {
  QuickSearchTerm = Text;
  if (edQuickSearchTerm != nullptr && edQuickSearchTerm->Text() != Text) edQuickSearchTerm->SetText(Text);
}

// Rebuilt on each opening, so the entries follow the list's present columns and the check mark
// follows the tag kept on the button. A column's tag is its index, so the third column has tag 2;
// any column and the comments have constants of their own.
void TContactsForm::cbQuickSearchFieldPopup() {
  cbQuickSearchField->Clear();
  auto field = [this](const WideString& Caption, const WideString& Hint, Integer Tag) {
    TSpTBXItem* item = NewItem(this, cbQuickSearchField, nullptr, Caption, Hint, Tag,
                               [this, Tag, Caption, Hint] { GridSearchFieldClick(Tag, Caption, Hint); });
    item->SetChecked(Tag == cbQuickSearchField->Tag());
  };
  field(u"Any Column", WideString(), QuickSearchAnyColumn);
  cbQuickSearchField->Add(new TSpTBXSeparatorItem(this));
  TVirtualTreeColumns* columns = vstContactsList->Header()->Columns();
  for (Integer c = 0; c < columns->Count(); ++c) field(columns->Items(c)->Text(), columns->Items(c)->Hint(), c);
  cbQuickSearchField->Add(new TSpTBXSeparatorItem(this));
  field(u"Contact Comments", WideString(), QuickSearchComments);
  cbQuickSearchField->Add(new TSpTBXSeparatorItem(this));
  NewItem(this, cbQuickSearchField, nullptr, u"Cancel", WideString(), 0, {});
}

// Keeps the choice in the members, which the search and the settings use, and on the button, whose
// tag decides the check mark in the menu. Both have to change together.
void TContactsForm::GridSearchFieldClick(Integer Tag, const WideString& Caption, const WideString& Hint) {
  SearchFieldTag = Tag;
  SearchFieldCaption = Caption;
  cbQuickSearchField->SetTag(Tag);
  cbQuickSearchField->SetCaption(Caption);
  cbQuickSearchField->SetHint(Hint);
  // Comments are searched for the text anywhere.
  if (Tag == QuickSearchComments) GridSearchOperatorTypeClick(qsContains, u"Contains");
  // The operator menu is off while comments are searched, as that search does not use the
  // operator.
  smiQuickSearchOperator->SetEnabled(Tag != QuickSearchComments);
}

// Also called by LoadQuickSearchSettings to show a stored operator, and by GridSearchFieldClick to
// go back to Contains.
void TContactsForm::GridSearchOperatorTypeClick(Integer Tag, const WideString& Caption) {
  SearchOperatorTag = Tag;
  SearchOperatorCaption = Caption;
  smiQuickSearchOperator->SetTag(Tag);
  smiQuickSearchOperator->SetCaption(Caption);
}

// Sets Key to 0 for the three keys it handles and leaves others as they are. Enter searches from
// the top, F3 goes on from the focused row, and Down opens the history.
void TContactsForm::edQuickSearchTermKeyUp(Word& Key) {
  switch (Key) {
    case SearchKeyEnter: tbiFindQuickSearchClick(0); break;
    case SearchKeyF3: tbiFindQuickSearchClick(1); break;
    case SearchKeyDown: {
      MRUQuickSearchPopup();
      // Under the search text: its client point (0, 20) on the screen.
      const TPoint at = tbQuickSearch->ClientToScreen(TPoint(0, 20));
      // Null means that the menu was closed without a choice. Otherwise the chosen item is clicked
      // here to run its handler.
      if (TTBCustomItem* chosen = TBPopupSubItems(MRUQuickSearch, nullptr, nullptr, at, TRect())) chosen->Click();
      break;
    }
    default: return;
  }
  Key = 0;
}

// Tests one row. For a column search the first matching cell is enough. For the comments it loads
// the row's record into the notes pane and searches there, so the record on show changes as the
// search moves down the list.
bool TContactsForm::QuickSearchRowMatches(TVirtualNode* Node, const std::vector<Integer>& Columns,
                                          const TContactQuickSearch& Matcher) {
  if (SearchFieldTag == QuickSearchComments) {
    const TContactRow* row = Row(Node);
    if (row == nullptr || row->Id <= 0 || NotesPane == nullptr) return false;
    ShowRecordDetails(row->Id);
    // The pane is tested again because ShowRecordDetails has run since the first test.
    if (NotesPane == nullptr || NotesPane->rve == nullptr) return false;
    // The search runs down from the caret, so text above a caret left in the middle would be
    // missed.
    NotesPane->rve->CaretToStart();
    return NotesPane->rve->SearchText(QuickSearchTerm, {rvseoDown});
  }
  for (const Integer column : Columns)
    if (Matcher.Matches(CellText(Node, column))) return true;
  return false;
}

// Tag 0 searches from the first row, Tag 1 from the row after the focused one. The first match is
// selected, focused and scrolled into view. An empty term does nothing, without a message.
void TContactsForm::tbiFindQuickSearchClick(Integer Tag) {
  const WideString term = QuickSearchTerm;
  if (term.empty()) return;
  if (vstContactsList->GetFirst() == nullptr) {
    SaySearch(TDataModuleMessage::Information, NoItemsToSearchText);
    return;
  }
  // Comments are matched as Contains whatever operator is stored, for instance one that came from
  // the settings.
  const Integer op = SearchFieldTag == QuickSearchComments ? qsContains : SearchOperatorTag;
  if (op == qsRegExpr) {
    WideString match, error;
    // The expression is tried on a probe text first. A negative result is reported and ends the
    // search before the history or the selection has changed.
    if (TestRegExpr(term, RegExprProbeText, match, error) < 0) {
      SaySearch(TDataModuleMessage::Error, RegExprErrorMessage(error));
      return;
    }
  }
  // Added before the search starts, so a term that finds nothing is kept in the history too.
  AddQuickSearchHistory(QuickSearchHistory, term);
  TVirtualNode* start = vstContactsList->GetFirst();
  // Without a focused row Find Next starts at the top. With the last row focused, start becomes
  // null, the loop below is skipped and the search wraps round.
  if (Tag == 1 && vstContactsList->FocusedNode() != nullptr) start = vstContactsList->GetNext(vstContactsList->FocusedNode());
  // Cleared up front, so a search without a match leaves no row selected.
  vstContactsList->ClearSelection();
  std::vector<Integer> columns;
  if (SearchFieldTag == QuickSearchAnyColumn)
    for (Integer c = 0; c < vstContactsList->Header()->Columns()->Count(); ++c) columns.push_back(c);
  else if (SearchFieldTag >= 0)
    columns.push_back(SearchFieldTag);
  else if (SearchFieldTag == QuickSearchComments && RecordTabIndex != 1) {
    // The comments have to be on show before rows are tested, as QuickSearchRowMatches searches
    // the notes pane. The handler is called directly if the tab change did not update
    // RecordTabIndex.
    for (Integer p = 0; p < RecordTabs->AdvTabs()->Count(); ++p)
      if (RecordTabs->ItemOfPosition(p) == 1) RecordTabs->SetTabIndex(p);
    if (RecordTabIndex != 1) RecordTabsChange(RecordTabs->TabIndex());
  }
  const TContactQuickSearch matcher(term, op);
  for (TVirtualNode* n = start; n != nullptr; n = vstContactsList->GetNext(n)) {
    if (!QuickSearchRowMatches(n, columns, matcher)) continue;
    vstContactsList->SetSelected(n, true);
    vstContactsList->SetFocusedNode(n);
    // Called directly so that the record card follows the match that was selected from code.
    vstContactsListChange(n);
    vstContactsList->ScrollIntoView(n, true);
    // After a comments search the focus goes to the notes pane, where the text was found;
    // otherwise it goes to the list.
    if (SearchFieldTag == QuickSearchComments && NotesPane != nullptr && NotesPane->rve != nullptr) {
      NotesPane->rve->Format();
      if (NotesPane->rve->CanFocus()) NotesPane->rve->SetFocus();
    } else if (vstContactsList->CanFocus()) {
      vstContactsList->SetFocus();
    }
    return;
  }
  // Find Next goes round to the top once.
  if (Tag == 1) {
    // The second pass uses Tag 0, so it cannot wrap again and ends with the message if nothing
    // matches. It covers the starting row too: if focused row 3 is the only match, rows 4 to the
    // end fail and the pass from row 1 finds row 3 again.
    tbiFindQuickSearchClick(0);
    return;
  }
  SaySearch(TDataModuleMessage::Information, NoMatchText);
}

void TContactsForm::MRUQuickSearchPopup() {
  FillQuickSearchHistoryMenu(
      this, MRUQuickSearch, QuickSearchHistory, true, [this](const WideString& Text) { MRUQuickSearchClick(Text); },
      [this] { tbiQSPasteAndSearchClick(); }, [this] { tbiQSClearSearchHistoryClick(); });
}

void TContactsForm::MRUQuickSearchClick(const WideString& Entry) {
  SetQuickSearchTerm(Entry);
  tbiFindQuickSearchClick(0);
}

// An empty clipboard text gives an empty term, and the search then returns at once.
void TContactsForm::tbiQSPasteAndSearchClick() {
  SetQuickSearchTerm(Clipboard()->AsText());
  tbiFindQuickSearchClick(0);
}

void TContactsForm::tbiQSClearSearchHistoryClick() {
  // The menu is rebuilt as it next opens: this runs from one of its items.
  QuickSearchHistory.clear();
}

// The bar and its dock are made visible first, because an item can only take the focus on a
// visible bar.
void TContactsForm::SpTBXItem80Click() {
  tbQuickSearch->SetVisible(true);
  TBXDock17->SetVisible(true);
  if (tbQuickSearch->Visible() && tbQuickSearch->CanFocus()) tbQuickSearch->BeginEditItem(edQuickSearchTerm);
}

// A value that is not stored leaves its member as it was. The bar has to be built already, as its
// buttons are written here.
void TContactsForm::LoadQuickSearchSettings(TplixRegistry& S) {
  // Items are read from the last down, so that item 0 ends on top; texts
  // are kept as UTF-8.
  if (S.ValueExists("MRUQuickSearchs.Count"))
    for (Integer i = S.ReadInteger("MRUQuickSearchs.Count") - 1; i >= 0; --i) {
      const AnsiString key = "MRUQuickSearch" + IntToStr(i);
      if (!S.ValueExists(key)) continue;
      const WideString text = Trim(UTF8Decode(S.ReadString(key)));
      if (!text.empty()) AddQuickSearchHistory(QuickSearchHistory, text);
    }
  MRUQuickSearchPopup();
  if (S.ValueExists("GridFieldsSearchTerm.text")) SetQuickSearchTerm(UTF8Decode(S.ReadString("GridFieldsSearchTerm.text")));
  if (S.ValueExists("GridSearchOperator")) SearchOperatorTag = S.ReadInteger("GridSearchOperator");
  if (S.ValueExists("GridSearchOperator.caption"))
    SearchOperatorCaption = UTF8Decode(S.ReadString("GridSearchOperator.caption"));
  GridSearchOperatorTypeClick(SearchOperatorTag, SearchOperatorCaption);
  if (S.ValueExists("GridSearchField")) SearchFieldTag = S.ReadInteger("GridSearchField");
  if (S.ValueExists("GridSearchField.caption")) SearchFieldCaption = UTF8Decode(S.ReadString("GridSearchField.caption"));
  // Written directly and not through GridSearchFieldClick, which would reset the operator just
  // loaded to Contains when the stored field is the comments.
  cbQuickSearchField->SetTag(SearchFieldTag);
  cbQuickSearchField->SetCaption(SearchFieldCaption);
  smiQuickSearchOperator->SetEnabled(SearchFieldTag != QuickSearchComments);
}

// Count limits what is read back, so entries left in the file by a longer history are ignored. An
// empty text is not written, and loading skips a key that is missing.
void TContactsForm::SaveQuickSearchSettings(TplixRegistry& S) {
  S.WriteInteger("MRUQuickSearchs.Count", static_cast<Integer>(QuickSearchHistory.size()));
  for (std::size_t i = 0; i < QuickSearchHistory.size(); ++i)
    if (!QuickSearchHistory[i].empty())
      S.WriteString("MRUQuickSearch" + IntToStr(static_cast<Int64>(i)), UTF8Encode(QuickSearchHistory[i]));
  S.WriteString("GridFieldsSearchTerm.text", UTF8Encode(QuickSearchTerm));
  S.WriteInteger("GridSearchOperator", SearchOperatorTag);
  S.WriteString("GridSearchOperator.caption", UTF8Encode(SearchOperatorCaption));
  S.WriteInteger("GridSearchField", SearchFieldTag);
  S.WriteString("GridSearchField.caption", UTF8Encode(SearchFieldCaption));
}
