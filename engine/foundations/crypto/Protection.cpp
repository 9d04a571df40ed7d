/*
 * Runs data through a coder as a bracketed pass: BeginPass, ProcessBlock for each piece, then
 * EndPass. ProcessText and ProcessFile reduce to ProcessStream, which cuts the data into chunks,
 * while ProcessBuffer hands over its buffer in one piece. The base versions of the three pass
 * methods forward to the chained object, so a call can travel down the whole chain. Separately,
 * the constructor and destructor maintain a process-wide set of live objects under a mutex, which
 * IsLiveObject searches.
 */
#include "engine/foundations/crypto/Protection.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "engine/foundations/crypto/CRXObject.h"
#include "engine/foundations/crypto/StringFormats.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/FileStream.h"

namespace {

constexpr Integer kChunkSize = 4096;

// The protection objects alive in the process, so that a pointer can be told
// apart from a freed or foreign one without reading through it.
struct TLiveObjects {
  std::mutex Lock;
  std::unordered_set<const TProtection*> Objects;
};

TLiveObjects& LiveObjects() {
  // Constructed by the first protection object, so destroyed after the last
  // static one.
  static TLiveObjects live;
  return live;
}

// Runs EndPass however the pass ends; an EndPass failure during unwinding is
// dropped so that the first failure is the one reported.
template <class TBody>
void RunPass(TProtection& protection, TCodeAction action, TBody&& body) {
  // This stands outside the try, so EndPass is not run when BeginPass itself throws.
  protection.BeginPass(action);
  try {
    body();
  } catch (...) {
    try {
      protection.EndPass(action);
    } catch (...) {
    }
    throw;
  }
  protection.EndPass(action);
}

}  // namespace

TProtection::TProtection(IProtection chained) {
  Actions.set();
  {
    TLiveObjects& live = LiveObjects();
    std::lock_guard<std::mutex> guard(live.Lock);
    live.Objects.insert(this);
  }
  SetChained(std::move(chained));
}

TProtection::~TProtection() {
  // Dropping the reference may run the chained object's destructor, which takes the same lock.
  // Under the guard below that would deadlock, as the mutex is not recursive.
  FChained.reset();
  TLiveObjects& live = LiveObjects();
  std::lock_guard<std::mutex> guard(live.Lock);
  live.Objects.erase(this);
}

void TProtection::SetChained(IProtection value) {
  if (value == FChained) return;
  // If first already chains second, second.SetChained(first) visits first, then second, and throws
  // before FChained has changed.
  for (const TProtection* p = value.get(); p != nullptr; p = p->FChained.get())
    if (p == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
  FChained = std::move(value);
}

void TProtection::BeginPass(TCodeAction action) {
  if (FChained) FChained->BeginPass(action);
}

void TProtection::EndPass(TCodeAction action) {
  if (FChained) FChained->EndPass(action);
}

void TProtection::ProcessBlock(void* buffer, Integer size, TCodeAction action) {
  if (FChained) FChained->ProcessBlock(buffer, size, action);
}

Integer TProtection::ProcessBuffer(void* buffer, Integer size, TCodeAction action) {
  RunPass(*this, action, [&] { ProcessBlock(buffer, size, action); });
  return size;
}

void TProtection::ProcessStream(TStream* source, TStream* destination, TCodeAction action,
                                Int64 size) {
  if (source == nullptr) return;
  if (destination == nullptr) destination = source;
  if (size < 0) {
    // Rewinding comes before the positions are read, so with a shared stream the output starts at
    // 0 as well.
    source->SetPosition(0);
    size = source->Size();
  }
  Int64 sourceAt = source->Position();
  Int64 destinationAt = destination->Position();
  // A size of 100 gets a 100-byte buffer; 10000 gets 4096 and runs as 4096, 4096 and 1808. Size 0
  // gets one byte, and the pass is still opened and closed.
  const Integer bufferSize = static_cast<Integer>(std::min<Int64>(kChunkSize, std::max<Int64>(size, 1)));
  std::unique_ptr<Byte[]> chunk = std::make_unique<Byte[]>(static_cast<std::size_t>(bufferSize));
  // Declared after chunk and so destroyed before it: the wipe reaches memory that is still
  // allocated, even when the pass throws.
  struct TWipe {
    Byte* Data;
    Integer Size;
    ~TWipe() { WipeBuffer(Data, Size); }
  } wipe{chunk.get(), bufferSize};

  RunPass(*this, action, [&] {
    while (size > 0) {
      const Integer n = static_cast<Integer>(std::min<Int64>(size, bufferSize));
      // Both positions are tracked separately and set before each transfer, because source and
      // destination may share a single stream position.
      source->SetPosition(sourceAt);
      source->ReadBuffer(chunk.get(), n);
      sourceAt += n;
      ProcessBlock(chunk.get(), n, action);
      if (action != ActionMeasure) {
        destination->SetPosition(destinationAt);
        destination->WriteBuffer(chunk.get(), n);
        destinationAt += n;
      }
      size -= n;
    }
  });
}

void TProtection::ProcessFile(const AnsiString& sourceName, const AnsiString& destinationName,
                              TCodeAction action) {
  // Measuring counts as separate even for equal names, which keeps it on the path that opens the
  // source for reading only.
  const bool separate =
      (AnsiCompareText(sourceName, destinationName) != 0 && !Trim(destinationName).empty()) ||
      action == ActionMeasure;
  if (!separate) {
    TFileStream file(sourceName, fmOpenReadWrite | fmShareExclusive);
    ProcessStream(&file, &file, action, file.Size());
    return;
  }
  TFileStream source(sourceName, fmOpenRead | fmShareDenyNone);
  if (action == ActionMeasure) {
    ProcessStream(&source, nullptr, action, source.Size());
    return;
  }
  TFileStream destination(destinationName, fmCreate);
  ProcessStream(&source, &destination, action, source.Size());
  // The position is now just behind the last byte written, so the file ends there.
  destination.SetSize(destination.Position());
}

AnsiString TProtection::ProcessText(const AnsiString& text, TCodeAction action,
                                    Integer formatId) {
  if (text.empty()) return AnsiString();
  AnsiString bytes = action == ActionDecode ? DecodeFromFormat(text, formatId) : text;
  TMemoryStream stream;
  struct TWipe {
    TMemoryStream& Stream;
    ~TWipe() { WipeBuffer(Stream.Memory(), static_cast<Integer>(Stream.Size())); }
  } wipe{stream};
  stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  // The write above left the position at the end; the negative size makes ProcessStream rewind and
  // take the whole stream.
  ProcessStream(&stream, &stream, action, -1);
  WipeBinary(bytes);
  bytes.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  if (action == ActionDecode) return bytes;
  AnsiString result = EncodeInFormat(bytes, formatId);
  WipeBinary(bytes);
  return result;
}

bool IsLiveObject(const void* object, TClass cls) noexcept {
  if (object == nullptr) return false;
  TLiveObjects& live = LiveObjects();
  // The lock is held through InheritsFrom, so a destructor on another thread cannot remove the
  // entry midway. Once the function returns, the answer may be out of date unless the caller holds
  // a reference.
  std::lock_guard<std::mutex> guard(live.Lock);
  auto hit = live.Objects.find(static_cast<const TProtection*>(object));
  if (hit == live.Objects.end()) return false;
  return cls == nullptr || (*hit)->InheritsFrom(cls);
}
