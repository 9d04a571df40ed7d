#include "engine/sql/statements/StoreValueInField.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

namespace {

// The bytes of a value that a BLOB field takes: a BLOB value whole, a text up
// to its terminating zero (a zero 16-bit unit for wide text), anything else
// whole.
Integer BlobByteCount(const TZDRVariant& value) {
  const Byte type = value.DataType();
  const Integer size = value.DataSize();
  const bool text = type == dtChar || type == dtWideChar || type == dtString || type == dtWideString;
  if (!text || value.Data() == nullptr) return size;
  if (IsWideFieldType(type)) {
    const auto* units = static_cast<const char16_t*>(value.Data());
    const Integer count = size / 2;
    Integer length = 0;
    while (length < count && units[length] != 0) ++length;
    return length * 2;
  }
  const auto* bytes = static_cast<const char*>(value.Data());
  Integer length = 0;
  while (length < size && bytes[length] != 0) ++length;
  return length;
}

}  // namespace

void StoreValueInField(const TZDRVariant* Value, TField* Field) {
  if (Value == nullptr) throw EZDRException(30359, "Value is Null");
  if (Value->IsNull()) {
    Field->Clear();
    return;
  }
  switch (Field->DataType()) {
    case ftDate:
      Field->SetAsDateTime(Value->GetAsDate());
      return;
    case ftTime:
      Field->SetAsDateTime(Value->GetAsTime());
      return;
    case ftDateTime:
    case ftTimeStamp:
      Field->SetAsDateTime(Value->GetAsDateTime());
      return;
    case ftBytes: {
      // The field reads its whole size from the buffer; a shorter value is
      // padded so that nothing beyond it is read.
      std::vector<Byte> buffer(static_cast<size_t>(std::max(Field->DataSize(), 0)), 0);
      const size_t count = std::min(buffer.size(), static_cast<size_t>(std::max(Value->DataSize(), 0)));
      if (count > 0) std::memcpy(buffer.data(), Value->Data(), count);
      Field->SetData(buffer.data(), true);
      return;
    }
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: {
      std::unique_ptr<TStream> stream = Field->DataSet()->CreateBlobStream(Field, bmWrite);
      const Integer count = BlobByteCount(*Value);
      if (count > 0) stream->WriteBuffer(Value->Data(), count);
      // Freeing the stream completes the write.
      stream.reset();
      return;
    }
    case ftWideMemo:
      // A BLOB value is the stored UTF-16 itself (TOBLOB of a database
      // script); text of any width is widened by the field.
      if (Value->DataType() == dtBlob) {
        std::unique_ptr<TStream> stream = Field->DataSet()->CreateBlobStream(Field, bmWrite);
        if (Value->DataSize() > 0) stream->WriteBuffer(Value->Data(), Value->DataSize());
        stream.reset();
        return;
      }
      break;
    case ftLargeint:
      Field->SetAsLargeInt(Value->GetAsInt64());
      return;
    default:
      break;
  }
  Variant v;
  Value->GetAsVariant(v);
  Field->SetValue(v);
}
