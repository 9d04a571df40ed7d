/*
 * Runs a block cipher over whole messages by chaining the derived class's EncodeBlock and
 * DecodeBlock. Setup fills the schedule and the start vector; Encode and Decode then check the
 * state, and Process picks the routine for the current mode. Feedback and scratch buffers carry
 * the chain between calls, so the stream and 8-bit modes may be fed in pieces of any length, while
 * ECB, CBC and CTS accept a partial block only as the end of a message. Changing direction, or
 * going on after such an end, takes a Reset or a new Setup.
 */
#include "engine/foundations/crypto/Cipher.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const char* const kPadded = "Cipher has already been padded, cannot process message";
const char* const kBadState = "Cipher is not in valid state for this action";

}  // namespace

TCRXCipher::TCRXCipher(const TCipherTraits& traits)
    : FAreaSize(3 * traits.BufferSize + traits.ScheduleSize),
      FBufferSize(traits.BufferSize),
      FScheduleSize(traits.ScheduleSize),
      FBlockSize(traits.BlockSize) {
  // One allocation holds the start vector, feedback, scratch and schedule in that order, so a
  // single wipe covers them all. With 8-byte buffers and a 4168-byte schedule the area is 3 * 8 +
  // 4168 = 4192 bytes, and the schedule starts at offset 24.
  FArea = std::make_unique<Byte[]>(static_cast<std::size_t>(FAreaSize));
  FStartVector = FArea.get();
  FFeedback = FStartVector + FBufferSize;
  FScratch = FFeedback + FBufferSize;
  FSchedule = FScratch + FBufferSize;
  // The schedules are read as 32-bit words; buffer sizes are multiples of 8.
  TCRXCipher::Wipe();
}

TCRXCipher::~TCRXCipher() {
  // The area is a heap block of its own, which the zeroing in TCRXObject's operator delete does
  // not reach, so it must be wiped before it is freed.
  TCRXCipher::Wipe();
  FArea.reset();
  FScratch = FStartVector = FFeedback = FSchedule = nullptr;
}

void TCRXCipher::Wipe() {
  // FPendingCount is left alone: Fresh bars Encode and Decode until Setup has run, and Setup
  // zeroes it.
  FState = csFresh;
  WipeBuffer(FArea.get(), FAreaSize);
}

void TCRXCipher::CopyKey(const Byte* key, Integer size, Integer limit, Byte* out) {
  // With a limit of 8, a 5-byte key gives 5 bytes and 3 zeros, a 20-byte key its first 8 bytes,
  // and a null key 8 zeros.
  const Integer n = key != nullptr ? std::clamp(size, 0, limit) : 0;
  if (n > 0) std::memcpy(out, key, static_cast<std::size_t>(n));
  if (n < limit) std::memset(out + n, 0, static_cast<std::size_t>(limit - n));
}

void TCRXCipher::Setup(const void* key, Integer keySize, const void* initVector,
                       Integer initVectorSize, Byte filler) {
  if (initVector == nullptr || initVectorSize < 0) initVectorSize = 0;  // none given
  // Refused before anything changes: the start vector has room for BufferSize bytes.
  if (initVectorSize > FBufferSize)
    throw ECRXException("Init vector must not be longer than " + std::to_string(FBufferSize) +
                        " bytes");
  Wipe();
  // The schedule has to be in place before the start vector, because a missing init vector makes
  // EncodeBlock run below. Ready is set last, so an exception from SetupKey leaves the cipher
  // Fresh.
  SetupKey(static_cast<const Byte*>(key), key != nullptr ? std::max(keySize, 0) : 0);
  FPendingCount = 0;
  // A short init vector replaces only the leading filler bytes: 3 bytes in an 8-byte buffer leave
  // filler at positions 3 to 7.
  std::memset(FStartVector, filler, static_cast<std::size_t>(FBufferSize));
  if (initVectorSize == 0)
    EncodeBlock(FStartVector, FStartVector);
  else
    std::memcpy(FStartVector, initVector, static_cast<std::size_t>(initVectorSize));
  std::memcpy(FFeedback, FStartVector, static_cast<std::size_t>(FBufferSize));
  FState = csReady;
}

void TCRXCipher::Setup(const AnsiString& key, const AnsiString& initVector, Byte filler) {
  Setup(key.data(), static_cast<Integer>(key.size()), initVector.data(),
        static_cast<Integer>(initVector.size()), filler);
}

void TCRXCipher::Reset() {
  // A cipher without a key stays Fresh: finishing it would let Encode run unkeyed.
  if (FState == csFinished || FState == csFresh) return;
  FState = csFinished;
  // Unused key stream of the old message is dropped; otherwise the next message would begin in the
  // middle of a block.
  FPendingCount = 0;
  EncodeBlock(FFeedback, FScratch);
  std::memcpy(FFeedback, FStartVector, static_cast<std::size_t>(FBufferSize));
}

void TCRXCipher::SetMode(TCipherMode value) {
  // Feedback and pending count have a different meaning in each mode, so a switch in mid-message
  // ends that message first. Setting the current mode again disturbs nothing.
  if (value != FMode && (FState == csEncoding || FState == csDecoding || FState == csPadded))
    Reset();
  FMode = value;
}

void TCRXCipher::Encode(const void* source, void* destination, Integer size) {
  if (FState == csPadded) throw ECRXException(kPadded);
  if (FState != csReady && FState != csEncoding && FState != csFinished)
    throw ECRXException(kBadState);
  // The direction is fixed even for a size of 0, since Process returns early only after this.
  FState = csEncoding;
  Process(static_cast<const Byte*>(source), static_cast<Byte*>(destination), size, true);
}

void TCRXCipher::Decode(const void* source, void* destination, Integer size) {
  if (FState == csPadded) throw ECRXException(kPadded);
  if (FState != csReady && FState != csDecoding && FState != csFinished)
    throw ECRXException(kBadState);
  FState = csDecoding;
  Process(static_cast<const Byte*>(source), static_cast<Byte*>(destination), size, false);
}

void TCRXCipher::Process(const Byte* source, Byte* destination, Integer size, bool encoding) {
  if (size <= 0) return;
  switch (FMode) {
    case cmECBx: ProcessECB(source, destination, size, encoding); break;
    case cmCBCx:
    case cmCTSx: ProcessChained(source, destination, size, encoding); break;
    case cmCFB8:
    case cmOFB8:
    case cmCFS8: Process8(source, destination, size, encoding, FMode); break;
    case cmCFBx:
    case cmOFBx:
    case cmCFSx: ProcessStream(source, destination, size, encoding); break;
  }
}

void TCRXCipher::ProcessECB(const Byte* source, Byte* destination, Integer size, bool encoding) {
  const Integer b = FBufferSize;
  Integer done = 0;
  for (; size - done >= b; done += b) {
    if (encoding)
      EncodeBlock(source + done, destination + done);
    else
      DecodeBlock(source + done, destination + done);
  }
  if (done < size) {
    // The whole blocks are already written by now: 20 bytes with 8-byte blocks give 16 bytes of
    // output, then the exception. Padded blocks further calls until Reset or Setup.
    FState = csPadded;
    throw ECRXException("Message length for " + std::to_string(static_cast<int>(cmECBx)) +
                        " must be a multiple of " + std::to_string(FBlockSize) + " bytes");
  }
}

// cmCBCx and cmCTSx differ only in how the feedback follows each block (the
// ciphertext itself, or XORed into it) and in the 8-bit mode of a final partial block.
void TCRXCipher::ProcessChained(const Byte* source, Byte* destination, Integer size,
                                bool encoding) {
  const bool cts = FMode == cmCTSx;
  const Integer b = FBufferSize;
  const std::size_t n = static_cast<std::size_t>(b);
  Integer done = 0;
  for (; size - done >= b; done += b) {
    const Byte* s = source + done;
    Byte* d = destination + done;
    if (encoding) {
      XorBlocks(s, FFeedback, b, d);
      EncodeBlock(d, d);
      if (cts)
        XorBlocks(FFeedback, d, b, FFeedback);
      else
        std::memcpy(FFeedback, d, n);
    } else {
      std::memcpy(FScratch, s, n);  // the ciphertext, before d may overwrite it
      DecodeBlock(s, d);
      // FFeedback still holds the value this block was chained with when it was enciphered, so it
      // may move on only after this XOR.
      XorBlocks(d, FFeedback, b, d);
      if (cts)
        XorBlocks(FFeedback, FScratch, b, FFeedback);
      else
        std::memcpy(FFeedback, FScratch, n);
    }
  }
  if (done < size) {
    // With 8-byte blocks, 20 bytes are two chained blocks and 4 bytes handled here. The mode is
    // passed explicitly because FMode still names the block mode.
    Process8(source + done, destination + done, size - done, encoding, cts ? cmCFS8 : cmCFB8);
    FState = csPadded;
  }
}

void TCRXCipher::ShiftFeedback() {
  // The ranges overlap, hence memmove. The last byte keeps its old value, which cmCFS8 then XORs
  // into.
  std::memmove(FFeedback, FFeedback + 1, static_cast<std::size_t>(FBufferSize - 1));
}

void TCRXCipher::Process8(const Byte* source, Byte* destination, Integer size, bool encoding,
                          TCipherMode mode) {
  // Each byte costs one block encryption, whose first byte is the key stream. Decoding uses
  // EncodeBlock too, because the same XOR undoes itself; the CFB and CFS feedback takes the
  // ciphertext byte in both directions, so both sides follow the same chain.
  const Integer last = FBufferSize - 1;
  for (Integer i = 0; i < size; ++i) {
    const Byte in = source[i];
    EncodeBlock(FFeedback, FScratch);
    const Byte out = static_cast<Byte>(in ^ FScratch[0]);
    ShiftFeedback();
    switch (mode) {
      case cmCFB8: FFeedback[last] = encoding ? out : in; break;
      case cmOFB8: FFeedback[last] = FScratch[0]; break;
      default: FFeedback[last] ^= encoding ? out : in; break;  // cmCFS8
    }
    destination[i] = out;
  }
}

// count bytes of the current key stream block from position offset on.
void TCRXCipher::StreamBytes(const Byte* source, Byte* destination, Integer count, Integer offset,
                             bool encoding) {
  switch (FMode) {
    // Here the feedback block is itself the key stream, so it must stay unchanged until the next
    // block is generated.
    case cmOFBx:
      for (Integer i = 0; i < count; ++i)
        destination[i] = static_cast<Byte>(source[i] ^ FFeedback[offset + i]);
      break;
    case cmCFBx:
      for (Integer i = 0; i < count; ++i) {
        const Byte in = source[i];
        const Byte out = static_cast<Byte>(in ^ FScratch[offset + i]);
        // The key stream sits in FScratch, so the feedback can be replaced byte by byte. After a
        // full block it holds exactly that ciphertext block, even if several calls supplied it.
        FFeedback[offset + i] = encoding ? out : in;
        destination[i] = out;
      }
      break;
    default:  // cmCFSx
      for (Integer i = 0; i < count; ++i) {
        const Byte in = source[i];
        const Byte out = static_cast<Byte>(in ^ FScratch[offset + i]);
        FFeedback[offset + i] ^= encoding ? out : in;
        destination[i] = out;
      }
      break;
  }
}

void TCRXCipher::ProcessStream(const Byte* source, Byte* destination, Integer size,
                               bool encoding) {
  const Integer b = FBufferSize;
  Integer done = 0;
  // FPendingCount is the number of key stream bytes already used. After 4 of 8, a call with 10
  // bytes takes 4 here and leaves 6 for a new block.
  if (FPendingCount > 0) {  // finish the block a previous call began
    const Integer n = std::min(size, b - FPendingCount);
    StreamBytes(source, destination, n, FPendingCount, encoding);
    FPendingCount += n;
    done = n;
    if (FPendingCount < b) return;
    FPendingCount = 0;
  }
  auto nextKeyStream = [&] {
    if (FMode == cmOFBx)
      EncodeBlock(FFeedback, FFeedback);
    else
      EncodeBlock(FFeedback, FScratch);
  };
  // The strict comparison leaves a final full block to the code below. For 16 bytes and b = 8 the
  // loop runs once and the count ends at 8; the next call then takes 0 pending bytes, clears the
  // count and generates a new block.
  for (; size - done > b; done += b) {
    nextKeyStream();
    StreamBytes(source + done, destination + done, b, 0, encoding);
  }
  if (done < size) {
    nextKeyStream();
    StreamBytes(source + done, destination + done, size - done, 0, encoding);
    FPendingCount = size - done;  // b when the data ends on a block boundary
  }
}
