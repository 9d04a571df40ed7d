// What the print components reach behind TPrinter: its Qt printer.
#pragma once

#include <QPrinter>

#include <memory>

#include "platform/vcl/Printers.h"

struct TPrinterImpl {
  std::unique_ptr<QPrinter> Native;
  bool File = false;
  bool None = false;
};
