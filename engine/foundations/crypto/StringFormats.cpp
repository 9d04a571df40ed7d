/*
 * Turns bytes into text and back through numbered formats kept in one process-wide list.
 * EncodeInFormat and DecodeFromFormat settle the length, look the format up by id, ask its
 * AcceptsText and only then call its EncodeText or DecodeText. Derived formats vary mainly by
 * overriding a virtual Alphabet, whose leading entries stand for the symbol values and whose later
 * ones are further characters a text may contain. One mutex guards the list and is released before
 * a format converts anything.
 */
#include "engine/foundations/crypto/StringFormats.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/foundations/crypto/Formats.h"
#include "platform/rtl/Format.h"

namespace {

// Position of c among the first `count` characters of the table, or -1.
int FormatFindChar(const AnsiString& table, std::size_t count, char c) {
  // Clamping keeps memchr inside the table. The count also decides what matches: the UU blank at
  // index 64 is found in the whole table but not among the first 64 entries.
  const std::size_t n = std::min(count, table.size());
  const void* hit = std::memchr(table.data(), c, n);
  return hit != nullptr ? static_cast<int>(static_cast<const char*>(hit) - table.data()) : -1;
}

bool AllInTable(const AnsiString& table, const char* text, Integer length) {
  for (Integer i = 0; i < length; ++i)
    if (FormatFindChar(table, table.size(), text[i]) < 0) return false;
  return true;
}

char FormatAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

[[noreturn]] void RaiseNotValid(const TStringFormat& format) {
  throw EStringFormat(Format("Input is not an valid %s Format.", format.DisplayName()));
}

// The bytes a group of `symbols` 6-bit symbols carries whole.
Integer CarriedBytes(Integer symbols) { return symbols * 6 / 8; }

// Three bytes of a 24-bit group, most significant first.
void AppendGroup(AnsiString& out, Cardinal value, Integer keep) {
  for (Integer k = 0; k < keep; ++k) out += static_cast<char>(value >> (16 - 8 * k));
}

// A multiple of 3, so only the last line of a text can end in a partial group. A full line is 1
// count character and 45 / 3 * 4 = 60 symbols.
constexpr Integer kUULineBytes = 45;

// Must be held for as long as the reference from Registry() is in use. The mutex is not recursive,
// so code holding it must not call the registry routines again.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

// Being built on first use, the list already holds the built-in formats when a class is added,
// even from another global's initializer, so that class can replace one of them by id.
std::vector<TStringFormatClass>& Registry() {
  static std::vector<TStringFormatClass> registry = {
      TStringFormat::Class(),      TStringFormat_HEX::Class(), TStringFormat_HEXL::Class(),
      TStringFormat_MIME64::Class(), TStringFormat_UU::Class(),  TStringFormat_XX::Class()};
  return registry;
}

// The length of a text whose length may be given as negative (up to the first
// zero byte).
Integer EffectiveLength(const char* text, Integer length) {
  if (text == nullptr) return 0;
  return length < 0 ? static_cast<Integer>(std::strlen(text)) : length;
}

TStringFormatClass FormatOrRaise(Integer id) {
  TStringFormatClass format = FindStringFormat(id);
  if (format == nullptr) throw EStringFormat(Format("String Format \"%d\" not exists.", id));
  return format;
}

}  // namespace

// ---- TStringFormat ----------------------------------------------------------

TStringFormatClass TStringFormat::Class() {
  static const TStringFormat cls("TStringFormat");
  return &cls;
}

AnsiString TStringFormat::DecodeText(const char* text, Integer length) const {
  return length > 0 ? AnsiString(text, static_cast<std::size_t>(length)) : AnsiString();
}

AnsiString TStringFormat::EncodeText(const void* bytes, Integer length) const {
  return DecodeText(static_cast<const char*>(bytes), length);
}

AnsiString TStringFormat::DisplayName() const { return "copy Input to Output"; }
Integer TStringFormat::FormatId() const { return 1; }
bool TStringFormat::AcceptsText(const char*, Integer, bool) const { return true; }

// ---- TStringFormat_HEX and _HEXL ---------------------------------------------

const TStringFormat_HEX* TStringFormat_HEX::Class() {
  static const TStringFormat_HEX cls("TStringFormat_HEX");
  return &cls;
}

// The same tables as the framework's formats.
const AnsiString& TStringFormat_HEX::Alphabet() const { return TFormat_HEX::Class()->Alphabet(); }

AnsiString TStringFormat_HEX::DisplayName() const { return "Hexadecimal"; }
Integer TStringFormat_HEX::FormatId() const { return 16; }

AnsiString TStringFormat_HEX::EncodeText(const void* bytes, Integer length) const {
  const AnsiString& digits = Alphabet();
  const Byte* p = static_cast<const Byte*>(bytes);
  AnsiString out;
  if (length <= 0) return out;
  out.reserve(static_cast<std::size_t>(length) * 2);
  for (Integer i = 0; i < length; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// For "0x4a" the leading 0 starts a byte, the "x" discards it, 4 gives 0x40 and "a" completes
// 0x4A.
AnsiString TStringFormat_HEX::DecodeText(const char* text, Integer length) const {
  // Both cases decode alike: the lookup is made on the upper-case character.
  static const AnsiString marks = "0123456789ABCDEFX$";
  AnsiString out;
  if (length <= 0) return out;
  out.reserve(static_cast<std::size_t>(length) / 2 + 1);
  Integer nibbles = 0;
  bool restarted = false;
  for (Integer i = 0; i < length; ++i) {
    const int v = FormatFindChar(marks, marks.size(), FormatAsciiUpper(text[i]));
    if (v < 0) continue;
    if (v >= 16) {
      // Only the first mark restarts, so "0x41x42" gives 0x41 and 0x42. The counter is reset
      // together with the text: an odd count left over would send the next digit to the back of an
      // empty string.
      if (!restarted) {
        out.clear();
        nibbles = 0;
        restarted = true;
      }
      continue;
    }
    if (nibbles % 2 != 0)
      out.back() = static_cast<char>(static_cast<Byte>(out.back()) | v);
    else
      out += static_cast<char>(v << 4);
    ++nibbles;
  }
  // An unpaired last digit has filled only a high nibble, and that byte is dropped: "414" gives
  // just 0x41.
  if (nibbles % 2 != 0) out.pop_back();
  return out;
}

// TStringFormat_MIME64 inherits this check, which then runs on the Base64 table through the
// virtual Alphabet.
bool TStringFormat_HEX::AcceptsText(const char* text, Integer length, bool forDecoding) const {
  return !forDecoding || AllInTable(Alphabet(), text, length);
}

const TStringFormat_HEXL* TStringFormat_HEXL::Class() {
  static const TStringFormat_HEXL cls("TStringFormat_HEXL");
  return &cls;
}

const AnsiString& TStringFormat_HEXL::Alphabet() const {
  static const AnsiString table =
      AnsiString("0123456789abcdefX$") + " ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
  return table;
}

AnsiString TStringFormat_HEXL::DisplayName() const { return "Hexadecimal lowercase"; }
Integer TStringFormat_HEXL::FormatId() const { return 1016; }

// ---- TStringFormat_MIME64 -----------------------------------------------------

const TStringFormat_MIME64* TStringFormat_MIME64::Class() {
  static const TStringFormat_MIME64 cls("TStringFormat_MIME64");
  return &cls;
}

const AnsiString& TStringFormat_MIME64::Alphabet() const {
  return TFormat_MIME64::Class()->Alphabet();
}

AnsiString TStringFormat_MIME64::DisplayName() const { return "MIME Base 64"; }
Integer TStringFormat_MIME64::FormatId() const { return 4196; }

AnsiString TStringFormat_MIME64::EncodeText(const void* bytes, Integer length) const {
  return TFormat_MIME64::Class()->Encode(bytes, length);
}

// Take "QUJD", a two-character line break and "REVG": 10 characters, padded to 12, expected 9. Two
// groups give 6 bytes, the two assumed "=" lower expected to 7 and yield one surplus byte, and the
// cut to the 8 * 6 / 8 = 6 bytes carried leaves "ABCDEF".
AnsiString TStringFormat_MIME64::DecodeText(const char* text, Integer length) const {
  AnsiString out;
  if (length <= 0) return out;
  const AnsiString& table = Alphabet();
  // The text counts as padded with "=" to whole groups; every "=" lowers the
  // expected length by one.
  const Integer padded = (length + 3) / 4 * 4;
  Integer expected = padded / 4 * 3;
  Integer dataSymbols = 0;
  Integer at = 0;
  // Finds the next of the 64 symbols or "=", skipping everything else, and returns false once the
  // padded length is used up. Positions past the real end read as "=", so "QUI" decodes to "AB"
  // just as "QUI=" does.
  auto next = [&](int& symbol) {
    while (at < padded) {
      const char c = at < length ? text[at] : '=';
      ++at;
      symbol = FormatFindChar(table, 65, c);
      if (symbol >= 0) return true;
    }
    return false;
  };
  // The comparison has to be signed, because "=" can push expected below zero: "====" takes it
  // from 3 to -1 and nothing is appended.
  while (static_cast<Integer>(out.size()) < expected) {
    Cardinal value = 0;
    Integer symbols = 0;
    int symbol;
    while (symbols < 4 && next(symbol)) {
      if (symbol == 64) {
        --expected;
        symbol = 0;
      } else {
        ++dataSymbols;
      }
      value = value << 6 | static_cast<Cardinal>(symbol);
      ++symbols;
    }
    // Without this exit a text of four separators would loop forever, since the output never
    // reaches the expected 3 bytes.
    if (symbols == 0) break;
    value <<= 6 * (4 - symbols);
    const Integer room = expected - static_cast<Integer>(out.size());
    AppendGroup(out, value, std::max(0, std::min(symbols == 4 ? 3 : CarriedBytes(symbols), room)));
  }
  // Separators count towards the expected length without carrying bits; never
  // hand out more bytes than the symbols carried.
  if (static_cast<Integer>(out.size()) > CarriedBytes(dataSymbols))
    out.resize(static_cast<std::size_t>(CarriedBytes(dataSymbols)));
  return out;
}

// ---- TStringFormat_UU and _XX -------------------------------------------------

const TStringFormat_UU* TStringFormat_UU::Class() {
  static const TStringFormat_UU cls("TStringFormat_UU");
  return &cls;
}

const AnsiString& TStringFormat_UU::Alphabet() const {
  // Index 0 is the backquote and index n up to 63 is the character with code 32 + n, so a count of
  // 45 is written "M". The blank comes at index 64, which makes it a skipped character and not a
  // zero.
  static const AnsiString table = [] {
    AnsiString t = "`";
    for (char c = '!'; c <= '_'; ++c) t += c;
    return t + " \t\n\r";
  }();
  return table;
}

AnsiString TStringFormat_UU::DisplayName() const { return "UU Coding"; }
Integer TStringFormat_UU::FormatId() const { return 21845; }

// The single byte 0x41 becomes "!" for the count 1, then the group 0x410000 with the symbols 16,
// 16, 0 and 0, written "00``". Zero bytes fill the last group, and the count tells the decoder how
// many bytes are real.
AnsiString TStringFormat_UU::EncodeText(const void* bytes, Integer length) const {
  const AnsiString& symbols = Alphabet();
  const Byte* p = static_cast<const Byte*>(bytes);
  AnsiString out;
  for (Integer line = 0; line < length; line += kUULineBytes) {
    const Integer count = std::min(kUULineBytes, length - line);
    out += symbols[static_cast<std::size_t>(count)];
    for (Integer i = 0; i < count; i += 3) {
      Cardinal value = 0;
      for (Integer k = 0; k < 3; ++k)
        value = value << 8 | (i + k < count ? p[line + i + k] : 0u);
      for (int shift = 18; shift >= 0; shift -= 6) out += symbols[value >> shift & 63];
    }
  }
  return out;
}

AnsiString TStringFormat_UU::DecodeText(const char* text, Integer length) const {
  const AnsiString& table = Alphabet();
  AnsiString out;
  Integer at = 0;
  while (at < length) {
    const int count = FormatFindChar(table, 64, text[at++]);
    if (count < 0 || count > kUULineBytes) RaiseNotValid(*this);
    Integer remaining = count;
    // Each group takes four symbols even when fewer than three bytes remain, so the filler of a
    // line's last group is consumed here and not read as further counts.
    while (remaining > 0) {
      Cardinal value = 0;
      Integer symbols = 0;
      while (symbols < 4 && at < length) {
        const int symbol = FormatFindChar(table, 64, text[at++]);
        if (symbol < 0) continue;
        value = value << 6 | static_cast<Cardinal>(symbol);
        ++symbols;
      }
      if (symbols == 0) return out;
      value <<= 6 * (4 - symbols);
      // A text cut short keeps only the bytes its last symbols carry whole.
      const Integer keep = std::min(remaining, symbols == 4 ? 3 : CarriedBytes(symbols));
      AppendGroup(out, value, keep);
      remaining -= keep;
      // The text has run out. A lone symbol carries no whole byte and leaves remaining unchanged,
      // so the loop could not end by its own condition.
      if (symbols < 4) return out;
    }
  }
  return out;
}

bool TStringFormat_UU::AcceptsText(const char* text, Integer length, bool forDecoding) const {
  if (!forDecoding) return true;
  const AnsiString& table = Alphabet();
  Integer at = 0;
  while (at < length) {
    // Separators have an index of 64 or more and so fail the limit of 45 here: they are tolerated
    // inside a line but not in place of a count.
    const int count = FormatFindChar(table, table.size(), text[at++]);
    if (count < 0 || count > kUULineBytes) return false;
    // A line carries exactly the symbols its bytes need; the zero symbols that
    // fill its last group read as lines of count 0.
    Integer needed = (count * 4 + 2) / 3;
    // The needed symbols are rounded up: 1 byte takes 2, 2 take 3, 3 take 4 and 45 take 60.
    // Separators do not count towards them.
    while (needed > 0) {
      if (at >= length) return false;
      const int symbol = FormatFindChar(table, table.size(), text[at++]);
      if (symbol < 0) return false;
      if (symbol < 64) --needed;
    }
  }
  return true;
}

const TStringFormat_XX* TStringFormat_XX::Class() {
  static const TStringFormat_XX cls("TStringFormat_XX");
  return &cls;
}

const AnsiString& TStringFormat_XX::Alphabet() const {
  static const AnsiString table =
      AnsiString("+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") +
      " \"()[]'\t\n\r";
  return table;
}

AnsiString TStringFormat_XX::DisplayName() const { return "XX Coding"; }
Integer TStringFormat_XX::FormatId() const { return 22616; }

// ---- Registry and routines ----------------------------------------------------

void AddStringFormatClasses(std::initializer_list<TStringFormatClass> classes) {
  // Held over the whole batch, so other threads see all of its additions or none. FormatId is
  // called under the lock and must not use the registry.
  std::lock_guard<std::mutex> guard(RegistryLock());
  std::vector<TStringFormatClass>& registry = Registry();
  for (TStringFormatClass format : classes) {
    if (format == nullptr || format->FormatId() == -1) continue;
    auto same = std::find_if(registry.begin(), registry.end(), [&](TStringFormatClass f) {
      return f->FormatId() == format->FormatId();
    });
    if (same != registry.end())
      *same = format;
    else
      registry.push_back(format);
  }
}

TStringFormatClass FindStringFormat(Integer id) {
  // The default is searched for like any other id, so a class registered in place of 4196 also
  // becomes what -1 finds.
  if (id == -1) id = DefaultStringFormatId;
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (TStringFormatClass format : Registry())
    if (format->FormatId() == id) return format;
  return nullptr;
}

AnsiString EncodeInFormat(const void* bytes, Integer length, Integer id) {
  length = EffectiveLength(static_cast<const char*>(bytes), length);
  // Decided before the lookup, so empty input gives "" even for an id that is not registered.
  if (length == 0 || id == 0) return AnsiString();
  TStringFormatClass format = FormatOrRaise(id);
  if (!format->AcceptsText(static_cast<const char*>(bytes), length, false))
    throw EStringFormat(Format("Input can not be convert to %s Format.", format->DisplayName()));
  return format->EncodeText(bytes, length);
}

AnsiString DecodeFromFormat(const char* text, Integer length, Integer id) {
  length = EffectiveLength(text, length);
  if (length == 0 || id == 0) return AnsiString();
  TStringFormatClass format = FormatOrRaise(id);
  // The check has to come first: the hexadecimal and Base64 decoders silently skip unknown
  // characters, and the UU decoder returns what it has when a text is cut short.
  if (!format->AcceptsText(text, length, true)) RaiseNotValid(*format);
  return format->DecodeText(text, length);
}

AnsiString BreakLines(const AnsiString& text, Integer width) {
  if (width <= 0 || static_cast<std::size_t>(width) >= text.size()) return text;
  const std::size_t w = static_cast<std::size_t>(width);
  AnsiString out;
  out.reserve(text.size() + text.size() / w * 2);
  for (std::size_t at = 0; at < text.size(); at += w) {
    // Ten characters at width 4 give runs of 4, 4 and 2, with breaks after the first two. Eight
    // characters also end in a break, while a text of exactly four was returned unchanged above.
    out.append(text, at, w);
    if (at + w <= text.size()) out += "\r\n";
  }
  return out;
}

AnsiString RemoveLineBreaks(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}
