/*
 * Checks the document writer against a second reader that runs as a separate Python program. The
 * two Describe overloads turn a document in memory into text lines: the one for the document
 * prints properties, layout, background and styles, then calls the other for the items, which
 * calls itself for table cells. The test saves random documents to files, runs the reader on them
 * and compares its output with those lines as one string. Field order, spacing and flag values
 * here are therefore a contract with that program, and a change on one side needs the same change
 * on the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "RichViewTestSupport.h"
#include "platform/richview/RVControls.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVTable.h"
#include "tests/support/TestFolder.h"

using namespace rvtest;

namespace {

// Four digits for each UTF-16 unit with no separator, so "A" gives 0041 and a surrogate pair gives
// eight digits. Empty text gives nothing, and spaces or line breaks inside a string cannot split
// an output line.
std::string Hex16(const WideString& s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

std::string HexBytes(const AnsiString& s) {
  std::string out;
  char buf[4];
  // The loop variable has to be unsigned: a signed char holding E9 would widen to FFFFFFE9, and
  // the four-byte buffer would cut that to FFF.
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

// The separator goes in before a number once the text is no longer empty, so {3, 0, -1} gives "3 0
// -1" with no space at either end. A size_t variable needs a cast at the call, because a braced
// list refuses the narrowing to long long.
std::string Join(std::initializer_list<long long> v) {
  std::string out;
  for (long long x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
  return out;
}

// The dash holds the place of a missing picture, so the fields after it keep their positions.
std::string PictureClass(const TGraphic* g) { return g ? RVGraphicClassName(*g) : "-"; }

// What the reader written from the format's text prints for a document.
void Describe(const TCustomRVData& data, int depth, std::vector<std::string>& out) {
  for (const auto& p : data.Items()) {
    const auto& item = *p;
    // Indexed directly by item.Kind, so the order must follow the numeric values of the kind
    // constants, and a new kind needs its name at the matching place.
    static const char* const kinds[] = {"text", "picture", "hotpicture", "bullet", "hotspot",
                                        "break", "control", "listmarker", "table"};
    // One bit for each property: a Unicode text item that starts a paragraph gives 1 + 16 = 17,
    // and a checkpoint that raises its event adds 8 + 32 = 40. The Unicode bit counts for text
    // items alone.
    int flags = (item.ParaStart ? 1 : 0) | (item.LineStart ? 2 : 0) | (item.PageBreakBefore ? 4 : 0) |
                (item.Checkpoint ? 8 : 0) | (item.Kind == rvkText && item.Unicode ? 16 : 0) |
                (item.Checkpoint && item.Checkpoint->RaiseEvent ? 32 : 0);
    std::string line = std::to_string(depth) + " " + kinds[item.Kind] + " s" + std::to_string(item.StyleNo) + " p" +
                       std::to_string(item.ParaNo) + " f" + std::to_string(flags) + " tag=" + Hex16(item.Tag);
    // Written only when there is a checkpoint, so one with an empty name still shows as a bare
    // "cp=" and differs from having none.
    if (item.Checkpoint) line += " cp=" + Hex16(item.Checkpoint->Name);
    switch (item.Kind) {
      case rvkText:
        line += item.Unicode ? " u=1 " + Hex16(item.Text) : " u=0 " + HexBytes(item.AnsiText);
        break;
      case rvkPicture:
      case rvkHotPicture:
        // The picture data is compared by length here, not by content, and a missing graphic
        // counts as 0 bytes.
        line += " " + PictureClass(item.Graphic.get()) + " " +
                std::to_string(item.Graphic ? RVGraphicBytes(*item.Graphic).size() : 0) + " " +
                Join({item.VAlign, item.ImageWidth, item.ImageHeight}) + " " + HexBytes(item.FileName) + " " +
                Hex16(item.Alt);
        break;
      case rvkBullet: line += " " + std::to_string(item.ImageIndex); break;
      case rvkHotspot: line += " " + Join({item.ImageIndex, item.HotImageIndex}); break;
      case rvkBreak: line += " " + Join({item.BreakColor, item.BreakWidth, item.BreakStyle}); break;
      case rvkControl: {
        const auto values = RVWriteControlValues(*item.Control);
        // The number of stored values comes before the values themselves. With no values the line
        // ends in a space, which counts in the exact comparison.
        line += " " + item.Control->ClassName() + " " + Join({item.VAlign, static_cast<long long>(values.size())}) + " ";
        std::string vs;
        for (const auto& v : values) {
          std::string text;
          switch (v.Kind) {
            case TRVStoredValue::svInteger:
            case TRVStoredValue::svBoolean: text = std::to_string(v.IntValue); break;
            case TRVStoredValue::svString: text = HexBytes(v.Bytes); break;
            case TRVStoredValue::svWideString: text = Hex16(v.Wide); break;
            case TRVStoredValue::svBinary: text = std::to_string(v.Bytes.size()) + " bytes"; break;
          }
          // A value reads name:kind:text, so the numeric kind tells an integer 1 from a boolean 1,
          // which have the same text. Binary values show just their length.
          vs += (vs.empty() ? "" : " ") + v.Name + ":" + std::to_string(v.Kind) + ":" + text;
        }
        line += vs;
        break;
      }
      case rvkListMarker: line += " " + Join({item.ListNo, item.ListLevel, item.StartFrom, item.UseStartFrom}); break;
      case rvkTable: {
        const auto& t = *item.Table;
        line += " " + std::to_string(t.RowCount()) + "x" + std::to_string(t.ColCount()) + " " +
                Join({t.BestWidth, t.Color, t.BorderColor, t.BorderLightColor, t.CellBorderColor,
                      t.CellBorderLightColor, t.BorderWidth, t.CellBorderWidth, t.CellHSpacing, t.CellVSpacing,
                      t.BorderHSpacing, t.BorderVSpacing, t.CellPadding}) +
                " bg=" + std::to_string(t.BackgroundStyle) + " " + PictureClass(t.BackgroundImage.get());
        // The table's own line has to go out before those of its cells. That is why this case ends
        // in continue, which skips the shared push_back below and keeps the line from appearing
        // twice.
        out.push_back(line);
        for (Integer r = 0; r < t.RowCount(); ++r)
          for (Integer c = 0; c < t.ColCount(); ++c) {
            const auto* cell = t.Cells(r, c);
            const std::string at = std::to_string(r) + "," + std::to_string(c);
            // A null cell is a grid position covered by a merged neighbour. In a one-row table
            // whose first cell spans two columns, 0,0 gives a cell line and 0,1 gives a merged
            // line.
            if (!cell) {
              out.push_back(std::to_string(depth) + " merged " + at);
              continue;
            }
            out.push_back(std::to_string(depth) + " cell " + at + " " +
                          Join({cell->RowSpan, cell->ColSpan, cell->Color, cell->BorderColor, cell->BorderLightColor,
                                cell->BestWidth, cell->BestHeight, cell->VAlign, cell->VisibleBorders,
                                cell->BackgroundStyle}) +
                          " " + PictureClass(cell->BackgroundImage.get()));
            // A cell is itself a container of items, so its content follows its line at once, one
            // depth higher. Tables nested in cells work the same way.
            Describe(*cell, depth + 1, out);
          }
        continue;
      }
    }
    out.push_back(line);
  }
}

std::vector<std::string> Describe(const TRVDocument& doc) {
  std::vector<std::string> out{"version 1"};
  std::string props = "properties";
  for (const auto& line : doc.DocProperties) props += " " + Hex16(line);
  out.push_back(props);
  out.push_back("layout " + Join({doc.Layout.LeftMargin, doc.Layout.TopMargin, doc.Layout.RightMargin,
                                  doc.Layout.BottomMargin}));
  out.push_back("background " + Join({doc.Color, doc.BackgroundStyle}) + " " + PictureClass(doc.BackgroundBitmap.get()));
  const TRVStyle& s = *doc.Style();
  for (std::size_t i = 0; i < s.TextStyles.size(); ++i) {
    const auto& f = s.TextStyles[i];
    // Overline is kept apart from the style set and joins it as value 16, so style bits of 1 with
    // overline print as 17. The later flag field is separate: a jump style that is also standard
    // gives 1 + 4 = 5.
    out.push_back("textstyle " + std::to_string(i) + " " + Hex16(f.StyleName) + " " + Hex16(f.FontName) + " " +
                  Join({f.Size, f.Color, f.BackColor, static_cast<long long>(f.Style.Bits() | (f.Overline ? 16 : 0)),
                        f.VShift, (f.Jump ? 1 : 0) | (f.Unicode ? 2 : 0) | (f.Standard ? 4 : 0), f.HoverColor,
                        f.HoverBackColor, f.Charset}));
  }
  for (std::size_t i = 0; i < s.ParaStyles.size(); ++i) {
    const auto& p = s.ParaStyles[i];
    const auto& b = p.Border;
    // The split into several Join calls does not show in the output, since the groups are also
    // joined by single spaces. The last field packs no-wrap, right-to-left and standard as 1, 2
    // and 4.
    out.push_back("parastyle " + std::to_string(i) + " " + Hex16(p.StyleName) + " " + std::to_string(p.Alignment) + " " +
                  Join({p.FirstIndent, p.LeftIndent, p.RightIndent, p.SpaceBefore, p.SpaceAfter, p.LineSpacing}) + " " +
                  Join({p.LineSpacingType, b.Style}) + " " +
                  Join({b.Color, b.Width, b.InternalWidth, b.BorderOffsets.Left, b.BorderOffsets.Top,
                        b.BorderOffsets.Right, b.BorderOffsets.Bottom}) +
                  " " + std::to_string(b.VisibleBorders) + " " +
                  Join({p.Background.Color, p.Background.BorderOffsets.Left, p.Background.BorderOffsets.Top,
                        p.Background.BorderOffsets.Right, p.Background.BorderOffsets.Bottom}) +
                  " " + std::to_string((p.NoWrap ? 1 : 0) | (p.RightToLeft ? 2 : 0) | (p.Standard ? 4 : 0)));
  }
  for (std::size_t i = 0; i < s.ListStyles.size(); ++i) {
    const auto& l = s.ListStyles[i];
    std::string line = "liststyle " + std::to_string(i) + " " + Hex16(l.StyleName) + " " + (l.Standard ? "1" : "0") + " ";
    std::string levels;
    // Within a level, colons separate the fields up to the font style and the first indent, and
    // commas separate the last four numbers. Spaces are left to divide one level from the next.
    for (const auto& v : l.Levels)
      levels += (levels.empty() ? "" : " ") + std::to_string(v.ListType) + ":" + Hex16(v.FormatString) + ":" +
                Hex16(v.FontName) + ":" + std::to_string(v.FontSize) + ":" + std::to_string(v.FontColor) + ":" +
                std::to_string(v.FontStyle.Bits()) + ":" + std::to_string(v.FirstIndent) + "," +
                std::to_string(v.LeftIndent) + "," + std::to_string(v.MarkerIndent) + "," + std::to_string(v.StartFrom);
    out.push_back(line + levels);
  }
  Describe(doc.RVData, 0, out);
  // The tab stops follow the items, and only when some style has any.
  if (std::any_of(s.ParaStyles.begin(), s.ParaStyles.end(), [](const TParaInfo& p) { return !p.Tabs.empty(); }))
    for (std::size_t i = 0; i < s.ParaStyles.size(); ++i) {
      // Once one style has tab stops each style gets a line, so a style without them prints just
      // "tabs" and its index.
      std::string line = "tabs " + std::to_string(i);
      for (const auto& t : s.ParaStyles[i].Tabs) line += " " + std::to_string(t.Position) + ":" + std::to_string(t.Align);
      out.push_back(line);
    }
  return out;
}

}  // namespace

// The reader written from the format's document alone decodes every part of
// what the writer writes, in order.
TEST(NativeReader, IndependentReaderDecodesWhatWeWrite) {
  RegisterTestControls();
  TTestFolder folder("rvf");
  // Fixed seeds give the same generator sequence on each run, and the seed in the failure message
  // tells which document to rebuild.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 random(seed);
    // Made anew for each seed, so styles do not pile up between documents, and declared before the
    // document, which is given its address and must be destroyed first.
    TRVStyle style;
    TRVDocument doc(&style);
    doc.RVFOptions.Include(rvfoSaveDocProperties);
    RandomDocument(random, style, doc);
    const std::string path = folder / ("doc" + std::to_string(seed) + ".rvf");
    // The temporary stream closes at the end of this statement, which flushes the file before the
    // reader opens it. Binary mode keeps line-feed bytes from being translated.
    std::ofstream(path, std::ios::binary) << SaveRVF(doc);
    const std::string printed = rvtest::RunCommand("python3 '" + std::string(std::getenv("RVF_READER")) + "' '" + path + "'");
    std::string expected;
    // The last line gets a newline too, so the reader's output must end with one.
    for (const auto& line : Describe(doc)) expected += line + "\n";
    EXPECT_EQ(printed, expected) << "seed " << seed;
  }
}
