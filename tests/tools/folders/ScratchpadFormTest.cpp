#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/PlixSplitter.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "shell/PhraseTextForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellDatabaseSupport.h"
#include "tools/folders/FolderTools.h"
#include "tools/folders/uScratchpadForm.h"

namespace {

// One database and one scratchpad for the suite; each case files its
// phrases in folders of its own.
class ScratchpadTest : public SharedShellDatabaseTest {
protected:
  void SetUp() override {
    SharedShellDatabaseTest::SetUp();
    SavedDialogs = dm->Dialogs;
    dm->Dialogs = &Dialogs;
    ASSERT_TRUE(dm->OpenCommonStuffDatabase());
    Top = dm->GetTopPhraseFolderId(900);
  }
  void TearDown() override {
    TScratchpadForm::PhraseDialog = nullptr;
    dm->Dialogs = SavedDialogs;
    SharedShellDatabaseTest::TearDown();
  }
  Integer AddFolder(const WideString& Name, Integer Parent = 0) {
    return dm->AddPhraseFolderRecord(Parent != 0 ? Parent : Top, 901, 18, ++Order, Name);
  }
  Integer AddPhrase(Integer Folder, const WideString& Text, const WideString& Author, Integer Position = 0) {
    TPlixDBTable& phrases = dm->PhraseProperties();
    phrases.Append();
    phrases.SetInteger("FolderId", Folder);
    phrases.SetInteger("Position", Position);
    phrases.SetWideString("Author", Author);
    phrases.SetInteger("DocumentType", 2);
    phrases.SetWideMemo("DocumentBody", Text);
    phrases.Post();
    return static_cast<Integer>(phrases.GetLastAutoInc("id"));
  }
  // The window shown with the folder of that id focused.
  std::unique_ptr<TScratchpadForm> Open(Integer Folder) {
    auto form = std::make_unique<TScratchpadForm>(nullptr);
    form->LastFolderId = Folder;
    form->LastFolderPath = u"|0|";
    form->Show();
    if (Folder != 0) Select(*form, Folder);
    return form;
  }
  static void Select(TScratchpadForm& Form, Integer Folder) {
    Form.vst->FullExpand();
    for (TVirtualNode* n = Form.vst->GetFirst(); n != nullptr; n = Form.vst->GetNext(n)) {
      if (Form.vst->GetNodeRecord<TFolderNodeData>(n)->id != Folder) continue;
      Form.vst->ClearSelection();
      Form.vst->SetFocusedNode(n);
      Form.vst->SetSelected(n, true);
      return;
    }
    ADD_FAILURE() << "no folder " << Folder;
  }
  static std::vector<std::string> Listed(TScratchpadForm& Form, TColumnIndex Column = 0) {
    std::vector<std::string> out;
    TVirtualNode* root = Form.vstPHRASEsList->RootNode();
    for (Cardinal i = 0; i < root->ChildCount(); ++i)
      out.push_back(UTF8Encode(Form.vstPHRASEsList->Text(root->Child(i), Column)));
    return out;
  }
  static std::string Focused(TScratchpadForm& Form) { return UTF8Encode(Form.GetSelectedPhrase()); }
  static void ClickHeader(TScratchpadForm& Form, TColumnIndex Column) {
    TVTHeaderHitInfo hit;
    hit.Column = Column;
    Form.vstPHRASEsList->OnHeaderClick(Form.vstPHRASEsList->Header(), hit);
  }
  static TVirtualNode* NodeOf(TScratchpadForm& Form, Integer Folder) {
    Form.vst->FullExpand();
    for (TVirtualNode* n = Form.vst->GetFirst(); n != nullptr; n = Form.vst->GetNext(n))
      if (Form.vst->GetNodeRecord<TFolderNodeData>(n)->id == Folder) return n;
    return nullptr;
  }
  // The middle of a row: a drop there lands on the node.
  static TPoint Middle(TBaseVirtualTree* Tree, TVirtualNode* Node) {
    const TRect r = Tree->GetDisplayRect(Node, NoColumn);
    return {r.Left + 30, (r.Top + r.Bottom) / 2};
  }
  static TVirtualNode* PhraseRow(TScratchpadForm& Form, size_t Index) {
    return Form.vstPHRASEsList->RootNode()->Child(static_cast<Cardinal>(Index));
  }
  static Integer FolderOfPhrase(Integer Id) {
    TPlixDBTable& phrases = dm->PhraseProperties();
    return phrases.Locate("id", Variant(Id), {}) ? phrases.GetInteger("FolderId") : -1;
  }
  TScriptedDialogs Dialogs;
  TDataModuleDialogs* SavedDialogs = nullptr;
  Integer Top = 0;
  static inline Integer Order = 100;
};

}  // namespace

// Added through the dialog, edited, copied, pasted and deleted: the rows
// say what the list shows.
TEST_F(ScratchpadTest, PhraseCommandsWriteTheirRows) {
  const Integer folder = AddFolder(u"Commands");
  auto form = Open(folder);
  EXPECT_TRUE(form->tbQuickSearch->Visible());
  EXPECT_FALSE(form->PanelButtons->Visible()) << "no picker bar in tool mode";
  WideString answerText = u"Tschüss, Welt", answerAuthor = u"Лев";
  bool answer = true;
  std::vector<WideString> shown;
  TScratchpadForm::PhraseDialog = [&](WideString& Text, WideString& Author) {
    shown.push_back(Text + u"|" + Author);
    Text = answerText;
    Author = answerAuthor;
    return answer;
  };
  form->AddNewPhraseItem->Click();
  ASSERT_EQ(Listed(*form), std::vector<std::string>{"Tschüss, Welt"});
  EXPECT_EQ(Focused(*form), "Tschüss, Welt") << "the new phrase is selected";
  TPlixDBTable& phrases = dm->PhraseProperties();
  ASSERT_TRUE(phrases.Locate("FolderId", Variant(folder), {}));
  const Integer id = phrases.GetInteger("id");
  EXPECT_EQ(phrases.GetInteger("PhraseId"), 0);
  EXPECT_EQ(phrases.GetInteger("DocumentType"), 2);
  EXPECT_EQ(UTF8Encode(phrases.GetWideString("Author")), "Лев");
  EXPECT_GT(phrases.GetDateTime("CreationDate"), 1.0);
  EXPECT_EQ(phrases.GetDateTime("ModifiedDate"), 0.0);

  // Edit shows the stored text and writes the new one with the date.
  answerText = u"Bye";
  ASSERT_TRUE(form->EditSelectedPhraseItem->Enabled());
  form->EditSelectedPhraseItem->Click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(UTF8Encode(shown[1]), "Tschüss, Welt|Лев");
  ASSERT_TRUE(phrases.Locate("id", Variant(id), {}));
  EXPECT_EQ(UTF8Encode(phrases.GetWideMemo("DocumentBody")), "Bye");
  EXPECT_GT(phrases.GetDateTime("ModifiedDate"), 1.0);
  // A cancelled dialog changes nothing.
  answer = false;
  answerText = u"never";
  form->EditSelectedPhraseItem->Click();
  ASSERT_TRUE(phrases.Locate("id", Variant(id), {}));
  EXPECT_EQ(UTF8Encode(phrases.GetWideMemo("DocumentBody")), "Bye");

  // Copy and paste: a new phrase without author.
  form->CopyPhraseItem->Click();
  EXPECT_EQ(UTF8Encode(Clipboard()->AsText()), "Bye");
  Clipboard()->SetAsText(u"from the clipboard");
  form->PastePhraseItem->Click();
  EXPECT_EQ(Focused(*form), "from the clipboard");
  EXPECT_EQ(Listed(*form, 1), (std::vector<std::string>{"Лев", ""}));

  // Delete asks; "Do &Not Delete" keeps, "&Delete" removes every selected one.
  form->vstPHRASEsList->SetSelected(form->vstPHRASEsList->RootNode()->Child(0), true);
  Dialogs.Answers = {mrNo};
  form->DeleteSelectedPhraseItem->Click();
  EXPECT_EQ(Listed(*form).size(), 2u);
  Dialogs.Answers = {mrYes};
  form->DeleteSelectedPhraseItem->Click();
  ASSERT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(UTF8Encode(Dialogs.Questions[1].Text), "Are you sure you want to delete the selected phrase?");
  EXPECT_TRUE(Listed(*form).empty());
  EXPECT_FALSE(phrases.Locate("FolderId", Variant(folder), {}));
  EXPECT_FALSE(form->EditSelectedPhraseItem->Enabled());
}

// No sort column: Position; a header click sorts by it without regard to
// case, a second reverses; moving a phrase goes back to Position 1..n.
TEST_F(ScratchpadTest, SortingAndMovesKeepPositions) {
  const Integer folder = AddFolder(u"Sorting");
  AddPhrase(folder, u"banana", u"Zed", 3);
  AddPhrase(folder, u"Apple", u"ann", 1);
  AddPhrase(folder, u"cherry", u"Bob", 2);
  auto form = Open(folder);
  form->vstPHRASEsList->Header()->SetSortColumn(NoColumn);
  form->LoadPhrases();
  EXPECT_EQ(Listed(*form), (std::vector<std::string>{"Apple", "cherry", "banana"}));
  ClickHeader(*form, 0);
  EXPECT_EQ(Listed(*form), (std::vector<std::string>{"Apple", "banana", "cherry"}));
  ClickHeader(*form, 0);
  EXPECT_EQ(Listed(*form), (std::vector<std::string>{"cherry", "banana", "Apple"}));
  ClickHeader(*form, 1);
  EXPECT_EQ(Listed(*form, 1), (std::vector<std::string>{"Zed", "Bob", "ann"})) << "the direction stays";
  // "cherry" (in the middle) one up; the stored order then shows ascending.
  form->vstPHRASEsList->SetFocusedNode(form->vstPHRASEsList->RootNode()->Child(1));
  form->MovePhraseUpItem->Click();
  EXPECT_EQ(form->vstPHRASEsList->Header()->SortColumn(), NoColumn);
  EXPECT_EQ(Listed(*form), (std::vector<std::string>{"cherry", "banana", "Apple"}));
  form->LoadPhrases();
  EXPECT_EQ(Listed(*form), (std::vector<std::string>{"cherry", "banana", "Apple"})) << "positions were stored";
  // The stored count follows the listing.
  ASSERT_TRUE(dm->PhraseFolders().Locate("id", Variant(folder), {}));
  EXPECT_EQ(dm->PhraseFolders().GetInteger("NumOfItems"), 3);
}

// The preview's pop-up selects and copies the shown text; with nothing
// selected the clipboard keeps what it held.
TEST_F(ScratchpadTest, ThePreviewSelectsAndCopiesItsText) {
  const Integer folder = AddFolder(u"Preview");
  AddPhrase(folder, u"Всего доброго, and thanks", u"Anna", 1);
  auto form = Open(folder);
  form->vstPHRASEsList->SetFocusedNode(form->vstPHRASEsList->RootNode()->Child(0));
  ASSERT_EQ(form->rve->PopupMenu(), form->pmPreview);
  Clipboard()->SetAsText(u"held before");
  form->CopySelectedTextItem->Click();
  EXPECT_EQ(UTF8Encode(Clipboard()->AsText()), "held before");
  form->SelectAllTextItem->Click();
  EXPECT_EQ(UTF8Encode(form->rve->GetSelText()), "Всего доброго, and thanks");
  form->CopySelectedTextItem->Click();
  EXPECT_EQ(UTF8Encode(Clipboard()->AsText()), "Всего доброго, and thanks");
}

// The panes and the columns come back as they were left: a shrunken pane
// stays shrunken and restores the size it had open, which is what the
// settings keep rather than its one-pixel strip.
TEST_F(ScratchpadTest, PanesAndColumnsComeBackAsTheyWereLeft) {
  struct Layout {
    bool FoldersShrunk, PreviewShrunk, AuthorShown, AuthorFirst;
    Integer FoldersWidth, PreviewHeight, PhraseWidth;
  };
  const Layout cases[] = {{true, false, false, true, 210, 90, 260}, {false, true, true, true, 180, 140, 280},
                          {false, false, true, false, 240, 120, 300}};
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.FoldersWidth);
    {
      auto form = Open(0);
      form->ExSplitter1->SetCollapsed(false);
      form->ExSplitter2->SetCollapsed(false);
      form->Panel2->SetWidth(c.FoldersWidth);
      form->Panel5->SetHeight(c.PreviewHeight);
      form->ExSplitter1->SetCollapsed(c.FoldersShrunk);
      form->ExSplitter2->SetCollapsed(c.PreviewShrunk);
      TVirtualTreeColumns* columns = form->vstPHRASEsList->Header()->Columns();
      columns->Items(0)->SetWidth(c.PhraseWidth);
      columns->Items(1)->SetOptions(c.AuthorShown ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
      columns->Items(1)->SetPosition(c.AuthorFirst ? 0 : 1);
      form->Close();
    }
    {
      TplixRegistry store(dm->Folders().SettingsFileName());
      ASSERT_TRUE(store.OpenKey("ScratchpadForm", false));
      EXPECT_EQ(store.ReadInteger("Panel2.width"), c.FoldersWidth) << "the open size, not the strip";
      EXPECT_EQ(store.ReadBool("ExSplitter1.shrunken"), c.FoldersShrunk);
      EXPECT_EQ(store.ReadInteger("Panel5.height"), c.PreviewHeight);
      EXPECT_EQ(store.ReadBool("ExSplitter2.shrunken"), c.PreviewShrunk);
      EXPECT_EQ(store.ReadInteger("vstPHRASEsList.ListViewColPos.1"), c.AuthorFirst ? 0 : 1);
    }
    auto form = std::make_unique<TScratchpadForm>(nullptr);
    EXPECT_EQ(form->ExSplitter1->Collapsed(), c.FoldersShrunk);
    EXPECT_EQ(form->ExSplitter2->Collapsed(), c.PreviewShrunk);
    if (c.FoldersShrunk) {
      EXPECT_EQ(form->ExSplitter1->RestoreSize(), c.FoldersWidth);
      EXPECT_LT(form->Panel2->Width(), 10);
      form->ExSplitter1->SetCollapsed(false);
    }
    EXPECT_EQ(form->Panel2->Width(), c.FoldersWidth);
    if (c.PreviewShrunk) {
      EXPECT_EQ(form->ExSplitter2->RestoreSize(), c.PreviewHeight);
      EXPECT_LT(form->Panel5->Height(), 10);
      form->ExSplitter2->SetCollapsed(false);
    }
    EXPECT_EQ(form->Panel5->Height(), c.PreviewHeight);
    TVirtualTreeColumns* columns = form->vstPHRASEsList->Header()->Columns();
    EXPECT_EQ(columns->Items(0)->Width(), c.PhraseWidth);
    EXPECT_TRUE(columns->Items(0)->IsVisible());
    EXPECT_EQ(columns->Items(1)->IsVisible(), c.AuthorShown);
    EXPECT_EQ(columns->Items(1)->Position(), c.AuthorFirst ? 0 : 1);
    EXPECT_EQ(columns->Items(0)->Position(), c.AuthorFirst ? 1 : 0);
    if (c.AuthorShown) EXPECT_EQ(columns->Items(0)->Left(), c.AuthorFirst ? columns->Items(1)->Width() : 0);
  }
}

// The quick search: each field and operator; on through the next folders,
// never back; the end said.
TEST_F(ScratchpadTest, QuickSearchGoesOnThroughTheFollowingFolders) {
  const Integer first = AddFolder(u"Search A");
  const Integer second = AddFolder(u"Search B");
  AddPhrase(first, u"abab", u"Ann", 1);
  AddPhrase(first, u"Zebra crossing", u"ПУШКИН", 2);
  AddPhrase(second, u"the cab", u"Cabot", 1);
  auto form = Open(first);
  struct Case {
    Integer Field, Operator;
    const char16_t* Find;
    const char* Expected;
  };
  const Case cases[] = {
      {0, 2, u"ab", "abab"},             // the end, not the first occurrence
      {0, 0, u"ZEB", "Zebra crossing"},  // starts with, any case
      {0, 1, u"cross", "Zebra crossing"},
      {1, 1, u"пушкин", "Zebra crossing"},  // wide text folded alike
      {1, 0, u"an", "abab"},
  };
  for (const Case& c : cases) {
    Select(*form, first);
    form->cbField->SetItemIndex(c.Field);
    form->cbOperator->SetItemIndex(c.Operator);
    form->edSearch->SetText(c.Find);
    form->btnFindFirst->Click();
    EXPECT_EQ(Focused(*form), c.Expected) << UTF8Encode(c.Find);
  }
  // "cab" is not in the first folder: the search moves to the second.
  Select(*form, first);
  form->cbField->SetItemIndex(0);
  form->cbOperator->SetItemIndex(1);
  form->edSearch->SetText(u"cab");
  form->btnFindFirst->Click();
  EXPECT_EQ(Focused(*form), "the cab");
  EXPECT_EQ(form->CurrentFolderId, second);
  // Nothing after it: said, and the search stays where it ended.
  Dialogs.Messages.clear();
  form->btnFindNext->Click();
  ASSERT_FALSE(Dialogs.Messages.empty());
  EXPECT_EQ(UTF8Encode(Dialogs.Messages.back().second), "No matching result was found.");
  // Enter in the box searches from the first phrase.
  Select(*form, first);
  form->edSearch->SetText(u"abab");
  Word key = VK_RETURN;
  form->edSearch->OnKeyDown(form->edSearch, key, {});
  EXPECT_EQ(Focused(*form), "abab");
}

// The home page's folder and folders with sub-folders stay; a deleted
// folder takes its phrases with it.
TEST_F(ScratchpadTest, FolderDeletionIsGuardedAndTakesThePhrases) {
  const Integer parent = AddFolder(u"Parent");
  AddFolder(u"Child", parent);
  const Integer lone = AddFolder(u"Lone");
  AddPhrase(lone, u"gone with it", u"", 1);
  auto form = Open(dm->Settings.HomePageQuoteFolderId);
  form->DeleteFolderItem->Click();
  ASSERT_FALSE(Dialogs.Messages.empty());
  EXPECT_EQ(UTF8Encode(Dialogs.Messages.back().second),
            "This folder cannot be removed because it is used by the Home Page.");
  Select(*form, parent);
  form->DeleteFolderItem->Click();
  EXPECT_EQ(UTF8Encode(Dialogs.Messages.back().second),
            "Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            "attempting to delete this Folder.");
  Select(*form, lone);
  Dialogs.Answers = {mrYes};
  form->DeleteFolderItem->Click();
  ASSERT_FALSE(Dialogs.Questions.empty());
  EXPECT_EQ(UTF8Encode(Dialogs.Questions.back().Text),
            "Lone\r\n\r\nAre you sure you want to delete this Folder? Once deleted, you will not be able to "
            "retrieve it.");
  EXPECT_FALSE(dm->PhraseFolders().Locate("id", Variant(lone), {}));
  EXPECT_FALSE(dm->PhraseProperties().Locate("FolderId", Variant(lone), {}));
  // A new folder beside the focused one, named by the count.
  Select(*form, parent);
  form->AddFolderItem->Click();
  form->vst->CancelEditNode();
  const auto* made = form->vst->GetNodeRecord<TFolderNodeData>(form->vst->FocusedNode());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->FolderType, 901);
  EXPECT_EQ(UTF8Encode(made->Name).rfind("New Folder", 0), 0u);
  EXPECT_EQ(dm->GetPhraseFolderParentId(made->id), Top);
}

// What the tree takes while something is dragged over it: phrases onto any
// other folder, phrase folders (never the top one) onto folders outside
// their own subtree, nothing onto the focused folder.
TEST_F(ScratchpadTest, DropsAreTakenOnlyWhereTheyMayLand) {
  const Integer from = AddFolder(u"DragFrom");
  const Integer child = AddFolder(u"DragChild", from);
  const Integer grandchild = AddFolder(u"DragGrandchild", child);
  const Integer other = AddFolder(u"DragOther");
  AddPhrase(from, u"one", u"", 1);
  auto form = Open(from);
  form->vstPHRASEsList->SetSelected(PhraseRow(*form, 0), true);
  struct Case {
    const char* What;
    bool FromList;
    Integer Focused;
    Integer Target;
    bool Taken;
  } cases[] = {
      {"phrases onto another folder", true, from, other, true},
      {"phrases onto the top folder", true, from, 0, true},
      {"phrases onto their own folder", true, from, from, false},
      {"a folder onto a sibling", false, from, other, true},
      {"a folder onto the top folder", false, other, 0, true},
      {"a folder onto its child", false, from, child, false},
      {"a folder onto its grandchild", false, from, grandchild, false},
      {"a folder onto itself", false, other, other, false},
      {"a child onto its former parent's sibling", false, grandchild, other, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    form->vst->SetFocusedNode(NodeOf(*form, c.Focused));
    if (c.FromList) {
      // Focusing a folder lists its phrases; the dragged one is selected.
      ASSERT_NE(form->vstPHRASEsList->GetFirst(), nullptr);
      form->vstPHRASEsList->SetSelected(form->vstPHRASEsList->GetFirst(), true);
    }
    TObject* source = c.FromList ? static_cast<TObject*>(form->vstPHRASEsList) : form->vst;
    EXPECT_EQ(form->CanDropOn(source, NodeOf(*form, c.Target != 0 ? c.Target : Top)), c.Taken);
  }
  // The top folder cannot be dragged at all, a phrase folder can.
  bool allowed = true;
  form->vst->OnDragAllowed(form->vst, NodeOf(*form, Top), 0, allowed);
  EXPECT_FALSE(allowed);
  form->vst->OnDragAllowed(form->vst, NodeOf(*form, other), 0, allowed);
  EXPECT_TRUE(allowed);
  // With nothing selected in the list there is nothing to drop.
  form->vst->SetFocusedNode(NodeOf(*form, from));
  form->vstPHRASEsList->ClearSelection();
  EXPECT_FALSE(form->CanDropOn(form->vstPHRASEsList, NodeOf(*form, other)));
}

// A folder dragged with the mouse onto another asks first; "Do &Not Move"
// keeps it, "&Move" files it as the target's last child, in the row too.
TEST_F(ScratchpadTest, AFolderDraggedOntoAnotherMovesAfterTheQuestion) {
  const Integer moving = AddFolder(u"Moving «Ωmega»");
  const Integer target = AddFolder(u"Target");
  const Integer older = AddFolder(u"Older", target);
  auto form = Open(moving);
  TVirtualNode* node = NodeOf(*form, moving);
  Dialogs.Answers = {mrNo};
  VclTest::Drag(form->vst, Middle(form->vst, node), form->vst, Middle(form->vst, NodeOf(*form, target)));
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs.Questions[0].Text),
            "Are you sure you want to move the Folder\"Moving «Ωmega»\" to be a sub-Folder item of \"Target\" ?");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Move", u"Do &Not Move", u"&Cancel"}));
  EXPECT_EQ(dm->GetPhraseFolderParentId(moving), Top);
  Dialogs.Answers = {mrYes};
  form->vst->SetFocusedNode(node);
  VclTest::Drag(form->vst, Middle(form->vst, node), form->vst, Middle(form->vst, NodeOf(*form, target)));
  EXPECT_EQ(dm->GetPhraseFolderParentId(moving), target);
  TVirtualNode* targetNode = NodeOf(*form, target);
  ASSERT_EQ(targetNode->ChildCount(), 2u) << "listed once, after the folder already there";
  EXPECT_EQ(form->vst->GetNodeRecord<TFolderNodeData>(targetNode->Child(0))->id, older);
  EXPECT_EQ(form->vst->GetNodeRecord<TFolderNodeData>(targetNode->Child(1))->id, moving);
  EXPECT_TRUE(form->vst->Expanded(targetNode));
  // Dragged back onto its own child: refused, nothing asked.
  const size_t asked = Dialogs.Questions.size();
  form->vst->SetFocusedNode(targetNode);
  VclTest::Drag(form->vst, Middle(form->vst, targetNode), form->vst, Middle(form->vst, NodeOf(*form, moving)));
  EXPECT_EQ(Dialogs.Questions.size(), asked);
  EXPECT_EQ(dm->GetPhraseFolderParentId(target), Top);
}

// Several selected phrases dropped on a folder move without a question, in
// one go; the source's count drops at once and the target is shown.
TEST_F(ScratchpadTest, SelectedPhrasesDroppedOnAFolderMoveThere) {
  const Integer from = AddFolder(u"PhrasesFrom");
  const Integer to = AddFolder(u"PhrasesTo");
  const Integer a = AddPhrase(from, u"alpha", u"", 1);
  const Integer b = AddPhrase(from, u"beta", u"", 2);
  const Integer c = AddPhrase(from, u"gamma", u"", 3);
  auto form = Open(from);
  const auto* source = form->vst->GetNodeRecord<TFolderNodeData>(NodeOf(*form, from));
  ASSERT_EQ(source->NumOfItems, 3) << "the stored count corrected on listing";
  form->vstPHRASEsList->SetSelected(PhraseRow(*form, 0), true);
  form->vstPHRASEsList->SetSelected(PhraseRow(*form, 2), true);
  const TPoint at = Middle(form->vst, NodeOf(*form, to));
  form->vst->DragDrop(form->vstPHRASEsList, at.X, at.Y);
  EXPECT_TRUE(Dialogs.Questions.empty());
  EXPECT_EQ(FolderOfPhrase(a), to);
  EXPECT_EQ(FolderOfPhrase(b), from);
  EXPECT_EQ(FolderOfPhrase(c), to);
  EXPECT_EQ(source->NumOfItems, 1);
  EXPECT_EQ(form->CurrentFolderId, to);
  EXPECT_EQ(Listed(*form), (std::vector<std::string>{"alpha", "gamma"}));
  // Dropped above or below a row, the phrases stay.
  TVirtualNode* fromNode = NodeOf(*form, from);
  form->vstPHRASEsList->SetSelected(PhraseRow(*form, 0), true);
  const TRect r = form->vst->GetDisplayRect(fromNode, NoColumn);
  form->vst->DragDrop(form->vstPHRASEsList, r.Left + 30, r.Top + 1);
  EXPECT_EQ(FolderOfPhrase(a), to);
}

// Text another program drops on the phrase list becomes a phrase of the
// focused folder, kept whole in any script; the folder tree takes none.
TEST_F(ScratchpadTest, TextDroppedOnTheListBecomesAPhrase) {
  const Integer folder = AddFolder(u"Dropped");
  auto form = Open(folder);
  VclTest::RunPostedMessages();
  const TPoint list = form->vstPHRASEsList->ClientToScreen({40, 60});
  const TPoint onForm = form->ScreenToClient(list);
  TExternalDropData text;
  text.HasText = true;
  text.Text = u"Добрый день, 世界";
  EXPECT_TRUE(VclTest::DropExternal(form.get(), onForm.X, onForm.Y, text));
  EXPECT_EQ(Focused(*form), "Добрый день, 世界");
  EXPECT_EQ(Listed(*form, 1), std::vector<std::string>{""}) << "no author";
  TPlixDBTable& phrases = dm->PhraseProperties();
  ASSERT_TRUE(phrases.Locate("FolderId", Variant(folder), {}));
  EXPECT_EQ(UTF8Encode(phrases.GetWideMemo("DocumentBody")), "Добрый день, 世界");
  // Data without text is taken over the list but makes nothing.
  EXPECT_TRUE(VclTest::DropExternal(form.get(), onForm.X, onForm.Y, TExternalDropData{}));
  EXPECT_EQ(Listed(*form).size(), 1u);
  // Over the folders nothing is taken.
  const TPoint tree = form->ScreenToClient(form->vst->ClientToScreen({40, 60}));
  EXPECT_FALSE(VclTest::DropExternal(form.get(), tree.X, tree.Y, text));
  EXPECT_EQ(Listed(*form).size(), 1u);
}

// End to end: a phrase dragged with the mouse from its folder onto another,
// the window closed and the scratchpad database closed and opened again;
// the new window lists the phrase in the other folder.
TEST_F(ScratchpadTest, ADraggedPhraseIsInItsNewFolderAfterReopening) {
  const Integer from = AddFolder(u"Inbox phrases");
  const Integer to = AddFolder(u"Kept phrases");
  AddPhrase(from, u"stays here", u"", 1);
  const Integer moved = AddPhrase(from, u"Ça déménage", u"Zoë", 2);
  {
    auto form = Open(from);
    VclTest::RunPostedMessages();
    ASSERT_EQ(Listed(*form), (std::vector<std::string>{"stays here", "Ça déménage"}));
    VclTest::Drag(form->vstPHRASEsList, Middle(form->vstPHRASEsList, PhraseRow(*form, 1)), form->vst,
                  Middle(form->vst, NodeOf(*form, to)));
    EXPECT_EQ(form->CurrentFolderId, to) << "the target is shown";
    EXPECT_EQ(Listed(*form), std::vector<std::string>{"Ça déménage"});
    EXPECT_EQ(form->vst->GetNodeRecord<TFolderNodeData>(NodeOf(*form, from))->NumOfItems, 1);
    VclTest::GrabPng(form.get(), ShotFile("ScratchpadForm-dropped.png"));
    form->Close();
  }
  dm->PhraseProperties().SetActive(false);
  dm->PhraseFolders().SetActive(false);
  dm->CommonStuff().SetConnected(false);
  ASSERT_TRUE(dm->OpenCommonStuffDatabase());
  EXPECT_EQ(FolderOfPhrase(moved), to);
  auto form = Open(to);
  EXPECT_EQ(Listed(*form), std::vector<std::string>{"Ça déménage"});
  EXPECT_EQ(Listed(*form, 1), std::vector<std::string>{"Zoë"});
  Select(*form, from);
  EXPECT_EQ(Listed(*form), std::vector<std::string>{"stays here"});
}

// End to end: a phrase typed into the program's phrase dialog in a new
// folder, the window closed and opened again, the phrase found by the quick
// search and picked in the modal picker.
TEST_F(ScratchpadTest, APhraseAddedThroughTheWindowIsFoundAndPicked) {
  TScratchpadForm::PhraseDialog = &EditPhraseText;
  Integer folder = 0;
  {
    auto form = Open(Top);
    form->AddSubFolderItem->Click();
    TVirtualNode* node = form->vst->FocusedNode();
    form->vst->CancelEditNode();
    form->vst->OnNewText(form->vst, node, 0, u"Sign-offs");
    folder = form->vst->GetNodeRecord<TFolderNodeData>(node)->id;
    ASSERT_GT(folder, 0);
    ASSERT_EQ(form->CurrentFolderId, folder);
    VclTest::AnswerModal([](TCustomForm* F) {
      auto* dialog = dynamic_cast<TPhraseTextForm*>(F);
      ASSERT_NE(dialog, nullptr);
      VclTest::TypeText(dialog->memPhrase, u"Mit freundlichen Grüßen");
      VclTest::TypeText(dialog->edReference, u"Brief");
      dialog->btnSave->Click();
    });
    form->AddNewPhraseItem->Click();
    EXPECT_EQ(VclTest::UnansweredModals(), 0);
    EXPECT_EQ(Focused(*form), "Mit freundlichen Grüßen");
    VclTest::GrabPng(form.get(), ShotFile("ScratchpadForm.png"));
    form->Close();
  }
  // Opened again: the remembered folder comes back; the search finds it from
  // the top folder.
  {
    auto form = std::make_unique<TScratchpadForm>(nullptr);
    EXPECT_EQ(form->LastFolderId, folder) << "the settings keep the folder";
    form->Show();
    EXPECT_EQ(form->CurrentFolderId, folder);
    Select(*form, Top);
    form->FocusSearch();
    form->cbOperator->SetItemIndex(1);
    form->edSearch->SetText(u"GRÜßEN");
    form->btnFindFirst->Click();
    EXPECT_EQ(Focused(*form), "Mit freundlichen Grüßen");
    EXPECT_EQ(form->CurrentFolderId, folder);
    form->Close();
  }
  // The picker: OK while the search box has the focus searches; OK on the
  // button returns the focused phrase; Cancel returns nothing.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* picker = dynamic_cast<TScratchpadForm*>(F);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->PanelButtons->Visible());
    Select(*picker, folder);
    picker->vstPHRASEsList->SetFocusedNode(nullptr);
    picker->edSearch->SetText(u"freundlich");
    picker->SetActiveControl(picker->edSearch);
    picker->btnOK->Click();
    EXPECT_EQ(picker->ModalResult(), mrNone) << "OK searched";
    EXPECT_EQ(Focused(*picker), "Mit freundlichen Grüßen");
    VclTest::GrabPng(picker, ShotFile("ScratchpadForm-picker.png"));
    picker->SetActiveControl(picker->vstPHRASEsList);
    picker->btnOK->Click();
  });
  EXPECT_EQ(UTF8Encode(ShowScratchpadPicker()), "Mit freundlichen Grüßen");
  VclTest::AnswerModal([](TCustomForm* F) { static_cast<TScratchpadForm*>(F)->btnCancel->Click(); });
  EXPECT_TRUE(ShowScratchpadPicker().empty());
  EXPECT_TRUE(dm->PhraseProperties().GetActive()) << "the tables stay open";
}
