/*
 * Checks the RTF reader and writer, the loader that tells file forms apart, and the plain text
 * export. The usual path builds a style sheet and a document on it, reads RTF into the document,
 * normalizes it and compares either a one-line outline of its items or single fields. The random
 * tests start from a generated document instead, write it, and read the bytes back whole or
 * damaged. Each test makes its own documents, so none depends on another having run. Two need
 * something from outside: the unrtf program, and a folder of sample files named by RV_FIXTURES.
 */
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

// Uses a new reader with no event handlers for each call, so links and pictures take the reader's
// own path. Exceptions pass through to the caller, whose throw and no-throw checks depend on that.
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
    // The flags of the later item choose the separator, and ParaStart is asked before LineStart,
    // so an item with both shows "/". A line break without a new paragraph shows "^": "one\par
    // two\line three" gives "one/two^three".
    if (i > 0) s += item.ParaStart ? "/" : item.LineStart ? "^" : "|";
    // A table adds one fixed word whatever its cells hold, so cell contents need checks of their
    // own.
    if (item.Kind == rvkText) s += UTF8Encode(item.TextW());
    else if (item.Kind == rvkTable) s += "[table]";
    else if (item.Kind == rvkPicture) s += "[picture]";
    else s += "[item]";
  }
  return s;
}

// The name goes into the shell command unquoted, so pass a plain program name. The exit status of
// "command -v" is the answer and its output is thrown away.
bool HaveProgram(const char* Name) {
  return std::system((std::string("command -v ") + Name + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command printed, even if it failed, since its exit status is dropped; a pipe
// that cannot be opened gives an empty string. Callers therefore have to check the text itself.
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
  // One generator runs through every round, so a failing round is repeated by starting again from
  // the printed seed, not from the round's number.
  const unsigned seed = EnvNumber("VX_RTF_SEED", 20261219);
  const unsigned rounds = EnvNumber("VX_RTF_ROUNDS", 150);
  std::printf("RTF round trips: seed %u, %u rounds\n", seed, rounds);
  std::mt19937 random(seed);
  for (unsigned round = 0; round < rounds; ++round) {
    TRVStyle style;
    TRVDocument doc(&style);
    RandomRtfDocument(random, style, doc);
    const AnsiString rtf = TRtfDocumentWriter().Write(doc);
    TRVStyle style2;
    TRVDocument back(&style2);
    ASSERT_NO_THROW(ReadRtf(back, rtf)) << "round " << round;
    ExpectSameRtfData(doc.RVData, style, back.RVData, style2, "round " + std::to_string(round));
    // Stops at the first round that differs and prints its RTF. The comparison reports through the
    // test's failure state and returns nothing, so that state is what has to be asked.
    if (::testing::Test::HasFailure()) {
      std::printf("seed %u round %u:\n%s\n", seed, round, rtf.c_str());
      return;
    }
    // Comparing bytes also catches a loss that the item comparison does not look at.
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
    RandomRtfDocument(random, style, doc);
    AnsiString rtf = TRtfDocumentWriter().Write(doc);
    const int changes = 1 + static_cast<int>(random() % 8);
    // A cut at position 0 leaves nothing, and the next change would then take a remainder by zero;
    // the check for empty bytes ends the loop first.
    for (int k = 0; k < changes && !rtf.empty(); ++k) {
      const size_t at = random() % rtf.size();
      // The four kinds are a cut, one random byte, a stretch of up to 199 bytes repeated in front
      // of itself, and one extra character out of those RTF gives a meaning to.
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
      // The size is that of the damaged bytes, so an input cut short has to give a small document.
      // The same bound on text styles below catches a sheet that grows without input to account
      // for it.
      EXPECT_LE(static_cast<size_t>(items), rtf.size() + 1) << "round " << round;
      EXPECT_LE(static_cast<size_t>(style2.TextStyleCount()), rtf.size() + 1) << "round " << round;
      (void)TRtfDocumentWriter().Write(back);
    } catch (const ERichViewError&) {
      // A read that fails halfway must not leave the items it had already added. Exceptions of
      // other types are not caught here and fail the test.
      EXPECT_EQ(back.RVData.ItemCount(), 0);
    }
  }
}

// Hand-written inputs, each read into the expected outline of items.
TEST(RtfReader, HandWrittenCases) {
  // Balanced braces around one word: depth alone must neither exhaust the stack nor lose the text.
  const std::string deep = std::string(1000, '{') + "deep" + std::string(1000, '}');
  // Expected strings use the separators of Outline. In the \bin4 case the four bytes after the
  // blank are "}}{x", so the next brace closes the starred group and "b" is ordinary text again;
  // counting those braces would end the document early. In the charset case the same byte B9 is
  // read twice: charset 238 makes it U+0105, while font 0, which names no charset, falls back to
  // code page 1252 and gives U+00B9.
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
    // The expected outlines describe the normalized list, not the items as the reader happened to
    // add them.
    doc.RVData.Normalize();
    EXPECT_EQ(Outline(doc.RVData), c.Outline) << c.Name;
  }
}

// The old item is added once, so the first input, the empty one, shows that a failed read drops
// earlier content; the others show that nothing is left behind. The last input differs from the
// RTF opening by a single letter.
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
  // The loop variable must be unsigned: with a signed char a byte such as 0x89 would shift to a
  // negative index. The high half is written first, so 0x89 becomes "89".
  for (unsigned char b : png) {
    static const char* k = "0123456789ABCDEF";
    hex += k[b >> 4];
    hex += k[b & 15];
  }
  // Inside the raw string "\\l" is RTF's escaped backslash, so the field's instruction holds the
  // switch \l "top". In the table \clmgf and \clvmgf open a merge across and down, and \clmrg and
  // \clvmrg continue it; the continued cells still have their own \cell in the text.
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
  // The event gets the address and the bookmark already joined by "#", and what it puts in Tag
  // becomes the tag of the link's item. The prefix shows that the handler's value is used, not the
  // bare target.
  reader.OnReadHyperlink = [&](const WideString& Target, WideString& Tag) {
    seen = Target;
    Tag = u"tag:" + Target;
  };
  reader.Read(doc, rtf);
  doc.RVData.Normalize();
  // The checks below address items by their place in this outline: 0 to 2 are the first
  // paragraph's runs, 3 the link, 4 the table and 5 the picture. A different outline therefore
  // ends the test here.
  ASSERT_EQ(Outline(doc.RVData), "Big |it|2/link/[table]/[picture]");
  const auto font = [&](Integer i) { return style.TextStyles[static_cast<size_t>(doc.RVData.GetItem(i).StyleNo)]; };
  EXPECT_TRUE(font(0).FontName == u"Times New Roman");
  // \fs counts half points, so 28 gives 14.
  EXPECT_EQ(font(0).Size, 14);
  EXPECT_TRUE(font(0).Style.Contains(fsBold));
  // A colour keeps red in its lowest byte: entry 1 of the colour table, red 255, is 0x0000FF, and
  // entry 2, blue 255, is 0xFF0000.
  EXPECT_EQ(font(0).Color, 0x0000FF);
  EXPECT_TRUE(font(1).Style.Contains(fsItalic) && font(1).Style.Contains(fsUnderline));
  EXPECT_EQ(font(1).BackColor, 0xFF0000);
  // Bold is off through \b0, which follows the closed group, and \super raises the text.
  EXPECT_FALSE(font(2).Style.Contains(fsBold));
  EXPECT_GT(font(2).VShift, 0);
  const TParaInfo& p = style.ParaStyles[static_cast<size_t>(doc.RVData.GetItem(0).ParaNo)];
  EXPECT_EQ(p.Alignment, rvaCenter);
  // Lengths in RTF are twips, 15 to a pixel at 96 dpi: 300 gives 20, -150 gives -10 and 60 gives
  // 4. The table's \trgaph75 below gives 5 in the same way.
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
  // A position covered by a merge has no cell, so Cells gives null there and callers must test
  // before use.
  EXPECT_EQ(t.Cells(0, 1), nullptr);
  EXPECT_EQ(t.Cells(0, 2)->RowSpan, 2);
  EXPECT_EQ(t.Cells(0, 2)->VAlign, rvcMiddle);
  EXPECT_EQ(t.Cells(1, 2), nullptr);
  EXPECT_EQ(t.CellPadding, 5);
  EXPECT_TRUE(t.Cells(1, 1)->GetItemTextW(0) == u"E");
  const auto& pic = doc.RVData.GetItem(5);
  EXPECT_EQ(RVGraphicClassName(*pic.Graphic), "TPngImage");
  // The bytes must come back exactly, so the picture is kept as stored and not encoded again.
  EXPECT_EQ(RVGraphicBytes(*pic.Graphic), png);
  // A width of 3 scaled by 200 percent.
  EXPECT_EQ(pic.ImageWidth, 6);
}

// Pictures named by a location come from the program's event alone: what it
// gives replaces the field's shown result (switches before and after the
// location passed over), what it refuses leaves the result as text, and a
// hidden field asks nothing.
TEST(RtfReader, LinkedPicturesComeFromTheEvent) {
  const std::string rtf =
      R"({\rtf1 a{\field{\*\fldinst INCLUDEPICTURE \d "pics/one.png" \* MERGEFORMAT}{\fldrslt shown}}b)"
      R"({\field{\*\fldinst{ INCLUDEPICTURE  https://example.org/two.png }}{\fldrslt{\b kept}}}c)"
      R"({\v{\field{\*\fldinst INCLUDEPICTURE "hidden.png"}{\fldrslt h}}}\par})";
  const AnsiString png = PngBytes(4, 3, 9);
  std::vector<WideString> asked;
  TRtfDocumentReader reader;
  // The handler refuses a location by leaving Graphic empty, as it does for the second one. Both
  // sizes are 0 because these fields state none.
  reader.OnImportPicture = [&](const WideString& Location, Integer Width, Integer Height,
                               std::unique_ptr<TGraphic>& Graphic) {
    asked.push_back(Location);
    EXPECT_EQ(Width, 0);
    EXPECT_EQ(Height, 0);
    if (Location == u"pics/one.png") Graphic = RVCreateGraphic("TPngImage", png);
  };
  TRVStyle style;
  TRVDocument doc(&style);
  reader.Read(doc, rtf);
  doc.RVData.Normalize();
  EXPECT_EQ(Outline(doc.RVData), "a|[picture]|b|kept|c");
  // Pins the order as well as the set: the unquoted address arrives without its surrounding
  // blanks, and the hidden field's location is absent.
  EXPECT_EQ(asked, (std::vector<WideString>{u"pics/one.png", u"https://example.org/two.png"}));
  const auto& pic = doc.RVData.GetItem(1);
  ASSERT_EQ(pic.Kind, rvkPicture);
  EXPECT_EQ(RVGraphicBytes(*pic.Graphic), png);
  EXPECT_EQ(pic.ImageWidth, 0) << "the picture's own size";
  // Without the event the shown results are read, as before.
  TRVStyle style2;
  TRVDocument plain(&style2);
  TRtfDocumentReader().Read(plain, rtf);
  plain.RVData.Normalize();
  // "shown" has the formatting of its neighbours and joins them in one run; "kept" is bold and
  // stays apart.
  EXPECT_EQ(Outline(plain.RVData), "ashownb|kept|c");
}

// A bitmap without its file header (\dibitmap) and a metafile kept opaque.
TEST(RtfReader, BitmapsAndMetafiles) {
  // A 2x1 24-bit bitmap: 40-byte header, one row padded to 8 bytes.
  std::string dib;
  // Appends the lowest byte first, as the bitmap header stores its numbers: 40 becomes 28 00 00
  // 00.
  auto u32 = [&](unsigned v) {
    for (int k = 0; k < 4; ++k) dib += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  // The header's own size, then width 2 and height 1. One plane and 24 bits per pixel follow as
  // 16-bit values, then no compression and 8 bytes of pixels.
  u32(40), u32(2), u32(1);
  dib += '\x01', dib += '\0', dib += '\x18', dib += '\0';
  u32(0), u32(8), u32(0), u32(0), u32(0), u32(0);
  // Two pixels in blue, green, red order take 6 bytes, and 2 more pad the row to a multiple of
  // four. The length is given because the data holds zero bytes.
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
  // The item's flag and its style's flag must agree, so both are checked. U+0416 has no place in
  // code page 1252, which makes the second run Unicode.
  EXPECT_FALSE(doc.RVData.GetItem(0).Unicode);
  EXPECT_EQ(doc.RVData.GetItem(0).AnsiText, "caf\xE9 ");
  EXPECT_FALSE(style.TextStyles[static_cast<size_t>(doc.RVData.GetItem(0).StyleNo)].Unicode);
  EXPECT_TRUE(doc.RVData.GetItem(1).Unicode);
  // Reads into the document that already holds the mixed result. Item 0 can only be Unicode if the
  // new read replaced the old items.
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
  // With Handled set, Group stands in place of the writer's own picture group. The same writer is
  // used again, so the missing \jpegblip also shows that nothing of the first output is carried
  // over.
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
  // The cells are filled before the table is handed over, because the move below leaves this
  // pointer empty. Setting item 0 counts on a new cell already holding an item.
  auto table = std::make_unique<TRVTableItemInfo>(2, 2);
  table->Cells(0, 0)->SetItemTextW(0, u"cellA");
  table->Cells(1, 1)->SetItemTextW(0, u"cellD");
  doc.RVData.AddTable(std::move(table), 0);
  doc.RVData.AddNLW(u"after", 0, 0);
  TTestFolder folder("rtf");
  const std::string path = folder / "doc.rtf";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before unrtf opens it.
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
  // The literal is split after the mark because "a" is a hexadecimal digit and would be taken into
  // the escape. Lengths are explicit since the zeros would end the string: 2 bytes of mark and
  // five units of 2 make 12.
  const std::string utf16 = std::string("\xFF\xFE" "a\0b\0\r\0\n\0c\0", 12);
  const std::string utf16be = std::string("\xFE\xFF\0a\0b", 6);
  const std::string zeroInside = std::string("ab\0c", 4);
  // Without a mark, a zero byte in an input of even length decides for UTF-16, lowest byte first:
  // 61 62 00 63 becomes U+6261 U+6300. Three bytes cannot be whole units and stay 8-bit, zero
  // included. The 8-bit cases expect the system code page to read E9 as U+00E9, and C3 A9 as two
  // characters unless UTF-8 detection is asked for.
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
  // 100 characters, enough to need one wrap at 80.
  for (int k = 0; k < 20; ++k) longLine += u"word ";
  doc.RVData.AddNLW(u"caf\u00E9 \u0416", 0, 0);
  doc.RVData.AddNLW(longLine, 0, 0);
  const AnsiString ansi = RVTextFileBytes(doc, false);
  // The Cyrillic letter is not in the code page and becomes "?". With the line end the first
  // paragraph takes 8 bytes, so the long one starts at offset 8.
  EXPECT_EQ(ansi.substr(0, 9), "caf\xE9 ?\r\nw");
  // Blanks fall at offsets 4, 9 and so on up to 79 of the long line, so the break stands 79
  // characters after its start.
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
  // Has to come before the path is built, since a std::string cannot be made from a null pointer.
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
    // Line ends become blanks so that a phrase is still found where a writer broke the line at one
    // of its blanks.
    for (char16_t& c : text)
      if (c == u'\r' || c == u'\n') c = u' ';
    for (const char16_t* part : {u"Garden notes", u"The roses need water every second day; see the plan", u"for more.",
                                 u"Tulips in the front bed", u"Caf\u00E9 corner with \u20AC prices",
                                 u"\u201CQuoted\u201D herbs", u"Dig", u"Plant", u"Water", u"Last line with H"})
      EXPECT_NE(text.find(part), WideString::npos) << UTF8Encode(part) << " in " << UTF8Encode(text);
    bool bold = false, italic = false, link = false, table = false;
    // Each flag is set by any run that fits, because writers divide the same text into runs
    // differently.
    RVWalkItems(doc.RVData, [&](TCustomRVData& D, Integer I) {
      const auto& it = D.GetItem(I);
      if (it.Kind == rvkTable) {
        // Assigned anew for each table met, so the last one decides. The cell is tested for null
        // before its text is read.
        table = it.Table->RowCount() == 3 && it.Table->ColCount() == 2 && it.Table->Cells(2, 1) &&
                it.Table->Cells(2, 1)->GetPlainText().find(u"Thyme") != WideString::npos;
        return;
      }
      if (it.Kind != rvkText) return;
      const TFontInfo& f = style.TextStyles[static_cast<size_t>(it.StyleNo)];
      const WideString t = it.TextW();
      if (t.find(u"water") != WideString::npos && f.Style.Contains(fsBold)) bold = true;
      if (t.find(u"roses") != WideString::npos && f.Style.Contains(fsItalic)) italic = true;
      // No hyperlink event is set on this reader, so the link's target itself is expected as the
      // tag.
      if (f.Jump && t.find(u"the plan") != WideString::npos && it.Tag == u"https://example.org/plan") link = true;
    });
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    EXPECT_TRUE(link);
    EXPECT_TRUE(table);
  }
}
