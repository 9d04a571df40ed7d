// The HTML writers, checked by independent readers: xmllint's HTML parser must
// find nothing to complain about, and Python's html.parser must see the
// document's text, link targets and picture sources.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "platform/richview/RVGraphics.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/richview/RichViewTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so that picture bytes compare exactly. A file that cannot be opened gives an
// empty string, so a missing page or picture shows up as a failed comparison and not as an
// exception.
std::string ReadFile(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held; binary mode keeps the line ends of the expectations as they
// were built.
void WriteFile(const fs::path& P, const std::string& Bytes) {
  std::ofstream out(P, std::ios::binary);
  out << Bytes;
}

// A folder of its own for one test. The process id keeps test programs running side by side apart,
// and the counter keeps several folders of one process apart. It has to outlive every check that
// reads its files, since the destructor deletes them unless VX_KEEP_TEMP is set, to whatever
// value.
struct TTempFolder {
  fs::path Path;
  TTempFolder() {
    static int counter = 0;
    Path = fs::temp_directory_path() /
           ("vx-html-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // A killed run, or one with VX_KEEP_TEMP, may have left a folder under the same process id,
    // and its files would change the names the writers choose.
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TTempFolder() {
    if (!std::getenv("VX_KEEP_TEMP")) fs::remove_all(Path);
  }
};

// Whether a picture goes out as a file: GIF and PNG as they are, the rest
// when it converts to PNG.
bool Exportable(const TGraphic& G) {
  // The class name decides first. Of the others, only a stored graphic that does not decode is
  // held back; a graphic of another type counts as convertible.
  const AnsiString cls = RVGraphicClassName(G);
  if (cls == "TPngImage" || cls == "TGIFImage") return true;
  auto* stored = dynamic_cast<const TRVStoredGraphic*>(&G);
  return !stored || stored->Decoded();
}

// What the checker should find: the text as a reader sees it (control
// characters are not text) and the targets of written links.
std::string Expectation(const TRVDocument& Doc, const std::vector<std::string>& Images, bool CheckImages) {
  // Control characters are not text: the writers leave them out.
  auto clean = [](const WideString& S) {
    // Working on single UTF-16 units is enough here: both halves of a surrogate pair lie far above
    // 0x20, so characters such as emoji come through whole.
    WideString out;
    for (char16_t c : S)
      if (c >= 0x20 || c == u'\t') out += c;
    return UTF8Encode(out);
  };
  // In an attribute a tab is a control character like the others.
  auto cleanLink = [](const WideString& S) {
    WideString out;
    for (char16_t c : S)
      if (c >= 0x20) out += c;
    return UTF8Encode(out);
  };
  // The plain text, paragraphs, lines and cells apart.
  std::function<WideString(const TCustomRVData&)> plain = [&](const TCustomRVData& Data) {
    // Recursive, since a cell is a list of items itself and may hold further tables; that is why
    // the lambda is kept in a std::function that can name itself.
    WideString out;
    for (const auto& it : Data.Items()) {
      // The blank stands where a paragraph or line begins, so that the last word of one line and
      // the first of the next do not read as one word.
      if (it->ParaStart || it->LineStart) out += u' ';
      if (it->Kind == rvkText) {
        for (char16_t c : it->TextW())
          if (c >= 0x20 || c == u'\t') out += c;
      } else if (it->Kind == rvkTable) {
        // Cells go row by row. A cell merged into another is null and adds nothing, not even its
        // blank.
        for (Integer r = 0; r < it->Table->RowCount(); ++r)
          for (Integer c = 0; c < it->Table->ColCount(); ++c)
            if (const auto* cell = it->Table->Cells(r, c)) out += u' ' + plain(*cell);
      }
    }
    return out;
  };
  const WideString text = plain(Doc.RVData);
  std::string out = "T " + clean(text) + "\n";
  // The walk hands out mutable lists, so it wants a mutable document; the callback below only
  // reads.
  TRVDocument& doc = const_cast<TRVDocument&>(Doc);
  RVWalkItems(doc.RVData, [&](TCustomRVData& Data, Integer I) {
    const auto& it = Data.GetItem(I);
    const TRVStyle& st = *Doc.Style();
    // What makes text a link is the Jump flag of its style, with the tag as target, so StyleNo
    // must be a valid index into TextStyles. Empty text is not expected to leave a link. A hot
    // picture needs a tag and a graphic that really goes out, because without the picture there is
    // nothing to click.
    if (it.Kind == rvkText && !it.TextW().empty() && st.TextStyles[static_cast<size_t>(it.StyleNo)].Jump)
      out += "L " + cleanLink(it.Tag) + "\n";
    if (it.Kind == rvkHotPicture && !it.Tag.empty() && it.Graphic && !it.Graphic->Empty() && Exportable(*it.Graphic))
      out += "L " + cleanLink(it.Tag) + "\n";
  });
  for (const auto& i : Images) out += "I " + i + "\n";
  // Tells the checker that the pictures were not listed, as opposed to a page that should have
  // none.
  if (!CheckImages) out += "X images\n";
  return out;
}

// Runs both readers over pages and their expectations; empty when all agree.
std::string CheckPages(const std::vector<std::pair<fs::path, std::string>>& Pages) {
  // Each reader is started once with all pages on its command line, so the cost does not grow by
  // two processes a page. Paths are put in single quotes and must not contain one.
  std::string lint = "xmllint --html --noout";
  // HTML_CHECKER names the Python script. Without it the returned message is not empty, so the
  // test fails instead of passing unchecked.
  const char* checker = std::getenv("HTML_CHECKER");
  if (!checker) return "HTML_CHECKER is not set";
  std::string check = std::string("python3 '") + checker + "'";
  for (size_t i = 0; i < Pages.size(); ++i) {
    // The suffix goes after the full name: page1.htm gets page1.htm.expected beside it.
    const fs::path expected = Pages[i].first.string() + ".expected";
    WriteFile(expected, Pages[i].second);
    lint += " '" + Pages[i].first.string() + "'";
    check += " '" + Pages[i].first.string() + "' '" + expected.string() + "'";
  }
  // Error output is merged into the result, so a mere warning from xmllint is already a problem.
  std::string problems = rvtest::RunCommand(lint + " 2>&1");
  const std::string checked = rvtest::RunCommand(check + " 2>&1");
  if (checked != "ok\n") problems += checked;
  return problems;
}

// A document of everything the writers carry: styled and linked runs, every
// alignment, a line break, nested lists, a table with merges, pictures of
// each kind, a linked picture, a line and a checkpoint.
void SampleDocument(TRVStyle& Style, TRVDocument& Doc) {
  // Each style starts as a copy of style 0 and changes only what it is about, so
  // FindOrAddTextStyle gets a distinct style and returns its index for the items below.
  TFontInfo bold = Style.TextStyles[0];
  bold.Style = {fsBold, fsItalic, fsUnderline};
  bold.Color = 0x0000FF;
  bold.BackColor = 0x00FFFF;
  // The quotes in the font name must survive both an attribute value and a style rule.
  bold.FontName = u"Courier \"New\"";
  const Integer sBold = Style.FindOrAddTextStyle(bold);
  TFontInfo link = Style.TextStyles[0];
  link.Jump = true;
  link.Color = 0xFF0000;
  const Integer sLink = Style.FindOrAddTextStyle(link);
  TFontInfo sup = Style.TextStyles[0];
  // The raised text is what the plain flavour is expected to write as a sup element.
  sup.VShift = 50;
  sup.Size = 30;
  const Integer sSup = Style.FindOrAddTextStyle(sup);
  TParaInfo centre;
  centre.Alignment = rvaCenter;
  centre.Border.Style = rvbDouble;
  centre.Background.Color = 0xEEEEEE;
  const Integer pCentre = Style.FindOrAddParaStyle(centre);
  // Two levels, the inner one decimal, so that the pages hold the numbered list the test looks
  // for.
  TRVListInfo bullets;
  bullets.Levels.resize(2);
  bullets.Levels[1].ListType = rvlstDecimal;
  bullets.Levels[1].FormatString = u"%0:s.";
  Style.ListStyles.push_back(bullets);

  auto& d = Doc.RVData;
  // Markup characters, a double blank, and characters that are ever harder to encode: two that
  // windows-1252 has, a Cyrillic and a Chinese one it lacks, and an emoji that takes two UTF-16
  // units. A paragraph number of -1 in the calls below goes on with the current paragraph.
  d.AddNLW(u"Plain <text> & \"quotes\"  two blanks, \u00E9\u20AC\u0416\u4E2D\U0001F600", 0, 0);
  d.AddNLW(u" bold", sBold, -1);
  d.AddNLW(u"a link", sLink, -1);
  // The ampersand and the quotes in the target need escaping inside href, and the checker must get
  // them back unchanged.
  d.SetItemTag(d.ItemCount() - 1, u"http://example.org/?a=1&b=\"2\"");
  d.AddNLW(u"sup", sSup, -1);
  // LineStart without ParaStart is a line break inside the paragraph.
  auto line = TCustomRVItemInfo::NewText(u"second line", 0);
  line->ParaStart = false;
  line->LineStart = true;
  d.AddItem(std::move(line), -1);
  d.AddNLW(u"centred", 0, pCentre);
  d.GetItem(d.ItemCount() - 1).Checkpoint = TRVCheckpoint{u"here", false};
  // The levels step into the inner list, stay there for a second item and come back out, so
  // opening, continuing and closing a nested list all occur. The marker starts the paragraph and
  // its text follows with -1.
  for (Integer level : {0, 1, 1, 0}) {
    auto m = std::make_unique<TCustomRVItemInfo>(rvkListMarker);
    m->ListNo = 0;
    m->ListLevel = level;
    d.AddItem(std::move(m), 0);
    d.AddNLW(u"item " + UTF8Decode(std::to_string(level)), 0, -1);
  }
  // The cells read cell0 to cell5. The merge at row 0, column 0 is two columns wide and one row
  // high, and gives the colspan the test looks for. It comes after the filling loop because it
  // leaves Cells(0, 1) null.
  auto t = std::make_unique<TRVTableItemInfo>(2, 3);
  t->BestWidth = -50;
  t->Color = 0x00FF00;
  for (Integer r = 0; r < 2; ++r)
    for (Integer c = 0; c < 3; ++c) t->Cells(r, c)->SetItemTextW(0, u"cell" + UTF8Decode(std::to_string(r * 3 + c)));
  t->MergeCells(0, 0, 2, 1);
  t->Cells(1, 2)->VAlign = rvcBottom;
  t->Cells(1, 2)->BestWidth = -20;
  d.AddTable(std::move(t), 0);
  // The order of the pictures fixes their file numbers: PNG 1, GIF 2, JPEG 3, linked PNG 4.
  // OptionsAndEvents also finds them by counting from the end of the list, so an item added below
  // here shifts its indices.
  d.AddPicture(RVCreateGraphic("TPngImage", rvtest::PngBytes(4, 3, 1)), 0);
  d.AddPicture(RVCreateGraphic("TGIFImage", rvtest::GifBytes()), -1);
  d.AddPicture(RVCreateGraphic("TJPEGImage", rvtest::JpegBytes(5, 5, 2)), -1);
  d.GetItem(d.ItemCount() - 1).ImageWidth = 50;
  d.AddHotPicture(RVCreateGraphic("TPngImage", rvtest::PngBytes(2, 2, 3)), -1);
  d.SetItemTag(d.ItemCount() - 1, u"note://1");
  d.AddBreak(3, rvbsLine, 0x808080);
  d.AddNLW(u"", 0, 0);  // an empty paragraph
  Doc.Color = 0xF0F0F0;
}

// Six pages come out: the plain flavour with and without UTF-8, and the style sheet flavour in all
// four mixes of UTF-8 and inline CSS.
TEST(HtmlWriter, BothFlavoursPassIndependentReaders) {
  TTempFolder dir;
  TRVStyle style;
  TRVDocument doc(&style);
  SampleDocument(style, doc);
  std::vector<std::pair<fs::path, std::string>> pages;
  int n = 0;
  for (TRVHtmlFlavour flavour : {rvhfPlain, rvhfStyleSheets}) {
    for (bool utf8 : {false, true}) {
      for (bool inlineCss : {false, true}) {
        if (flavour == rvhfPlain && inlineCss) continue;
        THtmlDocumentWriter w;
        w.Flavour = flavour;
        w.Title = u"Title & <more>";
        w.Options = {rvsoImageSizes, rvsoUseCheckpointsNames, rvsoNoHypertextImageBorders};
        if (utf8) w.Options.Include(rvsoUTF8);
        if (inlineCss) w.Options.Include(rvsoInlineCSS);
        // All pages share one folder, so each needs its own prefix; the third page writes p3_1.png
        // and so on.
        w.ImagesPrefix = "p" + std::to_string(++n) + "_";
        const fs::path file = dir.Path / ("page" + std::to_string(n) + ".htm");
        w.SaveToFile(doc, file.string());
        const std::string p = w.ImagesPrefix;
        pages.push_back({file, Expectation(doc, {p + "1.png", p + "2.gif", p + "3.png", p + "4.png"}, true)});
        const std::string html = ReadFile(file);
        // GIF and PNG go out unchanged, the JPEG as PNG.
        EXPECT_EQ(ReadFile(dir.Path / (p + "1.png")), rvtest::PngBytes(4, 3, 1));
        EXPECT_EQ(ReadFile(dir.Path / (p + "2.gif")), rvtest::GifBytes());
        // A PNG file begins with one byte followed by the letters PNG, which is enough to show
        // that the JPEG was converted.
        EXPECT_EQ(ReadFile(dir.Path / (p + "3.png")).substr(1, 3), "PNG");
        EXPECT_NE(html.find("<a name=\"here\"></a>"), std::string::npos);
        EXPECT_NE(html.find("width=\"50\""), std::string::npos);
        EXPECT_NE(html.find("border=\"0\""), std::string::npos);
        EXPECT_NE(html.find("<title>Title &amp; &lt;more&gt;</title>"), std::string::npos);
        EXPECT_NE(html.find(utf8 ? "charset=utf-8" : "charset=windows-1252"), std::string::npos);
        EXPECT_NE(html.find("colspan=\"2\""), std::string::npos);
        EXPECT_NE(html.find("<ol"), std::string::npos);
        if (!utf8) {
          // Even characters that windows-1252 could hold in one byte have to be written as
          // references.
          for (unsigned char c : html) ASSERT_LT(c, 0x80) << "8-bit pages are ASCII with references";
        }
        if (flavour == rvhfPlain) {
          EXPECT_NE(html.find("<b><i><u>"), std::string::npos);
          EXPECT_NE(html.find("<sup>"), std::string::npos);
          EXPECT_EQ(html.find("style="), std::string::npos);
        } else if (inlineCss) {
          EXPECT_EQ(html.find("<style"), std::string::npos);
          EXPECT_NE(html.find("font-weight: bold"), std::string::npos);
        } else {
          EXPECT_NE(html.find(".rvts1 {"), std::string::npos);
          EXPECT_NE(html.find("class=\"rvps1\""), std::string::npos);
        }
      }
    }
  }
  // Both readers run only now, when all pages are written, and while the folder still exists.
  EXPECT_EQ(CheckPages(pages), "");
}

TEST(HtmlWriter, OptionsAndEvents) {
  TRVStyle style;
  TRVDocument doc(&style);
  SampleDocument(style, doc);
  THtmlDocumentWriter w;
  w.Options = {rvsoMiddleOnly, rvsoUseItemImageFileNames};
  // Counted from the end of SampleDocument's list: six back is the first PNG, three back the
  // linked picture; between them the GIF and the JPEG keep no name. The bullet is added only after
  // this, as it would move both indices by one.
  doc.RVData.GetItem(doc.RVData.ItemCount() - 6).FileName = "http://example.org/a.png";
  doc.RVData.GetItem(doc.RVData.ItemCount() - 3).FileName = "pics/hot.png";
  w.OnWriteHead = [](AnsiString& Head) { Head += "<meta name=\"GENERATOR\" content=\"x\">"; };
  w.OnWriteHyperlink = [](const TCustomRVItemInfo& Item, WideString& Target) { Target = u"mailto:" + Item.Tag; };
  int bullets = 0;
  w.OnSaveBullet = [&](const TCustomRVItemInfo&, TRVColor, const AnsiString&, WideString& Src) {
    ++bullets;
    Src = u"bullet_1.png";
  };
  doc.RVData.AddBullet(1, 0);
  const std::string body = w.Write(doc);  // no file: only named pictures
  EXPECT_EQ(body.find("<html"), std::string::npos);
  EXPECT_EQ(body.find("GENERATOR"), std::string::npos) << "no head in a body-only page";
  // A match at position 0 means that the body begins with a paragraph.
  EXPECT_EQ(body.rfind("<p", 0), 0u) << body.substr(0, 40);
  EXPECT_NE(body.find("src=\"http://example.org/a.png\""), std::string::npos);
  EXPECT_NE(body.find("href=\"mailto:note://1\""), std::string::npos) << "the linked picture takes the event too";
  EXPECT_NE(body.find("src=\"pics/hot.png\""), std::string::npos);
  EXPECT_EQ(body.find("height="), std::string::npos) << "sizes only when asked";
  EXPECT_NE(body.find("src=\"bullet_1.png\""), std::string::npos);
  EXPECT_EQ(bullets, 1);
  // The three are the first PNG, the linked picture and the bullet. Searching on from at + 1 keeps
  // the loop from finding the same tag again.
  size_t images = 0;
  for (size_t at = body.find("<img"); at != std::string::npos; at = body.find("<img", at + 1)) ++images;
  EXPECT_EQ(images, 3u) << "pictures without a stored name have nowhere to go";

  // Clearing the options also drops rvsoMiddleOnly, so the head is written again. The handlers set
  // above stay with the writer, which is why OnWriteHead shows up now.
  w.Options = {};
  w.Flavour = rvhfPlain;
  const std::string page = w.Write(doc);
  EXPECT_NE(page.find("<meta name=\"GENERATOR\" content=\"x\">\n</head>"), std::string::npos);

  // The program's own picture hook takes over a picture.
  w.OnSavePicture = [](const TCustomRVItemInfo&, const AnsiString&, WideString& Src, bool& Handled) {
    Handled = true;
    Src = u"own.png";
  };
  EXPECT_NE(w.Write(doc).find("src=\"own.png\""), std::string::npos);
}

TEST(HtmlWriter, PictureFilesStayInTheFolderUnderOwnNames) {
  TTempFolder dir;
  const std::string folder = dir.Path.string() + "/";
  WriteFile(dir.Path / "taken.png", "x");
  // The rows run in order and build on each other, as they share the set of used names. BCXY.PNG
  // becomes BCXY_2.PNG because names compare without regard to case, and both bcxy.png and
  // bcxy_1.png are gone by then. A name of dots alone shrinks to nothing and falls back to image,
  // which the row with the empty name already took, hence image_1.
  struct TCase {
    const char* Wanted;
    bool Overwrite;
    const char* Name;
  } cases[] = {
      {"../../etc/passwd", false, "passwd"},
      {"C:\\Windows\\evil.png", false, "evil.png"},
      {"a/b:c*?<x>|\"y\".png", false, "bcxy.png"},  // folder part dropped, then bad characters
      {"bcxy.png", false, "bcxy_1.png"},            // the same export never reuses a name
      {"BCXY.PNG", false, "BCXY_2.PNG"},
      {"taken.png", false, "taken_1.png"},       // an existing file stays
      {"", false, "image"},
      {"...", false, "image_1"},
      {" .hidden. ", false, "hidden"},
  };
  std::set<AnsiString> used;
  for (const auto& c : cases) EXPECT_EQ(RVHtmlPictureFileName(folder, c.Wanted, used, c.Overwrite), c.Name) << c.Wanted;
  // An empty set leaves only the file on disk in the way, and overwriting allows taking that name.
  std::set<AnsiString> fresh;
  EXPECT_EQ(RVHtmlPictureFileName(folder, "taken.png", fresh, true), "taken.png");

  // Two exports into one folder without overwriting keep the first's files.
  TRVStyle style;
  TRVDocument doc(&style);
  doc.RVData.AddPicture(RVCreateGraphic("TPngImage", rvtest::PngBytes(3, 3, 7)), 0);
  THtmlDocumentWriter w;
  // Only the part after the last slash would count as a name, and here it is empty, so the first
  // picture is plain 1.png. The second export finds that file and moves on to 1_1.png, and its
  // page must point to the new name.
  w.ImagesPrefix = "../up/";
  w.SaveToFile(doc, (dir.Path / "one.htm").string());
  w.SaveToFile(doc, (dir.Path / "two.htm").string());
  EXPECT_TRUE(fs::exists(dir.Path / "1.png"));
  EXPECT_TRUE(fs::exists(dir.Path / "1_1.png"));
  EXPECT_NE(ReadFile(dir.Path / "two.htm").find("src=\"1_1.png\""), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.Path.parent_path() / "up"));
}

// Random documents of the whole model: every page is clean HTML whose text is
// the document's.
TEST(HtmlWriter, RandomDocumentsReadBack) {
  rvtest::RegisterTestControls();
  TTempFolder dir;
  // A fixed seed gives the same documents on every run. The generator runs on through the rounds,
  // so a round cannot be repeated without those before it.
  std::mt19937 random(9101);
  std::vector<std::pair<fs::path, std::string>> pages;
  for (int round = 0; round < 16; ++round) {
    TRVStyle style;
    TRVDocument doc(&style);
    rvtest::RandomDocument(random, style, doc);
    THtmlDocumentWriter w;
    // Even rounds use style sheets and odd ones plain HTML. Every third round is UTF-8, which
    // meets both: rounds 0 and 6 on one side, 3 and 9 on the other.
    w.Flavour = round % 2 ? rvhfPlain : rvhfStyleSheets;
    w.Options = {rvsoImageSizes};
    if (round % 3 == 0) w.Options.Include(rvsoUTF8);
    if (round % 4 == 1) w.Options.Include(rvsoInlineCSS);
    const fs::path file = dir.Path / ("r" + std::to_string(round) + ".htm");
    w.ImagesPrefix = "r" + std::to_string(round) + "_";
    w.SaveToFile(doc, file.string());
    // The random pictures are not predicted, so only text and link targets are compared.
    pages.push_back({file, Expectation(doc, {}, false)});
  }
  EXPECT_EQ(CheckPages(pages), "");
}

}  // namespace
