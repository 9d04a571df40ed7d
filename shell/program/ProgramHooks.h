// What the program's main body cannot do by itself, as Vellumix does it: the
// MiniBar as the main window with the browser windows, the section images,
// the folder tools and the settings dialog's hooks into the bar, and the
// silent update check. The program and the walks of its windows share it.
#pragma once

#include "datamodule/VellumixMain.h"

TMainBodyHooks VellumixProgramHooks();
