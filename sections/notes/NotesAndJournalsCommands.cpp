// The documents and journal window's commands and its quick search.
#include <exception>
#include <memory>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/richactions/RVSpellForms.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/regexpr/RegExpr.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXEditor.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/WinApi.h"
#include "sections/notes/uJotletForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "shell/QuickSearch.h"

namespace {

// Shown when the quick search gets a term marked as a pattern that does not compile.
constexpr const char16_t* NJSyntaxMessage = u"There is an error in the regular expression search syntax.";

// Without a data module or its dialogs the message is dropped, so the commands can report without
// testing for either.
void NJSay(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// 101 and 102 are a journal folder and entry, 201 and 202 a document folder and note. The -1 that
// stands for no focused folder fails the test, so commands relying on it are disabled then.
bool NJIsItemOrFolder(Integer Type) { return Type == 101 || Type == 102 || Type == 201 || Type == 202; }

constexpr Word NJKeyDown = 0x28;
constexpr Word NJKeyF3 = 0x72;

// The node's neighbour under the same parent; nullptr at either end.
TVirtualNode* NJSibling(TVirtualNode* Node, bool Before) {
  if (Node == nullptr || Node->Parent() == nullptr) return nullptr;
  TVirtualNode* parent = Node->Parent();
  // The index is unsigned, so both ends are tested before stepping: at index 0 a subtraction would
  // wrap round to a huge number. With three children, index 2 has no next sibling because 2 + 1 <
  // 3 is false.
  const Cardinal index = Node->Index();
  if (Before) return index > 0 ? parent->Child(index - 1) : nullptr;
  return index + 1 < parent->ChildCount() ? parent->Child(index + 1) : nullptr;
}

}  // namespace

// Gives -1 for a pattern that does not compile, 0 for no match, and otherwise the position of the
// whole match. Empty text returns 0 before the pattern is compiled, so a caller who wants the
// syntax checked must pass some text.
Integer TestRegularExpression(const WideString& Pattern, const WideString& Text, WideString* Error) {
  if (Error != nullptr) Error->clear();
  if (Text.empty()) return 0;
  TRegExpr expression;
  expression.SetExpression(Pattern);
  if (!expression.IsValid()) {
    if (Error != nullptr) *Error = expression.CompileErrorText();
    return -1;
  }
  return expression.Exec(Text) ? expression.MatchPos(0) : 0;
}

// Pairs each command with what it runs and, for most, an update handler that works out its
// enabled, checked or visible state from the tree, the editor and the settings. The handlers read
// that state when they are called, so nothing here has to be repeated when the focus moves. The
// menu smTools must exist before this runs, as the spelling item is put into it.
void TNotesAndJournalsForm::BuildActions() {
  // The helper lambdas are locals, so the handlers that use them capture them by copy; a reference
  // would dangle once this method returns.
  auto focusedType = [this]() -> Integer {
    const TFolderNodeData* n = FocusedFolder();
    return n != nullptr ? n->FolderType : -1;
  };
  auto dbAndFocus = [this](TAction& A) { A.SetEnabled(FoldersOpen() && vstNJTree->FocusedNode() != nullptr); };
  auto itemOpen = [this](TAction& A) { A.SetEnabled(CurrentItemId() >= 0 && NoteEdit != nullptr); };
  // Goes by the folder record chosen for this section, not by the tree's focus, because the
  // commands using it act on the item shown in the editor.
  auto currentIsItem = [this](TAction& A) {
    A.SetEnabled(dm != nullptr && dm->ChosenFolders[static_cast<size_t>(Section)].FolderType == ItemType() &&
                 NoteEdit != nullptr);
  };
  // Also asks for unsaved changes, so the command turns grey again once the item has been saved.
  actSaveNoteToDB = NewAction("actSaveNoteToDB", u"Save", [this] { SaveCurrent(); }, [this](TAction& A) {
    A.SetEnabled(CurrentItemId() >= 0 && NoteEdit != nullptr && NoteEdit->IsModified());
  });
  actSaveNoteToDB->SetShortCut(ShortCut('S', scCtrl));
  actAddNewFolder = NewAction("actAddNewFolder", u"Add Folder", [this] { actAddFolderExecute(false); }, dbAndFocus);
  actAddSubFolder = NewAction("actAddSubFolder", u"Add Sub Folder", [this] { actAddFolderExecute(true); }, dbAndFocus);
  actAddNote = NewAction("actAddNote", u"Add a New Note", [this] { actAddNoteExecute(false); });
  actAddSubNote = NewAction("actAddSubNote", u"Add a New Sub-Note", [this] { actAddNoteExecute(true); }, dbAndFocus);
  actAddSubNote->SetTag(1);
  actDuplicateItem = NewAction("actDuplicateItem", u"Duplicate", [this] { actDuplicateItemExecute(); }, itemOpen);
  actDuplicateItem->SetShortCut(ShortCut('K', scCtrl));
  actRename = NewAction(
      "actRename", u"Rename",
      [this] {
        if (TVirtualNode* n = vstNJTree->FocusedNode(); n != nullptr && FoldersOpen()) vstNJTree->EditNode(n, 0);
      },
      [this, focusedType](TAction& A) { A.SetEnabled(FoldersOpen() && NJIsItemOrFolder(focusedType())); });
  // Enabled by the same sibling test that actMoveExecute makes, so the first node under a parent
  // cannot go up and the last cannot go down.
  actMoveUp = NewAction("actMoveUp", u"Move Up", [this] { actMoveExecute(true); }, [this](TAction& A) {
    TVirtualNode* n = vstNJTree->FocusedNode();
    A.SetEnabled(FoldersOpen() && n != nullptr && NJSibling(n, true) != nullptr);
  });
  actMoveDown = NewAction("actMoveDown", u"Move Down", [this] { actMoveExecute(false); }, [this](TAction& A) {
    TVirtualNode* n = vstNJTree->FocusedNode();
    A.SetEnabled(FoldersOpen() && n != nullptr && NJSibling(n, false) != nullptr);
  });
  actDelete = NewAction("actDelete", u"Delete", [this] { actDeleteExecute(); }, [this, focusedType](TAction& A) {
    TVirtualNode* n = vstNJTree->FocusedNode();
    // Counts the children the tree holds; actDeleteExecute asks the data module again before it
    // deletes anything.
    A.SetEnabled(FoldersOpen() && NJIsItemOrFolder(focusedType()) && n != nullptr && n->ChildCount() == 0);
  });
  actNavProperties = NewAction(
      "actNavProperties", u"Properties...",
      [this] {
        if (dm != nullptr && vstNJTree->FocusedNode() != nullptr)
          dm->ShowFolderProperties(vstNJTree, vstNJTree->FocusedNode());
      },
      dbAndFocus);
  actShowNavigator = NewAction(
      "actShowNavigator", u"Navigator", [this] { SplitterNotes->SetCollapsed(!SplitterNotes->Collapsed()); },
      [this](TAction& A) { A.SetChecked(!SplitterNotes->Collapsed()); });
  actShowNoteDetail = NewAction(
      "actShowNoteDetail", u"Related Links", [this] { SplitterNotesDet->SetCollapsed(!SplitterNotesDet->Collapsed()); },
      [this](TAction& A) { A.SetChecked(!SplitterNotesDet->Collapsed()); });
  actLinkToDBItem = NewAction(
      "actLinkToDBItem", u"Link to...",
      [this] {
        const Integer id = CurrentItemId();
        if (dm == nullptr || id < 0) return;
        dm->ChooseAndAddLink(LinkItemKind(), id);
        // The list is filled again after the dialog so that a link just added shows up.
        dm->ListItemLinks(vstNoteLinksList, id, LinkItemKind());
      },
      [this, focusedType](TAction& A) { A.SetEnabled(FoldersOpen() && NJIsItemOrFolder(focusedType())); });
  actSendNoteToNetwork = NewAction(
      "actSendNoteToNetwork", u"Send To...",
      [this] {
        if (dm != nullptr && NoteEdit != nullptr)
          dm->SendNetworkNote(NoteEdit->NoteView(), dm->ChosenFolders[static_cast<size_t>(Section)].FolderName);
      },
      currentIsItem);
  actDocStats = NewAction(
      "actDocStats", u"Word Count and Statistics",
      [this] {
        if (dm != nullptr && NoteEdit != nullptr) dm->ShowDocumentStatistics(NoteEdit->rve);
      },
      currentIsItem);
  actEditInNewWindow = NewAction("actEditInNewWindow", u"Edit In New Window", [this] { actEditInNewWindowExecute(); },
                                 currentIsItem);
  actEditInNewWindow->SetShortCut(ShortCut('W', scCtrl | scShift));
  // Outside journal mode the two date commands are hidden as well as disabled.
  auto journalOnly = [this](TAction& A) {
    A.SetEnabled(JournalMode);
    A.SetVisible(JournalMode);
  };
  actGoToToday = NewAction("actGoToToday", u"Go To Today", [this] { actGoToTodayExecute(); }, journalOnly);
  actGoToDate = NewAction("actGoToDate", u"Go To Date", [this] { actGoToDateExecute(); }, journalOnly);
  actShowQuickSearch = NewAction("actShowQuickSearch", u"Show and Focus Quick Search", [this] {
    // The bar has to be visible before it can take the focus, so a hidden bar is shown first.
    tbQuickSearch->SetVisible(true);
    if (tbQuickSearch->CanFocus()) tbQuickSearch->BeginEditItem(edQuickSearchTerm);
  });
  actShowQuickSearch->SetShortCut(ShortCut('F', scCtrl));
  actPasteAndSearch = NewAction("actPasteAndSearch", u"Paste and Search", [this] {
    // The search reads its term from the box, so the clipboard text has to be put there first.
    edQuickSearchTerm->SetText(Clipboard()->AsText());
    tbiFindQuickSearchClick(0);
  });
  actClearSearchHistory = NewAction("actClearSearchHistory", u"Clear Search History", [this] { MRUQuickSearch.clear(); });
  // The pane's own live-spelling command does the switching; this one only
  // follows it, so both stay of one mind about the setting.
  tnaSpellAsYouType = NewAction(
      "tnaSpellAsYouType", u"Spell As You Type",
      [this] {
        if (NoteEdit != nullptr && NoteEdit->SpellingActions) NoteEdit->SpellingActions->actSpellAsYouType->Execute();
      },
      [this](TAction& A) {
        TCustomRichViewEdit* editor = NoteEdit != nullptr ? NoteEdit->rve : nullptr;
        A.SetEnabled(editor != nullptr && NoteEdit->SpellingActions && editor->Visible() && !editor->ReadOnly());
        A.SetChecked(dm != nullptr && dm->Settings.SpellAsYouType);
      });
  auto* spellItem = new TSpTBXItem(this);
  spellItem->SetAction(tnaSpellAsYouType);
  smTools->Insert(0, spellItem);
  // Ctrl+F3 passes 0 and starts again from the top; plain F3 passes 1 and goes on from the caret.
  TAction* findFirst = NewAction("actFindFirstQuickSearch", u"Find First", [this] { tbiFindQuickSearchClick(0); });
  findFirst->SetShortCut(ShortCut(NJKeyF3, scCtrl));
  TAction* findNext = NewAction("actFindNextQuickSearch", u"Find Next Match", [this] { tbiFindQuickSearchClick(1); });
  findNext->SetShortCut(ShortCut(NJKeyF3, 0));
}

// Builds the bar docked below the editor: label, term box, history menu and the two find buttons,
// in the order they are added. Every way of searching ends in tbiFindQuickSearchClick, which takes
// its term from the box, so handlers with a new term write it there before they call it.
void TNotesAndJournalsForm::BuildQuickSearchBar() {
  auto* dock = new TSpTBXDock(this);
  dock->SetName("tbQuickSearchDock");
  dock->SetParent(PanelRVE);
  dock->SetPosition(dpBottom);
  tbQuickSearch = new TSpTBXToolbar(this);
  tbQuickSearch->SetName("tbQuickSearch");
  tbQuickSearch->SetCaption(u"Quick Search Bar");
  tbQuickSearch->SetParent(dock);
  auto* label = new TSpTBXLabelItem(this);
  label->SetName("tblabQuickSearch");
  label->SetCaption(u"&Search");
  tbQuickSearch->Items()->Add(label);
  edQuickSearchTerm = new TSpTBXEditItem(this);
  edQuickSearchTerm->SetName("edQuickSearchTerm");
  edQuickSearchTerm->SetEditWidth(180);
  // Enter in the box searches from the top.
  edQuickSearchTerm->OnAcceptText = [this](TObject*, WideString& Text, bool& Accept) {
    Accept = true;
    // The accepted text is stored by hand because the search on the next line reads the box, not
    // this parameter.
    edQuickSearchTerm->SetText(Text);
    tbiFindQuickSearchClick(0);
  };
  // F3 searches on and Down opens the history while the user types.
  edQuickSearchTerm->OnBeginEdit = [this](TObject*) {
    // The key handler is attached at each start of editing, since it belongs to the edit control
    // of the running editor, which may be missing.
    if (TTBItemEditor* editor = tbQuickSearch->Editor(); editor != nullptr && editor->Edit() != nullptr)
      editor->Edit()->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
        if (Key == NJKeyF3) tbiFindQuickSearchClick(1);
        if (Key != NJKeyDown) return;
        // Fills the menu from the current history before it is shown. The popup then returns the
        // chosen item, or null when the user picks nothing, and Click runs that item's own
        // handler.
        smiQuickSearchHistory->DoPopup();
        const TPoint at = tbQuickSearch->ClientToScreen(TPoint(0, 20));
        if (TTBCustomItem* chosen = TBPopupSubItems(smiQuickSearchHistory, nullptr, nullptr, at, TRect()))
          chosen->Click();
      };
  };
  tbQuickSearch->Items()->Add(edQuickSearchTerm);
  smiQuickSearchHistory = new TSpTBXSubmenuItem(this);
  smiQuickSearchHistory->SetName("smiQuickSearchHistory");
  smiQuickSearchHistory->SetCaption(u"History");
  smiQuickSearchHistory->SetHint(u"History of previous searches");
  smiQuickSearchHistory->OnPopup = [this](TObject*) {
    // The menu is built anew at each opening, so it follows searches made and a history cleared
    // since the last time.
    smiQuickSearchHistory->Clear();
    for (const WideString& entry : MRUQuickSearch) {
      auto* item = new TSpTBXItem(this);
      item->SetCaption(entry);
      // The entry is captured by copy: the search it starts passes the history list on to be
      // updated, and clearing the history empties it, so a reference could dangle.
      item->OnClick = [this, entry](TObject*) {
        edQuickSearchTerm->SetText(entry);
        tbiFindQuickSearchClick(0);
      };
      smiQuickSearchHistory->Add(item);
    }
    smiQuickSearchHistory->Add(new TSpTBXSeparatorItem(this));
    auto* clear = new TSpTBXItem(this);
    clear->SetAction(actClearSearchHistory);
    smiQuickSearchHistory->Add(clear);
  };
  tbQuickSearch->Items()->Add(smiQuickSearchHistory);
  tbiFindQuickSearch = new TSpTBXItem(this);
  tbiFindQuickSearch->SetName("tbiFindQuickSearch");
  tbiFindQuickSearch->SetCaption(u"Find First");
  tbiFindQuickSearch->SetTag(0);
  tbiFindQuickSearch->OnClick = [this](TObject*) { tbiFindQuickSearchClick(0); };
  tbQuickSearch->Items()->Add(tbiFindQuickSearch);
  tbiFindNextQuickSearch = new TSpTBXItem(this);
  tbiFindNextQuickSearch->SetName("tbiFindNextQuickSearch");
  tbiFindNextQuickSearch->SetCaption(u"Find Next Match");
  tbiFindNextQuickSearch->SetTag(1);
  tbiFindNextQuickSearch->OnClick = [this](TObject*) { tbiFindQuickSearchClick(1); };
  tbQuickSearch->Items()->Add(tbiFindNextQuickSearch);
}

// ---- the quick search ----

bool TNotesAndJournalsForm::GoToAnchor(const WideString& Anchor) {
  if (NoteEdit == nullptr || Anchor.empty()) return false;
  TCustomRichViewEdit& editor = *NoteEdit->rve;
  const Integer top = editor.CheckpointTop(Anchor);
  // A negative top means the document has no checkpoint of that name; the view then stays where it
  // is and the caller gets false.
  if (top < 0) return false;
  editor.ScrollTo(top);
  return true;
}

void TNotesAndJournalsForm::RunQuickSearch(const WideString& Text) {
  edQuickSearchTerm->SetText(Text);
  tbiFindQuickSearchClick(0);
}

// Runs the search for the buttons, keys, history and RunQuickSearch. Tag 0 searches from the start
// of the document, any other value from the caret onwards. An empty box starts no search.
void TNotesAndJournalsForm::tbiFindQuickSearchClick(Integer Tag) {
  if (NoteEdit == nullptr) return;
  TCustomRichViewEdit& editor = *NoteEdit->rve;
  WideString term = edQuickSearchTerm->Text();
  if (term.empty()) {
    // The first click takes the selection into the box; the next searches.
    if (editor.SelectionExists()) edQuickSearchTerm->SetText(editor.GetSelText());
    return;
  }
  // The prefix is matched exactly and in lower case; a term shorter than six characters cannot
  // equal it and is searched as plain text.
  const bool pattern = term.compare(0, 6, u"regex:") == 0;
  if (pattern) {
    // Takes out every occurrence, not just the first: "regex:a+b" becomes "a+b", and
    // "regex:regex:a+" becomes "a+".
    for (std::size_t at; (at = term.find(u"regex:")) != WideString::npos;) term.erase(at, 6);
    // Only the sign counts here: -1 is a syntax error, while 0 or a match position both mean the
    // pattern compiles. Checking first keeps a broken pattern out of the history and leaves the
    // caret alone.
    if (TestRegularExpression(term, RegExprProbeText) < 0) {
      NJSay(TDataModuleMessage::Error, NJSyntaxMessage);
      return;
    }
  }
  if (editor.CanFocus()) editor.SetFocus();
  // The box's text goes in rather than the stripped term, so a pattern keeps its "regex:" and
  // choosing it from the history searches by pattern again.
  AddQuickSearchHistory(MRUQuickSearch, edQuickSearchTerm->Text());
  if (Tag == 0) editor.CaretToStart();
  TRVESearchOptions options{rvseoDown};
  if (pattern) options.Include(rvseoRegExpr);
  if (editor.SearchText(term, options)) return;
  if (Tag == 0) editor.CaretToStart();
  // The wording depends on where the search began: from the top nothing matches at all, from the
  // caret there is only nothing further on.
  NJSay(TDataModuleMessage::Information,
        Tag == 0 ? u"No results were found in this current document." : u"No more results found.");
}

// ---- adding ----

void TNotesAndJournalsForm::actAddFolderExecute(bool Sub) {
  if (!FoldersOpen()) return;
  TVirtualNode* focused = vstNJTree->FocusedNode();
  if (focused == nullptr || FocusedFolder() == nullptr) return;
  // FoldersOpen has to be tested before this, because dm is dereferenced here without a null test
  // of its own.
  Tdm& d = *dm;
  if (Sub) {
    d.AddFolderNode(vstNJTree, focused, d.MakeNewFolderName(FolderKind(), static_cast<Integer>(focused->ChildCount()) + 1),
                    WideString(), Now(), true, FolderKind());
  } else {
    TVirtualNode* parent = focused->Parent();
    // The root focused: the new folder goes under the top folder.
    if (parent == nullptr || parent == vstNJTree->RootNode()) parent = focused;
    d.AddSectionFolderNode(vstNJTree, parent,
                           d.MakeNewFolderName(FolderKind(), static_cast<Integer>(parent->ChildCount()) + 1),
                           WideString(), Now(), true, FolderKind());
  }
  vstNJTree->Invalidate();
}

// Adds a note or, in journal mode, an entry dated to the day selected in the calendar. With
// UnderFocused the focused node becomes the parent, even when it is an item itself.
void TNotesAndJournalsForm::actAddNoteExecute(bool UnderFocused) {
  if (!FoldersOpen()) return;
  TVirtualNode* parent = vstNJTree->FocusedNode();
  const TFolderNodeData* data = FocusedFolder();
  if (parent == nullptr || data == nullptr) return;
  // With an item focused the new one becomes its sibling; with a folder focused it goes inside
  // that folder.
  if (!UnderFocused && data->FolderType == ItemType()) parent = parent->Parent();
  if (parent == nullptr || parent == vstNJTree->RootNode()) return;
  Tdm& d = *dm;
  // The save of the open item before the new one is shown.
  SaveCurrent();
  const WideString name = d.MakeNewFolderName(ItemType(), static_cast<Integer>(parent->ChildCount()) + 1);
  if (!JournalMode) {
    if (d.AddFolderNode(vstNJTree, parent, name, WideString(), Now(), true, 202) != nullptr && NoteEdit != nullptr) {
      // A new note starts with the default font from the settings, set on the first text style. An
      // empty name falls back to Tahoma and a size of 0 or less to 10. Journal entries are not
      // given this font.
      std::vector<TFontInfo>& styles = NoteEdit->rve->Style()->TextStyles;
      if (!styles.empty()) {
        styles[0].FontName = d.Settings.DefScribFontName.empty() ? WideString(u"Tahoma") : d.Settings.DefScribFontName;
        styles[0].Size = d.Settings.DefScribFontSize > 0 ? d.Settings.DefScribFontSize : 10;
        styles[0].Color = static_cast<TRVColor>(d.Settings.DefScribFontColor);
      }
    }
    return;
  }
  // A SelStart of 0 means no day is selected, and today is used instead.
  const TDateTime day = JournalDateNavigator->SelStart() > 0 ? JournalDateNavigator->SelStart() : Date();
  // The entry holds its day with the time it was made.
  const TDateTime when = std::floor(day) + (Now() - std::floor(Now()));
  if (d.AddFolderNode(vstNJTree, parent, name, WideString(), when, false, 102) != nullptr) {
    // The day is marked only once the entry exists, so a failed add leaves the calendar as it was.
    // Sorting then brings the entry to its place among its siblings.
    AddMarkedDay(day);
    JournalDateNavigator->Invalidate();
    vstNJTree->Sort(parent, 0, sdAscending);
  }
}

// Copies the item in the editor to a new item beside it. A journal copy is dated to the selected
// day with the present time, by the same rule as a new entry, not to the day of its original.
void TNotesAndJournalsForm::actDuplicateItemExecute() {
  if (!FoldersOpen() || NoteEdit == nullptr || CurrentItemId() < 0) return;
  TVirtualNode* parent = vstNJTree->FocusedNode();
  const TFolderNodeData* data = FocusedFolder();
  if (parent == nullptr || data == nullptr) return;
  if (data->FolderType == ItemType()) parent = parent->Parent();
  if (parent == nullptr || parent == vstNJTree->RootNode()) return;
  Tdm& d = *dm;
  AnsiString body;
  try {
    // Taken from the editor, so the copy includes changes not yet saved. It comes before
    // SaveCurrent, so a failure here ends the command with nothing saved or added.
    body = NoteEdit->GetContentText();
  } catch (const std::exception&) {
    NJSay(TDataModuleMessage::Error, u"The document could not be copied.");
    return;
  }
  SaveCurrent();
  const WideString name = d.MakeNewFolderName(ItemType(), static_cast<Integer>(parent->ChildCount()) + 1);
  // The stored form is the bytes of the XML text, one byte per character.
  WideString text;
  text.reserve(body.size());
  // The bytes are widened as unsigned: 0xC3 becomes 0x00C3, where a signed char would turn into
  // 0xFFC3. Characters outside ASCII therefore take several places, one for each byte of their
  // encoding.
  for (unsigned char c : body) text.push_back(static_cast<char16_t>(c));
  if (!JournalMode) {
    d.AddFolderNode(vstNJTree, parent, name, text, Now(), false, 202);
    return;
  }
  const TDateTime day = JournalDateNavigator->SelStart() > 0 ? JournalDateNavigator->SelStart() : Date();
  if (d.AddFolderNode(vstNJTree, parent, name, text, std::floor(day) + (Now() - std::floor(Now())), false, 102) !=
      nullptr) {
    AddMarkedDay(day);
    vstNJTree->Sort(parent, 0, sdAscending);
  }
}

// ---- moving and deleting ----

void TNotesAndJournalsForm::actMoveExecute(bool Up) {
  if (!FoldersOpen()) return;
  TVirtualNode* node = vstNJTree->FocusedNode();
  if (node == nullptr) return;
  TVirtualNode* other = NJSibling(node, Up);
  if (other == nullptr) return;
  if (JournalMode && dm->Settings.JournalsTreeSortFieldOrder != 0) {
    // The journal keeps the manual order from now on.
    dm->Settings.JournalsTreeSortFieldOrder = 0;
    dm->SaveSettings();
  }
  // Going up inserts before the previous sibling and going down after the next one, so each call
  // moves the node by one place. Renumbering has to follow the move, since it works from the
  // node's new position.
  vstNJTree->MoveTo(node, other, Up ? amInsertBefore : amInsertAfter);
  vstNJTree->ScrollIntoView(node, true);
  dm->RenumberFolders(vstNJTree, node);
  vstNJTree->Invalidate();
}

// Removes an item's folder row, properties row and links in one transaction, or just the folder
// row for a folder. The result tells whether the folder row was found; a missing properties row
// does not change it. Exceptions are left to the caller.
bool TNotesAndJournalsForm::DeleteNodeRows(Integer Id, Integer FolderType) {
  Tdm& d = *dm;
  bool deleted = false;
  RunInOneTransaction(d.VxOrg(), [&] {
    deleted = d.Table("Folders").LocateAndDelete("id", Variant(Id), {});
    // Leaves only the lambda, so the transaction still ends normally. A folder stops here, having
    // neither a body nor links to clear.
    if (!deleted || FolderType != ItemType()) return;
    TPlixDBTable& properties = d.Table(PropertiesTable());
    if (properties.GetActive()) properties.LocateAndDelete(PropertiesKey(), Variant(Id), {});
    // The item's links go with it: links to a deleted item led nowhere.
    TPlixDBQuery query(&d.VxOrg());
    query.SetDatabaseName(d.VxOrg().DatabaseName());
    // Covers links in both directions. The kind is compared along with the id, so a link to
    // something of another kind that happens to have the same number is kept.
    query.GetSQL().SetText(
        u"DELETE FROM Links WHERE ((FromIdType = :K1) AND (FromId = :A)) OR ((ToIdType = :K2) AND (ToId = :B));");
    query.ParamByName("K1")->SetAsInteger(LinkItemKind());
    query.ParamByName("K2")->SetAsInteger(LinkItemKind());
    query.ParamByName("A")->SetAsInteger(Id);
    query.ParamByName("B")->SetAsInteger(Id);
    query.ExecSQL();
  });
  return deleted;
}

// Deletes the focused node after a question, database first and tree second, so a failed or
// refused delete leaves the node in place. It does nothing while a name is being edited in the
// tree.
void TNotesAndJournalsForm::actDeleteExecute() {
  if (dm == nullptr || vstNJTree->IsEditing() || !FoldersOpen()) return;
  Tdm& d = *dm;
  TVirtualNode* node = vstNJTree->FocusedNode();
  const TFolderNodeData* data = vstNJTree->GetNodeRecord<TFolderNodeData>(node);
  if (data == nullptr || !NJIsItemOrFolder(data->FolderType)) return;
  vstNJTree->SetExpanded(node, true);
  // Copied out of the node's record because the type is still needed after DeleteNode, when the
  // record is gone.
  const Integer id = data->id, type = data->FolderType;
  const WideString kind = type == 201   ? u"Folder"
                          : type == 202 ? u"Note"
                          : type == 101 ? u"Journal Folder"
                                        : u"Journal";
  // A folder or item with sub-items is refused before the question, so no row is left behind
  // without its parent.
  if (d.FolderHasChildren(id)) {
    NJSay(TDataModuleMessage::Information,
          u"Any " + kind + u" that contains sub-items cannot be deleted. You must first delete the sub-items before "
                           u"attempting to delete this " + kind + u".");
    return;
  }
  const WideString text = data->Name + u"\r\n\r\nAre you sure you want to delete this " + kind +
                          u"? Once deleted, you will not be able to retrieve it.";
  // Without dialogs (a run without windows) the question answers cancel.
  const Integer answer = d.Dialogs != nullptr
                             ? d.Dialogs->Ask(TDataModuleMessage::Warning, text, {u"&Delete " + kind, u"&Cancel"})
                             : mrSecondButton;
  // Any answer but the first button counts as cancel, which includes the default used when there
  // are no dialogs.
  if (answer != mrFirstButton) return;
  // Fetched while the node is still in the tree; afterwards there would be nothing to find its
  // predecessor from. It is null when no visible node comes before it.
  TVirtualNode* above = vstNJTree->GetPreviousVisible(node);
  // The open item goes with its rows: nothing of it is saved later.
  if (CurrentItemId() == id && NoteEdit != nullptr) NoteEdit->SetIsModified(false);
  bool deleted = false;
  try {
    deleted = DeleteNodeRows(id, type);
  } catch (const std::exception& error) {
    NJSay(TDataModuleMessage::Error, u"The " + kind + u" could not be deleted: " + UTF8Decode(error.what()));
    return;
  }
  if (!deleted) return;
  vstNJTree->DeleteNode(node);
  // Only a deleted entry can change which days have one, so a journal folder does not cause the
  // dates to be loaded again.
  if (JournalMode && type == 102) LoadJournalDates(0, 0);
  if (above != nullptr) {
    vstNJTree->ClearSelection();
    vstNJTree->SetFocusedNode(above);
    vstNJTree->SetSelected(above, true);
  }
}

// ---- a second window on the item ----

void TNotesAndJournalsForm::actEditInNewWindowExecute() {
  if (dm == nullptr || NoteEdit == nullptr) return;
  const Integer id = CurrentItemId();
  if (id < 0) return;
  // The item already has its window, so no second one is made; the docked editor is just kept
  // read-only.
  if (IsOpenInJotletWindow(id)) {
    NoteEdit->rve->SetReadOnly(true);
    return;
  }
  // Read before the content is written, so the new window gets the state the user left.
  const bool modified = NoteEdit->IsModified();
  TMemoryStream stream;
  if (!NoteEdit->SaveContentToStream(stream)) {
    NJSay(TDataModuleMessage::Error, u"The document could not be opened in a new window.");
    return;
  }
  auto* jotlet = new TJotletForm(Application);
  // Exactly one of the two ids is set and the other is -1, which tells the window whether it holds
  // a note or a journal entry.
  jotlet->BoundNoteId = JournalMode ? -1 : id;
  jotlet->BoundDiaryId = JournalMode ? id : -1;
  jotlet->SetOpenFilename(dm->ChosenFolders[static_cast<size_t>(Section)].FolderName);
  jotlet->Show();
  // Writing left the stream at its end; without going back to 0 the new window would read nothing.
  stream.SetPosition(0);
  jotlet->LoadContentFromStream(stream);
  // The changes not yet saved go on in the new window.
  jotlet->SetIsModified(modified);
  jotlet->BringToFront();
  // One editor per body: the docked one only reads until the other closes,
  // and its unsaved state passed to the other.
  NoteEdit->SetIsModified(false);
  NoteEdit->rve->SetReadOnly(true);
  FJotletWindow = jotlet;
  FJotletItemId = id;
  // The window belongs to Application and can be closed while this form lives on. The notification
  // tells this form when the window is destroyed, so that the pointer kept in FJotletWindow need
  // not outlive it.
  jotlet->FreeNotification(this);
}
