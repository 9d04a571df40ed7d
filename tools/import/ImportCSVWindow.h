// The program's CSV import window behind the data module's interface.
#pragma once

#include <memory>

#include "datamodule/CSVImportWindow.h"

class Tdm;

// A new "Import from CSV" window on Dm, owned by the caller.
std::unique_ptr<TCSVImportWindow> NewImportCSVWindow(Tdm& Dm);
