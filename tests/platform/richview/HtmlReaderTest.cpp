// The viewer's direct reader against the window layer's reader and the walk
// over its document: the same viewer tree, field for field, on random and
// damaged pages and on mutated pages of the test fixtures; pages it does not
// know go the old way.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "platform/htmlview/HTMLViewer.h"
#include "platform/rtl/Strings.h"

namespace htmlreadertest {

std::string Utf8(const WideString& S) { return UTF8Encode(S); }

void DumpFont(std::ostringstream& O, const THvFont& F) {
  O << "{" << Utf8(F.Name) << " " << F.Size << " st" << static_cast<int>(F.Style.Contains(fsBold))
    << static_cast<int>(F.Style.Contains(fsItalic)) << static_cast<int>(F.Style.Contains(fsUnderline))
    << static_cast<int>(F.Style.Contains(fsStrikeOut)) << " c" << F.Color << " bg" << F.BackColor << " l'"
    << Utf8(F.Link) << "' sh" << F.Shift << " cs" << static_cast<int>(F.Charset) << "}";
}
void DumpLength(std::ostringstream& O, const THvLength& L) {
  O << "len(" << L.Given << "," << L.Percent << "," << L.Value << ")";
}
void DumpRect(std::ostringstream& O, const TRVRect& R) {
  O << "[" << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom << "]";
}

void DumpNodes(std::ostringstream& O, const std::vector<std::unique_ptr<THvNode>>& Nodes, int Depth);

void DumpNode(std::ostringstream& O, const THvNode& N, int Depth) {
  const std::string pad(static_cast<size_t>(Depth) * 2, ' ');
  O << pad << "node " << static_cast<int>(N.Kind) << " m";
  DumpRect(O, N.Margin);
  O << " p";
  DumpRect(O, N.Padding);
  O << " bs" << static_cast<int>(N.BorderStyle) << " bg" << N.BgColor << " al" << static_cast<int>(N.Align) << " w";
  DumpLength(O, N.Width);
  O << " j" << static_cast<int>(N.Justify) << " lc" << N.LineColor << " th" << N.Thickness << " sh" << N.Shaded
    << " bu" << static_cast<int>(N.Bullet) << " sn" << N.StartNumber << " fl" << N.FirstOfList << " in" << N.Indent;
  if (N.Kind == hvnListItem) {
    O << " if";
    DumpFont(O, N.ItemFont);
  }
  O << "\n";
  if (N.Kind == hvnSection) {
    O << pad << " text '" << Utf8(N.Text) << "'\n";
    for (const THvFontChange& f : N.Fonts) {
      O << pad << " font@" << f.Pos << " ";
      DumpFont(O, f.Font);
      O << "\n";
    }
    for (const THvImage& i : N.Images)
      O << pad << " img@" << i.Pos << " '" << Utf8(i.Source) << "' " << i.Width << "x" << i.Height << " mid"
        << i.Middle << " alt'" << Utf8(i.Alt) << "'\n";
    for (const THvFormControl& c : N.Controls) O << pad << " ctl@" << c.Pos << " '" << Utf8(c.Text) << "'\n";
  }
  if (N.Table) {
    const THvTable& t = *N.Table;
    O << pad << " table bg" << t.BgColor << " b" << t.BorderWidth << " sp" << t.CellSpacingH << "," << t.CellSpacingV
      << "," << t.BorderSpacing << " pad" << t.CellPadding << " lc" << t.LightColor << " dc" << t.DarkColor << "\n";
    for (size_t r = 0; r < t.Rows.size(); ++r) {
      for (size_t c = 0; c < t.Rows[r].size(); ++c) {
        const THvCell& cell = t.Rows[r][c];
        O << pad << "  cell " << r << "," << c << " pr" << cell.Present << " span" << cell.ColSpan << "x"
          << cell.RowSpan << " w";
        DumpLength(O, cell.Width);
        O << " h" << cell.Height << " va" << static_cast<int>(cell.VAlign) << " b" << cell.Border[0] << cell.Border[1]
          << cell.Border[2] << cell.Border[3] << " bg" << cell.BgColor << " bc" << cell.BorderColor << ","
          << cell.BorderLightColor << " bi'" << Utf8(cell.BackgroundImage) << "'\n";
        DumpNodes(O, cell.Blocks, Depth + 2);
      }
    }
  }
  DumpNodes(O, N.Children, Depth + 1);
}

void DumpNodes(std::ostringstream& O, const std::vector<std::unique_ptr<THvNode>>& Nodes, int Depth) {
  for (const auto& n : Nodes) DumpNode(O, *n, Depth);
}

std::string Dump(const THvDocument& D) {
  std::ostringstream o;
  o << "doc bg" << D.BgColor << " bi'" << Utf8(D.BackgroundImage) << "' bp" << D.BackgroundPlacement << "\n";
  DumpNodes(o, D.Blocks, 0);
  return o.str();
}

void SetDefaults(THTMLViewer& V, Integer FontSize = 9) {
  V.DefFontName = u"Tahoma";
  V.DefFontSize = FontSize;
  V.MarginWidth = V.MarginHeight = 5;
  V.DefHotSpotColor = 0x0000FF;
}

// Both readers' trees of a page, and whether the direct one took it.
struct TBoth {
  std::string Old, New;
  bool Direct = false;
};
// The decided difference of divisions: the window layer's reader carries
// what follows a division's end on in the division's last block
// ("<div>a</div>b" reads "ab"); the direct reader starts a new block there,
// which is what that reader gives when an empty division stands between.
// So the reference page has one after every division's end that text or an
// inline element follows.
std::string WithDivisionsEnded(const std::string& Html) {
  std::string out;
  auto lower = [&](size_t At, const char* Text) {
    for (size_t k = 0; Text[k] != 0; ++k)
      if (At + k >= Html.size() || std::tolower(static_cast<unsigned char>(Html[At + k])) != Text[k]) return false;
    return true;
  };
  for (size_t i = 0; i < Html.size();) {
    if (!lower(i, "</div>")) {
      out += Html[i++];
      continue;
    }
    out += Html.substr(i, 6);
    i += 6;
    size_t k = i;
    for (;;) {  // past blanks and comments
      while (k < Html.size() && std::isspace(static_cast<unsigned char>(Html[k]))) ++k;
      const size_t end = lower(k, "<!--") ? Html.find("-->", k + 4) : std::string::npos;
      if (end == std::string::npos) break;
      k = end + 3;
    }
    bool block = k >= Html.size();
    for (const char* t : {"<div", "</div", "<p", "</td", "<table", "</body", "</html", "<tr", "</tr", "</table",
                          "<blockquote", "</blockquote"})
      block = block || lower(k, t);
    if (!block) out += "<div></div>";
  }
  return out;
}

TBoth ReadBoth(const std::string& Html, Integer FontSize = 9) {
  TBoth out;
  THTMLViewer newViewer(nullptr);
  SetDefaults(newViewer, FontSize);
  newViewer.LoadFromString(Html);
  out.New = Dump(newViewer.Document());
  out.Direct = newViewer.ReadDirectly();
  THTMLViewer oldViewer(nullptr);
  SetDefaults(oldViewer, FontSize);
  oldViewer.ReaderUse = THTMLViewer::hvrQtReaderOnly;
  oldViewer.LoadFromString(out.Direct ? WithDivisionsEnded(Html) : Html);
  out.Old = Dump(oldViewer.Document());
  return out;
}


// --- Random pages -------------------------------------------------------------

// Preformatted text as mail writers quote a plain-text part or set a
// signature: lines of words, runs of blanks and tabs, empty lines, a line
// break right after the start or before the end, inline markup, references,
// and now and then what the direct reader leaves (a CR, a line break tag, a
// picture, a blank written as a reference, a block inside).
std::string PreText(std::mt19937& Random) {
  auto below = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
  auto pick = [&](std::initializer_list<const char*> Items) { return std::string(*(Items.begin() + below(static_cast<int>(Items.size())))); };
  std::string out = pick({"<pre>", "<pre>", "<PRE>", "<pre>\n", "<pre>\n", "<pre style=\"color: #333333\">",
                          "<pre style=\"margin: 0\">", "<pre style=\"font-family: Consolas\">", "<pre class=\"sig\">",
                          "<pre>\r\n", "<pre style=\"font-size: 10pt\">", "<pre\nstyle=\"margin-left: 8px\">"});
  const int n = below(7);
  for (int k = 0; k < n; ++k) {
    switch (below(16)) {
      case 0: out += "\n"; break;
      case 1: out += below(2) == 0 ? "\r\n" : "\r"; break;
      case 2: out += pick({"  ", "\t", " \t ", "    "}); break;
      case 3: out += "<b>" + pick({"bold", "b b", " x"}) + "</b>"; break;
      case 4: out += pick({"<i>it</i>", "<span style=\"color: rgb(0, 102, 204)\">blue</span>", "<u>u</u>",
                           "<font color=red>r</font>", "<a href=\"http://example.org/\">link</a>"}); break;
      case 5: out += pick({"&gt; quoted", "&amp;", "&lt;tag&gt;", "&gt;", "&amp; more", "&nbsp;", "&#10;"}); break;
      case 6:
        if (below(3) != 0) {
          out += "\n";
          break;
        }
        out += pick({"\r\n", "<br>", "<img src=\"cid:p1\">", "<p>x</p>", "\n\n", "<b>\nb</b>", "x\n</b>"}); break;
      case 7: out += pick({"-- ", "--\n"}); break;
      default: out += pick({"word", "Ann Lee", "> old line", "a", "code();", "caf\xC3\xA9", "x  y"});
    }
  }
  if (below(4) == 0) out += below(2) == 0 ? "\n" : "\r\n";
  if (below(20) != 0) out += pick({"</pre>", "</pre>", "</PRE>"});
  return out;
}

// The start of a page as office suites write mail: namespaces, a sheet
// of their rules (in a comment of the markup, now and then, which makes
// it empty for the window layer's reader), conditional comments, the
// body's link colours and a section division.
std::string OfficeHead(std::mt19937& Random) {
auto below = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
auto Chance = [&](int Percent) { return below(100) < Percent; };
auto Pick = [&](std::initializer_list<const char*> Items) { return std::string(*(Items.begin() + below(static_cast<int>(Items.size())))); };
auto Below = below;
  std::string out = Pick({"<html xmlns:v=\"urn:example:vml\" xmlns:o=\"urn:example:office\" "
                          "xmlns=\"http://www.w3.org/TR/REC-html40\">",
                          "<html xmlns:o=\"urn:example:office\">", "<html>"});
  out += "<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
         "<meta name=\"Generator\" content=\"Office 15 (filtered medium)\">\n<style>";
  const bool comment = Chance(50);
  if (comment) out += "<!--\n";
  const int n = 1 + Below(5);
  for (int k = 0; k < n; ++k) {
    if (Chance(30)) out += Chance(90) ? Pick({"/* Font Definitions */\n", "/* Style Definitions */\n"}) : "/* unclosed\n";
    if (Chance(8)) {
      // (what the direct reader leaves to the other)
      out += Pick({"a:focus {color:red}\n", "@media print { p {color:red} }\n", "@page :first {margin:0}\n",
                   "span.note {color:red}<!-- x -->\n", "div p {color:red}\n"});
      continue;
    }
    out += Pick({"@font-face\n\t{font-family:Calibri;\n\tpanose-1:2 15 5 2 2 2 4 3 2 4;}\n",
                 "p.MsoNormal, li.MsoNormal, div.MsoNormal\n\t{margin:0cm;\n\tmargin-bottom:.0001pt;\n\t"
                 "font-size:11.0pt;\n\tfont-family:\"Calibri\",sans-serif;\n\tmso-fareast-language:EN-US;}\n",
                 "p.MsoNormal {margin:0cm; color:#1F497D}\n",
                 "a:link, span.MsoHyperlink\n\t{mso-style-priority:99;\n\tcolor:#0563C1;\n\ttext-decoration:underline;}\n",
                 "a:visited, span.MsoHyperlinkFollowed\n\t{color:#954F72;}\n", ":link {font-weight:bold}\n",
                 "a:hover {color:red}\n", "span.EmailStyle17\n\t{mso-style-type:personal-compose;\n\tcolor:windowtext;}\n",
                 ".MsoChpDefault\n\t{mso-style-type:export-only;\n\tfont-size:10.0pt;}\n",
                 "@page WordSection1\n\t{size:612.0pt 792.0pt;\n\tmargin:72.0pt 72.0pt 72.0pt 72.0pt;}\n",
                 "div.WordSection1\n\t{page:WordSection1;}\n", "p.x:link {color:red}\n",
                 "p.MsoListParagraph {margin-left:36.0pt; mso-add-space:auto}\n"});
  }
  if (comment && Chance(95)) out += "-->";
  out += "</style>";
  if (Chance(60))
    out += "<!--[if gte mso 9]><xml>\n<o:shapedefaults v:ext=\"edit\" spidmax=\"1026\" />\n</xml><![endif]-->";
  out += "\n</head>\n";
  out += Pick({"<body lang=\"EN-US\" link=\"#0563C1\" vlink=\"#954F72\" style=\"word-wrap:break-word\">",
               "<body lang=EN-GB link=blue vlink=purple>", "<body>", "<body link=\"#0563C1\" alink=red>"});
  return out + Pick({"\n<div class=\"WordSection1\">\n", "<div class=WordSection1>", "<div>"});
}

// A paragraph as office suites write one: of class "MsoNormal", spans of
// their own properties and sizes in points, margins in points, paragraph
// marks, links; an empty one holds a no-break space in a mark.
std::string OfficeParagraph(std::mt19937& Random) {
  auto below = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
  auto pick = [&](std::initializer_list<const char*> Items) { return std::string(*(Items.begin() + below(static_cast<int>(Items.size())))); };
  if (below(5) == 0) return pick({"<p class=MsoNormal><o:p>&nbsp;</o:p></p>", "<p class=\"MsoNormal\"><o:p>&nbsp;</o:p></p>\n"});
  std::string out = "<p class=MsoNormal";
  if (below(4) == 0) out += pick({" style='margin-left:36.0pt'", " style='margin:0cm 0cm 0cm 36.0pt'",
                                  " style='mso-margin-top-alt:auto;margin-bottom:12.0pt'", " style='margin-left:1.5px'",
                                  " style='text-indent:-18.0pt;mso-list:l0 level1 lfo1'"});
  out += ">";
  const int n = 1 + below(4);
  for (int k = 0; k < n; ++k) {
    switch (below(7)) {
      case 0:
        out += std::string("<span style='") +
               pick({"font-size:11.0pt;font-family:\"Calibri\",sans-serif;mso-fareast-language:EN-US",
                     "color:#1F497D", "font-size:10.5pt;color:#1F497D;mso-ansi-language:EN-US",
                     "mso-bidi-font-family:\"Times New Roman\"", "font-size:12.0pt", "color:windowtext"}) +
               "'>" + pick({"Thanks", "see below", "Ann Lee", "Re: plans"}) + "</span>";
        break;
      case 1: out += "<b>" + pick({"From:", "Sent:", "<span lang=EN-US>To:</span>"}) + "</b> "; break;
      case 2: out += "<a href=\"http://example.org/m\">" + pick({"a link", "<span style='color:#0563C1'>page</span>"}) + "</a>"; break;
      case 3: out += pick({"<o:p></o:p>", "<o:p>&nbsp;</o:p>", "<O:P></O:P>"}); break;
      case 4: out += pick({"<br>\n", " ", "\n"}); break;
      case 5: out += "<span class=MsoHyperlink>" + pick({"mark", "x"}) + "</span> "; break;
      default: out += pick({"Hi Ann,", "words of a line", "&gt; old", "Z"});
    }
  }
  return out + (below(3) == 0 ? "<o:p></o:p>" : "") + "</p>" + pick({"", "\n", "\r\n"});
}

// Pieces of pages: what mail writers produce, and some they get wrong.
class TPageMaker {
public:
  explicit TPageMaker(unsigned Seed) : Random(Seed) {}

  std::string Page() {
    std::string out;
    const bool wrapped = Chance(60);
    if (wrapped)
      out += Pick({"<html><body>", "<html>\n<body>\n", "<body>", "<HTML><BODY>",
                   "<html><head><title>A &amp; B</title></head><body>",
                   "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n</head>\n<body>",
                   "<head><meta charset=utf-8><style>p { color: red }</style></head><body>"});
    if (!wrapped && Chance(25))
      out += "<html><head>" + Sheet() + "</head>" + (Chance(50) ? std::string("<body>") : "<body style=\"" + Style() + "\">");
    const bool office = !wrapped && Chance(15);
    if (office) out += OfficeHead();
    const int blocks = Below(8);
    for (int b = 0; b < blocks; ++b) out += BlockPiece(0);
    if (office && Chance(90)) out += Pick({"</div></body></html>", "</div>\n</body>\n</html>\n", "</div></body>"});
    if (wrapped && Chance(85)) out += Pick({"</body></html>", "</body>\n</html>\n", "</BODY></HTML>", "</body>"});
    if (Chance(25)) Mutate(out);
    return out;
  }

  // Cuts, repeats or inserts a piece at random places of a page.
  void Mutate(std::string& Page) {
    const int n = 1 + Below(3);
    for (int k = 0; k < n && !Page.empty(); ++k) {
      const size_t at = static_cast<size_t>(Below(static_cast<int>(Page.size())));
      const size_t len = std::min<size_t>(Page.size() - at, static_cast<size_t>(1 + Below(12)));
      switch (Below(3)) {
        case 0: Page.erase(at, len); break;
        case 1: Page.insert(at, Page.substr(at, len)); break;
        default:
          Page.insert(at, Pick({"<", ">", "&", "</p>", "<p>", "<td>", "</tr>", "<b>", "</b>", "<!--", "-->", "\"",
                                "<br>", "</a>", "<table>", "&amp", "<img src=x>", " ", "\n", "</td>", "<tr>"}));
      }
    }
  }

private:
  std::mt19937 Random;

  int Below(int N) { return N <= 0 ? 0 : static_cast<int>(Random() % static_cast<unsigned>(N)); }
  bool Chance(int Percent) { return Below(100) < Percent; }
  std::string Pick(std::initializer_list<const char*> Items) {
    return *(Items.begin() + Below(static_cast<int>(Items.size())));
  }

  std::string Blank() { return Pick({" ", " ", "  ", "\n", "\r\n", "\t", "\n  ", ""}); }

  std::string OfficeHead() { return htmlreadertest::OfficeHead(Random); }
  std::string Word() {
    switch (Below(14)) {
      case 0: return Pick({"&amp;", "&lt;", "&gt;", "&quot;", "&#65;", "&#x263A;", "&#233;", "&nbsp;", "&copy;",
                           "&apos;", "&foo;", "&#0;", "&#150;", "&", "&amp", "a&b"});
      case 1: return Pick({"caf\xC3\xA9", "\xE2\x82\xAC" "5", "\xC2\xA0", "x>y", "\xF0\x9F\x98\x80"});
      case 2: return Pick({"www.example.org", "mail@example.org", "A.B", "1,5"});
      default: return Pick({"word", "Mail", "text", "of", "a", "line", "Z", "ordinary", "wraps"});
    }
  }

  // (References in values only between double quotes: the window layer's
  // reader leaves them undecoded between single quotes and ends a bare value
  // at the first "&"; HtmlReader.ReferencesInAttributes has those.)
  std::string Attr(const char* Name, const std::string& Value) {
    if (Value.find('"') != std::string::npos && Chance(90)) return std::string(" ") + Name + "='" + Value + "'";
    switch (Value.find('&') != std::string::npos ? 3 : Below(4)) {
      case 0: return std::string(" ") + Name + "=" + Value;
      case 1: return std::string(" ") + Name + "='" + Value + "'";
      default: return std::string(" ") + Name + "=\"" + Value + "\"";
    }
  }

  // A style sheet of rules mail writers use: by element, class or both, and
  // some the direct reader leaves (descendants, ids, pseudo-classes,
  // at-rules, comments).
  std::string Sheet() {
    std::string out = Pick({"<style>", "<style type=\"text/css\">", "<STYLE>"});
    const int n = Below(4);
    for (int k = 0; k < n; ++k) {
      out += Chance(70) ? Pick({"p", "a", "span", "div", ".note", ".x1", "td.cell", "p.MsoNormal", "span.note", "h1",
                                "td", "p, .note"})
                        : Pick({"b", "body", "li", "table", "img", "div p", "#x1", "a:hover", "*"});
      out += Pick({" { ", "{"}) + (Chance(70) ? KnownStyle() : Style()) + Pick({" }", "}"}) + Blank();
    }
    if (Chance(5)) out += Pick({"/* c */", "@media screen { p { color: red } }"});
    return out + "</style>";
  }

  // Inline declarations as mail writers put them on spans: the ones the
  // direct reader takes, values it does not, and properties it leaves.
  // Declarations the direct reader takes on every element that has a style.
  std::string KnownStyle() {
    std::string out;
    const int n = 1 + Below(3);
    for (int k = 0; k < n; ++k)
      out += std::string(k > 0 ? "; " : "") + Pick({"color: #cc0000", "font-weight: bold", "font-style: italic",
                                                     "font-size: 12px", "text-decoration: underline",
                                                     "font-family: Verdana, sans-serif", "font-weight: normal",
                                                     "color: rgb(0, 102, 204)", "color:rgb(80,80,80)"});
    return out;
  }

  std::string Style() {
    if (Chance(65)) return KnownStyle();
    std::string out;
    const int n = Below(4);
    for (int k = 0; k < n; ++k) {
      if (k > 0) out += Pick({";", "; ", " ;"});
      switch (Below(11)) {
        case 8: out += std::string("margin") + Pick({": 0", ": 0 0 8px 0", ": 4px", ": 0 10px", ": 1px 2px 3px",
                                                     "-top: 6px", "-bottom: 0", "-left: 20px", ": auto", ": 1em",
                                                     ": 0 auto", "-left: 0.8ex", ": 0 0 0 2.5em"});
          break;
        case 0: out += std::string("color:") + Pick({"red", " #cc0000", "#00F", "Navy", "zzz", "transparent",
                                                      "rgb(1,2,3)", "#12345", "rgb( 9 , 8 , 7 )", "rgb(300,0,0)",
                                                      "rgb(10%,0%,0%)", "RGB(1,2,3)", "rgba(1,2,3,0.5)",
                                                      "rgb(1.5,2,3)", "rgb(1 2 3)", "rgb(01,2,3)", "rgb(1,2)"});
          break;
        case 1: out += std::string("font-weight: ") + Pick({"bold", "normal", "BOLD", "700", "bolder"}); break;
        case 2: out += std::string("font-style: ") + Pick({"italic", "normal", "oblique"}); break;
        case 3: out += std::string("text-decoration: ") + Pick({"underline", "line-through", "none",
                                                                "underline overline"}); break;
        case 4: out += std::string("font-size: ") + Pick({"12px", "10pt", "9px", "1px", "14px", "1.2em", "small",
                                                          "300px", "2em", "0.9em", "90%", ".8em", "1.em", "1..2em",
                                                          "em", "-1em", "100%"});
          break;
        case 5: out += std::string("background-color: ") + Pick({"#ffff00", "yellow", "white", "x",
                                                                 "rgb(255, 255, 0)", "rgb(256,0,0)"});
          break;
        case 6: out += std::string("font-family: ") + Pick({"Arial", "Verdana", "Courier New", "Arial, sans-serif",
                                                            "'Times'", "'Segoe UI', sans-serif", "&quot;Calibri&quot;,sans-serif",
                                                            "Times New Roman", "Arial, 'Helvetica Neue'", "'a'b",
                                                            "' Segoe'", "Times  New", "'Segoe UI"});
          break;
        case 9:
          out += Pick({"mso-fareast-language:EN-US", "mso-bidi-font-family:\"Times New Roman\"", "margin:0cm 0cm 0cm 36.0pt",
                       "margin-bottom:.0001pt", "font-size:11.0pt", "font-size:10.5pt", "margin-left:1.5px",
                       "word-wrap:break-word", "text-indent:-18.0pt", "color:windowtext", "mso-x:\"a;b\"",
                       "mso-list:l0 level1 lfo1", "margin: 12pt 0 3mm 1in", "font-size:.5pt", "margin:1.pt",
                       "font-size: 11.0.0pt", "mso-line-height-rule:exactly", "mso-y:(1)", "margin-top: 2.25px"});
          break;
        case 7: out += Pick({"margin: 0", "line-height: 1.4", "color: red !important", "padding:4px",
                             "border-left: 2px solid #cccccc", "border:none", "border-top:solid #E1E1E1 1.0pt",
                             "border: 1px solid rgb(1,2,3)",
                             "display:block", "line-height: 20px", "max-width: 600px", "padding: 0 0 4px 8px",
                             "padding-left: 10px", "border-collapse: collapse", "text-align: center",
                             "text-align: right", "text-align: justify", "text-align: start", "text-align: left"});
        break;
        default: out += Pick({"", " ", "font-weight:bold;", "FONT-WEIGHT: bold"});
      }
    }
    return out;
  }

  std::string Image() {
    std::string out = Pick({"<img", "<IMG", "<img"});
    out += Attr("src", Pick({"http://pictures.invalid/1.png", "cid:p1@example.org", "a.gif", "x?a=1&amp;b=2"}));
    if (Chance(60)) out += Attr("width", Pick({"40", "0", "100", "7"}));
    if (Chance(60)) out += Attr("height", Pick({"30", "12", "1"}));
    if (Chance(15)) out += Attr("alt", Pick({"Logo", "a &amp; b", ""}));
    if (Chance(10)) out += Attr("border", "0");
    if (Chance(15)) out += Attr("style", Pick({"display: block", "display: block", "display:inline",
                                               "vertical-align: middle", "width: 40px", "display: none", "border: 0"}));
    return out + Pick({">", " >", "/>"});
  }

  std::string Inline(int Depth) {
    std::string out;
    const int n = 1 + Below(6);
    for (int k = 0; k < n; ++k) {
      const int what = Below(20);
      if (what < 9 || Depth > 4) {
        out += Word() + Blank();
      } else if (what < 10) {
        out += Pick({"<br>", "<br/>", "<BR>", "<br />"}) + Blank();
      } else if (what < 11) {
        out += Image() + Blank();
      } else if (what < 12) {
        out += Chance(50) ? Pick({"<!-- note -->", "<!---->", "<!-- <b> -->", "<!--[if !mso]>x<![endif]-->"})
                          : Pick({"<o:p></o:p>", "<o:p>&nbsp;</o:p>", "<O:P> </O:P>", "<o:p>word</o:p>", "<o:p>",
                                  "</o:p>", "<o:p/>", "<o:p class=x>y</o:p>", "<![if !supportLists]>", "<![endif]>"});
      } else {
        const std::string tag = Pick({"b", "i", "u", "strong", "em", "B", "a", "a", "s", "sub", "sup", "span",
                                      "font", "font", "strike"});
        std::string open = "<" + tag;
        if (Chance(15)) open += Attr(Chance(85) ? "class" : "id", Pick({"note", "x1", "gmail_quote", "NOTE"}));
        if (Chance(5)) open += Attr("lang", Pick({"EN-US", "de", "x y", ""}));
        if (tag == "a") open += Chance(90) ? Attr("href", Pick({"http://example.org/x", "mailto:a@b.org", "#top",
                                                                "http://e.org/?a=1&amp;b=2"}))
                                           : Attr("name", "x");
        if (tag == "font") {
          if (Chance(50)) open += Attr("face", Pick({"Arial", "Verdana", "Courier New", "Arial, Helvetica", ""}));
          if (Chance(50)) open += Attr("size", Pick({"1", "2", "3", "5", "7", "9", "0", "+1", "-1", "+3", "x"}));
          if (Chance(50))
            open += Attr("color", Pick({"red", "#ff0000", "#00F", "Navy", "zzz", "#0000ff", "blue", "ff0000",
                                        "transparent", "#12345"}));
        }
        if ((tag == "span" && Chance(60)) || (tag == "a" && Chance(20))) open += Attr("style", Style());
        if (tag == "span" && Chance(10)) open += Attr("class", Pick({"MsoHyperlink", "EmailStyle17"}));
        out += open + ">" + Blank() + Inline(Depth + 1) + Blank();
        if (Chance(92)) out += "</" + tag + ">";
        out += Blank();
      }
    }
    return out;
  }

  std::string Cell(int Depth) {
    std::string out = Pick({"<td", "<td", "<TD"});
    if (Chance(20)) out += Attr("width", Pick({"100", "50%", "10px", "200%"}));
    if (Chance(20)) out += Attr("valign", Pick({"top", "middle", "bottom", "baseline"}));
    if (Chance(20)) out += Attr("bgcolor", Pick({"#eeeeee", "white", "zz"}));
    if (Chance(20)) out += Attr("align", Pick({"left", "center", "right", "justify", "middle"}));
    if (Chance(15)) out += Attr("class", Pick({"cell", "note"}));
    // (attributes without a value: the direct reader knows "nowrap" on a cell)
    if (Chance(10)) out += Pick({" nowrap", " NOWRAP", " nowrap=\"nowrap\"", " hidden", " nowrap"});
    if (Chance(25)) {
      std::string style = Style();
      if (Chance(40)) style += Pick({"; background-color: #f4f4f4", "; background-color: white", ";vertical-align: top",
                                     "; background-color: rgb(244, 244, 244)", "; background-color: RGB(1,2,3)",
                                     "; vertical-align: middle", "; vertical-align: baseline", "; padding: 8px"});
      out += Attr("style", style);
    }
    out += ">";
    if (Chance(70)) out += Chance(30) && Depth < 1 ? BlockPiece(Depth + 1) : Inline(Depth + 1);
    if (Chance(90)) out += "</td>";
    return out + Blank();
  }

  std::string Table(int Depth) {
    std::string out = "<table";
    if (Chance(60)) out += Attr("border", Pick({"1", "0", "2"}));
    if (Chance(30)) out += Attr("cellpadding", Pick({"0", "3", "10"}));
    if (Chance(30)) out += Attr("cellspacing", Pick({"0", "2", "5"}));
    if (Chance(30)) out += Attr("width", Pick({"100%", "600", "50%"}));
    if (Chance(15)) out += Attr("style", Pick({"border-collapse: collapse", "border-collapse:separate", "width: 100%",
                                               "border: 1px solid red"}));
    out += ">" + Blank();
    const int rows = Below(4);
    const int cols = 1 + Below(3);
    for (int r = 0; r < rows; ++r) {
      out += "<tr>" + Blank();
      const int cells = Chance(80) ? cols : 1 + Below(4);
      for (int c = 0; c < cells; ++c) out += Cell(Depth);
      if (Chance(90)) out += "</tr>";
      out += Blank();
    }
    if (Chance(95)) out += "</table>";
    return out + Blank();
  }

  std::string BlockPiece(int Depth) {
    switch (Below(12)) {
      case 0: case 1: case 2: case 3: {
        const std::string tag = Chance(20) ? Pick({"h1", "h2", "h3", "h4", "h5", "h6", "H2"}) : Pick({"p", "p", "P"});
        std::string out = "<" + tag + (Chance(25) ? Attr("style", Style()) : "") +
                          (Chance(10) ? Attr("class", "MsoNormal") : "") + (Chance(8) ? Attr("id", "p1") : "") +
                          (Chance(10) ? Attr("align", Pick({"center", "right", "left", "middle"})) : "") + ">";
        out += Blank() + Inline(0);
        if (Chance(90)) out += "</" + tag + ">";
        return out + Blank();
      }
      case 4: return Chance(50) ? PreText(Random) + Blank() : Pick({"<p></p>", "<p> </p>", "<br>", "\n"});
      case 5: case 6: return Inline(0) + Blank();
      case 7: return Depth < 2 ? Table(Depth) : Inline(0);
      case 9: {
        if (Depth > 2) return Inline(0);
        const std::string tag = Pick({"ul", "ol", "UL"});
        std::string out = "<" + tag + ">" + Blank();
        const int n = Below(4);
        for (int k = 0; k < n; ++k) {
          out += Pick({"<li>", "<li>", "<LI>"}) + Blank();
          out += Chance(85) ? Inline(1) : BlockPiece(Depth + 1);
          if (Chance(20)) {
            // A list at the item's end (and now and then text after it).
            const std::string inner = Pick({"ul", "ol", "ul"});
            out += "<" + inner + ">" + Blank();
            const int m = 1 + Below(3);
            for (int j = 0; j < m; ++j) out += "<li>" + Inline(2) + (Chance(92) ? "</li>" : "") + Blank();
            out += (Chance(94) ? "</" + inner + ">" : "") + Blank() + (Chance(10) ? Word() : "");
          }
          if (Chance(90)) out += "</li>";
          out += Blank();
        }
        if (Chance(92)) out += "</" + tag + ">";
        return out + Blank();
      }
      case 8: {
        if (Depth > 2) return Inline(0);
        std::string out = Pick({"<div", "<div", "<DIV"});
        if (Chance(30))
          out += Attr("style", Chance(30) ? Pick({"margin: 20px", "margin-left: 12px", "margin: 0 0 8px 0",
                                                  "margin: 6px 0"})
                                          : Style());
        if (Chance(10)) out += Attr("align", Pick({"center", "right", "justify"}));
        if (Chance(10)) out += Attr("dir", Pick({"ltr", "LTR", "rtl", "auto"}));
        out += ">" + Blank();
        const int n = Below(3);
        for (int k = 0; k < n; ++k) out += Chance(50) ? BlockPiece(Depth + 1) : Inline(0);
        if (Chance(92)) out += "</div>";
        return out + Blank();
      }
      case 10: {
        // A reply's quote, nested now and then.
        if (Depth > 2) return Inline(0);
        std::string out = Pick({"<blockquote", "<blockquote", "<BLOCKQUOTE"});
        if (Chance(40)) out += Attr("type", "cite");
        if (Chance(10)) out += Attr("cite", "mid:1@example.org");
        if (Chance(10)) out += Attr(Chance(50) ? "id" : "class", "gmail_quote");
        if (Chance(5)) out += Attr("align", "center");
        if (Chance(40))
          out += Attr("style", Chance(70) ? Pick({"margin: 0 0 0 8px; padding-left: 8px", "margin: 0 0 0 8px",
                                                  "margin: 0px 0px 0px 0.8ex; padding-left: 1ex", "margin: 10px",
                                                  "margin-left: 20px", "margin: 0; color: rgb(80, 80, 80)",
                                                  "border-left: 2px solid #cccccc", "text-align: right"})
                                          : Style());
        out += ">" + Blank();
        const int n = Below(4);
        for (int k = 0; k < n; ++k) out += Chance(65) ? BlockPiece(Depth + 1) : Inline(0);
        if (Chance(94)) out += Pick({"</blockquote>", "</BLOCKQUOTE>"});
        return out + Blank();
      }
      case 11:
        if (Chance(50)) return Blank();
        if (Chance(50))
          return Pick({"<hr>", "<HR>", "<hr color=red>", "<hr size=1 width=\"100%\">", "<hr noshade>",
                       "<hr style=\"display:inline-block;width:98%\" tabindex=\"-1\">", "<hr style=\"color: red\">",
                       "<hr/>"}) +
                 Blank();
        return Pick({"<center>", "<CENTER>", "<center style=\"color: red\">"}) + Blank() + Inline(0) +
               (Chance(90) ? "</center>" : "") + Blank();
      default: return Blank();
    }
  }
};

// Replies as mail writers quote them: paragraphs and divisions of known
// inline markup inside nested quotes and divisions with margins, colours
// written as rgb(), ids; well formed, so that most pages are read directly
// and the quotes' margins are compared, with now and then a piece the
// direct reader leaves to the other (a table or list in a quote, an
// alignment, units it does not take).
class TReplyMaker {
public:
  explicit TReplyMaker(unsigned Seed) : Random(Seed) {}

  std::string Page() {
    if (Chance(25)) {
      // (a reply as office suites write one)
      std::string out = OfficeHead(Random);
      const int n = 1 + Below(6);
      for (int k = 0; k < n; ++k)
        out += Chance(70) ? OfficeParagraph(Random) : Block(1);
      return out + Pick({"</div></body></html>", "</div>\n</body>\n</html>\n"});
    }
    std::string out = Pick({"<html><body>", "", "<html><head><style>p { margin: 0 } .q { color: rgb(0, 0, 160) }"
                                                "</style></head><body>",
                            // (as office suites write replies; the second sheet is empty for the other reader)
                            "<html><head><style>/* Style Definitions */ p.MsoNormal {margin:0cm; margin-bottom:.0001pt; "
                            "font-size:11.0pt; font-family:\"Calibri\",sans-serif; mso-fareast-language:EN-US} a:link, "
                            "span.MsoHyperlink {mso-style-priority:99; color:#0563C1}</style></head><body lang=EN-US>",
                            "<html><head><style><!--\np.MsoNormal {margin:0cm; font-size:12.0pt}\n--></style></head>"
                            "<body link=\"#0563C1\" vlink=\"#954F72\">"});
    const int n = 1 + Below(5);
    for (int k = 0; k < n; ++k) out += Block(0);
    return out + (out.empty() || out[1] != 'h' ? "" : "</body></html>");
  }

private:
  std::mt19937 Random;

  int Below(int N) { return N <= 0 ? 0 : static_cast<int>(Random() % static_cast<unsigned>(N)); }
  bool Chance(int Percent) { return Below(100) < Percent; }
  std::string Pick(std::initializer_list<const char*> Items) {
    return *(Items.begin() + Below(static_cast<int>(Items.size())));
  }
  std::string Blank() { return Pick({"", "", " ", "\n", "\r\n  "}); }
  std::string Id() { return Chance(6) ? Pick({" id=\"q1\"", " id=x2", " id='divRplyFwdMsg'"}) : ""; }
  std::string Colour() {
    if (Chance(10)) return Pick({"rgb(300, 0, 0)", "rgb(10%, 0%, 0%)", "rgba(0, 0, 0, 0.5)", "RGB(1,2,3)"});
    return Pick({"rgb(0, 102, 204)", "rgb(80,80,80)", "rgb( 1 , 2 , 3 )", "#cc0000", "rgb(255, 255, 0)"});
  }

  std::string Text(int Depth) {
    std::string out;
    const int n = 1 + Below(4);
    for (int k = 0; k < n; ++k) {
      switch (Depth > 1 ? 0 : Below(9)) {
        case 1: out += "<b" + Id() + ">bold</b> "; break;
        case 2: out += "<a href=\"http://example.org/r\"" + Id() + ">link " + Text(Depth + 1) + "</a> "; break;
        case 3:
          out += std::string("<span") + Id() + (Chance(30) ? " class=\"q\"" : "") + " style=\"color: " + Colour() +
                 (Chance(30) ? std::string("; background-color: ") + Colour() : "") + "\">" + Text(Depth + 1) +
                 "</span> ";
          break;
        case 4: out += "line<br>"; break;
        case 5: out += "<img src=\"cid:p1\" width=10 height=10> "; break;
      case 7:
        out += std::string("<span style=\"font-family: ") +
               Pick({"'Segoe UI', sans-serif", "&quot;Calibri&quot;,sans-serif", "Times New Roman", "Arial"}) +
               "\">" + Text(Depth + 1) + "</span> ";
        break;
        case 6: out += Chance(50) ? "<i>slanted</i>" : "<span lang=EN-US>lang</span>"; break;
        default: out += Pick({"On Friday Ann wrote:", "quoted words", "&gt; old", "Z", "a reply"}) + Blank();
      }
    }
    return out;
  }

  std::string Margin() {
    if (Chance(5)) return Pick({"margin: 0px 0px 0px 0.8ex", "margin: 0 auto", "text-align: right"});
    if (Chance(8)) return Pick({"font-size: 1.2em", "font-size: 90%", "margin: 0; font-size: 0.9em"});
    if (Chance(15))
      return Pick({"margin:0px 0px 0px 0.8ex;border-left:1px solid rgb(204,204,204);padding-left:1ex",
                   "margin: 0 0 0 2.5em", "margin-left: 1.5ex", "margin: 0.5em 0", "margin: 1ex; font-size: 12pt",
                   "font-family: Arial; margin-left: 1em", "margin: .5em", "margin: 1.2.3em", "margin: 2ex 1em"});
    if (Chance(10)) return Pick({"border-left: 2px solid #cccccc; padding-left: 8px", "border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm 0cm", "border: 1px solid red; margin: 4px"});
    return Pick({"margin: 0 0 0 8px", "margin: 0 0 0 8px; padding-left: 8px", "margin: 10px", "margin-left: 20px",
                 "margin: 0", "margin: 4px 0 6px 0", "margin-top: 14px"});
  }

  std::string Block(int Depth) {
    const int what = Depth > 3 ? Below(2) : Below(11);
    std::string out;
    switch (what) {
      case 0: case 1: {
        // (now and then the small print of a signature or disclaimer)
        const std::string tag = Chance(12) ? "h6" : "p";
        out = "<" + tag + Id() + (Chance(40) ? " style=\"" + Margin() + (Chance(30) ? "; color: " + Colour() : "") + "\"" : "") +
              (Chance(4) ? " align=center" : "") + ">" + Text(0) + "</" + tag + ">";
        break;
      }
      case 2:
        // (now and then a plain-text part quoted as preformatted text)
        out = Chance(60) ? PreText(Random) : Chance(30) ? Text(0) : "<div>" + Text(0) + "</div>";
        break;
      case 3: out = std::string("<div") + Id() + (Chance(30) ? " dir=\"ltr\"" : "") + ">" + Text(0) + "</div>"; break;
      case 4: case 5: case 6: {
        out = std::string("<blockquote") + (Chance(50) ? " type=\"cite\"" : "") + Id() +
              (Chance(60) ? " style=\"" + Margin() + (Chance(20) ? "; color: " + Colour() : "") + "\"" : "") +
              (Chance(3) ? " align=right" : "") + ">" + Blank();
        const int n = 1 + Below(3);
        for (int k = 0; k < n; ++k) out += Block(Depth + 1) + Blank();
        out += "</blockquote>";
        break;
      }
      case 10: {
        // A list, its items' text ending now and then in a list of its own.
        const std::string tag = Chance(60) ? "ul" : "ol";
        out = "<" + tag + ">" + Blank();
        const int n = 1 + Below(3);
        for (int k = 0; k < n; ++k) {
          if (Chance(25)) {
            // (a paragraph as the item's content, now and then with more after it)
            out += "<li>" + Blank() + "<p" + (Chance(30) ? " style=\"" + Margin() + "\"" : "") +
                   (Chance(5) ? " align=center" : "") + ">" + Text(1) + "</p>" + Blank() +
                   (Chance(10) ? Pick({"z", "<p>more</p>", "<ul><li>in</li></ul>"}) : "") + "</li>" + Blank();
            continue;
          }
          out += "<li>" + Text(1);
          if (Chance(40)) {
            const std::string inner = Chance(50) ? "ul" : "ol";
            out += "<" + inner + ">" + Blank();
            const int m = 1 + Below(3);
            for (int j = 0; j < m; ++j) out += "<li>" + Text(1) + "</li>" + Blank();
            out += "</" + inner + ">" + (Chance(10) ? "after" : "") + Blank();
          }
          out += "</li>" + Blank();
        }
        out += "</" + tag + ">";
        break;
      }
      case 7: case 8: {
        out = std::string("<div") + Id() + (Chance(60) ? " style=\"" + Margin() + "\"" : "") + ">" + Blank();
        const int n = 1 + Below(3);
        for (int k = 0; k < n; ++k) out += Block(Depth + 1) + Blank();
        out += "</div>";
        break;
      }
      default:
        out = Chance(50) ? Pick({"<h3>Re: plans</h3>", "<p>On Friday Ann wrote:</p>", "<hr>", "<h6>Sent from my phone</h6>",
                                 "<pre>-- \nAnn Lee\nExample Ltd.\n</pre>",
                                 "<hr style=\"display:inline-block;width:98%\" tabindex=\"-1\">",
                                 "<center>Sent from my phone</center>",
                                 "<div style='border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm 0cm'>"
                                 "<p class=MsoNormal><b>From:</b> Ann Lee<br><b>Sent:</b> Friday<o:p></o:p></p></div>",
                                 "<p class=MsoNormal><o:p>&nbsp;</o:p></p>",
                                 "<p class=MsoNormal style='margin-left:36.0pt'><span style='font-size:11.0pt;"
                                 "mso-fareast-language:EN-US'>quoted <a href=\"http://example.org/o\">link</a></span>"
                                 "<o:p></o:p></p>"})
                         : Pick({"<table><tr><td>cell</td></tr></table>", "<ul><li>item</li></ul>", "<hr>",
                                 "<p></p>", "<table border=1 cellpadding=3><tr><td>a</td><td><b>b</b></td></tr><tr>"
                                 "<td>c</td><td>d</td></tr></table>",
                                 "<ol><li>first</li><li><b>second</b> item</li><li>third</li></ol>",
                                 "<table><tr><td nowrap>Date:</td><td>Friday</td></tr></table>",
                                 "<table width=\"100%\"><tr><td style=\"background-color: #f4f4f4\">quoted cell</td>"
                                 "</tr></table>after",
                                 "<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n", "<table><tr><td></td></tr></table>",
                                 "<ul><li>one<ul><li>inner <b>b</b></li><li>two</li></ul></li><li>three</li></ul>",
                                 "<ol><li>first\n<ol>\n<li>a</li>\n</ol>\n</li>\n</ol>",
                                 "<ul><li>x<ol><li>y</li></ol>z</li></ul>"});
    }
    return out + Blank();
  }
};

// Quoted replies read as the window layer's reader reads them (a fixed seed
// here; VX_HTML_SEED and VX_HTML_ROUNDS replay and lengthen).
TEST(HtmlReader, RandomQuotedRepliesReadAsTheWindowLayersReaderReadsThem) {
  unsigned seed = 20261222;
  if (const char* s = std::getenv("VX_HTML_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  int rounds = 120;
  if (const char* s = std::getenv("VX_HTML_ROUNDS")) rounds = std::atoi(s);
  TReplyMaker maker(seed);
  int direct = 0, office = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string page = maker.Page();
    // (the viewer's default font in three sizes: margins in ex and em are
    // measured in it)
    const TBoth both = ReadBoth(page, round % 3 == 0 ? 12 : round % 3 == 1 ? 9 : 10);
    direct += both.Direct;
    office += both.Direct && page.find("MsoNormal") != std::string::npos;
    ASSERT_EQ(both.Old, both.New) << "seed " << seed << " round " << round << " page:\n" << page;
  }
  // Most pages are in the direct reader's reach, office suites' too.
  EXPECT_GT(direct, rounds / 6) << direct << " of " << rounds;
  EXPECT_GT(office, rounds / 40) << office << " of " << rounds;
}

// Both readers give one tree on every page; random pages, a fixed seed here
// (VX_HTML_SEED, VX_HTML_ROUNDS replay and lengthen; scripts/fuzz runs more).
TEST(HtmlReader, RandomPagesReadAsTheWindowLayersReaderReadsThem) {
  unsigned seed = 20261221;
  if (const char* s = std::getenv("VX_HTML_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  int rounds = 150;
  if (const char* s = std::getenv("VX_HTML_ROUNDS")) rounds = std::atoi(s);
  TPageMaker maker(seed);
  int direct = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string page = maker.Page();
    const TBoth both = ReadBoth(page);
    direct += both.Direct;
    ASSERT_EQ(both.Old, both.New) << "seed " << seed << " round " << round << " page:\n" << page;
  }

  // The generator mixes in what the direct reader leaves to the other
  // (unclosed tags, unknown references, attributes and declarations,
  // mutations): about one page in eight is read directly.
  EXPECT_GT(direct, rounds / 12) << direct << " of " << rounds;
}

// A page like the benchmark's mail (paragraphs of bold, italic and links,
// small bordered tables with pictures), pages of the mail tests, and the
// same pages mutated: read directly where the direct reader knows them, the
// same tree either way.
TEST(HtmlReader, MailPagesAndTheirMutations) {
  std::string bench = "<html><body>";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    bench += "<p>Paragraph " + n + " with <b>bold</b>, <i>italic</i> and a <a href=\"http://example.org/" + n +
             "\">link</a> in a line of ordinary words that wrap.</p>";
    if (i % 5 == 0)
      bench += "<table border=1><tr><td>Cell " + n + "</td><td><img src=\"http://pictures.invalid/" + n +
               ".png\" width=40 height=30></td></tr></table>";
  }
  bench += "</body></html>";
  struct TPage {
    std::string Html;
    bool Direct;
  };
  const TPage pages[] = {
      {bench, true},
      {"<p><b>Bold</b> words &amp; more</p>", true},
      {"<p>Our <a href=\"http://www.example.com/x\">site</a> and mail@example.org</p>", true},
      {"<html><body><p>Article text</p>\r\n</body></html>", true},
      {"<p>x</p><img src=\"cid:p1@example.org\" width=50 height=50>", false},  // the picture joins the paragraph
      {"<img src=\"cid:w1\">", true},
      // A sheet's body rule beside the body's own style: the other reader
      // gives the picture the sheet's font but the text the body's.
      {"<html><head><style type=\"text/css\">body{font-weight: normal}</style></head>"
       "<body style=\"font-weight: bold; font-style: italic\">of <img src=\"cid:p1@example.org\" width=100 "
       "height=12></body></html>",
       false},
      {"<html><head><style type=\"text/css\">body{font-weight: bold}</style></head>"
       "<body>of <img src=\"cid:p1@example.org\" width=100 height=12></body></html>",
       true},
      {"<html><head><style type=\"text/css\">p{font-weight: bold}</style></head>"
       "<body style=\"font-style: italic\">of <img src=\"cid:p1@example.org\" width=100 height=12></body></html>",
       true},
      {"<p>Html words</p>", true},
      {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>T</title></head>"
       "<body><p><font face=Arial size=2 color=#336699>Small <s>old</s> x<sup>2</sup></font></p></body></html>",
       true},
      {"<table width=100% cellpadding=4><tr><td width=30% valign=top bgcolor=#eeeeee>a</td><td align=right>"
       "<p>b</p></td></tr><tr><td>c</td><td>d</td></tr></table>",
       true},
      {"<head><style>p { color: red }</style></head><p>x</p>", true},  // a style sheet of the rules it knows
      {"<head><meta charset=utf-8></head>x", false},              // text right after the head: dropped there
      {"<div><table><tr><td>x</td></tr></table></div><br>y", false},  // a line break after a table's division
      {"<div><table><tr><td>x</td></tr></table></div><p>y</p>", true},
      // A sheet's weight on a paragraph reaches the elements inside its
      // inline ones in the other reader, over their bold.
      {"<head><style>p { font-weight: normal }</style></head><p>a <strong>b<s>c</s></strong></p>", false},
      {"<head><style>p { font-weight: normal }</style></head><p>a <strong>b</strong> <s>c</s></p>", true},
      {"<head><style type=\"text/css\">body { font-family: Arial, sans-serif; font-size: 14px } .note { color: #666666 }"
       " td.cell { padding: 4px } a { color: #1a0dab }</style></head><body><table><tr><td class=\"cell\">a "
       "<span class=\"note\">b</span> <a href=\"http://e.org/\">c</a></td></tr></table></body>",
       true},
      {"<head><style>div p { color: red }</style></head><p>x</p>", false},  // a descendant selector
      {"<head><style>p:hover { color: red }</style></head><p>x</p>", true},  // a state no page shown is in
      {"<head><style>p:first-child { color: red }</style></head><p>x</p>", false},  // a pseudo-class
      {"<table><tr><td bgcolor=\"#eeeeee\">a<b>b</b>c<!-- x -->d</td></tr></table>", true},  // shaded up to a tag
      {"<table><tr><td bgcolor=\"#eeeeee\">a<!-- x -->b</td></tr></table>", true},  // a comment is no tag there
      {"<table><tr><td></td></tr></table><p>a</p>", false},        // a table of empty cells
      {"<table><tr><td style=\"background-color: #f4f4f4\"><table><tr><td>in</td></tr></table>after</td></tr></table>",
       true},                                                          // a table in a cell
      {"<table><tr><td align=\"center\"><table><tr><td>in</td></tr></table></td></tr></table>", false},
      // Blocks in a shaded cell: the other reader gives them the cell's
      // background, their text too up to the first tag.
      {"<table><tr><td bgcolor=\"#eeeeee\"><p>a<b>b</b>c</p>d</td></tr></table>", false},
      {"<table><tr><td style=\"background-color:#f4f4f4\"><div>a</div></td></tr></table>", false},
      {"<table><tr><td bgcolor=\"#eeeeee\"><ul><li>a</li></ul></td></tr></table>", false},
      {"<p><strike>x</strike></p>", false},                            // not struck through by the other reader
      {"<img src=http://e.org/a.png/>", false},                        // a bare value before "/>"

      {"<p></p>", false},                                         // an empty paragraph
      {"<div>block</div>", true},
      {"<blockquote>quoted</blockquote>", true},
      {"<p>On Friday Ann wrote:</p><blockquote type=\"cite\" style=\"margin: 0 0 0 8px; padding-left: 8px\">"
       "<div style=\"color: rgb(80, 80, 80)\">quoted</div><p style=\"margin: 0\">more <span style=\"color: "
       "rgb(0,102,204)\">blue</span></p><blockquote type=\"cite\"><p>older</p></blockquote></blockquote>after",
       true},                                                     // a reply's nested quotes
      {"<div style=\"margin: 20px\"><p>x</p>y<div>z</div>w</div>", true},  // margins around blocks
      {"<blockquote align=\"right\">x</blockquote>", false},      // a quote's alignment
      {"<blockquote><table><tr><td>x</td></tr></table></blockquote>", true},  // a table in a quote
      {"<blockquote><ul><li>x</li></ul></blockquote>", true},      // a list in a quote
      // Quoted replies: tables and lists in quotes and divisions with
      // margins (the table with their side margins, the items with their
      // right ones only, the block after either with none).
      {"<blockquote style=\"margin: 30px 15px 25px 20px\"><table border=1><tr><td>x</td></tr></table>b</blockquote>c",
       true},
      {"<blockquote><p>a</p><table><tr><td>x</td></tr></table><p>b</p><table><tr><td>y</td></tr></table>"
       "</blockquote>",
       true},
      {"<blockquote><blockquote><table><tr><td>x</td></tr></table></blockquote>z</blockquote>", true},
      {"<blockquote><div><table><tr><td>x</td></tr></table></div></blockquote>", true},
      {"<blockquote style=\"margin: 5px 15px 3px 20px\"><ul><li>x</li><li>y</li><li>z</li></ul></blockquote>", true},
      {"<div style=\"margin-right: 7px\"><div style=\"margin-top: 40px\"><ol><li>x</li></ol></div></div>", true},
      {"<blockquote>a<ul><li>x</li></ul>b</blockquote>", true},
      {"<div dir=\"ltr\">Hi<div class=\"gmail_quote\"><div dir=\"ltr\" class=\"gmail_attr\">On Friday Ann wrote:<br>"
       "</div><blockquote class=\"gmail_quote\" style=\"margin:0px 0px 0px 0.8ex;border-left:1px solid "
       "rgb(204,204,204);padding-left:1ex\"><div dir=\"ltr\">quoted</div></blockquote></div></div>",
       true},                                                     // a quote as one mail writer marks it
      {"<div style=\"font-size: 12pt; margin-left: 1ex\">x</div>", false},  // ex in a font the page sets
      {"<body style=\"font-family: Arial\"><div style=\"margin-left: 1em\">x</div></body>", false},
      {"<h2 style=\"margin-left: 1em\">x</h2>", false},
      {"<blockquote>a</blockquote>  <b>b</b>", false},              // blanks and an inline element after a quote
      {"<table><tr><td>x</td></tr></table><ul><li>y</li></ul>", true},  // the block after a table stays
      {"<p style=\"color: rgb(300, 0, 0)\">x</p>", false},           // a colour out of range
      {"<p style=\"color: rgb(10%, 0%, 0%)\">x</p>", false},
      {"<div id=\"divRplyFwdMsg\"><p id=x>a <b id=y>b</b></p></div>", true},  // ids name anchors only
      {"<p><a href=\"http://e.org/\" id=\"k\">link</a></p>", false},  // an anchor's name splits the link
      {"<p id=k><a href=\"http://e.org/\">link</a></p>", false},  // the name goes to the link's text
      {"<p id=k>x <a href=\"http://e.org/\">link</a></p>", true},
      {"<p>x</p><b>z<br></b>y", false},                           // a line break in an inline after a paragraph
      {"<p style=\"text-align: right\" align=center>x</p>", false},  // two alignments
      {"<p>a</p><hr><div>b<hr style=\"display:inline-block;width:98%\" tabindex=\"-1\">c</div><hr color=red>",
       true},                                                     // lines between blocks
      {"<hr noshade>", true},                                     // an attribute without a value
      {"<table><tr><td nowrap valign=top>a  b</td><td NOWRAP=\"nowrap\">c</td></tr></table>", true},
      {"<p nowrap>x</p>", false},                                 // (where no element takes it)
      {"<table><tr><td nowrap nowrap>a</td></tr></table>", false},
      {"<p hidden>x</p>", false},
      {"<table><tr><td><hr></td></tr></table>", false},            // a line in a cell
      {"<blockquote><hr></blockquote>", false},                   // a line in a quote
      {"<p>a</p><center>Sent from <b>my</b> phone</center>b", true},
      {"<center><p>x</p></center>", false},                       // blocks in a centred division
      {"<p style=\"font-family: 'Segoe UI', sans-serif\">a <span style='font-family: \"Calibri\",serif'>b</span>"
       "</p><p style=\"font-family: Times New Roman\">c</p>",
       true},                                                     // font names in quotes and of several words
      {"<p style=\"font-family: 'a'b\">x</p>", false},
      {"<h1>Title</h1><h3 style=\"color: #333333\">Part</h3><p>text</p>", true},
      {"<h6>small</h6>", true},                                   // the smallest heading
      {"<p>a</p><h5>five</h5><h6 style=\"color: #666666; margin: 0\">six <i>it</i></h6>b", true},
      {"<blockquote type=\"cite\"><h6>quoted</h6><p>x</p></blockquote>", true},
      {"<table><tr><td><h6>in a cell</h6></td></tr></table>", true},
      {"<head><style>h6 { font-size: 8pt }</style></head><h6>x</h6>", true},  // a size on the smallest heading
      {"<h6>unclosed <b>bold</h6>", false},
      {"<pre>line one\nline two\n\nline four</pre>", true},   // preformatted text: a block a line
      {"<p>x</p><pre>\n  code  here\n\tx <b>b</b>\n</pre><p>y</p>", true},  // blanks kept, first and last break dropped
      {"<blockquote type=\"cite\"><pre>&gt; q\nr</pre></blockquote>after", true},
      {"<pre style=\"margin: 0; color: #333333\">-- \nAnn Lee</pre>", true},  // a signature
      {"<table><tr><td><pre style=\"margin: 0\">-- \nAnn Lee\nExample Ltd.</pre><h6 style=\"color: #888888; "
       "margin: 0\">This message is for the addressee only.</h6></td></tr></table>",
       true},                                                     // the benchmark's signature
      {"<body style=\"font-size: 14px\"><h6>x</h6><pre>y\nz</pre></body>", true},  // in a size the page sets
      {"<pre style=\"font-size: 10pt\">x\ny</pre>", true},
      {"<pre>\r\na\r\n\r\nb\r\n</pre>", true},
      {"<pre>a\n\r</pre><pre>b\n\r\n</pre>", true},               // a CR after the last line break                 // mail's line ends: a CR shows nothing
      {"<pre>a<br>b</pre>", false},
      {"<pre>a&#10;b</pre>", false},
      {"<ul><li>one</li><li><b>two</b> and</li></ul><ol><li>first</li></ol>after", true},
      {"<ul><li>one<li>two</ul>", false},                         // items the other reader closes
      // A paragraph as an item's whole content: the item's block takes its
      // margins but the left one; the last item keeps its own bottom one.
      {"<ul><li><p>para</p></li></ul>", true},
      {"<ul><li><p style=\"margin: 3px 4px 5px 6px\">a</p></li><li> <p style=\"margin: 20px 4px 30px 6px; color: "
       "red\">b <b>c</b></p> </li></ul>",
       true},
      {"<ul><li><p>a</p><p>b</p></li></ul>", false},               // more after it in the item
      {"<ul><li>x<p>a</p></li></ul>", false},                      // text before it
      {"<ul><li><p align=center>a</p></li></ul>", false},
      {"<ul><li><div>d</div></li></ul>", false},                   // a division there
      // Lists at an item's end: their items follow, indented, without
      // margins, with their own bullets and numbers.
      {"<ul><li>a<ul><li>b</li><li>c</li></ul></li><li>d<ol><li>e</li></ol></li></ul>after", true},
      {"<ol><li><b>a</b> x<ul><li>b</li></ul></li></ol><p>p</p>", true},
      {"<ul><li>a<ol><li>b</li></ol>z</li></ul>", false},           // text after it in the item
      {"<ul><li><ul><li>b</li></ul></li></ul>", false},             // an item that starts with it
      {"<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li></ul>", false},  // a third level
      {"<div align=center>x</div>", true},                        // a division's own alignment
      {"<p style=\"text-align: right\">x</p><p align=\"center\">y</p>", true},
      {"<div align=center><p>x</p></div>", false},                // blocks in an aligned division
      {"<div style=\"margin: 0 auto\">x</div>", false},          // a declaration it does not know
      {"<p class=\"note\">x</p>", true},                         // a class without a style sheet
      {"<p dir=\"rtl\">x</p>", false},                           // an attribute it does not know
      {"<table><tr><td style=\"padding: 8px; background-color: #f4f4f4; color: #333333\">a</td></tr></table>", true},
      {"<p style=\"line-height: 1.4; padding: 4px\">x</p>", true},  // what the viewer does not show
      {"<p style=\"margin: 0 0 8px 0; color: red\">x</p>", true},   // a paragraph's margins and font
      {"<p>a <span style=\"color: #cc0000; font-weight: bold\">red</span> <span style=\"font-size: 9pt\">s</span>"
       "</p>",
       true},                                                      // a span's font declarations
      {"<p><span style=\"margin: 0\">x</span></p>", false},       // a declaration it does not know
      {"<p>a &hellip; b</p>", false},                             // a reference it does not know
      {"<p>unclosed <b>bold</p>", false},                         // a misnesting the other reader repairs
      {"<table><tr><td>a</td></tr><tr><td>b</td><td>c</td></tr></table>", false},  // rows of two lengths
      {"<p>a<input value=\"x\"></p>", false},                     // form controls
      // As office suites write mail: namespaces, a sheet of their rules with
      // comments, fonts and pages, link states, their own properties,
      // lengths in points and centimetres, paragraph marks.
      {"<html xmlns:v=\"urn:example:vml\" xmlns:o=\"urn:example:office\"><head><meta name=Generator content=\"x\">"
       "<style>/* Font Definitions */ @font-face {font-family:Calibri; panose-1:2 15 5 2 2 2 4 3 2 4;}\n"
       "p.MsoNormal, li.MsoNormal, div.MsoNormal {margin:0cm; margin-bottom:.0001pt; font-size:11.0pt; "
       "font-family:\"Calibri\",sans-serif; mso-fareast-language:EN-US;}\na:link, span.MsoHyperlink "
       "{mso-style-priority:99; color:#0563C1; text-decoration:underline;}\na:visited {color:#954F72;}\n"
       "span.EmailStyle17 {color:windowtext;}\n@page WordSection1 {size:612.0pt 792.0pt; margin:72.0pt;}\n"
       "div.WordSection1 {page:WordSection1;}</style><!--[if gte mso 9]><xml><o:shapedefaults v:ext=\"edit\" "
       "spidmax=\"1026\" /></xml><![endif]--></head><body lang=EN-US link=\"#0563C1\" vlink=\"#954F72\" "
       "style='word-wrap:break-word'><div class=WordSection1><p class=MsoNormal>Hi Ann,<o:p></o:p></p>"
       "<p class=MsoNormal><o:p>&nbsp;</o:p></p><p class=MsoNormal><span style='color:#1F497D;"
       "mso-fareast-language:EN-US'>See <a href=\"http://example.org/\">the page</a></span><o:p></o:p></p>"
       "<div style='border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm 0cm'><p class=MsoNormal "
       "style='margin-left:36.0pt'><b>From:</b> Ann<o:p></o:p></p></div></div></body></html>",
       true},
      {"<head><style><!--\np.MsoNormal {margin:0cm; color:red}\n--></style></head><p class=MsoNormal>x</p>",
       true},                                                     // a sheet in a comment: empty
      {"<head><style><!-- --> p {color:red} /* c */</style></head><p>x</p>", true},
      {"<head><style>p {color:red} /* unclosed</style></head><p>x</p>", false},
      {"<head><style>@media print { p {color:red} }</style></head><p>x</p>", false},  // other at-rules
      {"<head><style>p {color:red} @page WordSection1 {margin:72.0pt} a {font-weight:bold}</style></head>"
       "<p>x <a href=\"http://e.org/\">l</a></p>",
       true},                                                     // a named page ends the sheet
      {"<head><style>a:link {color:red} a {color:#00ff00}</style></head><p><a href=\"http://e.org/\">l</a> "
       "<a name=\"n\">m</a></p>",
       false},                                                    // (an anchor without a target: left)
      {"<head><style>a:link {color:red} a {color:#00ff00} .x:link {font-weight:bold}</style></head><p><a "
       "href=\"http://e.org/\" class=x>l</a> <span class=x>s</span></p>",
       true},                                                     // a link's state outweighs its element
      {"<p style='margin:12cm 1in 3mm 12.0pt'>x</p><p style='margin-left:1.5px'>y</p>", true},
      {"<p><span style='font-size:10.5pt'>x</span><span style='font-size:12.00pt'>y</span></p>", true},
      {"<p><span style='color:windowtext'>x</span></p>", false},    // a colour of the desktop's
      {"<p style='text-indent:-18.0pt'>x</p>", false},
      {"<p>a<![if !supportLists]>b<![endif]>c</p>", false},        // marks of a list's own bullets
      {"<p>a<o:p/>b</p>", false},
      {"<p style='mso-x:\"a;b\"'>x</p>", false},
  };
  // A sheet of more rules than mail writers use is left to the other reader
  // (each element is matched against every rule).
  std::string sheet = "<html><head><style>";
  for (int k = 0; k < 300; ++k) sheet += ".c" + std::to_string(k) + " { color: red }";
  sheet += "</style></head><body><p class=c1>x</p></body></html>";
  std::vector<TPage> all(std::begin(pages), std::end(pages));
  all.push_back({sheet, false});
  all.push_back({sheet.substr(0, sheet.find(".c256")) + "</style></head><body><p class=c1>x</p></body></html>", true});
  for (const TPage& page : all) {
    const TBoth both = ReadBoth(page.Html);
    EXPECT_EQ(both.Direct, page.Direct) << page.Html.substr(0, 200);
    EXPECT_EQ(both.Old, both.New) << page.Html.substr(0, 200);
  }
  std::mt19937 random(7);
  TPageMaker maker(11);
  std::vector<std::string> sources = {bench};
  if (const char* dir = std::getenv("RV_FIXTURES"))
    for (const char* name : {"pandoc-2.17.html", "libreoffice-7.4.html"}) {
      std::ifstream in(std::filesystem::path(dir) / name, std::ios::binary);
      sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  for (const std::string& source : sources)
    for (int round = 0; round < 6; ++round) {
      std::string page = source;
      maker.Mutate(page);
      const TBoth both = ReadBoth(page);
      ASSERT_EQ(both.Old, both.New) << page;
    }
}

// The texts of a page's blocks, top level, one string per block ("|" between
// sections), tables as "[table]".
std::vector<std::string> BlockTexts(const THvDocument& Doc) {
  std::vector<std::string> out;
  for (const auto& block : Doc.Blocks[0]->Children) {
    if (block->Kind != hvnBlock) {
      out.push_back("[table]");
      continue;
    }
    std::string text;
    for (size_t k = 0; k < block->Children.size(); ++k)
      text += (k == 0 ? "" : "|") + UTF8Encode(block->Children[k]->Text);
    out.push_back(text);
  }
  return out;
}

// Where the two readers differ, by decision: a division's end ends its block,
// so what follows starts a block of its own (the window layer's reader reads
// "<div>a</div>b" as "ab", one line).
TEST(HtmlReader, DivisionsEndTheirBlocks) {
  struct TCase {
    const char* Html;
    std::vector<std::string> Blocks;
  };
  const TCase cases[] = {
      {"<div>a</div>b", {"a", "b"}},
      {"<div>a</div> <b>b</b> c", {"a", "b c"}},
      {"<div>a<div>b</div>c</div>d", {"a", "b", "c", "d"}},
      {"x<div>a</div><div>b</div>", {"x", "a", "b"}},
      {"<div><p>a</p>b</div>c", {"a", "b", "c"}},
      {"<div>a</div><br>b", {"a", "|b"}},
      {"<div><span style=\"font-weight: bold\">a</span></div><div style=\"margin: 0 0 8px 0\">b</div>c",
       {"a", "b", "c"}},
  };
  for (const TCase& c : cases) {
    THTMLViewer viewer(nullptr);
    SetDefaults(viewer);
    viewer.LoadFromString(c.Html);
    EXPECT_TRUE(viewer.ReadDirectly()) << c.Html;
    EXPECT_EQ(BlockTexts(viewer.Document()), c.Blocks) << c.Html;
  }
  // What follows a division's end inside a quote stays in the quote's
  // margins (in the window layer's reader it goes on in the division's last
  // block, which has them).
  THTMLViewer viewer(nullptr);
  SetDefaults(viewer);
  viewer.LoadFromString("<blockquote style=\"margin: 4px 10px 6px 8px\"><div>a</div>b</blockquote>c");
  ASSERT_TRUE(viewer.ReadDirectly());
  ASSERT_EQ(BlockTexts(viewer.Document()), (std::vector<std::string>{"a", "b", "c"}));
  const auto& blocks = viewer.Document().Blocks[0]->Children;
  EXPECT_EQ(blocks[0]->Margin, (TRVRect{8, 4, 10, 0}));
  EXPECT_EQ(blocks[1]->Margin, (TRVRect{8, 0, 10, 0}));
  EXPECT_EQ(blocks[2]->Margin, (TRVRect{0, 0, 0, 0}));
}

// Where the two readers differ, by decision: references in attribute values
// are decoded whatever the quoting (the window layer's reader leaves them
// as written between single quotes and ends a bare value at the first "&").
TEST(HtmlReader, ReferencesInAttributes) {
  struct TCase {
    const char* Html;
    const char16_t* Link;
  };
  for (const TCase& c : {TCase{"<a href='http://e.org/?a=1&amp;b=2'>x</a>", u"http://e.org/?a=1&b=2"},
                         TCase{"<a href=http://e.org/?a=1&amp;b=2>x</a>", u"http://e.org/?a=1&b=2"},
                         TCase{"<a href=\"http://e.org/?a=1&amp;b=2&#65;&lt;\">x</a>", u"http://e.org/?a=1&b=2A<"}}) {
    THTMLViewer viewer(nullptr);
    SetDefaults(viewer);
    viewer.LoadFromString(c.Html);
    ASSERT_TRUE(viewer.ReadDirectly()) << c.Html;
    const THvNode& section = *viewer.Document().Blocks[0]->Children[0]->Children[0];
    ASSERT_FALSE(section.Fonts.empty()) << c.Html;
    EXPECT_EQ(section.Fonts[0].Font.Link, c.Link) << c.Html;
  }
}







}  // namespace htmlreadertest
