/*
 * Converts byte strings to text and back through stateless codec objects, one shared object per
 * codec. Encode and Decode start from an empty string and call the virtual EncodeBytes and
 * DecodeBytes; the base versions do nothing, so a codec that overrides neither yields an empty
 * result. The hexadecimal and Base64 codecs look characters up in a table whose leading entries
 * get their value from their position, while the tail only widens what AcceptsBytes lets through.
 * In these two codecs the source must not lie inside the destination, which is cleared before the
 * source is read.
 */
#include "engine/foundations/crypto/Formats.h"

#include <cstring>

namespace {

// Index of c among the first `count` characters of the table, or -1.
int HexFindChar(const AnsiString& table, std::size_t count, char c) {
  // The clamp keeps memchr inside the table if count exceeds its length. A smaller count narrows
  // the search: in the hexadecimal table 16 finds digits alone, 18 digits and start marks.
  const std::size_t n = count < table.size() ? count : table.size();
  const void* hit = std::memchr(table.data(), c, n);
  return hit != nullptr ? static_cast<int>(static_cast<const char*>(hit) - table.data()) : -1;
}

char HexAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Positions 0 to 63 are the symbol values and position 64 is the padding sign, so the decoder
// searches 65 characters. What follows matters only to AcceptsBytes; inserting anything earlier
// would shift the values.
const AnsiString& Base64Table() {
  static const AnsiString table =
      AnsiString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") +
      " $()[]{},;:-_\\*\"'\t\n\r";
  return table;
}

}  // namespace

// ---- TCRXFormat -------------------------------------------------------------

AnsiString TCRXFormat::Encode(const void* bytes, Integer size) const {
  AnsiString result;
  EncodeBytes(bytes, result, size);
  return result;
}

AnsiString TCRXFormat::Decode(const AnsiString& text) const {
  AnsiString result;
  DecodeBytes(text.data(), result, static_cast<Integer>(text.size()));
  return result;
}

void TCRXFormat::EncodeBytes(const void*, AnsiString&, Integer) const {}
void TCRXFormat::DecodeBytes(const void*, AnsiString&, Integer) const {}
bool TCRXFormat::AcceptsBytes(const void*, Integer) const { return false; }

TCRXFormatClass FormatOrCopy(TCRXFormatClass format) {
  return format != nullptr ? format : TFormat_Copy::Class();
}

// ---- TFormat_Copy -----------------------------------------------------------

const TFormat_Copy* TFormat_Copy::Class() {
  // Built on the first call and kept, so the returned address stays the same and can stand for the
  // class.
  static const TFormat_Copy cls("TFormat_Copy");
  return &cls;
}

void TFormat_Copy::EncodeBytes(const void* source, AnsiString& destination, Integer size) const {
  // For a size of zero or less the source is not read, so it may be null.
  if (size <= 0)
    destination.clear();
  else
    destination.assign(static_cast<const char*>(source), static_cast<std::size_t>(size));
}

void TFormat_Copy::DecodeBytes(const void* source, AnsiString& destination, Integer size) const {
  EncodeBytes(source, destination, size);
}

bool TFormat_Copy::AcceptsBytes(const void*, Integer size) const { return size >= 0; }

// ---- TFormat_HEX ------------------------------------------------------------

const TFormat_HEX* TFormat_HEX::Class() {
  static const TFormat_HEX cls("TFormat_HEX");
  return &cls;
}

const AnsiString& TFormat_HEX::Alphabet() const {
  // Positions 0 to 15 are the digit values, 16 and 17 the start marks. EncodeBytes and DecodeBytes
  // depend on this order.
  static const AnsiString table =
      AnsiString("0123456789ABCDEFX$") + " abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
  return table;
}

void TFormat_HEX::EncodeBytes(const void* source, AnsiString& destination, Integer size) const {
  destination.clear();
  if (size <= 0) return;
  const AnsiString& digits = Alphabet();
  const Byte* p = static_cast<const Byte*>(source);
  destination.resize(static_cast<std::size_t>(size) * 2);
  for (Integer i = 0; i < size; ++i) {
    // The byte 0x3F takes digits[3] and digits[15], giving the text 3F.
    destination[2 * i] = digits[p[i] >> 4];
    destination[2 * i + 1] = digits[p[i] & 0x0F];
  }
}

void TFormat_HEX::DecodeBytes(const void* source, AnsiString& destination, Integer size) const {
  destination.clear();
  if (size <= 0) return;
  const AnsiString& table = Alphabet();
  const char* text = static_cast<const char*>(source);
  // Two digits make a byte, and the extra one leaves room for an unpaired last digit: three
  // characters write to out[1], so two bytes are needed.
  AnsiString out(static_cast<std::size_t>(size) / 2 + 1, '\0');
  std::size_t pos = 0;
  Integer nibbles = 0;
  bool started = false;
  for (Integer i = 0; i < size; ++i) {
    int digit = HexFindChar(table, 18, text[i]);
    // The second lookup folds case but covers the sixteen digits alone: f becomes F and gives 15.
    if (digit < 0) digit = HexFindChar(table, 16, HexAsciiUpper(text[i]));
    if (digit < 0) {
      // The destination was cleared on entry, so after the exception it is empty, not half filled.
      WipeBinary(out);
      throw ECRXException("Input is not an valid " + ShortClassName(this) + " format.");
    }
    if (digit >= 16) {  // a start mark: only the first one restarts the output
      if (!started) {
        started = true;
        // In 12$3F the first two digits have produced one byte when the mark rewinds to the start;
        // 3F then overwrites it, and the result is the single byte 0x3F.
        pos = 0;
        nibbles = 0;
      }
      continue;
    }
    if (nibbles % 2 != 0) {
      out[pos] = static_cast<char>(static_cast<Byte>(out[pos]) | digit);
      ++pos;
    } else {
      // Assigning instead of OR-ing clears whatever was left here from before a start mark.
      out[pos] = static_cast<char>(digit << 4);
    }
    ++nibbles;
  }
  out.resize(pos);  // a final odd nibble is dropped
  destination = std::move(out);
}

// Alphabet is virtual, so TFormat_MIME64 inherits this check with its own table. Empty input
// passes.
bool TFormat_HEX::AcceptsBytes(const void* data, Integer size) const {
  const AnsiString& table = Alphabet();
  const char* p = static_cast<const char*>(data);
  for (Integer i = 0; i < size; ++i)
    if (HexFindChar(table, table.size(), p[i]) < 0) return false;
  return true;
}

// ---- TFormat_MIME64 ---------------------------------------------------------

const TFormat_MIME64* TFormat_MIME64::Class() {
  static const TFormat_MIME64 cls("TFormat_MIME64");
  return &cls;
}

const AnsiString& TFormat_MIME64::Alphabet() const { return Base64Table(); }

void TFormat_MIME64::EncodeBytes(const void* source, AnsiString& destination,
                                 Integer size) const {
  destination.clear();
  if (size <= 0) return;
  const AnsiString& table = Alphabet();
  const Byte* p = static_cast<const Byte*>(source);
  const std::size_t n = static_cast<std::size_t>(size);
  destination.reserve((n + 2) / 3 * 4);
  // Each turn packs up to three bytes into 24 bits and emits four 6-bit symbols. For 0x4D 0x61, v
  // is 0x4D6100, which gives 19, 22, 4 and a padding sign: TWE=.
  for (std::size_t i = 0; i < n; i += 3) {
    const std::size_t left = n - i;
    Cardinal v = static_cast<Cardinal>(p[i]) << 16;
    if (left > 1) v |= static_cast<Cardinal>(p[i + 1]) << 8;
    if (left > 2) v |= p[i + 2];
    destination += table[(v >> 18) & 63];
    destination += table[(v >> 12) & 63];
    destination += left > 1 ? table[(v >> 6) & 63] : '=';
    destination += left > 2 ? table[v & 63] : '=';
  }
}

void TFormat_MIME64::DecodeBytes(const void* source, AnsiString& destination,
                                 Integer size) const {
  destination.clear();
  if (size <= 0) return;
  const AnsiString& table = Alphabet();
  const char* text = static_cast<const char*>(source);
  AnsiString out;
  out.reserve(static_cast<std::size_t>(size) / 4 * 3 + 3);
  std::size_t pos = 0;
  std::size_t end = static_cast<std::size_t>(size);
  int missing = 0;
  while (pos < end) {
    Cardinal value = 0;
    int count = 0;
    while (count < 4 && pos < end) {
      const int symbol = HexFindChar(table, 65, text[pos++]);
      if (symbol < 0) continue;  // separators and foreign bytes are skipped
      if (symbol == 64) {        // "=": decoding ends after it
        // Shrinking end stops both loops, after the symbols gathered so far have been written out.
        end = pos;
        continue;
      }
      value = (value << 6) | static_cast<Cardinal>(symbol);
      ++count;
    }
    // Nothing but skipped characters or padding was left; missing is still 0 from the last full
    // group.
    if (count == 0) break;
    missing = 4 - count;
    // A short group is filled with zero bits up to 24, and the surplus bytes are cut after the
    // loop. TWE= gives three symbols, so missing is 1 and two bytes remain; a lone symbol has
    // missing 3 and adds nothing. Only the last group can be short, because the inner loop stops
    // early just at the end of the text.
    value <<= 6 * missing;
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
  }
  out.resize(out.size() - static_cast<std::size_t>(missing));
  destination = std::move(out);
}
