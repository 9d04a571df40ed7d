#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <random>
#include <string>

#include "RichViewTestSupport.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/TestFolder.h"

using namespace rvtest;

namespace {

// Random documents of what RTF carries: distinct Unicode text styles,
// paragraph styles in twip-exact units, runs with RTF's special characters,
// code page 1252 and characters beyond it, hyperlinks with targets, line and
// page breaks, checkpoints, PNG and JPEG pictures with sizes, and tables with
// merges and cell properties (no tables in cells: RTF's nesting is not
// written).
class TRtfDocGen {
public:
  explicit TRtfDocGen(std::mt19937& ARandom) : r(ARandom) {}

  void Fill(TRVStyle& Style, TRVDocument& Doc) {
    Style.TextStyles.clear();
    Style.ParaStyles.clear();
    const int textStyles = 1 + Pick(5);
    for (int k = 0; k < textStyles; ++k) Style.FindOrAddTextStyle(RandomFont(k == 0 ? false : Pick(3) == 0));
    const int paraStyles = 1 + Pick(3);
    for (int k = 0; k < paraStyles; ++k) Style.FindOrAddParaStyle(RandomPara(k == 0));
    const int n = 1 + Pick(14);
    FillList(Style, Doc.RVData, n, true);
    Doc.RVData.Normalize();
  }

private:
  std::mt19937& r;
  int Pick(int N) { return static_cast<int>(r() % static_cast<unsigned>(N)); }
  TRVColor Color() { return static_cast<TRVColor>(r() & 0xFFFFFF); }

  TFontInfo RandomFont(bool Jump) {
    static const char16_t* kFonts[] = {u"Arial", u"Times New Roman", u"Courier New", u"Liberation Serif"};
    TFontInfo f;
    f.FontName = kFonts[Pick(4)];
    f.Size = 8 + Pick(20);
    f.Color = Pick(2) ? rvclBlack : Color();
    f.BackColor = Pick(3) == 0 ? Color() : rvclNone;
    if (Pick(2)) f.Style.Include(fsBold);
    if (Pick(3) == 0) f.Style.Include(fsItalic);
    if (Pick(4) == 0 || Jump) f.Style.Include(fsUnderline);
    if (Pick(5) == 0) f.Style.Include(fsStrikeOut);
    f.VShift = Pick(5) == 0 ? (Pick(2) ? 50 : -50) : 0;
    f.Jump = Jump;
    f.Unicode = true;
    return f;
  }

  TParaInfo RandomPara(bool Plain) {
    TParaInfo p;
    if (Plain) return p;
    p.Alignment = static_cast<TRVAlignment>(Pick(4));
    p.FirstIndent = Pick(40) - 10;
    p.LeftIndent = Pick(60);
    p.RightIndent = Pick(30);
    p.SpaceBefore = Pick(12);
    p.SpaceAfter = Pick(12);
    if (Pick(3) == 0) {
      p.LineSpacingType = rvlsSpaceBetween;
      p.LineSpacing = 1 + Pick(10);
    } else {
      static const int kPercent[] = {100, 115, 150, 200};
      p.LineSpacing = kPercent[Pick(4)];
    }
    if (Pick(4) == 0) p.Background.Color = Color();
    return p;
  }

  WideString Text() {
    static const char16_t* kPieces[] = {u"plain", u" ", u"\\", u"{", u"}", u"\t", u"caf\u00E9", u"\u20AC5",
                                        u"\u0416\u0438", u"\u4E2D\u6587", u"\U0001F600", u"a;b", u"?", u"x"};
    WideString s;
    const int n = 1 + Pick(5);
    for (int k = 0; k < n; ++k) s += kPieces[Pick(14)];
    return s;
  }

  void FillList(TRVStyle& Style, TCustomRVData& Data, int N, bool Root) {
    for (int k = 0; k < N; ++k) {
      int what = Pick(Root ? 12 : 10);
      // Two tables in a row need a paragraph between them in RTF.
      if (what >= 10 && Data.ItemCount() > 0 && Data.GetItem(Data.ItemCount() - 1).Kind == rvkTable) what = 0;
      const Integer para = Pick(Style.ParaStyleCount());
      const bool newPara = k == 0 || Pick(3) == 0;
      TRVItemPtr item;
      if (what < 7) {
        const Integer styleNo = Pick(Style.TextStyleCount());
        item = TCustomRVItemInfo::NewText(Pick(12) == 0 && newPara ? WideString() : Text(), styleNo);
        if (Style.TextStyles[static_cast<size_t>(styleNo)].Jump) {
          if (item->Text.empty()) item->Text = u"link";
          item->Tag = Pick(2) ? u"https://example.org/p?q=" + WideString(1, u"a\u00E9\u0416{}\\"[Pick(6)]) : u"mailto:a@example.org";
          // Targets are written inside the field's quotes, RTF-escaped.
          for (auto& c : item->Tag)
            if (c == u'"') c = u'\'';
        }
      } else if (what < 9) {
        item = std::make_unique<TCustomRVItemInfo>(rvkPicture);
        const bool jpeg = Pick(2);
        item->Graphic = RVCreateGraphic(jpeg ? "TJPEGImage" : "TPngImage",
                                        jpeg ? JpegBytes(1 + Pick(5), 1 + Pick(5), r()) : PngBytes(1 + Pick(5), 1 + Pick(5), r()));
        if (Pick(2)) {
          item->ImageWidth = 1 + Pick(300);
          item->ImageHeight = 1 + Pick(300);
        }
      } else if (what < 10) {
        item = TCustomRVItemInfo::NewText(Text(), Pick(Style.TextStyleCount()));
        item->Checkpoint = TRVCheckpoint{u"mark" + WideString(1, static_cast<char16_t>(u'a' + Pick(26))), false};
      } else {
        const Integer rows = 1 + Pick(4), cols = 1 + Pick(4);
        auto table = std::make_unique<TRVTableItemInfo>(rows, cols);
        table->CellPadding = Pick(6);
        for (Integer row = 0; row < rows; ++row)
          for (Integer col = 0; col < cols; ++col) {
            TRVTableCellData* cell = table->Cells(row, col);
            cell->Clear();
            if (Pick(4)) FillList(Style, *cell, 1 + Pick(3), false);
            else cell->AddNLW(WideString(), 0, 0);
            cell->Normalize();
            cell->Color = Pick(3) == 0 ? Color() : rvclNone;
            cell->BorderColor = Color();
            cell->VisibleBorders = static_cast<Byte>(Pick(16));
            cell->VAlign = static_cast<TRVCellVAlign>(Pick(4));
            cell->BestWidth = Pick(3) == 0 ? 0 : Pick(3) == 0 ? -(1 + Pick(100)) : 1 + Pick(200);
          }
        if (Pick(2) && (rows > 1 || cols > 1)) {
          const Integer row = Pick(rows), col = Pick(cols);
          table->MergeCells(row, col, 1 + Pick(cols - col), 1 + Pick(rows - row));
          table->Cells(row, col)->Normalize();
        }
        item = std::make_unique<TCustomRVItemInfo>(rvkTable);
        item->Table = std::move(table);
        Data.AddItem(std::move(item), 0);
        continue;
      }
      // (An empty run with a page break stays beside the items of its line,
      // which RTF cannot tell apart from the line alone.)
      if (Root && newPara && Pick(6) == 0 && !(item->IsText() && item->Text.empty())) item->PageBreakBefore = true;
      if (newPara) {
        Data.AddItem(std::move(item), para);
      } else {
        const bool line = Pick(4) == 0;
        Data.AddItem(std::move(item), -1);
        if (line) Data.GetItem(Data.ItemCount() - 1).LineStart = true;
      }
    }
  }
};

// Item by item, styles compared by what RTF carries (their numbers and names
// differ between the sheets).
void ExpectSameRtfData(const TCustomRVData& E, const TRVStyle& ES, const TCustomRVData& A, const TRVStyle& AS,
                       const std::string& Where) {
  ASSERT_EQ(E.ItemCount(), A.ItemCount()) << Where;
  for (Integer i = 0; i < E.ItemCount(); ++i) {
    const auto& x = E.GetItem(i);
    const auto& y = A.GetItem(i);
    const std::string at = Where + " item " + std::to_string(i);
    ASSERT_EQ(x.Kind, y.Kind) << at;
    EXPECT_EQ(x.ParaStart, y.ParaStart) << at;
    if (!x.ParaStart) EXPECT_EQ(x.LineStart, y.LineStart) << at;
    if (x.ParaStart) EXPECT_EQ(x.PageBreakBefore, y.PageBreakBefore) << at;
    EXPECT_EQ(x.Checkpoint.has_value(), y.Checkpoint.has_value()) << at;
    if (x.Checkpoint && y.Checkpoint) EXPECT_TRUE(x.Checkpoint->Name == y.Checkpoint->Name) << at;
    if (x.Kind != rvkTable) {
      const TParaInfo& p = ES.ParaStyles[static_cast<size_t>(x.ParaNo)];
      const TParaInfo& q = AS.ParaStyles[static_cast<size_t>(y.ParaNo)];
      EXPECT_TRUE(p.IsEqual(q)) << at << " paragraph style";
    }
    switch (x.Kind) {
      case rvkText: {
        EXPECT_TRUE(x.TextW() == y.TextW()) << at << ": " << UTF8Encode(x.TextW()) << " | " << UTF8Encode(y.TextW());
        TFontInfo f = ES.TextStyles[static_cast<size_t>(x.StyleNo)];
        TFontInfo g = AS.TextStyles[static_cast<size_t>(y.StyleNo)];
        f.Unicode = g.Unicode = true;
        f.StyleName = g.StyleName;
        f.Standard = g.Standard;
        EXPECT_TRUE(f.IsEqual(g)) << at << " text style " << UTF8Encode(f.FontName) << "/" << UTF8Encode(g.FontName)
                                  << " size " << f.Size << "/" << g.Size << " colour " << f.Color << "/" << g.Color
                                  << " back " << f.BackColor << "/" << g.BackColor << " shift " << f.VShift << "/"
                                  << g.VShift << " jump " << f.Jump << "/" << g.Jump;
        if (f.Jump) EXPECT_TRUE(x.Tag == y.Tag) << at << " " << UTF8Encode(x.Tag) << " | " << UTF8Encode(y.Tag);
        break;
      }
      case rvkPicture:
        EXPECT_EQ(RVGraphicClassName(*x.Graphic), RVGraphicClassName(*y.Graphic)) << at;
        EXPECT_EQ(RVGraphicBytes(*x.Graphic), RVGraphicBytes(*y.Graphic)) << at;
        EXPECT_EQ(x.ImageWidth, y.ImageWidth) << at;
        EXPECT_EQ(x.ImageHeight, y.ImageHeight) << at;
        break;
      case rvkTable: {
        const TRVTableItemInfo& t = *x.Table;
        const TRVTableItemInfo& u = *y.Table;
        ASSERT_EQ(t.RowCount(), u.RowCount()) << at;
        ASSERT_EQ(t.ColCount(), u.ColCount()) << at;
        EXPECT_EQ(t.CellPadding, u.CellPadding) << at;
        for (Integer row = 0; row < t.RowCount(); ++row)
          for (Integer col = 0; col < t.ColCount(); ++col) {
            const std::string cat = at + " cell " + std::to_string(row) + "," + std::to_string(col);
            TRVTableCellData* c = t.Cells(row, col);
            TRVTableCellData* d = u.Cells(row, col);
            ASSERT_EQ(c == nullptr, d == nullptr) << cat;
            if (!c) continue;
            EXPECT_EQ(c->ColSpan, d->ColSpan) << cat;
            EXPECT_EQ(c->RowSpan, d->RowSpan) << cat;
            EXPECT_EQ(c->Color, d->Color) << cat;
            EXPECT_EQ(c->BorderColor, d->BorderColor) << cat;
            EXPECT_EQ(c->VisibleBorders, d->VisibleBorders) << cat;
            EXPECT_EQ(c->VAlign, d->VAlign) << cat;
            EXPECT_EQ(c->BestWidth, d->BestWidth) << cat;
            ExpectSameRtfData(*c, ES, *d, AS, cat);
          }
        break;
      }
      default: break;
    }
  }
}

void ReadRtf(TRVDocument& Doc, const AnsiString& Rtf, TRVRtfReadMode Mode = rvrmUnicodeOnly) {
  TRtfDocumentReader reader;
  reader.Mode = Mode;
  reader.Read(Doc, Rtf);
}

// The texts of the root list's text items, joined by "|"; paragraphs by "/".
std::string Outline(const TCustomRVData& Data) {
  std::string s;
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    const auto& item = Data.GetItem(i);
    if (i > 0) s += item.ParaStart ? "/" : item.LineStart ? "^" : "|";
    if (item.Kind == rvkText) s += UTF8Encode(item.TextW());
    else if (item.Kind == rvkTable) s += "[table]";
    else if (item.Kind == rvkPicture) s += "[picture]";
    else s += "[item]";
  }
  return s;
}

bool HaveProgram(const char* Name) {
  return std::system((std::string("command -v ") + Name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string RunOutput(const std::string& Command) {
  std::string out;
  if (FILE* p = popen(Command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

// Random documents written as RTF and read back equal the originals item by
// item; written again, the read document gives the same RTF. VX_RTF_SEED and
// VX_RTF_ROUNDS make the long runs of scripts/fuzz.
TEST(RtfRoundTrip, RandomDocumentsSurvive) {
  const unsigned seed = EnvNumber("VX_RTF_SEED", 20261219);
  const unsigned rounds = EnvNumber("VX_RTF_ROUNDS", 150);
  std::printf("RTF round trips: seed %u, %u rounds\n", seed, rounds);
  std::mt19937 random(seed);
  for (unsigned round = 0; round < rounds; ++round) {
    TRVStyle style;
    TRVDocument doc(&style);
    TRtfDocGen(random).Fill(style, doc);
    const AnsiString rtf = TRtfDocumentWriter().Write(doc);
    TRVStyle style2;
    TRVDocument back(&style2);
    ASSERT_NO_THROW(ReadRtf(back, rtf)) << "round " << round;
    ExpectSameRtfData(doc.RVData, style, back.RVData, style2, "round " + std::to_string(round));
    if (::testing::Test::HasFailure()) {
      std::printf("seed %u round %u:\n%s\n", seed, round, rtf.c_str());
      return;
    }
    ASSERT_EQ(TRtfDocumentWriter().Write(back), rtf) << "round " << round;
  }
}

// Bytes cut, flipped and repeated from real written documents read as a
// document or fail with ERichViewError; the items never outnumber the bytes.
TEST(RtfRoundTrip, DamagedRtfFailsCleanly) {
  std::mt19937 random(EnvNumber("VX_RTF_SEED", 7));
  const unsigned rounds = EnvNumber("VX_RTF_ROUNDS", 150);
  for (unsigned round = 0; round < rounds; ++round) {
    TRVStyle style;
    TRVDocument doc(&style);
    TRtfDocGen(random).Fill(style, doc);
    AnsiString rtf = TRtfDocumentWriter().Write(doc);
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < changes && !rtf.empty(); ++k) {
      const size_t at = random() % rtf.size();
      switch (random() % 4) {
        case 0: rtf.resize(at); break;
        case 1: rtf[at] = static_cast<char>(random()); break;
        case 2: rtf.insert(at, rtf.substr(at, random() % 200)); break;
        default: rtf.insert(at, 1, "{}\\'*0-"[random() % 7]); break;
      }
    }
    TRVStyle style2;
    TRVDocument back(&style2);
    try {
      ReadRtf(back, rtf, round % 2 ? rvrmMixedUnicode : rvrmUnicodeOnly);
      Integer items = 0;
      RVWalkItems(back.RVData, [&](TCustomRVData&, Integer) { ++items; });
      EXPECT_LE(static_cast<size_t>(items), rtf.size() + 1) << "round " << round;
      EXPECT_LE(static_cast<size_t>(style2.TextStyleCount()), rtf.size() + 1) << "round " << round;
      (void)TRtfDocumentWriter().Write(back);
    } catch (const ERichViewError&) {
      EXPECT_EQ(back.RVData.ItemCount(), 0);
    }
  }
}

// Hand-written inputs, each read into the expected outline of items.
TEST(RtfReader, HandWrittenCases) {
  const std::string deep = std::string(1000, '{') + "deep" + std::string(1000, '}');
  const struct {
    const char* Name;
    std::string Rtf;
    std::string Outline;
  } cases[] = {
      {"uc2 skips two fallback bytes", R"({\rtf1\uc2 a\u1046\'81\'82b\uc1 c\u1047?d})", "a\u0416b" "c\u0417d"},
      {"uc0 skips nothing", R"({\rtf1\uc0 x\u8364 y})", "x\u20ACy"},
      {"fallback skipping stops at the group end", R"({\rtf1{\uc3\u1046 a}bc})", "\u0416bc"},
      {"groups 1000 deep", "{\\rtf1 " + deep + "}", "deep"},
      {"missing closing braces", R"({\rtf1{\b bold{\i both)", "bold|both"},
      {"bin data is passed over", "{\\rtf1 a{\\*\\unknown\\bin4 }}{x}b}", "ab"},
      {"bin counts beyond the input", "{\\rtf1 a\\bin99999999 xyz}", "a"},
      {"unknown starred destinations are skipped", R"({\rtf1 a{\*\madeup {nested} text}b})", "ab"},
      {"known destinations without text", R"({\rtf1{\info{\title T}}{\stylesheet{\s0 Normal;}}body})", "body"},
      {"hidden text is skipped", R"({\rtf1 shown{\v hidden}\v0  again})", "shown again"},
      {"ansicpg 1251 bytes", R"({\rtf1\ansi\ansicpg1251 \'c0\'e1})", "\u0410\u0431"},
      {"font charset wins over ansicpg",
       R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset238 Arial CE;}}\f1\'b9\f0\'b9})", "\u0105|\u00B9"},
      {"paragraphs, lines and tabs", R"({\rtf1 one\par two\line three\tab four\par})", "one/two^three\tfour"},
      {"an empty paragraph keeps an item", R"({\rtf1 a\par\par b\par})", "a//b"},
      {"symbols", R"({\rtf1 a\~b\emdash\{\}\\})", "a\u00A0b\u2014{}\\"},
      {"included pictures and text are never opened",
       R"({\rtf1{\field{\*\fldinst INCLUDEPICTURE "/etc/passwd"}{\fldrslt shown}}{\field{\*\fldinst INCLUDETEXT "/etc/hosts"}{\fldrslt t}}})",
       "shownt"},
      {"embedded objects are never kept or run",
       R"({\rtf1 a{\object\objemb{\*\objclass Package}{\*\objdata 0102}{\result r}}b})", "ab"},
      {"list text is read", R"({\rtf1{\listtext 1.\tab}item\par})", "1.\titem"},
      {"page break starts a paragraph", R"({\rtf1 a\page b})", "a/b"},
      {"not a control word length", "{\\rtf1 \\" + std::string(100, 'a') + " x}", "x"},
      {"a backslash at the end", "{\\rtf1 a\\", "a"},
  };
  for (const auto& c : cases) {
    TRVStyle style;
    TRVDocument doc(&style);
    ASSERT_NO_THROW(ReadRtf(doc, c.Rtf)) << c.Name;
    doc.RVData.Normalize();
    EXPECT_EQ(Outline(doc.RVData), c.Outline) << c.Name;
  }
}

TEST(RtfReader, NotRtfFailsCleanly) {
  TRVStyle style;
  TRVDocument doc(&style);
  doc.RVData.AddNLW(u"old", 0, 0);
  for (const char* bad : {"", "{\\rt", "plain text", "{\\rtx1 a}"}) {
    EXPECT_THROW(ReadRtf(doc, bad), ERichViewError) << bad;
    EXPECT_EQ(doc.RVData.ItemCount(), 0) << bad;
  }
}

// Formatting, hyperlinks through the event, tables with merges and pictures.
TEST(RtfReader, FormattingLinksTablesAndPictures) {
  const AnsiString png = PngBytes(3, 2, 5);
  std::string hex;
  for (unsigned char b : png) {
    static const char* k = "0123456789ABCDEF";
    hex += k[b >> 4];
    hex += k[b & 15];
  }
  const std::string rtf =
      R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}}{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
      R"(\pard\qc\li300\fi-150\sb60 \f1\fs28\b\cf1 Big {\i\ul\highlight2 it}\b0\super 2\nosupersub\par)"
      R"(\pard{\field{\*\fldinst{HYPERLINK "https://example.org/x" \\l "top"}}{\fldrslt{\ul\cf2 link}}}\par)"
      R"(\trowd\trgaph75\clmgf\clcbpat1\cellx1000\clmrg\cellx2000\clvmgf\clvertalc\cellx3000)"
      R"(\pard\intbl A\cell\pard\intbl\cell\pard\intbl C\cell\row)"
      R"(\trowd\trgaph75\cellx1000\cellx2000\clvmrg\cellx3000\pard\intbl D\cell\pard\intbl E\cell\pard\intbl\cell\row)"
      R"(\pard{\*\shppict{\pict\pngblip\picw3\pich2\picscalex200\picscaley100 )" + hex +
      R"(}}{\nonshppict{\pict\wmetafile8 0000}}\par})";
  TRVStyle style;
  TRVDocument doc(&style);
  TRtfDocumentReader reader;
  WideString seen;
  reader.OnReadHyperlink = [&](const WideString& Target, WideString& Tag) {
    seen = Target;
    Tag = u"tag:" + Target;
  };
  reader.Read(doc, rtf);
  doc.RVData.Normalize();
  ASSERT_EQ(Outline(doc.RVData), "Big |it|2/link/[table]/[picture]");
  const auto font = [&](Integer i) { return style.TextStyles[static_cast<size_t>(doc.RVData.GetItem(i).StyleNo)]; };
  EXPECT_TRUE(font(0).FontName == u"Times New Roman");
  EXPECT_EQ(font(0).Size, 14);
  EXPECT_TRUE(font(0).Style.Contains(fsBold));
  EXPECT_EQ(font(0).Color, 0x0000FF);
  EXPECT_TRUE(font(1).Style.Contains(fsItalic) && font(1).Style.Contains(fsUnderline));
  EXPECT_EQ(font(1).BackColor, 0xFF0000);
  EXPECT_FALSE(font(2).Style.Contains(fsBold));
  EXPECT_GT(font(2).VShift, 0);
  const TParaInfo& p = style.ParaStyles[static_cast<size_t>(doc.RVData.GetItem(0).ParaNo)];
  EXPECT_EQ(p.Alignment, rvaCenter);
  EXPECT_EQ(p.LeftIndent, 20);
  EXPECT_EQ(p.FirstIndent, -10);
  EXPECT_EQ(p.SpaceBefore, 4);
  EXPECT_TRUE(font(3).Jump);
  EXPECT_TRUE(seen == u"https://example.org/x#top");
  EXPECT_TRUE(doc.RVData.GetItem(3).Tag == u"tag:https://example.org/x#top");
  const TRVTableItemInfo& t = *doc.RVData.GetItem(4).Table;
  ASSERT_EQ(t.RowCount(), 2);
  ASSERT_EQ(t.ColCount(), 3);
  EXPECT_EQ(t.Cells(0, 0)->ColSpan, 2);
  EXPECT_EQ(t.Cells(0, 0)->Color, 0x0000FF);
  EXPECT_EQ(t.Cells(0, 1), nullptr);
  EXPECT_EQ(t.Cells(0, 2)->RowSpan, 2);
  EXPECT_EQ(t.Cells(0, 2)->VAlign, rvcMiddle);
  EXPECT_EQ(t.Cells(1, 2), nullptr);
  EXPECT_EQ(t.CellPadding, 5);
  EXPECT_TRUE(t.Cells(1, 1)->GetItemTextW(0) == u"E");
  const auto& pic = doc.RVData.GetItem(5);
  EXPECT_EQ(RVGraphicClassName(*pic.Graphic), "TPngImage");
  EXPECT_EQ(RVGraphicBytes(*pic.Graphic), png);
  EXPECT_EQ(pic.ImageWidth, 6);
}

// A bitmap without its file header (\dibitmap) and a metafile kept opaque.
TEST(RtfReader, BitmapsAndMetafiles) {
  // A 2x1 24-bit bitmap: 40-byte header, one row padded to 8 bytes.
  std::string dib;
  auto u32 = [&](unsigned v) {
    for (int k = 0; k < 4; ++k) dib += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  u32(40), u32(2), u32(1);
  dib += '\x01', dib += '\0', dib += '\x18', dib += '\0';
  u32(0), u32(8), u32(0), u32(0), u32(0), u32(0);
  dib += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
  std::string hex;
  for (unsigned char b : dib) {
    static const char* k = "0123456789abcdef";
    hex += k[b >> 4];
    hex += k[b & 15];
  }
  TRVStyle style;
  TRVDocument doc(&style);
  ReadRtf(doc, "{\\rtf1{\\pict\\dibitmap0\\picw2\\pich1 " + hex + "}{\\pict\\wmetafile8 d7cdc69a}}");
  ASSERT_EQ(doc.RVData.ItemCount(), 2);
  EXPECT_EQ(RVGraphicClassName(*doc.RVData.GetItem(0).Graphic), "TBitmap");
  EXPECT_EQ(doc.RVData.GetItem(0).Graphic->Width(), 2);
  EXPECT_EQ(RVGraphicClassName(*doc.RVData.GetItem(1).Graphic), "TMetafile");
  EXPECT_EQ(RVGraphicBytes(*doc.RVData.GetItem(1).Graphic), std::string("\xd7\xcd\xc6\x9a", 4));
}

// The mixed mode keeps runs that fit code page 1252 as 8-bit text.
TEST(RtfReader, MixedUnicodeMode) {
  TRVStyle style;
  TRVDocument doc(&style);
  ReadRtf(doc, R"({\rtf1 caf\'e9 {\b \u1046?}})", rvrmMixedUnicode);
  ASSERT_EQ(doc.RVData.ItemCount(), 2);
  EXPECT_FALSE(doc.RVData.GetItem(0).Unicode);
  EXPECT_EQ(doc.RVData.GetItem(0).AnsiText, "caf\xE9 ");
  EXPECT_FALSE(style.TextStyles[static_cast<size_t>(doc.RVData.GetItem(0).StyleNo)].Unicode);
  EXPECT_TRUE(doc.RVData.GetItem(1).Unicode);
  ReadRtf(doc, R"({\rtf1 caf\'e9 })", rvrmUnicodeOnly);
  EXPECT_TRUE(doc.RVData.GetItem(0).Unicode);
}

// The writer's events: hyperlink targets and pictures written by the program.
TEST(RtfWriter, EventsAndFixedForm) {
  TRVStyle style;
  TFontInfo link;
  link.Jump = true;
  link.Style.Include(fsUnderline);
  const Integer linkNo = style.FindOrAddTextStyle(link);
  TRVDocument doc(&style);
  doc.RVData.AddNLW(u"caf\u00E9 \u0416 \U0001F600", 0, 0);
  doc.RVData.AddNLW(u"site", linkNo, -1);
  doc.RVData.SetItemTag(1, u"42");
  doc.RVData.AddPicture(RVCreateGraphic("TJPEGImage", JpegBytes(2, 2, 1)), 0);
  TRtfDocumentWriter writer;
  writer.OnWriteHyperlink = [](const WideString& Tag, WideString& Target) { Target = u"https://example.org/" + Tag; };
  AnsiString rtf = writer.Write(doc);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  EXPECT_NE(rtf.find("caf\\'e9 \\u1046? \\u-10179?\\u-8704?"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("HYPERLINK \"https://example.org/42\""), std::string::npos);
  EXPECT_NE(rtf.find("\\jpegblip"), std::string::npos);
  writer.OnWritePicture = [](const TCustomRVItemInfo&, AnsiString& Group, bool& Handled) {
    Group = "{\\*\\mypicture}";
    Handled = true;
  };
  rtf = writer.Write(doc);
  EXPECT_NE(rtf.find("{\\*\\mypicture}"), std::string::npos);
  EXPECT_EQ(rtf.find("\\jpegblip"), std::string::npos);
}

// An independent reader of the public format: unrtf finds the text, the
// bold and italic runs, the table cells and the link text.
TEST(RtfWriter, IndependentReaderAgrees) {
  ASSERT_TRUE(HaveProgram("unrtf")) << "unrtf is installed by scripts/setup";
  TRVStyle style;
  TFontInfo bold, italic;
  bold.Style.Include(fsBold);
  italic.Style.Include(fsItalic);
  const Integer b = style.FindOrAddTextStyle(bold), i = style.FindOrAddTextStyle(italic);
  TRVDocument doc(&style);
  doc.RVData.AddNLW(u"Plain start ", 0, 0);
  doc.RVData.AddNLW(u"strong words", b, -1);
  doc.RVData.AddNLW(u"leaning words", i, 0);
  auto table = std::make_unique<TRVTableItemInfo>(2, 2);
  table->Cells(0, 0)->SetItemTextW(0, u"cellA");
  table->Cells(1, 1)->SetItemTextW(0, u"cellD");
  doc.RVData.AddTable(std::move(table), 0);
  doc.RVData.AddNLW(u"after", 0, 0);
  TTestFolder folder("rtf");
  const std::string path = folder / "doc.rtf";
  std::ofstream(path, std::ios::binary) << TRtfDocumentWriter().Write(doc);
  const std::string text = RunOutput("unrtf --text '" + path + "' 2>/dev/null");
  for (const char* w : {"Plain start", "strong words", "leaning words", "cellA", "cellD", "after"})
    EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
  const std::string html = RunOutput("unrtf --html '" + path + "' 2>/dev/null");
  EXPECT_NE(html.find("<b>strong words"), std::string::npos) << html;
  EXPECT_NE(html.find("<i>leaning words"), std::string::npos) << html;
  EXPECT_NE(html.find("<table"), std::string::npos) << html;
  EXPECT_NE(html.find("cellD"), std::string::npos) << html;
}

// The automatic loader's cases.
TEST(AutoLoader, TellsFormsApart) {
  const std::string utf16 = std::string("\xFF\xFE" "a\0b\0\r\0\n\0c\0", 12);
  const std::string utf16be = std::string("\xFE\xFF\0a\0b", 6);
  const std::string zeroInside = std::string("ab\0c", 4);
  const struct {
    const char* Name;
    std::string Bytes;
    TRVAutoTextMode Mode;
    TRVLoadedKind Kind;
    std::string Outline;
  } cases[] = {
      {"RTF", "{\\rtf1 hi}", rvatSystemCodePage, rvlkRtf, "hi"},
      {"just the RTF magic is text", "{\\rtf", rvatSystemCodePage, rvlkText, "{\\rtf"},
      {"all zero bytes", std::string(6, '\0'), rvatSystemCodePage, rvlkText, ""},
      {"empty", "", rvatSystemCodePage, rvlkText, ""},
      {"UTF-16 with its mark", utf16, rvatSystemCodePage, rvlkUnicodeText, "ab/c"},
      {"UTF-16 big-endian mark", utf16be, rvatSystemCodePage, rvlkUnicodeText, "ab"},
      {"a zero byte among bytes 3 to 500", zeroInside, rvatSystemCodePage, rvlkUnicodeText, "\u6261\u6300"},
      {"odd length is never UTF-16", std::string("ab\0", 3), rvatSystemCodePage, rvlkText, std::string("ab\0", 3)},
      {"8-bit lines", "caf\xE9\r\nx\ny", rvatSystemCodePage, rvlkText, "caf\u00E9/x/y"},
      {"UTF-8 as 8-bit without detection", "caf\xC3\xA9", rvatSystemCodePage, rvlkText, "caf\u00C3\u00A9"},
      {"UTF-8 detected", "caf\xC3\xA9", rvatDetectUtf8, rvlkUtf8Text, "caf\u00E9"},
      {"invalid UTF-8 stays 8-bit", "caf\xE9", rvatDetectUtf8, rvlkText, "caf\u00E9"},
      {"overlong UTF-8 stays 8-bit", "\xC0\xAF", rvatDetectUtf8, rvlkText, "\u00C0\u00AF"},
  };
  for (const auto& c : cases) {
    TRVStyle style;
    TRVDocument doc(&style);
    EXPECT_EQ(RVLoadAuto(doc, c.Bytes, c.Mode), c.Kind) << c.Name;
    EXPECT_EQ(Outline(doc.RVData), c.Outline) << c.Name;
  }
  // The native form by its magic.
  TRVStyle style;
  TRVDocument doc(&style);
  doc.RVData.AddNLW(u"native", 0, 0);
  const AnsiString rvf = SaveRVF(doc);
  TRVDocument back(&style);
  EXPECT_EQ(RVLoadAuto(back, rvf), rvlkNative);
  EXPECT_EQ(Outline(back.RVData), "native");
}

TEST(TextExport, CodePageAndUnicodeFiles) {
  TRVStyle style;
  TRVDocument doc(&style);
  WideString longLine;
  for (int k = 0; k < 20; ++k) longLine += u"word ";
  doc.RVData.AddNLW(u"caf\u00E9 \u0416", 0, 0);
  doc.RVData.AddNLW(longLine, 0, 0);
  const AnsiString ansi = RVTextFileBytes(doc, false);
  EXPECT_EQ(ansi.substr(0, 9), "caf\xE9 ?\r\nw");
  EXPECT_EQ(ansi.find("\r\n", 9), 8u + 79u);  // wrapped at the last blank within 80
  const AnsiString wide = RVTextFileBytes(doc, true);
  EXPECT_EQ(wide.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(wide.substr(2, 12), std::string("c\0a\0f\0\xE9\0 \0\x16\x04", 12));
  TRVDocument back(&style);
  EXPECT_EQ(RVLoadAuto(back, wide), rvlkUnicodeText);
  EXPECT_TRUE(back.RVData.GetItemTextW(0) == u"caf\u00E9 \u0416");
}

// RTF of other writers (pandoc 2.17, LibreOffice 7.4; fixtures/README.md
// says how they were made): the text, its bold and italic runs, the link and
// its target, and the table's cells.
TEST(RtfReader, FilesOfOtherWriters) {
  const char* dir = std::getenv("RV_FIXTURES");
  ASSERT_NE(dir, nullptr);
  for (const char* name : {"pandoc-2.17.rtf", "libreoffice-7.4.rtf"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    TRVStyle style;
    TRVDocument doc(&style);
    TRtfDocumentReader().Read(doc, bytes.str());
    WideString text = doc.RVData.GetPlainText();
    for (char16_t& c : text)
      if (c == u'\r' || c == u'\n') c = u' ';
    for (const char16_t* part : {u"Garden notes", u"The roses need water every second day; see the plan", u"for more.",
                                 u"Tulips in the front bed", u"Caf\u00E9 corner with \u20AC prices",
                                 u"\u201CQuoted\u201D herbs", u"Dig", u"Plant", u"Water", u"Last line with H"})
      EXPECT_NE(text.find(part), WideString::npos) << UTF8Encode(part) << " in " << UTF8Encode(text);
    bool bold = false, italic = false, link = false, table = false;
    RVWalkItems(doc.RVData, [&](TCustomRVData& D, Integer I) {
      const auto& it = D.GetItem(I);
      if (it.Kind == rvkTable) {
        table = it.Table->RowCount() == 3 && it.Table->ColCount() == 2 && it.Table->Cells(2, 1) &&
                it.Table->Cells(2, 1)->GetPlainText().find(u"Thyme") != WideString::npos;
        return;
      }
      if (it.Kind != rvkText) return;
      const TFontInfo& f = style.TextStyles[static_cast<size_t>(it.StyleNo)];
      const WideString t = it.TextW();
      if (t.find(u"water") != WideString::npos && f.Style.Contains(fsBold)) bold = true;
      if (t.find(u"roses") != WideString::npos && f.Style.Contains(fsItalic)) italic = true;
      if (f.Jump && t.find(u"the plan") != WideString::npos && it.Tag == u"https://example.org/plan") link = true;
    });
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    EXPECT_TRUE(link);
    EXPECT_TRUE(table);
  }
}
