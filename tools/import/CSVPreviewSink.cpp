#include "tools/import/CSVPreviewSink.h"

#include <algorithm>

#include "platform/rtl/Strings.h"

void TCSVPreviewSink::Measure(std::size_t Column, const WideString& Text) {
  // A text wider than the largest width does not widen the column at all,
  // so that one long note leaves the others readable.
  const Integer width = PixelsPerCharacter * static_cast<Integer>(Trim(Text).size());
  if (width > FWidths[Column] && width < MaxColumnWidth) FWidths[Column] = width;
}

void TCSVPreviewSink::Header(const std::vector<WideString>& Fields, Integer Total) {
  FHeader = Fields;
  FHeaderTotal = Total;
  FRows.clear();
  FWidths.assign(Fields.size(), 0);
  for (std::size_t i = 0; i < Fields.size(); ++i) Measure(i, Fields[i]);
}

void TCSVPreviewSink::Row(const std::vector<WideString>& Cells) {
  std::vector<WideString> shown;
  shown.reserve(Cells.size());
  for (std::size_t i = 0; i < Cells.size(); ++i) {
    Measure(i, Cells[i]);
    shown.push_back(Cells[i].substr(0, PreviewCellLength));
  }
  FRows.push_back(std::move(shown));
}

Integer TCSVPreviewSink::ColumnWidth(Integer Column) const {
  const Integer width = FWidths.at(static_cast<std::size_t>(Column));
  return std::clamp(width, MinColumnWidth, MaxColumnWidth);
}
