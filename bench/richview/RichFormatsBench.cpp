// The rich-text pack's public formats at size, each beside a peer on the
// same input:
// - a 10 MB RTF file read and written by our reader and writer, and the same
//   document written as HTML, beside unrtf turning the file into HTML
//   (target: faster than unrtf);
// - a 2 MB HTML page imported into rich text (viewer and importer), beside
//   Qt's QTextDocument::setHtml alone (target: within 3 times).
//
//   richformats_bench [RTF megabytes] [HTML megabytes]   (defaults 10 and 2)
#include <QGuiApplication>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/htmlview/HTMLViewer.h"
#include "platform/htmlview/plxHtmlViewImport.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

const char16_t* const kWords[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet", u"consectetur",
                                  u"adipiscing", u"elit", u"sed", u"do", u"eiusmod", u"tempor"};

// Paragraphs of plain, bold and linked runs with a 3 x 3 table every 50
// paragraphs, until the RTF is about Megabytes long.
void MakeDocument(TRVStyle& Style, TRVDocument& Doc, size_t Paragraphs) {
  TFontInfo bold = Style.TextStyles[0];
  bold.Style = {fsBold};
  const Integer sBold = Style.FindOrAddTextStyle(bold);
  TFontInfo link = Style.TextStyles[0];
  link.Jump = true;
  link.Color = 0xFF0000;
  const Integer sLink = Style.FindOrAddTextStyle(link);
  for (size_t p = 0; p < Paragraphs; ++p) {
    WideString a, b;
    for (int w = 0; w < 8; ++w) a += WideString(kWords[(p * 7 + w) % 12]) + u" ";
    for (int w = 0; w < 4; ++w) b += WideString(kWords[(p * 5 + w) % 12]) + u" ";
    Doc.RVData.AddNLW(a, 0, 0);
    Doc.RVData.AddNLW(b, sBold, -1);
    Doc.RVData.AddNLW(u"link", sLink, -1);
    Doc.RVData.SetItemTag(Doc.RVData.ItemCount() - 1, u"http://example.org/" + UTF8Decode(std::to_string(p)));
    if (p % 50 == 49) {
      auto t = std::make_unique<TRVTableItemInfo>(3, 3);
      for (Integer r = 0; r < 3; ++r)
        for (Integer c = 0; c < 3; ++c) t->Cells(r, c)->SetItemTextW(0, a);
      Doc.RVData.AddTable(std::move(t), 0);
    }
  }
}

void Report(const char* What, double Ours, const char* Peer, double PeerSeconds) {
  std::printf("%-28s ours %.3f s, %s %.3f s, ratio %.2f\n", What, Ours, Peer, PeerSeconds,
              PeerSeconds > 0 ? Ours / PeerSeconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const double rtfMb = argc > 1 ? std::atof(argv[1]) : 10;
  const double htmlMb = argc > 2 ? std::atof(argv[2]) : 2;
  VclTest::Begin();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vx-richformats-bench";
  std::filesystem::create_directories(dir);

  // RTF: grow the document until its RTF has the size asked for.
  TRVStyle style;
  TRVDocument doc(&style);
  TRtfDocumentWriter writer;
  AnsiString rtf;
  size_t paragraphs = 1000;
  for (;;) {
    doc.Clear();
    MakeDocument(style, doc, paragraphs);
    rtf = writer.Write(doc);
    if (rtf.size() >= rtfMb * (1 << 20)) break;
    paragraphs = static_cast<size_t>(paragraphs * (rtfMb * (1 << 20)) / std::max<size_t>(1, rtf.size())) + 100;
  }
  const std::string rtfFile = (dir / "bench.rtf").string();
  std::ofstream(rtfFile, std::ios::binary) << rtf;
  auto start = Clock::now();
  TRVStyle readStyle;
  TRVDocument read(&readStyle);
  TRtfDocumentReader().Read(read, rtf);
  const double readSeconds = SecondsSince(start);
  start = Clock::now();
  const AnsiString again = writer.Write(read);
  const double writeSeconds = SecondsSince(start);
  start = Clock::now();
  THtmlDocumentWriter html;
  html.Options = {rvsoUTF8};
  const AnsiString page = html.Write(read);
  const double htmlSeconds = SecondsSince(start);
  start = Clock::now();
  const int rc = std::system(("unrtf --html '" + rtfFile + "' > /dev/null 2>&1").c_str());
  const double unrtfSeconds = SecondsSince(start);
  std::printf("RTF %.1f MB (%zu paragraphs), HTML %.1f MB\n", rtf.size() / 1048576.0, paragraphs,
              page.size() / 1048576.0);
  if (rc != 0) std::printf("unrtf failed (exit %d); is it installed?\n", rc);
  Report("RTF read", readSeconds, "unrtf --html", unrtfSeconds);
  Report("RTF write", writeSeconds, "unrtf --html", unrtfSeconds);
  Report("HTML write", htmlSeconds, "unrtf --html", unrtfSeconds);

  // HTML import: a page of our writer cut to the size asked for.
  TRVStyle pageStyle;
  TRVDocument pageDoc(&pageStyle);
  MakeDocument(pageStyle, pageDoc, static_cast<size_t>(htmlMb * 1048576 / 260));
  const AnsiString importPage = html.Write(pageDoc);
  start = Clock::now();
  {
    QTextDocument qt;
    qt.setHtml(QString::fromUtf8(importPage.data(), static_cast<qsizetype>(importPage.size())));
  }
  const double qtSeconds = SecondsSince(start);
  start = Clock::now();
  {
    THTMLViewer viewer(nullptr);
    viewer.LoadFromString(importPage);
    TRVStyle s;
    TRVDocument d(&s);
    TplxImportHTMLViewer().ImportDocument(viewer.Document(), d, s);
  }
  const double importSeconds = SecondsSince(start);
  std::printf("HTML page %.1f MB\n", importPage.size() / 1048576.0);
  Report("HTML import", importSeconds, "QTextDocument::setHtml", qtSeconds);
  std::filesystem::remove_all(dir);
  return again.empty() ? 1 : 0;
}
