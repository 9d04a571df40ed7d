// The one base of every block cipher of the engine: work buffers, the key setup
// protocol with its derived start vector, and the nine chaining modes with their
// handling of a final partial block. A cipher class adds only its key schedule,
// the transformation of one block, and its traits.
//
// Encrypted databases depend on these modes bit for bit, including the quirks:
// CBC and CTS fall back to an 8-bit mode for a final partial block, and the
// block functions are called in place or out of place exactly as below.
#pragma once

#include <memory>

#include "engine/foundations/crypto/CRXObject.h"

enum TCipherMode : Byte {
  cmCTSx = 0,  // block chaining with feedback XOR; a final partial block by cmCFS8
  cmCBCx = 1,  // cipher block chaining; a final partial block by cmCFB8
  cmCFB8 = 2,  // 8-bit cipher feedback
  cmCFBx = 3,  // full-block cipher feedback
  cmOFB8 = 4,  // 8-bit output feedback
  cmOFBx = 5,  // full-block output feedback
  cmCFS8 = 6,  // 8-bit cipher feedback with XOR accumulation
  cmCFSx = 7,  // full-block cipher feedback with XOR accumulation
  cmECBx = 8,  // electronic code book, whole blocks only
};

enum TCipherState : Byte {
  csFresh = 0,
  csReady = 1,
  csEncoding = 2,
  csDecoding = 3,
  csPadded = 4,
  csFinished = 5,
};

struct TCipherTraits {
  Integer KeyLimit;      // largest key in bytes
  Integer BlockSize;     // the algorithm's block in bytes
  Integer BufferSize;    // each work buffer; equal to BlockSize for every class here
  Integer ScheduleSize;  // bytes of key schedule
};

class TCRXCipher;

// Class reference of a cipher class: its virtual constructor and its traits.
class TCRXCipherClass : public TCRXClass {
public:
  using TFactory = std::unique_ptr<TCRXCipher> (*)();
  TCRXCipherClass(const char* className, TFactory factory, const TCipherTraits& traits)
      : TCRXClass(className), FFactory(factory), FTraits(traits) {}

  std::unique_ptr<TCRXCipher> Create() const { return FFactory(); }
  const TCipherTraits& Traits() const { return FTraits; }

  template <class T>
  static std::unique_ptr<TCRXCipher> Factory() {
    return std::make_unique<T>();
  }

private:
  TFactory FFactory;
  TCipherTraits FTraits;
};

class TCRXCipher : public TCRXObject {
public:
  ~TCRXCipher() override;

  virtual const TCRXCipherClass& ClassType() const = 0;

  // Sets the key and the start vector: the init vector's bytes over a block of
  // filler bytes, or, with an init vector size of 0, that block enciphered once.
  // Each class uses at most its KeyLimit leading key bytes, zero-padding shorter
  // keys. An init vector longer than BufferSize() is refused.
  void Setup(const void* key, Integer keySize, const void* initVector, Integer initVectorSize,
             Byte filler);
  void Setup(const AnsiString& key, const AnsiString& initVector, Byte filler);

  // Any number of bytes; source and destination may be the same memory. The
  // first call after Setup or Reset fixes the direction until the next Reset.
  void Encode(const void* source, void* destination, Integer size);
  void Decode(const void* source, void* destination, Integer size);

  // Ends the message and rewinds to the start vector.
  void Reset();
  // Back to Fresh, every work buffer and the schedule overwritten.
  virtual void Wipe();

  TCipherMode Mode() const { return FMode; }
  void SetMode(TCipherMode value);
  TCipherState State() const { return FState; }
  Integer BufferSize() const { return FBufferSize; }

protected:
  // The traits of the class being constructed (virtual calls are not available yet).
  explicit TCRXCipher(const TCipherTraits& traits);

  // The key schedule from at most KeyLimit leading bytes (size may be larger).
  virtual void SetupKey(const Byte* key, Integer size) = 0;
  // One block, BufferSize() bytes, from source into destination (may be the same).
  virtual void EncodeBlock(const Byte* source, Byte* destination) = 0;
  virtual void DecodeBlock(const Byte* source, Byte* destination) = 0;

  Byte* Schedule() const { return FSchedule; }
  Integer ScheduleSize() const { return FScheduleSize; }

  // The leading `limit` bytes of a key of `size` bytes, zero-padded, into `out`.
  static void CopyKey(const Byte* key, Integer size, Integer limit, Byte* out);

private:
  void Process(const Byte* source, Byte* destination, Integer size, bool encoding);
  void ProcessECB(const Byte* source, Byte* destination, Integer size, bool encoding);
  void ProcessChained(const Byte* source, Byte* destination, Integer size, bool encoding);
  void Process8(const Byte* source, Byte* destination, Integer size, bool encoding,
                TCipherMode mode);
  void ProcessStream(const Byte* source, Byte* destination, Integer size, bool encoding);
  void StreamBytes(const Byte* source, Byte* destination, Integer count, Integer offset,
                   bool encoding);
  void ShiftFeedback();

  TCipherState FState = csFresh;
  TCipherMode FMode = cmCTSx;
  std::unique_ptr<Byte[]> FArea;
  Integer FAreaSize = 0;
  Integer FBufferSize = 0;
  Integer FPendingCount = 0;
  Integer FScheduleSize = 0;
  Integer FBlockSize = 0;
  Byte* FScratch = nullptr;
  Byte* FStartVector = nullptr;
  Byte* FFeedback = nullptr;
  Byte* FSchedule = nullptr;
};
