// The print dialog (page range, copies, collation) and the printer set-up
// dialog (paper, orientation), both modal over the platform's own print
// dialogs and working on the program's printer: what the user chooses lands
// in Printer().
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Printers.h"

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = TSet<TPrintDialogOption>;

class TPrintDialog : public TComponent {
  VX_CLASS(TPrintDialog, TComponent)
  explicit TPrintDialog(TComponent* AOwner);
  ~TPrintDialog() override;

  Integer MinPage = 0;
  Integer MaxPage = 0;
  Integer FromPage = 0;
  Integer ToPage = 0;
  Integer Copies = 1;
  bool Collate = false;
  TPrintRange PrintRange = prAllPages;
  // poPageNums lets the user choose a page range.
  TPrintDialogOptions Options;

  // True on OK; the range, copies and collation are then the user's.
  bool Execute();
};

class TPrinterSetupDialog : public TComponent {
  VX_CLASS(TPrinterSetupDialog, TComponent)
  explicit TPrinterSetupDialog(TComponent* AOwner);
  ~TPrinterSetupDialog() override;

  // True on OK; Printer()'s paper and orientation are then the user's.
  bool Execute();
};

namespace VclTest {

// The print dialog as a test works it, through its own boxes.
class TPrintDialogView {
public:
  virtual ~TPrintDialogView() = default;
  virtual bool PageRangeEnabled() const = 0;
  virtual Integer FromPage() const = 0;
  virtual Integer ToPage() const = 0;
  virtual void ChooseAllPages() = 0;
  virtual void ChoosePages(Integer From, Integer To) = 0;
  virtual void SetCopies(Integer Copies) = 0;
  virtual void SetCollate(bool Collate) = 0;
  // Opens the part with the range and copies (closed at first).
  virtual void ShowOptions() = 0;
  virtual void Accept() = 0;
  virtual void Cancel() = 0;
  virtual bool GrabPng(const AnsiString& FileName) = 0;
};
// The next print dialog shown runs Answer (answers queue up; without one it
// is cancelled and counted in UnansweredModals). Still open after Answer:
// cancelled.
void AnswerPrintDialog(std::function<void(TPrintDialogView& Dialog)> Answer);

// The printer set-up dialog as a test works it.
class TPrinterSetupDialogView {
public:
  virtual ~TPrinterSetupDialogView() = default;
  // The paper names the dialog lists, and the one shown.
  virtual std::vector<WideString> Papers() const = 0;
  virtual WideString Paper() const = 0;
  virtual void ChoosePaper(const WideString& Name) = 0;
  virtual void ChooseOrientation(TPrinterOrientation Orientation) = 0;
  virtual void Accept() = 0;
  virtual void Cancel() = 0;
  virtual bool GrabPng(const AnsiString& FileName) = 0;
};
void AnswerPrinterSetupDialog(std::function<void(TPrinterSetupDialogView& Dialog)> Answer);

}  // namespace VclTest
