// "Task": the window in which one task is made or edited. Any number can be
// open, each a top-level window with its own taskbar button, at most one per
// stored task; it reads and writes its row of TaskEvents through the data
// module's table and frees itself when it closes.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"
#include "platform/rtl/Types.h"
#include "sections/calendar/EventEditorLists.h"
#include "sections/calendar/TaskEditorRules.h"

class TButton;
class TCheckBox;
class TGroupBox;
class TLabel;
class TMFDateTimeEdit;
class TMFEdit;
class TMenuItem;
class TNoteEditForm;
class TPanel;
class TPopupMenu;
class TRadioButton;
class TVirtualStringTree;
class TBaseVirtualTree;
class TplixTabset;
class Tdm;

class TTaskEditorForm : public TWinMagnetForm, public TItemEditorWindow {
  VX_CLASS(TTaskEditorForm, TWinMagnetForm)
  // On the program's data module, or on Dm.
  explicit TTaskEditorForm(TComponent* AOwner);
  TTaskEditorForm(TComponent* AOwner, Tdm& Dm);
  ~TTaskEditorForm() override;

  // ---- TItemEditorWindow ----
  TItemEditorKind EditorKind() const override { return ekTask; }
  Integer EditedId() const override { return TaskId; }
  void BringToFront() override;
  void ShowCustomDateLabel(const WideString& Label) override;
  TBaseVirtualTree* LinksList() override { return LinksTree(); }

  // The opening protocol: TaskId (and NewParentId, LinkRequest) first, then
  // one of these, then Show. LoadTask closes the window, and answers false,
  // when the row is gone.
  bool LoadTask();
  void InitNewTask();
  // Writes the row and tells the other windows; false when nothing was
  // written (database closed, folder choice cancelled, row gone and not
  // saved anew).
  bool SaveTask();
  // "&Save": the reminder check, then SaveTask; the window closes only when
  // the row was written.
  void SaveClick();
  void FormCloseQuery(bool& CanClose);

  Integer TaskId = -1;
  Integer NewParentId = 0;
  TPendingLink LinkRequest;
  bool Modified = false;
  bool Loading = false;
  WideString LastUser;
  // The clock of the rules (today, now); the system's by default.
  std::function<TDateTime()> Clock;

  // ---- controls ----
  TPanel* PanelHeader = nullptr;
  TMFEdit* edtSubject = nullptr;
  TButton *btnTextColor = nullptr, *btnBackColor = nullptr, *btnBold = nullptr, *btnItalic = nullptr,
          *btnStrikeOut = nullptr, *btnResetStyle = nullptr;
  TButton *cbUser = nullptr, *ebFolder = nullptr, *ebParentID = nullptr, *btnClearParent = nullptr,
          *cbType = nullptr, *cbClass = nullptr, *cbPriority = nullptr, *cbFlagMarker = nullptr,
          *btnEditFlagMarkers = nullptr;
  TplixTabset* RecordTabs = nullptr;
  std::array<TPanel*, 4> Pages{};
  // Task details.
  TRadioButton *rbOpen = nullptr, *rbClosed = nullptr;
  TButton* cbStatus = nullptr;
  TMFEdit* spinComplete = nullptr;
  TButton* btnProgressMenu = nullptr;
  TCheckBox* cbxPrivate = nullptr;
  TCheckBox* cbxReminder = nullptr;
  TMFDateTimeEdit *dtReminderDate = nullptr, *dtReminderTime = nullptr;
  TButton *cbSoundFile = nullptr, *btnChooseSound = nullptr, *btnPlaySound = nullptr;
  TLabel* labTickle = nullptr;
  TMFDateTimeEdit *dtTickleDate = nullptr, *dtStartDate = nullptr, *dtDueDate = nullptr,
                  *dtCompletedDate = nullptr, *dtLastActivityDate = nullptr, *dtReviewDate = nullptr;
  TPanel* MsgPanel = nullptr;
  TPanel* PanelRVE = nullptr;
  TNoteEditForm* NotesPane = nullptr;
  // Other details, in the order of the layout.
  std::array<TMFEdit*, 8> OtherTexts{};
  // Files.
  TVirtualStringTree* vstExtra = nullptr;
  TButton *btnAddFile = nullptr, *btnRemoveFile = nullptr, *btnOpenFile = nullptr, *btnFileUp = nullptr,
          *btnFileDown = nullptr;
  // Related links.
  TVirtualStringTree* vstTaskLinks = nullptr;
  TButton *btnAddLink = nullptr, *btnRemoveLink = nullptr;
  // Bottom.
  TLabel *labCreationTime = nullptr, *labModTime = nullptr;
  TButton *btnHelp = nullptr, *btnSave = nullptr, *btnCancel = nullptr;
  // The menus, rebuilt each time they open.
  TPopupMenu *pmUser = nullptr, *pmType = nullptr, *pmClass = nullptr, *pmPriority = nullptr,
             *pmFlagMarker = nullptr, *pmStatus = nullptr, *pmProgress = nullptr, *pmSound = nullptr;

  // ---- state the controls show ----
  std::vector<TLinkedFile> Files;
  // Most recent first, at most 20 full paths.
  std::vector<WideString> SoundHistory;
  Integer StatusImage = 93, PriorityImage = 104, UserImage = -1, FlagImage = -1;
  WideString LastDueMessage;

  // ---- commands, as their controls run them ----
  void BuildUserMenu();
  void BuildLookupMenu(bool Categories);
  void BuildFlagMarkerMenu();
  void BuildPriorityMenu();
  void BuildStatusMenu();
  void BuildProgressMenu();
  void BuildSoundMenu();
  void ChooseStatus(const WideString& Status);
  void ProgressChanged();
  void OpenClosedClicked();
  void DateChanged();
  void ReminderClicked();
  void PresetReminderDate();
  void ShowDueMessage();
  void ChooseFolder();
  void ChooseParent();
  void ClearParent();
  void SetSoundFile(const WideString& Path, bool Play);
  void ChooseSoundFromDisk();
  void PlaySound();
  void AddFile();
  void AddFilePath(const WideString& Path);
  void RemoveFiles();
  void OpenFile();
  void MoveFile(Integer Delta);
  void AddLink();
  void RemoveLink();
  void SetRecordTab(Integer Tab);
  void ToggleSubjectStyle(Integer Style);
  void ResetSubjectStyle();
  void ChooseSubjectColor(bool Background);

  // ---- what the controls hold ----
  Integer FolderId() const;
  void SetFolder(Integer Id);
  void SetFlagMarker(Integer Id);
  void SetLookup(bool Categories, Integer Id);
  void SetPriority(const WideString& Priority);
  void SetStatus(const WideString& Status, Integer Image);
  void SetParentTask(Integer Id, const WideString& Subject);
  bool SetResource(const WideString& ResourceID);
  Double Progress() const;
  void SetProgress(Double Value);
  // A date edit's value, 0 when empty.
  static TDateTime DateOf(const TMFDateTimeEdit* Edit);
  static void SetDateOf(TMFDateTimeEdit* Edit, TDateTime Value);
  TDateTime ReminderMoment() const;
  Integer FocusedFile() const;
  void FocusFile(Integer Index);
  void FilesChanged();
  void RefreshFileCommands();
  void RefreshLinkCommands();
  void LoadSettings();
  void SaveSettings();
  TBaseVirtualTree* LinksTree() const;

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void CreateParams(TCreateParams& Params) override;

private:
  void BuildHeader();
  void BuildDetailsPage();
  void BuildOtherPage();
  void BuildFilesPage();
  void BuildLinksPage();
  void BuildBottom();
  void ApplyPalette();
  void EnableOpenControls();
  void EnableReminderControls();
  TTaskStatusState StatusState() const;
  void ApplyStatusState(const TTaskStatusState& State);
  TDateTime Today() const;
  void WriteRow(bool IsNew);
  void AfterStore(bool IsNew);
  void Say(Integer Kind, const WideString& Text);

  Tdm& FDm;
  bool FSwitchingTab = false;
};

// Opens an editor for the request (a stored task, a new one, a sub-task of
// Request.ParentTaskId) with the link to write once saved; true when it
// opened (a stored task whose row is gone opens nothing).
bool OpenTaskEditor(Tdm& Dm, const TEditorRequest& Request, const TPendingLink* Link);
