/*
 * Builds a modal-style dialog that packs a folder into a numbered zip, optionally turned into a
 * self-extracting archive, and remembers its choices between uses. The constructor creates the
 * controls, wires the handlers and loads the settings; closing the form saves them. Start checks
 * the input and then runs the zip component synchronously, and that component calls back into the
 * progress handler, which moves the bars and pumps window messages so that Stop and the timer work
 * during the run. The stop flag, the running flag and the count of files tie these handlers
 * together, and every handled end of a run passes through one routine that restores the idle
 * state.
 */
#include "datamodule/BackupForm.h"

#include <algorithm>
#include <filesystem>
#include <type_traits>

#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"
#include "platform/win/Kernel.h"
#include "platform/zip/ZipMaster.h"

namespace {

// LoadSettings and SaveSettings both open this section, so changing the name drops everything
// stored under the old one.
constexpr const char* SettingsSection = "BackupFiles";
// This text and the next are item 0 of their boxes and act as commands, not folders. The OnChange
// handlers recognise them by text, FolderBoxSelect by index.
constexpr const char16_t* ChooseSourceItem = u"Choose Source Folder...";
constexpr const char16_t* ChooseDestItem = u"Choose Destination Folder...";
// Upper limit for both archive numbers, applied when they are read from the edits and when they
// are loaded from the settings.
constexpr Integer MaxNumber = 65000;

// The endings the archive stores without compressing: they are compressed
// already.
const std::vector<AnsiString> StoredSuffixes = {"gif", "png", "z",   "zip", "zoo", "arc",  "lzh", "arj", "taz",
                                                "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar"};

// Creates a control that Owner frees and Parent displays, so callers may keep plain pointers
// without deleting them.
template <class T>
T* BackupPlace(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width, Integer Height) {
  auto* control = new T(Owner);
  control->SetParent(Parent);
  control->SetBounds(Left, Top, Width, Height);
  // The boxes one types into keep the window colours of their white field
  // rather than the theme's text colour, which a dark theme makes light.
  if constexpr (std::is_base_of_v<TCustomEdit, T> || std::is_base_of_v<TCustomComboBox, T>) {
    // The parent's font is switched off first, so that the colour set next belongs to this control
    // alone.
    control->SetParentFont(false);
    control->Font()->SetColor(clWindowText);
  }
  return control;
}

TLabel* BackupCaption(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width,
                const WideString& Text) {
  // A caption is given the same Top as the edit beside it: 3 pixels down plus a height of 17
  // centres it on a 23 pixel box. The row at 74 thus has its label at 77.
  auto* label = BackupPlace<TLabel>(Parent, Owner, Left, Top + 3, Width, 17);
  label->SetCaption(Text);
  return label;
}

// An empty name counts as missing. The error_code overload makes an unreadable or invalid path
// return false instead of throwing.
bool FolderExists(const WideString& Folder) {
  std::error_code error;
  return !Folder.empty() && std::filesystem::is_directory(std::filesystem::path(UTF8Encode(Folder)), error);
}

// Callers append a file name directly to the result, so the delimiter has to be there. The path
// helper works on UTF-8 strings, hence the conversion both ways.
WideString WithTrailingDelimiter(const WideString& Folder) {
  return UTF8Decode(IncludeTrailingPathDelimiter(UTF8Encode(Folder)));
}

// The folder picker of "Choose ... Folder...": the platform's dialog in its
// folder mode, starting at Folder.
bool PickBackupFolder(const WideString& Prompt, WideString& Folder) {
  // Folder is both the starting point and the result. It is written only when the dialog is
  // confirmed, so a caller's value survives a cancel.
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(Prompt);
  dialog.SetInitialDir(Folder);
  dialog.SetOptions({ofPickFolders, ofPathMustExist, ofEnableSizing});
  if (!dialog.Execute()) return false;
  Folder = dialog.FileName();
  return true;
}

WideString BackupFormatted(const char* Format, std::initializer_list<TVarRec> Args) { return UTF8Decode(::Format(Format, Args)); }

}  // namespace

// Picks the format by size: 45 gives "45 secs", 125 gives "02 mins 05 secs" and 3725 gives "1
// hours 02 mins 05 secs". Negative input is shown as zero. Approximate adds "approx" only from one
// hour upwards; shorter times read the same either way.
WideString BackupDurationText(Integer Seconds, bool Approximate) {
  if (Seconds < 0) Seconds = 0;
  // Minutes are the whole minutes left after the hours are taken out: 3725 / 60 is 62, and 62 % 60
  // is 2.
  const Integer hours = Seconds / 3600, minutes = Seconds / 60 % 60, seconds = Seconds % 60;
  if (Seconds < 60) return BackupFormatted("%2.2d secs", {seconds});
  if (Seconds < 3600) return BackupFormatted("%2.2d mins %2.2d secs", {minutes, seconds});
  return BackupFormatted(Approximate ? "approx %d hours %2.2d mins %2.2d secs" : "%d hours %2.2d mins %2.2d secs",
                   {hours, minutes, seconds});
}

// The order matters here: the controls must exist before the handlers that use them, and both
// before LoadSettings fills them in. The values set along the way are the defaults that remain
// when nothing has been stored.
TBackupForm::TBackupForm(TComponent* AOwner, const TAppFolders& Folders)
    : TWinMagnetForm(AOwner), FFolders(Folders), FZip(std::make_unique<TZipMaster>()) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetCaption(u"Archive Files");
  SetClientWidth(480);
  SetClientHeight(400);

  tabSettings = BackupPlace<TSpTBXButton>(this, this, 8, 8, 90, 24);
  tabSettings->SetCaption(u"Settings");
  tabProgress = BackupPlace<TSpTBXButton>(this, this, 100, 8, 90, 24);
  tabProgress->SetCaption(u"Progress");
  tabSettings->OnClick = [this](TObject*) { SetPageIndex(0); };
  tabProgress->OnClick = [this](TObject*) { SetPageIndex(1); };

  // Both pages occupy the same rectangle. SetPageIndex keeps exactly one of them visible.
  pnlSettings = BackupPlace<TPanel>(this, this, 8, 34, 464, 318);
  pnlSettings->SetCaption(u"");
  pnlProgress = BackupPlace<TPanel>(this, this, 8, 34, 464, 318);
  pnlProgress->SetCaption(u"");

  // ---- settings ----
  TWinControl* s = pnlSettings;
  BackupCaption(s, this, 10, 10, 120, u"Source folder:");
  cbSourceFolder = BackupPlace<TComboBox>(s, this, 130, 10, 322, 23);
  BackupCaption(s, this, 10, 40, 120, u"Destination folder:");
  cbDestFolder = BackupPlace<TComboBox>(s, this, 130, 40, 322, 23);
  BackupCaption(s, this, 10, 74, 120, u"Filename prefix:");
  edPrefix = BackupPlace<TEdit>(s, this, 130, 74, 160, 23);
  edPrefix->SetText(u"Vellumix_backup");
  BackupCaption(s, this, 10, 104, 120, u"Current number:");
  edCurrentNumber = BackupPlace<TEdit>(s, this, 130, 104, 60, 23);
  edCurrentNumber->SetText(u"1");
  BackupCaption(s, this, 206, 104, 124, u"Maximum number:");
  edMaximumNumber = BackupPlace<TEdit>(s, this, 334, 104, 60, 23);
  edMaximumNumber->SetText(u"30");
  rbAsEXE = BackupPlace<TRadioButton>(s, this, 10, 136, 440, 21);
  rbAsEXE->SetCaption(u"Easy Restore Archive (Creates a self extracting file)");
  rbAsZIP = BackupPlace<TRadioButton>(s, this, 10, 158, 440, 21);
  rbAsZIP->SetCaption(u"ZIP Compatible Archive");
  rbAsZIP->SetChecked(true);
  cbExitAfterBackup = BackupPlace<TCheckBox>(s, this, 10, 182, 440, 21);
  cbExitAfterBackup->SetCaption(u"Exit Vellumix after completion (use with care)");
  cbCloseDBfirst = BackupPlace<TCheckBox>(s, this, 10, 204, 440, 21);
  cbCloseDBfirst->SetCaption(u"Close current database before archiving");
  cbCloseDBfirst->SetChecked(true);
  BackupCaption(s, this, 10, 232, 80, u"Password:");
  edPassword = BackupPlace<TEdit>(s, this, 90, 232, 110, 23);
  edPassword->SetPasswordChar(u'*');
  BackupCaption(s, this, 208, 232, 52, u"Repeat:");
  edPassword2 = BackupPlace<TEdit>(s, this, 260, 232, 100, 23);
  edPassword2->SetPasswordChar(u'*');
  cbEncrypted = BackupPlace<TCheckBox>(s, this, 368, 233, 90, 21);
  cbEncrypted->SetCaption(u"Encrypted");
  BackupCaption(s, this, 10, 262, 80, u"Archive file:");
  edArchiveName = BackupPlace<TEdit>(s, this, 90, 262, 362, 23);
  edArchiveName->SetReadOnly(true);
  BackupCaption(s, this, 10, 290, 80, u"Last archive:");
  labLastBackup = BackupCaption(s, this, 90, 290, 200, u"None");
  labTimeSince = BackupCaption(s, this, 290, 290, 162, u"");

  // ---- progress ----
  TWinControl* p = pnlProgress;
  labFileName = BackupCaption(p, this, 10, 8, 444, u"");
  BackupCaption(p, this, 10, 32, 60, u"Files:");
  pbFiles = BackupPlace<TSpTBXProgressBar>(p, this, 70, 32, 384, 18);
  BackupCaption(p, this, 10, 56, 60, u"File:");
  pbBytes = BackupPlace<TSpTBXProgressBar>(p, this, 70, 56, 384, 18);
  BackupCaption(p, this, 10, 82, 80, u"Elapsed:");
  labElapsed = BackupCaption(p, this, 90, 82, 150, u"");
  BackupCaption(p, this, 240, 82, 80, u"Remaining:");
  labRemaining = BackupCaption(p, this, 320, 82, 134, u"");
  labCount = BackupCaption(p, this, 10, 104, 150, u"");
  labToGo = BackupCaption(p, this, 160, 104, 100, u"");
  labFileCount = BackupCaption(p, this, 260, 104, 100, u"");
  labDone = BackupCaption(p, this, 360, 104, 94, u"");
  memLog = BackupPlace<TMemo>(p, this, 10, 128, 444, 180);
  memLog->SetReadOnly(true);
  // The focus lands here while the buttons are disabled; the log is read,
  // not selected.
  memLog->SetAutoSelect(false);
  memLog->SetScrollBars(ssVertical);
  // This message panel covers the file name, bar and time rows of the progress page. ZipProgress
  // hides it once the number of files is known, and it returns for the completion message.
  pnlResult = BackupPlace<TPanel>(p, this, 10, 8, 444, 90);
  pnlResult->SetCaption(u"");
  pnlResult->SetVisible(false);

  btnHelp = BackupPlace<TButton>(this, this, 8, 362, 84, 28);
  btnHelp->SetCaption(u"&Help");
  btnStart = BackupPlace<TButton>(this, this, 204, 362, 84, 28);
  btnStart->SetCaption(u"&Start");
  btnStart->SetDefault(true);
  btnStop = BackupPlace<TButton>(this, this, 296, 362, 84, 28);
  btnStop->SetCaption(u"S&top");
  btnStop->SetEnabled(false);
  btnClose = BackupPlace<TButton>(this, this, 388, 362, 84, 28);
  btnClose->SetCaption(u"&Close");
  btnClose->SetCancel(true);
  btnClose->SetModalResult(mrOk);

  // Refreshes the elapsed and remaining times once a second. It stays off except while an archive
  // is being made.
  Timer1 = new TTimer(this);
  Timer1->SetInterval(1000);
  Timer1->SetEnabled(false);
  Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };

  btnStart->OnClick = [this](TObject* Sender) { btnStartClick(Sender); };
  btnStop->OnClick = [this](TObject* Sender) { btnStopClick(Sender); };
  btnClose->OnClick = [this](TObject* Sender) { btnCloseClick(Sender); };
  btnHelp->OnClick = [this](TObject* Sender) { btnHelpClick(Sender); };
  // Each part of the archive name refreshes the read-only preview when it changes, as do the two
  // format buttons below.
  for (TEdit* edit : {edPrefix, edCurrentNumber, edMaximumNumber})
    edit->OnChange = [this](TObject*) { UpdatePreview(); };
  rbAsEXE->OnClick = [this](TObject*) { UpdatePreview(); };
  rbAsZIP->OnClick = [this](TObject*) { UpdatePreview(); };
  cbSourceFolder->OnSelect = [this](TObject*) {
    FolderBoxSelect(*cbSourceFolder, u"Choose a folder to archive", FLastSource);
  };
  cbDestFolder->OnSelect = [this](TObject*) {
    FolderBoxSelect(*cbDestFolder, u"Choose a folder to store the archive file", FLastDest);
  };
  // What was typed or chosen last, for the picker to start from and for the
  // box to go back to when the picker is cancelled.
  cbSourceFolder->OnChange = [this](TObject*) {
    // Picking the "Choose ..." item also changes the text. Storing that would lose the folder that
    // FolderBoxSelect has to restore.
    if (cbSourceFolder->Text() != ChooseSourceItem) FLastSource = cbSourceFolder->Text();
  };
  cbDestFolder->OnChange = [this](TObject*) {
    if (cbDestFolder->Text() != ChooseDestItem) FLastDest = cbDestFolder->Text();
  };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  // The picker is held in a replaceable member, and FolderBoxSelect copes with it being empty.
  ChooseFolder = PickBackupFolder;

  FZip->OnProgress = [this](TZipProgressType Type, const AnsiString& Name, Int64 Size) { ZipProgress(Type, Name, Size); };
  Loaded();
  LoadSettings();
  // The folders are copied explicitly after loading, so the picker has a starting point even if
  // setting the text raises no OnChange.
  FLastSource = cbSourceFolder->Text();
  FLastDest = cbDestFolder->Text();
  SetPageIndex(0);
  UpdatePreview();
}

// The unique_ptr in FZip needs the complete TZipMaster type when it is destroyed, which the
// include of ZipMaster.h provides here.
TBackupForm::~TBackupForm() = default;

// Gives the time for log lines, the last-archive stamp and its age, so setting Clock shifts them
// all together. Elapsed time is measured from GetTickCount instead and does not follow Clock.
TDateTime TBackupForm::Moment() const { return Clock ? Clock() : Now(); }

void TBackupForm::SetPageIndex(Integer Value) {
  // Any value other than 1 selects the settings page, so FPageIndex is always 0 or 1.
  FPageIndex = Value == 1 ? 1 : 0;
  pnlSettings->SetVisible(FPageIndex == 0);
  pnlProgress->SetVisible(FPageIndex == 1);
  // The page shown has its tab down and in bold.
  tabSettings->SetChecked(FPageIndex == 0);
  tabProgress->SetChecked(FPageIndex == 1);
  tabSettings->SetParentFont(false);
  tabProgress->SetParentFont(false);
  tabSettings->Font()->SetStyle(FPageIndex == 0 ? TFontStyles{fsBold} : TFontStyles{});
  tabProgress->Font()->SetStyle(FPageIndex == 1 ? TFontStyles{fsBold} : TFontStyles{});
}

// Text that is not a number yields Default, and the result is then forced into 0 to MaxNumber:
// "abc" gives Default, "-5" gives 0 and "70000" gives 65000.
Integer TBackupForm::NumberOf(const TEdit& Edit, Integer Default) const {
  const Integer value = StrToIntDef(UTF8Encode(Trim(Edit.Text())), Default);
  return std::clamp(value, 0, MaxNumber);
}

WideString TBackupForm::ArchiveFileName() const {
  // The number goes in as typed apart from outer spaces, so "007" keeps its zeros. This name is
  // for the preview; btnStartClick composes its own path ending in .zip, because the zip is
  // written first and converted afterwards.
  return edPrefix->Text() + u"_" + Trim(edCurrentNumber->Text()) + (rbAsEXE->Checked() ? u".run" : u".zip");
}

void TBackupForm::UpdatePreview() { edArchiveName->SetText(ArchiveFileName()); }

std::vector<WideString> TBackupForm::RecentFolders(const TComboBox& Box) const {
  std::vector<WideString> folders;
  // Starts at 1 to leave out the "Choose ..." item.
  for (Integer i = 1; i < Box.Items()->Count(); ++i) folders.push_back(Box.Items()->Strings(i));
  return folders;
}

// Moves Folder to the top of the recent list. With A, B, C stored, remembering C gives C, A, B.
// The "Choose ..." item stays at index 0 throughout.
void TBackupForm::RememberFolder(TComboBox& Box, const WideString& Folder) {
  if (Folder.empty()) return;
  TWideStrings& items = *Box.Items();
  // Runs backwards because a deletion shifts the later items down, which would make a forward loop
  // skip one.
  for (Integer i = items.Count() - 1; i >= 1; --i)
    if (items.Strings(i) == Folder) items.Delete(i);
  // The limit below is MaxRecentFolders + 1 because the "Choose ..." item is counted too. The
  // oldest folders are at the end and go first.
  items.Insert(1, Folder);
  while (items.Count() > MaxRecentFolders + 1) items.Delete(items.Count() - 1);
  Box.SetText(Folder);
}

void TBackupForm::FolderBoxSelect(TComboBox& Box, const WideString& Prompt, WideString& Last) {
  // A real folder was picked from the list, so it only needs remembering.
  if (Box.ItemIndex() != 0) {
    Last = Box.Text();
    return;
  }
  // The "Choose ..." item opens the picker; the box keeps its folder when
  // nothing is chosen.
  WideString folder = Last;
  // The picker works on a copy, so Last changes only after a confirmed, non-empty choice. Setting
  // the text afterwards replaces the "Choose ..." wording in either case.
  if (ChooseFolder && ChooseFolder(Prompt, folder) && !folder.empty()) Last = folder;
  Box.SetText(Last);
}

void TBackupForm::Log(const WideString& Text) {
  memLog->Lines()->Add(Text);
  memLog->SetSelLength(0);
}

void TBackupForm::ShowLastBackup() {
  // Zero or less means that no archive has been recorded. SaveSettings uses the same rule and then
  // writes no date.
  if (FLastBackup <= 0) {
    labLastBackup->SetCaption(u"None");
    labTimeSince->SetCaption(u"");
    return;
  }
  labLastBackup->SetCaption(UTF8Decode(DateTimeToStr(FLastBackup)));
  labTimeSince->SetCaption(UTF8Decode(TimeAgoText(false, FLastBackup, Moment())));
}

// Reverses what btnStartClick did before the run. The list of controls must match the one disabled
// there, or a control would stay greyed out after the archive ends.
void TBackupForm::SetIdle() {
  FArchiving = false;
  Timer1->SetEnabled(false);
  for (TWinControl* control : std::initializer_list<TWinControl*>{cbSourceFolder, cbDestFolder, edPrefix,
                                                                  edCurrentNumber, edMaximumNumber, btnStart, btnClose})
    control->SetEnabled(true);
  btnStop->SetEnabled(false);
  Screen->SetCursor(crDefault);
}

// ---- archiving ------------------------------------------------------------------------

void TBackupForm::btnStartClick(TObject*) {
  // All checks come before anything is changed, so a refused start leaves the dialog as it was.
  // The two passwords must match even when encryption is off.
  if (edPassword->Text() != edPassword2->Text()) {
    ShowMessageBox(mkError, u"You must enter the same password in both boxes.", "");
    edPassword->SetFocus();
    return;
  }
  if (cbEncrypted->Checked() && edPassword->Text().empty()) {
    ShowMessageBox(mkError, u"You must enter a password if you want the archive encrypted.", "");
    return;
  }
  if (!FolderExists(Trim(cbSourceFolder->Text()))) {
    ShowMessageBox(mkError, u"Source folder doesn't exist or is unavailable.", "");
    cbSourceFolder->SetFocus();
    return;
  }
  if (!FolderExists(Trim(cbDestFolder->Text()))) {
    ShowMessageBox(mkError, u"Destination folder doesn't exist or is unavailable.", "");
    cbDestFolder->SetFocus();
    return;
  }
  const WideString source = WithTrailingDelimiter(Trim(cbSourceFolder->Text()));
  const WideString dest = WithTrailingDelimiter(Trim(cbDestFolder->Text()));
  // Relies on dest ending in a delimiter. The name always ends in .zip here, whichever format is
  // chosen.
  const WideString zipFile = dest + edPrefix->Text() + u"_" + Trim(edCurrentNumber->Text()) + u".zip";
  // Shared by the existence test and the later removal of the zip, so that neither throws on a
  // file system error.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::path(UTF8Encode(zipFile)), error) &&
      AskQuestion(mkWarning,
                  zipFile + u"\n\nFiles that already exist inside this archive will be replaced with newer ones and "
                            u"brand new files will be added.",
                  "", u"&Continue Archive", u"&Cancel") != mrYes)
    return;
  // Comes after the last question, so cancelling leaves the database open, and before the zip
  // component starts reading the folder.
  if (cbCloseDBfirst->Checked() && OnCloseDatabase) OnCloseDatabase();

  SetPageIndex(1);
  pnlResult->SetCaption(u"Calculating Archive....");
  pnlResult->SetVisible(true);
  // Keeps the folders, the name and the numbers fixed during the run, since messages are still
  // handled then, and prevents a second start or a close from the button. SetIdle enables the same
  // controls again.
  for (TWinControl* control : std::initializer_list<TWinControl*>{cbSourceFolder, cbDestFolder, edPrefix,
                                                                  edCurrentNumber, edMaximumNumber, btnStart, btnClose})
    control->SetEnabled(false);
  btnStop->SetEnabled(true);
  // The flags, the counter and the start tick are reset before the timer is enabled, because
  // Timer1Timer calculates from them.
  FArchiving = true;
  FStopped = false;
  FFilesDone = 0;
  FStartTick = GetTickCount();
  Timer1->SetEnabled(true);
  memLog->Lines()->Clear();
  labDone->SetCaption(u"");
  Log(u"Started Archive at " + UTF8Decode(DateTimeToStr(Moment())) + u"....");
  Log(u"Saving Archive File to: ");
  Log(zipFile);

  TZipMaster& zip = *FZip;
  zip.SFXDefaultDir = UTF8Encode(source);
  zip.SFXPath = FFolders.SystemFolder + "sfx.bin";
  zip.SFXOverwriteAsk = true;
  zip.Encrypt = cbEncrypted->Checked();
  // The password reaches the component only when encryption is chosen; otherwise an earlier one is
  // overwritten with an empty string.
  zip.Password = zip.Encrypt ? UTF8Encode(edPassword->Text()) : AnsiString();
  zip.ZipFileName = UTF8Encode(zipFile);
  zip.FSpecArgs = {"*.*"};
  zip.RootDir = UTF8Encode(source);
  zip.AddOptions = TZipAddOptions{};
  zip.AddStoreSuffixes = StoredSuffixes;
  Screen->SetCursor(crHourGlass);
  try {
    // Returns only when the run is over. ZipProgress is called from inside it, so stop clicks and
    // timer ticks are handled before the next line is reached.
    zip.Add();
  } catch (const EZipMaster& e) {
    // The number, the recent folders and the last-archive time stay untouched after a failure, so
    // the next attempt uses the same name.
    Log(u"Archive not completed. Error in file creation at " + UTF8Decode(DateTimeToStr(Moment())));
    Log(UTF8Decode(e.Message()));
    pnlResult->SetVisible(false);
    SetIdle();
    return;
  }
  Timer1->SetEnabled(false);
  pbFiles->SetPosition(pbFiles->Max());
  pbBytes->SetPosition(pbBytes->Max());
  // A stopped or failed run may also return without an exception. Leaving here skips the
  // conversion, the completion messages and the step to the next number.
  if (FStopped || zip.ErrCode != ZipOk) {
    SetIdle();
    return;
  }
  if (rbAsEXE->Checked()) {
    // The zip goes only once the self-extracting archive exists; a failed
    // conversion keeps it and says why.
    if (zip.ConvertToSFX() == ZipOk) {
      // A failure to delete the zip is put in error rather than thrown, so the completion steps
      // still follow.
      std::filesystem::remove(std::filesystem::path(zip.ZipFileName), error);
    } else {
      Log(u"The self extracting archive could not be made: " + UTF8Decode(zip.ErrMessage));
    }
  }
  pnlResult->SetCaption(u"Archive completed");
  pnlResult->SetVisible(true);
  Log(u"Finished Archive at " + UTF8Decode(DateTimeToStr(Moment())));
  labFileCount->SetCaption(BackupFormatted("%d files", {pbFiles->Max()}));
  labToGo->SetCaption(BackupFormatted("%d to go", {0}));
  labDone->SetCaption(u"Done");
  // Held in memory for now; it reaches the settings when the form closes.
  FLastBackup = Moment();
  ShowLastBackup();
  // Numbers go round within the maximum: with 30 as the limit, 29 is followed by 30 and 30 by 1,
  // so old names come up again. A maximum of 0 turns the wrap off.
  Integer next = NumberOf(*edCurrentNumber, 1) + 1;
  const Integer maximum = NumberOf(*edMaximumNumber, 30);
  if (maximum > 0 && next > maximum) next = 1;
  edCurrentNumber->SetText(UTF8Decode(IntToStr(next)));
  SetIdle();
  // Only folders of a run that got this far enter the recent lists.
  RememberFolder(*cbSourceFolder, Trim(cbSourceFolder->Text()));
  RememberFolder(*cbDestFolder, Trim(cbDestFolder->Text()));
  // The Close button gives mrOk, so mrYes lets the code that showed the dialog tell a request to
  // exit the program from an ordinary close.
  if (cbExitAfterBackup->Checked()) SetModalResult(mrYes);
}

void TBackupForm::btnStopClick(TObject*) {
  // Outside a run there is nothing to cancel.
  if (!FArchiving) return;
  if (AskQuestion(mkConfirmation, u"Are you sure you want to stop the current archive?", "", u"&Stop Archive",
                  u"&Continue") != mrYes)
    return;
  // Setting the component's cancel state alone would not last, because ZipProgress overwrites it
  // with FStopped at each event. The flag also tells btnStartClick afterwards that the run was
  // stopped.
  FStopped = true;
  FZip->SetCancel(true);
  Timer1->SetEnabled(false);
  Log(u"Aborted archive at " + UTF8Decode(DateTimeToStr(Moment())));
  // The run ends at its next step, leaving no archive behind, and the
  // dialog goes back to its idle state as it returns.
}

// Called by the zip component during Add. The meaning of Size depends on Type: a number of files
// for TotalFiles2Process, a number of bytes for NewFile.
void TBackupForm::ZipProgress(TZipProgressType Type, const AnsiString& Name, Int64 Size) {
  switch (Type) {
    case TZipProgressType::TotalFiles2Process:
      if (Size > 1) {
        pnlResult->SetVisible(false);
        pbFiles->SetMin(1);
        // The bar starts at 1 and moves by one per file, so the maximum is the count plus one: 5
        // files run from 1 to 6. Timer1Timer subtracts the one again.
        pbFiles->SetMax(static_cast<Integer>(Size) + 1);
        pbFiles->SetPosition(1);
        FFilesDone = 0;
      }
      break;
    case TZipProgressType::NewFile: {
      pbFiles->SetPosition(pbFiles->Position() + 1);
      // Counted when a file begins, so FFilesDone includes the file still being packed.
      ++FFilesDone;
      labFileName->SetCaption(UTF8Decode(Name));
      pbBytes->SetMin(1);
      pbBytes->SetMax(10);
      pbBytes->SetPosition(1);
      // One step per 32768 bytes. A file of 100000 bytes gives 3 steps and a maximum of 4, so
      // three updates take the bar from 1 to full. Anything smaller than one step is shown as full
      // at once, and the maximum never falls below 2.
      const Int64 steps = Size / 32768;
      pbBytes->SetMax(steps < 2 ? 2 : static_cast<Integer>(steps) + 1);
      if (Size < 32768) pbBytes->SetPosition(pbBytes->Max());
      break;
    }
    case TZipProgressType::ProgressUpdate:
      pbBytes->SetPosition(pbBytes->Position() + 1);
      break;
    case TZipProgressType::EndOfBatch:
      pbFiles->SetPosition(pbFiles->Max());
      pbBytes->SetPosition(pbBytes->Max());
      labFileName->SetCaption(u"");
      break;
  }
  // The window stays responsive while the archive is written: "S&top" can
  // be pressed.
  Application->ProcessMessages();
  // An optional hook that runs after pending messages have been handled and before the stop flag
  // is passed on, so a stop set in either place still counts for this event.
  if (AfterProgress) AfterProgress();
  FZip->SetCancel(FStopped);
}

// Estimates the time left from the average per file so far. After 30 seconds with 3 of 12 files
// counted, 9 are left and 30 * 9 / 3 gives 90 seconds. File sizes play no part, so large files
// near the end make it too low.
void TBackupForm::Timer1Timer(TObject*) {
  const Integer elapsed = static_cast<Integer>((GetTickCount() - FStartTick) / 1000);
  labElapsed->SetCaption(BackupDurationText(elapsed));
  const Integer total = pbFiles->Max() - 1;
  // Never negative, even if more files are reported than were announced.
  const Integer left = std::max(0, total - FFilesDone);
  // Guards the division until the first file has begun. The product is formed in 64 bits, since
  // seconds times files could overflow an Integer.
  if (FFilesDone > 0)
    labRemaining->SetCaption(BackupDurationText(static_cast<Integer>(static_cast<Int64>(elapsed) * left / FFilesDone), true));
  labCount->SetCaption(BackupFormatted("%d of %d", {FFilesDone, pbFiles->Max()}));
  labToGo->SetCaption(BackupFormatted("%d to go", {left}));
}

void TBackupForm::btnCloseClick(TObject*) { SetModalResult(mrOk); }

void TBackupForm::btnHelpClick(TObject*) {
  if (ShowHelpTopic) ShowHelpTopic("Making Archive Backups of Data Files");
}

void TBackupForm::FormClose(TObject*, TCloseAction&) {
  // Saves the settings even if no archive was made, so edited fields are kept as well.
  Timer1->SetEnabled(false);
  SaveSettings();
}

// ---- settings -------------------------------------------------------------------------

void TBackupForm::LoadSettings() {
  // The command item must be added first, because the other methods treat index 0 as the command
  // and the folders as starting at 1.
  cbSourceFolder->Items()->Clear();
  cbSourceFolder->Items()->Add(ChooseSourceItem);
  cbDestFolder->Items()->Clear();
  cbDestFolder->Items()->Add(ChooseDestItem);
  cbSourceFolder->SetText(UTF8Decode(FFolders.DataFolder));
  TplixRegistry settings(FFolders.SettingsFileName());
  // Without a stored section the constructor's values and the data folder set above remain in
  // force.
  if (!settings.OpenKey(SettingsSection, false)) return;
  if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
  } else {
    if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
    if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  }
  auto readList = [&](TComboBox& Box, const AnsiString& Name) {
    // The cap holds even if the stored count is larger, and a negative count reads nothing. Items
    // are appended in stored order, so the latest folder stays on top; blank entries are skipped.
    const Integer count = std::min(settings.ReadInteger(Name + ".itemcount"), MaxRecentFolders);
    for (Integer i = 0; i < count; ++i) {
      const WideString folder = UTF8Decode(settings.ReadString(Name + ".item." + IntToStr(i)));
      if (!folder.empty()) Box.Items()->Add(folder);
    }
  };
  readList(*cbSourceFolder, "SourceFolders");
  readList(*cbDestFolder, "DestFolders");
  if (settings.ValueExists("SourceFolder")) cbSourceFolder->SetText(UTF8Decode(settings.ReadString("SourceFolder")));
  if (settings.ValueExists("DestFolder")) cbDestFolder->SetText(UTF8Decode(settings.ReadString("DestFolder")));
  if (settings.ValueExists("Filename.prefix")) edPrefix->SetText(UTF8Decode(settings.ReadString("Filename.prefix")));
  if (settings.ValueExists("Filename.currentbackupnumber"))
    edCurrentNumber->SetText(UTF8Decode(IntToStr(std::clamp(settings.ReadInteger("Filename.currentbackupnumber"), 0, MaxNumber))));
  if (settings.ValueExists("Filename.maximumbackupnumber"))
    edMaximumNumber->SetText(UTF8Decode(IntToStr(std::clamp(settings.ReadInteger("Filename.maximumbackupnumber"), 0, MaxNumber))));
  if (settings.ValueExists("Filename.lastbackup")) FLastBackup = settings.ReadDateTime("Filename.lastbackup");
  // One stored value sets both buttons, so they cannot disagree; if it is missing, ZIP is chosen.
  const bool asExe = settings.ValueExists("Backup.AsEXE") && settings.ReadBool("Backup.AsEXE");
  rbAsEXE->SetChecked(asExe);
  rbAsZIP->SetChecked(!asExe);
  if (settings.ValueExists("ExitAfterBackup")) cbExitAfterBackup->SetChecked(settings.ReadBool("ExitAfterBackup"));
  if (settings.ValueExists("CloseDBfirst")) cbCloseDBfirst->SetChecked(settings.ReadBool("CloseDBfirst"));
  settings.CloseKey();
  ShowLastBackup();
}

// Writes what LoadSettings reads back, so a value's name must be changed in both. The passwords
// and the Encrypted box are not stored and have to be entered again for each new dialog.
void TBackupForm::SaveSettings() {
  TplixRegistry settings(FFolders.SettingsFileName());
  if (!settings.OpenKey(SettingsSection, true)) return;
  settings.WriteBool("Maximized", WindowState() == wsMaximized);
  // The position of a maximized window is not a useful one to return to, so the stored Top and
  // Left are left alone.
  if (WindowState() != wsMaximized) {
    settings.WriteInteger("Top", Top());
    settings.WriteInteger("Left", Left());
  }
  auto writeList = [&](const TComboBox& Box, const AnsiString& Name) {
    const std::vector<WideString> folders = RecentFolders(Box);
    const Integer count = std::min<Integer>(static_cast<Integer>(folders.size()), MaxRecentFolders);
    // The count limits what is read later, so entries left over from a longer list are ignored.
    settings.WriteInteger(Name + ".itemcount", count);
    for (Integer i = 0; i < count; ++i)
      settings.WriteString(Name + ".item." + IntToStr(i), UTF8Encode(folders[static_cast<size_t>(i)]));
  };
  writeList(*cbSourceFolder, "SourceFolders");
  settings.WriteString("SourceFolder", UTF8Encode(cbSourceFolder->Text()));
  writeList(*cbDestFolder, "DestFolders");
  settings.WriteString("DestFolder", UTF8Encode(cbDestFolder->Text()));
  settings.WriteString("Filename.prefix", UTF8Encode(edPrefix->Text()));
  // Stored through NumberOf, so unreadable text is saved as 1 here and as 30 for the maximum.
  settings.WriteInteger("Filename.currentbackupnumber", NumberOf(*edCurrentNumber, 1));
  settings.WriteInteger("Filename.maximumbackupnumber", NumberOf(*edMaximumNumber, 30));
  if (FLastBackup > 0) settings.WriteDateTime("Filename.lastbackup", FLastBackup);
  settings.WriteBool("Backup.AsEXE", rbAsEXE->Checked());
  settings.WriteBool("Backup.AsZIP", rbAsZIP->Checked());
  settings.WriteBool("ExitAfterBackup", cbExitAfterBackup->Checked());
  settings.WriteBool("CloseDBfirst", cbCloseDBfirst->Checked());
  settings.CloseKey();
  settings.Close();
}
