// Reading one large HTML message of the kinds the viewer's direct reader
// learnt last (mail as office suites write it, quoted replies holding tables
// and lists) into the viewer's tree, beside the window layer's reader, the
// reference, which is how such a page was read before.
//
// The page: about 2 MB of a reply as office suites write one: a head with
// their sheet (comments, font and page rules, link states, their own
// properties), paragraphs of class "MsoNormal" with paragraph marks, spans
// of their properties and sizes in points, margins in points, the header
// division of a quoted message, quotes holding small tables and lists, and
// lists with a list at an item's end.
// Timed: THTMLViewer::LoadFromString, processor time, three times each way
// alternately. Printed: both times, which way the default read went (it must
// be the direct one) and the number of top blocks of each tree (the same).
//
//   html_reader_bench [kilobytes]   (default 2048)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/htmlview/HTMLViewer.h"

namespace {

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string OfficeReply(long Kilobytes) {
  std::string page =
      "<html xmlns:v=\"urn:example:vml\" xmlns:o=\"urn:example:office\" xmlns=\"http://www.w3.org/TR/REC-html40\">"
      "<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
      "<meta name=\"Generator\" content=\"Office 15 (filtered medium)\">\n"
      "<style>/* Font Definitions */\n@font-face\n\t{font-family:Calibri;\n\tpanose-1:2 15 5 2 2 2 4 3 2 4;}\n"
      "/* Style Definitions */\np.MsoNormal, li.MsoNormal, div.MsoNormal\n\t{margin:0cm;\n\tmargin-bottom:.0001pt;\n"
      "\tfont-size:11.0pt;\n\tfont-family:\"Calibri\",sans-serif;\n\tmso-fareast-language:EN-US;}\n"
      "a:link, span.MsoHyperlink\n\t{mso-style-priority:99;\n\tcolor:#0563C1;\n\ttext-decoration:underline;}\n"
      "a:visited, span.MsoHyperlinkFollowed\n\t{mso-style-priority:99;\n\tcolor:#954F72;}\n"
      "@page WordSection1\n\t{size:612.0pt 792.0pt;\n\tmargin:72.0pt 72.0pt 72.0pt 72.0pt;}\n"
      "div.WordSection1\n\t{page:WordSection1;}\n</style>"
      "<!--[if gte mso 9]><xml>\n<o:shapedefaults v:ext=\"edit\" spidmax=\"1026\" />\n</xml><![endif]-->\n</head>\n"
      "<body lang=\"EN-GB\" link=\"#0563C1\" vlink=\"#954F72\" style=\"word-wrap:break-word\">\n"
      "<div class=\"WordSection1\">\n";
  for (long i = 0; page.size() < static_cast<std::size_t>(Kilobytes) * 1024; ++i) {
    const std::string n = std::to_string(i);
    page += "<p class=\"MsoNormal\"><span style='color:#1F497D;mso-fareast-language:EN-US'>Paragraph " + n +
            " of the reply with <b>bold</b> words, a <a href=\"http://example.org/" + n +
            "\">link</a> and a line of ordinary words that wrap.</span><o:p></o:p></p>\n"
            "<p class=\"MsoNormal\"><span style='mso-fareast-language:EN-US'><o:p>&nbsp;</o:p></span></p>\n";
    if (i % 10 == 9)
      page += "<div style='border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm 0cm'>"
              "<p class=\"MsoNormal\"><b><span lang=\"EN-US\">From:</span></b><span lang=\"EN-US\"> Ann Lee "
              "&lt;ann@example.org&gt;<br><b>Sent:</b> Friday<br><b>Subject:</b> Re: plans " + n +
              "<o:p></o:p></span></p></div>\n<blockquote style=\"margin: 0 0 0 8px\"><p class=\"MsoNormal\" "
              "style='margin-left:36.0pt'>Quoted line " + n + " with <span style='font-size:10.5pt'>small "
              "words</span>.<o:p></o:p></p><table border=\"1\" cellpadding=\"3\"><tr><td>Item</td><td>Count</td></tr>"
              "<tr><td>Apples</td><td>" + n + "</td></tr></table><ul><li>first point</li><li><b>second</b> point"
              "</li></ul></blockquote>\n<ol><li>Agenda<ol><li>plans</li><li>dates</li></ol></li><li>Other</li></ol>\n";
  }
  return page + "</div>\n</body>\n</html>\n";
}

}  // namespace

int main(int argc, char** argv) {
  const long kilobytes = argc > 1 ? std::atol(argv[1]) : 2048;
  const std::string page = OfficeReply(kilobytes);
  std::printf("html_reader_bench: a reply as office suites write it, %zu bytes\n", page.size());
  double direct[3], other[3];
  size_t directBlocks = 0, otherBlocks = 0;
  bool wentDirect = false;
  for (int run = 0; run < 3; ++run) {
    {
      THTMLViewer viewer(nullptr);
      const double start = ProcessSeconds();
      viewer.LoadFromString(page);
      direct[run] = ProcessSeconds() - start;
      wentDirect = viewer.ReadDirectly();
      directBlocks = viewer.Document().Blocks.empty() ? 0 : viewer.Document().Blocks[0]->Children.size();
    }
    {
      THTMLViewer viewer(nullptr);
      viewer.ReaderUse = THTMLViewer::hvrQtReaderOnly;
      const double start = ProcessSeconds();
      viewer.LoadFromString(page);
      other[run] = ProcessSeconds() - start;
      otherBlocks = viewer.Document().Blocks.empty() ? 0 : viewer.Document().Blocks[0]->Children.size();
    }
  }
  std::printf("  read directly: %s; top blocks: direct %zu, window layer's reader %zu\n", wentDirect ? "yes" : "NO",
              directBlocks, otherBlocks);
  for (int run = 0; run < 3; ++run)
    std::printf("  run %d: direct reader %.3f s, window layer's reader (the way before) %.3f s, ratio %.1f\n", run + 1,
                direct[run], other[run], direct[run] > 0 ? other[run] / direct[run] : 0.0);
  return wentDirect && directBlocks == otherBlocks ? 0 : 1;
}
