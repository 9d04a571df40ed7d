// A one-page letter merged for 5 000 contacts and paginated, as the merge
// print window prepares a print: every copy loaded from the template's
// stored form, merged with its contact's fields (a conditional block, a
// multi-line address, the name), appended on a page of its own, and the
// whole document paginated for the PDF printer while the pagination status
// counts pages. Beside it Qt's text document fills the same letter by text
// replacement and lays out the same pages.
//
// Printed: the seconds of merging and of pagination, the pages the status
// counted, the peer's seconds and the ratios. The target is under 30 s for
// both steps together.
//
//   merge_print_bench [contacts]   (default 5000)
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <iterator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVPrint.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "sections/reports/MergeCodes.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

class TContactValues : public TMergeFields {
public:
  std::map<WideString, WideString> Values;
  WideString GetFieldValue(const WideString& Code) const override {
    const auto it = Values.find(Code);
    return it == Values.end() ? WideString() : it->second;
  }
};

const char16_t* const Body[] = {
    u"{FullName}", u"{FullBusinessAddress}", u"", u"Dear {FirstName},",
    u"Thank you for your order of last month. We are glad to tell you that the parts are ready and will be sent "
    u"within the week, packed as you asked.",
    u"{if not equal}{BusinessAddressCountry}{value:Germany}{begin} As your address lies outside Germany, the "
    u"customs papers come with the parcel.{end}",
    u"Should anything be missing, please call us; we answer every working day from eight to six.",
    u"", u"Kind regards,", u"", u"The Order Office"};

}  // namespace

int main(int argc, char** argv) {
  const int contacts = argc > 1 ? std::atoi(argv[1]) : 5000;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  VclTest::Begin();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vx-merge-bench";
  std::filesystem::create_directories(folder);
  VclTest::InstallPdfPrinter((folder / "ours.pdf").string());

  TRVStyle style;
  style.TextStyles[0].Unicode = true;
  TRVDocument letter(&style);
  for (const char16_t* line : Body) letter.RVData.AddNLW(line, 0, 0);
  TMemoryStream source;
  SaveRVFToStream(letter, source);

  auto form = std::make_unique<TForm>(nullptr, 0);
  auto* view = new TRichView(form.get());
  view->SetParent(form.get());
  view->SetBounds(0, 0, 600, 400);
  view->SetStyle(&style);
  TRVStyle workStyle;
  TRVDocument work(&workStyle);
  TContactValues values;
  const char16_t* countries[] = {u"Germany", u"France", u"Norway"};

  auto start = Clock::now();
  for (int i = 0; i < contacts; ++i) {
    const WideString n = UTF8Decode(std::to_string(i + 1));
    values.Values = {{u"FullName", u"Contact Number " + n},
                     {u"FirstName", u"Person " + n},
                     {u"FullBusinessAddress", n + u" Harbour Street\r\nPort Town\r\n" + countries[i % 3]},
                     {u"BusinessAddressCountry", countries[i % 3]}};
    AppendMergedCopy(source, work, values, view->Document());
  }
  view->Format();
  const double merging = SecondsSince(start);

  TRVPrint print(nullptr);
  int counted = 0;
  print.OnFormatting = [&](TRVPrint*, Integer Page, TRVPrintingStep Step) {
    if (Step == rvpsProceeding) counted = Page;
  };
  start = Clock::now();
  print.AssignSource(view);
  print.FormatPages();
  const double paginating = SecondsSince(start);

  // The peer: the letter as HTML, its codes replaced as text, one page each.
  start = Clock::now();
  QString html = "<html><body style=\"font-family: Arial; font-size: 8pt\">";
  for (int i = 0; i < contacts; ++i) {
    const QString n = QString::number(i + 1);
    const QString country = QString::fromStdU16String(countries[i % 3]);
    html += i ? "<div style=\"page-break-before: always\">" : "<div>";
    html += "<p>Contact Number " + n + "</p><p>" + n + " Harbour Street</p><p>Port Town</p><p>" + country + "</p>";
    for (std::size_t k = 2; k < std::size(Body); ++k) {
      QString line = QString::fromStdU16String(Body[k]);
      line.replace("{FirstName}", "Person " + n);
      if (line.startsWith("{if not equal}")) {
        line = country == "Germany" ? QString() : line.section("{begin}", 1).section("{end}", 0, 0);
      }
      html += "<p>" + line + "</p>";
    }
    html += "</div>";
  }
  html += "</body></html>";
  QTextDocument doc;
  doc.setHtml(html);
  const double peerMerging = SecondsSince(start);
  start = Clock::now();
  const TSize area = print.GetPrintableAreaPixels();
  doc.setDocumentMargin(0);
  doc.setPageSize(QSizeF(area.cx, area.cy));
  const int peerPages = doc.pageCount();
  const double peerPaginating = SecondsSince(start);

  std::printf("letter for %d contacts\n", contacts);
  std::printf("ours: merging %.3f s, pagination %.3f s, together %.3f s (target 30 s), %d pages, %d counted by "
              "the status\n",
              merging, paginating, merging + paginating, print.PagesCount(), counted);
  std::printf("peer: filling %.3f s, pagination %.3f s, %d pages\n", peerMerging, peerPaginating, peerPages);
  std::printf("against the peer: %.2f\n", (merging + paginating) / std::max(peerMerging + peerPaginating, 1e-6));
  const bool ok = print.PagesCount() == contacts && counted == contacts && merging + paginating < 30;
  form.reset();
  VclTest::RemoveTestPrinter();
  VclTest::End();
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
