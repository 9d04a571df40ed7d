/*
 * Drives the icon library window through its own menu items, folder tree and icon list, then reads
 * back the controls, the rows of the two tables and what the scripted dialogs recorded. The
 * fixture hangs its scripted dialogs into the data module, so a test sets an answer first, clicks,
 * and then looks at the questions and messages that came of it. The focused folder decides where
 * new icons and folders go, hence the focus step before an action. The icons are real ICO files
 * built with command-line tools, so that stored bytes can be compared with the file they came
 * from.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controls/plixRegistry.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellDatabaseSupport.h"
#include "tests/support/CaptionFit.h"
#include "tools/folders/FolderTools.h"
#include "tools/folders/IconListView.h"
#include "tools/folders/uIconLibForm.h"

namespace fs = std::filesystem;

namespace {

// The shell joins stderr to stdout, so a tool's complaint is in the returned text. The exit status
// is not passed on, and a pipe that cannot be opened gives an empty string.
std::string RunTool(const std::string& Command) {
  std::string out;
  if (FILE* pipe = popen((Command + " 2>&1").c_str(), "r")) {
    // A line longer than 511 characters arrives in several pieces; appending them restores it, as
    // fgets keeps the line ends.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

// An ICO file made by the icon tool from one square PNG per size.
std::string MakeIco(const fs::path& Folder, const std::string& Name, const std::vector<int>& Sizes,
                    const std::string& Colour = "red") {
  // Collects the quoted PNG paths, each with a space in front, so the text can follow the ICO path
  // in the icotool command directly.
  std::string pngs;
  for (const int size : Sizes) {
    // Name "mixed" with sizes 16, 32 and 48 gives mixed-16.png, mixed-32.png and mixed-48.png,
    // joined below into one mixed.ico.
    const fs::path png = Folder / (Name + "-" + std::to_string(size) + ".png");
    const std::string side = std::to_string(size);
    // The PNG32 prefix makes ImageMagick write 32-bit RGBA; a single flat colour could otherwise
    // end up in a smaller pixel format.
    RunTool("convert -size " + side + "x" + side + " xc:" + Colour + " 'PNG32:" + png.string() + "'");
    pngs += " '" + png.string() + "'";
  }
  // The name matters beyond the file: the window takes an added icon's caption from it, so
  // "small.ico" is listed as "small".
  const fs::path ico = Folder / (Name + ".ico");
  RunTool("icotool -c -o '" + ico.string() + "'" + pngs);
  return ico.string();
}

// Reads in binary mode, so that sizes and comparisons hold byte for byte. A file that cannot be
// opened gives an empty vector.
std::vector<char> Bytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own scripted dialogs and a folder for the repository and the ICO files. The
// data module outlives the fixture object, so whatever is changed in it here has to be put back.
class IconLibTest : public SharedShellDatabaseTest {
protected:
  void SetUp() override {
    SharedShellDatabaseTest::SetUp();
    // Kept before the pointer is replaced, since TearDown has to hand the data module its former
    // dialogs again.
    SavedDialogs = dm->Dialogs;
    dm->Dialogs = &Dialogs;
    fs::create_directories(Files.Path());
  }
  void TearDown() override {
    // Dialogs is a member of this fixture and dies with it; without this step the data module
    // would keep a pointer to a dead object.
    dm->Dialogs = SavedDialogs;
    SharedShellDatabaseTest::TearDown();
  }
  // A window over a repository of the test's own, shown as on the screen.
  std::unique_ptr<TIconLibForm> Open() {
    auto form = std::make_unique<TIconLibForm>(nullptr);
    // The name has to be set before Show, which opens the repository; left alone, the window would
    // use the one in the data folder.
    form->RepositoryFileName = UTF8Decode(Repository());
    form->Show();
    return form;
  }
  // Gives the same path throughout a test, so a second window, or a copy made from outside, finds
  // the file the first window created.
  std::string Repository() const { return (Files / "IconRepository.pi4"); }
  // Looks at direct children and compares the name in the node's record, not the displayed text.
  // The first match wins; without one the result is null, which callers must check before use.
  static TVirtualNode* Child(TIconLibForm& Form, TVirtualNode* Node, const char16_t* Name) {
    for (Cardinal i = 0; i < Node->ChildCount(); ++i)
      if (Form.vst->GetNodeRecord<TFolderNodeData>(Node->Child(i))->Name == Name) return Node->Child(i);
    return nullptr;
  }
  static void Focus(TIconLibForm& Form, TVirtualNode* Node) {
    // Clearing first leaves Node as the sole selected one. Focus and selection are separate states
    // of the tree, so both are set, as a mouse click would do.
    Form.vst->ClearSelection();
    Form.vst->SetFocusedNode(Node);
    Form.vst->SetSelected(Node, true);
  }
  // Keeps the list's order, so a comparison checks positions as well as names; UTF-8 makes a
  // failed comparison readable.
  static std::vector<std::string> Captions(TIconLibForm& Form) {
    std::vector<std::string> out;
    for (Integer i = 0; i < Form.LV->Count(); ++i) out.push_back(UTF8Encode(Form.LV->Item(i).Caption));
    return out;
  }
  // The three icons of the fixtures, added to the focused folder.
  void AddThree(TIconLibForm& Form) {
    // The order of the files fixes the list positions the tests rely on: small at 0, mixed at 1,
    // large at 2. The mixed one holds three images, to show that an icon is stored whole.
    Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(MakeIco(Files.Path(), "small", {16})),
                                                      UTF8Decode(MakeIco(Files.Path(), "mixed", {16, 32, 48}, "blue")),
                                                      UTF8Decode(MakeIco(Files.Path(), "large", {48}, "green"))};
    Form.AddNewIconItem->Click();
  }
  // An IconProperties row written directly.
  static Integer AddRow(TIconLibForm& Form, Integer Folder, const WideString& Name, Integer Type,
                        const std::vector<char>& Body) {
    // Goes past the window, so rows it would not make itself can be stored. The list does not show
    // them until LoadIcons runs. The icon's name lives in the Author column.
    TPlixDBTable& icons = Form.Icons();
    icons.Append();
    icons.SetInteger("FolderId", Folder);
    icons.SetWideString("Author", Name);
    icons.SetInteger("DocumentType", Type);
    icons.SetInteger("DocumentSize", static_cast<Integer>(Body.size()));
    // With an empty body no blob stream is opened, which leaves a row whose DocumentBody was not
    // written.
    if (!Body.empty()) {
      // The stream belongs to this block, so it is closed before the row is posted.
      std::unique_ptr<TStream> blob = icons.CreateBlobStream("DocumentBody", TPlixDBTable::bsWrite);
      blob->WriteBuffer(Body.data(), static_cast<Int64>(Body.size()));
    }
    icons.Post();
    // The id comes from the table's counter, so it is read after Post has stored the row.
    return static_cast<Integer>(icons.GetLastAutoInc("id"));
  }

  // Recorded questions and messages add up over a whole test, which is why later checks use counts
  // such as 2 or look at the last entry.
  TScriptedDialogs Dialogs;
  TDataModuleDialogs* SavedDialogs = nullptr;
  TTestFolder Files{"iconlib"};
};

}  // namespace

// The inner block ends the first window's life before the second one opens the same file, so the
// second meets a repository that already exists.
TEST_F(IconLibTest, AMissingRepositoryIsCreatedOnceWithItsRootAndFirstFolder) {
  {
    auto form = Open();
    ASSERT_TRUE(fs::is_regular_file(Repository()));
    TPlixDB& db = form->Database();
    EXPECT_EQ(db.EngineDatabase()->Options().PageSize(), 4096u);
    EXPECT_EQ(db.EngineDatabase()->Options().ExtentPageCount(), 8);
    EXPECT_TRUE(form->Folders().GetActive());
    EXPECT_TRUE(form->Icons().GetActive());
    for (const char* column : {"order", "ParentId", "FolderType", "Expanded", "Level", "Name", "Author", "Notes",
                               "CreationDate", "ModifiedDate", "ImageIndex", "FlagImageIndex", "NumOfItems", "flag5",
                               "fldrUseCustomColor", "fldrfontname", "fldrfontCharSet", "customfoldericon"})
      EXPECT_TRUE(form->Folders().FieldExists(column)) << column;
    for (const char* column : {"FolderId", "IconLibId", "Position", "Author", "DocumentType", "DocumentSize",
                               "DocumentBody", "CreationDate", "ModifiedDate"})
      EXPECT_TRUE(form->Icons().FieldExists(column)) << column;
    // Two rows: the root and the one folder made beneath it.
    EXPECT_EQ(form->Folders().GetRecordCount(), 2);
    TVirtualNode* root = form->vst->GetFirst();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(UTF8Encode(form->vst->Text(root, 0)), "Icon Library");
    EXPECT_TRUE(form->vst->Expanded(root));
    ASSERT_EQ(root->ChildCount(), 1u);
    const TFolderNodeData* first = form->vst->GetNodeRecord<TFolderNodeData>(root->Child(0));
    EXPECT_EQ(UTF8Encode(first->Name), "New Folder");
    // Folders below the root have type 1001, the root itself 1000. The record in the tree is
    // checked here, the stored row just after, as the two are kept separately.
    EXPECT_EQ(first->FolderType, 1001);
    EXPECT_EQ(first->ImageIndex, 20);
    ASSERT_TRUE(form->Folders().Locate("id", Variant(first->id), {}));
    EXPECT_EQ(form->Folders().GetInteger("ImageIndex"), 20);
    EXPECT_EQ(form->Folders().GetInteger("ParentId"), form->vst->GetNodeRecord<TFolderNodeData>(root)->id);
    EXPECT_EQ(form->CurrentFolderType, 1000) << "with no remembered folder the root is current";
  }
  auto again = Open();
  EXPECT_EQ(again->Folders().GetRecordCount(), 2) << "nothing is added twice";
}

// One window runs through the whole scenario, so each step builds on the rows left by the one
// before: three icons are added, four are listed after the direct rows, two remain after deleting,
// and one more comes at the end.
TEST_F(IconLibTest, IconsAreAddedListedReplacedRenamedAndDeleted) {
  auto form = Open();
  TVirtualNode* folder = Child(*form, form->vst->GetFirst(), u"New Folder");
  ASSERT_NE(folder, nullptr);
  Focus(*form, folder);
  // A focused folder is enough for adding; replacing also needs a selected icon, and none is
  // selected yet.
  EXPECT_TRUE(form->AddNewIconItem->Enabled());
  EXPECT_FALSE(form->EditSelectedIconItem->Enabled());
  AddThree(*form);
  // Three files came from a single dialog.
  ASSERT_EQ(Dialogs.OpenDialogs.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs.OpenDialogs[0].Filter), "Icon files (*.ico)|*.ico");
  EXPECT_EQ(UTF8Encode(form->StatusText->Caption()), "Total icons: 3");
  EXPECT_EQ(Captions(*form), (std::vector<std::string>{"small", "mixed", "large"}));
  ASSERT_EQ(form->IconIds.size(), 3u);
  TPlixDBTable& icons = form->Icons();
  // IconIds runs parallel to the list: the id at index 1 belongs to the item at index 1. Later
  // steps find their rows the same way.
  ASSERT_TRUE(icons.Locate("id", Variant(form->IconIds[1]), {}));
  EXPECT_EQ(UTF8Encode(icons.GetWideString("Author")), "mixed");
  EXPECT_EQ(icons.GetInteger("DocumentType"), 0);
  const auto mixed = Bytes(Files / "mixed.ico");
  EXPECT_EQ(icons.GetInteger("DocumentSize"), static_cast<Integer>(mixed.size())) << "all sizes are kept";
  EXPECT_GT(icons.GetDateTime("CreationDate"), Now() - 1);
  // The first detail is the size in bytes, the third the kind; the second is checked just for
  // having some text.
  EXPECT_EQ(form->LV->Item(1).Details[0], UTF8Decode(std::to_string(mixed.size())));
  EXPECT_FALSE(form->LV->Item(1).Details[1].empty());
  EXPECT_EQ(UTF8Encode(form->LV->Item(1).Details[2]), "ICO");
  EXPECT_EQ(form->LV->Item(2).ImageIndex, 2);

  // Rows not of type 0 or without a body stay out; an unnamed one is "Icon n".
  const Integer folderId = form->CurrentFolderId;
  // This row and the next carry a valid ICO body, so it is the type alone that keeps them out of
  // the list.
  AddRow(*form, folderId, u"as png", 1, mixed);
  AddRow(*form, folderId, u"as jpg", 2, mixed);
  AddRow(*form, folderId, u"empty", 0, {});
  // The number in the caption counts listed icons, not rows: this is the seventh row of the
  // folder, but the three before it are left out, so it becomes "Icon 4".
  AddRow(*form, folderId, u"", 0, mixed);
  // Type 0 and a body that is not empty, yet its three bytes cannot be read as an icon, so it is
  // left out too.
  AddRow(*form, folderId, u"broken", 0, {'n', 'o', 't'});
  form->LoadIcons();
  EXPECT_EQ(Captions(*form), (std::vector<std::string>{"small", "mixed", "large", "Icon 4"}));

  // Rename: an empty name keeps the old one; wide text survives.
  form->LV->SelectItem(0, true);
  EXPECT_TRUE(form->EditSelectedIconItem->Enabled());
  // The rename goes through the list's own editor, as a user's would: open it, put in the text,
  // then end the edit with true to hand the text over.
  form->LV->EditCaption(0);
  form->LV->Editor()->SetText(u"");
  form->LV->EndEdit(true);
  EXPECT_EQ(UTF8Encode(form->LV->Item(0).Caption), "small");
  form->LV->EditCaption(0);
  form->LV->Editor()->SetText(u"小さい Ελληνικά");
  form->LV->EndEdit(true);
  ASSERT_TRUE(icons.Locate("id", Variant(form->IconIds[0]), {}));
  EXPECT_EQ(UTF8Encode(icons.GetWideString("Author")), "小さい Ελληνικά");

  // Replace takes the first chosen file's name and bytes.
  const std::string other = MakeIco(Files.Path(), "other", {32}, "yellow");
  // Item 0 is still selected from the rename, so it is the one replaced. It keeps its place in the
  // list while name and size change.
  Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(other)};
  form->EditSelectedIconItem->Click();
  EXPECT_EQ(Captions(*form)[0], "other");
  ASSERT_TRUE(icons.Locate("id", Variant(form->IconIds[0]), {}));
  EXPECT_EQ(icons.GetInteger("DocumentSize"), static_cast<Integer>(Bytes(other).size()));

  // Delete: the question of one icon, then of several; "Do Not Delete" keeps them.
  form->LV->ClearSelection();
  form->LV->SelectItem(0, true);
  // The answers follow the order of the buttons: the second is "Do Not Delete", so the count below
  // stays at 4.
  Dialogs.Answers = {mrSecondButton};
  form->DeleteSelectedIconItem->Click();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs.Questions[0].Text), "Are you sure you want to delete the selected icon from the library?");
  EXPECT_EQ(Dialogs.Questions[0].Buttons,
            (std::vector<WideString>{u"&Delete Icon", u"Do &Not Delete", u"&Cancel"}));
  EXPECT_EQ(form->LV->Count(), 4);
  // Adds to the selection: item 0 is still selected after the refusal, so items 0 and 2 go
  // together and the question turns to the plural.
  form->LV->SelectItem(2, true);
  Dialogs.Answers = {mrFirstButton};
  form->DeleteSelectedIconItem->Click();
  EXPECT_EQ(UTF8Encode(Dialogs.Questions[1].Text),
            "Are you sure you want to delete the selected icons from the library?");
  EXPECT_EQ(Dialogs.Questions[1].Buttons[0], u"&Delete Icons");
  // "other" and "large" are gone. The unnamed icon has moved from fourth to second place, and its
  // caption follows from "Icon 4" to "Icon 2".
  EXPECT_EQ(Captions(*form), (std::vector<std::string>{"mixed", "Icon 2"}));
  EXPECT_EQ(UTF8Encode(form->StatusText->Caption()), "Total icons: 2");

  // A file that is no icon ends the adding with the error; earlier files stay.
  std::ofstream(Files / "bad.ico") << "no icon here";
  // The broken file stands in the middle on purpose: "good" before it must be kept, and "never"
  // after it must not be reached.
  Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(MakeIco(Files.Path(), "good", {16})),
                                                    UTF8Decode(Files / "bad.ico"),
                                                    UTF8Decode(MakeIco(Files.Path(), "never", {16}))};
  form->AddNewIconItem->Click();
  EXPECT_EQ(Captions(*form), (std::vector<std::string>{"mixed", "Icon 2", "good"}));
  ASSERT_FALSE(Dialogs.Messages.empty());
  EXPECT_EQ(Dialogs.Messages.back().first, TDataModuleMessage::Error);
}

// Compares the saved file with the source byte for byte, then lets icotool list it, so the check
// does not rest on the program's own icon reader.
TEST_F(IconLibTest, SavingAnIconWritesItsStoredBytes) {
  auto form = Open();
  Focus(*form, Child(*form, form->vst->GetFirst(), u"New Folder"));
  Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(MakeIco(Files.Path(), "mixed", {16, 32, 48}))};
  form->AddNewIconItem->Click();
  form->LV->SelectItem(0, true);
  const std::string out = Files / "saved.ico";
  Dialogs.SaveAnswer = UTF8Decode(out);
  form->SaveIconAsItem->Click();
  ASSERT_EQ(Dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs.SaveDialogs[0].Title), "Vellumix  - Save selected icon as a file");
  EXPECT_EQ(UTF8Encode(Dialogs.SaveDialogs[0].DefaultExtension), "ico");
  EXPECT_EQ(Bytes(out), Bytes(Files / "mixed.ico"));
  const std::string listed = RunTool("icotool -l '" + out + "'");
  // Each of the three sizes must appear in the listing, which shows that saving did not reduce the
  // icon to one image.
  for (const char* size : {"--width=16", "--width=32", "--width=48"}) EXPECT_NE(listed.find(size), std::string::npos) << listed;
  // A file that cannot be written is reported, with the file layer's reason.
  Dialogs.SaveAnswer = UTF8Decode(Files / "no/such/folder/x.ico");
  // The icon is still selected, so the same command runs again and fails solely because the
  // target's folder does not exist.
  form->SaveIconAsItem->Click();
  ASSERT_FALSE(Dialogs.Messages.empty());
  EXPECT_EQ(Dialogs.Messages.back().first, TDataModuleMessage::Error);
  EXPECT_NE(Dialogs.Messages.back().second.find(u"cannot find the path specified"), WideString::npos)
      << UTF8Encode(Dialogs.Messages.back().second);
}

// Builds up folders Second, Third and Inner in one window; the later moves and deletions depend on
// the order and focus left by the steps before.
TEST_F(IconLibTest, FoldersAreAddedRenamedMovedAndDeleted) {
  auto form = Open();
  TVirtualNode* root = form->vst->GetFirst();
  const Integer rootId = form->vst->GetNodeRecord<TFolderNodeData>(root)->id;
  // With the root focused a new folder goes inside it, named by the time.
  Focus(*form, root);
  // The name holds the time to the second: it is the one made just before
  // or just after.
  const WideString nameBefore = dm->MakeNewFolderName(1001, 2);
  TVirtualNode* second = form->AddFolder(false);
  const WideString nameAfter = dm->MakeNewFolderName(1001, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(form->vst->IsEditing());
  // AddFolder leaves the new node in edit mode. The edit is cancelled so that the test can give
  // the name through FolderNewText directly.
  form->vst->CancelEditNode();
  EXPECT_EQ(second->Parent(), root);
  const TFolderNodeData* data = form->vst->GetNodeRecord<TFolderNodeData>(second);
  EXPECT_TRUE(data->Name == nameBefore || data->Name == nameAfter) << UTF8Encode(data->Name);
  EXPECT_NE(data->Name.find(u":"), WideString::npos) << "a date and time: " << UTF8Encode(data->Name);
  ASSERT_TRUE(form->Folders().Locate("id", Variant(data->id), {}));
  EXPECT_EQ(form->Folders().GetInteger("ParentId"), rootId);
  // "New Folder" already has place 1 below the root, so the added one gets 2.
  EXPECT_EQ(form->Folders().GetInteger("order"), 2) << "the row keeps its node's place";
  form->FolderNewText(second, u"Second");
  // An empty name is refused and the former one stays, as the next check shows.
  form->FolderNewText(second, u"");
  EXPECT_EQ(UTF8Encode(form->vst->Text(second, 0)), "Second");
  // Beside the focused folder, and inside it.
  TVirtualNode* third = form->AddFolder(false);
  form->vst->CancelEditNode();
  form->FolderNewText(third, u"Third");
  EXPECT_EQ(third->Parent(), root);
  // No Focus call is needed: the folder just added is the focused one, so Inner lands in Third.
  TVirtualNode* inner = form->AddFolder(true);
  form->vst->CancelEditNode();
  form->FolderNewText(inner, u"Inner");
  EXPECT_EQ(inner->Parent(), third);

  // Moving renumbers the siblings 1..n in the rows.
  Focus(*form, third);
  // The order starts as New Folder, Second, Third; two steps up bring Third to the front.
  form->MoveUpItem->Click();
  form->MoveUpItem->Click();
  std::vector<std::string> names;
  for (Cardinal i = 0; i < root->ChildCount(); ++i) {
    const TFolderNodeData* d = form->vst->GetNodeRecord<TFolderNodeData>(root->Child(i));
    names.push_back(UTF8Encode(d->Name));
    // Every sibling's row is checked, not just the moved one's, since moving Third shifts the
    // places of the other two as well.
    ASSERT_TRUE(form->Folders().Locate("id", Variant(d->id), {}));
    EXPECT_EQ(form->Folders().GetInteger("order"), static_cast<Integer>(i) + 1);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Third", "New Folder", "Second"}));

  // A folder with sub-folders is refused; an empty one goes with its icons.
  form->DeleteFolderItem->Click();
  // Third is still focused and holds Inner, so the click ends in a message and no question is
  // asked.
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs.Messages[0].second),
            "Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            "attempting to delete this Folder.");
  Focus(*form, second);
  Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(MakeIco(Files.Path(), "one", {16}))};
  form->AddNewIconItem->Click();
  // The id is taken now, because the node and its record are gone once the folder is deleted.
  const Integer secondId = form->CurrentFolderId;
  // Two clicks use these in turn: the first refuses, the second deletes.
  Dialogs.Answers = {mrSecondButton, mrFirstButton};
  form->DeleteFolderItem->Click();
  EXPECT_NE(form->vst->GetNodeRecord<TFolderNodeData>(root->Child(2)), nullptr) << "Do Not Delete keeps it";
  form->DeleteFolderItem->Click();
  ASSERT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(UTF8Encode(Dialogs.Questions[1].Text),
            "Second\r\n\r\nAre you sure you want to delete this Folder? Once deleted, you will not be able to "
            "retrieve it.");
  EXPECT_EQ(Dialogs.Questions[1].Buttons,
            (std::vector<WideString>{u"&Delete Folder", u"Do &Not Delete", u"&Cancel"}));
  // Third and New Folder remain below the root.
  EXPECT_EQ(root->ChildCount(), 2u);
  // Looks in the tables as well as the tree, so that neither the folder's row nor icons pointing
  // to it are left behind.
  EXPECT_FALSE(form->Folders().Locate("id", Variant(secondId), {}));
  EXPECT_FALSE(form->Icons().Locate("FolderId", Variant(secondId), {})) << "its icons go with it";
  // The root is neither renamed nor deleted.
  Focus(*form, root);
  form->DeleteFolderItem->Click();
  // The count is unchanged, so the root was turned away before any question.
  EXPECT_EQ(Dialogs.Questions.size(), 2u);
}

// The tree for these checks is the root with New Folder and Other below it, and Inside within
// Other. The last argument of CanDrop is the target.
TEST_F(IconLibTest, DropsFollowTheTreesRules) {
  auto form = Open();
  TVirtualNode* root = form->vst->GetFirst();
  TVirtualNode* first = root->Child(0);
  Focus(*form, root);
  TVirtualNode* other = form->AddFolder(false);
  form->vst->CancelEditNode();
  form->FolderNewText(other, u"Other");
  Focus(*form, other);
  TVirtualNode* inside = form->AddFolder(true);
  form->vst->CancelEditNode();
  form->FolderNewText(inside, u"Inside");

  Focus(*form, other);
  EXPECT_FALSE(form->CanDrop(form->vst, other, other)) << "not onto itself";
  EXPECT_FALSE(form->CanDrop(form->vst, other, inside)) << "not onto its descendant";
  EXPECT_TRUE(form->CanDrop(form->vst, other, first));
  Focus(*form, root);
  EXPECT_FALSE(form->CanDrop(form->vst, root, first)) << "the root is not dragged";

  // Icons go to any other folder without a question.
  Focus(*form, first);
  Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(MakeIco(Files.Path(), "a", {16})),
                                                    UTF8Decode(MakeIco(Files.Path(), "b", {16}))};
  form->AddNewIconItem->Click();
  EXPECT_FALSE(form->CanDrop(form->LV, first, first)) << "no selection, and the current folder";
  form->LV->SelectItem(1, true);
  // An icon is selected now, but the target is the folder it already lies in, so the drop is still
  // refused.
  EXPECT_FALSE(form->CanDrop(form->LV, first, first));
  EXPECT_TRUE(form->CanDrop(form->LV, first, inside));
  // Moves the selected icon, "b" at index 1; "a" stays in the current folder.
  form->DropIcons(inside);
  EXPECT_EQ(Captions(*form), std::vector<std::string>{"a"});
  EXPECT_TRUE(Dialogs.Questions.empty());
  // Focusing the target lists its icons, which shows that the row itself changed folder.
  Focus(*form, inside);
  EXPECT_EQ(Captions(*form), std::vector<std::string>{"b"});

  // A folder moves after the question.
  Focus(*form, other);
  Dialogs.Answers = {mrSecondButton, mrFirstButton};
  // The first answer is "Do Not Move", so the parent must still be the root; the second call gets
  // the consent.
  form->DropFolder(other, first);
  EXPECT_EQ(other->Parent(), root);
  form->DropFolder(other, first);
  ASSERT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(UTF8Encode(Dialogs.Questions[0].Text),
            "Are you sure you want to move the Folder\"Other\" to be a sub-Folder item of \"New Folder\" ?");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Move", u"Do &Not Move", u"&Cancel"}));
  EXPECT_EQ(other->Parent(), first);
  // The target is opened, so the moved folder stays in sight.
  EXPECT_TRUE(form->vst->Expanded(first));
  const Integer otherId = form->vst->GetNodeRecord<TFolderNodeData>(other)->id;
  // The row must have the new parent too, or the folder would be back in its old place when the
  // repository is next opened.
  ASSERT_TRUE(form->Folders().Locate("id", Variant(otherId), {}));
  EXPECT_EQ(form->Folders().GetInteger("ParentId"), form->vst->GetNodeRecord<TFolderNodeData>(first)->id);
}

TEST_F(IconLibTest, AFolderListsEveryIconPastTheOldLimit) {
  auto form = Open();
  Focus(*form, form->vst->GetFirst()->Child(0));
  // A one-pixel icon keeps 20000 stored bodies small.
  const auto body = Bytes(MakeIco(Files.Path(), "tiny", {1}));
  const Integer folder = form->CurrentFolderId;
  constexpr Integer Many = 20000;
  // One transaction, so that the engine writes the file once.
  TZDRDatabase& engine = *form->Database().EngineDatabase();
  engine.StartTransaction();
  // The empty name makes each caption come from its position, so the last one proves the count:
  // index 19999 reads "Icon 20000".
  for (Integer i = 0; i < Many; ++i) AddRow(*form, folder, WideString(), 0, body);
  engine.Commit(true);
  form->LoadIcons();
  EXPECT_EQ(form->LV->Count(), Many);
  ASSERT_EQ(form->IconIds.size(), static_cast<std::size_t>(Many));
  EXPECT_EQ(UTF8Encode(form->LV->Item(Many - 1).Caption), "Icon 20000");
  form->LV->SelectItem(Many - 1, true);
  // Selecting the last item must lead to the last id, which shows that list and ids stay in step
  // over the full length.
  EXPECT_EQ(form->FirstSelectedIconId(), form->IconIds.back());
}

// Runs the command three times in one window: cancelled, successful and failing. After the last
// two the tables must be open and the icon listed again.
TEST_F(IconLibTest, CompactingAsksShowsProgressAndReopens) {
  auto form = Open();
  Focus(*form, form->vst->GetFirst()->Child(0));
  Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(MakeIco(Files.Path(), "a", {32}))};
  form->AddNewIconItem->Click();
  // Cancel does nothing; the busy flag is up while the engine works.
  Dialogs.Answers = {mrThirdButton};
  form->CompactItem->Click();
  EXPECT_TRUE(Dialogs.Engine.Positions.empty());
  bool busySeen = false;
  // Samples the busy flag each time the dialogs process messages during the work. The "or" keeps
  // one sighting, as the flag is down again by the time the click returns.
  Dialogs.OnProcessMessages = [&] { busySeen = busySeen || dm->MailSending; };
  Dialogs.Answers = {mrFirstButton};
  form->CompactItem->Click();
  EXPECT_EQ(UTF8Encode(Dialogs.Questions.back().Text),
            "This will attempt to make your icon database file smaller. It is advisable to make a backup before "
            "attempting to run this utility.\r\n\r\nIf you haven't made a backup, please Cancel this facility and "
            "make a duplicate copy of your database file.");
  EXPECT_EQ(Dialogs.Questions.back().Buttons,
            (std::vector<WideString>{u"&Start Compacting...", u"&Backup...", u"&Cancel"}));
  EXPECT_TRUE(busySeen);
  EXPECT_FALSE(dm->MailSending);
  ASSERT_FALSE(Dialogs.Engine.Positions.empty());
  // Progress has to begin at 0 and end at 100; the steps in between are left open.
  EXPECT_EQ(Dialogs.Engine.Positions.front(), 0);
  EXPECT_EQ(Dialogs.Engine.Positions.back(), 100);
  EXPECT_GE(Dialogs.Engine.Closes, 1);
  EXPECT_EQ(Dialogs.MessageTexts().back(), u"Compacting has finished.");
  // Back at zero, so each busy state that was begun has also been ended, here and after the
  // failure below.
  EXPECT_EQ(Dialogs.BusyDepth, 0);
  EXPECT_TRUE(form->Folders().GetActive());
  EXPECT_TRUE(form->Icons().GetActive());
  EXPECT_EQ(Captions(*form), std::vector<std::string>{"a"});

  // A failure is reported with the flag down and the tables open again.
  form->Database().EngineDatabase()->MaintenanceFaultHook = [](TZDRDatabase::TMaintenanceStep Step) {
    // The other steps pass, so the failure comes from within the copying and not before the work
    // begins.
    if (Step == TZDRDatabase::TMaintenanceStep::CopyTable) throw Exception("copy failed");
  };
  Dialogs.Answers = {mrFirstButton};
  form->CompactItem->Click();
  // The hook stays in the engine until it is taken out, so it is removed before anything else can
  // run into it.
  form->Database().EngineDatabase()->MaintenanceFaultHook = nullptr;
  EXPECT_EQ(Dialogs.Messages.back().first, TDataModuleMessage::Error);
  EXPECT_FALSE(dm->MailSending);
  EXPECT_EQ(Dialogs.BusyDepth, 0);
  EXPECT_TRUE(form->Icons().GetActive());
  EXPECT_EQ(Captions(*form), std::vector<std::string>{"a"});
}

// Runs in two halves: the tool window makes an icon and stores its settings, then the picker opens
// a copy of that repository and must start in the remembered folder.
TEST_F(IconLibTest, ThePickerGivesTheChosenIconAndTheWindowKeepsItsPlace) {
  // A library with one icon, made by the tool window first.
  {
    auto form = Open();
    Focus(*form, form->vst->GetFirst()->Child(0));
    Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(MakeIco(Files.Path(), "pick", {32}, "purple"))};
    form->AddNewIconItem->Click();
    // Goes through the three display styles, 0 to 2, with one picture each. Comparing the layout
    // checks with an empty list makes a failure print the captions concerned.
    for (Integer style = 0; style < 3; ++style) {
      form->SetDisplayStyle(style);
      form->LV->SelectItem(0, true);
      static const char* names[] = {"IconLibForm-icons.png", "IconLibForm-grid.png", "IconLibForm-tiles.png"};
      EXPECT_EQ(caption_fit::Clipped(form.get()), std::vector<std::string>());
      EXPECT_EQ(caption_fit::Overlaps(form.get()), std::vector<std::string>());
      EXPECT_TRUE(VclTest::GrabPng(form.get(), ShotFile(names[style])));
    }
    bool close = true;
    // Runs the close query as closing would, while the window still exists; the settings read
    // below must have been written by the time it is gone.
    form->OnCloseQuery(form.get(), close);
  }
  TplixRegistry store(dm->Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("IconLibForm", false));
  EXPECT_TRUE(store.ValueExists("LastFolderId"));
  // Checks just the start of the stored path, "|0|", since the ids behind it depend on the
  // repository.
  EXPECT_EQ(UTF8Encode(UTF8Decode(store.ReadString("LastFolderPathId"))).substr(0, 3), "|0|");
  store.CloseKey();

  TIconLibraryPicker picker;
  // Opens the picker, lets Answer act on its window, and returns whether an icon was chosen; Icon
  // receives it.
  auto run = [&](std::function<void(TIconLibForm&)> Answer, TIcon& Icon) {
    // The answer has to be in place before the picker is opened, because the modal call does not
    // return until something closes the window.
    VclTest::AnswerModal([&](TCustomForm* Form) {
      auto* form = dynamic_cast<TIconLibForm*>(Form);
      ASSERT_NE(form, nullptr);
      Answer(*form);
    });
    // The picker opens the repository of the data folder: ours is put there.
    return picker.ShowIconLibrary(Icon);
  };
  const fs::path shared = fs::path(dm->Folders().DataFolder) / "IconRepository.pi4";
  fs::create_directories(shared.parent_path());
  // Copied after the tool window has gone. The copy keeps the folder ids, so the remembered
  // LastFolderId fits it as well.
  fs::copy_file(Repository(), shared, fs::copy_options::overwrite_existing);
  TIcon icon;
  EXPECT_TRUE(run(
      [&](TIconLibForm& Form) {
        EXPECT_TRUE(Form.PanelExplain->Visible());
        EXPECT_TRUE(Form.PanelButtons->Visible());
        EXPECT_EQ(UTF8Encode(Form.LabelExplain->Caption()),
                  "You can select a different icon from this icon library to change your current item. Select a "
                  "category to see the available icons.");
        EXPECT_EQ(UTF8Encode(Form.btnHelp->Caption()), "&Help");
        ASSERT_EQ(Form.LV->Count(), 1) << "the last folder is shown again";
        Form.LV->SelectItem(0, true);
        EXPECT_TRUE(VclTest::GrabPng(&Form, ShotFile("IconLibForm-picker.png")));
        Form.btnOK->Click();
      },
      icon));
  // The 32 pixels are those of the purple icon made above.
  EXPECT_EQ(icon.Width(), 32);
  TIcon none;
  EXPECT_FALSE(run([](TIconLibForm& Form) { Form.btnOK->Click(); }, none)) << "no selection gives no icon";
  // An icon is selected here, so it is the Cancel button alone that makes the result false.
  EXPECT_FALSE(run(
      [](TIconLibForm& Form) {
        Form.LV->SelectItem(0, true);
        Form.btnCancel->Click();
      },
      none));
  // The data folder is not this test's own, so the copy is removed; a later test could otherwise
  // open it in place of a new repository.
  fs::remove(shared);
}
