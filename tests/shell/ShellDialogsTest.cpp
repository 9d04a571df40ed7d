// The password change dialog and the save dialog, as the data module asks
// for them through the shell's dialogs.
#include "shell/ShellDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "controls/uluDynaMess.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/PasswdChangeForm.h"
#include "shell/SaveFileForm.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

class ShellDialogsTest : public ShellTest {
protected:
  void TearDown() override {
    VclTest::AnswerPopups(nullptr);
    ShellTest::TearDown();
  }
  // The next message box: its text is recorded, then it is answered with
  // its first button (Yes) or closed (No, Cancel).
  void AnswerBox(bool Yes) {
    VclTest::AnswerModal([this, Yes](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      ASSERT_NE(box, nullptr);
      Boxes.push_back(UTF8Encode(box->MessageLabel->Caption()));
      VclTest::Click(Yes ? static_cast<TControl*>(box->Button2) : box->MMButton1, 5, 5);
    });
  }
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
  const std::vector<std::pair<const char16_t*, Integer>> methods = {
      {u"Rijndael 128", 0}, {u"Rijndael 256", 1},   {u"Blowfish", 2},       {u"Twofish 128", 3},
      {u"Twofish 256", 4},  {u"Square", 6},         {u"DES Single 8", 7},   {u"DES Double 8", 8},
      {u"DES Double 16", 9}, {u"DES Triple 8", 10}, {u"DES Triple 16", 11}, {u"DES Triple 24", 12}};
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
  EXPECT_FALSE(form.ChooseEncryptionMethod(u"Rot13"));
  EXPECT_EQ(form.EncryptionMethod(), u"Square");
  // The vault's form of it.
  form.HideOptions();
  EXPECT_FALSE(form.plixGroupBox1->Visible());
  EXPECT_EQ(form.plixGroupBox2->Width(), 505);
}

TEST_F(ShellDialogsTest, OkRefusesDifferingNewPasswordsAndAWrongExistingOne) {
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
    TPasswdChangeForm form(Application);
    form.SetCurrentPassword(c.Current);
    form.Show();
    VclTest::TypeText(form.LuEdit1, c.Existing);
    VclTest::TypeText(form.LuEdit2, c.New);
    VclTest::TypeText(form.LuEdit3, c.Again);
    if (c.Error != nullptr) AnswerBox(true);
    // The handler itself: a box shown from within a click that the test's
    // mouse still holds would not get the test's clicks.
    form.LuButton2Click(form.LuButton2);
    EXPECT_EQ(form.ModalResult(), c.Error == nullptr ? mrOk : mrNone);
    EXPECT_EQ(Boxes, c.Error == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.Error});
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ShellDialogsTest, TheDataModuleGetsTheTypedPasswordsOnOkAndNothingOnCancel) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    VclTest::AnswerModal([&](TCustomForm* F) {
      auto* form = dynamic_cast<TPasswdChangeForm*>(F);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->Caption(), u"Vellumix - Database Password Options and Encryption");
      EXPECT_EQ(form->Label3->Caption(), u"Secret.vxm");
      VclTest::TypeText(form->LuEdit1, u"old");
      VclTest::TypeText(form->LuEdit2, u"new one");
      VclTest::TypeText(form->LuEdit3, u"new one");
      VclTest::Click(ok ? form->LuButton2 : form->LuButton3, 5, 5);
    });
    TPasswordChange answer;
    EXPECT_EQ(Dialogs.AskPasswordChange(u"Vellumix - Database Password Options and Encryption", u"Secret.vxm",
                                        u"old", answer),
              ok);
    EXPECT_EQ(answer.ExistingPassword, ok ? u"old" : u"");
    EXPECT_EQ(answer.NewPassword, ok ? u"new one" : u"");
    EXPECT_EQ(answer.RepeatedPassword, ok ? u"new one" : u"");
    EXPECT_EQ(answer.Algorithm, ok ? u"Rijndael 128" : u"");
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ShellDialogsTest, TheMethodIsChosenFromTheButtonsMenu) {
  VclTest::AnswerPopups([](TPopupMenu* Menu) -> TMenuItem* {
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == u"DES Triple 16") return Menu->Items()->Items(i);
    return nullptr;
  });
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* form = dynamic_cast<TPasswdChangeForm*>(F);
    ASSERT_NE(form, nullptr);
    VclTest::Click(form->smEnc, 10, 10);
    EXPECT_EQ(form->smEnc->Caption(), u"DES Triple 16");
    EXPECT_EQ(form->smEnc->Tag(), 11);
    VclTest::TypeText(form->LuEdit1, u"s3cret");
    VclTest::TypeText(form->LuEdit2, u"n3w s3cret");
    VclTest::TypeText(form->LuEdit3, u"n3w s3cret");
    // Every box shows stars only.
    EXPECT_TRUE(VclTest::GrabPng(form, ShotFile("PasswdChangeForm.png")));
    VclTest::Click(form->LuButton2, 5, 5);
  });
  TPasswordChange answer;
  ASSERT_TRUE(Dialogs.AskPasswordChange(u"", u"/data/Secret.vxm", u"s3cret", answer));
  EXPECT_EQ(answer.Algorithm, u"DES Triple 16");
  EXPECT_EQ(answer.NewPassword, u"n3w s3cret");
}

// ---- the save dialog -------------------------------------------------------

class SaveDialogTest : public ShellDialogsTest {
protected:
  void SetUp() override {
    ShellDialogsTest::SetUp();
    fs::create_directories(Folder / "sub");
    for (const char* name : {"a.vxm", "B.VXM", "notes.txt", "sub/c.vxm"}) std::ofstream(Folder / name) << "x";
    Dialog.Title = u"Vellumix  - Create A New Database File";
    Dialog.InitialFolder = UTF8Decode(Folder.Path());
    Dialog.DefaultExtension = u"vxm";
    Dialog.Filter = u"Vellumix Database files|*.vxm";
  }
  static std::vector<std::string> Entries(TSaveFileForm* Form) {
    std::vector<std::string> entries;
    for (Integer i = 0; i < Form->lstFiles->Count(); ++i)
      entries.push_back(UTF8Encode(Form->lstFiles->Items()->Strings(i)));
    return entries;
  }
  // Runs the dialog with Steps; the chosen file or "(cancelled)".
  std::string Ask(std::function<void(TSaveFileForm*)> Steps) {
    VclTest::AnswerModal([&](TCustomForm* F) {
      auto* form = dynamic_cast<TSaveFileForm*>(F);
      ASSERT_NE(form, nullptr);
      Steps(form);
      if (form->ModalResult() == mrNone) VclTest::Click(form->btnCancel, 5, 5);
    });
    WideString chosen = u"(cancelled)";
    Dialogs.AskNewDatabaseFile(Dialog, chosen);
    return UTF8Encode(chosen);
  }
  // Types the name and saves: by the button's click, or by its handler
  // where a question follows (a box shown from within a click that the
  // test's mouse still holds would not get the test's clicks).
  static void Save(TSaveFileForm* Form, const WideString& Name, bool ByClick = false) {
    Form->edFileName->SetText(WideString());
    VclTest::TypeText(Form->edFileName, Name);
    if (ByClick)
      VclTest::Click(Form->btnSave, 5, 5);
    else
      Form->btnSaveClick(Form->btnSave);
  }
  TTestFolder Folder{"savedialog"};
  TNewDatabaseFileDialog Dialog;
};

TEST_F(SaveDialogTest, TheFolderShowsItsFoldersAndTheFilesOfTheType) {
  EXPECT_EQ(Ask([&](TSaveFileForm* form) {
              EXPECT_EQ(form->Caption(), u"Vellumix  - Create A New Database File");
              EXPECT_EQ(form->edFolder->Text(), UTF8Decode(Folder.Path()));
              EXPECT_EQ(form->cbFileType->Text(), u"Vellumix Database files");
              EXPECT_EQ(Entries(form), (std::vector<std::string>{"../", "sub/", "a.vxm", "B.VXM"}));
              // A click on a file takes its name; a double click on a folder
              // opens it, and "../" goes back.
              const TRect file = form->lstFiles->ItemRect(2);
              VclTest::Click(form->lstFiles, file.Left + 5, file.Top + 3);
              EXPECT_EQ(form->edFileName->Text(), u"a.vxm");
              const TRect sub = form->lstFiles->ItemRect(1);
              VclTest::DoubleClick(form->lstFiles, sub.Left + 5, sub.Top + 3);
              EXPECT_EQ(form->Folder(), Folder / "sub/");
              EXPECT_EQ(Entries(form), (std::vector<std::string>{"../", "c.vxm"}));
              EXPECT_TRUE(VclTest::GrabPng(form, ShotFile("SaveFileForm.png")));
              const TRect up = form->lstFiles->ItemRect(0);
              VclTest::DoubleClick(form->lstFiles, up.Left + 5, up.Top + 3);
              EXPECT_EQ(form->Folder(), Folder.Path());
            }),
            "(cancelled)");
}

TEST_F(SaveDialogTest, SaveTakesANameAsTheDialogsOptionsSay) {
  struct TCase {
    const char* Name;
    std::function<void(TSaveFileForm*)> Steps;
    std::string Chosen;
    std::vector<std::string> Boxes;
  };
  const std::string exists = " already exists.\nDo you want to replace it?";
  const TCase cases[] = {
      {"a new name gets the extension", [](TSaveFileForm* f) { Save(f, u"new"); }, Folder / "new.vxm", {}},
      {"a name with an extension keeps it", [](TSaveFileForm* f) { Save(f, u"new.db"); }, Folder / "new.db", {}},
      {"blanks around the name go", [](TSaveFileForm* f) { Save(f, u"  spaced  "); }, Folder / "spaced.vxm", {}},
      {"an empty name does nothing", [](TSaveFileForm* f) { Save(f, u"   "); }, "(cancelled)", {}},
      {"an existing file, replaced",
       [this](TSaveFileForm* f) {
         AnswerBox(true);
         Save(f, u"a");
       },
       Folder / "a.vxm",
       {Folder / "a.vxm" + exists}},
      {"an existing file, kept, then another name",
       [this](TSaveFileForm* f) {
         AnswerBox(false);
         Save(f, u"a.vxm");
         EXPECT_EQ(f->ModalResult(), mrNone);
         Save(f, u"other");
       },
       Folder / "other.vxm",
       {Folder / "a.vxm" + exists}},
      {"a missing folder",
       [this](TSaveFileForm* f) {
         AnswerBox(true);
         Save(f, u"missing/x");
       },
       "(cancelled)",
       {Folder / "missing/x.vxm" + "\n\nThe folder does not exist. Check the name and try again."}},
      {"a folder's name opens it",
       [this](TSaveFileForm* f) {
         Save(f, u"sub");
         EXPECT_EQ(f->Folder(), Folder / "sub/");
         EXPECT_EQ(f->edFileName->Text(), u"");
         Save(f, u"d");
       },
       Folder / "sub/d.vxm",
       {}},
      {"a name in a sub-folder", [](TSaveFileForm* f) { Save(f, u"sub/e"); }, Folder / "sub/e.vxm", {}},
      {"a full path", [this](TSaveFileForm* f) { Save(f, UTF8Decode(Folder / "sub/../full")); }, Folder / "full.vxm",
       {}},
  };
  // On the shown dialog, whose questions are then the only modal windows.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.clear();
    TSaveFileForm form(Application);
    form.Prepare(Dialog);
    form.Show();
    c.Steps(&form);
    EXPECT_EQ(form.ModalResult() == mrOk ? UTF8Encode(form.FileName()) : std::string("(cancelled)"), c.Chosen);
    EXPECT_EQ(Boxes, c.Boxes);
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // Nothing was created by the dialog itself.
  EXPECT_FALSE(fs::exists(Folder / "new.vxm"));
  // Through the shell's dialogs, as the data module asks.
  EXPECT_EQ(Ask([](TSaveFileForm* f) { Save(f, u"asked", true); }), Folder / "asked.vxm");
}

TEST_F(SaveDialogTest, WithoutTheOptionsNothingIsAskedAndAMissingFolderGivesTheCurrentOne) {
  Dialog.OverwritePrompt = false;
  Dialog.PathMustExist = false;
  EXPECT_EQ(Ask([](TSaveFileForm* f) { Save(f, u"a", true); }), Folder / "a.vxm");
  EXPECT_EQ(Ask([](TSaveFileForm* f) { Save(f, u"missing/x", true); }), Folder / "missing/x.vxm");
  EXPECT_TRUE(Boxes.empty());
  Dialog.InitialFolder = UTF8Decode(Folder / "no such folder");
  const fs::path current = fs::current_path();
  fs::current_path(Folder / "sub");
  EXPECT_EQ(Ask([&](TSaveFileForm* f) { EXPECT_EQ(f->Folder(), Folder / "sub/"); }), "(cancelled)");
  fs::current_path(current);
}

TEST_F(SaveDialogTest, TheOtherSaveDialogsChooseAFileAndAType) {
  TSaveFileDialog dialog;
  dialog.Title = u"Vellumix  - Export List as...";
  dialog.InitialFolder = UTF8Decode(Folder.Path());
  dialog.DefaultExtension = u"csv";
  dialog.Filter = u"Comma Separated Values files (*.csv)|*.csv|Text files (*.txt)|*.txt";
  struct TCase {
    Integer FilterIndex;
    // The type chosen in the dialog (0: none).
    Integer Choose;
    const char16_t* Name;
    bool Ok;
    std::vector<std::string> Entries;
    Integer Result;
    std::string File;
  };
  const TCase cases[] = {
      {1, 0, u"list", true, {"../", "sub/"}, 1, Folder / "list.csv"},
      {2, 0, u"list.txt", true, {"../", "sub/", "notes.txt"}, 2, Folder / "list.txt"},
      {1, 2, u"other", true, {"../", "sub/", "notes.txt"}, 2, Folder / "other.csv"},
      // A type out of range shows the first.
      {7, 0, u"x", true, {"../", "sub/"}, 1, Folder / "x.csv"},
      {2, 0, nullptr, false, {"../", "sub/", "notes.txt"}, 2, "(none)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FilterIndex);
    dialog.FilterIndex = c.FilterIndex;
    VclTest::AnswerModal([&](TCustomForm* F) {
      auto* form = dynamic_cast<TSaveFileForm*>(F);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->Caption(), u"Vellumix  - Export List as...");
      if (c.Choose > 0) {
        form->cbFileType->SetItemIndex(c.Choose - 1);
        form->cbFileTypeChange(form->cbFileType);
      }
      EXPECT_EQ(Entries(form), c.Entries);
      if (c.Name == nullptr) {
        VclTest::Click(form->btnCancel, 5, 5);
        return;
      }
      Save(form, c.Name, true);
    });
    WideString file = u"(none)";
    EXPECT_EQ(Dialogs.AskSaveFile(dialog, file), c.Ok);
    EXPECT_EQ(UTF8Encode(file), c.File);
    if (c.Ok) EXPECT_EQ(dialog.FilterIndex, c.Result);
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST(SaveFilePatterns, PatternsMatchWithoutRegardToCase) {
  struct TCase {
    const char16_t* Name;
    const char16_t* Patterns;
    bool Match;
  };
  const TCase cases[] = {
      {u"a.vxm", u"*.vxm", true},        {u"A.VXM", u"*.vxm", true},       {u"a.vxm.bak", u"*.vxm", false},
      {u"notes.txt", u"*.vxm;*.txt", true}, {u"notes.txt", u"*.vxm; *.txt", true}, {u"abc", u"a?c", true},
      {u"ac", u"a?c", false},            {u"anything", u"*", true},        {u"a.vxm", u"", false},
      {u".vxm", u"*.vxm", true},         {u"x.vxm", u"*.*", true},         {u"xvxm", u"*.vxm", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TSaveFileForm::MatchesPatterns(c.Name, c.Patterns), c.Match)
        << UTF8Encode(c.Name) << " " << UTF8Encode(c.Patterns);
}

// Random names and patterns against the standard library's regular
// expressions, each pattern made a whole-text expression of the lower-case
// name ("*" any run, "?" one character).
TEST(SaveFilePatterns, RandomPatternsMatchAsRegularExpressionsDo) {
  std::mt19937 random(2741);
  const std::u16string letters = u"abAB.x";
  auto word = [&](size_t Length, bool Wild) {
    std::u16string text;
    for (size_t i = 0; i < Length; ++i) {
      const unsigned pick = random() % (Wild ? 9 : 6);
      text += pick < 6 ? letters[pick] : (pick < 8 ? u'*' : u'?');
    }
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::u16string name = word(random() % 6, false);
    std::u16string patterns;
    std::vector<std::u16string> parts;
    for (unsigned count = 1 + random() % 2, i = 0; i < count; ++i) parts.push_back(word(random() % 5, true));
    bool expected = false;
    std::string lowerName;
    for (char16_t c : name) lowerName += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    for (const std::u16string& part : parts) {
      if (!patterns.empty()) patterns += u';';
      patterns += part;
      if (part.empty()) continue;
      std::string expression;
      for (char16_t c : part) {
        const char lower = static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
        if (c == u'*')
          expression += ".*";
        else if (c == u'?')
          expression += ".";
        else if (c == u'.')
          expression += "\\.";
        else
          expression += lower;
      }
      if (std::regex_match(lowerName, std::regex(expression))) expected = true;
    }
    ASSERT_EQ(TSaveFileForm::MatchesPatterns(name, patterns), expected)
        << UTF8Encode(name) << " " << UTF8Encode(patterns) << " round " << round;
  }
}

}  // namespace
