// A plain-text outline of the QTextDocument that a document's item list is
// laid into (RVFillTextDocument), so that code outside the platform layer,
// its tests among them, can check the laid-out form without Qt. One line per
// top-level block: "block para=<n> align=<left|center|right|justify>" and
// then one " run id=<n> kind=<n> bold=<0|1> obj=<0|1> '<text>'" per fragment
// (a line separator shown as "\n"); a table is one line "table rows=<n>
// cols=<n> kind=<n>" and one line per cell " cell <r>,<c> span=<rows>x<cols>
// '<text of its first block>'", in row order, merged-away cells left out.
#pragma once

#include <string>

#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"

std::string RVQtDocumentOutline(const TCustomRVData& Data, const TRVStyle& Style);
