// The windows of this folder that the data module's commands open: the
// calculator as the tool window of "Expression Calculator" (F7), and the
// select-folder dialog as the data module's disk-folder dialog.
#pragma once

// Registers the makers with the data module; linking this library whole
// registers them as the program starts, tests call it themselves.
void RegisterToolDialogWindows();
