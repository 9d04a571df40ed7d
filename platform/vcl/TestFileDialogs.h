// What a test answering a file dialog may need to know beyond the view's
// controls: whether the dialog saves (a new or replaced file) or opens one.
// Kept apart from TestSupport.h, which most window tests include.
#pragma once

#include "platform/vcl/TestSupport.h"

namespace VclTest {

// True for a save dialog (its button saves), false for an open dialog.
bool FileDialogSaves(const TFileDialogView& Dialog);

}  // namespace VclTest
