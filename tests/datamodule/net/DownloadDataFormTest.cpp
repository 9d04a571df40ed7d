// The download manager against scripts/http-test-server: the rows it makes
// of a list, ten downloads at a time, the status texts of each answer, the
// files it keeps, Stop, the automatic run through the data module, its log
// lines and the window's remembered state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "datamodule/AppFolders.h"
#include "datamodule/net/lcConnections.h"
#include "datamodule/uDM.h"
#include "datamodule/uDownloadDataForm.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/win/Kernel.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestFolder.h"

namespace {

using namespace std::chrono_literals;

// Drives the download window through its buttons, its public fields and the data module, with a
// loopback HTTP server giving the answers. Rows enter through SetURLs, are selected and start with
// a press on btnStart; from then on the downloads run on their own, and the tests wait for their
// effects by running the main thread's queue in Pump. Checks placed between a press and the next
// Pump therefore see the state right after the press, those behind it the outcome. Each test has a
// folder of its own for the cache and the log, and the teardown waits for running downloads before
// it closes the VCL session.
const THttpTestServer& DownloadServer() { return THttpTestServer::Get(); }

// Has to follow the same formula as the server's picture answer, since saved files are compared
// with it byte for byte. The values run 3, 10, 17 up to 248 at index 35 and go on with 4 at index
// 36 (255 % 251); zero bytes and bytes above 127 occur, so a body treated as text would show.
std::string DownloadPattern(std::size_t N) {
  std::string s(N, '\0');
  for (std::size_t i = 0; i < N; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

class DownloadDataFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    Folders = TAppFolders::InFolder(Folder.Path());
  }
  void TearDown() override {
    // Waits for downloads that a test left running, so that none of them reports into a closed
    // session. The result is not looked at: after the time limit the teardown goes on. The
    // messages queued by the last downloads are then delivered before End.
    Pump([] { return TlcHTTPAsync::RunningCount() == 0; });
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // Runs the main thread's queue until Done holds (30 s at most).
  template <class F>
  bool Pump(F Done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The condition is tested before the first message is run, so one that already holds returns
    // true at once. On a timeout the answer is false, which the tests turn into a failure with
    // ASSERT_TRUE.
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      VclTest::RunPostedMessages();
      // Gives the downloads time to proceed without keeping a processor busy.
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  static std::vector<TDownloadRow*> Rows(TDownloadDataForm& Form) {
    std::vector<TDownloadRow*> rows;
    for (TVirtualNode* node = Form.vstDownloads->GetFirst(); node != nullptr; node = Form.vstDownloads->GetNext(node))
      rows.push_back(Form.Row(node));
    return rows;
  }
  // Index counts from 0 in the order of the tree and must be below the number of rows, as the walk
  // does not check for the end.
  static WideString Cell(TDownloadDataForm& Form, Integer Index, Integer Column) {
    TVirtualNode* node = Form.vstDownloads->GetFirst();
    for (Integer i = 0; i < Index; ++i) node = Form.vstDownloads->GetNext(node);
    return Form.vstDownloads->Text(node, Column);
  }
  static void SelectAll(TDownloadDataForm& Form) {
    for (TVirtualNode* node = Form.vstDownloads->GetFirst(); node != nullptr; node = Form.vstDownloads->GetNext(node))
      Form.vstDownloads->SetSelected(node, true);
  }
  static void Press(TButton* Button) { VclTest::Click(Button, 10, 10); }

  TTestFolder Folder{"downloads"};
  TAppFolders Folders;
  // Filled through the LogMessage callback of a form. As a member of the fixture it outlives the
  // form that a test declares locally, so the callback's reference stays valid.
  std::vector<std::string> Logged;
};

}  // namespace

TEST_F(DownloadDataFormTest, TheListBecomesRowsWithoutStarQueryOrCredentialsInTheLog) {
  TDownloadDataForm form(nullptr, Folders);
  // Set before SetURLs, because the lines are logged while the rows are being made.
  form.LogMessage = [&](const WideString& Text) { Logged.push_back(UTF8Encode(Text)); };
  EXPECT_EQ(form.Caption(), u"Vellumix Downloading Data");
  EXPECT_EQ(form.ClientWidth(), 519);
  // The form keeps its cache folder without the closing slash that the folder record has, so code
  // that joins a file name to it must add one.
  EXPECT_EQ(form.CacheFolder + "/", Folders.DownloadCacheFolder);
  EXPECT_TRUE(std::filesystem::is_directory(Folders.DownloadCacheFolder));
  for (TLabel* label : {form.labTotNumOfItems, form.labTotNumOfItemsDone, form.labTotNumOfItemsToDo,
                        form.labBytesRecd, form.labDuration, form.labRemainingTime})
    EXPECT_EQ(label->Caption(), u"None");
  EXPECT_FALSE(form.btnStop->Enabled());
  form.SetURLs({"*http://h/x/p.png?s=1", "http://h/folder/", "http://tester:secret@h/a/b.gif"});
  const auto rows = Rows(form);
  ASSERT_EQ(rows.size(), 2u) << "a line whose file name is empty is left out";
  // The leading star is dropped from the URL but stays in LineText. The query stays in the URL and
  // is left out of the file name, so "p.png?s=1" yields "p.png" and the type "png".
  EXPECT_EQ(rows[0]->URL, "http://h/x/p.png?s=1");
  EXPECT_EQ(rows[0]->FileName, "p.png");
  EXPECT_EQ(rows[0]->FileType, "png");
  EXPECT_EQ(rows[0]->LineText, "*http://h/x/p.png?s=1");
  EXPECT_EQ(rows[1]->FileName, "b.gif");
  // User name and password are missing in the log alone; the row and its URL column keep them, as
  // the check of colURL below shows.
  EXPECT_EQ(Logged, (std::vector<std::string>{"URL: http://h/x/p.png?s=1", "  s: p.png", "URL: http://h/a/b.gif",
                                              "  s: b.gif"}));
  EXPECT_EQ(Cell(form, 0, TDownloadDataForm::colNumber), u"1");
  EXPECT_EQ(Cell(form, 1, TDownloadDataForm::colURL), u"http://tester:secret@h/a/b.gif");
  EXPECT_EQ(Cell(form, 0, TDownloadDataForm::colProgress), u"") << "not queued";
  // Only the part before the host is cut. The "@" in the query stays, and a text without a scheme
  // comes back unchanged, even with an "@" in it.
  EXPECT_EQ(URLWithoutCredentials("https://u@h:8/p?q=a@b"), "https://h:8/p?q=a@b");
  EXPECT_EQ(URLWithoutCredentials("h/p@x"), "h/p@x");
}

TEST_F(DownloadDataFormTest, ElevenRowsStartTenAtOnceAndTheEleventhWhenOneFinishes) {
  TDownloadDataForm form(nullptr, Folders);
  std::vector<AnsiString> lines;
  // The parameter k makes the URLs differ. Four steps of 10 bytes give a body of 40, the number
  // that the status column and the saved file are checked for below.
  for (int i = 1; i <= 11; ++i)
    lines.push_back(DownloadServer().Url("/slow?steps=4&ms=100&size=10&k=" + std::to_string(i)));
  form.SetURLs(lines);
  SelectAll(form);
  Press(form.btnStart);
  EXPECT_EQ(form.Active, 10);
  EXPECT_EQ(form.ItemCount, 11);
  // Running rows still count as to do: 10 active and 1 waiting make 11. The number falls when a
  // row finishes, not when it starts.
  EXPECT_EQ(form.ToDo, 11);
  const auto rows = Rows(form);
  // State 2 is a running row and 0 a waiting one.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)]->State, 2) << i;
  EXPECT_EQ(rows[10]->State, 0);
  EXPECT_EQ(Cell(form, 0, TDownloadDataForm::colProgress), u"Downloading");
  EXPECT_TRUE(form.btnStop->Enabled());
  EXPECT_FALSE(form.btnStart->Enabled());
  // All ten places are taken, so the last row can leave state 0 only after another has given up
  // its place.
  ASSERT_TRUE(Pump([&] { return rows[10]->State != 0; }));
  EXPECT_GE(form.DoneCount, 1) << "the eleventh starts only once one finished";
  EXPECT_LE(form.Active, 10);
  ASSERT_TRUE(Pump([&] { return form.DoneCount == 11; }));
  EXPECT_EQ(form.ToDo, 0);
  EXPECT_EQ(form.Active, 0);
  EXPECT_EQ(form.labTotNumOfItemsDone->Caption(), u"11");
  EXPECT_EQ(Cell(form, 3, TDownloadDataForm::colProgress), u"Finished");
  EXPECT_EQ(Cell(form, 3, TDownloadDataForm::colStatus), u"40 b");
  EXPECT_TRUE(form.btnStart->Enabled());
  EXPECT_FALSE(form.btnStop->Enabled());
  const std::string saved = Folders.DownloadCacheFolder + UTF8Encode(UTF8Decode(URLToCacheFileName(lines[0])));
  EXPECT_EQ(FileContent(saved), std::string(40, 's'));
}

TEST_F(DownloadDataFormTest, EveryAnswerFinishesItsRowButOnlySuccessfulBodiesAreKept) {
  TDownloadDataForm form(nullptr, Folders);
  // Nothing listens on this port, so the last line fails to connect instead of getting an HTTP
  // answer.
  const int closed = THttpTestServer::ClosedPort();
  const std::vector<AnsiString> lines = {
      DownloadServer().Url("/pictures/p.png?n=3000"), DownloadServer().Url("/404"), DownloadServer().Url("/500"),
      DownloadServer().Url("/301"), "http://127.0.0.1:" + std::to_string(closed) + "/gone.png"};
  form.SetURLs(lines);
  SelectAll(form);
  Press(form.btnStart);
  ASSERT_TRUE(Pump([&] { return form.ToDo == 0; })) << "a 3xx or 5xx answer no longer keeps the batch open";
  EXPECT_EQ(form.DoneCount, 5);
  const auto rows = Rows(form);
  // 3000 / 1024 is about 2.9, and the fraction is cut off rather than rounded.
  EXPECT_EQ(Cell(form, 0, TDownloadDataForm::colStatus), u"2 kb");
  EXPECT_EQ(Cell(form, 1, TDownloadDataForm::colStatus), u"Unable to download (404)");
  EXPECT_EQ(Cell(form, 2, TDownloadDataForm::colStatus), u"Unable to download (500)");
  EXPECT_EQ(Cell(form, 3, TDownloadDataForm::colStatus), u"Unable to download (301)");
  // -1 stands for a request without any HTTP answer. The reason in brackets is taken from the row
  // itself, because its wording depends on the system.
  EXPECT_EQ(rows[4]->ResponseCode, -1);
  EXPECT_EQ(Cell(form, 4, TDownloadDataForm::colStatus), u"Unable to connect (" + UTF8Decode(rows[4]->StatusText) + u")");
  // Compared inside EXPECT_TRUE so that a failure does not print 3000 binary bytes.
  EXPECT_TRUE(FileContent(Folders.DownloadCacheFolder + URLToCacheFileName(lines[0])) == DownloadPattern(3000));
  std::vector<std::string> cached;
  for (const auto& entry : std::filesystem::directory_iterator(Folders.DownloadCacheFolder))
    cached.push_back(entry.path().filename().string());
  // The whole listing is compared, so a single extra file fails the test. The unspecified order of
  // a directory listing does not matter with one entry.
  EXPECT_EQ(cached, std::vector<std::string>{URLToCacheFileName(lines[0])}) << "no error page is kept as a file";
  // The four failures that belong to the same batch leave this field alone.
  EXPECT_EQ(form.LastSavedFile, Folders.DownloadCacheFolder + URLToCacheFileName(lines[0]));
}

TEST_F(DownloadDataFormTest, StopSendsRunningRowsBackToWaitingAndStartCountsThemOnce) {
  TDownloadDataForm form(nullptr, Folders);
  form.SetURLs({DownloadServer().Url("/slow?steps=10&ms=100&size=10&k=1"),
                DownloadServer().Url("/slow?steps=10&ms=100&size=10&k=2")});
  SelectAll(form);
  Press(form.btnStart);
  EXPECT_EQ(form.Active, 2);
  // Stop takes effect on the counters, buttons and rows at once, before the downloads themselves
  // have ended; that is why the test waits for RunningCount separately.
  Press(form.btnStop);
  EXPECT_EQ(form.Active, 0);
  EXPECT_TRUE(form.btnStart->Enabled());
  EXPECT_FALSE(form.btnStop->Enabled());
  for (TDownloadRow* row : Rows(form)) EXPECT_EQ(row->State, 0);
  // The aborted downloads end quietly.
  ASSERT_TRUE(Pump([] { return TlcHTTPAsync::RunningCount() == 0; }));
  // Delivers what the last aborted download may have queued while it ended. Without this,
  // DoneCount could be checked before a late message had its chance to change it.
  VclTest::RunPostedMessages();
  EXPECT_EQ(form.DoneCount, 0);
  SelectAll(form);
  Press(form.btnStart);
  EXPECT_EQ(form.ItemCount, 2) << "a row queued again is counted once";
  EXPECT_EQ(form.ToDo, 2);
  ASSERT_TRUE(Pump([&] { return form.DoneCount == 2; }));
  EXPECT_EQ(form.ToDo, 0);
}

TEST_F(DownloadDataFormTest, TheTimerShowsBytesSpeedAndDuration) {
  TDownloadDataForm form(nullptr, Folders);
  form.StartTick = GetTickCount();
  // Moves the test clock instead of waiting. 5000 bytes in 2000 ms are 2500 a second, shown as
  // 2.5kbs, so the speed is reckoned with 1000 to the k, unlike the sizes in the status column.
  VclTest::AdvanceClock(2000);
  form.TotalBytes = 5000;
  form.Timer1Timer(nullptr);
  EXPECT_EQ(form.labBytesRecd->Caption(), u"5000   2.5kbs");
  EXPECT_EQ(form.labDuration->Caption(), u"00:00:02");
  EXPECT_EQ(form.labRemainingTime->Caption(), u"Unknown");
  // With no time elapsed there is no speed to divide out, and the label falls back to "None"
  // although TotalBytes is still 5000.
  form.StartTick = GetTickCount();
  form.Timer1Timer(nullptr);
  EXPECT_EQ(form.labBytesRecd->Caption(), u"None");
  EXPECT_EQ(form.labDuration->Caption(), u"00:00:00");
}

TEST_F(DownloadDataFormTest, AMaximisedWindowOpensMaximisedAgain) {
  {
    // The inner block ends the first form's life before the second is made from the same folders,
    // so the second can only know the state from what the first one stored.
    TDownloadDataForm form(nullptr, Folders);
    EXPECT_NE(form.WindowState(), wsMaximized);
    form.vstDownloads->Header()->Columns()->Items(TDownloadDataForm::colType)->SetOptions({coVisible});
    form.vstDownloads->Header()->Columns()->Items(TDownloadDataForm::colURL)->SetWidth(222);
    form.SetWindowState(wsMaximized);
  }
  TDownloadDataForm again(nullptr, Folders);
  EXPECT_EQ(again.WindowState(), wsMaximized);
  EXPECT_TRUE(again.vstDownloads->Header()->Columns()->Items(TDownloadDataForm::colType)->IsVisible());
  EXPECT_EQ(again.vstDownloads->Header()->Columns()->Items(TDownloadDataForm::colURL)->Width(), 222);
}

// The data module's call, as the HTML importer makes it: the automatic run
// ends with OK after the last row and writes its lines to the database log.
TEST_F(DownloadDataFormTest, TheAutomaticRunClosesWithOkAndLogsItsDownloads) {
  Tdm dm(nullptr);
  dm.SetFolders(Folders);
  const std::vector<AnsiString> lines = {DownloadServer().Url("/pictures/a.png"),
                                         DownloadServer().Url("/slow?steps=3&ms=50&size=10")};
  bool pictured = false;
  // The answer has to be in place before ShowDownloadDataForm is called, since that call does not
  // return until the modal window is finished. An ASSERT that fails in here leaves the lambda, not
  // the test.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TDownloadDataForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ItemCount, 2) << "it started on show";
    // No button is pressed: the automatic run sets the modal result by itself once its rows are
    // through.
    ASSERT_TRUE(Pump([&] { return form->ModalResult() != mrNone; }));
    if (const char* dir = std::getenv("VX_SCREENSHOTS")) {
      std::filesystem::create_directories(dir);
      EXPECT_EQ(caption_fit::Clipped(form), std::vector<std::string>());
      EXPECT_EQ(caption_fit::Overlaps(form), std::vector<std::string>());
      pictured = VclTest::GrabPng(form, std::string(dir) + "/DownloadDataForm.png");
    }
  });
  EXPECT_EQ(dm.ShowDownloadDataForm(lines, true), mrOk);
  EXPECT_TRUE(pictured);
  const std::string log = FileContent(Folders.ProgramFolder + "vxDataBase.log");
  // Searched as parts of the log, so whatever stands before the tab on a line does not matter.
  for (const std::string& expected : std::vector<std::string>{"\tURL: " + lines[0], "\tsrt-GetAsync:URL: " + lines[0],
                                                             "\tso.url: " + lines[0], "\t  response: 200"})
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  EXPECT_TRUE(std::filesystem::exists(Folders.DownloadCacheFolder + "a.png"));
}

TEST_F(DownloadDataFormTest, WithoutAFolderForTheCacheTheWindowClosesAtOnce) {
  TAppFolders folders = Folders;
  WriteFileContent(Folder / "plain-file", "x");
  // A path below a plain file cannot be made into a folder under any account, whereas missing
  // permissions would not stop an administrator.
  folders.DownloadCacheFolder = Folder / "plain-file/downloadcache/";
  TDownloadDataForm form(nullptr, folders);
  // An empty CacheFolder is how the constructor reports the failure; FormShow then answers with
  // mrCancel.
  EXPECT_TRUE(form.CacheFolder.empty());
  form.FormShow(nullptr);
  EXPECT_EQ(form.ModalResult(), mrCancel);
}
