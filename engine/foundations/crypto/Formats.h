// Text formats that turn byte strings into text and back: the identity, HEX and
// Base64. A hash renders its digest through one of them, and the engine's type
// routines convert binary values with them.
//
// Formats are used as classes, never instantiated: the one constant object of
// each format class stands for the class (Class()), and every operation is a
// class-level one. A format is passed around as a TCRXFormatClass; a null one
// means TFormat_Copy (FormatOrCopy).
#pragma once

#include "engine/foundations/crypto/CRXObject.h"

class TCRXFormat;
using TCRXFormatClass = const TCRXFormat*;

class TCRXFormat : public TCRXClass {
public:
  // Byte string of the encoded or decoded bytes.
  AnsiString Encode(const void* bytes, Integer size) const;
  AnsiString Decode(const AnsiString& text) const;

  virtual void EncodeBytes(const void* source, AnsiString& destination, Integer size) const;
  virtual void DecodeBytes(const void* source, AnsiString& destination, Integer size) const;
  virtual bool AcceptsBytes(const void* data, Integer size) const;

protected:
  explicit TCRXFormat(const char* className) : TCRXClass(className) {}
  ~TCRXFormat() = default;
};

class TFormat_Copy : public TCRXFormat {
public:
  static const TFormat_Copy* Class();

  void EncodeBytes(const void* source, AnsiString& destination, Integer size) const override;
  void DecodeBytes(const void* source, AnsiString& destination, Integer size) const override;
  bool AcceptsBytes(const void* data, Integer size) const override;

protected:
  using TCRXFormat::TCRXFormat;
};

// Upper-case hexadecimal, two digits per byte. Decoding accepts lower-case
// digits and a start mark ("X" or "$") that discards what came before it.
class TFormat_HEX : public TCRXFormat {
public:
  static const TFormat_HEX* Class();

  void EncodeBytes(const void* source, AnsiString& destination, Integer size) const override;
  void DecodeBytes(const void* source, AnsiString& destination, Integer size) const override;
  // True when every character occurs in Alphabet(), separators included.
  bool AcceptsBytes(const void* data, Integer size) const override;

  // The alphabet proper, then the further characters accepted as valid text.
  virtual const AnsiString& Alphabet() const;

protected:
  using TCRXFormat::TCRXFormat;
};

// Standard Base64 (RFC 4648) with "=" padding and no line breaks. Decoding
// skips characters outside the alphabet and stops at the first "=".
class TFormat_MIME64 : public TFormat_HEX {
public:
  static const TFormat_MIME64* Class();

  void EncodeBytes(const void* source, AnsiString& destination, Integer size) const override;
  void DecodeBytes(const void* source, AnsiString& destination, Integer size) const override;
  const AnsiString& Alphabet() const override;

protected:
  using TFormat_HEX::TFormat_HEX;
};

TCRXFormatClass FormatOrCopy(TCRXFormatClass format);
