// The "Import from CSV" window driven through its controls on a database of
// the program's schema: the header menu, mapping columns, the field map and
// the settings, the warnings, its screenshots and a whole import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "CSVImportTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/win/FastIniFile.h"
#include "tools/import/uImportCSVForm.h"
#include "tests/support/CaptionFit.h"

namespace {

TPoint Middle(const TRect& R) { return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

// The next pop-up window shown clicks the item Pick chooses (nothing when
// it gives none), after Look has seen the window.
void AnswerPopup(std::function<TTBCustomItem*(TTBPopupWindow*)> Pick) {
  // Pick is copied into the callback, which runs only when a window opens, after this function has
  // returned. The ASSERT inside leaves just the callback, not the test.
  VclTest::AnswerModal([Pick](TCustomForm* F) {
    auto* popup = dynamic_cast<TTBPopupWindow*>(F);
    ASSERT_NE(popup, nullptr);
    TTBCustomItem* item = Pick(popup);
    const TRect r = item != nullptr ? popup->ItemRect(item) : TRect{};
    // No item, or one without a visible rectangle, cancels the window; otherwise the modal loop
    // would go on waiting for an answer.
    if (r.IsEmpty()) {
      F->SetModalResult(mrCancel);
      return;
    }
    VclTest::Click(popup, Middle(r).X, Middle(r).Y);
  });
}

// The next message box: its text into Text, then the button pressed.
void AnswerBox(WideString& Text, bool Yes) {
  // Text is held by reference and filled when the box appears, so the caller's variable must live
  // until then.
  VclTest::AnswerModal([&Text, Yes](TCustomForm* F) {
    auto* box = dynamic_cast<TluDynaMess*>(F);
    ASSERT_NE(box, nullptr);
    Text = box->MessageLabel->Caption();
    // Button2 serves as the confirming button both in the question and in the plain warning;
    // Button3 is the refusal.
    VclTest::Click(Yes ? box->Button2 : box->Button3, 5, 5);
  });
}

// Lists one level only, with "-" for a separator; submenus have to be passed in separately.
std::vector<WideString> Captions(const TTBCustomItem* Parent) {
  std::vector<WideString> captions;
  for (Integer i = 0; i < Parent->Count(); ++i) {
    const TTBCustomItem* item = Parent->Items(i);
    captions.push_back(item->ItemKind() == ikSeparator ? WideString(u"-") : item->Caption());
  }
  return captions;
}

std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  // The environment variable chooses the folder, and without it the pictures go below the system's
  // temporary folder. An existing folder is reused.
  const std::filesystem::path out =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "tools-screenshots";
  std::filesystem::create_directories(out);
  return out;
}

// What Python's configparser reads from an INI file: "section/key=value"
// lines, sorted.
std::string ReadByConfigParser(const std::string& File) {
  // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
  // lower, and switching interpolation off leaves percent signs alone. The script sits in single
  // quotes for the shell, so neither it nor the file's path may contain one. A file that cannot be
  // opened is skipped by read and shows up as an empty listing.
  const std::string command =
      "python3 -c 'import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\nc.optionxform = str\nc.read(sys.argv[1])\n"
      "print(\"\\n\".join(sorted(s + \"/\" + k + \"=\" + v for s in c.sections() for k, v in c[s].items())))' '" +
      File + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "python3 did not run";
  std::string out;
  char buffer[512];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

}  // namespace

class ImportCSVFormTest : public CSVImportFixture {
protected:
  void SetUp() override {
    VclTest::Begin();
    CSVImportFixture::SetUp();
    // A global the message boxes use, so TearDown clears it again for the tests that follow.
    MessageBoxTitle = u"Vellumix ";
  }
  void TearDown() override {
    // The window goes first, while the data module it works on still exists; messages it left in
    // the queue are then run.
    Form.reset();
    VclTest::RunPostedMessages();
    // An answer still queued here means that a window the test expected never opened.
    EXPECT_EQ(VclTest::UnansweredModals(), 0);
    MessageBoxTitle.clear();
    VclTest::End();
  }

  // A window for the tasks with the fields of the task import.
  void MakeForm(const std::string& File, std::vector<std::pair<AnsiString, WideString>> Fields) {
    // Fields are numbered from 1 in the order given. FieldItem and a column's Tag both use that
    // number, and 0 is "Unused".
    Form = std::make_unique<TImportCSVForm>(nullptr, Dm());
    for (const auto& [name, caption] : Fields) Form->AddField(name, caption);
    // The menu is built from the declared fields, so it has to come after the AddField calls; a
    // test that adds more fields builds it again.
    Form->BuildFieldMenu();
    Form->DBTable = &Dm().Table("TaskEvents");
    Form->FileName = UTF8Decode(File);
    Form->TargetFolderId = FolderId;
  }
  // Clicks the header of the column; the menu that opens answers with the
  // items of Path, level by level, and AnswerNext queues the answers of what
  // the chosen item shows.
  void ChooseInMenu(Integer Column, const std::vector<TTBCustomItem*>& Path,
                    const std::function<void()>& AnswerNext = nullptr) {
    // All answers are queued before the click, because the click does not return until the menu it
    // opens has closed. Each window takes one answer, so the menu levels must come first and
    // whatever AnswerNext queues after them.
    for (TTBCustomItem* item : Path) AnswerPopup([item](TTBPopupWindow*) { return item; });
    if (AnswerNext) AnswerNext();
    TVirtualTreeColumn* column = Form->vst->Header()->Columns()->Items(Column);
    VclTest::Click(Form->vst, column->Left() + 5, Form->vst->Header()->Height() / 2);
  }
  TVirtualTreeColumn* Column(Integer Index) { return Form->vst->Header()->Columns()->Items(Index); }

  std::unique_ptr<TImportCSVForm> Form;
};

TEST_F(ImportCSVFormTest, BuildsTheHeaderMenuInLevelsOfNineteenAndTwenty) {
  MakeForm("", {});
  for (int i = 1; i <= 45; ++i) Form->AddField("F" + std::to_string(i), u"Field " + UTF8Decode(std::to_string(i)));
  // Replaces the empty menu MakeForm built; the captions below would show leftovers from the first
  // build.
  Form->BuildFieldMenu();
  const TTBCustomItem* root = Form->pmFields->Items();
  std::vector<WideString> top = {u"Unused (Ignored on import)", u"Reset All Columns To Unused", u"-"};
  for (int i = 1; i <= 19; ++i) top.push_back(u"Field " + UTF8Decode(std::to_string(i)));
  top.insert(top.end(), {u"-", u"More...", u"-", u"&Cancel"});
  EXPECT_EQ(Captions(root), top);
  // The list has 3 + 19 + 4 = 26 entries, so this is index 23, the "More..." before the last
  // separator and "&Cancel".
  const TTBCustomItem* more = root->Items(static_cast<Integer>(top.size()) - 3);
  std::vector<WideString> second;
  for (int i = 20; i <= 39; ++i) second.push_back(u"Field " + UTF8Decode(std::to_string(i)));
  second.insert(second.end(), {u"-", u"More..."});
  EXPECT_EQ(Captions(more), second);
  std::vector<WideString> third;
  for (int i = 40; i <= 45; ++i) third.push_back(u"Field " + UTF8Decode(std::to_string(i)));
  // Twenty fields take indexes 0 to 19 and the separator 20, which puts the next "More..." at 21.
  EXPECT_EQ(Captions(more->Items(21)), third);
  // Every field item carries its number.
  EXPECT_EQ(Form->FieldItem(0)->Caption(), u"Unused (Ignored on import)");
  EXPECT_EQ(Form->FieldItem(45)->Parent(), more->Items(21));
  // Declared fields stop at 99.
  for (int i = 46; i <= 120; ++i) Form->AddField("G" + std::to_string(i));
  // 120 fields were offered in all; those past the limit are dropped without an error.
  EXPECT_EQ(Form->DeclaredFields().size(), 99u);
}

TEST_F(ImportCSVFormTest, PreviewsTheFileAndMapsAColumnFromTheHeaderMenu) {
  const std::string file =
      PythonFile("preview.csv", {{u"Title", u"Long notes here", u"x"}, {u"a", WideString(300, u'n'), u"b"}, {u"c", u"d", u"e"}});
  MakeForm(file, {{"Subject", u"Subject"}, {"Notes", u"Notes"}});
  Form->Show();
  EXPECT_EQ(Form->lblStatus->Caption(), u"Reading....");
  // Show only posts the reading of the file, so the caption still says "Reading...." until the
  // posted messages are run.
  VclTest::RunPostedMessages();
  // The heading row is not counted as a line, nor does it become a node of the preview.
  EXPECT_EQ(Form->lblStatus->Caption(), u"Read 2 lines");
  ASSERT_EQ(Form->vst->Header()->Columns()->Count(), 3);
  EXPECT_EQ(Form->vst->RootNodeCount(), 2u);
  EXPECT_EQ(Column(0)->Text(), u"Unused (Title)");
  EXPECT_EQ(Column(1)->Hint(), u"Unused (Long notes here)");
  // The three widths fit six pixels for each character of the heading with a floor of 25: "Title"
  // is 5 x 6 = 30, "Long notes here" 15 x 6 = 90, and "x" is raised to 25.
  EXPECT_EQ(Column(0)->Width(), 30);
  EXPECT_EQ(Column(1)->Width(), 90);
  EXPECT_EQ(Column(2)->Width(), 25);
  EXPECT_EQ(Column(0)->Color(), Form->Color());
  // The cell holds 300 characters in the file; the preview shows the first 255.
  EXPECT_EQ(Form->vst->Text(Form->vst->RootNode()->Child(0), 1).size(), 255u);

  // The menu opens 20 pixels left of and above the click.
  const TPoint click = Form->vst->ClientToScreen({Column(1)->Left() + 5, Form->vst->Header()->Height() / 2});
  TTBCustomItem* notes = Form->FieldItem(2);
  AnswerPopup([&](TTBPopupWindow* Popup) {
    EXPECT_EQ(Popup->Left(), click.X - 20);
    EXPECT_EQ(Popup->Top(), click.Y - 20);
    return notes;
  });
  VclTest::Click(Form->vst, Column(1)->Left() + 5, Form->vst->Header()->Height() / 2);
  EXPECT_EQ(Form->ClickedColumn(), 1);
  EXPECT_EQ(Column(1)->Tag(), 2);
  EXPECT_EQ(Column(1)->Text(), u"Notes");
  EXPECT_EQ(Column(1)->Hint(), u"Notes");
  // A mapped column takes the window colour, while an unused one has the form's own colour, so the
  // two can be told apart at a glance.
  EXPECT_EQ(Column(1)->Color(), ThemeWindow);

  // "Unused" takes the mapping back.
  ChooseInMenu(1, {Form->FieldItem(0)});
  EXPECT_EQ(Column(1)->Tag(), 0);
  EXPECT_EQ(Column(1)->Color(), Form->Color());

  // A click beside the columns opens nothing.
  VclTest::Click(Form->vst, Form->vst->Width() - 10, Form->vst->Header()->Height() / 2);
  EXPECT_EQ(Form->ClickedColumn(), -1);
}

TEST_F(ImportCSVFormTest, ResetAsksFirstAndBeginWithoutAMappingWarns) {
  const std::string file = PythonFile("reset.csv", {{u"a", u"b"}, {u"1", u"2"}});
  MakeForm(file, {{"Subject", u"Subject"}});
  Form->Show();
  VclTest::RunPostedMessages();
  ChooseInMenu(0, {Form->FieldItem(1)});
  ASSERT_EQ(Column(0)->Tag(), 1);

  WideString text;
  // The menu is opened on the second column while the mapping is on the first: the reset covers
  // every column, not just the clicked one. The refusal comes first to show that the mapping
  // survives it.
  ChooseInMenu(1, {Form->ResetItem()}, [&] { AnswerBox(text, false); });
  EXPECT_EQ(text, u"Are you sure you want to reset all columns to Unused?");
  EXPECT_EQ(Column(0)->Tag(), 1);
  ChooseInMenu(1, {Form->ResetItem()}, [&] { AnswerBox(text, true); });
  EXPECT_EQ(Column(0)->Tag(), 0);
  // After a reset the caption is plain "Unused", without the file's heading in brackets that the
  // preview gives it.
  EXPECT_EQ(Column(0)->Text(), u"Unused");
  EXPECT_EQ(Column(1)->Text(), u"Unused");

  AnswerBox(text, true);
  VclTest::Click(Form->bSaveQ, 5, 5);
  EXPECT_EQ(text, u"Please define which columns data goes to which field by clicking on the column headers.");
  // With no column mapped the button must neither close the window nor add a record.
  EXPECT_EQ(Form->ModalResult(), mrNone);
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(Dm().CountFolderItems("TaskEvents", FolderId), 0);
}

TEST_F(ImportCSVFormTest, KeepsTheMappingInTheFieldMapAndItsSettings) {
  const std::string file = PythonFile("map.csv", {{u"Subject", u"When", u"Other"}, {u"s", u"2024-01-05", u"o"}});
  MakeForm(file, {{"Subject", u"Subject"}, {"DueDate", u"Due Date"}, {"Notes", u"Notes"}});
  const AnsiString map = Form->FieldMapFileName();
  // An entry of an earlier run for the third column stays; one for a column
  // beyond the grid is ignored.
  {
    // The map numbers columns from 1, so Column_3 is Column(2) in the grid. The block writes the
    // file and lets go of it before the window reads it.
    TFastIniFile ini(map);
    ini.WriteString("TaskEvents_Column_3", "FieldName", "Notes");
    ini.WriteString("TaskEvents_Column_9", "FieldName", "Subject");
    ini.WriteString("TaskEvents_Config", "NumOfColumns", "9");
    ini.UpdateFile();
  }
  Form->Show();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Column(2)->Tag(), 3);
  // Setting a column to "Unused" does not delete its entry, so the file below still lists Notes
  // for the third column.
  ChooseInMenu(2, {Form->FieldItem(0)});
  ChooseInMenu(0, {Form->FieldItem(1)});
  ChooseInMenu(1, {Form->FieldItem(2)});
  Form->SetDelimiter(u";");
  // Leaving by Cancel still keeps the map and the settings; only the import is dropped.
  VclTest::Click(Form->bCancelQ, 5, 5);
  EXPECT_EQ(Form->ModalResult(), mrCancel);
  Form->Close();

  // The new choices for columns 1 and 2 are added, the entry for column 9 is left alone, and
  // NumOfColumns goes from 9 to the 3 columns this file has.
  EXPECT_EQ(ReadByConfigParser(map),
            "TaskEvents_Column_1/FieldName=Subject\n"
            "TaskEvents_Column_2/FieldName=DueDate\n"
            "TaskEvents_Column_3/FieldName=Notes\n"
            "TaskEvents_Column_9/FieldName=Subject\n"
            "TaskEvents_Config/NumOfColumns=3\n");
  TplixRegistry store(Dm().Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("ImportCSVForm", false));
  for (const char* key : {"MainWindow.Top", "MainWindow.Left", "MainWindow.Width", "MainWindow.Height",
                          "MainWindow.Maximized", "ColsDelimiteredBy"})
    EXPECT_TRUE(store.ValueExists(key)) << key;
  EXPECT_EQ(store.ReadString("ColsDelimiteredBy"), ";");
  EXPECT_GE(store.ReadInteger("MainWindow.Width"), 600);
  store.CloseKey();

  // The next window reads with the remembered delimiter, and applies the
  // map to its preview.
  const std::string semi = Under.Folder / "semi.csv";
  // Read with a comma this file would give a single column, so the three columns checked below
  // show that the semicolon was in use.
  WriteFile(semi, "Subject;When;Other\r\nx;y;z\r\n");
  MakeForm(semi, {{"Subject", u"Subject"}, {"DueDate", u"Due Date"}, {"Notes", u"Notes"}});
  // The delimiter is in place before Show, in time for the first reading of the file.
  EXPECT_EQ(Form->edColsDelimiteredBy->Text(), u";");
  Form->Show();
  VclTest::RunPostedMessages();
  ASSERT_EQ(Form->vst->Header()->Columns()->Count(), 3);
  EXPECT_EQ(Column(0)->Tag(), 1);
  EXPECT_EQ(Column(1)->Tag(), 2);
  // The entry that outlived "Unused" is applied again in the new window.
  EXPECT_EQ(Column(2)->Tag(), 3);
  EXPECT_EQ(Column(1)->Text(), u"Due Date");
  // A tab delimiter is remembered too.
  Form->SetDelimiter(u"\t");
  Form->Close();
  MakeForm(semi, {});
  EXPECT_EQ(Form->edColsDelimiteredBy->Text(), u"\t");
}

TEST_F(ImportCSVFormTest, Screenshots) {
  const std::string file = PythonFile(
      "shot.csv", {{u"Subject", u"Due", u"Owner", u"Notes"},
                   {u"Call the bank", u"2024-01-05", u"Ann", u"About the loan"},
                   {u"Order paper", u"2024-01-08", u"Ben", u"A4, 80 g"},
                   {u"Plan the trip", u"2024-02-01", u"Ann", u"Caf\u00e9 on the way \u20ac"}});
  MakeForm(file, {});
  // 45 fields, so that the menu has a "More..." level to photograph.
  for (int i = 1; i <= 45; ++i) Form->AddField("F" + std::to_string(i), u"Field " + UTF8Decode(std::to_string(i)));
  Form->BuildFieldMenu();
  Form->Show();
  VclTest::RunPostedMessages();
  ChooseInMenu(0, {Form->FieldItem(1)});
  ChooseInMenu(1, {Form->FieldItem(2)});
  Form->Repaint();
  const std::filesystem::path dir = ShotFolder();
  // Comparing with an empty list makes a failure print the captions that do not fit.
  EXPECT_EQ(caption_fit::Clipped(Form.get()), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(Form.get()), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(Form.get(), (dir / "import-csv-preview.png").string()));

  // The field menu with its first "More..." level open; the pictures are
  // taken while the levels show, then a field of that level is chosen.
  TTBCustomItem* more = Form->FieldItem(20)->Parent();
  // Two answers for one click: the first picks "More...", which opens the next level, and the
  // second picks a field there.
  AnswerPopup([&](TTBPopupWindow* Popup) {
    EXPECT_TRUE(VclTest::GrabPng(Popup, (dir / "import-csv-menu.png").string()));
    return more;
  });
  AnswerPopup([&](TTBPopupWindow* Popup) {
    EXPECT_EQ(Popup->ParentItem(), more);
    EXPECT_TRUE(VclTest::GrabPng(Popup, (dir / "import-csv-menu-more.png").string()));
    return Form->FieldItem(20);
  });
  VclTest::Click(Form->vst, Column(2)->Left() + 5, Form->vst->Header()->Height() / 2);
  EXPECT_EQ(Column(2)->Tag(), 20);
}

TEST_F(ImportCSVFormTest, ImportsFiftyTasksThatAreThereAfterTheDatabaseIsOpenedAgain) {
  TCsvRows rows = {{u"Subject", u"Due", u"Percent", u"Ignored"}};
  // 1 + i % 28 keeps the day between 1 and 28, valid in any month. Task 17 gets day 18 and 17
  // percent, the values looked up at the end.
  for (int i = 1; i <= 50; ++i)
    rows.push_back({u"Task " + UTF8Decode(std::to_string(i)), u"2024-03-" + UTF8Decode(std::to_string(1 + i % 28)),
                    UTF8Decode(std::to_string(i % 100)), u"x"});
  const std::string file = PythonFile("tasks.csv", rows);
  MakeForm(file, {{"Subject", u"Subject"}, {"DueDate", u"Due Date"}, {"PercentComplete", u"% Complete"}});

  TModalResult result = mrNone;
  // ShowModal does not return until the window closes, so all the work inside it is queued
  // beforehand as its answer.
  VclTest::AnswerModal([&](TCustomForm*) {
    // The file is read by a posted message, and the columns do not exist to be clicked until it
    // has run.
    VclTest::RunPostedMessages();
    EXPECT_EQ(Form->lblStatus->Caption(), u"Read 50 lines");
    ChooseInMenu(0, {Form->FieldItem(1)});
    ChooseInMenu(1, {Form->FieldItem(2)});
    ChooseInMenu(2, {Form->FieldItem(3)});
    VclTest::Click(Form->bSaveQ, 5, 5);
  });
  result = Form->ShowModal();
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(Form->lblStatus->Caption(), u"Added 50 records");
  EXPECT_EQ(Form->ProgressBar->Position(), 0);
  // The window keeps a pointer to the task table, so it is destroyed before the database is
  // disconnected.
  Form.reset();

  // Connecting again makes the counts come from what was stored, not from a table still open since
  // the import.
  Disconnect(Dm());
  Under.ConnectWithoutActivation(MainFile);
  EXPECT_EQ(Dm().CountFolderItems("TaskEvents", FolderId), 50);
  EXPECT_EQ(FolderItems(FolderId), 50);
  TPlixDBTable& tasks = Dm().Table("TaskEvents");
  ASSERT_TRUE(tasks.Locate("Subject", Variant(WideString(u"Task 17")), {}));
  EXPECT_EQ(tasks.GetInteger("FolderId"), FolderId);
  // The tolerance is in days, about a tenth of a second.
  EXPECT_NEAR(tasks.GetDateTime("DueDate"), EncodeDate(2024, 3, 18), 1e-6);
  EXPECT_DOUBLE_EQ(tasks.GetFloat("PercentComplete"), 17);
  // No column was mapped to this field, so the value is the one a new task starts with, even at 17
  // percent.
  EXPECT_EQ(tasks.GetWideString("Status"), u"Not Started");
}
