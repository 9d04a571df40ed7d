// Writes publication files byte for byte, the way the earlier note product
// lays them out, for the tests of the reader. It shares no code with the
// reader: every offset is written here again.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Types.h"

namespace fixture {

// The texts differ only in the version digits, so each signature is 23 bytes long. A number
// without a case of its own, 40 included, gets the 4.0 signature.
inline const char* SignatureOf(int Version) {
  switch (Version) {
    case 10: return "Plix - Quillary v1.0 - ";
    case 20: return "Plix - Quillary v1.5 - ";
    case 21: return "Plix - Quillary v2.1 - ";
    case 25: return "Plix - Quillary v2.5 - ";
    case 30: return "Plix - Quillary v3.0 - ";
    case 36: return "Plix - Quillary v3.6 - ";
    default: return "Plix - Quillary v4.0 - ";
  }
}
// The numbers follow the version in the signature except 20, which stands for 1.5. A number added
// here also needs a case in SignatureOf, or its files carry the 4.0 signature.
inline const std::vector<int> AllVersions = {10, 20, 21, 25, 30, 36, 40};

// Lowest byte first, whatever the byte order of the machine. The unsigned type gives negative
// numbers the same plain shifts: 300 becomes 2C 01 00 00 and -1 becomes FF FF FF FF.
inline std::string I32(std::int32_t Value) {
  const auto u = static_cast<std::uint32_t>(Value);
  return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}
inline std::string U8(int Value) { return std::string(1, static_cast<char>(Value)); }
// The bit pattern is copied without conversion and then written lowest byte first: 1.0 gives six
// zero bytes, F0 and 3F.
inline std::string F64(double Value) {
  std::uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * i));
  return out;
}
inline std::string Zeros(std::size_t Count) { return std::string(Count, '\0'); }
// A length byte and the characters, padded to the field's size.
inline std::string Short(const std::string& Text, std::size_t FieldSize) {
  // FieldSize includes the length byte: "abc" in a field of 5 gives 03 61 62 63 00. Text must fit
  // in FieldSize - 1 characters and in 255, because its length is taken before the resize.
  std::string out = U8(static_cast<int>(Text.size())) + Text;
  out.resize(FieldSize, '\0');
  return out;
}
// A length byte that claims more than the field holds.
inline std::string ShortOverlong(const std::string& Text, std::size_t FieldSize) {
  // A length of 255 is more than the field holds only while FieldSize is below 256, as with the 65
  // bytes of a font name.
  std::string out = U8(255) + Text;
  out.resize(FieldSize, 'x');
  return out;
}
// The length counts bytes, not characters: a title of five letters that went through Utf16 is
// counted as 10. Empty input still writes its four zero bytes.
inline std::string Block(const std::string& Bytes) { return I32(static_cast<std::int32_t>(Bytes.size())) + Bytes; }
// Low byte of each unit first and no terminator, so the result always has twice as many bytes as
// Text has units.
inline std::string Utf16(const WideString& Text) {
  std::string out;
  for (char16_t c : Text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// One note with every field the file can carry; each writer takes the fields
// of its version.
struct TNote {
  std::int32_t Level = 0;
  int Expanded = 0;
  std::int32_t NoteId = 0;
  WideString Title;
  std::int32_t Kind = 2;
  std::int32_t ImageIndex = 0;
  std::int32_t Colour100 = 0;  // the unused colour of the small record
  std::int32_t Value196 = 0;
  std::int32_t Value116 = 0;
  std::int32_t BackgroundMode = 0;
  std::string FontName;
  std::int32_t FontColor = 0;
  std::int32_t FontSize = 0;
  int FontBold = 0, FontItalic = 0, FontUnderline = 0, FontStrikeOut = 0;
  std::string NotePassword;
  double Created = 40000.5, DateTime2 = 0, LastViewed = 0;
  std::int32_t BodyFormat = 0;
  std::string Body;
  // Version 4.0 only.
  std::int32_t Reserved24 = 0, PageColor = 0, ArrangeCards = 0, CardWidth = 0, CardHeight = 0;
  std::int32_t CardTitleColor = 0, CardBodyColor = 0, CardBorderColor = 0, CardBorderWidth = 0;
  int CardBorderVisible = 0, CardShadowVisible = 0;
  std::int32_t CardShadowColor = 0, CardShadowOffsetX = 0, CardShadowOffsetY = 0, CardShadowBlur = 0;
  std::int32_t CardShadowIntensity = 0, RowColor = 0, CardLeft = 0, CardTop = 0, StoredPageNumber = 0;
  std::int32_t ImageFormat = 0;
  std::string Text116;
  WideString Text2, Text3, CardText;
  std::string IconData, CardImage;
};

// The pieces add up to 124 bytes, with Title at 8, Level at 92, Colour100 at 100 and Kind at 104.
// The Zeros keep the later fields in place.
inline std::string Record124(const TNote& N) {
  std::string r = U8(N.Expanded) + Zeros(3) + I32(N.NoteId) + Short(WideToSystemAnsi(N.Title), 84) + I32(N.Level) +
                  Zeros(4) + I32(N.Colour100) + I32(N.Kind) + I32(N.ImageIndex) + Zeros(12);
  return r;
}

// Kind and ImageIndex stay at 104 and 108 as in the small record. FontName starts at 140,
// NotePassword at 219, Created at 288, and FontStrikeOut stands apart from the other font flags at
// 316.
inline std::string Record320(const TNote& N) {
  std::string r = U8(N.Expanded) + Zeros(3) + I32(N.NoteId) + Short(WideToSystemAnsi(N.Title), 84) + I32(N.Level) +
                  Zeros(8) + I32(N.Kind) + I32(N.ImageIndex) + I32(N.Value196) + I32(N.Value116) +
                  I32(N.BackgroundMode) + Zeros(16) + Short(N.FontName, 65) + Zeros(3) + I32(N.FontColor) +
                  I32(N.FontSize) + U8(N.FontBold) + U8(N.FontItalic) + U8(N.FontUnderline) +
                  Short(N.NotePassword, 65) + Zeros(4) + F64(N.Created) + F64(N.DateTime2) + F64(N.LastViewed) +
                  I32(N.BodyFormat) + U8(N.FontStrikeOut) + Zeros(3);
  return r;
}

// Items 2 to 11 of a 4.0 note: 183 bytes.
inline std::string Fields40(const TNote& N) {
  // The places written as -7 or as four bytes of 9 belong to no field of TNote. Unlike zeros they
  // cannot be taken for a field left at its default of 0.
  return U8(N.Expanded) + I32(N.NoteId) + I32(N.Reserved24) + I32(N.Kind) + I32(N.ImageIndex) +
         I32(-7) + I32(-7) + I32(-7) + I32(-7) + I32(N.PageColor) + I32(N.ArrangeCards) + I32(N.CardWidth) +
         I32(N.CardHeight) + I32(N.CardTitleColor) + I32(N.CardBodyColor) + I32(N.CardBorderColor) +
         I32(N.CardBorderWidth) + U8(N.CardBorderVisible) + U8(N.CardShadowVisible) + I32(N.CardShadowColor) +
         I32(N.CardShadowOffsetX) + I32(N.CardShadowOffsetY) + I32(N.CardShadowBlur) + I32(N.CardShadowIntensity) +
         I32(N.RowColor) + I32(-7) + I32(-7) + "\x09\x09\x09\x09" + I32(N.Value196) + I32(-7) + I32(-7) +
         I32(N.BackgroundMode) + I32(N.CardLeft) + I32(N.CardTop) + I32(N.StoredPageNumber) + I32(-7) + I32(-7) +
         I32(N.FontColor) + I32(N.FontSize) + U8(N.FontBold) + U8(N.FontItalic) + U8(N.FontUnderline) +
         U8(N.FontStrikeOut) + F64(N.Created) + F64(N.DateTime2) + F64(N.LastViewed) + I32(N.BodyFormat) +
         I32(N.ImageFormat);
}

inline std::string Note40(const TNote& N) {
  // Level stands in front of the fixed fields, and ten blocks follow in a set order. A note with
  // empty texts is therefore 4 + 183 + 10 * 4 = 227 bytes.
  return I32(N.Level) + Fields40(N) + Block(N.Text116) + Block(N.FontName) + Block(N.NotePassword) +
         Block(Utf16(N.Title)) + Block(Utf16(N.Text2)) + Block(Utf16(N.Text3)) + Block(Utf16(N.CardText)) +
         Block(N.IconData) + Block(N.CardImage) + Block(N.Body);
}

inline std::string NoteOf(int Version, const TNote& N) {
  // Note40 already ends with the body, while the older records get it appended below. Versions 10
  // and 20 use the small record, 21 to 36 the large one.
  if (Version == 40) return Note40(N);
  return (Version >= 21 ? Record320(N) : Record124(N)) + Block(N.Body);
}

struct TSettings {
  std::string Title, Info2, Info3, Web, Mail;
  std::int32_t LogoAction = 0;
  std::array<std::int32_t, 8> Options{};  // ShowToolbar .. AllowFontSize
  std::int32_t SplashFadeIn = 0;
};

inline std::string Settings1056(const TSettings& S) {
  // The sum is 1056 bytes, with Options from 956 and SplashFadeIn at 1024. The constants 11 to 13,
  // -1 and the bytes of 5 fill places that TSettings has no field for.
  std::string s = I32(11) + I32(12) + I32(13) + Short(S.Title, 81) + Short(S.Info2, 81) + Short(S.Info3, 256) +
                  Zeros(2) + I32(-1) + I32(-1) + I32(S.LogoAction) + Short(S.Web, 256) + Short(S.Mail, 256);
  for (std::int32_t option : S.Options) s += I32(option);
  s += std::string(36, '\x05') + I32(S.SplashFadeIn) + std::string(28, '\x05');
  return s;
}

struct TBookmark {
  int Flag = 0;
  std::int32_t IsCustom = 0, NoteId = 0;
  std::string Name;
  std::array<std::int32_t, 12> Values{};
};

inline std::string Bookmark144(const TBookmark& B) {
  // Name starts at 12 and takes 81 bytes; three zeros bring Values to 96, and twelve numbers end
  // the record at 144.
  std::string b = U8(B.Flag) + Zeros(3) + I32(B.IsCustom) + I32(B.NoteId) + Short(B.Name, 81) + Zeros(3);
  for (std::int32_t v : B.Values) b += I32(v);
  return b;
}

inline std::string TreeStyle148(const std::string& FontName, std::int32_t Size, std::int32_t Colour,
                                std::int32_t Background, const std::string& Styles) {
  // The total is 148 only if the caller passes exactly four bytes of Styles: 132 + 3 * 4 + 4.
  return Short(FontName, 132) + I32(Size) + I32(Colour) + I32(Background) + Styles;
}

inline std::string Flag(std::int32_t First, const std::string& Utf16Bytes, std::int32_t Second) {
  // Both numbers are written before the text, although Second is the last parameter. The text must
  // already be encoded; an empty one gives an entry of 12 bytes.
  return I32(First) + I32(Second) + Block(Utf16Bytes);
}

// A whole file: the header of its version and then the notes.
struct TFile {
  int Version = 40;
  std::string StoredPassword;  // as stored, already scrambled
  std::int32_t StartNoteId = -1;
  // Versions 3.0 and later.
  std::int32_t SettingsPresent = 0;
  TSettings Settings;
  std::string Splash, Logo;
  std::string TreeStyle = TreeStyle148("Tahoma", 9, 0, 0, std::string(4, '\0'));
  std::string TreeBackground;
  std::vector<TBookmark> Bookmarks;
  // Header copies this as it stands, so a test that appends entries made by Flag must put the
  // matching count in front itself.
  std::string Flags = I32(0);  // the count and the entries
  std::vector<TNote> Notes;
  std::string Tail;  // bytes after the last note

  std::string Header() const {
    // The signature goes in without a terminator. A 1.0 header is 23 + 4 = 27 bytes; a 4.0 header
    // with the defaults is 23 + 129 + 4 + 4 + 148 + 4 + 4 + 4 = 320.
    std::string f = SignatureOf(Version);
    if (Version >= 25) f += Short(StoredPassword, 129);
    f += I32(StartNoteId);
    if (Version >= 30) {
      f += I32(SettingsPresent);
      // Without settings the splash and logo blocks are left out as well, not written as empty
      // blocks.
      if (SettingsPresent > 0) f += Settings1056(Settings) + Block(Splash) + Block(Logo);
      f += TreeStyle + Block(TreeBackground) + I32(static_cast<std::int32_t>(Bookmarks.size()));
      for (const TBookmark& b : Bookmarks) f += Bookmark144(b);
      f += Flags;
    }
    return f;
  }
  std::string Bytes() const {
    // No count of the notes is written; they follow one another directly up to Tail.
    std::string f = Header();
    for (const TNote& n : Notes) f += NoteOf(Version, n);
    return f + Tail;
  }
};

inline TFile File(int Version, std::int32_t StartNoteId = -1, std::int32_t SettingsPresent = 0) {
  TFile file;
  file.Version = Version;
  file.StartNoteId = StartNoteId;
  file.SettingsPresent = SettingsPresent;
  return file;
}

inline TBookmark Bookmark(std::int32_t NoteId, const std::string& Name, int Flag = 0, std::int32_t IsCustom = 0) {
  TBookmark bookmark;
  bookmark.Flag = Flag;
  bookmark.IsCustom = IsCustom;
  bookmark.NoteId = NoteId;
  bookmark.Name = Name;
  return bookmark;
}

}  // namespace fixture
