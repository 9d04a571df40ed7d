// The styles of a font: a set of bold, italic, underline and strike-out, as
// the class library's fonts and the texts that store a style use it. Kept
// here, free of any window code, so that text routines below the windows can
// read and write styles too.
#pragma once

#include "platform/rtl/Sets.h"
#include "platform/rtl/Types.h"

// The window layer's fonts use these very names (platform/vcl/Graphics.h
// includes this header), so text routines and windows can meet in one file.
enum TFontStyle : Byte { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
