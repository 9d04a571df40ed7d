// A small in-memory dataset for the framework's tests: rows in a vector, a
// cursor that is an index into it, and a log of the protocol calls the
// framework makes, so that tests can check the order of effects.
#pragma once

#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/FieldDefs.h"

struct TMemColumn {
  AnsiString Name;
  TFieldType Type;
  Integer Size;
  bool Required;
};

struct TMemRow {
  Integer Id = -1;
  // Per column: a null flag byte, then the native value.
  std::vector<Byte> Data;
  // Per column: the BLOB bytes of BLOB columns.
  std::vector<AnsiString> Blobs;
};

class TMemDataSet : public TDataSet {
public:
  explicit TMemDataSet(TComponent* AOwner = nullptr);
  ~TMemDataSet() override;

  // The table's columns; set before opening.
  std::vector<TMemColumn> Columns;
  void AddColumn(const AnsiString& Name, TFieldType Type, Integer Size = 0, bool Required = false) {
    Columns.push_back({Name, Type, Size, Required});
  }

  std::vector<TMemRow> Rows;
  // Protocol calls ("InternalPost", ...) and whatever the tests add.
  std::vector<std::string> Log;
  bool ReadOnlyData = false;
  // InternalPost fails with an EDatabaseError while this is above 0.
  Integer FailPosts = 0;

  // The stored value of a column of row Index (null: the flag says so).
  bool RowIsNull(std::size_t Index, std::size_t Column) const;
  Integer RowInteger(std::size_t Index, std::size_t Column) const;
  AnsiString RowString(std::size_t Index, std::size_t Column) const;

  // Exposed for tests of the window.
  using TDataSet::ActiveRecord;
  using TDataSet::BufferCount;
  using TDataSet::BufferedCount;
  using TDataSet::Buffers;
  Integer BufferId(Integer Index) const;

  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  bool BookmarkValid(const Byte* Bookmark) override;
  Integer CompareBookmarks(const Byte* Bookmark1, const Byte* Bookmark2) override;
  using TDataSet::BookmarkValid;
  using TDataSet::CompareBookmarks;
  void SetRecNo(Integer Value) override;

  // The buffer a field reads in the current state (nullptr when none).
  TRecordBuffer StateBuffer();
  // Native offset of a column inside the row data (its null flag byte).
  std::size_t ColumnOffset(std::size_t Column) const { return FOffsets[Column]; }
  Integer ColumnSize(std::size_t Column) const;
  // A BLOB stream written for Field of Buffer is closed: the bytes go into
  // the buffer and the field change is told (errors go to the handler).
  void BlobWritten(TField* Field, TRecordBuffer Buffer, const AnsiString& Bytes) noexcept;

protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  Word GetRecordSize() override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalHandleException() override;
  bool IsCursorOpen() override { return FOpen; }
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool GetCanModify() override { return !ReadOnlyData; }
  Integer GetRecordCount() override;
  Integer GetRecNo() override;

private:
  bool Accepts(std::size_t Row);
  Integer FindRow(Integer Id) const;
  void Store(TRecordBuffer Buffer, std::size_t Position);
  void CheckRequired(TRecordBuffer Buffer);

  bool FOpen = false;
  // -1 before the first row, Rows.size() after the last.
  Integer FCursor = -1;
  Integer FNextId = 1;
  std::vector<std::size_t> FOffsets;
  std::size_t FDataSize = 0;
  TRecordBuffer FFilterBuffer = nullptr;
};
