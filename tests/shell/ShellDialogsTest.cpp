// The password change dialog and the open and save dialogs, as the data
// module asks for them through the shell's dialogs.
#include "shell/ShellDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "controls/uluDynaMess.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/PasswdChangeForm.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the shell's dialogs with scripted answers. A test first registers a function for the next
// modal window, popup menu or file dialog, then makes the call that opens it; the function acts as
// the user while that call is still waiting. The texts of message boxes collect in Boxes, which
// the tests compare with what they expect.
class ShellDialogsTest : public ShellTest {
protected:
  // The popup answer is reset before the base class tears down, so the function a test installed
  // for its menu does not stay in place for the next test.
  void TearDown() override {
    VclTest::AnswerPopups(nullptr);
    ShellTest::TearDown();
  }
  // The next message box: its text is recorded, then it is answered with
  // its first button (Yes) or closed (No, Cancel).
  void AnswerBox(bool Yes) {
    // Yes is captured by value because the function runs later, when the box opens and AnswerBox
    // has already returned.
    VclTest::AnswerModal([this, Yes](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      ASSERT_NE(box, nullptr);
      Boxes.push_back(UTF8Encode(box->MessageLabel->Caption()));
      // The cast gives both arms of the conditional the common type TControl*.
      VclTest::Click(Yes ? static_cast<TControl*>(box->Button2) : box->MMButton1, 5, 5);
    });
  }
  // Box texts in UTF-8, in the order shown. Tests that go through several cases with boxes clear
  // it at the start of each case.
  std::vector<std::string> Boxes;
  TShellDialogs Dialogs;
};

// ---- the password change dialog ----------------------------------------------

TEST_F(ShellDialogsTest, ThePasswordDialogHasItsBoxesAndItsTwelveMethods) {
  TPasswdChangeForm form(Application);
  EXPECT_EQ(form.Caption(), u"Create or Change Password");
  EXPECT_EQ(form.plixGroupBox2->Caption(), u" Password ");
  EXPECT_EQ(form.plixGroupBox1->Caption(), u" Options ");
  EXPECT_EQ(form.HeaderLabel->Caption(), u"Always make a backup before changing any properties.");
  for (TEdit* box : {form.LuEdit1, form.LuEdit2, form.LuEdit3}) EXPECT_EQ(box->PasswordChar(), u'*');
  EXPECT_EQ(form.Label1->Caption(), u"Enter the EXISTING password:");
  EXPECT_EQ(form.Label6->Caption(), u"Enter the NEW password:");
  EXPECT_EQ(form.Label7->Caption(), u"Enter the NEW password, again:");
  // The tag is not the menu position: 5 is left out, so from "Square" on (position 5, tag 6) each
  // tag is one more than its position.
  const std::vector<std::pair<const char16_t*, Integer>> methods = {
      {u"Rijndael 128", 0}, {u"Rijndael 256", 1},   {u"Blowfish", 2},       {u"Twofish 128", 3},
      {u"Twofish 256", 4},  {u"Square", 6},         {u"DES Single 8", 7},   {u"DES Double 8", 8},
      {u"DES Double 16", 9}, {u"DES Triple 8", 10}, {u"DES Triple 16", 11}, {u"DES Triple 24", 12}};
  // Fatal on a mismatch, because the loop below reads the menu at each index of the table.
  ASSERT_EQ(form.pmEnc->Items()->Count(), static_cast<Integer>(methods.size()));
  for (size_t i = 0; i < methods.size(); ++i) {
    TMenuItem* item = form.pmEnc->Items()->Items(static_cast<Integer>(i));
    EXPECT_EQ(item->Caption(), methods[i].first);
    EXPECT_EQ(item->Tag(), methods[i].second);
  }
  // The default until one is chosen; a choice shows at the menu's head with
  // its tag.
  EXPECT_EQ(form.EncryptionMethod(), u"Rijndael 128");
  EXPECT_EQ(form.smEnc->Tag(), 0);
  EXPECT_EQ(form.smEnc->Hint(), u"If you are not sure then leave the default as it is");
  EXPECT_TRUE(form.ChooseEncryptionMethod(u"Square"));
  EXPECT_EQ(form.EncryptionMethod(), u"Square");
  EXPECT_EQ(form.smEnc->Tag(), 6);
  // A name that is not in the menu returns false and leaves the earlier choice standing.
  EXPECT_FALSE(form.ChooseEncryptionMethod(u"Rot13"));
  EXPECT_EQ(form.EncryptionMethod(), u"Square");
  // The vault's form of it.
  form.HideOptions();
  EXPECT_FALSE(form.plixGroupBox1->Visible());
  EXPECT_EQ(form.plixGroupBox2->Width(), 505);
}

TEST_F(ShellDialogsTest, OkRefusesDifferingNewPasswordsAndAWrongExistingOne) {
  // Current is the password the form is told is in force; the other three are typed into the boxes
  // in this order.
  struct TCase {
    const char* Name;
    const char16_t* Current;
    const char16_t* Existing;
    const char16_t* New;
    const char16_t* Again;
    // The error shown by OK, or empty when OK closes the dialog.
    const char* Error;
  };
  const char* differ = "Both of the NEW passwords must be the same.";
  const char* existing = "You must enter the EXISTING password in order to make any changes.";
  // The comparison is exact: "Old" and "old " with a blank both fail against "old". An empty new
  // password is accepted when its repeat is empty too, which is how a password is removed. With
  // none set, the existing box has to stay empty.
  const TCase cases[] = {
      {"new ones differ", u"old", u"old", u"n1", u"n2", differ},
      // The new passwords are looked at first.
      {"both wrong", u"old", u"wrong", u"n1", u"n2", differ},
      {"existing wrong", u"old", u"Old", u"new", u"new", existing},
      {"existing with a blank", u"old", u"old ", u"new", u"new", existing},
      {"none set, none typed", u"", u"", u"first", u"first", nullptr},
      {"none set, one typed", u"", u"x", u"first", u"first", existing},
      {"changed", u"old", u"old", u"new", u"new", nullptr},
      {"removed", u"old", u"old", u"", u"", nullptr},
      {"case counts in the new ones", u"", u"", u"Abc", u"abc", differ},
  };
  // The OK button on the shown dialog (its error boxes are the only modal
  // windows then).
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.clear();
    // A new form for each case, so neither the typed texts nor the modal result carry over.
    TPasswdChangeForm form(Application);
    form.SetCurrentPassword(c.Current);
    // Shown without a modal loop, so the test goes on running and can read the modal result after
    // the handler returns.
    form.Show();
    VclTest::TypeText(form.LuEdit1, c.Existing);
    VclTest::TypeText(form.LuEdit2, c.New);
    VclTest::TypeText(form.LuEdit3, c.Again);
    // The answer has to be waiting before OK is handled, since the error box opens inside the
    // handler.
    if (c.Error != nullptr) AnswerBox(true);
    // The handler itself: a box shown from within a click that the test's
    // mouse still holds would not get the test's clicks.
    form.LuButton2Click(form.LuButton2);
    // mrNone means the dialog would stay open for another try; mrOk means it would close.
    EXPECT_EQ(form.ModalResult(), c.Error == nullptr ? mrOk : mrNone);
    EXPECT_EQ(Boxes, c.Error == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.Error});
  }
  // A box that opens where no answer was registered never reaches Boxes, so it is looked for here.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ShellDialogsTest, TheDataModuleGetsTheTypedPasswordsOnOkAndNothingOnCancel) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // Registered first because AskPasswordChange does not return until the dialog closes.
    // Capturing by reference is fine here: the function runs inside that call, while ok is still
    // alive.
    VclTest::AnswerModal([&](TCustomForm* F) {
      auto* form = dynamic_cast<TPasswdChangeForm*>(F);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->Caption(), u"Vellumix - Database Password Options and Encryption");
      EXPECT_EQ(form->Label3->Caption(), u"Secret.vxm");
      // The same texts are typed on both passes, so the Cancel pass shows that typed passwords are
      // dropped and not merely that the boxes were empty.
      VclTest::TypeText(form->LuEdit1, u"old");
      VclTest::TypeText(form->LuEdit2, u"new one");
      VclTest::TypeText(form->LuEdit3, u"new one");
      VclTest::Click(ok ? form->LuButton2 : form->LuButton3, 5, 5);
    });
    // Starts empty on each pass; after Cancel its four fields must still be empty.
    TPasswordChange answer;
    EXPECT_EQ(Dialogs.AskPasswordChange(u"Vellumix - Database Password Options and Encryption", u"Secret.vxm",
                                        u"old", answer),
              ok);
    EXPECT_EQ(answer.ExistingPassword, ok ? u"old" : u"");
    EXPECT_EQ(answer.NewPassword, ok ? u"new one" : u"");
    EXPECT_EQ(answer.RepeatedPassword, ok ? u"new one" : u"");
    // The method menu is not touched here, so OK hands over the default method.
    EXPECT_EQ(answer.Algorithm, ok ? u"Rijndael 128" : u"");
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ShellDialogsTest, TheMethodIsChosenFromTheButtonsMenu) {
  // Picks the entry by its caption. If it were missing, nullptr would choose nothing and the
  // caption check after the click would fail.
  VclTest::AnswerPopups([](TPopupMenu* Menu) -> TMenuItem* {
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == u"DES Triple 16") return Menu->Items()->Items(i);
    return nullptr;
  });
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* form = dynamic_cast<TPasswdChangeForm*>(F);
    ASSERT_NE(form, nullptr);
    // The menu opens and is answered within this click, so the new caption and tag can be read
    // right after it.
    VclTest::Click(form->smEnc, 10, 10);
    EXPECT_EQ(form->smEnc->Caption(), u"DES Triple 16");
    // "DES Triple 16" is at menu position 10 but has tag 11, because the tags skip 5.
    EXPECT_EQ(form->smEnc->Tag(), 11);
    VclTest::TypeText(form->LuEdit1, u"s3cret");
    VclTest::TypeText(form->LuEdit2, u"n3w s3cret");
    VclTest::TypeText(form->LuEdit3, u"n3w s3cret");
    // Every box shows stars only.
    EXPECT_EQ(caption_fit::Clipped(form), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(form), std::vector<std::string>());
    // The picture is taken before OK is clicked, while the form is still open with its boxes
    // filled in.
    EXPECT_TRUE(VclTest::GrabPng(form, ShotFile("PasswdChangeForm.png")));
    VclTest::Click(form->LuButton2, 5, 5);
  });
  TPasswordChange answer;
  ASSERT_TRUE(Dialogs.AskPasswordChange(u"", u"/data/Secret.vxm", u"s3cret", answer));
  EXPECT_EQ(answer.Algorithm, u"DES Triple 16");
  EXPECT_EQ(answer.NewPassword, u"n3w s3cret");
}

// ---- the open and save dialogs ---------------------------------------------

class FileDialogsTest : public ShellDialogsTest {
protected:
  void SetUp() override {
    ShellDialogsTest::SetUp();
    // The folder has to exist before "sub/c.vxm" is written, as an ofstream creates no folders.
    fs::create_directories(Folder / "sub");
    // Each stream is a temporary that closes at the end of the statement, so the file is complete
    // before a dialog lists it.
    for (const char* name : {"a.vxm", "notes.txt", "sub/c.vxm"}) std::ofstream(Folder / name) << "x";
  }
  static std::vector<std::string> Utf8(const std::vector<WideString>& Texts) {
    std::vector<std::string> out;
    for (const WideString& t : Texts) out.push_back(UTF8Encode(t));
    return out;
  }
  // Types the name and presses the dialog's button; a question it asks
  // then is answered Yes and its text recorded.
  void Choose(VclTest::TFileDialogView& D, const WideString& Name, bool Yes = true) {
    D.TypeFileName(Name);
    const WideString shown = D.Accept(Yes);
    // An empty text means that no box came up, so only real messages are recorded.
    if (!shown.empty()) Boxes.push_back(UTF8Encode(shown));
  }
  // Ends with a slash, which is why the expected results append the file name directly.
  std::string Path() const { return Folder.Path(); }
  // Google Test builds a fixture object for each test, so each test gets a folder object of its
  // own.
  TTestFolder Folder{"filedialogs"};
};

TEST_F(FileDialogsTest, ANewDatabaseFileIsChosenAsTheDataModuleAsks) {
  TNewDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Create A New Database File";
  dialog.InitialFolder = UTF8Decode(Path());
  dialog.DefaultExtension = u"vxm";
  dialog.Filter = u"Vellumix Database files|*.vxm";
  // The question names "a.vxm" though only "a" is typed: the extension is added before the dialog
  // looks for an existing file.
  const std::string exists = "a.vxm already exists.\nDo you want to replace it?";
  // "(cancelled)" in Chosen marks a case in which the dialog returns no file.
  struct TCase {
    const char* Name;
    bool OverwritePrompt;
    std::function<void(VclTest::TFileDialogView&)> Steps;
    std::string Chosen;
    std::vector<std::string> Boxes;
  };
  const TCase cases[] = {
      {"a new name gets the extension", true, [&](VclTest::TFileDialogView& d) { Choose(d, u"new"); },
       Path() + "new.vxm", {}},
      {"an existing file is replaced after the question", true,
       [&](VclTest::TFileDialogView& d) {
         // Answering No keeps the dialog open, so the name can be entered again and answered Yes.
         // The same question is therefore expected twice.
         Choose(d, u"a", false);
         EXPECT_FALSE(d.Closed());
         Choose(d, u"a");
       },
       Path() + "a.vxm",
       {exists, exists}},
      {"no question without the option", false, [&](VclTest::TFileDialogView& d) { Choose(d, u"a"); },
       Path() + "a.vxm", {}},
      {"a missing folder is refused", true,
       [&](VclTest::TFileDialogView& d) {
         // The refusal leaves the dialog open, so this step has to cancel it before the waiting
         // call can return.
         Choose(d, u"missing/x");
         EXPECT_FALSE(d.Closed());
         d.Cancel();
       },
       "(cancelled)",
       {Path() + "missing/x.vxm\nFolder not found.\nPlease verify the correct folder name was given."}},
      {"cancelled", true, [&](VclTest::TFileDialogView& d) { d.Cancel(); }, "(cancelled)", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.clear();
    // One request object serves all the cases and only this option differs between them.
    dialog.OverwritePrompt = c.OverwritePrompt;
    VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& d) {
      EXPECT_EQ(d.Caption(), u"Vellumix  - Create A New Database File");
      EXPECT_EQ(Utf8(d.FileTypes()), std::vector<std::string>{"Vellumix Database files"});
      // The dialog reports its folder without the closing slash that Path() has.
      EXPECT_EQ(UTF8Encode(d.Folder()) + "/", Path());
      EXPECT_TRUE(d.Resizable());
      c.Steps(d);
    });
    // Preset to the marker, so a cancelled dialog has to leave the variable as it was as well as
    // return false.
    WideString chosen = u"(cancelled)";
    EXPECT_EQ(Dialogs.AskNewDatabaseFile(dialog, chosen), c.Chosen != "(cancelled)");
    EXPECT_EQ(UTF8Encode(chosen), c.Chosen);
    EXPECT_EQ(Boxes, c.Boxes);
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // The dialog only gives back a name: "new.vxm" was chosen in the first case and still has not
  // been created.
  EXPECT_FALSE(fs::exists(Folder / "new.vxm"));
}

TEST_F(FileDialogsTest, TheOtherSaveDialogsChooseAFileAndAType) {
  TSaveFileDialog dialog;
  dialog.Title = u"Vellumix  - Export List as...";
  dialog.InitialFolder = UTF8Decode(Path());
  dialog.DefaultExtension = u"csv";
  dialog.Filter = u"Comma Separated Values files (*.csv)|*.csv|Text files (*.txt)|*.txt";
  // FilterIndex is the type asked for, Entries the list shown once a type is chosen, and Result
  // the index found in the request afterwards.
  struct TCase {
    Integer FilterIndex;
    // The type chosen in the dialog (0: none).
    Integer Choose;
    const char16_t* Name;
    std::vector<std::string> Entries;
    Integer Result;
    std::string File;
  };
  // The added extension is the default one, not that of the chosen type: "other" with type 2
  // becomes "other.csv", while "list.txt" keeps its own. The folder "sub" is listed under both
  // types, "notes.txt" only under the second, and "a.vxm" under neither.
  const TCase cases[] = {
      {1, 0, u"list", {"sub"}, 1, Path() + "list.csv"},
      {2, 0, u"list.txt", {"sub", "notes.txt"}, 2, Path() + "list.txt"},
      {1, 2, u"other", {"sub", "notes.txt"}, 2, Path() + "other.csv"},
      // A type out of range shows the first.
      {7, 0, u"x", {"sub"}, 1, Path() + "x.csv"},
      // Cancelled: nothing changes.
      {2, 1, nullptr, {"sub"}, 2, "(none)"},
  };
  for (const TCase& c : cases) {
    // Puts both numbers into one trace value: type 1 switched to 2 reads 12, and type 7 left alone
    // reads 70.
    SCOPED_TRACE(c.FilterIndex * 10 + c.Choose);
    // Set anew for each case because the call below writes the type in use back into the request.
    dialog.FilterIndex = c.FilterIndex;
    VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& d) {
      EXPECT_EQ(d.Caption(), u"Vellumix  - Export List as...");
      // The type is changed before the entries are read, as it decides which files are listed.
      if (c.Choose > 0) d.ChooseFileType(c.Choose);
      EXPECT_EQ(Utf8(d.Entries()), c.Entries);
      if (c.Name == nullptr) return d.Cancel();
      Choose(d, c.Name);
    });
    WideString file = u"(none)";
    EXPECT_EQ(Dialogs.AskSaveFile(dialog, file), c.Name != nullptr);
    EXPECT_EQ(UTF8Encode(file), c.File);
    // An index of 7 comes back as 1, the type really shown. The cancelled case switched to type 1
    // in the dialog, yet the request keeps its 2.
    EXPECT_EQ(dialog.FilterIndex, c.Result);
  }
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(FileDialogsTest, AnExistingDatabaseFileIsChosenToOpen) {
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Open An Existing Database";
  dialog.Filter = u"Vellumix Database files (vxm)|*.vxm";
  dialog.InitialFolder = UTF8Decode(Path());
  struct TCase {
    const char* Name;
    std::function<void(VclTest::TFileDialogView&)> Steps;
    std::string Chosen;
  };
  const TCase cases[] = {
      {"a file of the folder",
       [&](VclTest::TFileDialogView& d) {
         // "notes.txt" is kept out by the filter, and "c.vxm" does not appear because only the
         // folder holding it is listed.
         EXPECT_EQ(Utf8(d.Entries()), (std::vector<std::string>{"sub", "a.vxm"}));
         d.TypeFileName(u"a.vxm");
         EXPECT_TRUE(d.GrabPng(ShotFile("OpenDatabaseDialog.png")));
         EXPECT_TRUE(d.Accept().empty());
       },
       Path() + "a.vxm"},
      {"a file that is not there cannot be opened",
       [&](VclTest::TFileDialogView& d) {
         d.TypeFileName(u"gone.vxm");
         // For a missing file the button cannot be used; pressing it anyway gives no message and
         // leaves the dialog open, so another name can follow.
         EXPECT_FALSE(d.CanAccept());
         EXPECT_TRUE(d.Accept().empty());
         EXPECT_FALSE(d.Closed());
         // A relative path is taken from the folder shown and comes back as a full path.
         Choose(d, u"sub/c.vxm");
       },
       Path() + "sub/c.vxm"},
      {"cancelled", [&](VclTest::TFileDialogView& d) { d.Cancel(); }, "(cancelled)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& d) {
      EXPECT_EQ(d.Caption(), u"Vellumix  - Open An Existing Database");
      EXPECT_EQ(Utf8(d.FileTypes()), std::vector<std::string>{"Vellumix Database files (vxm)"});
      c.Steps(d);
    });
    WideString chosen = u"(cancelled)";
    EXPECT_EQ(Dialogs.AskOpenDatabaseFile(dialog, chosen), c.Chosen != "(cancelled)");
    EXPECT_EQ(UTF8Encode(chosen), c.Chosen);
  }
  // Boxes is not cleared between the cases, so this one check covers them all.
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// The several-files dialog of the imports: the files chosen at once, in
// the order typed; Cancel gives none.
TEST_F(FileDialogsTest, SeveralFilesAreChosenToImport) {
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Import File as New Note";
  dialog.Filter = u"Databases (*.vxm)|*.vxm|All files (*.*)|*.*|";
  // Types count from 1, so 2 is "All files", the one whose pattern fits both names typed below.
  // The bar at the end of the filter does not disturb this.
  dialog.FilterIndex = 2;
  dialog.InitialFolder = UTF8Decode(Path());
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& d) {
    EXPECT_EQ(d.Caption(), u"Vellumix  - Import File as New Note");
    EXPECT_EQ(d.FileType(), 2);
    // Several names are typed in quotes with a blank between them. They are not in alphabetical
    // order, so a sorted result would fail the comparison below.
    Choose(d, u"\"notes.txt\" \"a.vxm\"");
  });
  std::vector<WideString> files;
  ASSERT_TRUE(Dialogs.AskOpenFiles(dialog, files));
  EXPECT_EQ(Utf8(files), (std::vector<std::string>{Path() + "notes.txt", Path() + "a.vxm"}));
  VclTest::AnswerFileDialog([](VclTest::TFileDialogView& d) { d.Cancel(); });
  // Emptied because the first call filled it; whatever it held after Cancel would then have come
  // from the second call.
  files.clear();
  EXPECT_FALSE(Dialogs.AskOpenFiles(dialog, files));
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
