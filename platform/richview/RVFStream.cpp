/*
 * Turns a document into a byte string of numbered, length-prefixed sections and back. Saving
 * builds the whole string in memory and hands it to the stream in one write; loading takes the
 * rest of the stream into memory and walks it section by section. The stored fields carry no
 * names, so a writer and its reader must handle the same fields in the same order. Items and
 * tables call each other, as table cells hold item lists of their own. Styles have to come before
 * the items, whose numbers are checked against the sheet as it then stands.
 */
#include "platform/richview/RVFStream.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Streams.h"
#include "platform/richview/RVControls.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVStoredBytes.h"
#include "platform/vcl/Graphics.h"

namespace {

// Eight bytes without a closing null, so the length must come from sizeof. A transfer that drops
// the eighth bit or rewrites line ends changes some of them, and ReadDocument then refuses the
// data.
const char Magic[8] = {'\x89', 'R', 'V', 'F', '\r', '\n', '\x1A', '\n'};
// ReadDocument accepts exactly this number, so raising it shuts out readers built with the old
// one. Data that can be passed over fits better in a new section, which needs no new version.
constexpr Word Version = 1;

// The numbers are stored, so existing ones must keep their meaning. They don't give the order in
// the stream: secParaTabs is written after secItems.
enum TSection : Byte {
  secEnd = 0,
  secDocProperties = 1,
  secLayout = 2,
  secBackground = 3,
  secTextStyles = 4,
  secParaStyles = 5,
  secListStyles = 6,
  secItems = 7,
  secParaTabs = 8
};

// Bits of one stored byte. ifCheckpoint and ifUnicode also decide how the bytes after it are read:
// whether a checkpoint name follows the tag, and which kind of string holds the text. A paragraph
// start with a checkpoint that raises its event gives 1 + 8 + 32 = 41.
enum TItemFlag : Byte {
  ifParaStart = 1,
  ifLineStart = 2,
  ifPageBreak = 4,
  ifCheckpoint = 8,
  ifUnicode = 16,
  ifCheckpointEvent = 32
};

// ---- writing

void WriteGraphic(TRVByteWriter& w, const TGraphic* g, bool Body) {
  // A null graphic becomes two empty strings, and ReadGraphic takes the empty class name as null.
  // Without Body the class name is still written, so loading gives a picture of the same class
  // with no data.
  w.Str(g ? RVGraphicClassName(*g) : AnsiString());
  w.Str(g && Body ? RVGraphicBytes(*g) : AnsiString());
}

void WriteRect(TRVByteWriter& w, const TRVRect& r) {
  w.I32(r.Left);
  w.I32(r.Top);
  w.I32(r.Right);
  w.I32(r.Bottom);
}

void WriteTextStyle(TRVByteWriter& w, const TFontInfo& s) {
  w.WStr(s.StyleName);
  w.WStr(s.FontName);
  w.I32(s.Size);
  w.I32(s.Color);
  w.I32(s.BackColor);
  // The set's bits take the low four places and Overline the fifth: set bits of 5 with Overline
  // make 21, which ReadTextStyle splits again with the masks 15 and 16.
  w.U8(static_cast<Byte>(s.Style.Bits() | (s.Overline ? 16 : 0)));
  w.I32(s.VShift);
  w.U8(static_cast<Byte>((s.Jump ? 1 : 0) | (s.Unicode ? 2 : 0) | (s.Standard ? 4 : 0)));
  w.I32(s.HoverColor);
  w.I32(s.HoverBackColor);
  w.U8(s.Charset);
}

void WriteParaStyle(TRVByteWriter& w, const TParaInfo& s) {
  w.WStr(s.StyleName);
  w.U8(s.Alignment);
  w.I32(s.FirstIndent);
  w.I32(s.LeftIndent);
  w.I32(s.RightIndent);
  w.I32(s.SpaceBefore);
  w.I32(s.SpaceAfter);
  w.I32(s.LineSpacing);
  w.U8(s.LineSpacingType);
  w.U8(s.Border.Style);
  w.I32(s.Border.Color);
  w.I32(s.Border.Width);
  w.I32(s.Border.InternalWidth);
  WriteRect(w, s.Border.BorderOffsets);
  w.U8(s.Border.VisibleBorders);
  w.I32(s.Background.Color);
  WriteRect(w, s.Background.BorderOffsets);
  // The style's tab stops are not part of this record. SaveRVFToStream puts them in secParaTabs,
  // so the layout here stays the same with or without them.
  w.U8(static_cast<Byte>((s.NoWrap ? 1 : 0) | (s.RightToLeft ? 2 : 0) | (s.Standard ? 4 : 0)));
}

void WriteListStyle(TRVByteWriter& w, const TRVListInfo& s) {
  w.WStr(s.StyleName);
  w.U8(s.Standard ? 1 : 0);
  w.U32(static_cast<Cardinal>(s.Levels.size()));
  for (const auto& l : s.Levels) {
    w.U8(l.ListType);
    w.WStr(l.FormatString);
    w.WStr(l.FontName);
    w.I32(l.FontSize);
    w.I32(l.FontColor);
    w.U8(static_cast<Byte>(l.FontStyle.Bits()));
    w.I32(l.FirstIndent);
    w.I32(l.LeftIndent);
    w.I32(l.MarkerIndent);
    w.I32(l.StartFrom);
  }
}

// Declared ahead because a table writes the items of its cells, and one of those items may be a
// table again.
void RvfWriteItems(TRVByteWriter& w, const TCustomRVData& Data, const TRVFOptions& Options);

// The thirteen integers at the start are read back by position into one array in RvfReadTable, so
// a change in their number or order has to be made in both functions.
void RvfWriteTable(TRVByteWriter& w, const TRVTableItemInfo& t, const TRVFOptions& Options) {
  const bool pictures = Options.Contains(rvfoSavePicturesBody);
  w.I32(t.BestWidth);
  w.I32(t.Color);
  w.I32(t.BorderColor);
  w.I32(t.BorderLightColor);
  w.I32(t.CellBorderColor);
  w.I32(t.CellBorderLightColor);
  w.I32(t.BorderWidth);
  w.I32(t.CellBorderWidth);
  w.I32(t.CellHSpacing);
  w.I32(t.CellVSpacing);
  w.I32(t.BorderHSpacing);
  w.I32(t.BorderVSpacing);
  w.I32(t.CellPadding);
  w.U8(t.BackgroundStyle);
  w.U8(t.BackgroundImage ? 1 : 0);
  if (t.BackgroundImage) WriteGraphic(w, t.BackgroundImage.get(), pictures);
  w.I32(t.RowCount());
  w.I32(t.ColCount());
  for (Integer r = 0; r < t.RowCount(); ++r)
    for (Integer c = 0; c < t.ColCount(); ++c) {
      const auto* cell = t.Cells(r, c);
      // A position without a cell takes this one zero byte and nothing more. The size check in
      // RvfReadTable counts on at least one byte for each position.
      w.U8(cell ? 1 : 0);
      if (!cell) continue;
      w.I32(cell->RowSpan);
      w.I32(cell->ColSpan);
      w.I32(cell->Color);
      w.I32(cell->BorderColor);
      w.I32(cell->BorderLightColor);
      w.I32(cell->BestWidth);
      w.I32(cell->BestHeight);
      w.U8(cell->VAlign);
      w.U8(cell->VisibleBorders);
      w.U8(cell->BackgroundStyle);
      w.U8(cell->BackgroundImage ? 1 : 0);
      if (cell->BackgroundImage) WriteGraphic(w, cell->BackgroundImage.get(), pictures);
      RvfWriteItems(w, *cell, Options);
    }
}

void WriteControl(TRVByteWriter& w, const TCustomRVItemInfo& item, const TRVFOptions& Options) {
  w.Str(item.Control ? item.Control->ClassName() : AnsiString());
  w.U8(item.VAlign);
  TRVStoredValues values;
  // Without rvfoSaveControlsBody the list stays empty and a count of zero is written, so the
  // control comes back by class and alignment with no stored values.
  if (item.Control && Options.Contains(rvfoSaveControlsBody)) values = RVWriteControlValues(*item.Control);
  w.U32(static_cast<Cardinal>(values.size()));
  for (const auto& v : values) {
    w.Str(v.Name);
    w.U8(v.Kind);
    switch (v.Kind) {
      case TRVStoredValue::svInteger: w.I32(v.IntValue); break;
      case TRVStoredValue::svBoolean: w.U8(v.IntValue ? 1 : 0); break;
      case TRVStoredValue::svString:
      case TRVStoredValue::svBinary: w.Str(v.Bytes); break;
      case TRVStoredValue::svWideString: w.WStr(v.Wide); break;
    }
  }
}

// Each item has a common head (kind, flags, style, paragraph, tag and perhaps a checkpoint name),
// then fields that depend on its kind. No length is stored per item, so a reader that mistakes one
// field loses its place for the rest of the list.
void RvfWriteItems(TRVByteWriter& w, const TCustomRVData& Data, const TRVFOptions& Options) {
  w.U32(static_cast<Cardinal>(Data.ItemCount()));
  for (const auto& p : Data.Items()) {
    const auto& item = *p;
    w.U8(item.Kind);
    Byte flags = 0;
    if (item.ParaStart) flags |= ifParaStart;
    if (item.LineStart) flags |= ifLineStart;
    if (item.PageBreakBefore) flags |= ifPageBreak;
    if (item.Checkpoint) flags |= ifCheckpoint;
    if (item.Checkpoint && item.Checkpoint->RaiseEvent) flags |= ifCheckpointEvent;
    if (item.Kind == rvkText && item.Unicode) flags |= ifUnicode;
    w.U8(flags);
    w.I32(item.StyleNo);
    w.I32(item.ParaNo);
    w.WStr(item.Tag);
    if (item.Checkpoint) w.WStr(item.Checkpoint->Name);
    switch (item.Kind) {
      case rvkText:
        if (item.Unicode)
          w.WStr(item.Text);
        else
          w.Str(item.AnsiText);
        break;
      case rvkPicture:
      case rvkHotPicture:
        WriteGraphic(w, item.Graphic.get(), Options.Contains(rvfoSavePicturesBody));
        w.U8(item.VAlign);
        w.I32(item.ImageWidth);
        w.I32(item.ImageHeight);
        w.Str(item.FileName);
        w.WStr(item.Alt);
        break;
      case rvkBullet: w.I32(item.ImageIndex); break;
      case rvkHotspot:
        w.I32(item.ImageIndex);
        w.I32(item.HotImageIndex);
        break;
      case rvkBreak:
        w.I32(item.BreakColor);
        w.U8(item.BreakWidth);
        w.U8(item.BreakStyle);
        break;
      case rvkControl: WriteControl(w, item, Options); break;
      case rvkListMarker:
        w.I32(item.ListNo);
        w.I32(item.ListLevel);
        w.I32(item.StartFrom);
        w.U8(item.UseStartFrom ? 1 : 0);
        break;
      // A table item must hold its Table here, since it is dereferenced.
      case rvkTable: RvfWriteTable(w, *item.Table, Options); break;
    }
  }
}

// The length in front of the body lets ReadDocument confine a section to its own reader and step
// over an id it doesn't know.
void Section(TRVByteWriter& w, TSection Id, const std::function<void()>& Body) {
  w.U8(Id);
  w.LengthPrefixed(Body);
}

// ---- reading

struct TLoadContext {
  TRVFOptions Options;
  Integer TextStyles = 0, ParaStyles = 0, ListStyles = 0;
  // Below zero the size of the image list is unknown, and image numbers are then left as stored.
  Integer ImageCount = -1;
};

// Both strings are read before any decision, so the reader stands at the next field even when the
// result is null.
std::unique_ptr<TGraphic> ReadGraphic(TRVByteReader& r, const TLoadContext& ctx) {
  const AnsiString cls = r.Str();
  const AnsiString bytes = r.Str();
  if (cls.empty()) return nullptr;
  if (auto g = RVCreateGraphic(cls, bytes)) return g;
  if (!ctx.Options.Contains(rvfoIgnoreUnknownPicFmt)) throw ERichViewError("Unknown picture class " + cls);
  // Kept as it came, so saving again loses nothing.
  return std::make_unique<TRVStoredGraphic>(cls, bytes);
}

TRVRect ReadRect(TRVByteReader& r) {
  TRVRect v;
  v.Left = r.I32();
  v.Top = r.I32();
  v.Right = r.I32();
  v.Bottom = r.I32();
  return v;
}

// Last is the highest value the enum may have; Byte has no negative values, so one comparison is
// enough. When an enum gets a new last member, the callers must pass that one, or documents using
// it count as damaged.
template <class E>
E RvfEnum(Byte v, Byte Last) {
  if (v > Last) TRVByteReader::Damaged();
  return static_cast<E>(v);
}

TFontInfo ReadTextStyle(TRVByteReader& r) {
  TFontInfo s;
  s.StyleName = r.WStr();
  s.FontName = r.WStr();
  s.Size = r.I32();
  s.Color = r.I32();
  s.BackColor = r.I32();
  const Byte style = r.U8();
  s.Style = TFontStyles::FromBits(style & 15);
  s.Overline = (style & 16) != 0;
  s.VShift = r.I32();
  const Byte flags = r.U8();
  s.Jump = flags & 1;
  s.Unicode = flags & 2;
  s.Standard = flags & 4;
  s.HoverColor = r.I32();
  s.HoverBackColor = r.I32();
  s.Charset = r.U8();
  return s;
}

TParaInfo ReadParaStyle(TRVByteReader& r) {
  TParaInfo s;
  s.StyleName = r.WStr();
  s.Alignment = RvfEnum<TRVAlignment>(r.U8(), rvaJustify);
  s.FirstIndent = r.I32();
  s.LeftIndent = r.I32();
  s.RightIndent = r.I32();
  s.SpaceBefore = r.I32();
  s.SpaceAfter = r.I32();
  s.LineSpacing = r.I32();
  s.LineSpacingType = RvfEnum<TRVLineSpacingType>(r.U8(), rvlsSpaceBetween);
  s.Border.Style = RvfEnum<TRVBorderStyle>(r.U8(), rvbThickOutside);
  s.Border.Color = r.I32();
  s.Border.Width = r.I32();
  s.Border.InternalWidth = r.I32();
  s.Border.BorderOffsets = ReadRect(r);
  // Bits outside the known sides are dropped here, whereas an unknown enum value raises.
  s.Border.VisibleBorders = r.U8() & rvsideAll;
  s.Background.Color = r.I32();
  s.Background.BorderOffsets = ReadRect(r);
  const Byte flags = r.U8();
  s.NoWrap = flags & 1;
  s.RightToLeft = flags & 2;
  s.Standard = flags & 4;
  return s;
}

// The tab stops of the paragraph styles section 5 read, in its order. They
// come after the items so that readers that do not know them pass over them
// and find everything else where it always was.
void ReadParaTabs(TRVByteReader& r, std::vector<TParaInfo>& Styles, Integer StylesRead) {
  const Cardinal n = r.Count(4);
  // Tab lists belong to styles by position alone, so the counts must agree. StylesRead is -1 when
  // no paragraph style section came before, or when tabs were already read. When that section was
  // empty it is 0, so n must be 0 too and the sheet's own styles keep their tabs.
  if (StylesRead < 0 || n != static_cast<Cardinal>(StylesRead)) TRVByteReader::Damaged();
  for (Cardinal i = 0; i < n; ++i) {
    TRVTabInfos tabs;
    // The smallest tab is five bytes: four for the position and one for the alignment.
    const Cardinal t = r.Count(5);
    for (Cardinal k = 0; k < t; ++k) {
      TRVTabInfo tab;
      tab.Position = r.I32();
      tab.Align = RvfEnum<TRVTabAlign>(r.U8(), rvtaCenter);
      tabs.push_back(tab);
    }
    Styles[i].Tabs = RVSortedTabs(std::move(tabs));
  }
}

TRVListInfo ReadListStyle(TRVByteReader& r) {
  TRVListInfo s;
  s.StyleName = r.WStr();
  s.Standard = r.U8() & 1;
  const Cardinal n = r.Count(40);
  for (Cardinal i = 0; i < n; ++i) {
    TRVListLevel l;
    l.ListType = RvfEnum<TRVListType>(r.U8(), rvlstUpperRoman);
    l.FormatString = r.WStr();
    l.FontName = r.WStr();
    l.FontSize = r.I32();
    l.FontColor = r.I32();
    l.FontStyle = TFontStyles::FromBits(r.U8() & 15);
    l.FirstIndent = r.I32();
    l.LeftIndent = r.I32();
    l.MarkerIndent = r.I32();
    l.StartFrom = r.I32();
    s.Levels.push_back(std::move(l));
  }
  return s;
}

// A count, then that many styles, each taking at least MinBytes.
template <class F>
auto ReadStyleList(TRVByteReader& r, std::size_t MinBytes, F Read) {
  // The element type follows from what Read returns, so one loop serves all three style lists. The
  // caller gets the list only after every entry was read, and so never puts a half-read list into
  // the sheet.
  std::vector<decltype(Read(r))> styles;
  const Cardinal n = r.Count(MinBytes);
  for (Cardinal i = 0; i < n; ++i) styles.push_back(Read(r));
  return styles;
}

void RvfReadItems(TRVByteReader& r, TCustomRVData& Data, const TLoadContext& ctx);

std::unique_ptr<TRVTableItemInfo> RvfReadTable(TRVByteReader& r, const TLoadContext& ctx) {
  // One guard stands for each table level while its cells are read: a cell's items may include a
  // table, which leads back into this function.
  TRVNestingGuard guard;
  Integer v[13];
  // The order is that of RvfWriteTable, from v[0] for BestWidth to v[12] for CellPadding. The
  // values wait here because the table can be made only once rows and cols are known, and those
  // are stored after them.
  for (Integer& x : v) x = r.I32();
  const auto bgStyle = RvfEnum<TRVItemBackgroundStyle>(r.U8(), rvbsCentered);
  std::unique_ptr<TGraphic> bg;
  if (r.U8()) bg = ReadGraphic(r, ctx);
  // The sizes are tested before the table is made from them. A stored grid of 1000 by 1000 with
  // 200 bytes left is refused here, as it would need at least 1,000,000 bytes.
  const Integer rows = r.I32(), cols = r.I32();
  // Every cell takes at least one byte of what follows.
  if (rows <= 0 || cols <= 0 || static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) > r.Left())
    TRVByteReader::Damaged();
  auto t = std::make_unique<TRVTableItemInfo>(rows, cols);
  t->BestWidth = v[0];
  t->Color = v[1];
  t->BorderColor = v[2];
  t->BorderLightColor = v[3];
  t->CellBorderColor = v[4];
  t->CellBorderLightColor = v[5];
  t->BorderWidth = v[6];
  t->CellBorderWidth = v[7];
  t->CellHSpacing = v[8];
  t->CellVSpacing = v[9];
  t->BorderHSpacing = v[10];
  t->BorderVSpacing = v[11];
  t->CellPadding = v[12];
  t->BackgroundStyle = bgStyle;
  t->BackgroundImage = std::move(bg);
  for (Integer row = 0; row < rows; ++row)
    for (Integer col = 0; col < cols; ++col) {
      if (!r.U8()) {
        t->SetCell(row, col, nullptr);
        continue;
      }
      auto cell = std::make_unique<TRVTableCellData>();
      cell->RowSpan = r.I32();
      cell->ColSpan = r.I32();
      cell->Color = r.I32();
      cell->BorderColor = r.I32();
      cell->BorderLightColor = r.I32();
      cell->BestWidth = r.I32();
      cell->BestHeight = r.I32();
      cell->VAlign = RvfEnum<TRVCellVAlign>(r.U8(), rvcVDefault);
      cell->VisibleBorders = r.U8() & rvsideAll;
      cell->BackgroundStyle = RvfEnum<TRVItemBackgroundStyle>(r.U8(), rvbsCentered);
      if (r.U8()) cell->BackgroundImage = ReadGraphic(r, ctx);
      // The cell's items are read with the same context, so their style numbers are checked
      // against the same sheet as those of the root list.
      RvfReadItems(r, *cell, ctx);
      t->SetCell(row, col, std::move(cell));
    }
  // Runs when the grid is complete, since a span can reach over positions that are read later than
  // the cell it belongs to.
  t->CheckSpans();
  return t;
}

// Answers nullptr for a control of a class that is not registered, when the
// options say to pass such controls over.
std::unique_ptr<TComponent> ReadControl(TRVByteReader& r, TCustomRVItemInfo& item, const TLoadContext& ctx) {
  TRVNestingGuard guard;
  const AnsiString cls = r.Str();
  item.VAlign = RvfEnum<TRVVAlign>(r.U8(), rvvaRight);
  // The smallest value is a boolean with an empty name: four bytes for the name's length, one for
  // the kind and one for the value, six in all.
  const Cardinal n = r.Count(6);
  TRVStoredValues values;
  for (Cardinal i = 0; i < n; ++i) {
    TRVStoredValue v;
    v.Name = r.Str();
    v.Kind = RvfEnum<TRVStoredValue::TKind>(r.U8(), TRVStoredValue::svBinary);
    switch (v.Kind) {
      case TRVStoredValue::svInteger: v.IntValue = r.I32(); break;
      case TRVStoredValue::svBoolean: v.IntValue = r.U8() ? 1 : 0; break;
      case TRVStoredValue::svString:
      case TRVStoredValue::svBinary: v.Bytes = r.Str(); break;
      case TRVStoredValue::svWideString: v.Wide = r.WStr(); break;
      default: TRVByteReader::Damaged();
    }
    values.push_back(std::move(v));
  }
  // All values have been read by now, so a control that is passed over leaves the reader at the
  // next item. Whether null is an acceptable answer depends on rvfoIgnoreUnknownCtrls.
  auto control = RVCreateControl(cls, values);
  if (!control && !ctx.Options.Contains(rvfoIgnoreUnknownCtrls)) throw ERichViewError("Unknown control class " + cls);
  return control;
}

// Corrects No in place. With a Count of 5, number 4 stays, while 5 becomes 0 under
// rvfoConvUnknownStylesToZero and raises without it. With a Count of 0 it raises either way,
// because there is no style 0 to fall back on.
void CheckStyleNo(Integer& No, Integer Count, const TLoadContext& ctx) {
  if (No >= 0 && No < Count) return;
  if (!ctx.Options.Contains(rvfoConvUnknownStylesToZero) || Count == 0)
    throw ERichViewError("The document refers to a style the style sheet does not have");
  No = 0;
}

void RvfReadItems(TRVByteReader& r, TCustomRVData& Data, const TLoadContext& ctx) {
  // The smallest item: kind, flags, style, paragraph, an empty tag and an
  // empty text.
  const Cardinal n = r.Count(18);
  // Hands the paragraph start of a dropped control to the next item. If a control that starts a
  // paragraph is dropped and plain text follows, the text gets ParaStart. Several dropped controls
  // in a row pass it along, because each takes it into its own ParaStart first.
  bool pendingParaStart = false;
  for (Cardinal i = 0; i < n; ++i) {
    const auto kind = RvfEnum<TRVItemKind>(r.U8(), rvkTable);
    auto item = std::make_unique<TCustomRVItemInfo>(kind);
    const Byte flags = r.U8();
    item->ParaStart = (flags & ifParaStart) || pendingParaStart;
    // An item starts a paragraph or a line, not both; a start inherited from a dropped control
    // also wins over the stored line flag.
    item->LineStart = !item->ParaStart && (flags & ifLineStart);
    pendingParaStart = false;
    item->PageBreakBefore = flags & ifPageBreak;
    item->StyleNo = r.I32();
    item->ParaNo = r.I32();
    item->Tag = r.WStr();
    if (flags & ifCheckpoint) item->Checkpoint = TRVCheckpoint{r.WStr(), (flags & ifCheckpointEvent) != 0};
    bool keep = true;
    switch (kind) {
      case rvkText:
        item->Unicode = flags & ifUnicode;
        if (item->Unicode)
          item->Text = r.WStr();
        else
          item->AnsiText = r.Str();
        CheckStyleNo(item->StyleNo, ctx.TextStyles, ctx);
        break;
      case rvkPicture:
      case rvkHotPicture:
        item->Graphic = ReadGraphic(r, ctx);
        item->VAlign = RvfEnum<TRVVAlign>(r.U8(), rvvaRight);
        item->ImageWidth = r.I32();
        item->ImageHeight = r.I32();
        item->FileName = r.Str();
        item->Alt = r.WStr();
        break;
      case rvkBullet:
      case rvkHotspot:
        item->ImageIndex = r.I32();
        if (kind == rvkHotspot) item->HotImageIndex = r.I32();
        // With 10 images, number 9 stays and 10 becomes 0. Without a known image count or without
        // the option, the numbers are kept as they came.
        if (ctx.ImageCount >= 0 && ctx.Options.Contains(rvfoConvLargeImageIdxToZero)) {
          if (item->ImageIndex >= ctx.ImageCount) item->ImageIndex = 0;
          if (item->HotImageIndex >= ctx.ImageCount) item->HotImageIndex = 0;
        }
        break;
      case rvkBreak:
        item->BreakColor = r.I32();
        item->BreakWidth = r.U8();
        item->BreakStyle = RvfEnum<TRVBreakStyle>(r.U8(), rvbsDashed);
        break;
      case rvkControl:
        item->Control = ReadControl(r, *item, ctx);
        keep = item->Control != nullptr;
        break;
      case rvkListMarker:
        item->ListNo = r.I32();
        item->ListLevel = r.I32();
        item->StartFrom = r.I32();
        item->UseStartFrom = r.U8() != 0;
        CheckStyleNo(item->ListNo, ctx.ListStyles, ctx);
        break;
      case rvkTable: item->Table = RvfReadTable(r, ctx); break;
    }
    // Only text refers to the text styles. For other kinds the stored number goes unchecked, so it
    // is reset here to keep a meaningless one out of the document.
    if (kind != rvkText) item->StyleNo = 0;
    CheckStyleNo(item->ParaNo, ctx.ParaStyles, ctx);
    if (!keep) {
      // The paragraph a passed-over control started goes on with what follows.
      pendingParaStart = item->ParaStart;
      continue;
    }
    Data.InsertItem(Data.ItemCount(), std::move(item));
  }
}

// Reads the stored document into Document (empty) with its own sheet Style.
void ReadDocument(const AnsiString& Bytes, TRVDocument& Document, TRVStyle& Style, bool TakeDocumentParts) {
  TRVByteReader r(Bytes.data(), Bytes.size());
  // Eight bytes of magic and two of version make ten. The length is tested first, so that memcmp
  // has its full eight bytes to compare.
  if (Bytes.size() < sizeof Magic + 2 || std::memcmp(Bytes.data(), Magic, sizeof Magic) != 0)
    throw ERichViewError("The data is not a document in the native form");
  // The comparison looked at the bytes directly and did not move the reader, so the magic still
  // has to be stepped over.
  for (std::size_t i = 0; i < sizeof Magic; ++i) r.U8();
  if (r.U16() != Version) throw ERichViewError("The document's version is not known");
  TLoadContext ctx;
  // The options are not part of the stored form. Those of the receiving document decide what is
  // taken and how unknown classes and styles are treated.
  ctx.Options = Document.RVFOptions;
  ctx.ImageCount = Document.OnGetImageListCount ? Document.OnGetImageListCount() : -1;
  bool haveItems = false;
  // The number of paragraph styles this stream's own section gave (-1: none).
  Integer paraStylesRead = -1;
  for (;;) {
    const Byte id = r.U8();
    if (id == secEnd) break;
    // Each section is read through its own reader, while r already stands behind it. secEnd is
    // tested first because it has no length after it.
    TRVByteReader s = r.Sub();
    switch (id) {
      case secDocProperties: {
        std::vector<WideString> lines;
        const Cardinal n = s.Count(4);
        for (Cardinal i = 0; i < n; ++i) lines.push_back(s.WStr());
        // The section is decoded in any case and only then taken or dropped. InsertRVFFromStream
        // passes false for TakeDocumentParts, so an insertion leaves such parts alone whatever the
        // options say.
        if (TakeDocumentParts && ctx.Options.Contains(rvfoLoadDocProperties)) Document.DocProperties = std::move(lines);
        break;
      }
      case secLayout: {
        TRVLayout l;
        l.LeftMargin = s.I32();
        l.TopMargin = s.I32();
        l.RightMargin = s.I32();
        l.BottomMargin = s.I32();
        if (TakeDocumentParts && ctx.Options.Contains(rvfoLoadLayout)) Document.Layout = l;
        break;
      }
      case secBackground: {
        const TRVColor color = s.I32();
        const auto style = RvfEnum<TBackgroundStyle>(s.U8(), bsBottomRight);
        std::unique_ptr<TGraphic> g;
        if (s.U8()) g = ReadGraphic(s, ctx);
        if (TakeDocumentParts && ctx.Options.Contains(rvfoLoadBack)) {
          Document.Color = color;
          Document.BackgroundStyle = style;
          Document.BackgroundBitmap = std::move(g);
        }
        break;
      }
      case secTextStyles:
        // An empty stored list leaves the styles the sheet already has, so text items still have
        // something to refer to.
        if (auto styles = ReadStyleList(s, 40, ReadTextStyle); !styles.empty()) Style.TextStyles = std::move(styles);
        break;
      case secParaStyles: {
        auto styles = ReadStyleList(s, 60, ReadParaStyle);
        // Taken before the move below, which empties the vector, and also for an empty list, so
        // that ReadParaTabs can tell it from a missing section.
        paraStylesRead = static_cast<Integer>(styles.size());
        if (!styles.empty()) Style.ParaStyles = std::move(styles);
        break;
      }
      case secParaTabs:
        ReadParaTabs(s, Style.ParaStyles, paraStylesRead);
        paraStylesRead = -1;  // at most once
        break;
      // Unlike text and paragraph styles, an empty list here does replace the sheet's own.
      case secListStyles: Style.ListStyles = ReadStyleList(s, 9, ReadListStyle); break;
      case secItems:
        // A second item section would append to the items already read, so it counts as damage.
        if (haveItems) TRVByteReader::Damaged();
        haveItems = true;
        // The counts are taken now, after the style sections before this one have changed the
        // sheet. If the stream has none, the items are checked against the sheet that was passed
        // in.
        ctx.TextStyles = Style.TextStyleCount();
        ctx.ParaStyles = Style.ParaStyleCount();
        ctx.ListStyles = Style.ListStyleCount();
        RvfReadItems(s, Document.RVData, ctx);
        break;
      default: break;  // a section of a later version: passed over
    }
  }
}

}  // namespace

// Everything is gathered in w first, so an error while a part is being written leaves the stream
// untouched. Styles go before the items because the reader checks style numbers as it meets them.
void SaveRVFToStream(const TRVDocument& Document, TStream& Stream) {
  const TRVFOptions& o = Document.RVFOptions;
  TRVByteWriter w;
  w.Bytes.assign(Magic, sizeof Magic);
  w.U16(Version);
  if (o.Contains(rvfoSaveDocProperties))
    Section(w, secDocProperties, [&] {
      w.U32(static_cast<Cardinal>(Document.DocProperties.size()));
      for (const auto& line : Document.DocProperties) w.WStr(line);
    });
  if (o.Contains(rvfoSaveLayout))
    Section(w, secLayout, [&] {
      w.I32(Document.Layout.LeftMargin);
      w.I32(Document.Layout.TopMargin);
      w.I32(Document.Layout.RightMargin);
      w.I32(Document.Layout.BottomMargin);
    });
  if (o.Contains(rvfoSaveBack))
    Section(w, secBackground, [&] {
      w.I32(Document.Color);
      w.U8(Document.BackgroundStyle);
      w.U8(Document.BackgroundBitmap ? 1 : 0);
      if (Document.BackgroundBitmap) WriteGraphic(w, Document.BackgroundBitmap.get(), o.Contains(rvfoSavePicturesBody));
    });
  if (const TRVStyle* style = Document.Style()) {
    if (o.Contains(rvfoSaveTextStyles))
      Section(w, secTextStyles, [&] {
        w.U32(static_cast<Cardinal>(style->TextStyles.size()));
        for (const auto& s : style->TextStyles) WriteTextStyle(w, s);
      });
    // List styles go along with the paragraph styles under this one option, and so do the tab
    // stops further down.
    if (o.Contains(rvfoSaveParaStyles)) {
      Section(w, secParaStyles, [&] {
        w.U32(static_cast<Cardinal>(style->ParaStyles.size()));
        for (const auto& s : style->ParaStyles) WriteParaStyle(w, s);
      });
      Section(w, secListStyles, [&] {
        w.U32(static_cast<Cardinal>(style->ListStyles.size()));
        for (const auto& s : style->ListStyles) WriteListStyle(w, s);
      });
    }
  }
  Section(w, secItems, [&] { RvfWriteItems(w, Document.RVData, o); });
  // Only a sheet with tab stops gets the section: documents without any stay
  // byte for byte what they were before tab stops were kept.
  if (const TRVStyle* style = Document.Style(); style && o.Contains(rvfoSaveParaStyles) &&
                                                 std::any_of(style->ParaStyles.begin(), style->ParaStyles.end(),
                                                             [](const TParaInfo& p) { return !p.Tabs.empty(); }))
    Section(w, secParaTabs, [&] {
      // Every style gets a count, even one without tabs, because the reader matches by position.
      // Three styles of which the second has two tabs give 3, 0, 2, the two tabs, 0: four counts
      // of 4 bytes and two tabs of 5, 26 bytes in all.
      w.U32(static_cast<Cardinal>(style->ParaStyles.size()));
      for (const auto& p : style->ParaStyles) {
        w.U32(static_cast<Cardinal>(p.Tabs.size()));
        for (const auto& t : p.Tabs) {
          w.I32(t.Position);
          w.U8(t.Align);
        }
      }
    });
  w.U8(secEnd);
  Stream.WriteBuffer(w.Bytes.data(), static_cast<Int64>(w.Bytes.size()));
}

void LoadRVFFromStream(TRVDocument& Document, TStream& Stream) {
  Document.Clear();
  const AnsiString bytes = RVReadStreamRest(Stream);
  // Stands in when the document has no sheet: the stored styles are then used to check the items
  // and dropped on return.
  TRVStyle scratch;
  TRVStyle& style = Document.Style() ? *Document.Style() : scratch;
  // The sheet changes only when the whole document was read.
  TRVStyle loaded = style;
  try {
    TRVNestingGuard guard;
    ReadDocument(bytes, Document, loaded, true);
  } catch (...) {
    // Items and document parts were read straight into Document, so a failure midway may leave
    // some of them there. The sheet needs no repair, as only the copy was changed.
    Document.Clear();
    throw;
  }
  style = std::move(loaded);
}

void InsertRVFFromStream(TRVDocument& Document, TStream& Stream, Integer Index) {
  // An Index equal to the item count is allowed and appends. The test comes before the stream is
  // read, so a wrong Index doesn't move its position.
  if (Index < 0 || Index > Document.RVData.ItemCount()) throw ERichViewError("Insert position outside the document");
  const AnsiString bytes = RVReadStreamRest(Stream);
  // Starts as a copy of the document's sheet, so a stream saved without styles has its numbers
  // looked up there.
  TRVStyle sourceStyle = Document.Style() ? *Document.Style() : TRVStyle();
  TRVDocument part(&sourceStyle);
  part.RVFOptions = Document.RVFOptions;
  part.OnGetImageListCount = Document.OnGetImageListCount;
  {
    TRVNestingGuard guard;
    // Fills only part and sourceStyle, so an error in the stream leaves Document as it was.
    ReadDocument(bytes, part, sourceStyle, false);
  }
  if (Document.Style()) RVMergeStylesInto(part.RVData, sourceStyle, *Document.Style());
  Integer at = Index;
  // With Index 2 and three new items, they land at 2, 3 and 4, and the former item 2 moves to 5.
  for (auto& item : part.RVData.Items()) Document.RVData.InsertItem(at++, std::move(item));
  // The moves left null pointers behind in part's list; they are removed before part is destroyed.
  part.RVData.Items().clear();
}

bool IsRVFStream(TStream& Stream) {
  const Int64 at = Stream.Position();
  char head[sizeof Magic];
  const Integer got = Stream.Read(head, sizeof head);
  Stream.SetPosition(at);
  // A stream with fewer than eight bytes left gives false. The version isn't looked at, so
  // LoadRVFFromStream can still refuse a stream that passes here.
  return got == static_cast<Integer>(sizeof head) && std::memcmp(head, Magic, sizeof Magic) == 0;
}
