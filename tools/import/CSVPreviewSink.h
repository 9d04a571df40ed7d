// What the import window shows of a file: the header's texts, the rows with
// every cell cut to PreviewCellLength characters, and the width each column
// wants.
#pragma once

#include <vector>

#include "tools/import/DelimitedTextReader.h"

class TCSVPreviewSink : public TDelimitedTextSink {
public:
  static constexpr std::size_t PreviewCellLength = 255;
  static constexpr Integer MinColumnWidth = 25;
  static constexpr Integer MaxColumnWidth = 500;
  // Pixels per character of a trimmed text.
  static constexpr Integer PixelsPerCharacter = 6;

  void Header(const std::vector<WideString>& Fields, Integer Total) override;
  void Row(const std::vector<WideString>& Cells) override;

  const std::vector<WideString>& HeaderTexts() const noexcept { return FHeader; }
  // How many fields the file's first line had (more than the columns when
  // it had more than TDelimitedTextReader::MaxColumns).
  Integer HeaderTotal() const noexcept { return FHeaderTotal; }
  const std::vector<std::vector<WideString>>& Rows() const noexcept { return FRows; }
  // Six pixels per character of the longest trimmed text of the column (its
  // header's and its cells'), counting only texts narrower than the largest
  // width, within MinColumnWidth..MaxColumnWidth.
  Integer ColumnWidth(Integer Column) const;

private:
  void Measure(std::size_t Column, const WideString& Text);

  std::vector<WideString> FHeader;
  Integer FHeaderTotal = 0;
  std::vector<std::vector<WideString>> FRows;
  std::vector<Integer> FWidths;
};
