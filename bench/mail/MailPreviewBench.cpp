// Previewing one large HTML message in the messages section's reading pane,
// against python3's html.parser reading the same page.
//
// Ours: a database with one stored message of about 2 MB of HTML (tables,
// paragraphs, links and pictures that wait behind the privacy bar; made
// untimed), the section window on it, and TMailsForm::ShowRecordDetails
// timed: the body read from the database, the MIME parse, the header view,
// the HTML import into rich text and the layout of its start; then the time
// until the whole message is laid out, and the processor time of the first
// read of its laid-out items (what a click or the pictures' reload pays
// next), and the preview again with the message's pictures allowed. The
// peer: python3 parses
// the same HTML with html.parser and counts its start tags, its
// interpreter's start counted. Printed: both times and the ratio; the figure
// to reach is ours under 300 ms on the CI machine. Then a second message of
// the same size shaped as mail writers send it (a style sheet, inline
// styles, divs, nested layout tables, quoted replies in blockquotes, rgb()
// colours), previewed beside the same peer.
//
//   mail_preview_bench [kilobytes]   (default 2048; VX_BENCH_DIR holds the files)
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/PlixWrappers.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/vcl/TestSupport.h"
#include "platform/richview/RVData.h"
#include "sections/mail/MailImageCache.h"
#include "sections/mail/MailPreview.h"
#include "sections/mail/uMailsForm.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long kilobytes = argc > 1 ? std::atol(argv[1]) : 2048;
  const std::filesystem::path dir = importbench::FreshFolder("mailpreview");
  std::string html = "<html><body>";
  for (long i = 0; html.size() < static_cast<std::size_t>(kilobytes) * 1024; ++i) {
    const std::string n = std::to_string(i);
    html += "<p>Paragraph " + n + " with <b>bold</b>, <i>italic</i> and a <a href=\"http://example.org/" + n +
            "\">link</a> in a line of ordinary words that wrap.</p>";
    if (i % 50 == 0)
      html += "<table border=1><tr><td>Cell " + n + "</td><td><img src=\"http://pictures.invalid/" + n +
              ".png\" width=40 height=30></td></tr></table>";
  }
  html += "</body></html>";
  // The second page as mail writers shape it: a style sheet in the head,
  // inline styles on divs, spans, paragraphs and cells, a layout table
  // holding nested ones; the same size.
  std::string styled =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><style type=\"text/css\">"
      "body { font-family: Arial, sans-serif; font-size: 14px; color: #222222 } .note { color: #666666 } "
      "td.cell { padding: 4px } a { color: #1a0dab }</style></head><body>"
      "<div style=\"max-width: 640px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
      "border=\"0\" style=\"border-collapse: collapse\">";
  bool rowOpen = false;
  for (long i = 0; styled.size() < static_cast<std::size_t>(kilobytes) * 1024; ++i) {
    const std::string n = std::to_string(i);
    rowOpen = i % 20 != 19;
    if (i % 20 == 0)
      styled += "<tr><td style=\"padding: 8px; background-color: #f4f4f4\"><table width=\"100%\" cellpadding=\"4\" "
                "cellspacing=\"0\"><tr><td class=\"cell\" style=\"font-family: Arial; font-size: 14px; color: #333333\">"
                "<span style=\"font-weight: bold; color: #111111\">Section " +
                n + "</span></td><td width=\"48\" style=\"vertical-align: top\"><img src=\"http://pictures.invalid/s" + n +
                ".png\" width=\"40\" height=\"30\" style=\"display: block\"></td></tr></table></td></tr><tr><td>";
    styled += "<div style=\"margin: 0 0 8px 0\"><p style=\"margin: 0 0 10px 0; line-height: 1.4\">Paragraph " + n +
              " with <span style=\"color: #cc0000\">red words</span>, <b>bold</b>, <span class=\"note\">a note</span> "
              "and a <a href=\"http://example.org/" + n +
              "\" style=\"color: #1a73e8; text-decoration: underline\">link</a> in a line of ordinary words that wrap."
              "</p><div>Plain div text " + n + "</div></div>";
    // Every tenth paragraph a reply's quote, as mail writers mark one, and
    // colours written as rgb().
    if (i % 10 == 5)
      styled += "<blockquote type=\"cite\" style=\"margin: 0 0 0 8px; padding-left: 8px\"><div style=\"color: "
                "rgb(80, 80, 80)\">On Friday Ann wrote:</div><p style=\"margin: 0 0 10px 0\">Quoted line " + n +
                " with <span style=\"color: rgb(0, 102, 204)\">blue words</span> and a <a href=\"http://example.org/q" +
                n + "\">link</a>.</p><blockquote type=\"cite\" style=\"margin: 0 0 0 8px; padding-left: 8px\">"
                "<p style=\"margin: 0\">An older quote " + n + ".</p></blockquote></blockquote>";
    // Each section ends with the sender's signature as preformatted text (as
    // a plain-text part converted), its small print in the smallest heading
    // as some mail writers set it.
    if (i % 20 == 19)
      styled += "<pre style=\"margin: 0\">-- \nAnn Lee\nExample Ltd.</pre><h6 style=\"color: #888888; margin: 0\">This "
                "message and its attachments are for the addressee only.</h6></td></tr>";
  }
  styled += std::string(rowOpen ? "</td></tr>" : "") + "</table></div></body></html>";
  const std::filesystem::path page = dir / "page.html";
  std::ofstream(page, std::ios::binary) << html;
  const std::filesystem::path eml = dir / "big.eml";
  std::ofstream(eml, std::ios::binary) << "From: Ann Lee <ann@example.org>\r\nTo: me@example.org\r\nSubject: Big\r\n"
                                          "Date: Fri, 18 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                                          "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                       << html << "\r\n";
  const std::filesystem::path styledPage = dir / "styled.html";
  std::ofstream(styledPage, std::ios::binary) << styled;
  const std::string styledRaw = "From: Ann Lee <ann@example.org>\r\nTo: me@example.org\r\nSubject: Styled\r\n"
                                "Date: Fri, 18 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n\r\n" +
                                styled + "\r\n";

  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);
  auto* form = new TMailsForm(nullptr);
  form->SetBounds(0, 0, 1000, 700);
  // The rows as the message store writes them (its checks are no part of
  // what is timed).
  std::ifstream in(eml, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bench's fresh tables number nothing themselves.
  const Integer id = 1, styledId = 2;
  TPlixDBTable& bodies = dm->Table("EmailBody");
  TPlixDBTable& list = dm->Table("EmailList");
  // One message: its body row and its list row, numbered alike.
  auto store = [&](Integer Id, const std::string& Raw, const char16_t* Subject) {
    bodies.Append();
    bodies.SetInteger("id", Id);
    WriteBlobBytes(bodies, "Body", Raw);
    bodies.SetInteger("SizeOfEmail", static_cast<Integer>(Raw.size()));
    bodies.Post();
    list.Append();
    list.SetInteger("id", Id);
    list.SetInteger("FolderId", dm->GetTopFolderId(1310));
    list.SetWideString("Subject", Subject);
    list.SetWideString("RawSentFrom", u"ann@example.org");
    list.SetInteger("BodyId", Id);
    list.SetInteger("MailType", 0);
    list.Post();
  };
  RunInOneTransaction(dm->VxOrg(), [&] {
    store(id, raw, u"Big");
    store(styledId, styledRaw, u"Styled");
  });
  const bool stored = list.GetRecordCount() == 2;

  // Processor time beside the wall-clock time: on a loaded machine the
  // latter measures the other processes as much as this one.
  const std::clock_t cpuStart = std::clock();
  auto start = importbench::Clock::now();
  form->ShowRecordDetails(id);
  const double oursSeconds = importbench::SecondsSince(start);
  const double oursCpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  // The pane lays out the start of a long message at once and the rest
  // when it is idle or asked for; the height asks for all of it.
  const Integer height = form->rvMail->DocumentHeight();
  const double laidOutSeconds = importbench::SecondsSince(start);
  // What the first look at the laid-out items costs afterwards (a click in
  // the pane, the pictures loaded once allowed): the read-back after the
  // layout.
  const std::clock_t readStart = std::clock();
  const Integer items = form->rvMail->RVData().ItemCount();
  const double readCpu = static_cast<double>(std::clock() - readStart) / CLOCKS_PER_SEC;
  const std::size_t held = form->Preview->ExternalImageURLs.size();
  // The same message again with its pictures allowed (as for a contact's
  // message): the cached ones go into the view and the rest are queued
  // (none is fetched here: the bench runs no event loop, and the addresses
  // are of a reserved name).
  dm->Settings.GetMessagesImagesAlways = true;
  const std::clock_t allowedStart = std::clock();
  form->ShowRecordDetails(id);
  const double allowedCpu = static_cast<double>(std::clock() - allowedStart) / CLOCKS_PER_SEC;
  // The allowed pictures arriving: each reaches the cache as a download slot
  // reports it, twenty (the slots) between two turns of the batch timer. One
  // reload alone is what every arrival cost before the arrivals were
  // batched.
  importbench::RunPython(dir,
                         "import struct, sys, zlib\n"
                         "def chunk(t, d):\n"
                         "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                         "raw = b''.join(b'\\x00' + b'\\x80\\x20\\x20' * 40 for _ in range(30))\n"
                         "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', "
                         "40, 30, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\n"
                         "print(1)\n",
                         "'" + (dir / "picture.png").string() + "'");
  TMailPreview& preview = *form->Preview;
  const std::vector<AnsiString> arriving = preview.ExternalImageURLs;
  const std::clock_t oneStart = std::clock();
  preview.ReloadCachedImages();
  const double oneReloadCpu = static_cast<double>(std::clock() - oneStart) / CLOCKS_PER_SEC;
  TMailImageDownloads& downloads = *preview.Downloads;
  // The real downloads of the reserved name would fail on the way and blank
  // their pictures: the arrivals below stand in for them.
  downloads.Stop();
  const Integer reloadsBefore = preview.CachedImageReloads;
  const std::clock_t arrivalsStart = std::clock();
  downloads.RemainingDownloads = static_cast<Integer>(arriving.size());
  for (std::size_t i = 0; i < arriving.size(); ++i) {
    std::error_code error;
    std::filesystem::copy_file(dir / "picture.png", CacheFilePath(downloads.CacheFolder, arriving[i]).c_str(),
                               std::filesystem::copy_options::overwrite_existing, error);
    --downloads.RemainingDownloads;
    downloads.ActiveDownloads = std::min<Integer>(downloads.RemainingDownloads, TMailImageDownloads::SlotCount);
    downloads.OnPictureCached(arriving[i]);
    if (i % TMailImageDownloads::SlotCount == TMailImageDownloads::SlotCount - 1)
      VclTest::AdvanceClock(TMailPreview::PictureReloadInterval);
  }
  const double arrivalsCpu = static_cast<double>(std::clock() - arrivalsStart) / CLOCKS_PER_SEC;
  const Integer arrivalReloads = preview.CachedImageReloads - reloadsBefore;
  std::size_t picturesShown = 0;
  RVWalkItems(form->rvMail->RVData(), [&](TCustomRVData& Data, Integer I) {
    const TCustomRVItemInfo& item = Data.GetItem(I);
    if (item.Kind != rvkPicture && item.Kind != rvkHotPicture) return;
    if (item.Graphic && item.Graphic->Width() == 40) ++picturesShown;
  });
  dm->Settings.GetMessagesImagesAlways = false;
  // The page shaped as real mail, its pictures held back.
  const std::clock_t styledStart = std::clock();
  start = importbench::Clock::now();
  form->ShowRecordDetails(styledId);
  const double styledSeconds = importbench::SecondsSince(start);
  const double styledCpu = static_cast<double>(std::clock() - styledStart) / CLOCKS_PER_SEC;
  const std::size_t styledHeld = form->Preview->ExternalImageURLs.size();
  const std::string styledText = UTF8Encode(form->rvMail->RVData().GetPlainText());
  const bool styledShown = styledText.find("Paragraph 1 with red words, bold, a note and a link") != std::string::npos;
  // (after the text: its read asks for no layout)
  const Integer styledHeight = form->rvMail->DocumentHeight();
  delete form;
  for (const auto& table : dm->Tables()) table->SetActive(false);
  dm->VxOrg().SetConnected(false);

  const std::string script =
      "import html.parser, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "    n = 0\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        P.n += 1\n"
      "p = P()\n"
      "p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
      "print(P.n)\n";
  auto childCpu = [] {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double peerCpuStart = childCpu();
  start = importbench::Clock::now();
  const long tags = importbench::RunPython(dir, script, "'" + page.string() + "'");
  const double peerSeconds = importbench::SecondsSince(start);
  const double peerCpu = childCpu() - peerCpuStart;

  const double styledPeerCpuStart = childCpu();
  start = importbench::Clock::now();
  const long styledTags = importbench::RunPython(dir, script, "'" + styledPage.string() + "'");
  const double styledPeerSeconds = importbench::SecondsSince(start);
  const double styledPeerCpu = childCpu() - styledPeerCpuStart;

  std::printf("Previewing a %ld kB HTML message\n", kilobytes);
  std::printf("  ours (TMailsForm::ShowRecordDetails): %8.3f s  (%.3f s of processor; %zu pictures held back)\n",
              oursSeconds, oursCpu, held);
  std::printf("  ours, laid out to its end:             %8.3f s  (%d pixels high)\n", laidOutSeconds,
              static_cast<int>(height));
  std::printf("  ours, pictures allowed:                %.3f s of processor\n", allowedCpu);
  std::printf("  ours, %zu pictures arriving:            %.3f s of processor, %d reloads, %zu shown (one reload: "
              "%.3f s, so %.1f s when each arrival reloaded)\n",
              arriving.size(), arrivalsCpu, static_cast<int>(arrivalReloads), picturesShown, oneReloadCpu,
              oneReloadCpu * static_cast<double>(arriving.size()));
  std::printf("  ours, items read back after the layout: %.3f s of processor (%d items)\n", readCpu,
              static_cast<int>(items));
  std::printf("  peer (python3 html.parser):          %8.3f s  (%.3f s of processor; %ld tags)\n", peerSeconds,
              peerCpu, tags);
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 0.3 s)\n", oursSeconds / peerSeconds);
  std::printf("Previewing a %ld kB HTML message shaped as mail writers send it (style sheet, inline styles, divs, "
              "nested tables, quoted replies)\n",
              kilobytes);
  std::printf("  ours (TMailsForm::ShowRecordDetails): %8.3f s  (%.3f s of processor; %zu pictures held back)\n",
              styledSeconds, styledCpu, styledHeld);
  std::printf("  peer (python3 html.parser):          %8.3f s  (%.3f s of processor; %ld tags)\n",
              styledPeerSeconds, styledPeerCpu, styledTags);
  std::printf("  ours, laid out to its end:             %d pixels high\n", static_cast<int>(styledHeight));
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 0.3 s)\n", styledSeconds / styledPeerSeconds);
  delete module;
  dm = nullptr;
  VclTest::End();
  return stored && held > 0 && tags > 0 && picturesShown == arriving.size() && styledHeld > 0 && styledTags > 0 &&
                 styledShown
             ? 0
             : 1;
}
