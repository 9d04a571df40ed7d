// Protection objects: shared coders that process buffers, streams, files and
// texts in named actions, and that can be chained so that one object's output
// passes through another. The random generators are protection objects too,
// so that their output can serve as a key stream.
//
// A protection object is reference-counted (IProtection); a chained object is
// held by a counted reference of the object that chains it, and chains never
// close into a loop.
#pragma once

#include <bitset>
#include <memory>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Types.h"

class TStream;

VX_DECLARE_EXCEPTION(EProtection, Exception);

enum TCodeAction : Byte {
  ActionEncode = 0,
  ActionDecode = 1,
  ActionScramble = 2,
  ActionMeasure = 3,
  ActionWipe = 4,
};
// Indexed by TCodeAction.
using TCodeActions = std::bitset<5>;

class TProtection;
using IProtection = std::shared_ptr<TProtection>;

class TProtection : public TObject {
  VX_CLASS(TProtection, TObject)

  explicit TProtection(IProtection chained = nullptr);
  ~TProtection() override;

  const IProtection& Chained() const noexcept { return FChained; }
  // Raises EProtection when the chain from value leads back to this object.
  void SetChained(IProtection value);

  // The actions ProcessBlock acts on; all five after construction.
  TCodeActions Actions;

  // The base forwards these three to Chained and does nothing without it.
  virtual void BeginPass(TCodeAction action);
  virtual void EndPass(TCodeAction action);
  virtual void ProcessBlock(void* buffer, Integer size, TCodeAction action);

  // Size bytes from the source's position (negative: the whole source from its
  // start) in chunks, written back at the destination's running position, so
  // source and destination may be the same stream; no destination means the
  // source. ActionMeasure only reads. EndPass runs also on failure.
  virtual void ProcessStream(TStream* source, TStream* destination, TCodeAction action,
                             Int64 size);
  // The whole source file into a new destination file, or in place when the
  // names are equal (without regard to case) or the destination is blank.
  // ActionMeasure only reads the source.
  virtual void ProcessFile(const AnsiString& sourceName, const AnsiString& destinationName,
                           TCodeAction action);
  // ActionDecode decodes the text from the format first and answers the
  // processed bytes; every other action answers them encoded in the format.
  virtual AnsiString ProcessText(const AnsiString& text, TCodeAction action, Integer formatId);
  // BeginPass, ProcessBlock over the buffer, EndPass (also on failure); the size.
  virtual Integer ProcessBuffer(void* buffer, Integer size, TCodeAction action);

private:
  IProtection FChained;
};

// True when the pointer refers to a live protection object of the class or a
// class below it (any class when cls is null). Any other pointer, freed
// objects included, gives false; nothing is read through the pointer unless it
// is known to be live.
bool IsLiveObject(const void* object, TClass cls) noexcept;
