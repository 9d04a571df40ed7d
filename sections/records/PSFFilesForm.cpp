/*
 * Builds and runs the one window behind both encrypting and decrypting files, with FEncrypting
 * picking captions, file filter, settings section and path handling. The tree is the store of the
 * chosen files: each node owns a TPSFFileRow, and ListedFiles reads the paths back out for a run
 * or for the settings. Code that changes the list, the selection or the destination ends in
 * UpdateButtons, which decides whether a run may start. For a run, FilesToRun settles which files
 * take part, SetRunning locks the controls and Progress supplies the callback that moves the bar.
 * LoadSettings restores the state that SaveSettings writes on each close.
 */
#include "sections/records/PSFFilesForm.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Files.h"

namespace fs = std::filesystem;

namespace {

// The error_code overload makes an unreachable or malformed path answer false instead of throwing,
// which matters because UpdateButtons calls this from event handlers.
bool IsExistingFolder(const WideString& Folder) {
  std::error_code error;
  return !Folder.empty() && fs::is_directory(fs::path(UTF8Encode(Folder)), error);
}

// Folders and devices answer false as well, so neither can enter the list through AddFile.
bool IsExistingFile(const AnsiString& Path) {
  std::error_code error;
  return !Path.empty() && fs::is_regular_file(fs::path(Path), error);
}

// The platform's open dialog; it takes one file a time.
bool PickPSFFiles(const WideString& Filter, std::vector<WideString>& Files) {
  TOpenDialog dialog(nullptr);
  dialog.SetFilter(Filter);
  dialog.SetOptions({ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing});
  // Files is assigned only after a confirmed dialog; on cancel the caller's vector stays as it
  // was.
  if (!dialog.Execute()) return false;
  Files = {dialog.FileName()};
  return true;
}

bool PickPSFFolder(const WideString& Prompt, WideString& Folder) {
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(Prompt);
  // Folder works both ways: it gives the dialog its starting place and takes the choice, keeping
  // its old value on cancel.
  dialog.SetInitialDir(Folder);
  dialog.SetOptions({ofPickFolders, ofPathMustExist, ofEnableSizing});
  if (!dialog.Execute()) return false;
  Folder = dialog.FileName();
  return true;
}

}  // namespace

// A date of 0 stands for "not known" and gives an empty cell instead of the text of day zero.
AnsiString PSFFileDateText(TDateTime Date) { return Date > 0 ? DateTimeToStr(Date) : AnsiString(); }

TPSFFilesForm::TPSFFilesForm(TComponent* AOwner, const TAppFolders& Folders, bool Encrypting)
    : TWinMagnetForm(AOwner), FFolders(Folders), FEncrypting(Encrypting) {
  SetCaption(Encrypting ? u"Encrypt Files" : u"Decrypt Files");
  SetPosition(poScreenCenter);
  SetClientWidth(560);
  SetClientHeight(560);

  pnlHeader = Place<TPanel>(this, this, 0, 0, 560, 62);
  pnlHeader->SetCaption(u"");
  pnlHeader->SetColor(ThemeGenHeaders);
  labHeader = Place<TLabel>(pnlHeader, this, 12, 8, 536, 18);
  labHeader->SetParentFont(false);
  labHeader->Font()->SetStyle({fsBold});
  labHeader->SetCaption(Encrypting ? u"Creating Encrypted Files" : u"Decrypting Files");
  labHeaderNote = Place<TLabel>(pnlHeader, this, 12, 26, 536, 34);
  labHeaderNote->SetWordWrap(true);
  labHeaderNote->SetCaption(Encrypting ? u"Always remember your master password. It is practically impossible to get "
                                         u"to your data without the correct password."
                                       : u"Vellumix can only restore and decrypt files that were originally encrypted "
                                         u"and created using Vellumix.");

  // The option box is the one part whose height depends on the mode, and everything below hangs on
  // the running top. Encrypting: 68 + 150 + 6 = 224 for the list, then 430, 490 and 560 for the
  // buttons, so the client height ends at 596. Decrypting starts at 132 and ends at 504.
  const Integer optionsHeight = Encrypting ? 150 : 58;
  grpOptions = Place<TGroupBox>(this, this, 8, 68, 544, optionsHeight);
  grpOptions->SetCaption(Encrypting ? u" Encryption Options " : u" Decryption Options ");

  Integer top = 68 + optionsHeight + 6;
  grpFiles = Place<TGroupBox>(this, this, 8, top, 544, 200);
  grpFiles->SetCaption(Encrypting ? u" Files to be encrypted " : u" Files to be decrypted ");
  vst = Place<TVirtualStringTree>(grpFiles, this, 10, 20, 420, 170);
  vst->SetMultiSelect(true);
  TVTHeader& header = *vst->Header();
  header.SetHeight(18);
  header.SetVisible(true);
  struct TColumnDef {
    const char16_t* Text;
    Integer Width;
  };
  // The order here must match the colFolder, colFilename, colDate and colSize constants, because
  // the text and compare handlers switch on the column index. The settings keep widths and
  // visibility under the same index, so a reordering would also misapply values already saved.
  for (const TColumnDef& def : {TColumnDef{u"Folder", 120}, {u"Filename", 110}, {u"Date", 130}, {u"Size", 56}}) {
    TVirtualTreeColumn* column = header.Columns()->Add();
    column->SetText(def.Text);
    column->SetWidth(def.Width);
  }
  // This only records the sort order; rows are put in order when SortList runs after files are
  // added.
  header.SetSortColumn(colFilename);
  header.SetSortDirection(sdAscending);
  LuButton1 = Place<TButton>(grpFiles, this, 438, 20, 96, 26);
  LuButton1->SetCaption(u"&Add file(s)");
  LuButton2 = Place<TButton>(grpFiles, this, 438, 52, 96, 26);
  LuButton2->SetCaption(u"&Remove file");
  LuButton3 = Place<TButton>(grpFiles, this, 438, 84, 96, 26);
  LuButton3->SetCaption(u"R&emove All");

  top += 206;
  grpDest = Place<TGroupBox>(this, this, 8, top, 544, 54);
  grpDest->SetCaption(Encrypting ? u" Destination Folder of Encrypted Files "
                                 : u" Destination Folder of Decrypted Files ");
  LuEditButton1 = Place<TEdit>(grpDest, this, 10, 20, 490, 23);
  LuEditButton1->SetParentFont(false);
  LuEditButton1->Font()->SetColor(clWindowText);
  btnChooseFolder = Place<TButton>(grpDest, this, 504, 20, 30, 23);
  btnChooseFolder->SetCaption(u"...");
  btnChooseFolder->SetHint(u"Choose Destination Folder");
  btnChooseFolder->SetShowHint(true);

  top += 60;
  grpProgress = Place<TGroupBox>(this, this, 8, top, 544, 62);
  grpProgress->SetCaption(u" Progress ");
  labProgress = Place<TLabel>(grpProgress, this, 10, 18, 524, 17);
  labProgress->SetCaption(u"Progress");
  ProgressBar1 = Place<TSpTBXProgressBar>(grpProgress, this, 10, 38, 524, 16);

  top += 70;
  HelpButton = Place<TButton>(this, this, 8, top, 84, 28);
  HelpButton->SetCaption(u"&Help");
  OkButton = Place<TButton>(this, this, 292, top, 168, 28);
  OkButton->SetCaption(Encrypting ? u"&Start Encrypting Files" : u"&Start Decrypting Files");
  OkButton->SetDefault(true);
  CloseButton = Place<TButton>(this, this, 468, top, 84, 28);
  CloseButton->SetCaption(u"&Close");
  CloseButton->SetCancel(true);
  // Replaces the provisional 560 set at the start, now that the height of the option box has been
  // counted in.
  SetClientHeight(top + 36);

  // The pickers are held as replaceable callables, and the click handlers test them for being
  // empty before the call.
  ChooseFiles = PickPSFFiles;
  ChooseFolder = PickPSFFolder;
  LuButton1->OnClick = [this](TObject* Sender) { LuButton1Click(Sender); };
  LuButton2->OnClick = [this](TObject* Sender) { LuButton2Click(Sender); };
  LuButton3->OnClick = [this](TObject* Sender) { LuButton3Click(Sender); };
  btnChooseFolder->OnClick = [this](TObject* Sender) { btnChooseFolderClick(Sender); };
  // "&Help" has no action.
  CloseButton->OnClick = [this](TObject*) { Close(); };
  // Cell texts are worked out from the row at each request, so a row has no display text to keep
  // in step.
  vst->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                          WideString& CellText) {
    const TPSFFileRow* row = Row(Node);
    if (row == nullptr) return;
    switch (Column) {
      case colFolder: CellText = UTF8Decode(ExtractFilePath(row->Path)); break;
      case colFilename: CellText = UTF8Decode(ExtractFileName(row->Path)); break;
      case colDate: CellText = UTF8Decode(PSFFileDateText(row->Date)); break;
      case colSize: CellText = UTF8Decode(FormatShortByteSize(row->Size)); break;
      default: break;
    }
  };
  // Compares the stored values and not the cell texts, so sizes and dates sort by magnitude: 9 KB
  // comes before 10 KB, which as text would be the other way round. The sort direction plays no
  // part here, since SortList hands it to SortTree.
  vst->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* Node1, TVirtualNode* Node2, TColumnIndex Column,
                               Integer& Result) {
    const TPSFFileRow* a = Row(Node1);
    const TPSFFileRow* b = Row(Node2);
    if (a == nullptr || b == nullptr) return;
    switch (Column) {
      case colFolder: Result = CompareText(ExtractFilePath(a->Path), ExtractFilePath(b->Path)); break;
      case colFilename: Result = CompareText(ExtractFileName(a->Path), ExtractFileName(b->Path)); break;
      case colDate: Result = a->Date < b->Date ? -1 : a->Date > b->Date ? 1 : 0; break;
      case colSize: Result = a->Size < b->Size ? -1 : a->Size > b->Size ? 1 : 0; break;
      default: Result = 0;
    }
  };
  vst->OnHeaderClick = [this](TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo) { vstHeaderClick(Sender, HitInfo); };
  vst->OnChange = [this](TBaseVirtualTree*, TVirtualNode*) { UpdateButtons(); };
  vst->OnEnter = [this](TObject*) { UpdateButtons(); };
  vst->OnExit = [this](TObject*) { UpdateButtons(); };
  // A typed destination is looked up on disk when the field loses the focus, not at each
  // keystroke.
  LuEditButton1->OnExit = [this](TObject*) { UpdateButtons(); };
  // A window made once by its command: closing only hides it, and the
  // settings are kept each time.
  OnClose = [this](TObject*, TCloseAction& Action) {
    SaveSettings();
    Action = caHide;
  };
}

// The record belongs to its node, so the pointer is good only until that node is deleted or the
// list cleared.
TPSFFileRow* TPSFFilesForm::Row(TVirtualNode* Node) const {
  return Node != nullptr ? vst->GetNodeRecord<TPSFFileRow>(Node) : nullptr;
}

// Paths come in the tree's present order, so a run and the saved list both follow the sorting on
// screen. They are copies, and stay valid if the list changes afterwards.
std::vector<AnsiString> TPSFFilesForm::ListedFiles() const {
  std::vector<AnsiString> files;
  for (TVirtualNode* node = vst->GetFirst(); node != nullptr; node = vst->GetNext(node))
    if (const TPSFFileRow* row = Row(node)) files.push_back(row->Path);
  return files;
}

WideString TPSFFilesForm::DestFolder() const { return Trim(LuEditButton1->Text()); }

// Answers false, adding nothing, when the path is empty or not a regular file. It neither sorts
// nor refreshes the buttons; callers do both once after their whole batch. A path already listed
// gets a second row.
bool TPSFFilesForm::AddFile(const AnsiString& Path) {
  if (!IsExistingFile(Path)) return false;
  auto row = std::make_unique<TPSFFileRow>();
  row->Path = Path;
  TDateTime date = 0;
  if (FileAge(Path, date)) row->Date = date;
  std::error_code error;
  // On failure file_size returns the largest possible value, so the error must be tested before
  // the clamp, or an unreadable size would show as 2147483647. A real 5 GB file does show that
  // figure.
  const auto size = fs::file_size(fs::path(Path), error);
  // The list keeps a 32-bit size, as its settings and texts do.
  row->Size = error ? 0 : static_cast<Integer>(std::min<std::uintmax_t>(size, 0x7FFFFFFF));
  // The node takes over the record, leaving row empty. Files are added as top-level nodes, which
  // is why UpdateButtons can use RootNodeCount as the file count.
  vst->SetNodeRecord(vst->AddChild(nullptr), std::move(row));
  return true;
}

// With no sort column the rows stay in the order they were added.
void TPSFFilesForm::SortList() {
  TVTHeader& header = *vst->Header();
  if (header.SortColumn() != NoColumn) vst->SortTree(header.SortColumn(), header.SortDirection());
}

void TPSFFilesForm::UpdateButtons() {
  const bool listed = vst->RootNodeCount() > 0;
  LuButton2->SetEnabled(vst->SelectedCount() > 0);
  LuButton3->SetEnabled(listed);
  // The tests run from left to right, so an empty list spares the disk lookup and the password
  // check.
  OkButton->SetEnabled(listed && IsExistingFolder(DestFolder()) && PasswordsReady());
}

void TPSFFilesForm::LuButton1Click(TObject*) {
  std::vector<WideString> files;
  const WideString filter = FEncrypting ? u"All files (*.*)|*.*" : u"Secured Files (*.PSF)|*.PSF";
  if (!ChooseFiles || !ChooseFiles(filter, files)) return;
  // The result is ignored: a picked file that has gone by now is simply not listed.
  for (const WideString& file : files) AddFile(UTF8Encode(file));
  SortList();
  UpdateButtons();
}

void TPSFFilesForm::LuButton2Click(TObject*) {
  // The nodes are gathered first because GetNextSelected needs a living node to step from;
  // deleting inside that walk would pull the ground from under it.
  std::vector<TVirtualNode*> selected;
  for (TVirtualNode* node = vst->GetFirstSelected(); node != nullptr; node = vst->GetNextSelected(node))
    selected.push_back(node);
  for (TVirtualNode* node : selected) vst->DeleteNode(node);
  UpdateButtons();
}

void TPSFFilesForm::LuButton3Click(TObject*) {
  vst->Clear();
  UpdateButtons();
}

void TPSFFilesForm::btnChooseFolderClick(TObject*) {
  WideString folder = DestFolder();
  const WideString prompt = FEncrypting ? u"Choose a folder to store the encrypted files in"
                                        : u"Choose a folder to store the decrypted files in";
  if (ChooseFolder && ChooseFolder(prompt, folder)) LuEditButton1->SetText(folder);
  UpdateButtons();
}

// A click on the current sort column flips its direction; any other column starts ascending. From
// Filename ascending, a click on Filename gives descending, while a click on Size gives Size
// ascending.
void TPSFFilesForm::vstHeaderClick(TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo) {
  if (HitInfo.Button != mbLeft || HitInfo.Column == NoColumn) return;
  if (Sender->SortColumn() == HitInfo.Column) {
    Sender->SetSortDirection(Sender->SortDirection() == sdAscending ? sdDescending : sdAscending);
  } else {
    Sender->SetSortColumn(HitInfo.Column);
    Sender->SetSortDirection(sdAscending);
  }
  SortList();
}

// The callback holds a bare this, so it must not outlive the window. An empty label keeps the
// caption shown before, letting a caller move the bar alone.
TPSFProgress TPSFFilesForm::Progress() {
  return [this](const AnsiString& Label, Integer Position) {
    if (!Label.empty()) labProgress->SetCaption(UTF8Decode(Label));
    ProgressBar1->SetPosition(Position);
    // Lets the window repaint while a run holds the thread. It also delivers clicks and keys in
    // the middle of the run, which is why SetRunning disables the list, the options and the
    // buttons that act on them.
    Application->ProcessMessages();
    if (AfterProgress) AfterProgress();
  };
}

void TPSFFilesForm::SetRunning(bool Running) {
  // The element type is spelled out because the pointers have different classes and no common type
  // could be deduced.
  for (TWinControl* control : std::initializer_list<TWinControl*>{grpOptions, vst, LuButton1, LuButton2, LuButton3,
                                                                  LuEditButton1, btnChooseFolder, OkButton, CloseButton})
    control->SetEnabled(!Running);
  Screen->SetCursor(Running ? crHourGlass : crDefault);
  // The loop has just enabled everything, even "Remove file" with nothing selected, so the real
  // conditions are applied again. While running this must be skipped, or the start button could
  // come back on.
  if (!Running) UpdateButtons();
}

// OutputName maps a source path to the file the run would write for it. The questions for all
// files are put before the list is returned, and any answer but "Replace" leaves that file out. A
// source that has vanished raises no question and stays in the result.
std::vector<AnsiString> TPSFFilesForm::FilesToRun(const std::function<AnsiString(const AnsiString&)>& OutputName) {
  std::vector<AnsiString> files;
  for (const AnsiString& file : ListedFiles()) {
    const AnsiString output = OutputName(file);
    // Deciphering into the folder of a plain file of that name, or a run
    // again over the same files, would replace a file without a word.
    if (IsExistingFile(file) && IsExistingFile(output) &&
        AskQuestion(mkConfirmation, u"Replace the existing file\n\n" + UTF8Decode(output), "", u"&Replace",
                    u"&Skip") != mrYes)
      continue;
    files.push_back(file);
  }
  return files;
}

// ---- settings -------------------------------------------------------------------------

AnsiString TPSFFilesForm::SettingsSection() const { return FEncrypting ? "EncryptFiles" : "DecryptFiles"; }

// Each value is optional, and a missing one leaves what the constructor set. Files are added to
// the list without clearing it, so a second call would list them twice.
void TPSFFilesForm::LoadSettings() {
  TplixRegistry settings(FFolders.SettingsFileName());
  // Without a saved section the defaults stand, but the buttons still need their first state.
  if (!settings.OpenKey(SettingsSection(), false)) {
    UpdateButtons();
    return;
  }
  if (settings.ValueExists("MainWindow.Maximized") && settings.ReadBool("MainWindow.Maximized")) {
    SetWindowState(wsMaximized);
  } else {
    if (settings.ValueExists("MainWindow.Top")) SetTop(settings.ReadInteger("MainWindow.Top"));
    if (settings.ValueExists("MainWindow.Left")) SetLeft(settings.ReadInteger("MainWindow.Left"));
    if (settings.ValueExists("MainWindow.Width")) SetWidth(settings.ReadInteger("MainWindow.Width"));
    if (settings.ValueExists("MainWindow.Height")) SetHeight(settings.ReadInteger("MainWindow.Height"));
  }
  if (settings.ValueExists("MRU.Count")) {
    // From the highest index down, as they were kept; files gone since are
    // dropped.
    for (Integer i = settings.ReadInteger("MRU.Count") - 1; i >= 0; --i) {
      const AnsiString key = "MRU" + IntToStr(i);
      if (!settings.ValueExists(key)) continue;
      AnsiString path = settings.ReadString(key);
      // Undoes the relative form SaveSettings writes when encrypting: with the program in
      // /opt/app, "../docs/a.txt" becomes /opt/docs/a.txt. A stored absolute path survives, since
      // joining it to a folder yields the path itself.
      if (FEncrypting && !path.empty()) {
        std::error_code error;
        const fs::path full = fs::absolute(fs::path(FFolders.ProgramFolder) / fs::path(path), error);
        path = (error ? fs::path(path) : full.lexically_normal()).string();
      }
      AddFile(path);
    }
  }
  TVTHeader& header = *vst->Header();
  for (Integer n = 0; n < header.Columns()->Count(); ++n) {
    TVirtualTreeColumn* column = header.Columns()->Items(n);
    const AnsiString index = IntToStr(n);
    if (settings.ValueExists("vst.ListViewColWid." + index))
      column->SetWidth(settings.ReadInteger("vst.ListViewColWid." + index));
    if (settings.ValueExists("vst.ListViewColVis." + index))
      column->SetOptions(settings.ReadBool("vst.ListViewColVis." + index) ? TVTColumnOptions{coVisible}
                                                                        : TVTColumnOptions{});
  }
  if (settings.ValueExists("vst.Header.SortDirection"))
    header.SetSortDirection(settings.ReadInteger("vst.Header.SortDirection") == 1 ? sdDescending : sdAscending);
  if (settings.ValueExists("vst.Header.SortColumn")) {
    const Integer column = settings.ReadInteger("vst.Header.SortColumn");
    // An index outside the present columns is ignored, leaving the current sort column. NoColumn
    // is accepted and means unsorted.
    if (column >= NoColumn && column < header.Columns()->Count()) header.SetSortColumn(column);
  }
  if (settings.ValueExists("LastSaveFolder")) {
    AnsiString folder = settings.ReadString("LastSaveFolder");
    if (FEncrypting && !folder.empty()) {
      std::error_code error;
      const fs::path full = fs::absolute(fs::path(folder), error);
      if (!error) folder = full.lexically_normal().string();
    }
    LuEditButton1->SetText(UTF8Decode(folder));
  }
  LoadOwnSettings(settings);
  settings.CloseKey();
  // Sorting and the button check come last because they judge the restored list, sort order,
  // destination and own settings together.
  SortList();
  UpdateButtons();
}

void TPSFFilesForm::SaveSettings() {
  TplixRegistry settings(FFolders.SettingsFileName());
  if (!settings.OpenKey(SettingsSection(), true)) return;
  const bool maximized = WindowState() == wsMaximized;
  settings.WriteBool("MainWindow.Maximized", maximized);
  // The bounds of a maximized window are not written, so the last normal ones stay in the file.
  if (!maximized) {
    settings.WriteInteger("MainWindow.Top", Top());
    settings.WriteInteger("MainWindow.Left", Left());
    settings.WriteInteger("MainWindow.Width", Width());
    settings.WriteInteger("MainWindow.Height", Height());
  }
  const std::vector<AnsiString> files = ListedFiles();
  // The count limits what LoadSettings reads: after a longer list, entries with higher numbers may
  // remain in the file but are not picked up.
  settings.WriteInteger("MRU.Count", static_cast<Integer>(files.size()));
  for (size_t i = 0; i < files.size(); ++i) {
    AnsiString path = files[i];
    // Worked out on the text of the paths alone, without asking the disk: /opt/docs/a.txt seen
    // from /opt/app is "../docs/a.txt". Decrypting keeps paths as listed.
    if (FEncrypting) path = fs::path(path).lexically_relative(fs::path(FFolders.ProgramFolder)).string();
    settings.WriteString("MRU" + IntToStr(static_cast<Integer>(i)), path);
  }
  TVTHeader& header = *vst->Header();
  for (Integer n = 0; n < header.Columns()->Count(); ++n) {
    const TVirtualTreeColumn* column = header.Columns()->Items(n);
    const AnsiString index = IntToStr(n);
    settings.WriteInteger("vst.ListViewColWid." + index, column->Width());
    // The columns keep their places: the list has no column moving.
    settings.WriteInteger("vst.ListViewColPos." + index, n);
    settings.WriteBool("vst.ListViewColVis." + index, column->IsVisible());
  }
  settings.WriteInteger("vst.Header.SortColumn", header.SortColumn());
  settings.WriteInteger("vst.Header.SortDirection", header.SortDirection() == sdDescending ? 1 : 0);
  settings.WriteString("LastSaveFolder", UTF8Encode(LuEditButton1->Text()));
  SaveOwnSettings(settings);
  settings.CloseKey();
  // Closing explicitly lets a failure be caught here, so the OnClose handler still goes on to hide
  // the window.
  try {
    settings.Close();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses the window's state only.
  }
}
