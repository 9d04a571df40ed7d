#include "platform/vcl/PrintDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPageSetupDialog>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <type_traits>
#include <utility>

#include "platform/rtl/Exception.h"
#include "platform/vcl/PrintersPrivate.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/TestSupport.h"
#include "platform/win/WholeFile.h"

namespace {

std::deque<std::function<void(VclTest::TPrintDialogView&)>> gPrintAnswers;
std::deque<std::function<void(VclTest::TPrinterSetupDialogView&)>> gSetupAnswers;

// A box of the platform's dialog by its object name; a test that reaches for
// one the dialog does not have learns so at once.
template <typename T>
T* Box(QWidget* Dialog, const char* Name) {
  T* box = Dialog->findChild<T*>(QString::fromLatin1(Name));
  if (!box) throw Exception(AnsiString("the print dialog has no box \"") + Name + "\"");
  return box;
}

class PrintView : public VclTest::TPrintDialogView {
public:
  explicit PrintView(QPrintDialog* D) : Dialog(D) {}
  QPrintDialog* Dialog;
  bool PageRangeEnabled() const override { return Box<QRadioButton>(Dialog, "printRange")->isEnabled(); }
  Integer FromPage() const override { return Box<QSpinBox>(Dialog, "from")->value(); }
  Integer ToPage() const override { return Box<QSpinBox>(Dialog, "to")->value(); }
  void ChooseAllPages() override { Box<QRadioButton>(Dialog, "printAll")->click(); }
  void ChoosePages(Integer From, Integer To) override {
    Box<QRadioButton>(Dialog, "printRange")->click();
    Box<QSpinBox>(Dialog, "to")->setValue(To);
    Box<QSpinBox>(Dialog, "from")->setValue(From);
  }
  void SetCopies(Integer Copies) override { Box<QSpinBox>(Dialog, "copies")->setValue(Copies); }
  void SetCollate(bool Collate) override { Box<QCheckBox>(Dialog, "collate")->setChecked(Collate); }
  void ShowOptions() override {
    for (QPushButton* button : Dialog->findChildren<QPushButton*>())
      if (button->text().startsWith(QLatin1String("&Options >>"))) {
        button->click();
        return;
      }
  }
  void Accept() override { Dialog->accept(); }
  void Cancel() override { Dialog->reject(); }
  bool GrabPng(const AnsiString& FileName) override {
    return Dialog->grab().save(QString::fromStdString(FileName), "PNG");
  }
};

// The paper list of the set-up dialog: the combo box that lists A4.
QComboBox* PaperBox(QWidget* Dialog) {
  for (QComboBox* box : Dialog->findChildren<QComboBox*>())
    for (int i = 0; i < box->count(); ++i)
      if (box->itemText(i) == QLatin1String("A4")) return box;
  throw Exception("the printer set-up dialog lists no papers");
}

class SetupView : public VclTest::TPrinterSetupDialogView {
public:
  explicit SetupView(QPageSetupDialog* D) : Dialog(D) {}
  QPageSetupDialog* Dialog;
  std::vector<WideString> Papers() const override {
    std::vector<WideString> names;
    QComboBox* box = PaperBox(Dialog);
    for (int i = 0; i < box->count(); ++i) names.push_back(vcl::FromQString(box->itemText(i)));
    return names;
  }
  WideString Paper() const override { return vcl::FromQString(PaperBox(Dialog)->currentText()); }
  void ChoosePaper(const WideString& Name) override {
    QComboBox* box = PaperBox(Dialog);
    const int index = box->findText(vcl::ToQString(Name));
    if (index < 0) throw Exception("the printer set-up dialog has no such paper");
    box->setCurrentIndex(index);
  }
  void ChooseOrientation(TPrinterOrientation Orientation) override {
    Box<QRadioButton>(Dialog, Orientation == poLandscape ? "landscape" : "portrait")->click();
  }
  void Accept() override { Dialog->accept(); }
  void Cancel() override { Dialog->reject(); }
  bool GrabPng(const AnsiString& FileName) override {
    return Dialog->grab().save(QString::fromStdString(FileName), "PNG");
  }
};

// Runs Dialog modally; in tests Answer works it once it shows, and what it
// leaves open is cancelled.
template <typename View>
bool RunModal(QDialog& Dialog, std::type_identity_t<View>& V, std::function<void(View&)>& Answer) {
  if (Answer)
    QTimer::singleShot(0, &Dialog, [&] {
      vcl::Guarded([&] { Answer(V); });
      if (Dialog.isVisible()) Dialog.reject();
    });
  return Dialog.exec() == QDialog::Accepted;
}

}  // namespace

TPrintDialog::TPrintDialog(TComponent* AOwner) : TComponent(AOwner) {}
TPrintDialog::~TPrintDialog() = default;

bool TPrintDialog::Execute() {
  vcl::EnsureApplication();
  std::function<void(VclTest::TPrintDialogView&)> answer;
  if (!vcl::TakeAnswer(gPrintAnswers, answer, "print dialog")) return false;
  QPrinter& printer = *Printer()->Impl().Native;
  printer.setCopyCount(std::max<Integer>(1, Copies));
  printer.setCollateCopies(Collate);
  QPrintDialog dialog(&printer, QApplication::activeWindow());
  QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile;
  if (Options.Contains(poPageNums)) options |= QAbstractPrintDialog::PrintPageRange;
  if (Options.Contains(poSelection)) options |= QAbstractPrintDialog::PrintSelection;
  if (Options.Contains(poDisablePrintToFile)) options &= ~QAbstractPrintDialog::PrintToFile;
  options |= QAbstractPrintDialog::PrintCollateCopies;
  dialog.setOptions(options);
  dialog.setMinMax(MinPage, MaxPage);
  dialog.setFromTo(FromPage, ToPage);
  dialog.setPrintRange(PrintRange == prPageNums    ? QAbstractPrintDialog::PageRange
                       : PrintRange == prSelection ? QAbstractPrintDialog::Selection
                                                   : QAbstractPrintDialog::AllPages);
  PrintView view(&dialog);
  if (!RunModal(dialog, view, answer)) return false;
  // A print to a file is written by the print system itself, which knows
  // nothing of the sharing the program's writers honour: a file that is
  // there is opened through the file layer first, without sharing and
  // without changing it, so that one held open (the open database typed as
  // the file by mistake) is refused with "Cannot open file ... being used by
  // another process" instead of written over. A print that then makes no
  // page still leaves no file.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
    RefuseFileHeldOpen(printer.outputFileName().toStdString());
  switch (dialog.printRange()) {
    case QAbstractPrintDialog::PageRange:
      PrintRange = prPageNums;
      FromPage = printer.fromPage();
      ToPage = printer.toPage();
      break;
    case QAbstractPrintDialog::Selection:
      PrintRange = prSelection;
      break;
    default:
      PrintRange = prAllPages;
  }
  Copies = printer.copyCount();
  Collate = printer.collateCopies();
  return true;
}

TPrinterSetupDialog::TPrinterSetupDialog(TComponent* AOwner) : TComponent(AOwner) {}
TPrinterSetupDialog::~TPrinterSetupDialog() = default;

bool TPrinterSetupDialog::Execute() {
  vcl::EnsureApplication();
  std::function<void(VclTest::TPrinterSetupDialogView&)> answer;
  if (!vcl::TakeAnswer(gSetupAnswers, answer, "printer set-up dialog")) return false;
  QPageSetupDialog dialog(Printer()->Impl().Native.get(), QApplication::activeWindow());
  SetupView view(&dialog);
  return RunModal(dialog, view, answer);
}

namespace vcl {
void ClearPrintDialogAnswers() {
  gPrintAnswers.clear();
  gSetupAnswers.clear();
}
}  // namespace vcl

namespace VclTest {
void AnswerPrintDialog(std::function<void(TPrintDialogView&)> Answer) { gPrintAnswers.push_back(std::move(Answer)); }
void AnswerPrinterSetupDialog(std::function<void(TPrinterSetupDialogView&)> Answer) {
  gSetupAnswers.push_back(std::move(Answer));
}
}  // namespace VclTest
