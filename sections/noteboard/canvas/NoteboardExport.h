// Pictures of a whole noteboard as files (TNoteboard::ExportImage) and the
// colour text of its HTML page.
#pragma once

#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

// The picture kinds of TNoteboard::ExportImage.
constexpr Integer ekJpeg = 0, ekBitmap32 = 1, ekBitmap8 = 2, ekBitmap4 = 3, ekPngAlpha = 4, ekPng = 5,
                  ekPngPalette = 6, ekHtmlPage = 7;

// "#RRGGBB" in upper-case hexadecimal of a Windows colour (red in the
// lowest byte).
AnsiString ColorToHtml(TColor Color);

// The file name a kind writes: FileName's extension replaced by the kind's
// (".jpg", ".bmp", ".png", ".html"), or appended when it has none.
AnsiString ExportFileName(Integer Kind, const AnsiString& FileName);
