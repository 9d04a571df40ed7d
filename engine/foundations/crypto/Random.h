// Pseudo-random generators of the protection layer: a 32-bit congruential
// generator and a linear feedback shift register of 32 to 2032 bits, seeded
// from passwords or the clock, with a savable state. As protection objects
// they XOR their output into the data, so a generator seeded from a password
// is a stream cipher.
//
// These generators are predictable from their seed and the clock: they are
// not a source of key material (the operating system's generator is).
#pragma once

#include <memory>

#include "engine/foundations/crypto/Protection.h"

VX_DECLARE_EXCEPTION(ERandom, Exception);

// The mixing step of the generators: for each byte b, the state's low byte
// XOR b, then state := state * 134775813 + 1 and the byte := the state's top
// byte. Answers the final state; a null buffer leaves the state.
Cardinal LcgScramble(Cardinal state, void* buffer, Integer size) noexcept;
// The UTC time of day in milliseconds XOR both halves of the high-resolution
// counter.
Cardinal ClockSeed();
// The reflected CRC-16 with polynomial $A001 from start, without a final
// inversion (start $FFFF and invert the result for CRC-16/USB).
Word StateCrc16(Word start, const void* data, Integer size) noexcept;

class TRandom;
using IRandom = std::shared_ptr<TRandom>;

// "class of TRandom": the virtual constructor of the generators.
class TRandomClass : public TMetaClass {
public:
  using TMetaClass::TMetaClass;

  // A generator of the class with the password as its seed text. With a
  // register size above 0 it is seeded at once: from the clock when
  // clockSeeding is set, else from the password.
  virtual IRandom Create(const AnsiString& password, Integer registerSize, bool clockSeeding,
                         IProtection chained) const = 0;

  template <class T>
  class Impl;
};

// Defined before the classes so that their class references are complete
// where the class bodies end; Create is instantiated once T is complete.
template <class T>
class TRandomClass::Impl : public TRandomClass {
public:
  Impl(const char* name, TClass parent) : TRandomClass(name, parent) {}

  IRandom Create(const AnsiString& password, Integer registerSize, bool clockSeeding,
                 IProtection chained) const override {
    std::shared_ptr<T> random(new T());
    random->Initialize(password, registerSize, clockSeeding, std::move(chained));
    return random;
  }
};

class TRandom : public TProtection {
  VX_CLASS(TRandom, TProtection)
  template <class T>
  using MetaClassFor = TRandomClass::Impl<T>;

  ~TRandom() override;

  // TRandom always works with 32 bits.
  virtual void SetRegisterSize(Integer bits);
  // The state as Base64 text; protected through Chained when there is one.
  virtual AnsiString SaveState();
  // Raises ERandom for a damaged state or a protected one without Chained;
  // the generator is then left as it was.
  virtual void LoadState(const AnsiString& state);
  // From the data (length above 0), from the clock (negative length) or from
  // the base seed alone.
  virtual void Reseed(const void* data, Integer length);
  virtual void Fill(void* buffer, Integer size);
  // A value in 0..range (range 0: the raw 32-bit value); negative ranges and
  // values keep their sign as the remainder does.
  virtual Integer RandomInt(Integer range);
  // The short class name, the length of the state text as 4 hexadecimal
  // digits, CR LF, and the state text in lines of 64 characters.
  virtual void WriteToStream(TStream& stream);
  // Reads what WriteToStream wrote; a record of another class ends in a silent
  // EAbort.
  virtual void ReadFromStream(TStream& stream);

  // Reseeds (ActionWipe: from the clock, else from the seed text), then
  // forwards; EndPass forwards, then reseeds.
  void BeginPass(TCodeAction action) override;
  void EndPass(TCodeAction action) override;
  // XORs the generator's output into the data for the actions in Actions;
  // ActionMeasure only draws it.
  void ProcessBlock(void* buffer, Integer size, TCodeAction action) override;

  Integer RegisterSize() const noexcept { return FRegisterSize; }
  Cardinal OutputCount() const noexcept { return FOutputCount; }
  Cardinal BaseSeed() const noexcept { return FBaseSeed; }
  Cardinal Register() const noexcept { return FRegister; }
  const AnsiString& SeedText() const noexcept { return FSeedText; }

protected:
  template <class T>
  friend class TRandomClass::Impl;

  TRandom() = default;
  // The body of the virtual constructor, run once the object is complete so
  // that the overrides of the class take part.
  void Initialize(const AnsiString& password, Integer registerSize, bool clockSeeding,
                  IProtection chained);

  // The saved form of the class's fields: the two scrambled bytes before
  // them, the CRC and the flags word after, protected through Chained.
  AnsiString SealState(const AnsiString& fields);
  // The fields of a saved state, checked; fieldsSize is their exact length.
  AnsiString OpenState(const AnsiString& state, std::size_t fieldsSize);
  // Size bytes through Chained's ProcessStream with the action.
  void PassThroughChained(AnsiString& bytes, std::size_t size, TCodeAction action);

  Cardinal FRegister = 0;
  AnsiString FSeedText;
  Cardinal FOutputCount = 0;
  Integer FRegisterSize = 0;
  Cardinal FBaseSeed = 0;

private:
  void ReseedForPass(TCodeAction action);
};

// A linear feedback shift register of one of 34 sizes from 32 to 2032 bits.
class TRandom_LFSR : public TRandom {
  VX_CLASS(TRandom_LFSR, TRandom)

  ~TRandom_LFSR() override;

  // The largest size of the table not above bits (below 1: 128; below 32:
  // 128); reseeds from the base seed alone. An unchanged size does nothing.
  void SetRegisterSize(Integer bits) override;
  AnsiString SaveState() override;
  void LoadState(const AnsiString& state) override;
  void Reseed(const void* data, Integer length) override;
  // Stored from the end of the buffer backwards.
  void Fill(void* buffer, Integer size) override;

  Integer Position() const noexcept { return FPosition; }
  Integer LastIndex() const noexcept { return FLastIndex; }

protected:
  template <class T>
  friend class TRandomClass::Impl;

  TRandom_LFSR() = default;

private:
  Byte Step() noexcept;

  Byte FLfsrRegister[256] = {};
  Integer FPosition = 0;
  Integer FLastIndex = 0;
  Word FFeedTable[256] = {};
};
