/*
 * Keeps one QPrinter per TPrinter, set up for the default queue, a PDF file or no printer at all,
 * and answers questions on paper, bins and geometry from it. Refresh chooses among the three by a
 * test state the whole process shares, so the test functions change that state first and then
 * refresh the shared printer. Any other TPrinter keeps its QPrinter until its own Refresh. A
 * chosen bin is held beside the QPrinter and reaches its print engine only through
 * ApplyJobOptions.
 */
#include "platform/vcl/Printers.h"

#include <QByteArray>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cups/cups.h>

#include <cmath>

#include "platform/vcl/PrintersPrivate.h"
#include "platform/vcl/Private.h"

namespace {

enum class TestMode { System, Pdf, None };

struct TestPrinterState {
  TestMode Mode = TestMode::System;
  AnsiString FileName;
  std::vector<WideString> Bins;  // of the PDF printer
};

TestPrinterState& TestState() {
  static TestPrinterState state;
  return state;
}

std::unique_ptr<TPrinter>& SharedPrinter() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

// The papers a PDF file takes: the common office sizes.
const QPageSize::PageSizeId kFilePapers[] = {QPageSize::A3,     QPageSize::A4,    QPageSize::A5,
                                             QPageSize::B5,     QPageSize::Letter, QPageSize::Legal,
                                             QPageSize::Executive};

// The printer's unprintable margins in device pixels (the paper's edge a
// printer cannot reach); a PDF file reaches every edge.
QMargins MinimumMargins(const TPrinterImpl& P) {
  // Works on a copy of the layout, so the printer's own zero margins stay. marginsPixels converts
  // a layout's actual margins, so the minimums are moved there first: 18 points at 300 dpi give 75
  // pixels.
  QPageLayout layout = P.Native->pageLayout();
  const QMarginsF minimum = layout.minimumMargins();
  layout.setMinimumMargins(QMarginsF());
  layout.setMargins(minimum);
  return layout.marginsPixels(P.Native->resolution());
}

}  // namespace

TPrinter::TPrinter() : FImpl(std::make_unique<TPrinterImpl>()) { Refresh(); }

TPrinter::~TPrinter() = default;

// Makes a new QPrinter, so the orientation, paper and bin chosen before are gone and pointers to
// the old Native dangle.
void TPrinter::Refresh() {
  const TestPrinterState& test = TestState();
  FImpl->File = false;
  FImpl->None = false;
  FImpl->Bin = 0;
  FImpl->BinKeyword.clear();
  if (test.Mode == TestMode::Pdf) {
    FImpl->Native = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FImpl->Native->setOutputFormat(QPrinter::PdfFormat);
    FImpl->Native->setOutputFileName(QString::fromStdString(test.FileName));
    FImpl->Native->setPrinterName(QString());
    FImpl->Native->setResolution(300);
    FImpl->File = true;
  } else {
    QPrinterInfo info = test.Mode == TestMode::None ? QPrinterInfo() : QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
      // A PDF QPrinter stands in here, so paper and geometry calls still have a Native to ask;
      // None is what makes PrinterName empty.
      FImpl->Native = std::make_unique<QPrinter>(QPrinter::HighResolution);
      FImpl->Native->setOutputFormat(QPrinter::PdfFormat);
      FImpl->None = true;
    } else {
      FImpl->Native = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
  }
  // Full-page mode goes first because Qt then accepts the zero margins below even where the queue
  // has an unprintable edge.
  FImpl->Native->setFullPage(true);
  FImpl->Native->setPageSize(QPageSize(QPageSize::A4));
  FImpl->Native->setPageOrientation(QPageLayout::Portrait);
  FImpl->Native->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

WideString TPrinter::PrinterName() const {
  if (FImpl->None) return {};
  if (FImpl->File) return u"PDF file";
  return vcl::FromQString(FImpl->Native->printerName());
}

bool TPrinter::IsFilePrinter() const { return FImpl->File; }

AnsiString TPrinter::OutputFileName() const { return FImpl->Native->outputFileName().toStdString(); }

TPrinterOrientation TPrinter::Orientation() const {
  return FImpl->Native->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  FImpl->Native->setPageOrientation(Value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

std::vector<TPrinterPaper> TPrinter::Papers() const {
  std::vector<TPrinterPaper> papers;
  if (FImpl->File || FImpl->None) {
    for (QPageSize::PageSizeId id : kFilePapers) papers.push_back({static_cast<Integer>(id), vcl::FromQString(QPageSize::name(id))});
    return papers;
  }
  const QPrinterInfo info(*FImpl->Native);
  for (const QPageSize& size : info.supportedPageSizes())
    papers.push_back({static_cast<Integer>(size.id()), vcl::FromQString(size.name())});
  return papers;
}

Integer TPrinter::PaperId() const { return static_cast<Integer>(FImpl->Native->pageLayout().pageSize().id()); }

// Checks the id against Papers() before touching the QPrinter: the PDF printer refuses B4, which
// kFilePapers lacks.
bool TPrinter::SetPaperId(Integer Id) {
  for (const TPrinterPaper& paper : Papers()) {
    if (paper.Id != Id) continue;
    return FImpl->Native->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(Id)));
  }
  return false;
}

// For a queue, asks CUPS afresh on each call. A number is one more than the bins stored so far, so
// a source without a keyword is skipped and leaves no gap.
std::vector<TPrinterBin> TPrinter::Bins() const {
  std::vector<TPrinterBin> bins;
  if (FImpl->File) {
    for (const WideString& name : TestState().Bins) bins.push_back({static_cast<Integer>(bins.size() + 1), name});
    return bins;
  }
  if (FImpl->None) return bins;
  const QByteArray name = FImpl->Native->printerName().toUtf8();
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
  if (!dest) return bins;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    if (ipp_attribute_t* sources = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_SOURCE)) {
      const int count = ippGetCount(sources);
      for (int i = 0; i < count; ++i)
        if (const char* keyword = ippGetString(sources, i, nullptr))
          bins.push_back({static_cast<Integer>(bins.size() + 1), vcl::FromQString(QString::fromUtf8(keyword))});
    }
    // The sources attribute belongs to info, so the names are copied into bins before this frees
    // it.
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return bins;
}

Integer TPrinter::Bin() const { return FImpl->Bin; }

bool TPrinter::SetBin(Integer Number) {
  // Zero is taken before the lookup, so going back to the queue's own choice works even when
  // Bins() is empty.
  if (Number == 0) {
    FImpl->Bin = 0;
    FImpl->BinKeyword.clear();
    return true;
  }
  for (const TPrinterBin& bin : Bins()) {
    if (bin.Number != Number) continue;
    FImpl->Bin = Number;
    FImpl->BinKeyword = vcl::ToQString(bin.Name);
    return true;
  }
  return false;
}

std::vector<std::pair<AnsiString, AnsiString>> TPrinter::JobOptions() const {
  std::vector<std::pair<AnsiString, AnsiString>> options;
  if (FImpl->Bin > 0) options.emplace_back("media-source", FImpl->BinKeyword.toStdString());
  return options;
}

namespace {
// Qt's print engine for print queues takes job options under this property
// key, as a list of alternating names and values, and sends them with the
// job to the print system.
constexpr auto kQueueJobOptions = static_cast<QPrintEngine::PrintEnginePropertyKey>(0xfe00);
}  // namespace

// With tray-2 chosen, an old list of media-source, tray-1, sides, one-sided becomes sides,
// one-sided, media-source, tray-2. With bin 0 nothing is added, yet an earlier media-source still
// goes, so a past choice does not linger.
void ApplyJobOptions(TPrinter& Printer) {
  TPrinterImpl& impl = Printer.Impl();
  // The format is checked as well because setOutputFormat can turn a queue's QPrinter into one
  // that writes a PDF.
  if (impl.File || impl.None || impl.Native->outputFormat() != QPrinter::NativeFormat) return;
  QPrintEngine* engine = impl.Native->printEngine();
  if (!engine) return;
  // Options set elsewhere (the print dialog) stay; ours replace their own
  // names only.
  const QStringList old = engine->property(kQueueJobOptions).toStringList();
  QStringList options;
  for (qsizetype i = 0; i + 1 < old.size(); i += 2)
    if (old[i] != QLatin1String("media-source")) options << old[i] << old[i + 1];
  for (const auto& [name, value] : Printer.JobOptions())
    options << QString::fromStdString(name) << QString::fromStdString(value);
  engine->setProperty(kQueueJobOptions, options);
}

Integer TPrinter::XDpi() const { return FImpl->Native->resolution(); }
Integer TPrinter::YDpi() const { return FImpl->Native->resolution(); }

Integer TPrinter::PaperWidth() const {
  return FImpl->Native->pageLayout().fullRectPixels(FImpl->Native->resolution()).width();
}

Integer TPrinter::PaperHeight() const {
  return FImpl->Native->pageLayout().fullRectPixels(FImpl->Native->resolution()).height();
}

Integer TPrinter::OffsetX() const { return MinimumMargins(*FImpl).left(); }
Integer TPrinter::OffsetY() const { return MinimumMargins(*FImpl).top(); }

Integer TPrinter::PageWidth() const {
  const QMargins m = MinimumMargins(*FImpl);
  return PaperWidth() - m.left() - m.right();
}

Integer TPrinter::PageHeight() const {
  const QMargins m = MinimumMargins(*FImpl);
  return PaperHeight() - m.top() - m.bottom();
}

// The static holder owns the object; Refresh swaps only what is inside it, so the returned pointer
// stays valid across a change of printer.
TPrinter* Printer() {
  std::unique_ptr<TPrinter>& printer = SharedPrinter();
  if (!printer) printer = std::make_unique<TPrinter>();
  return printer.get();
}

bool PrinterAvailable() { return !Printer()->PrinterName().empty(); }

namespace VclTest {

namespace {
// Replaces the whole state, which empties Bins too, so SetPdfPrinterBins has to follow
// InstallPdfPrinter. A shared printer not yet made needs no refresh, as its constructor reads this
// state.
void Switch(TestMode Mode, const AnsiString& FileName) {
  TestState() = {Mode, FileName, {}};
  if (SharedPrinter()) SharedPrinter()->Refresh();
}
}  // namespace

void InstallPdfPrinter(const AnsiString& FileName) { Switch(TestMode::Pdf, FileName); }
void SetPdfPrinterBins(const std::vector<WideString>& Names) {
  TestState().Bins = Names;
  // A bin chosen from the old names may not exist among the new ones.
  if (SharedPrinter()) SharedPrinter()->SetBin(0);
}
void InstallNoPrinter() { Switch(TestMode::None, {}); }
void RemoveTestPrinter() { Switch(TestMode::System, {}); }

}  // namespace VclTest
