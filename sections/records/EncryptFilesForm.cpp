/*
 * Builds the method list, the two password boxes and the delete option of the encrypting window,
 * and runs the encryption. OkButtonClick checks the options, stops when two listed files would
 * share an output, and then passes the files to EncryptPSFFiles. The result of that run feeds
 * either the summary or, when the option is ticked and the user agrees, the deletion of the
 * originals. The chosen method is kept in the settings between sessions.
 */
#include "sections/records/EncryptFilesForm.h"

#include <map>

#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

TEncryptFilesForm::TEncryptFilesForm(TComponent* AOwner, const TAppFolders& Folders)
    : TPSFFilesForm(AOwner, Folders, true) {
  auto caption = [this](Integer Top, const char16_t* Text) {
    auto* label = new TLabel(this);
    label->SetParent(grpOptions);
    label->SetBounds(10, Top + 3, 150, 17);
    label->SetCaption(Text);
  };
  auto box = [this](Integer Top) {
    auto* edit = new TEdit(this);
    edit->SetParent(grpOptions);
    edit->SetBounds(164, Top, 250, 23);
    edit->SetParentFont(false);
    edit->Font()->SetColor(clWindowText);
    edit->SetMaxLength(128);
    edit->SetPasswordChar(u'*');
    edit->OnChange = [this](TObject*) { UpdateButtons(); };
    return edit;
  };
  caption(20, u"Encryption method");
  LuComboBox1 = new TComboBox(this);
  LuComboBox1->SetParent(grpOptions);
  LuComboBox1->SetBounds(164, 20, 250, 23);
  LuComboBox1->SetStyle(csDropDownList);
  LuComboBox1->SetParentFont(false);
  LuComboBox1->Font()->SetColor(clWindowText);
  for (const char* entry : PSFCipherCaptions) LuComboBox1->Items()->Add(UTF8Decode(entry));
  // The choice that stands when LoadOwnSettings finds no stored method or one out of range.
  LuComboBox1->SetItemIndex(0);
  caption(50, u"Assign a password");
  ValueEdit = box(50);
  caption(80, u"Re-enter the password");
  Edit1 = box(80);
  cbDelAfterEncryption = new TCheckBox(this);
  cbDelAfterEncryption->SetParent(grpOptions);
  cbDelAfterEncryption->SetBounds(10, 108, 400, 20);
  cbDelAfterEncryption->SetCaption(u"Delete original files after encryption");
  labWarning = new TLabel(this);
  labWarning->SetParent(grpOptions);
  labWarning->SetBounds(28, 128, 500, 17);
  labWarning->SetCaption(u"Warning: You should make a backup of these files if you choose this option.");
  OkButton->OnClick = [this](TObject* Sender) { OkButtonClick(Sender); };
  Loaded();
  // Must follow the filling of the method list, since a stored index is checked against the number
  // of its entries.
  LoadSettings();
}

bool TEncryptFilesForm::PasswordsReady() const {
  // Two empty boxes are equal as well, so the first test is what keeps an empty password out.
  return !Edit1->Text().empty() && Edit1->Text() == ValueEdit->Text();
}

void TEncryptFilesForm::LoadOwnSettings(TplixRegistry& Settings) {
  if (!Settings.ValueExists("Enc.Method")) return;
  const Integer index = Settings.ReadInteger("Enc.Method");
  // A stored index may not fit the present list. With three entries, 0 to 2 are taken, while -1 or
  // 3 leaves the choice unchanged.
  if (index >= 0 && index < LuComboBox1->Items()->Count()) LuComboBox1->SetItemIndex(index);
}

void TEncryptFilesForm::SaveOwnSettings(TplixRegistry& Settings) {
  Settings.WriteInteger("Enc.Method", LuComboBox1->ItemIndex());
}

void TEncryptFilesForm::OkButtonClick(TObject*) {
  UpdateButtons();
  const TPSFOptionsCheck check = CheckEncryptOptions(LuComboBox1->ItemIndex(), ValueEdit->Text(), Edit1->Text());
  if (!check.Ok()) {
    ShowMessageBox(mkError, UTF8Decode(check.Error), "");
    if (check.Focus == TPSFFocus::Method)
      LuComboBox1->SetFocus();
    else
      ValueEdit->SetFocus();
    return;
  }
  const AnsiString dest = UTF8Encode(DestFolder());
  // Two files of one name would be written to one output, and deleting the
  // originals would then lose the first of them.
  std::map<AnsiString, std::vector<AnsiString>> byOutput;
  // Groups the listed files by output path. Files named notes.txt from two folders fall under one
  // key, and a key with more than one file puts all of its files in the message.
  for (const AnsiString& file : ListedFiles()) byOutput[PSFEncryptedFileName(dest, file)].push_back(file);
  WideString clashes;
  for (const auto& [output, files] : byOutput)
    if (files.size() > 1)
      for (const AnsiString& file : files) clashes += u"\n" + UTF8Decode(file);
  if (!clashes.empty()) {
    ShowMessageBox(mkError, u"These files have the same name and would overwrite each other:\n" + clashes, "");
    return;
  }
  const std::vector<AnsiString> files =
      FilesToRun([&dest](const AnsiString& File) { return PSFEncryptedFileName(dest, File); });
  ProgressBar1->SetMax(static_cast<Integer>(files.size()));
  ProgressBar1->SetPosition(0);
  SetRunning(true);
  TPSFRunResult result;
  try {
    // The list index counts from 0 and the method number from 1, so the first entry is passed as
    // 1.
    result = EncryptPSFFiles(FCiphers, LuComboBox1->ItemIndex() + 1, ValueEdit->Text(), files, dest, Progress());
  } catch (const Exception& e) {
    SetRunning(false);
    ProgressBar1->SetPosition(0);
    ShowMessageBox(mkError, UTF8Decode(e.Message()), "");
    return;
  }
  SetRunning(false);
  ProgressBar1->SetPosition(ProgressBar1->Max());
  labProgress->SetCaption(UTF8Decode(result.StatusText));
  if (cbDelAfterEncryption->Checked()) {
    // The question takes the place of the summary box. Without the user's agreement the originals
    // and the list stay as they are.
    if (AskQuestion(mkConfirmation, UTF8Decode(PSFDeleteOriginalsQuestion(result)), "", u"&Delete Originals",
                    u"&Close") == mrYes) {
      Repaint();
      ProgressBar1->SetPosition(0);
      // Works from the result of the run and not from the list, which is emptied afterwards even
      // if some originals could not be deleted; those are named in the message below.
      const TPSFDeleteResult deleted = DeletePSFOriginals(result, Progress());
      vst->Clear();
      UpdateButtons();
      const AnsiString notDeleted = PSFNotDeletedText(deleted);
      if (!notDeleted.empty()) ShowMessageBox(mkError, UTF8Decode(notDeleted), "");
    }
  } else {
    ShowMessageBox(mkInformation, UTF8Decode(result.SummaryText), "");
  }
  ProgressBar1->SetPosition(0);
}
