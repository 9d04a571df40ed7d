// The printer: the system's default print queue (or a PDF file printer that
// tests install), with its orientation, paper and resolution as properties of
// the object. A window that needs settings of its own keeps its own TPrinter;
// Printer() is the program's shared one.
//
// Geometry is in device pixels at the printer's resolution: the paper, the
// printable region inside it (its offset and size), as a print component
// needs them to place its margins.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Types.h"

enum TPrinterOrientation { poPortrait, poLandscape };

struct TPrinterPaper {
  Integer Id;       // the paper's size id (stable numbers of Qt's page sizes)
  WideString Name;  // as the print system names it, e.g. "A4"
};

struct TPrinterBin {
  Integer Number;   // from 1, in the queue's order
  WideString Name;  // the queue's input slot keyword, e.g. "tray-1"
};

struct TPrinterImpl;

class TPrinter {
public:
  // Describes the current default printer (the test printer when one is
  // installed); without any, PrinterName is empty.
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Reads the default printer again (after the user chose another).
  void Refresh();

  WideString PrinterName() const;
  // True when this object prints into a PDF file (the test printer).
  bool IsFilePrinter() const;
  AnsiString OutputFileName() const;

  TPrinterOrientation Orientation() const;
  void SetOrientation(TPrinterOrientation Value);
  // Papers the printer offers; PaperId is one of their ids.
  std::vector<TPrinterPaper> Papers() const;
  Integer PaperId() const;
  // False (and nothing changes) when the printer has no such paper.
  bool SetPaperId(Integer Id);

  // The queue's paper sources (its "media-source" choices); empty when it
  // has none, and for file printers.
  std::vector<TPrinterBin> Bins() const;
  // The chosen paper source: a number of Bins(), or 0 for the queue's own
  // choice (the default, and again after Refresh). False, and nothing
  // changes, for a number the printer does not have.
  Integer Bin() const;
  bool SetBin(Integer Number);
  // What a print job hands the queue beside the pages (option name and
  // value, as the print system takes them): the chosen bin as
  // "media-source".
  std::vector<std::pair<AnsiString, AnsiString>> JobOptions() const;

  Integer XDpi() const;
  Integer YDpi() const;
  // Paper and printable region in device pixels, oriented.
  Integer PaperWidth() const;
  Integer PaperHeight() const;
  Integer OffsetX() const;
  Integer OffsetY() const;
  Integer PageWidth() const;   // printable width
  Integer PageHeight() const;  // printable height

  TPrinterImpl& Impl() const noexcept { return *FImpl; }

private:
  std::unique_ptr<TPrinterImpl> FImpl;
};

// The program's printer, made on first use.
TPrinter* Printer();
// True when a default printer (or the test printer) has a name.
bool PrinterAvailable();

namespace VclTest {
// Makes a PDF file printer writing FileName the default printer (Printer()
// describes it from now on), A4 portrait at 300 dpi.
void InstallPdfPrinter(const AnsiString& FileName);
// Gives the installed PDF printer paper sources of these names (a file has
// none of its own), so that choosing a bin can be tested without a queue.
void SetPdfPrinterBins(const std::vector<WideString>& Names);
// Makes tests see no default printer at all, whatever the system has.
void InstallNoPrinter();
// Back to the system's default queue.
void RemoveTestPrinter();
}  // namespace VclTest
