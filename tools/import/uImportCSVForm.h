// The "Import from CSV" window: shows a delimited file in a grid, lets the
// user map each column to a field of the target table through the header
// menu and imports every line as a new record. The mapping of each table is
// remembered in the field map file between runs.
//
// Callers create it, preset a tab delimiter for tab-delimited files, declare
// the fields (AddField), build the menu, set the target table, file, folder
// and (for events) resource, and show it modally; the OK result means
// records were added.
#pragma once

#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "tools/import/CSVImportSink.h"

class Tdm;
class TLabel;
class TPanel;
class TPlixDBTable;
class TplixButton;
class TplixEdit;
class TSpTBXPopupMenu;
class TSpTBXProgressBar;
class TTBCustomItem;
class TVirtualStringTree;
class TVirtualNode;
class TBaseVirtualTree;
class TVTHeader;
struct TVTHeaderHitInfo;
class TCSVPreviewSink;

// Posted by FormShow: read the preview once the window is on the screen.
inline constexpr Cardinal WM_READ_CSV_PREVIEW = 0x0400 + 40;

class TImportCSVForm : public TWinMagnetForm {
  VX_CLASS(TImportCSVForm, TWinMagnetForm)
  // On the program's data module (dm), or on Dm.
  explicit TImportCSVForm(TComponent* AOwner);
  TImportCSVForm(TComponent* AOwner, Tdm& Dm);
  ~TImportCSVForm() override;

  static constexpr Integer MaxDeclaredFields = 99;
  // Field items on the menu's top level and on each "More..." level.
  static constexpr Integer TopLevelFieldItems = 19;
  static constexpr Integer SubmenuFieldItems = 20;

  TPanel* pnlHeader;
  TLabel* lblHeader;
  TLabel* lblExplanation;
  TLabel* lblDelimiter;
  TplixEdit* edColsDelimiteredBy;
  TplixButton* btReload;
  TVirtualStringTree* vst;
  TLabel* lblStatus;
  TSpTBXProgressBar* ProgressBar;
  TplixButton* MMButton4;
  TplixButton* bSaveQ;
  TplixButton* bCancelQ;
  TSpTBXPopupMenu* pmFields;

  // Declares a field (an empty caption: the field name); beyond
  // MaxDeclaredFields nothing is added.
  void AddField(const AnsiString& FieldName, const WideString& Caption = WideString());
  const std::vector<TCSVDeclaredField>& DeclaredFields() const noexcept { return FFields; }
  void BuildFieldMenu();

  // Set by the caller before showing.
  TPlixDBTable* DBTable = nullptr;
  WideString FileName;
  Integer TargetFolderId = -1;
  WideString TargetResourceId;
  // A delimiter preset before showing replaces the remembered one.
  void SetDelimiter(const WideString& Value);

  // Preview (false) or import (true) of FileName.
  void ReadCSVFile(bool ImportMode);
  void LoadFieldMap();
  void SaveFieldMap();
  // "System/csv.fieldmap" of the program folder when it can be written,
  // else "csv.fieldmap" in the settings folder.
  AnsiString FieldMapFileName() const;

  // Rows previewed or records added by the last reading.
  Integer RowCount() const noexcept { return FRowCount; }
  Integer ClickedColumn() const noexcept { return FClickedColumn; }
  // The item of the field numbered N on the header menu (0: "Unused").
  TTBCustomItem* FieldItem(Integer Number) const;
  TTBCustomItem* ResetItem() const noexcept { return FResetItem; }

  // How the help topic is shown; the help viewer beside the program when
  // unset.
  static inline std::function<void(const AnsiString& Topic)> ShowHelpTopic;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void vstGetText(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer Column, WideString& CellText);
  void vstHeaderClick(TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo);
  void TBXItem1Click(TObject* Sender);
  void TBXItem2Click(TObject* Sender);
  void btReloadClick(TObject* Sender);
  void bSaveQClick(TObject* Sender);
  void bCancelQClick(TObject* Sender);
  void MMButton4Click(TObject* Sender);

protected:
  void WndProc(TMessage& Message) override;

private:
  void MapColumn(Integer Column, Integer Number);
  void Finished(const WideString& Status);

  Tdm& FDm;
  std::vector<TCSVDeclaredField> FFields;
  std::unique_ptr<TCSVPreviewSink> FPreview;
  std::vector<WideString> FHeaderTexts;
  AnsiString FReadFileName;
  Integer FRowCount = 0;
  Integer FClickedColumn = -1;
  TTBCustomItem* FResetItem = nullptr;
  std::vector<TTBCustomItem*> FFieldItems;
};
