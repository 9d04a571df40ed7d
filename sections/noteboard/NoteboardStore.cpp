/*
 * Moves a noteboard between the board on screen and its database tables: a properties row for the
 * board, a row per block and a row per connector. Loading clears the board, rebuilds the blocks
 * from their rows and then attaches the connectors by the owner's CellID, so the blocks have to
 * exist first. Saving goes the other way inside one transaction, updating or adding block rows but
 * replacing the connector rows wholesale. Block bodies live in rich-text editors made through a
 * factory installed on the board, and are stored as XML text. Both directions work on the data
 * module's current noteboard id and do nothing when it is negative.
 */
#include "sections/noteboard/NoteboardStore.h"

#include <exception>
#include <unordered_map>
#include <vector>
#include <utility>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixRVE.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/Color32.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Resources.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/notes/uBaseRichEditForm.h"

namespace {

constexpr const char* PropertiesTable = "MindMapProperties";
constexpr const char* BlocksTable = "MindMapRecs";
constexpr const char* LinksTable = "CellLinks";
// Resource name of the icon put at index 0 of the icon list, where blocks without an icon of their
// own point.
constexpr const char* DefaultBlockIcon = "MMC_0000";

// A block's body: a rich-text editor on the board, painted into the
// board's picture when it is not being edited.
class TNoteboardBodyEditor : public TmmBodyEditor {
public:
  // The unique_ptr owns the control, while SetParent makes it a child window of the board, so the
  // board has to be there first.
  explicit TNoteboardBodyEditor(TNoteboard& Board) : FEditor(std::make_unique<TPlixRVE>(nullptr)) {
    FEditor->SetParent(&Board);
  }
  TPlixRVE& Editor() const noexcept { return *FEditor; }

  void Show() override { FEditor->Show(); }
  void Hide() override { FEditor->Hide(); }
  bool Visible() const override { return FEditor->Visible(); }
  // A TRect holds edges but the control takes a size: (10, 20, 110, 70) becomes position 10, 20
  // with width 100 and height 50.
  void SetBounds(const TRect& R) override {
    FEditor->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  }
  TRect BoundsRect() const override { return FEditor->BoundsRect(); }
  // The board counts in 32-bit colours and the editor's style in window colours, so both accessors
  // convert on the way through.
  TColor32 Color() const override { return Color32(FEditor->Style()->Color); }
  void SetColor(TColor32 Value) override { FEditor->Style()->Color = WinColor(Value); }
  // Changes text style 0 alone, which must exist; text in the document that uses another style
  // keeps its own font.
  void SetDefaultFont(const WideString& Name, Integer Size, TColor Color) override {
    TFontInfo& style = FEditor->Style()->TextStyles.at(0);
    style.FontName = Name;
    style.Size = Size;
    style.Color = Color;
  }
  void SetMargins(Integer Value) override { FEditor->SetMargins(Value, Value, Value, Value); }
  bool CanFocus() const override { return FEditor->CanFocus(); }
  void SetFocus() override { FEditor->SetFocus(); }
  bool HasSelection() const override { return FEditor->SelectionExists(); }
  // The colours go because the selection itself is dropped; nothing here remembers it for later.
  void HideSelectionColors() override { FEditor->Deselect(); }
  // The fill comes first, so that an area the document does not reach shows the editor's colour
  // instead of what Target held before.
  void PaintTo(TBitmap32& Target) override {
    Target.Canvas()->Brush()->SetColor(FEditor->Style()->Color);
    Target.Canvas()->FillRect(Target.BoundsRect());
    FEditor->DrawTo(Target.Canvas(), 0, 0, Target.Width(), 0, Target.Height());
  }

private:
  std::unique_ptr<TPlixRVE> FEditor;
};

// Font styles as text: the letters of the styles present, in this order.
WideString FontStyleText(TFontStyles Style) {
  // Bold and italic together give "BI"; no style at all gives an empty text.
  WideString text;
  if (Style.Contains(fsBold)) text += u'B';
  if (Style.Contains(fsUnderline)) text += u'U';
  if (Style.Contains(fsItalic)) text += u'I';
  if (Style.Contains(fsStrikeOut)) text += u'S';
  return text;
}

// The inverse of FontStyleText, but the order of the letters does not matter and unknown ones are
// ignored: "IB" gives bold and italic, as "BI" does. Lower-case letters do not count.
TFontStyles FontStyleOf(const WideString& Text) {
  TFontStyles style;
  if (Text.find(u'B') != WideString::npos) style.Include(fsBold);
  if (Text.find(u'U') != WideString::npos) style.Include(fsUnderline);
  if (Text.find(u'I') != WideString::npos) style.Include(fsItalic);
  if (Text.find(u'S') != WideString::npos) style.Include(fsStrikeOut);
  return style;
}

// Pictures are BMP streams of the 32-bit image, its alpha in the fourth
// byte of each pixel.
void WritePicture(TPlixDBTable& Table, const AnsiString& Column, const TBitmap32* Picture) {
  // The table must already be in edit or append mode: both callers write the picture between Edit
  // or Append and Post. Without a stream the column is left as it was.
  std::unique_ptr<TStream> blob = Table.CreateBlobStream(Column, TPlixDBTable::bsWrite);
  if (blob == nullptr) return;
  // Emptied in so many words: a write stream given nothing would leave the
  // old picture.
  blob->SetSize(0);
  // A null or zero-width picture leaves the blob empty, which ReadPicture later reports as no
  // picture.
  if (Picture != nullptr && Picture->Width() > 0) {
    TBitmap bitmap;
    Picture->AssignTo(&bitmap);
    bitmap.SaveToStream(*blob);
  }
  Table.LoadBlobFromStream(Column, blob.get());
}

// A template because the canvas picture is read from a table and a block's picture from a query.
// When the column is empty it returns false and leaves Picture as it was.
template <typename TRow>
bool ReadPicture(TRow& Row, const AnsiString& Column, std::unique_ptr<TBitmap32>& Picture) {
  std::unique_ptr<TStream> blob = Row.CreateBlobStream(Column, TPlixDBTable::bsRead);
  if (blob == nullptr || blob->GetSize() == 0) return false;
  TBitmap bitmap;
  bitmap.LoadFromStream(*blob);
  // Only the 32-bit format has a fourth byte per pixel, so a bitmap of another depth is not marked
  // as having alpha.
  if (bitmap.PixelFormat() == pf32bit) bitmap.SetAlphaFormat(afDefined);
  // An existing image object is refilled rather than replaced, so pointers to it stay valid.
  if (!Picture) Picture = std::make_unique<TBitmap32>();
  Picture->Assign(&bitmap);
  return true;
}

// The UTF-16 little-endian bytes of a wide text.
AnsiString LittleEndianUnits(const WideString& Text) {
  // Two bytes per unit, low byte first: U+20AC becomes AC 20. A surrogate pair is two units and so
  // takes four bytes. No byte-order mark is added here.
  AnsiString bytes;
  bytes.reserve(Text.size() * 2);
  for (const char16_t unit : Text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

WideString CellIdText(const TmmObjectBase& Block) { return AnsiToWide(Block.CellID); }

// A document holds nothing worth storing: no items, or one empty text.
bool EmptyDocument(TPlixRVE& Editor) {
  // The count is checked before item 0 is touched. A single item that is not text, such as a
  // picture, counts as content, and so does a text of one space.
  TCustomRVData& data = Editor.RVData();
  if (data.ItemCount() == 0) return true;
  return data.ItemCount() == 1 && data.GetItem(0).IsText() && data.GetItemTextW(0).empty();
}

}  // namespace

// The board receives a plain pointer to the icon list and a factory that captures this store, so
// neither may be used after the store is gone; the destructor takes both back. Blocks that need a
// body editor must be created after this point.
TNoteboardStore::TNoteboardStore(Tdm& Dm, TNoteboard& Board)
    : FDm(Dm), FBoard(Board), FImageListCells(std::make_unique<TPlixPngImageList>(nullptr)) {
  FBoard.CustomIcons = FImageListCells.get();
  FBoard.BodyEditorFactory = [this](TNoteboard& On) -> std::unique_ptr<TmmBodyEditor> {
    auto editor = std::make_unique<TNoteboardBodyEditor>(On);
    // Raised before the editor is handed to the board, so a handler can set it up before a body is
    // loaded into it.
    if (Events.EditorMade) Events.EditorMade(editor->Editor());
    return editor;
  };
}

// The board must outlive the store, since it is written to here. The icon list is detached only
// while it is still this store's own, so a list set by someone else stays in place.
TNoteboardStore::~TNoteboardStore() {
  if (FBoard.CustomIcons == FImageListCells.get()) FBoard.CustomIcons = nullptr;
  FBoard.BodyEditorFactory = nullptr;
}

// Gives null when the block has no body editor or one of another class, because dynamic_cast
// yields null in both cases. Callers have to check.
TPlixRVE* TNoteboardStore::BodyEditorOf(const TmmObjectBase& Block) {
  auto* editor = dynamic_cast<TNoteboardBodyEditor*>(Block.BodyEditor.get());
  return editor == nullptr ? nullptr : &editor->Editor();
}

Integer TNoteboardStore::NoteboardId() const { return FDm.DatabaseState.CurrentNoteboardId; }

// Clearing the list makes the icon indexes held by existing blocks stale, so LoadNoteboard calls
// this just before it replaces them. With the default icon back at index 0, the blocks' own icons
// follow from index 1.
void TNoteboardStore::ResetCustomIcons() {
  FImageListCells->Clear();
  if (!ResourceExists("SICON", DefaultBlockIcon)) return;
  TResourceStream resource(HInstance, DefaultBlockIcon, "SICON");
  TIcon icon;
  icon.LoadFromStream(resource);
  FImageListCells->AddIcon(&icon, false, true);
}

// ---- loading ----------------------------------------------------------------------

void TNoteboardStore::LoadNoteboard() {
  // With no current noteboard the function leaves before touching anything, so what is on the
  // board stays.
  if (NoteboardId() < 0) return;
  ResetCustomIcons();
  // Pending deletions belong to the contents about to be dropped; if kept, the next save would
  // carry them out.
  DeletedBlockIds.clear();
  // BeginUpdate and DisableAlign each need their counterpart on the way out, on the normal path as
  // well as in the catch block.
  FBoard.BeginUpdate();
  // Every body editor is a child of the board: one alignment pass at the
  // end instead of one per editor made or freed.
  FBoard.DisableAlign();
  try {
    FBoard.ClearBoard();
    TPlixDBTable& properties = FDm.Table(PropertiesTable);
    // Without a properties row no blocks are read: the board stays cleared, and the steps after
    // the try block still run.
    if (properties.Locate("MindMapId", Variant(NoteboardId()), {})) {
      FBoard.CanvasColor = properties.GetCardinal("fCanvasBackColor");
      FBoard.CanvasImageMode = properties.GetInteger("fCanvasBackDrawMode");
      // fCanvasBackDraw is not read: the picture shows when there is one.
      FBoard.ShowCanvasImage = ReadPicture(properties, "fCanvasBackImage", FBoard.CanvasImage);
      TPlixDBQuery rows(&FDm.VxOrg());
      rows.SetDatabaseName(FDm.VxOrg().DatabaseName());
      rows.GetSQL().SetText(u"SELECT * FROM MindMapRecs WHERE (MindMapId=:MindMapId);");
      rows.ParamByName("MindMapId")->SetAsInteger(NoteboardId());
      rows.Open();
      for (rows.First(); !rows.GetEof(); rows.Next()) {
        TmmObjectBase* block = FBoard.AddBlock(rows.GetInteger("Left"), rows.GetInteger("Top"));
        ReadBlockRow(*block, rows);
      }
      rows.Close();
      LoadConnectors();
    }
  } catch (...) {
    // Undone before the exception goes on, or the board would stay frozen. Blocks read so far
    // remain on it, and neither Loaded nor FlagsCleared is raised.
    FBoard.EnableAlign();
    FBoard.EndUpdate();
    throw;
  }
  FBoard.EnableAlign();
  FBoard.EndUpdate();
  // Runs after the loop, when the blocks carry the InternalId values from their rows.
  FBoard.UpdateInternalIdCounter();
  FBoard.RefreshBoard();
  if (Events.Loaded) Events.Loaded();
  // Reset after the Loaded handler has run, so that neither building the board nor the handler's
  // own changes count as edits. FlagsCleared follows, so its handler already sees Modified as
  // false.
  FBoard.Modified = false;
  if (Events.FlagsCleared) Events.FlagsCleared();
}

void TNoteboardStore::ReadBlockRow(TmmObjectBase& Block, TPlixDBQuery& Row) {
  Block.id = Row.GetInteger("id");
  Block.CellID = WideToAnsi(Row.GetWideString("CellID"));
  Block.InternalId = Row.GetInteger("InternalId");
  // The row's place, whatever AddBlock snapped it to.
  Block.Top = Row.GetInteger("Top");
  Block.Left = Row.GetInteger("Left");
  Block.Width = Row.GetInteger("Width");
  Block.Height = Row.GetInteger("Height");
  Block.Visible = Row.GetBoolean("Visible");
  Block.Locked = Row.GetBoolean("Locked");
  Block.ShadowVisible = Row.GetBoolean("ShadowVisible");
  Block.ShadowOffsetX = Row.GetInteger("ShadowOffsetX");
  Block.ShadowOffsetY = Row.GetInteger("ShadowOffsetY");
  Block.ShadowIntensity = Row.GetInteger("ShadowIntensity");
  Block.ShadowColor = Row.GetCardinal("ShadowColor");
  Block.ShadowBlur = Row.GetInteger("ShadowBlur");
  // The prefix picks the column group: "Title" reads TitleFontName, TitleFontSize and so on.
  // writeFont in WriteBlockRow uses the same names, and the two must be changed together.
  auto readFont = [&Row](TFont& Font, const AnsiString& Prefix) {
    Font.SetName(Row.GetWideString(Prefix + "FontName"));
    Font.SetSize(Row.GetInteger(Prefix + "FontSize"));
    Font.SetStyle(FontStyleOf(Row.GetWideString(Prefix + "FontStyle")));
    Font.SetCharset(static_cast<TFontCharset>(Row.GetInteger(Prefix + "FontCharSet")));
    Font.SetColor(static_cast<TColor>(Row.GetCardinal(Prefix + "FontColor")));
  };
  readFont(*Block.TitleFont, "Title");
  Block.TitleText = Row.GetWideString("TitleText");
  readFont(*Block.DescriptionFont, "Description");
  Block.CommentsText = Row.GetWideMemo("CommentsText");
  Block.BackImageStyle = Row.GetInteger("BackImageStyle");
  Block.ShowBackImage = Row.GetBoolean("ShowBackImage");
  Block.BorderColor = Row.GetCardinal("BorderColor");
  Block.BorderWidth = Row.GetInteger("BorderWidth");
  Block.BorderVisible = Row.GetBoolean("BorderVisible");
  Block.DescriptionVisible = Row.GetBoolean("DescriptionVisible");
  Block.TitleVisible = Row.GetBoolean("TitleVisible");
  Block.FooterVisible = Row.GetBoolean("FooterVisible");
  Block.TitleBackground = Row.GetCardinal("TitleBackground");
  Block.FooterBackground = Row.GetCardinal("FooterBackground");
  Block.BodyBackground = Row.GetCardinal("BodyBackground");
  Block.BodyBackgroundAlpha = Row.GetInteger("BodyBackgroundAlpha");
  Block.GroupIndex = Row.GetInteger("GroupIndex");
  // The column holds the flag marker's id; its image index is this run's.
  Block.FlagId = Row.GetInteger("IconImageIndex");
  Block.FlagIndex = FDm.GetFlagImageIndex(Block.FlagId);
  // Index 0, the default icon, holds unless the row has an icon of its own. WriteBlockRow relies
  // on this when it tests for an index above 0.
  Block.CustomIconIndex = 0;
  std::unique_ptr<TStream> icon = Row.CreateBlobStream("customicon", TPlixDBQuery::bsRead);
  if (icon != nullptr && icon->GetSize() > 0) {
    if (!Block.CustomIcon) Block.CustomIcon = std::make_unique<TIcon>();
    Block.CustomIcon->LoadFromStream(*icon);
    FImageListCells->AddIcon(Block.CustomIcon.get(), false, true);
    // The icon just added is the last one: with the default at 0, the first block icon makes the
    // count 2 and gets index 1.
    Block.CustomIconIndex = FImageListCells->Count() - 1;
  }
  ReadPicture(Row, "fBackImage", Block.BackImage);
  SetBlockBody(Block, Row.GetWideMemo("DescriptionText"));
}

void TNoteboardStore::LoadConnectors() {
  // One query for the whole board, in the order the rows were written; the
  // rows are then bound to their owners in block order.
  TPlixDBQuery links(&FDm.VxOrg());
  links.SetDatabaseName(FDm.VxOrg().DatabaseName());
  links.GetSQL().SetText(u"SELECT * FROM CellLinks WHERE (MindMapId=:MindMapId) ORDER BY id;");
  links.ParamByName("MindMapId")->SetAsInteger(NoteboardId());
  links.Open();
  // Keyed by the owner's CellID; each vector keeps the order of the query, so a block gets its
  // connectors in the order they were saved.
  std::unordered_map<AnsiString, std::vector<TmmCellLink>> byOwner;
  for (links.First(); !links.GetEof(); links.Next()) {
    TmmCellLink link;
    link.LinkToId = links.GetInteger("LinkToId");
    link.LinkType = links.GetInteger("LinkType");
    link.LineColor = links.GetCardinal("LineColor");
    link.LineWidth = links.GetInteger("LineWidth");
    link.ConnectorType = links.GetInteger("ConnectorType");
    link.StaticFromPos = links.GetBoolean("StaticFromPos");
    link.iFromPos = links.GetInteger("iFromPos");
    link.StaticToPos = links.GetBoolean("StaticToPos");
    link.iToPos = links.GetInteger("iToPos");
    link.ToArrowHeadSize = links.GetInteger("ToArrowHeadSize");
    link.ToArrowHeadTailSize = links.GetInteger("ToArrowHeadTailSize");
    link.ToArrowHeadType = links.GetInteger("ToArrowHeadType");
    link.ToArrowColor = links.GetCardinal("ToArrowColor");
    link.FromArrowHeadSize = links.GetInteger("FromArrowHeadSize");
    link.FromArrowHeadTailSize = links.GetInteger("FromArrowHeadTailSize");
    link.FromArrowHeadType = links.GetInteger("FromArrowHeadType");
    link.FromArrowColor = links.GetCardinal("FromArrowColor");
    byOwner[WideToAnsi(links.GetWideString("OwnerCellID"))].push_back(link);
  }
  links.Close();
  for (const auto& owned : FBoard.Blocks()) {
    // Rows whose owner is not on the board are never looked up and so are left out.
    const auto found = byOwner.find(owned->CellID);
    if (found == byOwner.end()) continue;
    for (const TmmCellLink& row : found->second) {
      // A second row to the same target makes no second connector.
      TmmCellLink* link = owned->AddLink(row.LinkToId);
      if (link == nullptr) continue;
      // Assigning the row overwrites the whole connector, including the two end points, which have
      // no columns and are only defaults in the row. The values the new link had are saved first
      // and put back.
      const TPoint from = link->FromPoint, to = link->ToPoint;
      *link = row;
      link->FromPoint = from;
      link->ToPoint = to;
    }
  }
}

// ---- saving -----------------------------------------------------------------------

Integer TNoteboardStore::WriteBlockRow(TmmObjectBase& Block) {
  // Looks the row up by CellID, so a block stored before is edited in place and a new one is
  // appended. The row id is returned, not set on the block. If anything throws before Post,
  // SaveNoteboard cancels the half-filled row.
  TPlixDBTable& rows = FDm.Table(BlocksTable);
  const bool found = rows.Locate("CellID", Variant(CellIdText(Block)), {});
  if (found)
    rows.Edit();
  else
    rows.Append();
  rows.SetInteger("MindMapId", NoteboardId());
  rows.SetWideString("CellID", CellIdText(Block));
  rows.SetInteger("InternalId", Block.InternalId);
  rows.SetInteger("Top", Block.Top);
  rows.SetInteger("Left", Block.Left);
  rows.SetInteger("Width", Block.Width);
  rows.SetInteger("Height", Block.Height);
  rows.SetBoolean("Visible", Block.Visible);
  rows.SetBoolean("Locked", Block.Locked);
  rows.SetBoolean("ShadowVisible", Block.ShadowVisible);
  rows.SetInteger("ShadowOffsetX", Block.ShadowOffsetX);
  rows.SetInteger("ShadowOffsetY", Block.ShadowOffsetY);
  rows.SetInteger("ShadowIntensity", Block.ShadowIntensity);
  rows.SetCardinal("ShadowColor", Block.ShadowColor);
  rows.SetInteger("ShadowBlur", Block.ShadowBlur);
  auto writeFont = [&rows](const TFont& Font, const AnsiString& Prefix) {
    rows.SetWideString(Prefix + "FontName", Font.Name());
    rows.SetInteger(Prefix + "FontSize", Font.Size());
    rows.SetWideString(Prefix + "FontStyle", FontStyleText(Font.Style()));
    rows.SetInteger(Prefix + "FontCharSet", Font.Charset());
    rows.SetCardinal(Prefix + "FontColor", static_cast<Cardinal>(Font.Color()));
  };
  writeFont(*Block.TitleFont, "Title");
  rows.SetWideString("TitleText", Block.TitleText);
  writeFont(*Block.DescriptionFont, "Description");
  // The body is taken from the live editor rather than from a field of the block, so the current
  // text is what gets stored.
  rows.SetWideMemo("DescriptionText", GetBlockBody(Block));
  rows.SetWideMemo("CommentsText", Block.CommentsText);
  rows.SetInteger("BackImageStyle", Block.BackImageStyle);
  rows.SetBoolean("ShowBackImage", Block.ShowBackImage);
  WritePicture(rows, "fBackImage", Block.BackImage.get());
  rows.SetCardinal("BorderColor", Block.BorderColor);
  rows.SetInteger("BorderWidth", Block.BorderWidth);
  rows.SetBoolean("BorderVisible", Block.BorderVisible);
  rows.SetBoolean("DescriptionVisible", Block.DescriptionVisible);
  rows.SetBoolean("TitleVisible", Block.TitleVisible);
  rows.SetBoolean("FooterVisible", Block.FooterVisible);
  rows.SetInteger("IconImageIndex", Block.FlagId);
  rows.SetCardinal("TitleBackground", Block.TitleBackground);
  rows.SetCardinal("FooterBackground", Block.FooterBackground);
  rows.SetCardinal("BodyBackground", Block.BodyBackground);
  rows.SetInteger("BodyBackgroundAlpha", Block.BodyBackgroundAlpha);
  rows.SetInteger("GroupIndex", Block.GroupIndex);
  // Index 0 is the shared default icon, which is not written into rows; only a block's own,
  // non-empty icon is.
  if (Block.CustomIconIndex > 0 && Block.CustomIcon && !Block.CustomIcon->Empty()) {
    std::unique_ptr<TStream> icon = rows.CreateBlobStream("customicon", TPlixDBTable::bsWrite);
    if (icon != nullptr) {
      Block.CustomIcon->SaveToStream(*icon);
      rows.LoadBlobFromStream("customicon", icon.get());
    }
  }
  rows.Post();
  // A new row's id comes from the auto-increment counter, so it can be asked for only after Post.
  // An edited row already has its id in the table.
  return found ? rows.GetInteger("id") : static_cast<Integer>(rows.GetLastAutoInc("id"));
}

void TNoteboardStore::WriteConnectorRows(const TmmObjectBase& Block) {
  // Only appends, so the board's old rows must be gone already; otherwise each save would add a
  // second set. The order of Links becomes the order of the row ids, by which LoadConnectors
  // sorts.
  TPlixDBTable& links = FDm.Table(LinksTable);
  for (const auto& link : Block.Links) {
    links.Append();
    links.SetInteger("MindMapId", NoteboardId());
    links.SetWideString("OwnerCellID", CellIdText(Block));
    links.SetInteger("LinkToId", link->LinkToId);
    links.SetInteger("LinkType", link->LinkType);
    links.SetCardinal("LineColor", link->LineColor);
    links.SetInteger("LineWidth", link->LineWidth);
    links.SetInteger("ConnectorType", link->ConnectorType);
    links.SetBoolean("StaticFromPos", link->StaticFromPos);
    links.SetInteger("iFromPos", link->iFromPos);
    links.SetBoolean("StaticToPos", link->StaticToPos);
    links.SetInteger("iToPos", link->iToPos);
    links.SetInteger("ToArrowHeadSize", link->ToArrowHeadSize);
    links.SetInteger("ToArrowHeadTailSize", link->ToArrowHeadTailSize);
    links.SetInteger("ToArrowHeadType", link->ToArrowHeadType);
    links.SetCardinal("ToArrowColor", link->ToArrowColor);
    links.SetInteger("FromArrowHeadSize", link->FromArrowHeadSize);
    links.SetInteger("FromArrowHeadTailSize", link->FromArrowHeadTailSize);
    links.SetInteger("FromArrowHeadType", link->FromArrowHeadType);
    links.SetCardinal("FromArrowColor", link->FromArrowColor);
    links.Post();
  }
}

void TNoteboardStore::SaveNoteboard() {
  if (NoteboardId() < 0) return;
  // The row ids reach the blocks only once everything is committed: a
  // rollback must not leave ids of rows that no longer exist.
  std::vector<std::pair<TmmObjectBase*, Integer>> ids;
  // The lambda lets exceptions out after its own cleanup, so the transaction learns that the work
  // failed.
  RunInOneTransaction(FDm.VxOrg(), [&] {
    try {
      TPlixDBTable& rows = FDm.Table(BlocksTable);
      for (const Integer id : DeletedBlockIds) rows.LocateAndDelete("id", Variant(id), {});
      TPlixDBTable& properties = FDm.Table(PropertiesTable);
      if (!properties.Locate("MindMapId", Variant(NoteboardId()), {})) return;
      properties.Edit();
      properties.SetCardinal("fCanvasBackColor", FBoard.CanvasColor);
      properties.SetInteger("fCanvasBackDrawMode", FBoard.CanvasImageMode);
      properties.SetBoolean("fCanvasBackDraw", FBoard.ShowCanvasImage);
      WritePicture(properties, "fCanvasBackImage", FBoard.CanvasImage.get());
      properties.Post();
      // Old connector rows are not matched against the present ones: all of the board's rows go
      // and the loop below writes them anew, which also removes deleted connectors. Run after the
      // loop, it would delete what was just written.
      TPlixDBQuery clear(&FDm.VxOrg());
      clear.SetDatabaseName(FDm.VxOrg().DatabaseName());
      clear.GetSQL().SetText(u"DELETE FROM CellLinks WHERE (MindMapId=:MindMapId);");
      clear.ParamByName("MindMapId")->SetAsInteger(NoteboardId());
      clear.ExecSQL();
      for (const auto& owned : FBoard.Blocks()) {
        ids.emplace_back(owned.get(), WriteBlockRow(*owned));
        WriteConnectorRows(*owned);
      }
    } catch (...) {
      // The failure may have come from any of the three tables, so an open edit is dropped in each
      // before the exception goes on.
      FDm.Table(BlocksTable).Cancel();
      FDm.Table(PropertiesTable).Cancel();
      FDm.Table(LinksTable).Cancel();
      throw;
    }
  });
  // Reached only when no exception left the transaction. After a failure the pending deletions and
  // the Modified flag are still there, and the save can be tried again.
  DeletedBlockIds.clear();
  // Blocks that were new get their row id here, the same value ReadBlockRow would give them on the
  // next load.
  for (const auto& [block, id] : ids) block->id = id;
  FBoard.Modified = false;
  if (Events.FlagsCleared) Events.FlagsCleared();
}

// ---- bodies -----------------------------------------------------------------------

void TNoteboardStore::SetBlockBody(TmmObjectBase& Block, const WideString& Text) {
  TPlixRVE* editor = BodyEditorOf(Block);
  // An empty text leaves the editor as it is, so a block without a stored body keeps the state the
  // factory and the EditorMade handler gave it.
  if (Text.empty() || editor == nullptr) return;
  // Takes the document back to blank, background picture and colour included, so nothing of an
  // earlier body shows through the new one.
  editor->Clear();
  editor->Document().BackgroundBitmap.reset();
  editor->Document().BackgroundStyle = bsNoBitmap;
  editor->Style()->Color = clWindow;
  editor->Clear();
  editor->Format();
  // The wide text's own UTF-16 bytes: the reader takes them as such
  // whatever the declaration says.
  const AnsiString units = LittleEndianUnits(Text);
  // A failure to parse is not passed on: the catch is empty and control drops to the fallback
  // below, while success returns from inside the try.
  try {
    // The data module has one XML object for all blocks, so it is bound to this editor's document
    // before it reads or writes.
    TRichViewXMLBinding binding(FDm.RichViewXML1(), editor->Document());
    FDm.RichViewXML1().LoadFromString(units);
    editor->Format();
    return;
  } catch (const std::exception&) {
  }
  // Bodies of other forms came as their bytes widened; a text with units
  // beyond 8 bits is handed over as UTF-16 with its byte-order mark, so that
  // none of it is lost.
  LoadBlockBodyFallback(Block, IsAnsiText(Text) ? WideToAnsi(Text) : AnsiString("\xFF\xFE") + units);
}

// Tries the XML reader on the bytes first and RVLoadAuto second. If both throw, the editor is
// cleared and the method returns normally, so one unreadable body does not stop the rest of the
// board from loading.
void TNoteboardStore::LoadBlockBodyFallback(TmmObjectBase& Block, const AnsiString& Data) {
  TPlixRVE* editor = BodyEditorOf(Block);
  if (editor == nullptr) return;
  ApplyThemeToUnicodeRichView(editor);
  if (!Data.empty()) {
    bool read = false;
    try {
      TRichViewXMLBinding binding(FDm.RichViewXML1(), editor->Document());
      FDm.RichViewXML1().LoadFromString(Data);
      read = true;
    } catch (const std::exception&) {
    }
    // Reached with read still false only when the XML reader threw, so a body it accepted is not
    // loaded twice.
    if (!read) try {
        RVLoadAuto(editor->Document(), Data, rvatSystemCodePage);
      } catch (const std::exception&) {
        editor->Clear();
      }
  }
  // Done after loading, because a loaded document can bring text styles of its own, and before
  // Format, so that the layout uses the final styles. It also runs when Data is empty or
  // unreadable.
  TBaseRichEditForm::EnsureUnicodeStyles(editor);
  editor->Format();
  editor->Invalidate();
}

// A block without an editor and a document with nothing in it both give an empty text, so no XML
// is stored for a blank body and SetBlockBody skips it on the next load.
WideString TNoteboardStore::GetBlockBody(TmmObjectBase& Block) {
  TPlixRVE* editor = BodyEditorOf(Block);
  if (editor == nullptr || EmptyDocument(*editor)) return WideString();
  TRichViewXMLBinding binding(FDm.RichViewXML1(), editor->Document());
  // The XML writer returns bytes, while the memo column takes wide text, hence the conversion.
  return StoredBodyToWideText(FDm.RichViewXML1().SaveToString());
}
