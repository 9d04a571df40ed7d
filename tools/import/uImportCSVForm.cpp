/*
 * Shows a delimited file in a grid, lets the user assign a table field to each column, and passes
 * the file with those choices to ImportCSVRecords. The choice lives in the grid column's tag: 0 is
 * unused, n is FFields[n - 1]. The caller adds the fields, builds the menu and sets the file and
 * table before showing the window. Showing it posts a message that reads the preview, and each
 * preview read rebuilds the columns and then applies the saved field map. The import gets the
 * file's name, not the preview rows.
 */
#include "tools/import/uImportCSVForm.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/FastIniFile.h"
#include "platform/win/Files.h"
#include "platform/win/Programs.h"
#include "tools/import/CSVPreviewSink.h"

namespace {

constexpr const char* ImportCSVSettingsKey = "ImportCSVForm";
constexpr const char* ImportHelpTopic = "Importing";
// The menu opens this far up and left of the click, so the pointer is already over it: a click at
// 300, 200 opens it at 280, 180.
constexpr Integer HeaderMenuOffset = 20;
// The settings file trims blanks around a value, which would turn a tab
// delimiter into none; a tab is written as these two characters, which no
// one-character delimiter can be.
constexpr const char* TabInSettings = "\\t";

// Bounds carries left, top, width and height, not a right and bottom edge: {12, 8, 600, 18} is a
// label 600 wide and 18 high.
TLabel* NewImportLabel(TImportCSVForm* Form, TWinControl* Parent, TRect Bounds, const WideString& Text) {
  auto* label = new TLabel(Form);
  label->SetParent(Parent);
  label->SetAutoSize(false);
  label->SetBounds(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);
  label->SetCaption(Text);
  return label;
}

TplixButton* NewImportButton(TImportCSVForm* Form, Integer Left, Integer Top, Integer Width, const WideString& Text) {
  auto* button = new TplixButton(Form);
  button->SetParent(Form);
  button->SetBounds(Left, Top, Width, 25);
  button->SetCaption(Text);
  return button;
}

// The grid's rows: the preview's texts.
class TImportRows {
public:
  // The row behind a grid node, found by the node's index alone. Null when there is no preview or
  // the index is past its rows. The pointer is into the sink and ends with it.
  static const std::vector<WideString>* Of(const TCSVPreviewSink* Preview, const TVirtualNode* Node) {
    if (Preview == nullptr || Node == nullptr) return nullptr;
    const auto& rows = Preview->Rows();
    return Node->Index() < rows.size() ? &rows[Node->Index()] : nullptr;
  }
};

}  // namespace

// Uses the global data module, which must exist by now because it is dereferenced here.
TImportCSVForm::TImportCSVForm(TComponent* AOwner) : TImportCSVForm(AOwner, *dm) {}

TImportCSVForm::TImportCSVForm(TComponent* AOwner, Tdm& Dm) : TWinMagnetForm(AOwner), FDm(Dm) {
  SetName("ImportCSVForm");
  SetCaption(u"Import from CSV");
  SetPosition(poScreenCenter);
  SetClientWidth(720);
  SetClientHeight(470);

  pnlHeader = new TPanel(this);
  pnlHeader->SetParent(this);
  pnlHeader->SetBounds(0, 0, 720, 58);
  pnlHeader->SetBevelOuter(bvNone);
  lblHeader = NewImportLabel(this, pnlHeader, {12, 8, 600, 18}, u"Import Data From CSV");
  lblHeader->Font()->SetStyle({fsBold});
  lblExplanation = NewImportLabel(this, pnlHeader, {12, 26, 696, 30},
                                  u"This will import the data in the CSV file into the current folder of the current "
                                  u"section. After defining which column refers to which field, click on Begin "
                                  u"importing to start adding the new records.");
  lblExplanation->SetWordWrap(true);

  lblDelimiter = NewImportLabel(this, this, {12, 70, 80, 18}, u"Delimited By");
  edColsDelimiteredBy = new TplixEdit(this);
  edColsDelimiteredBy->SetParent(this);
  edColsDelimiteredBy->SetBounds(96, 66, 30, 23);
  edColsDelimiteredBy->SetMaxLength(1);
  edColsDelimiteredBy->SetText(u",");
  btReload = NewImportButton(this, 136, 65, 90, u"Reload File");
  btReload->OnClick = [this](TObject* Sender) { btReloadClick(Sender); };

  vst = new TVirtualStringTree(this);
  vst->SetParent(this);
  vst->SetBounds(12, 98, 696, 300);
  vst->Header()->SetVisible(true);
  vst->Header()->SetHeight(20);
  vst->OnGetText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                          WideString& CellText) { vstGetText(Sender, Node, Column, CellText); };
  vst->OnHeaderClick = [this](TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo) { vstHeaderClick(Sender, HitInfo); };

  lblStatus = NewImportLabel(this, this, {12, 406, 420, 18}, u"Reading....");
  ProgressBar = new TSpTBXProgressBar(this);
  ProgressBar->SetParent(this);
  ProgressBar->SetBounds(440, 404, 268, 18);

  MMButton4 = NewImportButton(this, 12, 434, 80, u"&Help");
  MMButton4->OnClick = [this](TObject* Sender) { MMButton4Click(Sender); };
  bSaveQ = NewImportButton(this, 508, 434, 110, u"&Begin Importing");
  bSaveQ->OnClick = [this](TObject* Sender) { bSaveQClick(Sender); };
  bCancelQ = NewImportButton(this, 628, 434, 80, u"&Cancel");
  bCancelQ->OnClick = [this](TObject* Sender) { bCancelQClick(Sender); };

  pmFields = new TSpTBXPopupMenu(this);

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  Loaded();
  // Runs last because it writes the restored values into the delimiter box, the grid and the
  // header panel built above.
  FormCreate(this);
}

TImportCSVForm::~TImportCSVForm() = default;

// Restores what FormClose saved. Saved bounds are skipped when the window was last closed
// maximized, and small sizes are raised: a saved width of 450 opens at 600.
void TImportCSVForm::FormCreate(TObject*) {
  TplixRegistry store(FDm.Folders().SettingsFileName());
  if (store.OpenKey(ImportCSVSettingsKey, false)) {
    if (store.ValueExists("MainWindow.Width") && !store.ReadBool("MainWindow.Maximized")) {
      SetBounds(store.ReadInteger("MainWindow.Left"), store.ReadInteger("MainWindow.Top"),
                std::max<Integer>(600, store.ReadInteger("MainWindow.Width")),
                std::max<Integer>(400, store.ReadInteger("MainWindow.Height")));
      // Without this the centred position set in the constructor would override the restored left
      // and top.
      SetPosition(poDesigned);
    }
    if (store.ValueExists("ColsDelimiteredBy")) {
      const AnsiString delimiter = store.ReadString("ColsDelimiteredBy");
      // Decoded before it is cut to one character, so a delimiter of several UTF-8 bytes is not
      // split.
      edColsDelimiteredBy->SetText(delimiter == TabInSettings ? WideString(u"\t") : UTF8Decode(delimiter).substr(0, 1));
    }
    store.CloseKey();
  }
  vst->SetColor(ThemeBtnFace);
  pnlHeader->SetVisible(!FDm.Settings.HideHelperPanels);
}

// Replaces the delimiter FormCreate restored, since that already ran in the constructor.
void TImportCSVForm::SetDelimiter(const WideString& Value) { edColsDelimiteredBy->SetText(Value.substr(0, 1)); }

// The order of the calls matters: a field's place in FFields plus one is its number in the menu
// and the column tags. Fields past MaxDeclaredFields are dropped without notice.
void TImportCSVForm::AddField(const AnsiString& FieldName, const WideString& Caption) {
  if (static_cast<Integer>(FFields.size()) >= MaxDeclaredFields) return;
  FFields.push_back({FieldName, Caption.empty() ? UTF8Decode(FieldName) : Caption});
}

// Fills the menu from FFields, so it has to run after the last AddField. Fields that do not fit go
// into "More..." submenus, each nested in the one before. With room for 3 at the top and 2 in a
// submenu, field 6 would land in the second "More...", inside the first.
void TImportCSVForm::BuildFieldMenu() {
  TTBCustomItem* root = pmFields->Items();
  root->Clear();
  // Cleared along with the menu, so FieldItem cannot return an entry of an earlier build.
  FFieldItems.clear();
  auto item = [this](TTBCustomItem* Parent, const WideString& Caption, Integer Number) {
    auto* entry = new TSpTBXItem(this);
    entry->SetCaption(Caption);
    entry->SetTag(Number);
    entry->OnClick = [this](TObject* Sender) { TBXItem1Click(Sender); };
    Parent->Add(entry);
    FFieldItems.push_back(entry);
    return entry;
  };
  auto separator = [this](TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(this)); };
  item(root, u"Unused (Ignored on import)", 0);
  FResetItem = new TSpTBXItem(this);
  FResetItem->SetCaption(u"Reset All Columns To Unused");
  FResetItem->OnClick = [this](TObject* Sender) { TBXItem2Click(Sender); };
  root->Add(FResetItem);
  separator(root);
  TTBCustomItem* level = root;
  Integer room = TopLevelFieldItems;
  for (std::size_t i = 0; i < FFields.size(); ++i) {
    // Tested before adding a field rather than after, so a level that is exactly full gets no
    // empty submenu.
    if (room == 0) {
      separator(level);
      auto* more = new TSpTBXSubmenuItem(this);
      more->SetCaption(u"More...");
      level->Add(more);
      level = more;
      room = SubmenuFieldItems;
    }
    item(level, FFields[i].Caption, static_cast<Integer>(i) + 1);
    --room;
  }
  separator(root);
  auto* cancel = new TSpTBXItem(this);
  // Has no click handler: choosing it leaves the clicked column as it was.
  cancel->SetCaption(u"&Cancel");
  root->Add(cancel);
}

// Number 0 finds the "Unused" entry; null when no entry has the number. The reset and cancel
// entries are not in the list.
TTBCustomItem* TImportCSVForm::FieldItem(Integer Number) const {
  for (TTBCustomItem* entry : FFieldItems)
    if (entry->Tag() == Number) return entry;
  return nullptr;
}

// Posted rather than called, so that showing the window does not wait for the file to be read.
void TImportCSVForm::FormShow(TObject*) { PostMessage(Handle(), WM_READ_CSV_PREVIEW, 0, 0); }

void TImportCSVForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_READ_CSV_PREVIEW) {
    if (!FileName.empty()) ReadCSVFile(false);
    return;
  }
  TWinMagnetForm::WndProc(Message);
}

void TImportCSVForm::FormClose(TObject*, TCloseAction&) {
  TplixRegistry store(FDm.Folders().SettingsFileName());
  if (!store.OpenKey(ImportCSVSettingsKey, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  store.WriteBool("MainWindow.Maximized", maximized);
  // Maximized bounds are not written; the flag alone tells FormCreate to keep its default size.
  if (!maximized) {
    store.WriteInteger("MainWindow.Top", Top());
    store.WriteInteger("MainWindow.Left", Left());
    store.WriteInteger("MainWindow.Width", Width());
    store.WriteInteger("MainWindow.Height", Height());
  }
  const WideString delimiter = edColsDelimiteredBy->Text();
  store.WriteString("ColsDelimiteredBy", delimiter == u"\t" ? AnsiString(TabInSettings) : UTF8Encode(delimiter));
  store.CloseKey();
  try {
    store.Close();
  } catch (const std::exception&) {
    // Settings that cannot be written are not worth keeping the window for.
  }
}

// A row may have fewer cells than the header has columns; the missing ones show as empty text.
void TImportCSVForm::vstGetText(TBaseVirtualTree*, TVirtualNode* Node, Integer Column, WideString& CellText) {
  const std::vector<WideString>* row = TImportRows::Of(FPreview.get(), Node);
  CellText = row != nullptr && Column >= 0 && static_cast<std::size_t>(Column) < row->size()
                 ? (*row)[static_cast<std::size_t>(Column)]
                 : WideString();
}

void TImportCSVForm::vstHeaderClick(TVTHeader*, const TVTHeaderHitInfo& HitInfo) {
  // Kept for TBXItem1Click, which runs later and is not told the column. A click beside the
  // columns stores a negative number and opens no menu.
  FClickedColumn = HitInfo.Column;
  if (FClickedColumn < 0) return;
  const TPoint at = vst->ClientToScreen({HitInfo.X, HitInfo.Y});
  // The click that opens the menu is still down on the grid; the menu takes
  // the mouse from here.
  vst->SetMouseCapture(false);
  pmFields->Popup(at.X - HeaderMenuOffset, at.Y - HeaderMenuOffset);
}

// Column must exist and Number must lie in 0 to FFields.size(), which the callers check. Number 3
// shows the caption of FFields[2]. The callers also repaint the grid, so many columns can be
// mapped with one repaint.
void TImportCSVForm::MapColumn(Integer Column, Integer Number) {
  TVirtualTreeColumn* column = vst->Header()->Columns()->Items(Column);
  column->SetTag(Number);
  const WideString caption =
      Number == 0 ? WideString(u"Unused (Ignored on import)") : FFields[static_cast<std::size_t>(Number - 1)].Caption;
  column->SetText(caption);
  column->SetHint(caption);
  column->SetColor(Number != 0 ? ThemeWindow : Color());
}

void TImportCSVForm::TBXItem1Click(TObject* Sender) {
  const auto* entry = dynamic_cast<TComponent*>(Sender);
  if (entry == nullptr || FClickedColumn < 0 || FClickedColumn >= vst->Header()->Columns()->Count()) return;
  const Integer number = static_cast<Integer>(entry->Tag());
  if (number < 0 || number > static_cast<Integer>(FFields.size())) return;
  MapColumn(FClickedColumn, number);
  vst->Invalidate();
}

// Changes only the grid's columns; the field map file is not touched until SaveFieldMap runs.
void TImportCSVForm::TBXItem2Click(TObject*) {
  if (AskQuestion(mkWarning, u"Are you sure you want to reset all columns to Unused?", AnsiString(),
                  u"&Reset Columns", u"&Cancel") != mrYes)
    return;
  TVirtualTreeColumns* columns = vst->Header()->Columns();
  for (Integer i = 0; i < columns->Count(); ++i) {
    TVirtualTreeColumn* column = columns->Items(i);
    column->SetTag(0);
    column->SetText(u"Unused");
    column->SetHint(u"Unused");
    column->SetColor(ThemeBtnFace);
  }
  vst->Invalidate();
}

void TImportCSVForm::Finished(const WideString& Status) {
  lblStatus->SetCaption(Status);
  ProgressBar->SetPosition(0);
}

// Reads the file for the preview, or imports it when ImportMode is set. An empty name or a missing
// file returns silently. Errors update the status line and are then thrown on, so the caller
// decides what to show.
void TImportCSVForm::ReadCSVFile(bool ImportMode) {
  const AnsiString file = UTF8Encode(FileName);
  if (file.empty() || !FileExists(file)) return;
  Repaint();
  const WideString delimiter = edColsDelimiteredBy->Text().substr(0, 1);
  FRowCount = 0;
  lblStatus->SetCaption((ImportMode ? u"Adding Records from " : u"Reading ") + FileName);
  auto progress = [this](Int64 Position, Int64 Size) {
    // Both values are divided by 100 so that large files fit the bar's Integer range:
    // 5,000,000,000 bytes become a maximum of 50,000,000.
    ProgressBar->SetMax(static_cast<Integer>(Size / 100));
    ProgressBar->SetPosition(static_cast<Integer>(Position / 100));
  };
  if (ImportMode) {
    TCSVImportTarget target;
    target.TableName = DBTable != nullptr ? DBTable->GetTableName() : AnsiString();
    target.FolderId = TargetFolderId;
    target.ResourceId = TargetResourceId;
    target.Fields = FFields;
    TVirtualTreeColumns* columns = vst->Header()->Columns();
    // One tag for each column, unused ones included, so that the position in the list stays the
    // column's position in the file. Tags 2, 0, 1 mean the first column is FFields[1] and the
    // third FFields[0].
    for (Integer i = 0; i < columns->Count(); ++i) target.ColumnTags.push_back(columns->Items(i)->Tag());
    try {
      FRowCount = ImportCSVRecords(FDm, target, delimiter, file, progress);
    } catch (...) {
      FRowCount = 0;
      Finished(u"Added 0 records");
      throw;
    }
    Finished(u"Added " + UTF8Decode(IntToStr(FRowCount)) + u" records");
    SaveFieldMap();
    return;
  }

  // Holds back repainting while nodes and columns are replaced; the failure path below must end
  // the update as well.
  vst->BeginUpdate();
  vst->Clear();
  vst->Header()->Columns()->Clear();
  auto preview = std::make_unique<TCSVPreviewSink>();
  TDelimitedTextReader reader(delimiter);
  reader.OnProgress = progress;
  try {
    reader.ReadFile(file, *preview);
  } catch (...) {
    // A failed read leaves a grid without rows or columns. With no column mapped, bSaveQClick then
    // refuses to import.
    vst->EndUpdate();
    FPreview.reset();
    Finished(u"Read 0 lines");
    throw;
  }
  // Set before the nodes are added, because vstGetText takes their texts from it.
  FPreview = std::move(preview);
  FRowCount = static_cast<Integer>(FPreview->Rows().size());
  FHeaderTexts = FPreview->HeaderTexts();
  for (std::size_t i = 0; i < FHeaderTexts.size(); ++i) {
    TVirtualTreeColumn* column = vst->Header()->Columns()->Add();
    const WideString caption = u"Unused (" + FHeaderTexts[i] + u")";
    column->SetText(caption);
    column->SetHint(caption);
    // Every column starts unused, whatever was chosen before a reload; LoadFieldMap below sets the
    // saved choices.
    column->SetTag(0);
    column->SetColor(Color());
    column->SetMinWidth(TCSVPreviewSink::MinColumnWidth);
    column->SetMaxWidth(TCSVPreviewSink::MaxColumnWidth);
    column->SetWidth(FPreview->ColumnWidth(static_cast<Integer>(i)));
  }
  // The nodes carry no data of their own; the nth node shows the nth preview row.
  for (Integer i = 0; i < FRowCount; ++i) vst->AddChild(nullptr);
  vst->EndUpdate();
  FReadFileName = file;
  WideString status = u"Read " + UTF8Decode(IntToStr(FRowCount)) + u" lines";
  if (FPreview->HeaderTotal() > TDelimitedTextReader::MaxColumns)
    status += u"; only the first 200 of " + UTF8Decode(IntToStr(FPreview->HeaderTotal())) + u" columns are shown";
  Finished(status);
  LoadFieldMap();
}

// The map sits in the "System" folder under the program when the program folder is also the system
// folder and that place is writable, otherwise with the settings. The folder names must end in a
// separator, since they are joined as they stand.
AnsiString TImportCSVForm::FieldMapFileName() const {
  const TAppFolders& folders = FDm.Folders();
  const AnsiString system = folders.SystemFolder + "System/";
  if (folders.SystemFolder == folders.ProgramFolder && DirectoryIsWritable(system)) return system + "csv.fieldmap";
  return folders.SettingsFolder + "csv.fieldmap";
}

// Each table has its own sections, with columns counted from 1: the third column of table
// "Contacts" is in "Contacts_Column_3". Field names are stored rather than numbers, so a changed
// field order does not shift the choices.
void TImportCSVForm::SaveFieldMap() {
  if (DBTable == nullptr) return;
  const AnsiString table = DBTable->GetTableName();
  TFastIniFile map(FieldMapFileName());
  TVirtualTreeColumns* columns = vst->Header()->Columns();
  map.WriteString(table + "_Config", "NumOfColumns", IntToStr(columns->Count()));
  for (Integer i = 0; i < columns->Count(); ++i) {
    const Integer tag = columns->Items(i)->Tag();
    if (tag >= 1 && tag <= static_cast<Integer>(FFields.size()))
      map.WriteString(table + "_Column_" + IntToStr(i + 1), "FieldName", FFields[static_cast<std::size_t>(tag - 1)].FieldName);
  }
  map.UpdateFile();
}

// Applies the saved choices by column position, not by header text. Only columns both the map and
// the file have are looked at: a map of 5 and a file of 3 gives 1 to 3. A name no longer among the
// fields leaves its column unused.
void TImportCSVForm::LoadFieldMap() {
  if (DBTable == nullptr || !FileExists(FieldMapFileName())) return;
  const AnsiString table = DBTable->GetTableName();
  TFastIniFile map(FieldMapFileName());
  const Integer count = StrToIntDef(map.ReadString(table + "_Config", "NumOfColumns", "0"), 0);
  TVirtualTreeColumns* columns = vst->Header()->Columns();
  for (Integer n = 1; n <= count && n <= columns->Count(); ++n) {
    const AnsiString name = map.ReadString(table + "_Column_" + IntToStr(n), "FieldName", AnsiString());
    if (name.empty()) continue;
    for (std::size_t f = 0; f < FFields.size(); ++f)
      if (FFields[f].FieldName == name) {
        // Turns the file's count from 1 into a grid index, and the field index into a tag:
        // "_Column_2" naming FFields[4] becomes MapColumn(1, 5).
        MapColumn(n - 1, static_cast<Integer>(f) + 1);
        break;
      }
  }
  vst->Invalidate();
}

void TImportCSVForm::btReloadClick(TObject*) { ReadCSVFile(false); }

// Imports once at least one column is mapped. The window closes only on success; after a warning
// or an error it stays open so the user can change the columns or the delimiter and try again.
void TImportCSVForm::bSaveQClick(TObject*) {
  if (!FileExists(UTF8Encode(FileName))) return;
  bool mapped = false;
  TVirtualTreeColumns* columns = vst->Header()->Columns();
  for (Integer i = 0; i < columns->Count(); ++i) mapped = mapped || columns->Items(i)->Tag() > 0;
  if (!mapped) {
    ShowMessageBox(mkWarning,
                   u"Please define which columns data goes to which field by clicking on the column headers.",
                   AnsiString());
    return;
  }
  Screen->SetCursor(crHourGlass);
  try {
    ReadCSVFile(true);
  } catch (const std::exception& e) {
    Screen->SetCursor(crDefault);
    SaveFieldMap();
    // The text promises that nothing was stored, so ImportCSVRecords must leave no records behind
    // when it throws.
    ShowMessageBox(mkError, UTF8Decode(ExceptionMessage(e)) + u"\n\nNo records were imported.", AnsiString());
    return;
  }
  Screen->SetCursor(crDefault);
  SaveFieldMap();
  // This result is what makes the window's Execute answer true.
  SetModalResult(mrOk);
}

// Cancelling drops the import but keeps the column choices for the next file of the same table.
void TImportCSVForm::bCancelQClick(TObject*) {
  SaveFieldMap();
  SetModalResult(mrCancel);
}

// Prefers the ShowHelpTopic hook when one is set, and otherwise starts the help viewer with the
// topic as its argument. If the viewer's file is missing, nothing happens.
void TImportCSVForm::MMButton4Click(TObject*) {
  if (ShowHelpTopic) {
    ShowHelpTopic(ImportHelpTopic);
    return;
  }
  const AnsiString viewer = HelpViewerFileName();
  if (FileExists(viewer)) StartProgram(viewer, {ImportHelpTopic});
}
