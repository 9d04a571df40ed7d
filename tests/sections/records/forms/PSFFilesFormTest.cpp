// "Encrypt Files" and "Decrypt Files" driven through their controls on the
// offscreen platform, over real files; the settings are read back with
// Python's configparser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/WideStrings.h"
#include "sections/records/DecryptFilesForm.h"
#include "sections/records/EncryptFilesForm.h"
#include "sections/records/RecordToolWindows.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// A linear congruential generator, so one seed gives the same bytes on each run and a failure can
// be repeated. The unsigned multiplication wraps by definition, and each byte comes from bits 16
// to 23. With seed 1 the first x is 1103527590; shifted right by 16 that is 16838, whose low byte
// is 0xC6.
std::string Noise(size_t Size, unsigned Seed) {
  std::string out(Size, '\0');
  unsigned x = Seed;
  for (size_t i = 0; i < Size; ++i) {
    x = x * 1103515245 + 12345;
    out[i] = static_cast<char>((x >> 16) & 0xFF);
  }
  return out;
}

// Runs a command through the shell and hands back what it printed. The redirect is joined to the
// end of the text, so in a chain such as "a && b" it applies to b. A pipe that cannot be opened
// gives an empty string, which the callers' comparisons with expected output then reject.
std::string RunShell(const std::string& Command) {
  std::string output;
  std::FILE* pipe = popen((Command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // The exit status is dropped here, so a caller has to make the command print something that
  // shows success.
  pclose(pipe);
  return output;
}

// Each test gets its own folder with three source files, an output folder for each direction and a
// settings folder that its windows share. The helpers work the windows as a user would: replies to
// the file and folder choosers are planted as callbacks and replies to message boxes are queued,
// both before the button that needs them is pressed. Windows made one after another in a test read
// the same settings, so what one saved turns up in the next.
class PSFFilesFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The toolkit has to be running before a test makes a form; TearDown ends it after the test
    // body has destroyed its local forms.
    VclTest::Begin();
    Folders = TAppFolders::InFolder(Folder.Path());
    fs::create_directories(Folders.SettingsFolder);
    // The trailing slash is part of each path, so tests append a bare file name to it, and the
    // expected settings text contains it too.
    Source = Folder / "plain/";
    Secured = Folder / "secured/";
    Restored = Folder / "restored/";
    for (const std::string& dir : {Source, Secured, Restored}) fs::create_directories(dir);
    // The sizes matter to later checks: 20000 bytes show as "19.5 k", 17 bytes as "17 b", and the
    // empty file exposes the fixed size that encryption adds.
    WriteFileContent(Source + "report.doc", Noise(20000, 1));
    WriteFileContent(Source + "Notes.txt", Noise(17, 2));
    WriteFileContent(Source + "empty.bin", "");
  }
  void TearDown() override { VclTest::End(); }

  // The next message box: its text is kept, then the button is pressed (0
  // the first, Yes or OK; 1 the second).
  void AnswerBox(Integer Button) {
    // Must be called before the press that opens the box, because a modal box holds up that press
    // until it is answered. Several calls queue up and are used in order, one for each box.
    VclTest::AnswerModal([this, Button](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      // A failed ASSERT leaves this callback, not the test, so an unexpected kind of window is
      // reported but gets no click.
      ASSERT_NE(box, nullptr);
      Boxes.push_back(UTF8Encode(box->MessageLabel->Caption()));
      // The cast gives both branches of the conditional one pointer type, since the two buttons
      // are reached as different classes.
      VclTest::Click(Button == 0 ? static_cast<TControl*>(box->Button2) : box->MMButton1, 5, 5);
    });
  }
  // "&Add file(s)" with the dialog answering these files.
  static void AddFiles(TPSFFilesForm& Form, const std::vector<std::string>& Files, WideString* Filter = nullptr) {
    // The file list is captured by value because the callback stays on the form after this helper
    // returns. Filter is captured as a bare pointer, so the caller's variable must still exist
    // whenever the button is pressed with this callback in place.
    Form.ChooseFiles = [Files, Filter](const WideString& AskedFilter, std::vector<WideString>& Chosen) {
      if (Filter != nullptr) *Filter = AskedFilter;
      for (const std::string& file : Files) Chosen.push_back(UTF8Decode(file));
      // True stands for a dialog closed with its OK button; the chosen names count as accepted.
      return true;
    };
    Press(Form.LuButton1);
  }
  // "..." with the chooser answering this folder.
  static void ChooseDest(TPSFFilesForm& Form, const std::string& Folder, WideString* Prompt = nullptr) {
    // Works like the callback in AddFiles: the folder is copied into it, while Prompt points at
    // the caller's variable and receives the text the window asked with.
    Form.ChooseFolder = [Folder, Prompt](const WideString& Asked, WideString& Chosen) {
      if (Prompt != nullptr) *Prompt = Asked;
      Chosen = UTF8Decode(Folder);
      return true;
    };
    Press(Form.btnChooseFolder);
  }
  static void Press(TButton* Button) { VclTest::Click(Button, 10, 10); }
  // Clears the box first, so the result is exactly Text, then sends it as keystrokes so that the
  // form's reaction to typing runs as well.
  static void Type(TEdit* Edit, const std::string& Text) {
    Edit->SetText(u"");
    VclTest::TypeText(Edit, UTF8Decode(Text));
  }
  // Follows the tree's own node order, so the result shows the current sorting as well as the
  // texts. Comparing it with a vector checks both at once.
  static std::vector<std::string> Column(const TPSFFilesForm& Form, Integer Column) {
    std::vector<std::string> texts;
    for (TVirtualNode* node = Form.vst->GetFirst(); node != nullptr; node = Form.vst->GetNext(node))
      texts.push_back(UTF8Encode(Form.vst->Text(node, Column)));
    return texts;
  }
  static void Screenshot(TForm& Form, const std::string& Name) {
    // The variable must be set for these tests to pass. The ASSERT ends only this helper; the
    // calling test goes on, but is marked as failed.
    const char* dir = std::getenv("VX_SCREENSHOTS");
    ASSERT_NE(dir, nullptr);
    fs::create_directories(dir);
    EXPECT_TRUE(VclTest::GrabPng(&Form, std::string(dir) + "/" + Name));
  }
  // The form has no owner, so the returned pointer alone frees it. It gets the fixture's folders
  // and therefore starts with whatever an earlier window of the same test saved.
  std::unique_ptr<TEncryptFilesForm> MakeEncrypt() {
    auto form = std::make_unique<TEncryptFilesForm>(nullptr, Folders);
    form->Show();
    return form;
  }
  std::unique_ptr<TDecryptFilesForm> MakeDecrypt() {
    auto form = std::make_unique<TDecryptFilesForm>(nullptr, Folders);
    form->Show();
    return form;
  }
  // Encrypts the files with the method through the window; the summary box
  // is answered.
  void EncryptThrough(TEncryptFilesForm& Form, const std::vector<std::string>& Files, Integer Method,
                      const std::string& Password) {
    // The list the window kept from last time goes first.
    Press(Form.LuButton3);
    AddFiles(Form, Files);
    ChooseDest(Form, Secured);
    Form.LuComboBox1->SetItemIndex(Method);
    // The two boxes must hold the same text, or the start button stays disabled and the press
    // below does nothing.
    Type(Form.ValueEdit, Password);
    Type(Form.Edit1, Password);
    // Queued ahead of the press, which does not return until the summary box has been closed.
    AnswerBox(0);
    Press(Form.OkButton);
  }

  TTestFolder Folder{"psf-forms"};
  TAppFolders Folders;
  std::string Source, Secured, Restored;
  // Texts collect here in the order the boxes appeared. Tests that look at a fixed index clear the
  // list first.
  std::vector<std::string> Boxes;
};

TEST_F(PSFFilesFormTest, EncryptWindowShowsItsOptionsAndButtonStates) {
  auto form = MakeEncrypt();
  EXPECT_EQ(UTF8Encode(form->Caption()), "Encrypt Files");
  EXPECT_EQ(UTF8Encode(form->labHeader->Caption()), "Creating Encrypted Files");
  // ASSERT rather than EXPECT, because the loop below reads ten entries by index.
  ASSERT_EQ(form->LuComboBox1->Items()->Count(), 10);
  const std::vector<std::string> methods = {"TwoFish (256 bit)", "BlowFish (256 bit)", "Rijndael (256 bit)",
                                            "DES (64 bit)",      "3DES (192 bit)",     "RC2 (1024 bit)",
                                            "RC4 (2048 bit)",    "RC5 (2048 bit)",     "RC6 (2048 bit)",
                                            "Serpent (256 bit)"};
  for (Integer i = 0; i < 10; ++i) EXPECT_EQ(UTF8Encode(form->LuComboBox1->Items()->Strings(i)), methods[i]);
  EXPECT_EQ(form->LuComboBox1->ItemIndex(), 0);
  for (TEdit* box : {form->ValueEdit, form->Edit1}) {
    EXPECT_EQ(box->PasswordChar(), u'*');
    EXPECT_EQ(box->MaxLength(), 128);
  }
  EXPECT_EQ(UTF8Encode(form->labWarning->Caption()),
            "Warning: You should make a backup of these files if you choose this option.");

  // Each rule of the start button on its own.
  EXPECT_FALSE(form->LuButton2->Enabled());
  EXPECT_FALSE(form->LuButton3->Enabled());
  EXPECT_FALSE(form->OkButton->Enabled());
  WideString filter;
  AddFiles(*form, {Source + "report.doc", Source + "Notes.txt"}, &filter);
  EXPECT_EQ(UTF8Encode(filter), "All files (*.*)|*.*");
  EXPECT_TRUE(form->LuButton3->Enabled());
  // The start button needs files, an existing folder and two equal passwords. The test adds these
  // one at a time and expects it to stay disabled until the last is there.
  EXPECT_FALSE(form->OkButton->Enabled());
  WideString prompt;
  ChooseDest(*form, Secured, &prompt);
  EXPECT_EQ(UTF8Encode(prompt), "Choose a folder to store the encrypted files in");
  EXPECT_FALSE(form->OkButton->Enabled());
  Type(form->ValueEdit, "secret");
  EXPECT_FALSE(form->OkButton->Enabled());
  // Differs from the first box only in the case of the last letter, so the comparison has to be
  // case-sensitive.
  Type(form->Edit1, "secreT");
  EXPECT_FALSE(form->OkButton->Enabled());
  Type(form->Edit1, "secret");
  EXPECT_TRUE(form->OkButton->Enabled());
  // A typed folder that does not exist counts at the next change.
  form->LuEditButton1->SetText(UTF8Decode(Folder / "missing"));
  // Retyping the same password changes no value in the end; it is there to make the window look at
  // the folder again.
  Type(form->Edit1, "secret");
  EXPECT_FALSE(form->OkButton->Enabled());
  ChooseDest(*form, Secured);
  EXPECT_TRUE(form->OkButton->Enabled());
  Screenshot(*form, "EncryptFiles.png");

  // The list: sorted by name ignoring case, sizes in short form; the
  // header sorts and reverses.
  EXPECT_EQ(Column(*form, TPSFFilesForm::colFilename), (std::vector<std::string>{"Notes.txt", "report.doc"}));
  // 20000 / 1024 is 19.53, shown with one decimal as "19.5 k"; 17 bytes are below that unit and
  // shown as they are.
  EXPECT_EQ(Column(*form, TPSFFilesForm::colSize), (std::vector<std::string>{"17 b", "19.5 k"}));
  // "Size" is the fourth column, from 360 to 416.
  VclTest::Click(form->vst, 380, 8);
  EXPECT_EQ(form->vst->Header()->SortColumn(), TPSFFilesForm::colSize);
  // Ascending by size puts 17 before 20000, the same order as by name. This line alone would not
  // show that the click sorted anything; the sort column above and the reversed order below do.
  EXPECT_EQ(Column(*form, TPSFFilesForm::colFilename), (std::vector<std::string>{"Notes.txt", "report.doc"}));
  VclTest::Click(form->vst, 380, 8);
  EXPECT_EQ(form->vst->Header()->SortDirection(), sdDescending);
  EXPECT_EQ(Column(*form, TPSFFilesForm::colFilename), (std::vector<std::string>{"report.doc", "Notes.txt"}));
  // A file chosen again is listed again; "&Remove file" takes the selected.
  AddFiles(*form, {Source + "Notes.txt"});
  // Notes.txt is now in the list twice beside report.doc, which makes three rows: duplicates are
  // not merged when adding.
  EXPECT_EQ(form->vst->RootNodeCount(), 3u);
  form->vst->SetSelected(form->vst->GetFirst(), true);
  // Removal depends on a selection, unlike the button that clears the list, which was enabled as
  // soon as files were there.
  EXPECT_TRUE(form->LuButton2->Enabled());
  Press(form->LuButton2);
  EXPECT_EQ(form->vst->RootNodeCount(), 2u);
  Press(form->LuButton3);
  EXPECT_EQ(form->vst->RootNodeCount(), 0u);
  EXPECT_FALSE(form->OkButton->Enabled());
}

// The cases call the click handler directly. Unequal passwords leave the button disabled, so a
// mouse click could not reach the handler's own check and its message.
TEST_F(PSFFilesFormTest, StartRefusesWhatCannotRun) {
  auto form = MakeEncrypt();
  AddFiles(*form, {Source + "report.doc"});
  ChooseDest(*form, Secured);
  struct TCase {
    Integer Method;
    std::string Password, Repeated, Error;
    TWinControl* Focus;
  };
  // Each row breaks one rule and keeps the others, so the message can be tied to that rule. The
  // blank password is equal in both boxes, which rules out the mismatch message. Focus is the
  // control the user should land on afterwards.
  const std::vector<TCase> cases = {
      {-1, "secret", "secret", "Please choose an encryption type.", form->LuComboBox1},
      {0, " \t ", " \t ", "You must enter a password.", form->ValueEdit},
      {0, "secret", "secrets", "You must enter the same password in both boxes.", form->ValueEdit},
  };
  for (const TCase& c : cases) {
    form->LuComboBox1->SetItemIndex(c.Method);
    form->ValueEdit->SetText(UTF8Decode(c.Password));
    form->Edit1->SetText(UTF8Decode(c.Repeated));
    // Leaves exactly one text to expect in each round, so a second box or a missing one fails the
    // size check.
    Boxes.clear();
    AnswerBox(0);
    form->OkButtonClick(nullptr);
    ASSERT_EQ(Boxes.size(), 1u) << c.Error;
    EXPECT_EQ(Boxes[0], c.Error);
    EXPECT_EQ(Screen->ActiveControl(), c.Focus) << c.Error;
  }
  // A character outside the key's code page would hash as "?".
  form->LuComboBox1->SetItemIndex(0);
  form->ValueEdit->SetText(u"pass\u4e16");
  form->Edit1->SetText(u"pass\u4e16");
  Boxes.clear();
  AnswerBox(0);
  form->OkButtonClick(nullptr);
  ASSERT_EQ(Boxes.size(), 1u);
  // The expected text comes from the same check function the program offers, so this line tests
  // that the window passes its message on, not how it is worded.
  EXPECT_EQ(Boxes[0], std::string(CheckEncryptOptions(0, u"pass\u4e16", u"pass\u4e16").Error));
  EXPECT_FALSE(fs::exists(Secured + "report.doc.PSF"));

  // Two files of one name would write one output.
  fs::create_directories(Source + "other");
  // Outputs are named after the file without its folder, so both sources would become
  // report.doc.PSF in the one destination folder.
  WriteFileContent(Source + "other/report.doc", "other");
  AddFiles(*form, {Source + "other/report.doc"});
  // Replaces the refused password from above, so that the name clash is the only reason left to
  // stop.
  Type(form->ValueEdit, "secret");
  Type(form->Edit1, "secret");
  Boxes.clear();
  AnswerBox(0);
  Press(form->OkButton);
  ASSERT_EQ(Boxes.size(), 1u);
  // rfind with position 0 tests for a prefix. The two paths are then searched for separately,
  // which leaves their order in the message open.
  EXPECT_EQ(Boxes[0].rfind("These files have the same name and would overwrite each other:\n\n", 0), 0u);
  EXPECT_NE(Boxes[0].find("\n" + Source + "other/report.doc"), std::string::npos);
  EXPECT_NE(Boxes[0].find("\n" + Source + "report.doc"), std::string::npos);
  // The clash must be found before anything is written, so not even the first of the two files may
  // have an output.
  EXPECT_FALSE(fs::exists(Secured + "report.doc.PSF"));
}

// The files the encrypt window writes decrypt in the decrypt window to the
// same bytes, with every method; the password is never in the files.
TEST_F(PSFFilesFormTest, EveryMethodRoundTripsThroughBothWindows) {
  const std::vector<std::string> names = {"report.doc", "Notes.txt", "empty.bin"};
  for (Integer method = 0; method < 10; ++method) {
    SCOPED_TRACE(method);
    for (const std::string& dir : {Secured, Restored}) {
      // Output left from the previous method would make the decrypt window ask about replacing it,
      // and that question would use up the answer meant for the summary. It could also hide a file
      // that was not written this time.
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    Boxes.clear();
    {
      auto encrypt = MakeEncrypt();
      std::vector<std::string> labels;
      // The hook runs while the files are being processed, which is the one chance to see the
      // running labels; afterwards the label holds the completion text.
      encrypt->AfterProgress = [&] {
        labels.push_back(UTF8Encode(encrypt->labProgress->Caption()));
        // The second progress step of method 2 is picked so that the whole loop takes a single
        // picture.
        if (method == 2 && labels.size() == 2) Screenshot(*encrypt, "EncryptFilesRunning.png");
      };
      // Files saved by the previous round's window are cleared by the helper before these three
      // are added, so the count stays at 3.
      EncryptThrough(*encrypt, {Source + names[0], Source + names[1], Source + names[2]}, method,
                     "correct horse");
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0], "3 file(s) encrypted.\r\n\r\nThe file(s) were saved in the destination folder with a file "
                          "extension of .PSF");
      EXPECT_EQ(UTF8Encode(encrypt->labProgress->Caption()), "Encryption Complete: 3 file(s)");
      ASSERT_FALSE(labels.empty());
      EXPECT_EQ(labels.front().rfind("Encrypting ", 0), 0u);
      EXPECT_EQ(encrypt->ProgressBar1->Position(), 0);
      encrypt->Close();
    }
    // An empty file becomes 59 bytes and a 17-byte one 59 + 17 = 76, with each method. The
    // overhead is therefore constant and the data is not padded to a block size.
    EXPECT_EQ(fs::file_size(Secured + "empty.bin.PSF"), 59u);
    EXPECT_EQ(fs::file_size(Secured + "Notes.txt.PSF"), 59u + 17u);
    EXPECT_EQ(FileContent(Secured + "report.doc.PSF").find("correct horse"), std::string::npos);

    auto decrypt = MakeDecrypt();
    WideString filter;
    AddFiles(*decrypt, {Secured + "report.doc.PSF", Secured + "Notes.txt.PSF", Secured + "empty.bin.PSF"}, &filter);
    EXPECT_EQ(UTF8Encode(filter), "Secured Files (*.PSF)|*.PSF");
    ChooseDest(*decrypt, Restored);
    // No method is chosen in this window; decryption has to work it out without being told.
    Type(decrypt->ValueEdit, "correct horse");
    AnswerBox(0);
    Press(decrypt->OkButton);
    // Box 0 is the encryption summary from the block above, since the list was not cleared in
    // between.
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1], "3 file(s) decrypted.\r\n\r\nThe file(s) were saved in the destination folder without a file "
                        "extension of .PSF");
    EXPECT_EQ(UTF8Encode(decrypt->labProgress->Caption()), "Decryption Complete: 3 file(s)");
    // cmp prints nothing for equal files, so the output is exactly "same". A difference prints a
    // message and skips the echo.
    for (const std::string& name : names)
      EXPECT_EQ(RunShell("cmp " + Source + name + " " + Restored + name + " && echo same"), "same\n") << name;
  }
}

TEST_F(PSFFilesFormTest, DecryptSummariesAndReplacing) {
  {
    auto encrypt = MakeEncrypt();
    // The two files get different passwords and different methods, so one password can open only
    // one of them and a mixed result is possible.
    EncryptThrough(*encrypt, {Source + "report.doc"}, 2, "first");
  }
  {
    auto encrypt = MakeEncrypt();
    EncryptThrough(*encrypt, {Source + "Notes.txt"}, 0, "second");
  }
  auto decrypt = MakeDecrypt();
  AddFiles(*decrypt, {Secured + "report.doc.PSF", Secured + "Notes.txt.PSF"});
  ChooseDest(*decrypt, Restored);
  struct TCase {
    std::string Password, Summary;
  };
  // "wrong" opens 0 of 2 and "first" opens 1 of 2. The order matters, because the checks after the
  // loop use the password and the output that the last row leaves behind.
  const std::vector<TCase> cases = {
      {"wrong", "No file(s) decrypted.\r\n\r\nThis is probably due to the wrong data format or incorrect password."},
      {"first", "1 out of 2 file(s) decrypted.\r\n\r\nSome files could not be decrypted due to the wrong data format "
                "or incorrect password."},
  };
  for (const TCase& c : cases) {
    // Without this an earlier result could bring up the replace question, and the single queued
    // answer would go to that box.
    for (const auto& entry : fs::directory_iterator(Restored)) fs::remove(entry.path());
    Boxes.clear();
    Type(decrypt->ValueEdit, c.Password);
    AnswerBox(0);
    Press(decrypt->OkButton);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], c.Summary);
  }
  EXPECT_EQ(FileContent(Restored + "report.doc"), FileContent(Source + "report.doc"));
  // A file that fails to decrypt must leave nothing under its plain name.
  EXPECT_FALSE(fs::exists(Restored + "Notes.txt"));

  // Deciphering beside a plain file of that name asks first; "&Skip" keeps it.
  WriteFileContent(Restored + "report.doc", "keep me");
  Boxes.clear();
  // Two boxes follow one press: this answer skips the existing file, the next closes the summary.
  // Notes.txt raises no question, as the password still in the box does not open it.
  AnswerBox(1);
  AnswerBox(0);
  Press(decrypt->OkButton);
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0], "Replace the existing file\n\n" + Restored + "report.doc");
  EXPECT_EQ(FileContent(Restored + "report.doc"), "keep me");
  // "&Replace" writes it.
  Boxes.clear();
  // The first answer now replaces the file, the second closes the summary.
  AnswerBox(0);
  AnswerBox(0);
  Press(decrypt->OkButton);
  EXPECT_EQ(FileContent(Restored + "report.doc"), FileContent(Source + "report.doc"));
}

TEST_F(PSFFilesFormTest, DeleteOriginalsDeletesOnlyTheFilesEnciphered) {
  auto form = MakeEncrypt();
  form->cbDelAfterEncryption->SetChecked(true);
  AddFiles(*form, {Source + "report.doc", Source + "Notes.txt"});
  ChooseDest(*form, Secured);
  Type(form->ValueEdit, "secret");
  Type(form->Edit1, "secret");
  // Listed, but gone before the run: not enciphered, nothing to delete.
  fs::remove(Source + "Notes.txt");
  // The summary also carries the question about deleting, so button 0 here means Yes and sets off
  // the deletion.
  AnswerBox(0);
  Press(form->OkButton);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "1 file(s) encrypted.\r\n\r\nThe file(s) were saved in the destination folder with a file "
                      "extension of .PSF\r\n\r\nWould you like to delete the original files now? ");
  EXPECT_FALSE(fs::exists(Source + "report.doc"));
  // This file was never put in the list, so it shows that deletion keeps to the listed files and
  // does not empty the folder.
  EXPECT_TRUE(fs::exists(Source + "empty.bin"));
  EXPECT_TRUE(fs::exists(Secured + "report.doc.PSF"));
  // The vanished Notes.txt leaves the list as well, although it was not encrypted.
  EXPECT_EQ(form->vst->RootNodeCount(), 0u);
  EXPECT_FALSE(form->OkButton->Enabled());
}

TEST_F(PSFFilesFormTest, SettingsComeBackAndReadWithConfigParser) {
  {
    auto form = MakeEncrypt();
    AddFiles(*form, {Source + "report.doc", Source + "Notes.txt"});
    ChooseDest(*form, Secured);
    form->LuComboBox1->SetItemIndex(4);
    // The header handler is called with a made-up hit instead of a click; the column is the field
    // set here.
    TVTHeaderHitInfo sizeColumn;
    sizeColumn.Column = TPSFFilesForm::colSize;
    form->vstHeaderClick(form->vst->Header(), sizeColumn);
    // Closing saves the settings while the form object still exists, so the block's end merely
    // frees it.
    form->Close();
    EXPECT_FALSE(form->Visible());
  }
  {
    auto form = MakeDecrypt();
    AddFiles(*form, {Source + "empty.bin"});
    ChooseDest(*form, Restored);
    form->Close();
  }
  // The script prints one line of section, key and value for each pair, with "-" for a missing
  // key. Setting optionxform to str keeps the case of the keys, which configparser would otherwise
  // lower, and interpolation is off so that a percent sign is read literally.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\nc.optionxform=str\nc.read(sys.argv[1])\n"
      "for s in ('EncryptFiles','DecryptFiles'):\n"
      "  for k in ('MRU.Count','MRU0','MRU1','Enc.Method','vst.Header.SortColumn','vst.Header.SortDirection',"
      "'vst.ListViewColWid.3','LastSaveFolder'):\n"
      "    print(s,k,c[s].get(k,'-'))\n";
  WriteFileContent(Folder / "read.py", script);
  const std::string ini = UTF8Encode(UTF8Decode(Folders.SettingsFileName()));
  // The encrypt window's files are stored relative to the test folder, the decrypt window's with
  // their full path. MRU entries count from 0, so a count of 1 leaves MRU1 absent. Column width 56
  // agrees with the header range 360 to 416 used for clicking.
  EXPECT_EQ(RunShell("python3 " + (Folder / "read.py") + " '" + ini + "'"),
            "EncryptFiles MRU.Count 2\n"
            "EncryptFiles MRU0 plain/Notes.txt\n"
            "EncryptFiles MRU1 plain/report.doc\n"
            "EncryptFiles Enc.Method 4\n"
            "EncryptFiles vst.Header.SortColumn 3\n"
            "EncryptFiles vst.Header.SortDirection 0\n"
            "EncryptFiles vst.ListViewColWid.3 56\n"
            "EncryptFiles LastSaveFolder " + Secured + "\n"
            "DecryptFiles MRU.Count 1\n"
            "DecryptFiles MRU0 " + Source + "empty.bin\n"
            "DecryptFiles MRU1 -\n"
            "DecryptFiles Enc.Method -\n"
            "DecryptFiles vst.Header.SortColumn 1\n"
            "DecryptFiles vst.Header.SortDirection 0\n"
            "DecryptFiles vst.ListViewColWid.3 56\n"
            "DecryptFiles LastSaveFolder " + Restored + "\n");
  // A file gone since is dropped when the window comes back.
  fs::remove(Source + "Notes.txt");
  // A new window over the same settings: one of the two saved files is left, and method, folder
  // and sort column must return as saved.
  auto form = MakeEncrypt();
  EXPECT_EQ(form->LuComboBox1->ItemIndex(), 4);
  EXPECT_EQ(Column(*form, TPSFFilesForm::colFilename), (std::vector<std::string>{"report.doc"}));
  EXPECT_EQ(UTF8Encode(form->LuEditButton1->Text()), Secured);
  EXPECT_EQ(form->vst->Header()->SortColumn(), TPSFFilesForm::colSize);
}

// The data module's commands open each window once; "&Close" hides the file
// windows and the command shows the same one again; the generator frees
// itself and the next command makes a new one. Both file windows are shot
// as the command shows them.
TEST_F(PSFFilesFormTest, CommandsOpenTheWindows) {
  // Comes before the commands are executed, as they are expected to open the windows registered
  // here.
  RegisterRecordToolWindows();
  auto dm = std::make_unique<Tdm>(nullptr);
  // Set before the first command, so that the windows work in the test folder.
  dm->SetFolders(Folders);
  dm->actEncryptFiles->Execute();
  TForm* encrypt = EncryptFilesWindow();
  ASSERT_NE(encrypt, nullptr);
  EXPECT_TRUE(encrypt->Visible());
  EXPECT_EQ(dm->actEncryptFiles->Caption(), u"Encrypt Files...");
  auto* closeButton = dynamic_cast<TEncryptFilesForm*>(encrypt)->CloseButton;
  Press(closeButton);
  EXPECT_FALSE(encrypt->Visible());
  dm->actEncryptFiles->Execute();
  // The same pointer shows that closing hid the window and did not free it.
  EXPECT_EQ(EncryptFilesWindow(), encrypt);
  EXPECT_TRUE(encrypt->Visible());

  dm->actDecryptFiles->Execute();
  auto* decrypt = dynamic_cast<TDecryptFilesForm*>(DecryptFilesWindow());
  ASSERT_NE(decrypt, nullptr);
  EXPECT_TRUE(decrypt->Visible());
  EXPECT_EQ(UTF8Encode(decrypt->labHeader->Caption()), "Decrypting Files");
  Screenshot(*decrypt, "DecryptFiles.png");

  dm->actPasswordGenerator->Execute();
  TForm* generator = PasswordGeneratorWindow();
  ASSERT_NE(generator, nullptr);
  EXPECT_TRUE(generator->Visible());
  generator->Close();
  // The generator is released through a posted message. Until the queue has run, the pointer
  // checked next may still be set.
  VclTest::RunPostedMessages();
  EXPECT_EQ(PasswordGeneratorWindow(), nullptr);
  dm->actPasswordGenerator->Execute();
  ASSERT_NE(PasswordGeneratorWindow(), nullptr);
  EXPECT_TRUE(PasswordGeneratorWindow()->Visible());
  PasswordGeneratorWindow()->Close();
  VclTest::RunPostedMessages();
  dm.reset();
}

}  // namespace
