// Loading and saving a large rich-text document in both stored forms, beside
// the Qt text document's HTML round trip of the same content.
//
// The document (seeded) holds 2 000 PNG pictures of about 2 KB, 100 tables of
// 3 x 3 cells with text, and paragraphs of text between them, about 5 MB in
// the native form. Printed: the seconds of each save and load, the sizes, and
// the ratio of each of our round trips to the peer's.
//
//   richview_bench [pictures] [tables]   (defaults 2000 and 100)
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/rtl/Streams.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVGraphics.h"
#include "platform/richview/RichViewXML.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clock is monotonic, so a change of the system time during a run cannot skew a reading.
double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// Each pixel takes one draw from r, and the mask keeps six random bits per channel (0 to 63) under
// an opaque alpha. That noise leaves PNG compression little to gain: 676 pixels of 18 random bits
// are already about 1.5 KB.
AnsiString RandomPng(std::mt19937& r) {
  QImage img(26, 26, QImage::Format_RGB32);
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 26; ++x) img.setPixel(x, y, (r() & 0x3F3F3F) | 0xFF000000u);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  // The size is passed explicitly because PNG data contains zero bytes, which would end a plain C
  // string early.
  return AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Joins n random words with single spaces and none at the end; n = 0 gives an empty string.
// Accented and Chinese words make the formats carry text beyond ASCII.
WideString Words(std::mt19937& r, int n) {
  static const char16_t* words[] = {u"note", u"journal", u"m\u00E9moire", u"calendar", u"\u4E2D\u6587", u"task", u"and", u"the"};
  WideString s;
  for (int i = 0; i < n; ++i) s += (i ? u" " : u"") + WideString(words[r() % 8]);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, whose constructor picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int pictures = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int tables = argc > 2 ? std::atoi(argv[2]) : 100;
  // One generator feeds all text and pictures, so adding or reordering a draw changes everything
  // generated after it.
  std::mt19937 r(83);
  TRVStyle style;
  TFontInfo bold = style.TextStyles[0];
  bold.Style.Include(fsBold);
  // Set on both styles separately, since bold was copied before style 0 gets the flag.
  bold.Unicode = true;
  style.TextStyles[0].Unicode = true;
  style.TextStyles.push_back(bold);
  TRVDocument doc(&style);
  QString html = "<html><body>";
  // With the defaults, 2000 / 100 puts a table after every 20th picture. The inner max avoids
  // dividing by zero tables; the outer one keeps the modulo below valid when tables outnumber
  // pictures.
  const int tableEvery = std::max(1, pictures / std::max(1, tables));
  for (int i = 0; i < pictures; ++i) {
    const WideString text = Words(r, 60);
    doc.RVData.AddNLW(text, 0, 0);
    doc.RVData.AddNLW(Words(r, 5), 1, -1);
    const AnsiString png = RandomPng(r);
    doc.RVData.AddPicture(RVCreateGraphic("TPngImage", png), -1);
    html += "<p>" + QString::fromStdU16String(text) + "<b>x</b><img src=\"data:image/png;base64," +
            QByteArray(png.data(), static_cast<qsizetype>(png.size())).toBase64() + "\"/></p>";
    // The second test caps the count where the division rounds down: 2050 pictures and 100 tables
    // also give a step of 20, and i = 2000 would start table 101.
    if (i % tableEvery == 0 && i / tableEvery < tables) {
      auto t = std::make_unique<TRVTableItemInfo>(3, 3);
      html += "<table>";
      for (int row = 0; row < 3; ++row) {
        html += "<tr>";
        for (int col = 0; col < 3; ++col) {
          const WideString cell = Words(r, 8);
          t->Cells(row, col)->SetItemTextW(0, cell);
          html += "<td>" + QString::fromStdU16String(cell) + "</td>";
        }
        html += "</tr>";
      }
      html += "</table>";
      doc.RVData.AddTable(std::move(t), 0);
    }
  }
  html += "</body></html>";

  // Timing starts once both inputs are complete, so building them counts for neither side.
  auto start = Clock::now();
  TMemoryStream rvf;
  SaveRVFToStream(doc, rvf);
  const double rvfSave = SecondsSince(start);
  TRVStyle style2;
  TRVDocument back(&style2);
  start = Clock::now();
  rvf.SetPosition(0);
  LoadRVFFromStream(back, rvf);
  const double rvfLoad = SecondsSince(start);

  TRichViewXML xml;
  xml.RichView = &doc;
  start = Clock::now();
  const AnsiString body = xml.SaveToString();
  const double xmlSave = SecondsSince(start);
  // The target still holds the natively loaded items here, and the item count printed below is
  // taken after this second load.
  xml.RichView = &back;
  start = Clock::now();
  xml.LoadFromString(body);
  const double xmlLoad = SecondsSince(start);

  QTextDocument peer;
  start = Clock::now();
  peer.setHtml(html);
  const double peerLoad = SecondsSince(start);
  start = Clock::now();
  const QString peerHtml = peer.toHtml();
  const double peerSave = SecondsSince(start);

  std::printf("document: %d pictures, %d tables, %d items\n", pictures, tables, back.RVData.ItemCount());
  std::printf("native form: %.1f MB, save %.3f s, load %.3f s\n", static_cast<double>(rvf.Size()) / 1e6, rvfSave, rvfLoad);
  std::printf("rvxml:       %.1f MB, save %.3f s, load %.3f s\n", static_cast<double>(body.size()) / 1e6, xmlSave, xmlLoad);
  std::printf("peer HTML:   %.1f MB in, %.1f MB out, setHtml %.3f s, toHtml %.3f s\n",
              static_cast<double>(html.size()) / 1e6, static_cast<double>(peerHtml.size()) / 1e6, peerLoad, peerSave);
  const double peerTrip = peerLoad + peerSave;
  // Below 1 means faster than the peer: 0.1 s + 0.2 s against 0.6 s prints 0.50.
  std::printf("round trip against the peer's: native %.2f, rvxml %.2f\n", (rvfSave + rvfLoad) / peerTrip,
              (xmlSave + xmlLoad) / peerTrip);
  return 0;
}
