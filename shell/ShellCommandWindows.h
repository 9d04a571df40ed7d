// The windows the data module's commands open, as far as the shell has
// built them: the about box, the MiniBar's close and the item editors that
// their sections register. The other editors, tool windows, managers and the
// message window are not built yet; their commands open nothing until they are.
#pragma once

#include "datamodule/SectionWindows.h"

// The message window lives in the messages section, above the shell: that
// section registers how one is made and how a new message opens.
void RegisterMailMessageWindows(TMailMessageWindow* (*Create)(), void (*OpenNew)(const TNewMailMessage& Message));
// The bookmark editor for a new bookmark, as the records section registers it.
void RegisterNewBookmarkEditor(void (*OpenNew)(const TNewBookmark& Bookmark));
// The text viewer and the document statistics live in the notes section.
void RegisterNotesTextWindows(TTextViewerWindow* (*CreateViewer)(), bool (*ShowStatistics)(TObject* Editor));
// The tax-rates dialog lives in the finance section, which registers it.
void RegisterTaxRatesDialog(void (*Show)(bool ShowHints));
// The scratchpad's phrase picker lives in tools/folders, which registers it.
void RegisterScratchpadPicker(WideString (*Show)());

class TShellCommandWindows : public TCommandWindows {
public:
  // The registered editors (ItemEditorWindows.h).
  std::vector<TItemEditorWindow*> ItemEditors() override;
  bool OpenEditor(const TEditorRequest& Request) override;
  TMailMessageWindow* CreateMailMessageWindow() override;
  void OpenNewMailMessage(const TNewMailMessage& Message) override;
  void OpenNewBookmarkEditor(const TNewBookmark& Bookmark) override;
  void OpenLinkedItemEditor(TLinkedEditorKind Kind, const TPendingLink& Link) override;
  void OpenItemEditor(TItemEditorKind Kind, Integer Id, const bool* HidePasswords) override;
  void OpenNewTaskEditor() override;
  // The registered manager of that kind, if any.
  void ShowManager(TManagerKind Kind) override;
  TTextViewerWindow* CreateTextViewer() override;
  // The registered list editor (RegisterListEditor).
  bool EditItemHistory(std::vector<WideString>& Entries) override;
  bool EditItemHistoryAt(std::vector<WideString>& Entries, const WideString& Current) override;
  // The registered categories editor (RegisterCategoriesEditor).
  Integer ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool UseColor,
                               bool UseIcon) override;
  bool ShowDocumentStatistics(TObject* Editor) override;
  bool VaultHidesPasswords(bool& Hidden) override;
  void CloseMiniBar() override;
  // The wizard at that step; the path goes into the import page's file box
  // on the import steps, into the export page's on the others.
  void ShowImportExportWizard(Integer Step, const WideString& ExportFile) override;
  bool ShowImportExportStep(Integer Step, const WideString& FileName) override;
  void ShowSearchWindow() override {}
  void ShowTaxRatesDialog(bool ShowHints) override;
  // "Customize Home Page" (CustomHomePageForm.cpp), shown modally and freed.
  void ShowCustomHomePageDialog() override;
  WideString ShowScratchpad() override;
  // The about box, owned by the data module, shown modally and freed.
  void ShowAboutBox(const WideString& ProductLine) override;
  // The stand-in settings dialog, owned by the data module.
  std::unique_ptr<TSettingsDialog> CreateSettingsDialog(bool DatabaseAndUser) override;
  // "Customize Toolbar" over the toolbar, modal, applied on OK.
  TToolbarCustomisation CustomizeToolbar(TSpTBXToolbar* Toolbar, const std::vector<const char*>& Commands) override;
};
