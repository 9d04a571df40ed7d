// The RTF writer. Lengths are in twips (a pixel of this program is 15 twips,
// at 96 pixels per inch), font sizes in half points, colours through the
// colour table of the written file.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Graphics.h"

// Named, not anonymous: the test build joins the pack's files into one unit.
namespace rvrtfwrite {

constexpr Integer kTwipsPerPixel = 15;

void AppendInt(AnsiString& Out, const char* Word, long long Value) {
  Out += Word;
  Out += std::to_string(Value);
}

// One writer serves one WriteData call: it borrows the owner and the style sheet by reference, and
// its font and colour lists grow while the body is written. Control runs from Run to WriteList,
// which sends paragraphs to ParaProps, items to WriteItem and tables to WriteTable. WriteTable and
// WriteFlatTable call WriteList again for the contents of each cell.
class TWriter {
public:
  TWriter(const TRtfDocumentWriter& AOwner, const TRVStyle& AStyle) : Owner(AOwner), Style(AStyle) {}

  AnsiString Run(const TCustomRVData& Data, TRVColor Background) {
    // Arial has to be registered before the body is written, so that it takes index 0, the font
    // that \deff0 in the header names.
    CollectTables(Data);
    if (Background != rvclNone && Background >= 0) ColorIndex(Background);
    AnsiString body;
    WriteList(Data, body, false);
    AnsiString out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (size_t i = 0; i < Fonts.size(); ++i) {
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
      WriteText(Fonts[i], out);
      out += ";}";
    }
    out += "}{\\colortbl;";
    for (TRVColor c : Colors) {
      // The low byte of a colour is red and the third is blue: 0x0000FF gives
      // \red255\green0\blue0.
      AppendInt(out, "\\red", c & 0xFF);
      AppendInt(out, "\\green", (c >> 8) & 0xFF);
      AppendInt(out, "\\blue", (c >> 16) & 0xFF);
      out += ';';
    }
    out += "}\n";
    // The page background is a shape property, not a colour table index: it takes the colour as
    // one decimal number, so white is written as 16777215.
    if (Background != rvclNone && Background >= 0) {
      out += "{\\*\\background{\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv " +
             std::to_string(Background & 0xFFFFFF) + "}}}}}\n";
    }
    out += body;
    out += "}\n";
    return out;
  }

private:
  const TRtfDocumentWriter& Owner;
  const TRVStyle& Style;
  std::vector<WideString> Fonts;
  std::vector<TRVColor> Colors;

  // Fonts and colours are numbered as they are first met; the tables are
  // written in front of the body once it is done.
  Integer FontIndex(const WideString& Name) {
    // Entries are only appended, never sorted or removed, because the body already holds the
    // indexes handed out earlier.
    auto it = std::find(Fonts.begin(), Fonts.end(), Name);
    if (it != Fonts.end()) return static_cast<Integer>(it - Fonts.begin());
    Fonts.push_back(Name);
    return static_cast<Integer>(Fonts.size()) - 1;
  }
  // 1-based: index 0 of the table is the automatic colour.
  Integer ColorIndex(TRVColor Color) {
    // The mask would turn a negative colour into an arbitrary RGB value, so callers test with
    // RealColor first. The first colour stored gets 1, and asking for it again gives 1 too.
    Color &= 0xFFFFFF;
    auto it = std::find(Colors.begin(), Colors.end(), Color);
    if (it != Colors.end()) return static_cast<Integer>(it - Colors.begin()) + 1;
    Colors.push_back(Color);
    return static_cast<Integer>(Colors.size());
  }
  // Zero is black and counts as a real colour. For rvclNone and negative values the callers leave
  // out the colour word altogether, so the reader's default applies.
  static bool RealColor(TRVColor Color) { return Color != rvclNone && Color >= 0; }

  void CollectTables(const TCustomRVData&) { FontIndex(u"Arial"); }

  // Text with RTF's escapes: the three special characters, \tab, 8-bit
  // characters of code page 1252 as \'hh, all others as \uN with "?" for
  // readers without Unicode.
  static void WriteText(const WideString& Text, AnsiString& Out) {
    for (char16_t ch : Text) {
      if (ch == u'\\' || ch == u'{' || ch == u'}') {
        Out += '\\';
        Out += static_cast<char>(ch);
      } else if (ch == u'\t') {
        Out += "\\tab ";
      } else if (ch >= 0x20 && ch < 0x7F) {
        Out += static_cast<char>(ch);
      } else {
        AnsiString b = ch >= 0x80 ? WideToSystemAnsi(WideString(1, ch)) : AnsiString();
        if (b.size() == 1 && b[0] != '?' && SystemAnsiToWide(b) == WideString(1, ch)) {
          static const char* kHex = "0123456789abcdef";
          const auto v = static_cast<unsigned char>(b[0]);
          Out += "\\'";
          Out += kHex[v >> 4];
          Out += kHex[v & 15];
        } else {
          AppendInt(Out, "\\u", static_cast<short>(ch));
          Out += '?';
        }
      }
    }
  }
  // The 8-bit counterpart of WriteText: bytes outside printable ASCII go out as \'hh without any
  // conversion, and the reader interprets them by the code page of the header.
  static void WriteAnsiText(const AnsiString& Text, AnsiString& Out) {
    for (char c : Text) {
      const auto v = static_cast<unsigned char>(c);
      if (c == '\\' || c == '{' || c == '}') {
        Out += '\\';
        Out += c;
      } else if (c == '\t') {
        Out += "\\tab ";
      } else if (v >= 0x20 && v < 0x7F) {
        Out += c;
      } else {
        static const char* kHex = "0123456789abcdef";
        Out += "\\'";
        Out += kHex[v >> 4];
        Out += kHex[v & 15];
      }
    }
  }

  void CharProps(Integer StyleNo, AnsiString& Out) {
    // A style number out of range falls back to style 0. An empty sheet is caught on the next
    // line, before the index is used, and then no formatting is written at all.
    if (StyleNo < 0 || StyleNo >= Style.TextStyleCount()) StyleNo = 0;
    if (Style.TextStyles.empty()) return;
    const TFontInfo& f = Style.TextStyles[static_cast<size_t>(StyleNo)];
    // \plain resets the character formatting, so only the properties that are switched on need
    // writing below; without it, bold from an earlier ungrouped run would carry on.
    Out += "\\plain";
    AppendInt(Out, "\\f", FontIndex(f.FontName));
    AppendInt(Out, "\\fs", static_cast<long long>(f.Size) * 2);
    if (RealColor(f.Color)) AppendInt(Out, "\\cf", ColorIndex(f.Color));
    if (RealColor(f.BackColor)) AppendInt(Out, "\\highlight", ColorIndex(f.BackColor));
    if (f.Style.Contains(fsBold)) Out += "\\b";
    if (f.Style.Contains(fsItalic)) Out += "\\i";
    if (f.Style.Contains(fsUnderline)) Out += "\\ul";
    if (f.Style.Contains(fsStrikeOut)) Out += "\\strike";
    if (f.VShift > 0) Out += "\\super";
    if (f.VShift < 0) Out += "\\sub";
    // The space ends the last control word and is swallowed by the reader. Without it, \b followed
    // by the text "old" would read as the unknown word \bold.
    Out += ' ';
  }

  void ParaProps(Integer ParaNo, bool InTable, AnsiString& Out) {
    // \pard drops the properties of the previous paragraph, including its tab stops and \intbl,
    // which is why \intbl is repeated for each paragraph in a cell.
    Out += "\\pard";
    if (InTable) Out += "\\intbl";
    if (ParaNo < 0 || ParaNo >= Style.ParaStyleCount()) ParaNo = 0;
    if (Style.ParaStyles.empty()) return;
    const TParaInfo& p = Style.ParaStyles[static_cast<size_t>(ParaNo)];
    static const char* kAlign[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
    // An alignment beyond rvaJustify is written as left, which keeps the index within the four
    // entries.
    Out += kAlign[p.Alignment <= rvaJustify ? p.Alignment : 0];
    AppendInt(Out, "\\fi", static_cast<long long>(p.FirstIndent) * kTwipsPerPixel);
    AppendInt(Out, "\\li", static_cast<long long>(p.LeftIndent) * kTwipsPerPixel);
    AppendInt(Out, "\\ri", static_cast<long long>(p.RightIndent) * kTwipsPerPixel);
    AppendInt(Out, "\\sb", static_cast<long long>(p.SpaceBefore) * kTwipsPerPixel);
    AppendInt(Out, "\\sa", static_cast<long long>(p.SpaceAfter) * kTwipsPerPixel);
    // With \slmult1 the value is a multiple of single spacing, where 240 is one line: 150 percent
    // gives \sl360. 100 percent is what \pard already restored, so nothing is written. The other
    // spacing types are pixel lengths, written in twips with \slmult0.
    if (p.LineSpacingType == rvlsPercent) {
      if (p.LineSpacing != 100) {
        AppendInt(Out, "\\sl", static_cast<long long>(p.LineSpacing) * 240 / 100);
        Out += "\\slmult1";
      }
    } else {
      AppendInt(Out, "\\sl", static_cast<long long>(p.LineSpacing) * kTwipsPerPixel);
      Out += "\\slmult0";
    }
    if (p.RightToLeft) Out += "\\rtlpar";
    for (const auto& t : p.Tabs) {
      // The kind of a stop has to stand before its \tx, as it applies to the next position only. A
      // left stop has no kind word: one at 100 pixels is just \tx1500.
      if (t.Align == rvtaRight) Out += "\\tqr";
      if (t.Align == rvtaCenter) Out += "\\tqc";
      AppendInt(Out, "\\tx", static_cast<long long>(t.Position) * kTwipsPerPixel);
    }
    if (RealColor(p.Background.Color)) AppendInt(Out, "\\cbpat", ColorIndex(p.Background.Color));
    Out += ' ';
  }

  void WritePicture(const TCustomRVItemInfo& Item, AnsiString& Out) {
    // A handler that reports the picture as handled replaces the whole output, even with an empty
    // group, which leaves the picture out. If it does not, its group is dropped and the standard
    // form follows.
    if (Owner.OnWritePicture) {
      AnsiString group;
      bool handled = false;
      Owner.OnWritePicture(Item, group, handled);
      if (handled) {
        Out += group;
        return;
      }
    }
    if (!Item.Graphic || Item.Graphic->Empty()) return;
    const AnsiString cls = RVGraphicClassName(*Item.Graphic);
    AnsiString bytes;
    const char* blip = "\\pngblip";
    if (AnsiSameText(cls, "TJPEGImage")) {
      bytes = RVGraphicBytes(*Item.Graphic);
      blip = "\\jpegblip";
    } else if (AnsiSameText(cls, "TPngImage")) {
      bytes = RVGraphicBytes(*Item.Graphic);
    } else if (AnsiSameText(cls, "TMetafile")) {
      // Metafiles are never drawn here: their bytes go out as they came.
      bytes = RVGraphicBytes(*Item.Graphic);
      // An enhanced metafile starts with a header record of type 1, stored as the little-endian
      // bytes 1, 0, 0, 0. Metafile bytes with another start, or shorter than four, are labelled as
      // a Windows metafile.
      blip = bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 ? "\\emfblip"
                                                                                                 : "\\wmetafile8";
    } else {
      // Graphics of any other class are converted to PNG, which matches the \pngblip set as the
      // default above.
      try {
        TPngImage png;
        png.Assign(Item.Graphic.get());
        TMemoryStream s;
        png.SaveToStream(s);
        bytes.assign(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
      } catch (const Exception&) {
        return;  // a picture nothing here can convert is left out
      }
    }
    Integer w = 0, h = 0;
    // A graphic that cannot tell its size is still written; the dimension that failed stays 0.
    try {
      w = Item.Graphic->Width();
      h = Item.Graphic->Height();
    } catch (const Exception&) {
    }
    Out += "{\\pict";
    Out += blip;
    AppendInt(Out, "\\picw", w);
    AppendInt(Out, "\\pich", h);
    // The goal size is the display size and is written only where the item sets one; an image
    // width of 100 gives \picwgoal1500.
    if (Item.ImageWidth > 0) AppendInt(Out, "\\picwgoal", static_cast<long long>(Item.ImageWidth) * kTwipsPerPixel);
    if (Item.ImageHeight > 0) AppendInt(Out, "\\pichgoal", static_cast<long long>(Item.ImageHeight) * kTwipsPerPixel);
    // The line break also ends the last control word. Hex digits directly after \pichgoal1500
    // would be read as part of its number.
    Out += '\n';
    static const char* kHex = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto v = static_cast<unsigned char>(bytes[i]);
      Out += kHex[v >> 4];
      Out += kHex[v & 15];
      // Lines break after 64 bytes, that is 128 hex digits; readers ignore the breaks inside
      // picture data.
      if (i % 64 == 63) Out += '\n';
    }
    Out += "}";
  }

  void WriteItem(const TCustomRVItemInfo& Item, AnsiString& Out) {
    // The bookmark opens and closes before the item is written, so it marks a position and
    // encloses no text.
    if (Item.Checkpoint && !Item.Checkpoint->Name.empty()) {
      Out += "{\\*\\bkmkstart ";
      WriteText(Item.Checkpoint->Name, Out);
      Out += "}{\\*\\bkmkend ";
      WriteText(Item.Checkpoint->Name, Out);
      Out += '}';
    }
    switch (Item.Kind) {
      case rvkText: {
        const bool jump = Item.StyleNo >= 0 && Item.StyleNo < Style.TextStyleCount() &&
                          Style.TextStyles[static_cast<size_t>(Item.StyleNo)].Jump;
        // An empty run is written without a group: its formatting stays in
        // force for the empty paragraph or line that readers make of it.
        const bool empty = Item.Unicode ? Item.Text.empty() : Item.AnsiText.empty();
        // An empty link does not take this path: it still needs its field, or the target would be
        // lost.
        if (empty && !jump) {
          CharProps(Item.StyleNo, Out);
          break;
        }
        // The braces confine the run's formatting, so it ends with the run and cannot reach the
        // next item.
        AnsiString run = "{";
        CharProps(Item.StyleNo, run);
        if (Item.Unicode)
          WriteText(Item.Text, run);
        else
          WriteAnsiText(Item.AnsiText, run);
        run += '}';
        if (jump) {
          // The tag is the default target. The item handler runs second and receives whatever the
          // first handler left in target, so it has the last word.
          WideString target = Item.Tag;
          if (Owner.OnWriteHyperlink) Owner.OnWriteHyperlink(Item.Tag, target);
          if (Owner.OnWriteItemHyperlink) Owner.OnWriteItemHyperlink(Item, target);
          // A quote would end the field's argument: written as its URL escape.
          WideString quoted;
          for (char16_t c : target) {
            if (c == u'"')
              quoted += u"%22";
            else
              quoted += c;
          }
          Out += "{\\field{\\*\\fldinst{HYPERLINK \"";
          // Escaping for RTF comes after the quotes are replaced, so backslashes and braces in a
          // target are covered as well; a"b arrives here as a%22b.
          WriteText(quoted, Out);
          Out += "\"}}{\\fldrslt" + run + "}}";
        } else {
          Out += run;
        }
        break;
      }
      case rvkPicture:
      case rvkHotPicture: WritePicture(Item, Out); break;
      case rvkListMarker: {
        if (Item.ListNo >= 0 && Item.ListNo < Style.ListStyleCount()) {
          const TRVListInfo& l = Style.ListStyles[static_cast<size_t>(Item.ListNo)];
          // A marker whose list or level number is out of range writes nothing, and the paragraph
          // goes on without marker text.
          if (Item.ListLevel >= 0 && Item.ListLevel < static_cast<Integer>(l.Levels.size())) {
            Out += "{\\listtext ";
            WriteText(RVListMarkerText(l.Levels[static_cast<size_t>(Item.ListLevel)],
                                       Item.UseStartFrom ? Item.StartFrom : 1),
                      Out);
            Out += "\\tab}";
          }
        }
        break;
      }
      case rvkBullet:
      case rvkHotspot:
      case rvkControl:
        // These kinds have no RTF form of their own here; without a handler they leave no trace in
        // the output.
        if (Owner.OnWriteItem) {
          AnsiString rtf;
          Owner.OnWriteItem(Item, rtf);
          Out += rtf;
        }
        break;
      // WriteList deals with both kinds itself and does not pass them on.
      case rvkBreak:
      case rvkTable: break;
    }
  }

  // The paragraphs of a list. In a cell the last paragraph ends with \cell
  // instead of \par; a table inside a cell has no RTF form this writer
  // gives, so its cells' paragraphs are written in order.
  void WriteList(const TCustomRVData& Data, AnsiString& Out, bool InTable) {
    const Integer n = Data.ItemCount();
    for (Integer i = 0; i < n; ++i) {
      const TCustomRVItemInfo& item = Data.GetItem(i);
      if (item.Kind == rvkTable && item.Table) {
        // Any item before the table still has an open paragraph or is itself a table; the \par
        // closes the one and separates the other.
        if (i > 0) Out += "\\par\n";
        if (InTable)
          WriteFlatTable(*item.Table, Out);
        else
          WriteTable(*item.Table, Out);
        continue;
      }
      if (item.ParaStart) {
        // \par is written when the next paragraph starts, not when the previous one ends, so that
        // items which continue a paragraph can simply be appended. WriteTable closes its last row
        // itself, so nothing is left open after it.
        if (i > 0 && Data.GetItem(i - 1).Kind != rvkTable) Out += "\\par\n";
        ParaProps(item.ParaNo, InTable, Out);
        if (item.PageBreakBefore) Out += "\\page ";
      } else if (item.LineStart) {
        Out += "\\line ";
      }
      if (item.Kind == rvkBreak) {
        // The rule is the bottom border of the paragraph, one pixel (15 twips) wide. It is a
        // paragraph property, so it has to follow the \pard that ParaProps wrote, which would
        // otherwise reset it.
        Out += "\\brdrb\\brdrs\\brdrw15 ";
        continue;
      }
      WriteItem(item, Out);
    }
    if (n > 0 && Data.GetItem(n - 1).Kind != rvkTable) Out += InTable ? "" : "\\par\n";
  }

  // Goes through the cells row by row and skips places without a cell. \par goes between cells
  // only, so four cells get three. Passing true keeps the paragraphs inside the outer cell and
  // makes deeper tables come back here as well.
  void WriteFlatTable(const TRVTableItemInfo& Table, AnsiString& Out) {
    bool first = true;
    for (Integer r = 0; r < Table.RowCount(); ++r)
      for (Integer c = 0; c < Table.ColCount(); ++c)
        if (TRVTableCellData* cell = Table.Cells(r, c)) {
          if (!first) Out += "\\par\n";
          first = false;
          WriteList(*cell, Out, true);
        }
  }

  // Writes one side of a cell; Side is the control word that selects it, and the words after it
  // apply to that side. A width of 0 or less counts as hidden, and a width of 1 gives \brdrw15.
  void Border(const char* Side, bool Visible, TRVColor Color, Integer Width, AnsiString& Out) {
    Out += Side;
    if (!Visible || Width <= 0) {
      // The colour goes with a hidden side too, so that it survives.
      Out += "\\brdrnone";
      if (RealColor(Color)) AppendInt(Out, "\\brdrcf", ColorIndex(Color));
      return;
    }
    Out += "\\brdrs";
    AppendInt(Out, "\\brdrw", static_cast<long long>(Width) * kTwipsPerPixel);
    if (RealColor(Color)) AppendInt(Out, "\\brdrcf", ColorIndex(Color));
  }

  void WriteTable(const TRVTableItemInfo& Table, AnsiString& Out) {
    const Integer rows = Table.RowCount(), cols = Table.ColCount();
    // The cell that covers each grid place: merged-away places name theirs.
    std::vector<std::pair<Integer, Integer>> owner(static_cast<size_t>(rows) * static_cast<size_t>(cols), {-1, -1});
    // A 2 by 2 cell at (0, 0) enters {0, 0} in all four places it covers. Spans that reach past
    // the grid are cut at its edge, and a place no cell covers keeps {-1, -1}.
    for (Integer r = 0; r < rows; ++r)
      for (Integer c = 0; c < cols; ++c)
        if (TRVTableCellData* cell = Table.Cells(r, c))
          for (Integer rr = r; rr < std::min(rows, r + cell->RowSpan); ++rr)
            for (Integer cc = c; cc < std::min(cols, c + cell->ColSpan); ++cc)
              owner[static_cast<size_t>(rr) * cols + cc] = {r, c};
    for (Integer r = 0; r < rows; ++r) {
      // A row is first defined, with one \cellx for each column, and then filled, with one \cell
      // for each column. The two counts have to agree, so both loops run over all grid columns,
      // merged places included.
      Out += "\\trowd";
      AppendInt(Out, "\\trgaph", static_cast<long long>(Table.CellPadding) * kTwipsPerPixel);
      long long x = 0;
      for (Integer c = 0; c < cols; ++c) {
        auto [orow, ocol] = owner[static_cast<size_t>(r) * cols + c];
        TRVTableCellData* cell = orow >= 0 ? Table.Cells(orow, ocol) : nullptr;
        // The place in the cell's first row or column opens the merge, and the others continue it.
        // For a cell spanning rows 0 and 1, row 0 gets \clvmgf and row 1 \clvmrg.
        if (cell && cell->RowSpan > 1) Out += orow == r ? "\\clvmgf" : "\\clvmrg";
        if (cell && cell->ColSpan > 1) Out += ocol == c ? "\\clmgf" : "\\clmrg";
        const bool top = cell && orow == r && ocol == c;
        if (cell) {
          static const char* kVAlign[] = {"\\clvertalt", "\\clvertalc", "\\clvertalb", ""};
          Out += kVAlign[cell->VAlign <= rvcVDefault ? cell->VAlign : 3];
          // A border colour set on the cell wins over the one of the table.
          const TRVColor bc = RealColor(cell->BorderColor) ? cell->BorderColor : Table.CellBorderColor;
          Border("\\clbrdrt", cell->VisibleBorders & rvsideTop, bc, Table.CellBorderWidth, Out);
          Border("\\clbrdrl", cell->VisibleBorders & rvsideLeft, bc, Table.CellBorderWidth, Out);
          Border("\\clbrdrb", cell->VisibleBorders & rvsideBottom, bc, Table.CellBorderWidth, Out);
          Border("\\clbrdrr", cell->VisibleBorders & rvsideRight, bc, Table.CellBorderWidth, Out);
          if (RealColor(cell->Color)) AppendInt(Out, "\\clcbpat", ColorIndex(cell->Color));
        }
        // One inch, or 96 pixels, stands in for a column whose width in twips is not known here.
        long long twips = 1440;
        if (top && cell->BestWidth > 0) {
          Out += "\\clftsWidth3";
          twips = static_cast<long long>(cell->BestWidth) * kTwipsPerPixel;
          AppendInt(Out, "\\clwWidth", twips);
        } else if (top && cell->BestWidth < 0) {
          Out += "\\clftsWidth2";
          // A negative width is a percentage, which RTF counts in fiftieths of a percent: -25
          // gives 1250. The column edge still moves on by the default inch.
          AppendInt(Out, "\\clwWidth", -static_cast<long long>(cell->BestWidth) * 50);
        } else {
          Out += "\\clftsWidth1";
        }
        // \cellx takes the right edge of the cell from the start of the row, not its width: a
        // 100-pixel cell followed by an automatic one gives 1500 and 2940.
        x += twips;
        AppendInt(Out, "\\cellx", x);
      }
      Out += '\n';
      for (Integer c = 0; c < cols; ++c) {
        TRVTableCellData* cell = Table.Cells(r, c);
        // Empty cells and merged-away places still need a table paragraph for their \cell to end.
        if (cell && cell->ItemCount() > 0)
          WriteList(*cell, Out, true);
        else
          Out += "\\pard\\intbl ";
        Out += "\\cell\n";
      }
      Out += "\\row\n";
    }
    // Leaves the table: what follows must not inherit \intbl from the last cell.
    Out += "\\pard ";
  }
};

}  // namespace rvrtfwrite

using namespace rvrtfwrite;

// The document must have a style sheet, as Style() is dereferenced without a test.
AnsiString TRtfDocumentWriter::Write(const TRVDocument& Document) const {
  return WriteData(Document.RVData, *Document.Style(), Document.Color);
}

AnsiString TRtfDocumentWriter::WriteData(const TCustomRVData& Data, const TRVStyle& Style,
                                         TRVColor Background) const {
  // A new writer for each call starts with empty font and colour lists, so indexes from one
  // document cannot reach another.
  TWriter w(*this, Style);
  return w.Run(Data, Background);
}
