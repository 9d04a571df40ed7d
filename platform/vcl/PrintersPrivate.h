// What the print components reach behind TPrinter: its Qt printer.
#pragma once

#include <QPrinter>

#include <memory>

#include "platform/vcl/Printers.h"

struct TPrinterImpl {
  std::unique_ptr<QPrinter> Native;
  bool File = false;
  bool None = false;
  Integer Bin = 0;
  QString BinKeyword;
};

// Hands the printer's job options (TPrinter::JobOptions) to its Qt printer,
// before the print starts.
void ApplyJobOptions(TPrinter& Printer);
