// The walk from the viewer's tree into rich-text items. Each block's
// paragraph style is computed once from its parent's; a block's spacing
// stays only at its outer edges (the first section keeps the space before,
// the last the space after).
#include "platform/htmlview/plxHtmlViewImport.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

// "No colour" is tested before the mask so that it stays recognisable; other values keep their low
// 24 bits, so 0x12345678 becomes 0x345678.
TRVColor PlainRGB(TRVColor Color) { return Color == rvclNone ? rvclNone : (Color & 0xFFFFFF); }

// Stands in for a picture when no image handler is set. A missing side becomes 20 pixels, so 0 by
// 50 gives 20 by 50, and each side is capped at 4096 because the sizes come from the page.
std::unique_ptr<TGraphic> RVInvalidPictureCopy(Integer Width, Integer Height) {
  const Integer w = Width > 0 ? Width : 20, h = Height > 0 ? Height : 20;
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(std::min<Integer>(w, 4096), std::min<Integer>(h, 4096));
  // A stored picture nothing decodes draws the invalid-picture image.
  TRVStoredGraphic invalid("TInvalidPicture", "?");
  invalid.Draw(bmp->Canvas(), TRect{0, 0, bmp->Width(), bmp->Height()});
  return bmp;
}

// Named, not anonymous: the test build joins the pack's files into one unit.
namespace hvimport {

// The state of one import. It holds references to the importer, the target and the style sheet, so
// it must not outlive them. Blocks recurse through ImportChildren, passing down the paragraph
// style number that the next level builds on, and table cells re-enter the same walk with the cell
// as the item list.
class TRun {
public:
  TRun(const TplxImportHTMLViewer& AOwner, TRVDocument& ATarget, TRVStyle& AStyle)
      : Owner(AOwner), Target(ATarget), Style(AStyle) {}

  void Body(const THvNode& Body, TCustomRVData& Data) { ImportBlock(Body, Owner.BaseParaStyle, Data); }

  // Width and Height go in as the requested size and may come back changed by the handler. Callers
  // must expect a null result when the handler supplies nothing; they then leave the picture out.
  std::unique_ptr<TGraphic> Picture(const WideString& Source, Integer& Width, Integer& Height) const {
    std::unique_ptr<TGraphic> g;
    if (Owner.OnImageRequired)
      Owner.OnImageRequired(Source, g, Width, Height);
    else
      g = RVInvalidPictureCopy(Width, Height);
    return g;
  }

private:
  const TplxImportHTMLViewer& Owner;
  TRVDocument& Target;
  TRVStyle& Style;

  // Returns a copy, so callers can change it freely and it stays valid when the sheet grows. A
  // number outside the sheet gives the default paragraph.
  TParaInfo ParaOf(Integer No) const {
    if (No < 0 || No >= Style.ParaStyleCount()) return TParaInfo();
    return Style.ParaStyles[static_cast<size_t>(No)];
  }

  static TRVAlignment AlignOf(THvJustify J) {
    switch (J) {
      case hvjCentre: return rvaCenter;
      case hvjRight: return rvaRight;
      case hvjFull: return rvaJustify;
      default: return rvaLeft;
    }
  }

  // Starts from the parent's style, so indents add up through nesting: a parent indent of 40 with
  // a margin of 10 and padding of 5 gives 55. Vertical spacing is replaced by the block's own
  // instead of being added.
  Integer BlockParaStyle(const THvNode& Block, Integer Parent) {
    TParaInfo p = ParaOf(Parent);
    // A body's margins are page margins, which AppendDocument puts into the target's layout;
    // adding them here as well would count them twice.
    if (Block.Kind != hvnBody) {
      p.SpaceBefore = Block.Margin.Top;
      p.SpaceAfter = Block.Margin.Bottom;
      p.LeftIndent += Block.Margin.Left;
      p.RightIndent += Block.Margin.Right;
    }
    p.LeftIndent += Block.Padding.Left;
    p.RightIndent += Block.Padding.Right;
    switch (Block.BorderStyle) {
      case hvbsNone: p.Border.Style = rvbNone; break;
      case hvbsInset: p.Border.Style = rvbThickInside; break;
      case hvbsOutset: p.Border.Style = rvbThickOutside; break;
      case hvbsDouble: p.Border.Style = rvbDouble; break;
      default: p.Border.Style = rvbSingle; break;
    }
    // Just these two kinds set the alignment here; text gets its own from each section in
    // SectionParaStyle. A table block's background is left to ImportTable, which puts it on the
    // table itself.
    if (Block.Kind == hvnTableBlock || Block.Kind == hvnCaptionBlock) {
      p.Alignment = AlignOf(Block.Align);
    } else if (Block.BgColor != rvclNone) {
      const TRVColor c = PlainRGB(Block.BgColor);
      // White is stored as no background, which also drops a background colour inherited from the
      // parent's style.
      p.Background.Color = c == 0xFFFFFF ? rvclNone : c;
      p.Background.BorderOffsets.Top = p.SpaceBefore;
      p.Background.BorderOffsets.Bottom = p.SpaceAfter;
      // The offset is the indent less the page margin: an indent of 30 with a margin of 5 gives
      // 25. This reads the target's layout, so the margins must be set before the walk starts.
      // Without an indent the inherited offset stays.
      if (p.LeftIndent > 0) p.Background.BorderOffsets.Left = p.LeftIndent - Target.Layout.LeftMargin;
      if (p.RightIndent > 0) p.Background.BorderOffsets.Right = p.RightIndent - Target.Layout.RightMargin;
    }
    // Comes after the background offsets, which still need the real indents. Blocks nested inside
    // start again from zero.
    if (p.Alignment == rvaCenter) p.LeftIndent = p.RightIndent = 0;
    return Style.FindOrAddParaStyle(p);
  }

  // Narrows the block's style to one section. With 10 before and 8 after on the block, three
  // sections get 10 and 0, 0 and 0, then 0 and 8, so no block spacing opens up between them.
  Integer SectionParaStyle(const THvNode& Section, Integer Parent, bool IsFirst, bool IsLast) {
    TParaInfo p = ParaOf(Parent);
    p.Alignment = AlignOf(Section.Justify);
    if (IsFirst)
      p.SpaceAfter = 0;
    else if (IsLast)
      p.SpaceBefore = 0;
    else
      p.SpaceBefore = p.SpaceAfter = 0;
    // Centring makes the block's indents meaningless, as for centred blocks.
    if (p.Alignment == rvaCenter) p.LeftIndent = p.RightIndent = 0;
    return Style.FindOrAddParaStyle(p);
  }

  // The text styles of the fonts met so far: a page of many runs has a
  // handful of fonts, and a link's target does not change its style (only
  // whether it has one does).
  struct TKnownFont {
    THvFont Font;  // its link target dropped
    bool Link;
    Integer StyleNo;
  };
  std::vector<TKnownFont> KnownFonts;

  // Leaves the link out on purpose: FontTextStyle compares whether there is a link, not where it
  // leads.
  static bool SameLook(const THvFont& A, const THvFont& B) {
    return A.Size == B.Size && A.Color == B.Color && A.BackColor == B.BackColor && A.Style == B.Style &&
           A.Shift == B.Shift && A.Charset == B.Charset && A.Name == B.Name;
  }

  // Searches the fonts already met before asking the style sheet. The remembered numbers hold
  // because the walk finds or appends styles and removes none.
  Integer FontTextStyle(const THvFont& F) {
    const bool link = !F.Link.empty();
    for (const TKnownFont& k : KnownFonts)
      if (k.Link == link && SameLook(k.Font, F)) return k.StyleNo;
    const Integer no = NewFontTextStyle(F);
    // The cap keeps the linear search short on pages with a great many fonts. Later fonts still
    // get their style from the sheet, just without being remembered here.
    if (KnownFonts.size() < 64) {
      KnownFonts.push_back({F, link, no});
      KnownFonts.back().Font.Link.clear();
    }
    return no;
  }

  // Starts from the sheet's first text style, so whatever is not set below is inherited from it.
  Integer NewFontTextStyle(const THvFont& F) {
    TFontInfo t = Style.TextStyles.empty() ? TFontInfo() : Style.TextStyles[0];
    t.FontName = F.Name;
    t.Size = F.Size;
    t.Style = F.Style;
    t.Color = PlainRGB(F.Color);
    t.BackColor = PlainRGB(F.BackColor);
    t.Jump = !F.Link.empty();
    // The sign of the shift decides, not its size: 3 and 7 both give 20, and -3 gives -20.
    t.VShift = F.Shift < 0 ? -20 : F.Shift > 0 ? 20 : 0;
    t.Standard = true;
    return Style.FindOrAddTextStyle(t);
  }

  // Sends each child to the importer for its kind, in document order. Parent is the block that
  // holds the children, and a table reads its colour and width from it; it is null directly inside
  // a table cell.
  void ImportChildren(const std::vector<std::unique_ptr<THvNode>>& Children, Integer ParaStyle, const THvNode* Parent,
                      TCustomRVData& Data) {
    for (size_t i = 0; i < Children.size(); ++i) {
      const THvNode& c = *Children[i];
      switch (c.Kind) {
        case hvnBody:
        case hvnBlock:
        case hvnTableBlock:
        case hvnCaptionBlock:
        case hvnHRBlock: ImportBlock(c, ParaStyle, Data); break;
        case hvnTable: ImportTable(c, ParaStyle, Parent, Data); break;
        case hvnListItem: ImportListItem(c, ParaStyle, Data); break;
        // Here "last" goes before "first", as ImportSection takes them, while SectionParaStyle
        // takes them the other way round. Both are plain bools, so a swap would compile unnoticed.
        // The position counts among all the children, not among the sections alone.
        case hvnSection: ImportSection(c, ParaStyle, i + 1 == Children.size(), i == 0, Data); break;
        case hvnHorzLine: ImportHorzLine(c, Data); break;
      }
    }
  }

  void ImportBlock(const THvNode& Block, Integer Parent, TCustomRVData& Data) {
    const Integer style = BlockParaStyle(Block, Parent);
    ImportChildren(Block.Children, style, &Block, Data);
  }

  // Adds an item: the section's first starts its paragraph, the rest go on.
  static void Add(TCustomRVData& Data, TRVItemPtr Item, Integer ParaStyle, bool& Started) {
    // A paragraph number of -1 keeps the item in the paragraph already open.
    Data.AddItem(std::move(Item), Started ? -1 : ParaStyle);
    Started = true;
  }

  // Walks the text by position with three cursors, over fonts, images and controls, so each of
  // those lists must be sorted by Pos. A control or picture takes up one character of the text,
  // which is stepped over and not copied. Plain characters gather in a pending run that is written
  // out when the font changes, a picture comes or the text ends.
  void ImportSection(const THvNode& S, Integer Parent, bool IsLast, bool IsFirst, TCustomRVData& Data) {
    if (S.Text.empty()) return;
    const Integer para = SectionParaStyle(S, Parent, IsFirst, IsLast);
    // Set by the first item really added. A picture that is skipped leaves it false, so the next
    // item still opens the paragraph with its style.
    bool started = false;
    size_t fontAt = 0, imageAt = 0, controlAt = 0;
    const THvFont* font = S.Fonts.empty() ? nullptr : &S.Fonts[0].Font;
    THvFont fallback;
    if (!font) font = &fallback;
    WideString pending;
    const THvFont* pendingFont = font;
    auto flushRun = [&] {
      if (pending.empty()) return;
      WideString text = std::move(pending);
      // A moved-from string has no promised content, and the walk tests and appends to it again.
      pending.clear();
      // A run of this single character becomes an empty text item, so the paragraph exists
      // although it shows nothing.
      if (text == u"\x08") text.clear();
      // A link of one blank between words is no link worth keeping.
      if (text == u" " && !pendingFont->Link.empty()) return;
      auto item = TCustomRVItemInfo::NewText(WideString(), FontTextStyle(*pendingFont));
      item->Text = std::move(text);
      // The text style records merely that there is a link; the target itself travels in the
      // item's tag.
      if (!pendingFont->Link.empty()) item->Tag = pendingFont->Link;
      Add(Data, std::move(item), para, started);
    };
    // A run of characters of one font, up to the next font change, picture
    // or form control, goes on at once.
    const size_t length = S.Text.size();
    for (size_t i = 0; i < length;) {
      const Integer pos = static_cast<Integer>(i);
      while (fontAt + 1 < S.Fonts.size() && S.Fonts[fontAt + 1].Pos <= pos) ++fontAt;
      // The font in force is the last one whose Pos is not past this position: with fonts at 0 and
      // 5, position 4 uses the first and position 5 the second.
      const THvFont* here = S.Fonts.empty() ? &fallback : &S.Fonts[fontAt].Font;
      while (controlAt < S.Controls.size() && S.Controls[controlAt].Pos < pos) ++controlAt;
      while (imageAt < S.Images.size() && S.Images[imageAt].Pos < pos) ++imageAt;
      if (controlAt < S.Controls.size() && S.Controls[controlAt].Pos == pos) {
        // The control's bracketed text joins a run in progress and takes that run's font; it
        // brings its own font only when it opens a new run.
        if (pending.empty()) pendingFont = here;
        pending += u"[" + S.Controls[controlAt].Text + u"]";
        ++i;
        continue;
      }
      if (imageAt < S.Images.size() && S.Images[imageAt].Pos == pos) {
        // Text gathered so far must go in before the picture, or the two would change places.
        flushRun();
        ImportImage(S.Images[imageAt], here->Link, para, Data, started);
        ++i;
        continue;
      }
      // The run ends at the nearest coming event. With 12 characters, a picture at 5 and a font
      // change at 8, the runs are 0 to 5, 6 to 8 and 8 to 12. The cursors have already moved past
      // events at or before this position, so the end lies beyond i and the loop advances.
      size_t end = length;
      if (fontAt + 1 < S.Fonts.size()) end = std::min(end, static_cast<size_t>(S.Fonts[fontAt + 1].Pos));
      if (controlAt < S.Controls.size()) end = std::min(end, static_cast<size_t>(S.Controls[controlAt].Pos));
      if (imageAt < S.Images.size()) end = std::min(end, static_cast<size_t>(S.Images[imageAt].Pos));
      // A font change to an equal font does not split the run. The pointers are compared first to
      // spare the full comparison.
      if (!pending.empty() && here != pendingFont && !(*here == *pendingFont)) flushRun();
      if (pending.empty()) pendingFont = here;
      pending.append(S.Text, i, end - i);
      i = end;
    }
    flushRun();
  }

  void ImportImage(const THvImage& Image, const WideString& Link, Integer Para, TCustomRVData& Data, bool& Started) {
    if (Image.Source.empty()) return;
    // Local copies, since the handler may change the size while the image in the tree is constant.
    Integer w = Image.Width, h = Image.Height;
    std::unique_ptr<TGraphic> g = Picture(Image.Source, w, h);
    if (!g) return;
    // A picture inside a link keeps the link: a hot picture with the target.
    auto item = std::make_unique<TCustomRVItemInfo>(Link.empty() ? rvkPicture : rvkHotPicture);
    item->Graphic = std::move(g);
    item->FileName = UTF8Encode(Image.Source);
    item->Alt = Image.Alt;
    item->Tag = Link;
    item->VAlign = Image.Middle ? rvvaAbsMiddle : rvvaBaseline;
    // A size that is still not positive is not written, so the item keeps its own default.
    if (w > 0) item->ImageWidth = w;
    if (h > 0) item->ImageHeight = h;
    Add(Data, std::move(item), Para, Started);
  }

  void ImportHorzLine(const THvNode& Line, TCustomRVData& Data) {
    // Shading wins over thickness; an unshaded line of thickness 1 is a plain line, another
    // thickness a rectangle. The thickness is then held to 1 to 255 to fit a byte, so 300 becomes
    // 255.
    const TRVBreakStyle style = Line.Shaded ? rvbs3d : Line.Thickness == 1 ? rvbsLine : rvbsRectangle;
    Data.AddBreak(static_cast<Byte>(std::clamp<Integer>(Line.Thickness, 1, 255)), style, PlainRGB(Line.LineColor));
  }

  // Works in fixed steps: size the grid, fill the cells, give empty ones an item, merge the spans,
  // set the width, and hand the finished table over. Para is the style of the paragraph the table
  // stands in.
  void ImportTable(const THvNode& Node, Integer Para, const THvNode* ParentBlock, TCustomRVData& Data) {
    if (!Node.Table) return;
    const THvTable& ht = *Node.Table;
    // The grid: rows as the HTML's (at least one), all as long as the
    // longest, grown to hold every span.
    Integer rows = std::max<Integer>(1, static_cast<Integer>(ht.Rows.size())), cols = 1;
    for (const auto& row : ht.Rows) cols = std::max<Integer>(cols, static_cast<Integer>(row.size()));
    for (size_t r = 0; r < ht.Rows.size(); ++r)
      for (size_t c = 0; c < ht.Rows[r].size(); ++c) {
        const THvCell& cell = ht.Rows[r][c];
        if (!cell.Present) continue;
        const Integer cs = std::max<Integer>(1, cell.ColSpan), rs = std::max<Integer>(1, cell.RowSpan);
        // A cell in row 1, counted from 0, with a row span of 3 reaches down to row 3 and so needs
        // 4 rows, even where the HTML has fewer.
        rows = std::max<Integer>(rows, static_cast<Integer>(r) + rs);
        cols = std::max<Integer>(cols, static_cast<Integer>(c) + cs);
      }
    // Outside input: a grid beyond any sensible page is cut, not allocated.
    cols = std::min<Integer>(cols, 1000);
    // Keeps the grid at no more than 100000 cells: 1000 columns allow 100 rows, 3 columns allow
    // 33333.
    rows = std::min<Integer>(rows, std::max<Integer>(1, 100000 / cols));
    auto t = std::make_unique<TRVTableItemInfo>(rows, cols);
    t->Color = rvclNone;
    // The table's own colour comes first, then that of the block directly around it, which
    // BlockParaStyle does not use for table blocks.
    if (ht.BgColor != rvclNone)
      t->Color = PlainRGB(ht.BgColor);
    else if (ParentBlock && ParentBlock->BgColor != rvclNone)
      t->Color = PlainRGB(ParentBlock->BgColor);
    t->BorderWidth = ht.BorderWidth;
    t->CellBorderWidth = ht.BorderWidth;
    t->CellHSpacing = ht.CellSpacingH;
    t->CellVSpacing = ht.CellSpacingV;
    t->BorderHSpacing = t->BorderVSpacing = ht.BorderSpacing;
    t->CellPadding = ht.CellPadding;
    if (ht.DarkColor != rvclNone || ht.LightColor != rvclNone) {
      // Equal colours draw a flat border in that colour, others a raised one.
      t->BorderColor = t->CellBorderColor = PlainRGB(ht.DarkColor);
      t->BorderLightColor = t->CellBorderLightColor = PlainRGB(ht.LightColor);
    }
    // The bounds are checked against the grid as well as the HTML rows, since the grid may have
    // been cut above.
    for (size_t r = 0; r < ht.Rows.size() && static_cast<Integer>(r) < rows; ++r)
      for (size_t c = 0; c < ht.Rows[r].size() && static_cast<Integer>(c) < cols; ++c)
        ImportTableCell(ht.Rows[r][c], *t->Cells(static_cast<Integer>(r), static_cast<Integer>(c)));
    for (Integer r = 0; r < rows; ++r)
      for (Integer c = 0; c < cols; ++c) {
        TRVTableCellData* cell = t->Cells(r, c);
        // Covers places with no HTML cell as well as cells whose content produced no items, so
        // each cell of the grid holds at least an empty text.
        if (cell && cell->ItemCount() == 0) cell->AddNLW(WideString(), 0, 0);
      }
    for (size_t r = 0; r < ht.Rows.size(); ++r)
      for (size_t c = 0; c < ht.Rows[r].size(); ++c) {
        const THvCell& cell = ht.Rows[r][c];
        if (!cell.Present) continue;
        const Integer cs = std::max<Integer>(1, cell.ColSpan), rs = std::max<Integer>(1, cell.RowSpan);
        if (cs == 1 && rs == 1) continue;
        const Integer r0 = static_cast<Integer>(r), c0 = static_cast<Integer>(c);
        try {
          // Spans are clipped to the grid: where it was cut at 1000 columns, a span of 5 starting
          // at column 998 merges 2.
          t->MergeCells(r0, c0, std::min(cs, cols - c0), std::min(rs, rows - r0));
        } catch (const ERichViewError&) {
          // Spans that cross each other: the later one is left out.
        }
      }
    if (ParentBlock && ParentBlock->Kind == hvnTableBlock && ParentBlock->Width.Given) {
      const THvLength& w = ParentBlock->Width;
      if (w.Percent) {
        // Percentages arrive in tenths and are stored as negative whole numbers: 505 rounds to 51
        // and is kept as -51. A full 100 percent is stored as 0, not as -100.
        const Integer pct = static_cast<Integer>(std::lround(w.Value / 10.0));
        t->BestWidth = pct == 100 ? 0 : -pct;
      } else {
        t->BestWidth = w.Value;
      }
    }
    Data.AddTable(std::move(t), Para);
  }

  // Fills one cell and then walks its blocks into it. An absent cell is left cleared, for
  // ImportTable to give it an empty text.
  void ImportTableCell(const THvCell& H, TRVTableCellData& Cell) {
    Cell.Clear();
    if (!H.Present) return;
    if (!H.BackgroundImage.empty()) {
      // Zeros mean that no size is asked for.
      Integer w = 0, h = 0;
      if (auto g = Picture(H.BackgroundImage, w, h)) {
        Cell.BackgroundImage = std::move(g);
        Cell.BackgroundStyle = rvbsTiled;
      }
    }
    Cell.BestHeight = H.Height;
    // The border flags come in the order left, top, right, bottom.
    Cell.VisibleBorders = static_cast<Byte>((H.Border[0] ? rvsideLeft : 0) | (H.Border[1] ? rvsideTop : 0) |
                                            (H.Border[2] ? rvsideRight : 0) | (H.Border[3] ? rvsideBottom : 0));
    if (H.BgColor != rvclNone) Cell.Color = PlainRGB(H.BgColor);
    switch (H.VAlign) {
      case hvVAlignTop: Cell.VAlign = rvcTop; break;
      case hvVAlignMiddle: Cell.VAlign = rvcMiddle; break;
      case hvVAlignBottom: Cell.VAlign = rvcBottom; break;
      default: break;
    }
    // Again tenths of a percent, negative in the table, but cut to whole numbers here and not
    // rounded: 505 gives -50.
    if (H.Width.Given) Cell.BestWidth = H.Width.Percent ? -(H.Width.Value / 10) : H.Width.Value;
    Cell.BorderColor = PlainRGB(H.BorderColor);
    Cell.BorderLightColor = PlainRGB(H.BorderLightColor);
    // Cell content starts from paragraph style 0, so indents and alignment of the blocks around
    // the table do not reach into its cells.
    ImportChildren(H.Blocks, 0, nullptr, Cell);
  }

  // Builds a list style of one level. Nesting shows in the item's own indent and not in deeper
  // levels: an indent of 40 puts the marker at 40 and the text at 60. Equal items share a style
  // through the search in the sheet.
  Integer ListStyleOfItem(const THvNode& Item) {
    TRVListLevel l;
    l.FontSize = Item.ItemFont.Size;
    l.FontColor = PlainRGB(Item.ItemFont.Color);
    l.MarkerIndent = Item.Indent;
    l.FirstIndent = 0;
    l.LeftIndent = Item.Indent + 20;
    // Holds for letters, Roman numerals and the default case; the bullets and decimal numbers
    // below replace it with a font of their own.
    l.FontName = Item.ItemFont.Name;
    l.StartFrom = 1;
    switch (Item.Bullet) {
      case hvlCircle:
        l.ListType = rvlstBullet;
        l.FormatString = u"o";
        l.FontName = u"Courier New";
        break;
      case hvlDecimal:
        l.ListType = rvlstDecimal;
        l.FormatString = u"%0:s.";
        l.FontName = u"Arial";
        l.StartFrom = Item.StartNumber;
        break;
      case hvlDisc:
        l.ListType = rvlstBullet;
        l.FormatString = u"\u00B7";
        l.FontName = u"Symbol";
        break;
      case hvlSquare:
        l.ListType = rvlstBullet;
        l.FormatString = u"\u00A7";
        l.FontName = u"Symbol";
        break;
      case hvlLowerAlpha:
        l.ListType = rvlstLowerAlpha;
        l.FormatString = u"%0:s.";
        break;
      case hvlUpperAlpha:
        l.ListType = rvlstUpperAlpha;
        l.FormatString = u"%0:s.";
        break;
      case hvlLowerRoman:
        l.ListType = rvlstLowerRoman;
        l.FormatString = u"%0:s.";
        break;
      case hvlUpperRoman:
        l.ListType = rvlstUpperRoman;
        l.FormatString = u"%0:s.";
        break;
      default:
        l.ListType = rvlstBullet;
        l.FormatString = WideString();
        break;
    }
    TRVListInfo info;
    info.Levels.push_back(l);
    return Style.FindOrAddListStyle(info);
  }

  // The content goes in first, because the marker needs the paragraph number of the item it will
  // stand before, and because an item without content gets no marker.
  void ImportListItem(const THvNode& Item, Integer Para, TCustomRVData& Data) {
    const Integer list = ListStyleOfItem(Item);
    const Integer before = Data.ItemCount();
    ImportBlock(Item, Para, Data);
    // The count is checked first, as there may be no item at this index. Content that begins with
    // a table gets no marker either.
    if (Data.ItemCount() == before || Data.GetItemKind(before) == rvkTable) return;
    auto marker = std::make_unique<TCustomRVItemInfo>(rvkListMarker);
    marker->ListNo = list;
    marker->ListLevel = 0;
    marker->StartFrom = Item.StartNumber;
    // Only a list's first item restarts the numbering; the rest count on.
    marker->UseStartFrom = Item.FirstOfList;
    // The marker takes over as the start of the paragraph. With before at 4, the marker lands at 4
    // and the old first item moves to 5, where it must stop starting a paragraph or the marker
    // would stand on a line alone.
    marker->ParaNo = Data.GetItemPara(before);
    Data.InsertItem(before, std::move(marker));
    Data.GetItem(before + 1).ParaStart = false;
  }
};

}  // namespace hvimport

// A style sheet passed in wins over the view's own. Without a viewer, a view or a style, the
// target stays untouched.
void TplxImportHTMLViewer::Import(THTMLViewer* Viewer, TCustomRichView* RichView, TRVStyle* Style) {
  if (!Viewer || !RichView) return;
  TRVStyle* style = Style ? Style : RichView->Style();
  if (!style) return;
  ImportDocument(Viewer->Document(), RichView->Document(), *style);
}

// Replaces the target's content. The background is reset first because AppendDocument sets one
// only where the page brings it, and an old picture would otherwise remain.
void TplxImportHTMLViewer::ImportDocument(const THvDocument& Source, TRVDocument& Target, TRVStyle& Style) {
  Target.BackgroundStyle = bsNoBitmap;
  Target.BackgroundBitmap.reset();
  Target.RVData.Clear();
  Target.Color = -2147483643;  // the system window colour
  AppendDocument(Source, Target, Style, true, true);
}

// Adds the bodies after whatever the target already holds. The two flags let a caller add content
// without changing the page settings of a document in use.
void TplxImportHTMLViewer::AppendDocument(const THvDocument& Source, TRVDocument& Target, TRVStyle& Style,
                                          bool TakeBackground, bool TakeMargins) {
  hvimport::TRun run(*this, Target, Style);
  if (TakeBackground) {
    if (Source.BgColor > 0 && Source.BgColor != rvclNone) Target.Color = PlainRGB(Source.BgColor);
    if (!Source.BackgroundImage.empty()) {
      Integer w = 0, h = 0;
      // The placement changes only together with a picture that was really obtained.
      if (auto g = run.Picture(Source.BackgroundImage, w, h)) {
        Target.BackgroundStyle = Source.BackgroundPlacement == hvBackgroundCentred    ? bsCentered
                                 : Source.BackgroundPlacement == hvBackgroundStretched ? bsStretched
                                                                                        : bsTiled;
        Target.BackgroundBitmap = std::move(g);
      }
    }
  }
  for (const auto& block : Source.Blocks) {
    if (block->Kind != hvnBody) continue;
    // Must come before the body is walked, since BlockParaStyle subtracts these margins from the
    // background offsets.
    if (TakeMargins) {
      Target.Layout.LeftMargin = block->Margin.Left;
      Target.Layout.RightMargin = block->Margin.Right;
      Target.Layout.TopMargin = block->Margin.Top;
      Target.Layout.BottomMargin = block->Margin.Bottom;
    }
    run.Body(*block, Target.RVData);
  }
  // Left until the last body is in: list markers are placed by item index during the walk, so the
  // items must not be regrouped before then.
  Target.RVData.Normalize();
}
