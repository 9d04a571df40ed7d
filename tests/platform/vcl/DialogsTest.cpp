// The open and save dialogs, worked as a person works them: a name typed
// into the dialog's box, its buttons pressed, its questions answered.
#include "platform/vcl/Dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VclFixture.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// The VX_SCREENSHOTS folder wins when it is set, otherwise a folder under the system's temporary
// one is used. It is created here because the path is handed straight to the code that writes the
// picture.
std::string Shot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "vcl-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// Turns the texts into plain strings so they can be compared with ordinary literals; order and
// length are kept, so a comparison also checks the sorting.
std::vector<std::string> Utf8(const std::vector<WideString>& Texts) {
  std::vector<std::string> out;
  for (const WideString& t : Texts) out.push_back(UTF8Encode(t));
  return out;
}

class DialogsTest : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    // The sub-folder has to come first, since an ofstream does not create the folder of the file
    // it opens and sub/c.vxm would silently be missing.
    fs::create_directories(Folder / "sub");
    // One byte goes into each file, which lets a test tell by size that a file was left alone. The
    // mixed case of a.vxm and B.VXM exercises filters and sorting that ignore case.
    for (const char* name : {"a.vxm", "B.VXM", "notes.txt", "sub/c.vxm"}) std::ofstream(Folder / name) << "x";
  }
  // Runs the dialog with Steps; the chosen file, or "(cancelled)".
  std::string Run(TOpenDialog& Dialog, std::function<void(VclTest::TFileDialogView&)> Steps) {
    // The steps are handed over before Execute because it returns only once the dialog is
    // finished, so they have to run from inside it.
    VclTest::AnswerFileDialog(std::move(Steps));
    // No expected path looks like this text, so a cancel and a choice can be checked by comparing
    // one string.
    if (!Dialog.Execute()) return "(cancelled)";
    return UTF8Encode(Dialog.FileName());
  }
  // Types the name and presses the accept button, answering a question
  // with Yes; its text (if any) is recorded.
  void Choose(VclTest::TFileDialogView& D, const WideString& Name, bool Yes = true) {
    D.TypeFileName(Name);
    // Accept gives back the text of the question or message that came up, or an empty string when
    // there was none. Empty texts are not recorded, so the size of Messages is the number of
    // messages shown.
    const WideString shown = D.Accept(Yes);
    if (!shown.empty()) Messages.push_back(UTF8Encode(shown));
  }
  // Ends with a slash, so names are appended directly. The dialog's own Folder() has no slash at
  // the end, and comparisons between the two must allow for that.
  std::string Path() const { return Folder.Path(); }
  // A person's pause: the folder listings still on their way arrive.
  static void Settle() {
    // Fifty rounds with a sleep of 4 ms give at least 200 ms. Messages are handled in each round,
    // as sleeping alone would not let this thread receive the listings.
    for (int i = 0; i < 50; ++i) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }
  TTestFolder Folder{"filedialogs"};
  // Filled by Choose in the order the messages appear. It lasts for the whole test, so a test that
  // loops over cases clears it before each one.
  std::vector<std::string> Messages;
};

TEST_F(DialogsTest, TheDialogShowsTheTitleFolderAndTypesAsGiven) {
  TSaveDialog dialog(nullptr);
  dialog.SetTitle(u"Vellumix  - Export List as...");
  dialog.SetInitialDir(UTF8Decode(Path()));
  // Captions and patterns alternate between the bars, a semicolon joins several patterns of one
  // type, and the bar at the end adds no fourth type. Types count from 1, so index 2 is *.vxm.
  dialog.SetFilter(u"Comma Separated Values files (*.csv)|*.csv|Vellumix Database files|*.vxm|Text|*.txt;*.vxm|");
  dialog.SetFilterIndex(2);
  EXPECT_EQ(Run(dialog,
                [&](VclTest::TFileDialogView& d) {
                  EXPECT_EQ(d.Caption(), u"Vellumix  - Export List as...");
                  EXPECT_EQ(UTF8Encode(d.Folder()) + "/", Path());
                  EXPECT_EQ(Utf8(d.FileTypes()),
                            (std::vector<std::string>{"Comma Separated Values files (*.csv)",
                                                      "Vellumix Database files", "Text"}));
                  EXPECT_EQ(d.FileType(), 2);
                  // Folders first, then the files of the type, without regard
                  // to the case of their names.
                  EXPECT_EQ(Utf8(d.Entries()), (std::vector<std::string>{"sub", "a.vxm", "B.VXM"}));
                  // Type 3 has the patterns *.txt and *.vxm, so notes.txt joins the two database
                  // files.
                  d.ChooseFileType(3);
                  EXPECT_EQ(Utf8(d.Entries()), (std::vector<std::string>{"sub", "a.vxm", "B.VXM", "notes.txt"}));
                  // The folder holds no .csv file; sub stays because folders are listed whatever
                  // the type.
                  d.ChooseFileType(1);
                  EXPECT_EQ(Utf8(d.Entries()), (std::vector<std::string>{"sub"}));
                  EXPECT_TRUE(d.Resizable());
                  d.ChooseFileType(2);
                  EXPECT_EQ(Utf8(d.Entries()), (std::vector<std::string>{"sub", "a.vxm", "B.VXM"}));
                  // Fills the box for the picture and gives Cancel something to discard: FileName
                  // must still be empty afterwards.
                  d.TypeFileName(u"new");
                  EXPECT_TRUE(d.GrabPng(Shot("SaveDialog.png")));
                  d.Cancel();
                }),
            "(cancelled)");
  // Cancel changes nothing.
  EXPECT_EQ(dialog.FilterIndex(), 2);
  EXPECT_EQ(dialog.FileName(), u"");
}

TEST_F(DialogsTest, SaveTakesANameAsTheOptionsSay) {
  const std::string exists = "a.vxm already exists.\nDo you want to replace it?";
  // The message names the whole path, so only its end, from /missing on, is fixed. The name has
  // already gained the default extension: missing/x was typed.
  const std::string noFolder = "/missing/x.vxm\nFolder not found.";
  struct TCase {
    const char* Name;
    TOpenOptions Options;
    const char16_t* DefaultExt;
    std::function<void(VclTest::TFileDialogView&)> Steps;
    std::string Chosen;
    // The start of each message shown (after the folder where one is
    // named).
    std::vector<std::string> Messages;
  };
  // The set for the ordinary cases; a case that shows what happens without an option lists its own
  // smaller set.
  const TOpenOptions all{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing};
  // The default extension is added only to a name without one: "new" becomes new.vxm and "new.db"
  // stays. It is added before the look for an existing file, so typing "a" asks about a.vxm.
  const TCase cases[] = {
      {"a new name gets the extension", all, u"vxm", [&](VclTest::TFileDialogView& d) { Choose(d, u"new"); }, Path() + "new.vxm", {}},
      {"an extension typed stays", all, u"vxm", [&](VclTest::TFileDialogView& d) { Choose(d, u"new.db"); }, Path() + "new.db", {}},
      {"no default extension", all, u"", [&](VclTest::TFileDialogView& d) { Choose(d, u"plain"); }, Path() + "plain", {}},
      {"an existing file, replaced", all, u"vxm", [&](VclTest::TFileDialogView& d) { Choose(d, u"a"); }, Path() + "a.vxm", {exists}},
      {"an existing file kept, then another name", all, u"vxm",
       [&](VclTest::TFileDialogView& d) {
         // Answering No keeps the dialog open, so the second name goes into the same dialog.
         // "other" becomes other.vxm, which is new and raises no question, so one message is
         // expected in all.
         Choose(d, u"a.vxm", false);
         EXPECT_FALSE(d.Closed());
         Choose(d, u"other");
       },
       Path() + "other.vxm",
       {exists}},
      {"no question without the option", {ofPathMustExist}, u"vxm", [&](VclTest::TFileDialogView& d) { Choose(d, u"a"); },
       Path() + "a.vxm", {}},
      {"a missing folder is refused", all, u"vxm",
       [&](VclTest::TFileDialogView& d) {
         // The refusal leaves the dialog open with nothing chosen, so the steps end it with
         // Cancel.
         Choose(d, u"missing/x");
         EXPECT_FALSE(d.Closed());
         d.Cancel();
       },
       "(cancelled)",
       {noFolder}},
      {"a missing folder without the option", {ofOverwritePrompt}, u"vxm", [&](VclTest::TFileDialogView& d) { Choose(d, u"missing/x"); },
       Path() + "missing/x.vxm", {}},
      {"a name in a sub-folder", all, u"vxm", [&](VclTest::TFileDialogView& d) { Choose(d, u"sub/e"); }, Path() + "sub/e.vxm", {}},
      {"a full path", all, u"vxm", [&](VclTest::TFileDialogView& d) { Choose(d, UTF8Decode(Path() + "sub/../full")); },
       Path() + "full.vxm", {}},
      // Typed through ".." back into the folder shown, once its list is
      // read: the folder, named on the way, is not the choice, whether the
      // press comes at once or after the listings settle.
      {"a full path typed once the list is shown", all, u"vxm",
       [&](VclTest::TFileDialogView& d) {
         EXPECT_EQ(Utf8(d.Entries()), (std::vector<std::string>{"sub", "a.vxm", "B.VXM"}));
         Choose(d, UTF8Decode(Path() + "sub/../full"));
       },
       Path() + "full.vxm", {}},
      {"a full path, the listings settled before the press", all, u"vxm",
       [&](VclTest::TFileDialogView& d) {
         // The result is not needed; the call is there so that the list has been read before the
         // name is typed.
         d.Entries();
         // Typing and pressing are separate here instead of going through Choose, so that Settle
         // can run between them.
         d.TypeFileName(UTF8Decode(Path() + "sub/../full"));
         Settle();
         EXPECT_EQ(d.Accept(true), u"");
       },
       Path() + "full.vxm", {}},
      {"a folder's name opens it", all, u"vxm",
       [&](VclTest::TFileDialogView& d) {
         // The name of an existing folder is followed rather than returned, and gets no extension.
         // The box is emptied, and the next name counts from the new folder, so "d" gives
         // sub/d.vxm.
         Choose(d, u"sub");
         EXPECT_FALSE(d.Closed());
         EXPECT_EQ(UTF8Encode(d.Folder()), Path() + "sub");
         EXPECT_EQ(d.FileNameText(), u"");
         Choose(d, u"d");
       },
       Path() + "sub/d.vxm",
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Messages.clear();
    // A new dialog for each case keeps the folder and name of one choice from reaching the next.
    TSaveDialog dialog(nullptr);
    dialog.SetInitialDir(UTF8Decode(Path()));
    dialog.SetDefaultExt(c.DefaultExt);
    dialog.SetFilter(u"Vellumix Database files|*.vxm");
    dialog.SetOptions(c.Options);
    EXPECT_EQ(Run(dialog, c.Steps), c.Chosen);
    // This has to be an ASSERT: the loop below indexes both lists by the size of the first, and
    // would read past the end of the second if it were shorter.
    ASSERT_EQ(Messages.size(), c.Messages.size());
    for (size_t i = 0; i < Messages.size(); ++i)
      EXPECT_NE(Messages[i].find(c.Messages[i]), std::string::npos) << Messages[i];
  }
  // Zero means that no dialog was cancelled for want of an answer, so each "(cancelled)" above
  // came from the steps.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // The dialog itself writes nothing.
  EXPECT_FALSE(fs::exists(Folder / "new.vxm"));
  // Still the single byte from SetUp, although a.vxm was chosen for saving.
  EXPECT_EQ(fs::file_size(Folder / "a.vxm"), 1u);
}

TEST_F(DialogsTest, TheTypeChosenComesBack) {
  struct TCase {
    Integer FilterIndex;
    // The type chosen in the dialog (0: none).
    Integer Choose;
    Integer Shown;
    // FilterIndex after the dialog is accepted. The case {7, 0, 1, 1} asks for type 7 of two, sees
    // type 1 and reads back 1, so an index out of range is replaced even when no type is picked.
    Integer Result;
  };
  // A type out of range shows the first.
  const TCase cases[] = {{1, 0, 1, 1}, {2, 0, 2, 2}, {1, 2, 1, 2}, {7, 0, 1, 1}, {0, 2, 1, 2}};
  for (const TCase& c : cases) {
    // Packs both inputs into one number for the failure text: 7 and 0 give 70, 1 and 2 give 12.
    SCOPED_TRACE(c.FilterIndex * 10 + c.Choose);
    TSaveDialog dialog(nullptr);
    dialog.SetInitialDir(UTF8Decode(Path()));
    dialog.SetFilter(u"Comma Separated Values files (*.csv)|*.csv|Text files (*.txt)|*.txt");
    dialog.SetFilterIndex(c.FilterIndex);
    EXPECT_EQ(Run(dialog,
                  [&](VclTest::TFileDialogView& d) {
                    EXPECT_EQ(d.FileType(), c.Shown);
                    if (c.Choose > 0) d.ChooseFileType(c.Choose);
                    // Typed with its extension, so the path is the same whichever type is
                    // selected.
                    Choose(d, u"list.csv");
                  }),
              Path() + "list.csv");
    EXPECT_EQ(dialog.FilterIndex(), c.Result);
  }
}

TEST_F(DialogsTest, OpenWantsAnExistingFileWhenTheOptionSaysSo) {
  struct TCase {
    const char* Name;
    TOpenOptions Options;
    std::function<void(VclTest::TFileDialogView&)> Steps;
    std::string Chosen;
    std::vector<std::string> Messages;
  };
  const TOpenOptions must{ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing};
  const TCase cases[] = {
      {"an existing file", must, [&](VclTest::TFileDialogView& d) { Choose(d, u"a.vxm"); }, Path() + "a.vxm", {}},
      {"a missing file, then an existing one", must,
       [&](VclTest::TFileDialogView& d) {
         // The button stays disabled while the name is no file.
         Choose(d, u"nothing.vxm");
         // Pressing the disabled button shows no message, so the case expects an empty list
         // although a name was refused.
         EXPECT_FALSE(d.CanAccept());
         EXPECT_FALSE(d.Closed());
         Choose(d, u"sub/c.vxm");
       },
       Path() + "sub/c.vxm",
       {}},
      {"a missing folder", must,
       [&](VclTest::TFileDialogView& d) {
         Choose(d, u"missing/a.vxm");
         EXPECT_FALSE(d.CanAccept());
         d.Cancel();
       },
       "(cancelled)",
       {}},
      {"a missing folder, any file", {ofPathMustExist},
       [&](VclTest::TFileDialogView& d) {
         // Without ofFileMustExist the button takes the press, and the missing folder is then
         // reported in a message. With that option, as in the case above, the button is disabled
         // and no message appears.
         Choose(d, u"missing/a.vxm");
         EXPECT_FALSE(d.Closed());
         d.Cancel();
       },
       "(cancelled)",
       {"/missing/a.vxm\nFolder not found."}},
      {"a missing file without the option", {ofHideReadOnly}, [&](VclTest::TFileDialogView& d) { Choose(d, u"new.vxm"); },
       Path() + "new.vxm", {}},
      // An open dialog never asks about replacing.
      {"an existing file, no question", {ofOverwritePrompt}, [&](VclTest::TFileDialogView& d) { Choose(d, u"a.vxm"); },
       Path() + "a.vxm", {}},
      {"cancelled", must, [&](VclTest::TFileDialogView& d) { d.Cancel(); }, "(cancelled)", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Messages.clear();
    TOpenDialog dialog(nullptr);
    dialog.SetTitle(u"Vellumix  - Open An Existing Database");
    dialog.SetInitialDir(UTF8Decode(Path()));
    dialog.SetFilter(u"Vellumix Database files (vxm)|*.vxm");
    dialog.SetOptions(c.Options);
    EXPECT_EQ(Run(dialog, c.Steps), c.Chosen);
    ASSERT_EQ(Messages.size(), c.Messages.size());
    for (size_t i = 0; i < Messages.size(); ++i)
      EXPECT_NE(Messages[i].find(c.Messages[i]), std::string::npos) << Messages[i];
  }
}

TEST_F(DialogsTest, SeveralFilesAreChosenAtOnceWithTheOption) {
  // One dialog serves all the cases, so the choice of the last case, a single file, is still there
  // for the checks after the loop.
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(UTF8Decode(Path()));
  dialog.SetFilter(u"All files|*");
  dialog.SetOptions({ofFileMustExist, ofAllowMultiSelect});
  struct TCase {
    const char* Name;
    std::function<void(VclTest::TFileDialogView&)> Steps;
    std::vector<std::string> Files;
  };
  const TCase cases[] = {
      {"two files, in the order typed", [&](VclTest::TFileDialogView& d) { Choose(d, u"\"notes.txt\" \"a.vxm\""); },
       {Path() + "notes.txt", Path() + "a.vxm"}},
      {"one file is a list of one", [&](VclTest::TFileDialogView& d) { Choose(d, u"B.VXM"); }, {Path() + "B.VXM"}},
      {"a folder's files after changing into it",
       [&](VclTest::TFileDialogView& d) {
         // The first name only changes the folder; the quoted name that follows is then looked up
         // in sub.
         Choose(d, u"sub");
         EXPECT_FALSE(d.Closed());
         Choose(d, u"\"c.vxm\"");
       },
       {Path() + "sub/c.vxm"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // FileName is the first of Files as typed, so notes.txt comes back here although a.vxm sorts
    // before it.
    EXPECT_EQ(Run(dialog, c.Steps), c.Files.front());
    EXPECT_EQ(Utf8(dialog.Files()), c.Files);
  }
  // Cancel keeps the last choice; without the option one name is one file.
  EXPECT_EQ(Run(dialog, [](VclTest::TFileDialogView& d) { d.Cancel(); }), "(cancelled)");
  EXPECT_EQ(dialog.Files().size(), 1u);
  // (The last choice, given back as the name, would open its own folder.)
  dialog.SetFileName(u"");
  dialog.SetOptions({ofFileMustExist});
  EXPECT_EQ(Run(dialog, [&](VclTest::TFileDialogView& d) { Choose(d, u"notes.txt"); }), Path() + "notes.txt");
  EXPECT_EQ(Utf8(dialog.Files()), std::vector<std::string>{Path() + "notes.txt"});
}

TEST_F(DialogsTest, TheStartFolderNameAndSizeFollowTheProperties) {
  TOpenDialog dialog(nullptr);
  dialog.SetOptions({ofFileMustExist});
  // A folder that does not exist gives the current one.
  dialog.SetInitialDir(UTF8Decode(Path() + "no such folder"));
  // The current folder belongs to the whole process, so it is kept here and put back after the
  // run. The checks in between are EXPECTs, which do not leave the function, so a failure does not
  // skip that.
  const fs::path current = fs::current_path();
  fs::current_path(Folder / "sub");
  EXPECT_EQ(Run(dialog,
                [&](VclTest::TFileDialogView& d) {
                  EXPECT_EQ(UTF8Encode(d.Folder()), Path() + "sub");
         EXPECT_EQ(d.FileNameText(), u"");
                  // The options set above lack ofEnableSizing.
                  EXPECT_FALSE(d.Resizable());
                  // Without a filter every file shows.
                  EXPECT_EQ(Utf8(d.Entries()), (std::vector<std::string>{"c.vxm"}));
                  d.Cancel();
                }),
            "(cancelled)");
  fs::current_path(current);
  // The name given shows in the box and is taken as it stands.
  dialog.SetInitialDir(UTF8Decode(Path()));
  dialog.SetFileName(u"notes.txt");
  EXPECT_EQ(Run(dialog,
                [&](VclTest::TFileDialogView& d) {
                  // The box shows the bare name as given, while the accepted result is the full
                  // path in the initial folder.
                  EXPECT_EQ(d.FileNameText(), u"notes.txt");
                  EXPECT_TRUE(d.Accept().empty());
                }),
            Path() + "notes.txt");
  // A dialog with no answer in a test is cancelled and counted.
  const Integer before = VclTest::UnansweredModals();
  // Execute is called without Run, so no steps are waiting: those of the run before served that
  // one dialog only.
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(VclTest::UnansweredModals(), before + 1);
  // The forced cancel keeps the earlier choice, which is by now the full path and no longer the
  // bare name.
  EXPECT_EQ(dialog.FileName(), UTF8Decode(Path() + "notes.txt"));
}

}  // namespace
