/*
 * Shows a comma-separated file in a grid and, on OK, inserts it into the caller's editor as a new
 * table with the spacing, borders and colours chosen below the grid. ImportCSVFileAsTable creates
 * the form, sets Editor, calls LoadPreview and runs the form modally, in that order. The file is
 * read twice, line by line through sinks: first into FRows, with the fields cut for the grid, then
 * in bSaveQClick, with whole fields going into the cells. The grid's row and column counts size
 * the table, so both readings must split the file alike.
 */
#include "tools/dialogs/uCSVImportForm.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <memory>

#include "controls/ColorPickerButton.h"
#include "controls/FormPlace.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "tools/import/DelimitedTextReader.h"

namespace {

constexpr const char* CSVTableSection = "CSVTableImport";
constexpr Integer CSVTableProgressLines = 250;

// With the error_code overload a path that can't be examined gives false instead of an exception;
// a directory gives false too.
bool CSVTableFileExists(const AnsiString& Name) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(Name), error);
}

// Empty without a data module; FormCreate and FormClose then leave the settings alone.
AnsiString CSVTableSettingsFile() { return dm != nullptr ? dm->Folders().SettingsFileName() : AnsiString(); }

// The preview's rows: each line's first fields, cut for showing, and the
// widest line's field count.
class TCSVTablePreviewSink : public TDelimitedTextSink {
public:
  explicit TCSVTablePreviewSink(std::vector<std::vector<WideString>>& Rows) : FRows(Rows) {}
  void Header(const std::vector<WideString>&, Integer) override {}
  void Row(const std::vector<WideString>& Fields) override {
    const std::size_t count = std::min<std::size_t>(Fields.size(), TCSVImportForm::MaxColumns);
    std::vector<WideString> cells;
    cells.reserve(count);
    for (std::size_t i = 0; i < count; ++i) cells.push_back(Fields[i].substr(0, TCSVImportForm::PreviewCellLength));
    FRows.push_back(std::move(cells));
    // Taken after the cut to MaxColumns, so the grid never gets more columns than that.
    Widest = std::max(Widest, count);
  }
  std::size_t Widest = 0;

private:
  std::vector<std::vector<WideString>>& FRows;
};

// A field in the first text and paragraph styles: one paragraph, or one per
// line of a quoted field that holds line breaks (a text item holds none).
void AddFieldParagraphs(TCustomRVData& Cell, const WideString& Field) {
  // "a\r\nb" adds "a" (from 0, end 1), moves from to 3 and adds "b". An empty field still adds one
  // empty paragraph, and a break at the very end adds an empty last one.
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = Field.find_first_of(u"\r\n", from);
    Cell.AddNLW(Field.substr(from, end == WideString::npos ? WideString::npos : end - from), 0, 0);
    if (end == WideString::npos) return;
    // A CR LF pair counts as one break, a lone CR or LF as one too. When the break is the last
    // character, compare looks at that one character only, and from becomes the field's length,
    // which substr still accepts.
    from = end + (Field.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
  }
}

// Ends the second reading once the table's last row is filled.
struct TCSVTableFull {};

// Restores the cursor however the building ends.
class TCSVBusyCursor {
public:
  TCSVBusyCursor() : FBefore(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~TCSVBusyCursor() { Screen->SetCursor(FBefore); }
  TCSVBusyCursor(const TCSVBusyCursor&) = delete;
  TCSVBusyCursor& operator=(const TCSVBusyCursor&) = delete;

private:
  TCursor FBefore;
};

}  // namespace

TCSVImportForm::TCSVImportForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("CSVImportForm");
  SetCaption(u"Vellumix - Import CSV as a New Table");
  SetPosition(poScreenCenter);
  SetClientWidth(560);
  SetClientHeight(400);
  BuildControls();
  Loaded();
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  // Comes last so that a stored position and size replace the ones set above.
  FormCreate(this);
}

TCSVImportForm::~TCSVImportForm() = default;

void TCSVImportForm::BuildControls() {
  pnlSettings = Place<TPanel>(this, this, 0, 232, 560, 168);
  pnlSettings->SetName("pnlSettings");
  pnlSettings->SetBevelOuter(bvNone);
  pnlSettings->SetCaption(WideString());
  pnlSettings->SetAlign(alBottom);

  vst = Place<TVirtualStringTree>(this, this, 0, 0, 560, 232);
  vst->SetName("vst");
  vst->SetAlign(alClient);
  vst->Header()->SetVisible(true);
  vst->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                          WideString& Text) { vstGetText(Node, Column, Text); };

  auto label = [this](Integer Left, Integer Top, const WideString& Caption) {
    auto* l = Place<TLabel>(pnlSettings, this, Left, Top + 3, 160, 16);
    l->SetCaption(Caption);
  };
  auto box = [&](const char* Name, Integer Top, const WideString& Caption, Integer Value) {
    label(8, Top, Caption);
    auto* e = Place<TplixEdit>(pnlSettings, this, 180, Top, 56, 21);
    e->SetName(Name);
    // Set before OnChange is attached, so the starting value doesn't run the limiter while later
    // boxes are still being made.
    e->SetText(UTF8Decode(IntToStr(Value)));
    // Every box is kept in range on its own change.
    e->OnChange = [this](TObject* Sender) { RzMultiEdit3Change(Sender); };
    return e;
  };
  RzMultiEdit3 = box("RzMultiEdit3", 6, u"Border vertical spacing", 0);
  RzMultiEdit4 = box("RzMultiEdit4", 29, u"Border horizontal spacing", 0);
  RzMultiEdit1 = box("RzMultiEdit1", 52, u"Border width", 1);
  RzMultiEdit2 = box("RzMultiEdit2", 75, u"Border width of cells", 1);
  RzMultiEdit5 = box("RzMultiEdit5", 98, u"Cell padding", 2);
  RzMultiEdit6 = box("RzMultiEdit6", 121, u"Cell vertical spacing", 0);
  RzMultiEdit7 = box("RzMultiEdit7", 144, u"Cell Horizontal spacing", 0);

  auto picker = [&](const char* Name, Integer Top, const WideString& Caption, TColor Color) {
    label(264, Top, Caption);
    auto* p = Place<TColorPickerButton>(pnlSettings, this, 400, Top, 90, 22);
    p->SetName(Name);
    // System colours such as clWindow are turned into plain RGB values here, because the selected
    // colour is later copied into the table as a number.
    p->SetSelectedColor(static_cast<Integer>(ColorToRGB(Color)));
    p->OnClick = [this](TObject* Sender) { cpb1Click(Sender); };
    return p;
  };
  cpb1 = picker("cpb1", 6, u"Border color", cl3DDkShadow);
  cpb2 = picker("cpb2", 34, u"Cells border color", clBtnShadow);
  cpb3 = picker("cpb3", 62, u"Table color", clWindow);

  auto button = [&](const char* Name, Integer Left, const WideString& Caption) {
    auto* b = Place<TButton>(pnlSettings, this, Left, 136, 84, 25);
    b->SetName(Name);
    b->SetCaption(Caption);
    return b;
  };
  MMButton4 = button("MMButton4", 264, u"Help");
  MMButton4->OnClick = [this](TObject* Sender) { MMButton4Click(Sender); };
  bSaveQ = button("bSaveQ", 378, u"&OK");
  bSaveQ->SetDefault(true);
  bSaveQ->OnClick = [this](TObject* Sender) { bSaveQClick(Sender); };
  bCancelQ = button("bCancelQ", 468, u"&Cancel");
  bCancelQ->SetCancel(true);
  bCancelQ->OnClick = [this](TObject* Sender) { bCancelQClick(Sender); };
}

// In the order the boxes stand on the form, top to bottom, which is not the order of their
// numbers.
std::vector<TplixEdit*> TCSVImportForm::Boxes() const {
  return {RzMultiEdit3, RzMultiEdit4, RzMultiEdit1, RzMultiEdit2, RzMultiEdit5, RzMultiEdit6, RzMultiEdit7};
}

void TCSVImportForm::FormCreate(TObject*) {
  // This runs inside the constructor, so the caller has to set Editor afterwards; while it is
  // null, OK does nothing.
  Editor = nullptr;
  const AnsiString file = CSVTableSettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  if (settings.OpenKey(CSVTableSection, false)) {
    // The stored maximised state is only written: the dialog opens normal.
    if (WindowState() != wsMaximized) {
      // Each value is looked up separately, so a missing one leaves the constructor's setting in
      // place.
      if (settings.ValueExists("MainWindow.Top")) SetTop(settings.ReadInteger("MainWindow.Top"));
      if (settings.ValueExists("MainWindow.Left")) SetLeft(settings.ReadInteger("MainWindow.Left"));
      if (settings.ValueExists("MainWindow.Width")) SetWidth(settings.ReadInteger("MainWindow.Width"));
      if (settings.ValueExists("MainWindow.Height")) SetHeight(settings.ReadInteger("MainWindow.Height"));
    }
    settings.CloseKey();
  }
  settings.Close();
}

void TCSVImportForm::FormShow(TObject*) {}

void TCSVImportForm::FormClose(TObject*, TCloseAction&) {
  const AnsiString file = CSVTableSettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  if (settings.OpenKey(CSVTableSection, true)) {
    // The bounds of a maximised window are not written, so the last normal ones stay stored for
    // the next opening.
    if (WindowState() == wsMaximized) {
      settings.WriteBool("MainWindow.Maximized", true);
    } else {
      settings.WriteInteger("MainWindow.Top", Top());
      settings.WriteInteger("MainWindow.Left", Left());
      settings.WriteInteger("MainWindow.Width", Width());
      settings.WriteInteger("MainWindow.Height", Height());
    }
    settings.CloseKey();
  }
  settings.Close();
}

void TCSVImportForm::LoadPreview(const WideString& FileName) {
  const AnsiString name = UTF8Encode(FileName);
  // Leaves the grid and FFileName as they were; on a new form the name is then empty and
  // bSaveQClick returns at once.
  if (!CSVTableFileExists(name)) return;
  vst->BeginUpdate();
  vst->Clear();
  vst->Header()->Columns()->Clear();
  FRows.clear();
  TCSVTablePreviewSink sink(FRows);
  // The grid shows whatever was read, also when the reading fails.
  auto finish = [&] {
    // One root node is added per row in the same order, so a node's index is also its row's index
    // in FRows, which vstGetText relies on.
    for (std::size_t r = 0; r < FRows.size(); ++r) vst->AddChild(nullptr);
    // The widest line gives the columns (the last line's count dropped the
    // fields of wider lines, and a trailing empty line left none).
    for (std::size_t c = 0; c < sink.Widest; ++c) {
      TVirtualTreeColumn* column = vst->Header()->Columns()->Add();
      column->SetText(u"Column " + UTF8Decode(IntToStr(static_cast<Integer>(c) + 1)));
      column->SetMinWidth(5);
      column->SetWidth(100);
      column->SetTag(static_cast<Integer>(c));
    }
    vst->EndUpdate();
    FFileName = FileName;
  };
  try {
    TDelimitedTextReader reader(u",", drOwnFields);
    reader.ReadFile(name, sink);
  } catch (...) {
    // Fills the grid with the rows read so far and ends the update begun above before the
    // exception goes on to the caller.
    finish();
    throw;
  }
  finish();
}

// Lines may have fewer fields than the grid has columns: with a two-field line in a five-column
// grid, the last three cells come out empty.
void TCSVImportForm::vstGetText(TVirtualNode* Node, Integer Column, WideString& Text) const {
  Text.clear();
  if (Node == nullptr || Column < 0 || Node->Index() >= FRows.size()) return;
  const std::vector<WideString>& row = FRows[Node->Index()];
  if (static_cast<std::size_t>(Column) < row.size()) Text = row[static_cast<std::size_t>(Column)];
}

// Builds the table completely before the editor is touched. The modal result is set only in the
// last line, so every earlier return leaves the dialog without a result.
void TCSVImportForm::bSaveQClick(TObject*) {
  if (Editor == nullptr || FFileName.empty() || !CSVTableFileExists(UTF8Encode(FFileName))) return;
  TVirtualTreeColumns& columns = *vst->Header()->Columns();
  const Integer rowCount = static_cast<Integer>(vst->RootNodeCount());
  if (columns.Count() == 0 || rowCount == 0) {
    ShowMessageBox(mkWarning,
                   u"Please define which columns data goes to which field by clicking on the column headers.",
                   AnsiString());
    return;
  }
  const Integer colCount = std::min(columns.Count(), MaxColumns);
  // Owned here until InsertTable takes it: if the second reading fails, the table is freed and the
  // editor stays unchanged.
  auto table = std::make_unique<TRVTableItemInfo>(rowCount, colCount);
  // Borders drawn in one colour each: both sides of a border alike.
  table->BorderColor = table->BorderLightColor = cpb1->SelectedColor();
  table->CellBorderColor = table->CellBorderLightColor = cpb2->SelectedColor();
  const Integer tableColor = cpb3->SelectedColor();
  table->Color = tableColor;
  table->BorderVSpacing = RzMultiEdit3->GetAsInteger();
  table->BorderHSpacing = RzMultiEdit4->GetAsInteger();
  table->BorderWidth = RzMultiEdit1->GetAsInteger();
  table->CellBorderWidth = RzMultiEdit2->GetAsInteger();
  table->CellPadding = RzMultiEdit5->GetAsInteger();
  table->CellVSpacing = RzMultiEdit6->GetAsInteger();
  table->CellHSpacing = RzMultiEdit7->GetAsInteger();
  table->BestWidth = -100;

  // One entry per table column, so any cell index below ColCount() is valid here too. The values
  // are the grid's column widths at the moment OK is pressed.
  std::vector<Integer> widths;
  for (Integer c = 0; c < colCount; ++c) widths.push_back(columns.Items(c)->Width());

  // Read again from the first line: the cells get the whole fields.
  class TTableSink : public TDelimitedTextSink {
  public:
    TTableSink(TCSVImportForm& Form, TRVTableItemInfo& Table, const std::vector<Integer>& Widths, Integer Color)
        : FForm(Form), FTable(Table), FWidths(Widths), FColor(Color) {}
    void Header(const std::vector<WideString>&, Integer) override {}
    void Row(const std::vector<WideString>& Fields) override {
      // Fields beyond the table's last column are dropped; a shorter line leaves the rest of its
      // row untouched.
      const std::size_t cells = std::min(Fields.size(), static_cast<std::size_t>(FTable.ColCount()));
      for (std::size_t c = 0; c < cells; ++c) {
        TRVTableCellData* cell = FTable.Cells(FRow, static_cast<Integer>(c));
        cell->Color = FColor;
        cell->BestWidth = FWidths[c];
        // Emptied first, because AddFieldParagraphs only appends.
        cell->Clear();
        AddFieldParagraphs(*cell, Fields[c]);
      }
      ++FRow;
      if (FRow % CSVTableProgressLines == 0) FForm.SetCaption(u"Importing..." + UTF8Decode(IntToStr(FRow)));
      // Tested after the count goes up: in a three-row table the third line makes FRow 3 and stops
      // the reading, so Cells is never asked for row 3, even if the file has grown since the
      // preview. The test relies on the table having at least one row, which the check for an
      // empty grid ensures.
      if (FRow >= FTable.RowCount()) throw TCSVTableFull();
    }

  private:
    TCSVImportForm& FForm;
    TRVTableItemInfo& FTable;
    const std::vector<Integer>& FWidths;
    Integer FColor;
    Integer FRow = 0;
  };
  {
    // The block's end restores the cursor before the dialog gets its result; an exception restores
    // it as well.
    const TCSVBusyCursor busy;
    TTableSink sink(*this, *table, widths, tableColor);
    try {
      // Same separator and option as in LoadPreview, since the table was sized from that reading.
      // If the file now has fewer lines, reading ends normally and the remaining rows stay
      // unfilled.
      TDelimitedTextReader reader(u",", drOwnFields);
      reader.ReadFile(UTF8Encode(FFileName), sink);
    } catch (const TCSVTableFull&) {
      // Every row of the table is filled.
    }
    Editor->InsertTable(std::move(table));
  }
  SetModalResult(mrOk);
}

void TCSVImportForm::bCancelQClick(TObject*) { SetModalResult(mrCancel); }

void TCSVImportForm::MMButton4Click(TObject*) {
  if (dm != nullptr) dm->ShowHelpTopic("Importing");
}

// Shared by the three colour buttons; Sender tells which one to read and change. Cancelling the
// colour dialog keeps the old colour.
void TCSVImportForm::cpb1Click(TObject* Sender) {
  auto* button = dynamic_cast<TColorPickerButton*>(Sender);
  if (button == nullptr) return;
  TColorDialog* dialog = dm != nullptr ? dm->cd : nullptr;
  // Declared outside the if so that a dialog made here lives until Execute has returned and its
  // colour has been read.
  std::unique_ptr<TColorDialog> own;
  if (dialog == nullptr) {
    own = std::make_unique<TColorDialog>(nullptr);
    dialog = own.get();
  }
  dialog->SetColor(static_cast<TColor>(button->SelectedColor()));
  if (dialog->Execute()) button->SetSelectedColor(static_cast<Integer>(dialog->Color()));
}

// Shared by the seven boxes and run over all of them on any change, bringing each into 0 to
// MaxBoxValue: -3 becomes 0, and a larger number becomes MaxBoxValue. bSaveQClick reads the boxes
// without checking them again.
void TCSVImportForm::RzMultiEdit3Change(TObject*) {
  // Setting a box's text changes it again: one pass at a time.
  if (FLimiting) return;
  FLimiting = true;
  for (TplixEdit* box : Boxes()) {
    if (box == nullptr) continue;
    const Integer value = box->GetAsInteger();
    if (value < 0) box->SetAsInteger(0);
    if (value > MaxBoxValue) box->SetAsInteger(MaxBoxValue);
  }
  FLimiting = false;
}

// Returns true only when the table was inserted, as mrOk is set right after that. If the preview's
// reading fails, the exception leaves from here before the dialog is shown, and the form is freed.
bool ImportCSVFileAsTable(TComponent* Owner, TCustomRichViewEdit& Editor, const WideString& FileName) {
  auto form = std::make_unique<TCSVImportForm>(Owner);
  form->Editor = &Editor;
  form->LoadPreview(FileName);
  return form->ShowModal() == mrOk;
}
