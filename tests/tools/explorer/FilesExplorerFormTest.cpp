/*
 * Drives the files explorer window through its public controls and actions and checks what the
 * user, the database and the settings store would then see. The main fixture fills a folder with
 * sample files, opens the window over it and lends the shared data module a scripted item chooser
 * and scripted dialogs, which it takes back afterwards. Because listing and closing finish through
 * posted messages, the tests pump those messages before they look at a result. Settings are
 * written to the store before the window is built, and read back after it has closed. Two further
 * tests cover a link that survives a database restart and the window in the built program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/ImgView32.h"
#include "platform/gr32/RubberbandLayer.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Unicode.h"
#include "platform/shellviews/ShellOperations.h"
#include "platform/shellviews/VirtualExplorerEasyListview.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/rtl/Variant.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellDatabaseSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/tools/explorer/ExplorerTestSupport.h"
#include "tools/explorer/uFilesExplorer.h"

namespace fs = std::filesystem;

namespace {

// Alternates between running posted messages and yielding the processor, so work queued here and
// work on other threads can both move on. The limit counts rounds, not time. The check after the
// loop catches a condition that came true in the last round.
bool ExplorerPumpUntil(const std::function<bool()>& Condition) {
  for (int i = 0; i < 400000; ++i) {
    if (Condition()) return true;
    VclTest::RunPostedMessages();
    std::this_thread::yield();
  }
  return Condition();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// step finds the bytes on disk. Binary mode keeps them as given. The folder must exist already.
void WriteExplorerFile(const fs::path& File, const std::string& Bytes) { std::ofstream(File, std::ios::binary) << Bytes; }

// Chooses the item it was given and counts how often it was asked.
class TExplorerChooser : public TItemChooser {
public:
  // The negative Type makes a fresh chooser answer like a cancelled dialog; a test sets Type and
  // Id before it expects a link.
  Integer Type = -1, Id = -1, Asked = 0;
  bool Choose(Integer& FolderType, Integer& RecordId) override {
    // Counted before the answer is worked out, so a cancelled choice counts as well.
    ++Asked;
    FolderType = Type;
    RecordId = Id;
    return Type >= 0;
  }
};

// A set makes the comparison independent of the list's sort order; it also folds equal names into
// one.
std::set<std::string> ListedNames(const TVirtualExplorerEasyListview& List) {
  std::set<std::string> names;
  for (Integer i = 0; i < List.ItemCount(); ++i) names.insert(List.Item(i).Name);
  return names;
}

// Reads column 0 of the nodes in tree order, as UTF-8 so that the tests can compare with plain
// literals. An empty tree gives an empty vector.
std::vector<std::string> LinkCaptions(TVirtualStringTree* Tree) {
  std::vector<std::string> captions;
  for (TVirtualNode* node = Tree->GetFirst(); node != nullptr; node = Tree->GetNext(node))
    captions.push_back(UTF8Encode(Tree->Text(node, 0)));
  return captions;
}

// Matches a whole caption, not a part of one.
bool Contains(const std::vector<std::string>& Texts, const std::string& Text) {
  return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
}

// A rich-text file of two paragraphs.
constexpr const char* ExplorerRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b Quarterly plan}\\par Ship the explorer.\\par}";

// Opens the window over the folder, as the user browses to it in the tree.
class FilesExplorerFormTest : public SharedShellDatabaseTest {
protected:
  // The base fixture runs first, since the later steps use the data module. Tests that need stored
  // settings write them after this has run and before they build the window.
  void SetUp() override {
    SharedShellDatabaseTest::SetUp();
    Files = Folder / "files";
    // Clears what an earlier test left, so that the exact name sets in the tests hold.
    fs::remove_all(Files);
    fs::create_directories(Files / "sub");
    WriteExplorerFile(Files / "notes.txt", "First line\nSecond line\n");
    // Without an extension this file falls outside "All Files (*.*)" while the known-files filter
    // is on, and appears once the filter is off.
    WriteExplorerFile(Files / "README", "no extension");
    WriteExplorerFile(Files / "Items.vxm", "db");
    WriteExplorerFile(Files / "Old.vx4", "db");
    WriteExplorerFile(Files / "Memo.jtl", "note");
    WriteExplorerFile(Files / "report.pdf", "%PDF-1.4");
    WriteExplorerFile(Files / "plan.rtf", ExplorerRtf);
    // A correct PNG signature followed by plain text: the file looks like a PNG at its start but
    // cannot be decoded. The hex escape ends at 89 because P is not a hex digit.
    WriteExplorerFile(Files / "broken.png", "\x89PNG\r\n\x1a\nnot really");
    WriteExplorerFile(Files / "other.xml", "<?xml version=\"1.0\"?><list><item>alpha</item></list>");
    // Comes after the folder is created, since the picture is written into it. The 40x30 gradient
    // is turned by 90 degrees, so the file is 30 wide and 40 high.
    Png = MakeHalfTransparentPng(Folder, "files/half.png");
    // Without the settings file the window starts from its built-in values, whatever an earlier
    // test stored.
    fs::remove(fs::path(dm->Folders().SettingsFileName()));
    // The data module keeps plain pointers to these two members of the fixture, so TearDown has to
    // clear them before the fixture is destroyed.
    dm->ItemChooser = &Chooser;
    dm->Dialogs = &Dialogs;
  }
  void TearDown() override {
    // A test that closes the window itself sets Form to null, and this block is skipped. Otherwise
    // the window is looked up in Screen by address after the messages have run, because by then
    // the pointer may no longer name a live object.
    if (Form != nullptr) {
      Form->Close();
      VclTest::RunPostedMessages();
      // Closing frees the window; one that was never shown may stay.
      for (Integer i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i) == Form) delete Form;
      Form = nullptr;
    }
    // Done after the window has closed, so that the window still has its chooser and dialogs while
    // it closes.
    dm->ItemChooser = nullptr;
    dm->Dialogs = nullptr;
    // The clipboard is the process's: later suites find it empty.
    Clipboard()->Clear();
    SharedShellDatabaseTest::TearDown();
  }
  // The window has no owner; closing it frees it, which TearDown does if the test has not. A
  // failed assertion in Browse ends only Browse, so the window is returned in that case too.
  TFilesExplorer* Open() {
    Form = new TFilesExplorer(nullptr);
    Form->Show();
    Browse();
    return Form;
  }
  void Browse() {
    ASSERT_TRUE(Form->ctlTreeview->BrowseTo(Files.string()));
    // Both conditions are needed: "not enumerating" alone could hold before the new listing has
    // begun, or for the folder shown earlier.
    ASSERT_TRUE(ExplorerPumpUntil([&] { return !Form->ctlListView->Enumerating() && Form->ctlListView->RootFolder() == Files.string(); }));
  }
  // Leaves the named file as the one selected and focused item, then runs the posted messages so
  // that the preview and the links can follow the selection. A name that is not listed fails here
  // rather than later.
  void Select(const std::string& Name) {
    TVirtualExplorerEasyListview* list = Form->ctlListView;
    const Integer index = list->IndexOf(Name);
    ASSERT_GE(index, 0) << Name;
    list->ClearSelection();
    list->SelectItem(index, true);
    list->SetFocusedIndex(index);
    VclTest::RunPostedMessages();
  }
  std::string Path(const std::string& Name) const { return (Files / Name).string(); }
  // Returns the id of the new row, which the tests hand to the chooser and later expect as ToId of
  // the link.
  Integer AddTask(const char16_t* Subject) {
    return AddRow("TaskEvents", [&](TPlixDBTable& T) { T.SetWideString("Subject", Subject); });
  }
  // The FileLinkProperties rows of a path, and the links rows from them,
  // tracked so that the suite's database ends as it began.
  std::vector<Integer> FileLinkIds(const std::string& File) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT id FROM FileLinkProperties WHERE LinkedFileName = :Name;");
    query.ParamByName("Name")->SetAsWideString(UTF8Decode(File));
    query.Open();
    std::vector<Integer> ids;
    for (; !query.GetEof(); query.Next()) ids.push_back(query.GetInteger("id"));
    return ids;
  }
  // Gives the target type and target id of the links that start at a file row. 60000 is the source
  // type of such links, the same number the linking test expects in ConnectionType.
  std::vector<std::pair<Integer, Integer>> LinksFrom(Integer FileLinkId) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT id, ToIdType, ToId FROM Links WHERE FromIdType = 60000 AND FromId = :Id;");
    query.ParamByName("Id")->SetAsInteger(FileLinkId);
    query.Open();
    std::vector<std::pair<Integer, Integer>> links;
    for (; !query.GetEof(); query.Next()) {
      links.emplace_back(query.GetInteger("ToIdType"), query.GetInteger("ToId"));
      // Reading has a side effect: the rows found are registered for removal, so a test that
      // creates links should call this even if it does not need the pairs.
      Track("Links", query.GetInteger("id"));
    }
    return links;
  }
  // Pending messages run first so that the picture shows the settled state of the window.
  void Shot(TControl* Control, const std::string& Name) {
    VclTest::RunPostedMessages();
    EXPECT_TRUE(VclTest::GrabPng(Control, ShotFile(Name)));
  }

  TTestFolder Folder{"explorerform"};
  fs::path Files;
  std::string Png;
  // Null means there is no window for TearDown to close. It must be set back to null once a test
  // has closed the window.
  TFilesExplorer* Form = nullptr;
  TExplorerChooser Chooser;
  TScriptedDialogs Dialogs;
};

}  // namespace

TEST_F(FilesExplorerFormTest, TheListShowsKnownFilesOfTheCurrentType) {
  Open();
  EXPECT_EQ(UTF8Encode(Form->Caption()), "Harlaxon Files Explorer");
  // The combo box has one entry per element of FileTypes.
  ASSERT_EQ(Form->cbFileTypes->Items()->Count(), static_cast<Integer>(Form->FileTypes.size()));
  EXPECT_EQ(Form->cbFileTypes->ItemIndex(), 0);
  EXPECT_EQ(UTF8Encode(Form->cbFileTypes->Items()->Strings(0)), "All Files (*.*)");
  // "All Files": every file with an extension; no folder, no README.
  EXPECT_EQ(ListedNames(*Form->ctlListView),
            (std::set<std::string>{"Items.vxm", "Memo.jtl", "Old.vx4", "broken.png", "half.png", "notes.txt",
                                   "other.xml", "plan.rtf", "report.pdf"}));
  Form->cbFileTypes->SetItemIndex(1);
  // The handler is called by hand to stand for the user's choice, because the index was set from
  // code.
  Form->cbFileTypes->OnChange(Form->cbFileTypes);
  ASSERT_TRUE(ExplorerPumpUntil([&] { return !Form->ctlListView->Enumerating(); }));
  // One file type can cover several extensions: entry 1 takes both .vxm and .vx4.
  EXPECT_EQ(ListedNames(*Form->ctlListView), (std::set<std::string>{"Items.vxm", "Old.vx4"}));
  // "Show Known Files Only" off: everything the list takes.
  Form->actShowKnownFilesOnly->Execute();
  ASSERT_TRUE(ExplorerPumpUntil([&] { return !Form->ctlListView->Enumerating(); }));
  EXPECT_TRUE(ListedNames(*Form->ctlListView).count("README"));
  // Hiding folders does not depend on the known-files filter, so "sub" stays out even now.
  EXPECT_FALSE(ListedNames(*Form->ctlListView).count("sub"));
}

TEST_F(FilesExplorerFormTest, ExecutedFilesOpenHereOrAfterTheQuestion) {
  Open();
  // The callbacks below write into these vectors instead of opening anything, so the order of the
  // entries is the order of the launches.
  std::vector<std::string> opened, asked;
  Form->OpenJotlet = [&](const WideString& P) { opened.push_back("jotlet " + UTF8Encode(P)); };
  Form->OpenDatabase = [&](const WideString& P) { opened.push_back("database " + UTF8Encode(P)); };
  // The values are those of the usual message box: 7 is No and 6 is Yes.
  Integer answer = 7;
  bool tick = false;
  Form->AskLaunch = [&](bool& ShowAgain, const WideString& Text) {
    asked.push_back(UTF8Encode(Text));
    // The handler reports "do not ask again" by clearing ShowAgain, which the window passes by
    // reference.
    if (tick) ShowAgain = false;
    return answer;
  };
  // The data module outlives this test and the replacement captures local variables, so the old
  // function has to be put back before the test ends.
  const auto saved = dm->ShellOpenFile;
  dm->ShellOpenFile = [&](const WideString& P) {
    opened.push_back("shell " + UTF8Encode(P));
    return true;
  };
  TVirtualExplorerEasyListview* list = Form->ctlListView;
  // Notes and both database kinds go to the program's own handlers without a question, even though
  // ConfirmLaunch is still on.
  list->ExecuteItem(list->IndexOf("Memo.jtl"));
  list->ExecuteItem(list->IndexOf("Items.vxm"));
  list->ExecuteItem(list->IndexOf("Old.vx4"));
  EXPECT_TRUE(asked.empty());
  list->ExecuteItem(list->IndexOf("report.pdf"));  // declined
  answer = 6;
  tick = true;
  list->ExecuteItem(list->IndexOf("report.pdf"));  // opened, and not asked again
  EXPECT_FALSE(Form->ConfirmLaunch);
  // With ConfirmLaunch now off, this goes straight to the shell function and adds nothing to
  // asked.
  list->ExecuteItem(list->IndexOf("notes.txt"));
  // Only plain files go to their application.
  Form->ctlListViewShellExecute(UTF8Decode((Files / "sub").string()));
  // This file does not exist. Neither it nor the folder above may leave an entry in opened.
  Form->ctlListViewShellExecute(UTF8Decode(Path("gone.pdf")));
  dm->ShellOpenFile = saved;
  EXPECT_EQ(opened, (std::vector<std::string>{"jotlet " + Path("Memo.jtl"), "database " + Path("Items.vxm"),
                                              "database " + Path("Old.vx4"), "shell " + Path("report.pdf"),
                                              "shell " + Path("notes.txt")}));
  // Two questions, both for report.pdf: the first was answered No and opened nothing, the second
  // Yes with the box ticked. That is why report.pdf appears once in opened.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], Path("report.pdf") + "\n\nWould you like to open this file with it's associated application?");
  // The tick is kept with the window's settings.
  Form->Close();
  VclTest::RunPostedMessages();
  // The window is gone after the messages above, so TearDown must not use the pointer.
  Form = nullptr;
  TplixRegistry store(dm->Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("vxFilesExplorer", false));
  EXPECT_FALSE(store.ReadBool("ConfirmLaunchFile"));
}

TEST_F(FilesExplorerFormTest, LinkingAFileRecordsItOnceAndListsItsLinks) {
  const Integer first = AddTask(u"Review the plan");
  const Integer second = AddTask(u"File the report");
  Open();
  Select("plan.rtf");
  // -1 means that the file has no row in FileLinkProperties yet; selecting a file does not create
  // one.
  EXPECT_EQ(Form->CurrentFileLinkId(), -1);
  // 302 is the folder type the chooser answers with; the stored link is expected to carry itTask
  // as its target type.
  Chooser.Type = 302;
  Chooser.Id = first;
  Form->actCreateLinkTo->Execute();
  std::vector<Integer> ids = FileLinkIds(Path("plan.rtf"));
  ASSERT_EQ(ids.size(), 1u);
  // The row was made by the window and not by AddRow, so it has to be registered for removal here.
  Track("FileLinkProperties", ids[0]);
  EXPECT_EQ(Form->CurrentFileLinkId(), ids[0]);
  Chooser.Id = second;
  Form->actCreateLinkTo->Execute();
  EXPECT_EQ(FileLinkIds(Path("plan.rtf")).size(), 1u) << "the second link reuses the row";
  // This check also registers both link rows for removal.
  EXPECT_EQ(LinksFrom(ids[0]), (std::vector<std::pair<Integer, Integer>>{{itTask, first}, {itTask, second}}));
  TPlixDBTable& rows = dm->Table("FileLinkProperties");
  ASSERT_TRUE(rows.Locate("id", Variant(ids[0]), {}));
  EXPECT_EQ(rows.GetInteger("ConnectionType"), 60000);

  // The "&Related Links" tab lists them; "Previe&w" hides the list again.
  EXPECT_FALSE(Form->vstFileLinks->Visible());
  Form->RecordTabs->SetTabIndex(1);
  ASSERT_TRUE(Form->vstFileLinks->Visible());
  const std::vector<std::string> captions = LinkCaptions(Form->vstFileLinks);
  EXPECT_TRUE(Contains(captions, "Review the plan"));
  EXPECT_TRUE(Contains(captions, "File the report"));
  Shot(Form, "FilesExplorer-links.png");
  // Another file has no links.
  Select("notes.txt");
  // The links tab is still open here, so the list has to be refilled when the selection changes.
  EXPECT_EQ(Form->CurrentFileLinkId(), -1);
  EXPECT_FALSE(Contains(LinkCaptions(Form->vstFileLinks), "Review the plan"));
  Form->RecordTabs->SetTabIndex(0);
  EXPECT_FALSE(Form->vstFileLinks->Visible());
}

TEST_F(FilesExplorerFormTest, APathOfTwoHundredFiftyCharactersIsNeverLinked) {
  // Path("") is the folder with its trailing separator, so the padding fills exactly what is left.
  // With a folder part of 60 characters it is 250 - 60 - 4 = 186 letters, and with ".txt" the path
  // has 250.
  const std::string name = std::string(250 - Path("").size() - 4, 'n') + ".txt";
  ASSERT_EQ(Path(name).size(), 250u);
  WriteExplorerFile(Path(name), "long");
  Open();
  Select(name);
  Chooser.Type = 302;
  // The chooser would accept, so the length of the path is the one thing that can stop the link.
  Chooser.Id = AddTask(u"Too long");
  Form->actCreateLinkTo->Execute();
  // Zero calls show that the path is refused before the user is asked to pick an item.
  EXPECT_EQ(Chooser.Asked, 0);
  EXPECT_TRUE(FileLinkIds(Path(name)).empty());
  // Nor is anything linked without a selection.
  Form->ctlListView->ClearSelection();
  Form->actCreateLinkTo->Execute();
  EXPECT_EQ(Chooser.Asked, 0);
}

TEST_F(FilesExplorerFormTest, ViewCommandsFollowTheListAndTheFullSizePreviewDisablesThem) {
  Open();
  struct Case {
    TAction* Action;
    Integer Style;
  };
  // The second value is the number the list reports as its View: 0 for icons, 1 for list, 3 for
  // details and 4 for thumbnails.
  for (const Case& c : {Case{Form->actDetailsView, 3}, Case{Form->actIconsView, 0}, Case{Form->actListView, 1},
                        Case{Form->actThumbnailsView, 4}}) {
    c.Action->Execute();
    // Checked and Enabled are compared after this refresh, which brings the actions in line with
    // the list.
    Form->UpdateCommands();
    EXPECT_EQ(Form->ctlListView->View(), c.Style);
    EXPECT_TRUE(c.Action->Checked());
  }
  for (auto [action, height] : {std::pair{Form->actSmallThumbs, 82}, std::pair{Form->actLargeThumbs, 274},
                                std::pair{Form->actMediumThumbs, 146}}) {
    // Going back to details first shows that a size command also switches the list to thumbnails
    // by itself.
    Form->actDetailsView->Execute();
    action->Execute();
    Form->UpdateCommands();
    EXPECT_EQ(Form->ctlListView->ThumbsHeight(), height);
    // The cell is 18 higher than wide: heights 82, 146 and 274 go with widths 64, 128 and 256.
    EXPECT_EQ(Form->ctlListView->ThumbsWidth(), height - 18);
    EXPECT_EQ(Form->ctlListView->View(), 4);
    EXPECT_TRUE(action->Checked());
  }
  // The commands that ask the shell views.
  Form->UpdateCommands();
  EXPECT_TRUE(Form->actUpOneFolder->Enabled());
  EXPECT_TRUE(Form->actNewFolder->Enabled());
  Shell::SetClipboardFiles({Path("notes.txt")}, false);
  Form->UpdateCommands();
  EXPECT_TRUE(Form->actPaste->Enabled());
  // Text takes the place of the file list on the clipboard, and with no files there is nothing to
  // paste into a folder.
  Clipboard()->SetAsText(u"words");
  Form->UpdateCommands();
  EXPECT_FALSE(Form->actPaste->Enabled());
  // The list needs the focus, because the cut, copy and delete commands depend on which control
  // has it.
  Form->ctlListView->SetFocus();
  Select("notes.txt");
  Form->UpdateCommands();
  EXPECT_TRUE(Form->actCopy->Enabled());
  EXPECT_TRUE(Form->actDelete->Enabled());
  // Typed in another control of the window, Del trashes nothing and Ctrl+X
  // and Ctrl+C are that control's.
  Form->cbFileTypes->SetFocus();
  Form->UpdateCommands();
  for (TAction* a : {Form->actCut, Form->actCopy, Form->actDelete}) EXPECT_FALSE(a->Enabled()) << UTF8Encode(a->Caption());
  VclTest::Key(Form->cbFileTypes, VK_DELETE);
  EXPECT_TRUE(std::filesystem::exists(Path("notes.txt")));
  Form->ctlListView->SetFocus();
  Form->UpdateCommands();
  EXPECT_TRUE(Form->actDelete->Enabled());
  Form->actUpOneFolder->Execute();
  ASSERT_TRUE(ExplorerPumpUntil([&] { return !Form->ctlListView->Enumerating(); }));
  // Folder.Path() ends in a slash and RootFolder() does not, hence the added one. One step up from
  // "files" is the test folder itself.
  EXPECT_EQ(Form->ctlListView->RootFolder() + "/", Folder.Path());

  // F12: the preview fills the window; the folder commands rest.
  EXPECT_EQ(Form->actExpandFullSizePreview->ShortCut(), VK_F12);
  Form->actExpandFullSizePreview->Execute();
  EXPECT_TRUE(Form->FullSizePreview());
  // The preview panel itself moves to the form and later back to PanelPreview; no second preview
  // is made.
  EXPECT_EQ(Form->PanelPrevContent->Parent(), Form);
  EXPECT_FALSE(Form->PanelMain->Visible());
  for (TAction* a : {Form->actThumbnailsView, Form->actSmallThumbs, Form->actShowFolderNavigator, Form->actUpOneFolder,
                     Form->actNewFolder, Form->actCut, Form->actCopy, Form->actPaste, Form->actDelete})
    EXPECT_FALSE(a->Enabled()) << UTF8Encode(a->Caption());
  Form->actExpandFullSizePreview->Execute();
  EXPECT_EQ(Form->PanelPrevContent->Parent(), Form->PanelPreview);
  EXPECT_TRUE(Form->PanelMain->Visible());
  // No UpdateCommands call stands between the two, so leaving the full-size preview has to enable
  // the commands itself.
  EXPECT_TRUE(Form->actThumbnailsView->Enabled());

  // The folder navigator collapses and comes back.
  Form->actShowFolderNavigator->Execute();
  Form->UpdateCommands();
  EXPECT_TRUE(Form->ExSplitter2->Collapsed());
  EXPECT_FALSE(Form->actShowFolderNavigator->Checked());
  Form->actShowFolderNavigator->Execute();
  EXPECT_FALSE(Form->ExSplitter2->Collapsed());

  // Toolbar options: image sizes and captions.
  EXPECT_EQ(Form->tbMainToolbar->Images()->Width(), 24);
  // The options menu acts on the toolbar it was opened for, so the popup component has to be set
  // before an item is clicked. Here only tbView changes.
  Form->pmToolbarOptions->SetPopupComponent(Form->tbView);
  Form->tbiLargeIcons->Click();
  EXPECT_EQ(Form->tbView->Images()->Width(), 32);
  Form->pmToolbarOptions->SetPopupComponent(Form->tbMainToolbar);
  Form->tbiSmallIcons->Click();
  EXPECT_EQ(Form->tbMainToolbar->Images()->Width(), 16);
  // Both lists hold the same number of pictures, so an image index that fits one size fits the
  // other.
  EXPECT_EQ(Form->ImageList32->Count(), 31);
  EXPECT_EQ(Form->ImageList16->Count(), 31);
  Form->tbiShowCaptions->Click();
  EXPECT_TRUE(Form->tbMainToolbar->Items()->Items(0)->Options().Contains(tboImageAboveCaption));
  Form->tbiHideCaptions->Click();
  EXPECT_FALSE(Form->tbMainToolbar->Items()->Items(0)->Options().Contains(tboImageAboveCaption));
}

TEST_F(FilesExplorerFormTest, SettingsAreReadOnlyWhenPresentAndAllWritten) {
  {
    // The inner block closes this store before the window opens the same file.
    TplixRegistry store(dm->Folders().SettingsFileName());
    ASSERT_TRUE(store.OpenKey("vxFilesExplorer", true));
    store.WriteInteger("Explorer.View", 3);
    store.WriteInteger("ResizeQuality", 2);
    store.WriteBool("ShowCheckeredBack", true);
    // The colour does not fit a signed Integer, so its bit pattern is stored: 0xFF102030 becomes
    // -15720400. Casting back to Cardinal, as the check at the end does, restores it.
    store.WriteInteger("PreviewCheckeredBackColor2", static_cast<Integer>(0xFF102030u));
    store.WriteString("LastOpenPath", Files.string());
    store.WriteBool("ExSplitter2.shrunken", true);
    store.WriteInteger("ctlTreeview.height", 150);
    store.CloseKey();
    ASSERT_TRUE(store.OpenKey("ToolbarOptions", true));
    store.WriteInteger("tbView_ImageSize", 16);
    store.CloseKey();
    store.Close();
  }
  // Built but not yet shown: the values checked next must already have been read by the
  // constructor.
  Form = new TFilesExplorer(nullptr);
  EXPECT_EQ(Form->ctlListView->View(), 3);
  EXPECT_EQ(Form->ResizeQuality, 2);
  // The stored quality also has to reach the bitmap; 2 selects the Lanczos filter.
  EXPECT_EQ(Form->ivDoodle->Bitmap()->StretchFilter(), sfLanczos);
  EXPECT_TRUE(Form->PaintOptions.ShowCheckeredBack);
  EXPECT_EQ(Form->PaintOptions.CheckerColor2, 0xFF102030u);
  EXPECT_EQ(Form->PaintOptions.CheckerColor1, 0xFFFFFFFFu) << "a missing key keeps the start value";
  EXPECT_TRUE(Form->AlwaysFit);
  EXPECT_TRUE(Form->ConfirmLaunch);
  EXPECT_TRUE(Form->ExSplitter2->Collapsed());
  // The stored height becomes the size the collapsed tree will return to.
  EXPECT_EQ(Form->ExSplitter2->RestoreSize(), 150);
  EXPECT_EQ(Form->tbView->Images()->Width(), 16);
  // Only tbView has a stored size, so the main toolbar keeps its default of 24.
  EXPECT_EQ(Form->tbMainToolbar->Images()->Width(), 24);
  // The first show browses to the last path.
  Form->Show();
  ASSERT_TRUE(ExplorerPumpUntil([&] { return !Form->ctlListView->Enumerating() && Form->ctlListView->RootFolder() == Files.string(); }));
  // Changes one stored value and one that was absent, so that the check after closing can tell
  // written values from leftovers: the quality goes from 2 to 1.
  Form->actQualityGood->Execute();
  Form->actShowBorder->Execute();
  Form->Close();
  VclTest::RunPostedMessages();
  Form = nullptr;
  // Opened only after the window has closed, since closing is what writes the settings.
  TplixRegistry store(dm->Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("vxFilesExplorer", false));
  // Most of these keys were not in the store at the start, so finding them shows that defaults are
  // written too.
  for (const char* key : {"Maximized", "Top", "Left", "Width", "Height", "ExSplitter1.shrunken", "Panel1.width",
                          "ExSplitter2.shrunken", "ConfirmLaunchFile", "AlwaysFitToWindow", "LastOpenPath",
                          "ShowOnlyKnownFiles", "Explorer.View", "Explorer.ThumbSize", "ResizeQuality",
                          "PreviewImageBorderColor", "PreviewCheckeredBackColor1", "PreviewCheckeredBackColor2",
                          "ShowImageBorder", "ShowCheckeredBack", "ShowImageDimensions"})
    EXPECT_TRUE(store.ValueExists(key)) << key;
  EXPECT_EQ(store.ReadInteger("ctlTreeview.height"), 150) << "not written while the tree is collapsed";
  EXPECT_EQ(store.ReadInteger("ResizeQuality"), 1);
  EXPECT_TRUE(store.ReadBool("ShowImageBorder"));
  EXPECT_TRUE(store.ReadBool("AlwaysFitToWindow"));
  EXPECT_EQ(store.ReadString("LastOpenPath"), Files.string());
  EXPECT_EQ(static_cast<Cardinal>(store.ReadInteger("PreviewCheckeredBackColor2")), 0xFF102030u);
  store.CloseKey();
  ASSERT_TRUE(store.OpenKey("ToolbarOptions", false));
  EXPECT_EQ(store.ReadInteger("tbView_ImageSize"), 16);
  EXPECT_EQ(store.ReadInteger("tbMainToolbar_ImageSize"), 24);
}

// The colour items start from the stored colours: choosing one checker
// colour keeps the other one stored.
TEST_F(FilesExplorerFormTest, ChoosingOneCheckerColourKeepsTheOtherStoredOne) {
  {
    TplixRegistry store(dm->Folders().SettingsFileName());
    ASSERT_TRUE(store.OpenKey("vxFilesExplorer", true));
    store.WriteInteger("PreviewCheckeredBackColor1", static_cast<Integer>(0xFF445566u));
    store.WriteInteger("PreviewCheckeredBackColor2", static_cast<Integer>(0xFF102030u));
    store.WriteInteger("PreviewImageBorderColor", static_cast<Integer>(0xFF00FF00u));
    store.Close();
  }
  // The colours have to be in the store before this, because the window takes them over when it is
  // built.
  Open();
  std::vector<Integer> offered;
  // Color goes both ways: it arrives holding the current colour and leaves holding the choice. The
  // return value says whether the choice counts.
  Form->ChooseColor = [&](Integer& Color) {
    offered.push_back(Color);
    Color = 0x0000FF;  // red as a TColor
    return true;
  };
  Form->actBackgroundColor1->Execute();
  // A TColor has red in its lowest byte and the stored colours have it above green and blue, so
  // the bytes are swapped and full alpha is added: 0x0000FF becomes 0xFFFF0000.
  EXPECT_EQ(Form->PaintOptions.CheckerColor1, 0xFFFF0000u);
  EXPECT_EQ(Form->PaintOptions.CheckerColor2, 0xFF102030u);
  EXPECT_FALSE(Form->PaintOptions.ShowCheckeredBack);
  Form->actBackgroundColor2->Execute();
  EXPECT_EQ(Form->PaintOptions.CheckerColor1, 0xFFFF0000u);
  EXPECT_EQ(Form->PaintOptions.CheckerColor2, 0xFFFF0000u);
  EXPECT_TRUE(Form->PaintOptions.ShowCheckeredBack) << "choosing colour 2 shows the checker";
  Form->ChooseColor = [&](Integer& Color) {
    offered.push_back(Color);
    return false;
  };
  Form->actBorderColor->Execute();
  EXPECT_EQ(Form->PaintOptions.BorderColor, 0xFF00FF00u) << "a cancelled choice changes nothing";
  // Each dialog opened at the colour its item holds (TColor: $BBGGRR).
  EXPECT_EQ(offered, (std::vector<Integer>{0x665544, 0x302010, 0x00FF00}));
}

TEST_F(FilesExplorerFormTest, ThePreviewShowsEachKindAndNoPreviewForADamagedFile) {
  Open();
  // A fixed size keeps the layout and the picture taken below the same from run to run.
  Form->SetClientWidth(900);
  Form->SetClientHeight(640);
  Select("notes.txt");
  EXPECT_TRUE(Form->rveNotes->Visible());
  EXPECT_FALSE(Form->ivDoodle->Visible());
  EXPECT_NE(UTF8Encode(Form->rveNotes->GetPlainText()).find("Second line"), std::string::npos);
  Select("other.xml");  // not a stored document: its text
  EXPECT_TRUE(Form->rveNotes->Visible());
  EXPECT_NE(UTF8Encode(Form->rveNotes->GetPlainText()).find("<item>alpha</item>"), std::string::npos);
  Select("broken.png");
  // Both views have to be hidden, including the text view that the previous file was using.
  EXPECT_FALSE(Form->ivDoodle->Visible());
  EXPECT_FALSE(Form->rveNotes->Visible());
  ASSERT_TRUE(Form->lblNoPreview->Visible());
  EXPECT_EQ(UTF8Encode(Form->lblNoPreview->Caption()), "No Preview Available\n\n" + Path("broken.png"));
  // A rich-text file beside the details view.
  Form->actDetailsView->Execute();
  Select("plan.rtf");
  EXPECT_TRUE(Form->rveNotes->Visible());
  EXPECT_FALSE(Form->lblNoPreview->Visible());
  EXPECT_NE(UTF8Encode(Form->rveNotes->GetPlainText()).find("Ship the explorer."), std::string::npos);
  Shot(Form, "FilesExplorer-details-rtf.png");
  // "Auto Preview Selected File" off hides the views.
  Form->actAutoPreview->Execute();
  EXPECT_FALSE(Form->rveNotes->Visible());
  Form->actAutoPreview->Execute();
  // Turning the option on again brings back the preview of the file still selected, without a new
  // selection.
  EXPECT_TRUE(Form->rveNotes->Visible());
}

TEST_F(FilesExplorerFormTest, TheImagePreviewZoomsPansSelectsAndCopiesWithAlpha) {
  Open();
  Form->SetClientWidth(900);
  Form->SetClientHeight(640);
  Form->PaintOptions.ShowCheckeredBack = true;
  Form->PaintOptions.ShowImageBorder = true;
  Form->PaintOptions.ShowImageDimensions = true;
  Form->actThumbnailsView->Execute();
  Select("half.png");
  TImgView32* view = Form->ivDoodle;
  ASSERT_TRUE(view->Visible());
  // The test picture is 30 wide because it was rotated after being drawn 40 wide.
  EXPECT_EQ(view->Bitmap()->Width(), 30);
  EXPECT_DOUBLE_EQ(view->Scale(), 1) << "a small image keeps its scale";
  // The top byte of a pixel is its alpha.
  EXPECT_LT(view->Bitmap()->Pixel(0, 0) >> 24, 0xFFu) << "the PNG keeps its alpha";
  Form->UpdateCommands();
  EXPECT_EQ(UTF8Encode(Form->StatusBarCaptionR->Caption()), Path("half.png")) << "the path in pan mode";
  for (TAction* a : {Form->actZoomIn, Form->actOriginalSize, Form->actSelectArea}) EXPECT_TRUE(a->Enabled());
  EXPECT_FALSE(Form->actCopySelectedArea->Enabled());
  Shot(Form, "FilesExplorer-thumbnails-png.png");

  Form->actZoomIn->Execute();
  EXPECT_DOUBLE_EQ(view->Scale(), 1.1);
  // Zooming by hand switches the automatic fit off; otherwise the fit would claim the scale again.
  EXPECT_FALSE(Form->AlwaysFit);
  Form->actZoomOut->Execute();
  EXPECT_NEAR(view->Scale(), 1, 1e-12);
  VclTest::Wheel(view, 10, 10, 120);
  // One wheel notch of 120 changes the scale by one hundredth, against a tenth for the zoom
  // command. The tolerance allows for rounding in floating point.
  EXPECT_NEAR(view->Scale(), 1.01, 1e-12);
  VclTest::Wheel(view, 10, 10, -120);
  EXPECT_NEAR(view->Scale(), 1, 1e-12);
  VclTest::MouseDown(view, 20, 60, mbMiddle);
  VclTest::MouseMove(view, 20, 40, {ssMiddle});
  VclTest::MouseUp(view, 20, 40, mbMiddle);
  // Dragging up with the middle button zooms in by a hundredth per pixel: from 60 to 40 is 20
  // pixels, so 1 becomes 1.2.
  EXPECT_NEAR(view->Scale(), 1.2, 1e-12);
  Form->actAlwaysFit->Execute();
  EXPECT_DOUBLE_EQ(view->Scale(), 1) << "\"Always Fit to Window\" gives a small image 100 %";

  // Select mode: a drag shows the band, the arrows move it, the status
  // tells its pixels.
  Form->actSelectArea->Execute();
  Form->UpdateCommands();
  EXPECT_TRUE(Form->actSelectArea->Checked());
  EXPECT_FALSE(Form->actPanZoom->Checked());
  // The corners are given in picture pixels and converted, so the drag does not depend on where
  // the view places the picture.
  const TPoint from = view->BitmapToControl(TPoint{7, 7});
  const TPoint to = view->BitmapToControl(TPoint{17, 27});
  VclTest::MouseDown(view, from.X, from.Y);
  // A move halfway makes this a drag with more than one step, as a real mouse would give.
  VclTest::MouseMove(view, (from.X + to.X) / 2, (from.Y + to.Y) / 2, {ssLeft});
  VclTest::MouseMove(view, to.X, to.Y, {ssLeft});
  VclTest::MouseUp(view, to.X, to.Y);
  ASSERT_TRUE(Form->RubberBand->Visible());
  // The band was drawn from (7,7) to (17,27). One press of the arrow moves it two pixels, so its
  // left edge goes from 7 to 5 while the size stays 10 by 20.
  VclTest::Key(view, VK_LEFT);
  Form->UpdateCommands();
  EXPECT_EQ(UTF8Encode(Form->StatusBarCaptionR->Caption()),
            "Selected Area (pixels):  Top: 7 Left: 5 Width: 10 Height: 20");
  EXPECT_TRUE(Form->actCopySelectedArea->Enabled());
  Form->actCopySelectedArea->Execute();
  const std::string bytes = Clipboard()->GetBuffer(RegisterClipboardFormat("G32 Bitmap32 Alpha Channel"));
  // 10 by 20 pixels with one alpha byte each make 200 bytes, and four more stand in front of them,
  // which the next check skips.
  ASSERT_EQ(bytes.size(), 204u);
  // The rectangle is given by its edges, so {5, 7, 15, 27} is the same 10 by 20 area the status
  // bar names. The expected bytes come from the file itself and not from the window.
  EXPECT_EQ(bytes.substr(4), PythonAlpha(Folder, Png, {5, 7, 15, 27}));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP)) << "other programs see the bitmap";
  TBitmap pasted;
  Clipboard()->AssignTo(&pasted);
  EXPECT_EQ(pasted.Width(), 10);
  EXPECT_EQ(pasted.Height(), 20);

  // Enter: the full-size preview, with the band.
  VclTest::Key(view, VK_RETURN);
  EXPECT_TRUE(Form->FullSizePreview());
  Form->actZoomIn->Execute();
  Shot(Form, "FilesExplorer-fullsize-band.png");
  Form->actSelectWholeImage->Execute();
  // The whole picture in its own pixels, unaffected by the zoom just before.
  EXPECT_EQ(Form->RubberBand->Location(), (TFloatRect{0, 0, 30, 40}));
  // Pan mode: a left drag hides the band.
  Form->actPanZoom->Execute();
  // Changing the mode is enough to hide the band; no drag takes place here.
  EXPECT_FALSE(Form->RubberBand->Visible());
  VclTest::Key(view, VK_RETURN);
  EXPECT_FALSE(Form->FullSizePreview());
}

// The data module's "Files Explorer" command (F10) shows one window and
// shows it again; closing it forgets it.
TEST_F(FilesExplorerFormTest, TheCommandShowsOneWindow) {
  // The function keys have consecutive codes, so F1 plus 9 is F10.
  EXPECT_EQ(dm->actLaunchFilesExplorer->ShortCut(), VK_F1 + 9);
  dm->actLaunchFilesExplorer->Execute();
  ASSERT_NE(FilesExplorer, nullptr);
  TFilesExplorer* first = FilesExplorer;
  dm->actLaunchFilesExplorer->Execute();
  // The same pointer shows that the second call reused the open window.
  EXPECT_EQ(FilesExplorer, first);
  EXPECT_TRUE(first->Visible());
  EXPECT_TRUE(first->Shown());
  first->actExit->Execute();
  VclTest::RunPostedMessages();
  // The global pointer is checked after the posted messages, because closing finishes there; the
  // next launch depends on its being null.
  EXPECT_EQ(FilesExplorer, nullptr);
}

// End to end on a database: F10, a file linked to a task through the
// window, the database closed and opened again, the link on the file's
// "&Related Links" tab.
class FilesExplorerDatabaseTest : public ShellDatabaseTest {
protected:
  // Closes the window while its data module still exists, and takes back the pointer to the
  // chooser, which belongs to this fixture.
  void BeforeRestart() override {
    if (FilesExplorer != nullptr) {
      FilesExplorer->Close();
      VclTest::RunPostedMessages();
    }
    if (dm != nullptr) dm->ItemChooser = nullptr;
  }
  // Opens the window through the command, as a user would, and selects the sample file. It returns
  // a value, where the fatal assertions of the test library cannot be used, so it reports the
  // failure and returns null for the caller to check.
  TFilesExplorer* Launch() {
    dm->actLaunchFilesExplorer->Execute();
    TFilesExplorer* form = FilesExplorer;
    EXPECT_NE(form, nullptr);
    if (form == nullptr) return nullptr;
    EXPECT_TRUE(form->ctlTreeview->BrowseTo((Folder / "docs")));
    EXPECT_TRUE(ExplorerPumpUntil([&] { return !form->ctlListView->Enumerating() && form->ctlListView->RootFolder() == (Folder / "docs"); }));
    const Integer index = form->ctlListView->IndexOf("budget.txt");
    EXPECT_GE(index, 0);
    // Guarded because the check above does not stop the function when the file is missing from the
    // list.
    if (index >= 0) form->ctlListView->SelectItem(index, true);
    VclTest::RunPostedMessages();
    return form;
  }
  TExplorerChooser Chooser;
};

TEST_F(FilesExplorerDatabaseTest, AFileLinkedToATaskIsListedAfterTheDatabaseOpensAgain) {
  fs::create_directories(Folder / "docs");
  WriteExplorerFile(Folder / "docs/budget.txt", "Budget 2027\n");
  const Integer task = AddRow("TaskEvents", [](TPlixDBTable& T) { T.SetWideString("Subject", u"Plan the budget"); });
  dm->ItemChooser = &Chooser;
  Chooser.Type = 302;
  Chooser.Id = task;
  TFilesExplorer* form = Launch();
  ASSERT_NE(form, nullptr);
  form->actCreateLinkTo->Execute();
  // One call shows that the link went through the chooser, so a later failure points at storing or
  // reading it.
  ASSERT_EQ(Chooser.Asked, 1);
  form->actExit->Execute();
  VclTest::RunPostedMessages();
  ASSERT_EQ(FilesExplorer, nullptr);

  RestartProgram();
  // The first window is gone, so the pointer must be taken anew.
  form = Launch();
  ASSERT_NE(form, nullptr);
  // A positive id now comes from the database as it was reopened; a file without a row would give
  // -1.
  EXPECT_GT(form->CurrentFileLinkId(), 0);
  form->RecordTabs->SetTabIndex(1);
  ASSERT_TRUE(form->vstFileLinks->Visible());
  EXPECT_TRUE(Contains(LinkCaptions(form->vstFileLinks), "Plan the budget"));
}

// The built program: "Files Explorer" opens the window.
TEST(FilesExplorerProgram, TheWindowOpensInTheRunningProgram) {
  TTestFolder folder("explorerprogram");
  const std::string picture = ShotFile("FilesExplorer-program.png");
  // Removes an old picture, so that one found later was made by this run.
  fs::remove(picture);
  const TProgramRun run =
      RunProgramOnCommand(folder, "actLaunchFilesExplorer VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  ASSERT_TRUE(fs::is_regular_file(picture)) << run.Output;
  std::ifstream png(picture, std::ios::binary);
  // 24 bytes reach just past the size of the picture: 8 for the PNG signature, 8 for the length
  // and type of the first chunk, then 4 each for width and height.
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char*>(header), sizeof header);
  // PNG numbers have the highest byte first. The bytes 00 00 02 B4 give 2 * 256 + 180 = 692, and
  // 00 00 01 D9 give 256 + 217 = 473.
  auto number = [&](int At) { return header[At] << 24 | header[At + 1] << 16 | header[At + 2] << 8 | header[At + 3]; };
  EXPECT_EQ(number(16), 692);
  EXPECT_EQ(number(20), 473);
}
