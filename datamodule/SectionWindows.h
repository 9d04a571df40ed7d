// The section windows and the browser windows that host them, as the data
// module sees them: small interfaces the shell implements, so that the data
// module switches, closes and locks sections without knowing the windows.
#pragma once

#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TBaseVirtualTree;

// The section numbers: 0 home, 1 calendar, 2 contacts, 3 tasks, 4
// documents, 5 journal, 6 noteboard, 7 planner, 8 reports, 9 messages, 10
// bookmarks, 11 vault, 12 finance, 13 resources, 14 search; 20 to 23 are
// bookmark views.
inline constexpr Integer SectionCount = 15;
inline constexpr Integer SectionVault = 11;

class TSectionWindow {
public:
  virtual ~TSectionWindow() = default;
  virtual void HideAndDisable() = 0;
  // Asks the window to close; its close query may refuse. A window that
  // closes clears its entry in Tdm::SectionForms.
  virtual void RequestClose() = 0;
  // The vault window's lock command (other windows ignore it).
  virtual void Lock() = 0;
};

class TSectionBrowser {
public:
  virtual ~TSectionBrowser() = default;
  // Whether a tab of the section is there; Activate selects it.
  virtual bool FindTab(Integer Section, bool Activate) = 0;
  // Shown and forced to the foreground.
  virtual void ShowInFront() = 0;
  virtual void AddTab(const WideString& URL, bool Activate) = 0;
  virtual void Navigate(const WideString& URL) = 0;
  // The "Section View" menu entries drop their linked items and the
  // section's tab closes.
  virtual void CloseSectionTab(Integer Section) = 0;
};

class TSectionBrowsers {
public:
  virtual ~TSectionBrowsers() = default;
  // The browser windows in the screen's form order, first to last.
  virtual std::vector<TSectionBrowser*> Windows() = 0;
  // A new browser window.
  virtual TSectionBrowser* NewWindow() = 0;
};

// What the folder trees' loading and drawing read of the section windows:
// the journal window's tree and its date navigator, and whether the
// messages' or the tasks' list shows a filtered view.
class TFolderTreeViews {
public:
  virtual ~TFolderTreeViews() = default;
  // The journal window's folder tree; nullptr while there is no window.
  virtual TBaseVirtualTree* JournalTree() = 0;
  // The date navigator's mode (its tag): 0 its shown dates, 1 its
  // selected days, 2 every entry.
  virtual Integer JournalNavigatorMode() = 0;
  virtual void JournalShownDates(TDateTime& First, TDateTime& Last) = 0;
  // False when no day is selected.
  virtual bool JournalSelectedDates(TDateTime& First, TDateTime& Last) = 0;
  // The text of the period the journal window shows.
  virtual WideString JournalPeriodText() = 0;
  virtual bool MailListFiltered() = 0;
  virtual bool TasksListFiltered() = 0;
};

// ---- the editors, dialogs and tool windows the data module's commands open ----

// The item editors that are opened for one record each.
enum TItemEditorKind : Integer { ekBookmark, ekTask, ekVaultItem };

class TItemEditorWindow {
public:
  virtual ~TItemEditorWindow() = default;
  virtual TItemEditorKind EditorKind() const = 0;
  // The record the editor holds (-1 for a new one).
  virtual Integer EditedId() const = 0;
  // Restored, shown and forced to the foreground.
  virtual void BringToFront() = 0;
};

class TCommandWindows {
public:
  virtual ~TCommandWindows() = default;
  // The open item editors in the screen's form order, first to last.
  virtual std::vector<TItemEditorWindow*> ItemEditors() = 0;
  // A new editor of that kind for the record Id, loaded from its row and
  // shown; a vault item editor first takes HidePasswords when one is given.
  virtual void OpenItemEditor(TItemEditorKind Kind, Integer Id, const bool* HidePasswords) = 0;
  // A task editor for a new task (id -1, prepared from the new-task
  // defaults), shown modeless.
  virtual void OpenNewTaskEditor() = 0;
  // The vault window's password-hiding state; false when that window does
  // not exist.
  virtual bool VaultHidesPasswords(bool& Hidden) = 0;
  // Closes the MiniBar, whose close query ends the program; nothing when it
  // does not exist.
  virtual void CloseMiniBar() = 0;
  // The import and export wizard, modal, at that step with ExportFile in its
  // export-file box; freed afterwards.
  virtual void ShowImportExportWizard(Integer Step, const WideString& ExportFile) = 0;
  // The search window, made on first use and kept for the program's run.
  virtual void ShowSearchWindow() = 0;
  // The tax-rate dialog with its rates loaded, modal; ShowHints is the
  // program's hint setting.
  virtual void ShowTaxRatesDialog(bool ShowHints) = 0;
  // "Customize Home Page", modal; it stores its own settings.
  virtual void ShowCustomHomePageDialog() = 0;
  // The scratchpad as a modal phrase picker: the chosen phrase's text, empty
  // when cancelled.
  virtual WideString ShowScratchpad() = 0;
};

// A control or window that takes typed text though it is no edit box: the
// browser control, a browser window, the rich-text editors. The phrase
// menus insert into it when it (or its form) has the focus.
class TTextInputTarget {
public:
  virtual ~TTextInputTarget() = default;
  // Inserts the text at the caret as if typed, replacing the selection.
  virtual void InsertText(const WideString& Text) = 0;
};
