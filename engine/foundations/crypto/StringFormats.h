// The numbered byte-to-text encodings of the protection layer: identity, HEX
// in both cases, Base64, UU and XX. Formats are found by their id in a
// process-wide registry; the generators save their state through it.
//
// Like the framework's formats, these are used as classes: each class has one
// constant object that stands for it, and every operation is class-level.
#pragma once

#include <initializer_list>

#include "engine/foundations/crypto/CRXObject.h"

VX_DECLARE_EXCEPTION(EStringFormat, Exception);

class TStringFormat;
using TStringFormatClass = const TStringFormat*;

// Base64; used whenever -1 is given as a format id.
inline constexpr Integer DefaultStringFormatId = 4196;

// The identity format, id 1.
class TStringFormat : public TCRXClass {
public:
  static TStringFormatClass Class();

  virtual AnsiString DecodeText(const char* text, Integer length) const;
  virtual AnsiString EncodeText(const void* bytes, Integer length) const;
  virtual AnsiString DisplayName() const;
  virtual Integer FormatId() const;
  // Whether the text can be decoded (forDecoding) or encoded by this format.
  virtual bool AcceptsText(const char* text, Integer length, bool forDecoding) const;

protected:
  explicit TStringFormat(const char* className) : TCRXClass(className) {}
  ~TStringFormat() = default;
};

// Hexadecimal, two upper-case digits per byte, high nibble first. Decoding
// reads either case, restarts once at the first "X" or "$" and skips every
// other character.
class TStringFormat_HEX : public TStringFormat {
public:
  static const TStringFormat_HEX* Class();

  AnsiString DecodeText(const char* text, Integer length) const override;
  AnsiString EncodeText(const void* bytes, Integer length) const override;
  AnsiString DisplayName() const override;
  Integer FormatId() const override;
  // For decoding: every character occurs in Alphabet(), separators included.
  bool AcceptsText(const char* text, Integer length, bool forDecoding) const override;

  // The alphabet proper, then the further characters accepted as valid text.
  virtual const AnsiString& Alphabet() const;

protected:
  using TStringFormat::TStringFormat;
};

// Hexadecimal with lower-case digits, id 1016.
class TStringFormat_HEXL : public TStringFormat_HEX {
public:
  static const TStringFormat_HEXL* Class();

  AnsiString DisplayName() const override;
  Integer FormatId() const override;
  const AnsiString& Alphabet() const override;

protected:
  using TStringFormat_HEX::TStringFormat_HEX;
};

// Standard Base64 with "=" padding and no line breaks, id 4196.
class TStringFormat_MIME64 : public TStringFormat_HEX {
public:
  static const TStringFormat_MIME64* Class();

  AnsiString DecodeText(const char* text, Integer length) const override;
  AnsiString EncodeText(const void* bytes, Integer length) const override;
  AnsiString DisplayName() const override;
  Integer FormatId() const override;
  const AnsiString& Alphabet() const override;

protected:
  using TStringFormat_HEX::TStringFormat_HEX;
};

// UU coding, id 21845: lines of at most 45 bytes, each a count character and
// four characters per three bytes, lines following each other without
// separators.
class TStringFormat_UU : public TStringFormat {
public:
  static const TStringFormat_UU* Class();

  AnsiString DecodeText(const char* text, Integer length) const override;
  AnsiString EncodeText(const void* bytes, Integer length) const override;
  AnsiString DisplayName() const override;
  Integer FormatId() const override;
  // For decoding: only table characters, each line as long as its count says,
  // and the text ending at the end of a line.
  bool AcceptsText(const char* text, Integer length, bool forDecoding) const override;

  // 64 symbols, then the further characters accepted (and skipped) in a line.
  virtual const AnsiString& Alphabet() const;

protected:
  using TStringFormat::TStringFormat;
};

// XX coding, id 22616: UU coding with another alphabet.
class TStringFormat_XX : public TStringFormat_UU {
public:
  static const TStringFormat_XX* Class();

  AnsiString DisplayName() const override;
  Integer FormatId() const override;
  const AnsiString& Alphabet() const override;

protected:
  using TStringFormat_UU::TStringFormat_UU;
};

// Adds formats to the registry. A class whose id is registered already takes
// the registered one's place; a null class or an id of -1 is skipped.
void AddStringFormatClasses(std::initializer_list<TStringFormatClass> classes);
// The registered format with that id (-1: the default id), or null.
TStringFormatClass FindStringFormat(Integer id);

// Encode and decode through the registered format with that id. A negative
// length means up to the first zero byte; empty input or id 0 gives "".
// Raises EStringFormat for an unknown id and for input the format refuses.
AnsiString EncodeInFormat(const void* bytes, Integer length, Integer id);
AnsiString DecodeFromFormat(const char* text, Integer length, Integer id);
inline AnsiString EncodeInFormat(const AnsiString& bytes, Integer id) {
  return EncodeInFormat(bytes.data(), static_cast<Integer>(bytes.size()), id);
}
inline AnsiString DecodeFromFormat(const AnsiString& text, Integer id) {
  return DecodeFromFormat(text.data(), static_cast<Integer>(text.size()), id);
}

// A carriage return and line feed after every full run of width characters;
// the text unchanged for a width of 0 or less or not below its length.
AnsiString BreakLines(const AnsiString& text, Integer width);
// The text without any carriage return or line feed.
AnsiString RemoveLineBreaks(const AnsiString& text);
