// Writes the data rows of a delimited file as new records of one table of
// the main database, each grid column into the field it is mapped to.
//
// ImportCSVRecords is the whole import: every record and the folder's item
// count in one transaction of the main database (a failure anywhere rolls
// all of it back and goes on to the caller), then the table's change stamp
// and the full-text postings of the new records.
#pragma once

#include <functional>
#include <vector>

#include "tools/import/DelimitedTextReader.h"

class Tdm;
class TPlixDBTable;

// A field the caller offers in the header menu.
struct TCSVDeclaredField {
  AnsiString FieldName;
  WideString Caption = WideString();
};

// Where the rows go and which field each column fills.
struct TCSVImportTarget {
  // One of the tables the import writes; any other name writes nothing.
  AnsiString TableName;
  Integer FolderId = -1;
  // The resource of new calendar events.
  WideString ResourceId;
  std::vector<TCSVDeclaredField> Fields;
  // Per grid column, the number of its declared field (from 1); 0 or a
  // number beyond the fields leaves the column out.
  std::vector<Integer> ColumnTags;
};

// True for the tables the import writes to.
bool IsCSVImportTable(const AnsiString& TableName);

class TCSVImportSink : public TDelimitedTextSink {
public:
  TCSVImportSink(Tdm& Dm, const TCSVImportTarget& Target);

  void Header(const std::vector<WideString>& Fields, Integer Total) override;
  void Row(const std::vector<WideString>& Cells) override;

  // The records written, and their ids.
  Integer Count() const noexcept { return static_cast<Integer>(FIds.size()); }
  const std::vector<Integer>& Ids() const noexcept { return FIds; }
  // Raises the folder's NumOfItems by Count (inside the import's transaction).
  void AddToFolderCount();
  // After the commit: the change stamp, and the new records' postings when
  // "IndexBuildMode" is 1 (never for the vault: its passwords stay out of
  // the index).
  void IndexAdded();

private:
  void AppendRecord(const std::vector<WideString>& Cells);
  void AppendContact(const std::vector<WideString>& Cells);
  // The column's field name, or nullptr when the column is not mapped or
  // the table lacks that field.
  const AnsiString* MappedField(std::size_t Column) const;
  void SetByType(const AnsiString& Field, const WideString& Text, bool ContactRules);

  Tdm& FDm;
  const TCSVImportTarget& FTarget;
  TPlixDBTable* FTable = nullptr;
  bool FContacts = false;
  std::vector<WideString> FHeader;
  std::vector<Integer> FIds;
};

// Reads FileName with Delimiter into the target; the number of records
// written. Nothing is written when the table is none of the import's.
Integer ImportCSVRecords(Tdm& Dm, const TCSVImportTarget& Target, const WideString& Delimiter,
                         const AnsiString& FileName, const std::function<void(Int64, Int64)>& OnProgress);

// A cell as the number and date fields take it: the program's number and
// date settings, and ISO 8601 dates ("2024-01-05", "2024-01-05 10:00:00",
// also with "T"). False when the text is none of them.
bool CSVTextToInteger(const WideString& Text, Integer& Value);
bool CSVTextToFloat(const WideString& Text, Double& Value);
bool CSVTextToDateTime(const WideString& Text, TDateTime& Value);
