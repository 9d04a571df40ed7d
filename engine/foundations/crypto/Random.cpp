/*
 * Draws pseudo-random bytes from two generators, XORs them into data during a protection pass, and
 * saves or restores a generator as checked text. Initialize sets the register size and seeds;
 * Reseed rebuilds the register, Fill advances it, and both send their bytes through the chained
 * protection when one is set. BeginPass and EndPass reseed, so a pass other than a wipe starts
 * from the seed text and not from where the last one stopped. SaveState packs its fields for
 * SealState, and LoadState unpacks what OpenState returns, so their field orders must match.
 */
#include "engine/foundations/crypto/Random.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/foundations/crypto/CRXObject.h"
#include "engine/foundations/crypto/StringFormats.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/win/Kernel.h"

namespace {

// The seed every generator starts from; any value works as long as it never
// changes, since saved states and password-seeded output depend on it.
constexpr Cardinal kBaseSeed = 0x5D3A96C7u;

// The chunk size shapes the output of TRandom_LFSR, whose Fill stores each chunk back to front:
// with another size, the same password would give a different stream for data longer than a chunk.
constexpr Integer kRandomChunkSize = 4096;
// OpenState accepts flag words from 256 to 511, so this bit marks a valid record and the low byte
// carries the flags; a protected record ends in 257.
constexpr Word kStateFlags = 256;
constexpr Word kStateProtected = 1;
const char kInvalidState[] = "Invalid Random Data detected.";

struct TLfsrRow {
  Integer Bits;
  Byte Feedback;
};
// Rows must stay in ascending order of Bits, because LfsrRowFor keeps the last one that fits. Each
// size is a whole number of bytes, and the largest, 2032 bits or 254 bytes, fits the 256-byte
// register.
constexpr TLfsrRow kLfsrRows[] = {
    {32, 0xF5},   {40, 0x9C},   {48, 0xED},   {56, 0xA9},   {64, 0xD8},   {72, 0xFA},
    {80, 0xF5},   {96, 0xBB},   {120, 0xE7},  {128, 0xE1},  {144, 0xA9},  {152, 0xB2},
    {160, 0xB4},  {176, 0xBD},  {200, 0xB4},  {216, 0xD1},  {304, 0xFC},  {320, 0xD8},
    {336, 0xC9},  {352, 0xBD},  {400, 0xB4},  {408, 0xFA},  {440, 0xD8},  {480, 0xBB},
    {488, 0xD8},  {504, 0xFA},  {536, 0x95},  {672, 0xF6},  {712, 0x9C},  {728, 0xB8},
    {824, 0xFC},  {1128, 0xD1}, {1232, 0xF3}, {2032, 0xA3},
};
// An index into the table above: a row inserted before the 128-bit one shifts it.
constexpr int kDefaultLfsrRow = 9;  // 128 bits

// 100 bits selects the 96-bit row and 5000 the 2032-bit one; 20 lies below the first row and gets
// the default.
const TLfsrRow& LfsrRowFor(Integer bits) {
  int row = -1;
  for (int i = 0; i < static_cast<int>(std::size(kLfsrRows)); ++i)
    if (kLfsrRows[i].Bits <= bits) row = i;
  return kLfsrRows[row < 0 ? kDefaultLfsrRow : row];
}

const Word* Crc16Table() {
  // The table is built on the first call and reused afterwards; entry i is the CRC of the single
  // byte i from start 0.
  static const auto table = [] {
    std::array<Word, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      Word c = static_cast<Word>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<Word>(c >> 1 ^ 0xA001) : static_cast<Word>(c >> 1);
      t[i] = c;
    }
    return t;
  }();
  return table.data();
}

void PutLE(AnsiString& out, Cardinal value, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>(value >> (8 * k));
}

// The inverse of PutLE: bytes 00 01 read as 256. The caller must make sure that at + bytes lies
// within the string.
Cardinal GetLE(const AnsiString& in, std::size_t at, int bytes) {
  Cardinal value = 0;
  for (int k = bytes - 1; k >= 0; --k)
    value = value << 8 | static_cast<Byte>(in[at + static_cast<std::size_t>(k)]);
  return value;
}

// Wipes a byte string however the scope ends.
struct TWipeOnExit {
  // The guard must be declared after the string it refers to, so that it is destroyed first and
  // still finds the bytes.
  AnsiString& Bytes;
  ~TWipeOnExit() { WipeBinary(Bytes); }
};

}  // namespace

Cardinal LcgScramble(Cardinal state, void* buffer, Integer size) noexcept {
  if (buffer == nullptr) return state;
  Byte* p = static_cast<Byte*>(buffer);
  for (Integer i = 0; i < size; ++i) {
    // The input byte enters the state before the step, so it affects its own output byte and the
    // later ones, never the earlier ones. Two zero bytes from state 0 become 00 and 08, the states
    // being 1 and then $08088406.
    state = (state & 0xFFFFFF00u) | ((state ^ p[i]) & 0xFFu);
    state = state * 134775813u + 1u;
    p[i] = static_cast<Byte>(state >> 24);
  }
  return state;
}

Cardinal ClockSeed() {
  TSystemTime now;
  GetSystemTime(now);
  const Cardinal msOfDay =
      ((static_cast<Cardinal>(now.wHour) * 60 + now.wMinute) * 60 + now.wSecond) * 1000 +
      now.wMilliseconds;
  Int64 counter = 0;
  QueryPerformanceCounter(counter);
  const UInt64 bits = static_cast<UInt64>(counter);
  return msOfDay ^ static_cast<Cardinal>(bits) ^ static_cast<Cardinal>(bits >> 32);
}

Word StateCrc16(Word start, const void* data, Integer size) noexcept {
  const Word* table = Crc16Table();
  const Byte* p = static_cast<const Byte*>(data);
  Word crc = start;
  for (Integer i = 0; i < size; ++i) crc = static_cast<Word>(crc >> 8 ^ table[(crc ^ p[i]) & 0xFF]);
  return crc;
}

// ---- TRandom ------------------------------------------------------------------

TRandom::~TRandom() {
  // The register and the seed text would each be enough to repeat the output, so neither is left
  // in freed memory.
  WipeBuffer(&FRegister, sizeof(FRegister));
  WipeBinary(FSeedText);
}

void TRandom::Initialize(const AnsiString& password, Integer registerSize, bool clockSeeding,
                         IProtection chained) {
  // The chained protection comes first because Reseed scrambles through it, and the base seed
  // precedes SetRegisterSize because the LFSR override reseeds from it.
  SetChained(std::move(chained));
  FBaseSeed = kBaseSeed;
  // No size equals -1, so the LFSR override cannot take its early return and does build its feed
  // table.
  FRegisterSize = -1;
  FSeedText = password;
  SetRegisterSize(registerSize);
  if (registerSize > 0) {
    if (clockSeeding)
      Reseed(nullptr, -1);
    else
      Reseed(FSeedText.data(), static_cast<Integer>(FSeedText.size()));
  }
}

void TRandom::SetRegisterSize(Integer) { FRegisterSize = 32; }

void TRandom::Reseed(const void* data, Integer length) {
  if (data != nullptr && length > 0) {
    Byte bytes[4] = {};
    const Byte* p = static_cast<const Byte*>(data);
    // Longer data wraps around and is added modulo 256: "ABCDE" adds 'E' to 'A', giving $86 in the
    // lowest byte and the register $44434286.
    for (Integer i = 0; i < length; ++i) bytes[i % 4] = static_cast<Byte>(bytes[i % 4] + p[i]);
    FRegister = LoadLE32(bytes);
  } else if (length < 0) {
    // The output count separates two clock seeds taken at the same clock reading if bytes were
    // drawn in between; reseeding does not reset it.
    FRegister = ClockSeed() + FOutputCount + 1;
  } else {
    FRegister = FBaseSeed;
  }
  if (Chained()) {
    Byte bytes[4];
    // The fixed byte order makes the scrambled register independent of the machine's own.
    StoreLE32(bytes, FRegister);
    Chained()->ProcessBuffer(bytes, 4, ActionScramble);
    FRegister = LoadLE32(bytes);
    WipeBuffer(bytes, 4);
  }
}

void TRandom::Fill(void* buffer, Integer size) {
  if (size < 1) return;
  // LcgScramble mixes in what the buffer holds, so without clearing it the output would depend on
  // its old contents.
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  FRegister = LcgScramble(FRegister, buffer, size);
  FOutputCount += static_cast<Cardinal>(size);
  // Only the output is scrambled here; the register has already advanced, so its sequence does not
  // depend on the chained protection.
  if (Chained()) Chained()->ProcessBuffer(buffer, size, ActionScramble);
}

Integer TRandom::RandomInt(Integer range) {
  Byte bytes[4];
  Fill(bytes, 4);
  Integer v = static_cast<Integer>(LoadLE32(bytes));
  FOutputCount += 4;
  if (range == 0 || v == 0) return v;
  // Negation wraps as the 32-bit arithmetic of the original does.
  auto negate = [](Integer x) { return static_cast<Integer>(0u - static_cast<Cardinal>(x)); };
  // With range 9, a raw value of -25 becomes 25 and yields 5. With range -9 the range is negated
  // instead, the value keeps its sign, and -25 yields -5.
  if (range >= 0 && v < 0)
    v = negate(v);
  else if (range < 0)
    range = negate(range);
  // The range itself is a possible result, hence the modulus of range + 1. The addition is
  // unsigned because the largest Integer would overflow a signed one.
  const Integer modulus = static_cast<Integer>(static_cast<Cardinal>(range) + 1u);
  return static_cast<Integer>(static_cast<Int64>(v) % static_cast<Int64>(modulus));
}

void TRandom::ReseedForPass(TCodeAction action) {
  if (action == ActionWipe)
    Reseed(nullptr, -1);
  else
    Reseed(FSeedText.data(), static_cast<Integer>(FSeedText.size()));
}

void TRandom::BeginPass(TCodeAction action) {
  ReseedForPass(action);
  TProtection::BeginPass(action);
}

void TRandom::EndPass(TCodeAction action) {
  TProtection::EndPass(action);
  ReseedForPass(action);
}

void TRandom::ProcessBlock(void* buffer, Integer size, TCodeAction action) {
  // The inherited step runs before the XOR except when decoding, where it runs after it, so that
  // decoding undoes the two in reverse order.
  if (action != ActionDecode) TProtection::ProcessBlock(buffer, size, action);
  if (Actions.test(action) && size > 0) {
    Byte scratch[kRandomChunkSize];
    Byte* data = static_cast<Byte*>(buffer);
    for (Integer at = 0; at < size; at += kRandomChunkSize) {
      const Integer n = std::min(kRandomChunkSize, size - at);
      Fill(scratch, n);
      // Measuring sends the XOR result to the scratch buffer, so the data stays unchanged while
      // the generator advances as it would otherwise.
      if (action == ActionMeasure)
        XorBlocks(data + at, scratch, n, scratch);
      else
        XorBlocks(data + at, scratch, n, data + at);
    }
    WipeBuffer(scratch, kRandomChunkSize);
  }
  if (action == ActionDecode) TProtection::ProcessBlock(buffer, size, action);
}

// Replaces the first size bytes in place and leaves the rest, which lets OpenState keep the flags
// word behind them. Chained must be set; both callers test it first.
void TRandom::PassThroughChained(AnsiString& bytes, std::size_t size, TCodeAction action) {
  TMemoryStream stream;
  struct TWipe {
    TMemoryStream& Stream;
    ~TWipe() { WipeBuffer(Stream.Memory(), static_cast<Integer>(Stream.Size())); }
  } wipe{stream};
  stream.WriteBuffer(bytes.data(), static_cast<Int64>(size));
  // Writing left the position at the end, and the processing has to start at the first byte.
  stream.SetPosition(0);
  Chained()->ProcessStream(&stream, &stream, action, static_cast<Int64>(size));
  std::memcpy(bytes.data(), stream.Memory(), size);
}

AnsiString TRandom::SealState(const AnsiString& fields) {
  Byte lead[2] = {0, 0};
  // The two lead bytes come from the clock, so saving an unchanged generator twice normally gives
  // different text. The CRC covers them, but loading drops them.
  LcgScramble(ClockSeed(), lead, 2);
  AnsiString record(reinterpret_cast<const char*>(lead), 2);
  record += fields;
  TWipeOnExit wipe{record};
  PutLE(record, static_cast<Word>(~StateCrc16(0xFFFF, record.data(), static_cast<Integer>(record.size()))), 2);
  Word flags = kStateFlags;
  if (Chained()) {
    flags |= kStateProtected;
    PassThroughChained(record, record.size(), ActionEncode);
  }
  // The flags go on after the encoding and stay readable, since OpenState needs them to know
  // whether to decode. A TRandom record is 2 + 16 + 2 + 2 = 22 bytes.
  PutLE(record, flags, 2);
  return EncodeInFormat(record, DefaultStringFormatId);
}

AnsiString TRandom::OpenState(const AnsiString& state, std::size_t fieldsSize) {
  AnsiString record = DecodeFromFormat(state, DefaultStringFormatId);
  TWipeOnExit wipe{record};
  // The CRC and flags words alone take 4 bytes; a shorter record would make the offsets below wrap
  // around.
  if (record.size() < 4) throw ERandom(kInvalidState);
  const Word flags = static_cast<Word>(GetLE(record, record.size() - 2, 2));
  if (flags < 256 || flags > 511) throw ERandom(kInvalidState);
  if (flags & kStateProtected) {
    if (!Chained()) throw ERandom("Random Data are protected.");
    PassThroughChained(record, record.size() - 2, ActionDecode);
  }
  // Each class saves fields of one length; anything else would be read past
  // its end or into the wrong fields.
  if (record.size() != 2 + fieldsSize + 4) throw ERandom(kInvalidState);
  const std::size_t crcAt = record.size() - 4;
  // The complement is computed as an int, so without the cast its high bits would be set and no
  // CRC would match. Decoding with the wrong key normally shows up here as well.
  const Word crc = static_cast<Word>(~StateCrc16(0xFFFF, record.data(), static_cast<Integer>(crcAt)));
  if (crc != GetLE(record, crcAt, 2)) throw ERandom(kInvalidState);
  return record.substr(2, fieldsSize);
}

AnsiString TRandom::SaveState() {
  AnsiString fields;
  TWipeOnExit wipe{fields};
  // LoadState reads these at offsets 0, 4, 8 and 12. The seed text is not saved, so a pass begun
  // after loading reseeds from the text of the loading object.
  PutLE(fields, static_cast<Cardinal>(FRegisterSize), 4);
  PutLE(fields, FBaseSeed, 4);
  PutLE(fields, FOutputCount, 4);
  PutLE(fields, FRegister, 4);
  return SealState(fields);
}

void TRandom::LoadState(const AnsiString& state) {
  AnsiString fields = OpenState(state, 16);
  TWipeOnExit wipe{fields};
  SetRegisterSize(static_cast<Integer>(GetLE(fields, 0, 4)));
  FBaseSeed = GetLE(fields, 4, 4);
  FOutputCount = GetLE(fields, 8, 4);
  FRegister = GetLE(fields, 12, 4);
}

namespace {

// "LFSR" for TRandom_LFSR, "Random" for TRandom.
AnsiString StreamName(const AnsiString& className) {
  AnsiString name = !className.empty() && className[0] == 'T' ? className.substr(1) : className;
  const std::size_t underscore = name.find('_');
  return underscore == AnsiString::npos ? name : name.substr(underscore + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void TRandom::WriteToStream(TStream& stream) {
  const AnsiString text = BreakLines(SaveState(), 64);
  // The length counts the text with its line breaks, because the reader takes that many characters
  // before removing them.
  const AnsiString head = StreamName(ClassName()) + IntToHex(static_cast<Integer>(text.size()), 4) + "\r\n";
  stream.WriteBuffer(head.data(), static_cast<Int64>(head.size()));
  stream.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

void TRandom::ReadFromStream(TStream& stream) {
  const AnsiString name = StreamName(ClassName());
  AnsiString read(name.size(), '\0');
  stream.ReadBuffer(read.data(), static_cast<Int64>(read.size()));
  // The name has been consumed from the stream by the time a mismatch is found.
  if (read != name) throw EAbort("Operation aborted");
  char head[6];
  stream.ReadBuffer(head, 6);
  Integer length = 0;
  // Four digits, "01A0" giving 416, limit the length to 65535. The CR LF in the last two bytes of
  // head is skipped unchecked.
  for (int k = 0; k < 4; ++k) {
    const int digit = HexDigit(head[k]);
    if (digit < 0) throw ERandom(kInvalidState);
    length = length << 4 | digit;
  }
  AnsiString text(static_cast<std::size_t>(length), '\0');
  stream.ReadBuffer(text.data(), length);
  LoadState(RemoveLineBreaks(text));
}

// ---- TRandom_LFSR -------------------------------------------------------------

TRandom_LFSR::~TRandom_LFSR() {
  WipeBuffer(FLfsrRegister, sizeof(FLfsrRegister));
  FPosition = 0;
}

void TRandom_LFSR::SetRegisterSize(Integer bits) {
  if (bits < 1) bits = 128;
  // The requested size is compared before it is rounded to a row: asking for 100 while 96 is in
  // use rebuilds the table and reseeds.
  if (bits == FRegisterSize) return;
  const TLfsrRow& row = LfsrRowFor(bits);
  FRegisterSize = row.Bits;
  FLastIndex = row.Bits / 8 - 1;
  // The feedback byte with its bits reversed, multiplied without carries by
  // every byte value. The register sizes share one step routine: the one of
  // the 128-bit register is the same step on 16 bytes.
  Byte p = 0;
  for (int k = 0; k < 8; ++k)
    if (row.Feedback & (1 << k)) p = static_cast<Byte>(p | (0x80 >> k));
  // For 128 bits the feedback $E1 reverses to $87, so entry 1 is $0087, entry 2 is $010E and entry
  // 3 their XOR, $0189. A product has at most 15 bits and fits a Word.
  for (unsigned i = 0; i < 256; ++i) {
    Word entry = 0;
    for (int k = 7; k >= 0; --k) {
      entry = static_cast<Word>(entry << 1);
      if (i & (1u << k)) entry ^= p;
    }
    FFeedTable[i] = entry;
  }
  // The old contents belong to another size and FPosition may lie past the new end; reseeding
  // resets both.
  Reseed(nullptr, 0);
}

// The register is a ring, so FPosition moves and the bytes stay. With 128 bits, a byte 2 at
// position 0 is returned, replaced by $0E, and $01 is XORed into byte 15. A register of zeros
// would yield zeros forever.
Byte TRandom_LFSR::Step() noexcept {
  const Byte a = FLfsrRegister[FPosition];
  const Word t = FFeedTable[a];
  FLfsrRegister[FPosition] = static_cast<Byte>(t);
  const Integer before = FPosition == 0 ? FLastIndex : FPosition - 1;
  FLfsrRegister[before] ^= static_cast<Byte>(t >> 8);
  FPosition = FPosition == FLastIndex ? 0 : FPosition + 1;
  return a;
}

void TRandom_LFSR::Fill(void* buffer, Integer size) {
  if (size <= 0) return;
  Byte* p = static_cast<Byte*>(buffer);
  // Four steps a b c d fill one 4-byte buffer as d c b a but two 2-byte buffers as b a and d c, so
  // how the calls are split matters.
  for (Integer i = size - 1; i >= 0; --i) p[i] = Step();
  if (Chained()) Chained()->ProcessBuffer(buffer, size, ActionScramble);
  FOutputCount += static_cast<Cardinal>(size);
}

void TRandom_LFSR::Reseed(const void* data, Integer length) {
  FPosition = 0;
  if (data != nullptr && length > 0) {
    std::memset(FLfsrRegister, 0, sizeof(FLfsrRegister));
    const Byte* p = static_cast<const Byte*>(data);
    // Only the bytes in use take seed data, and the size must already be set, as it is the divisor
    // below.
    const Integer bytes = FRegisterSize / 8;
    for (Integer i = 0; i < length; ++i)
      FLfsrRegister[i % bytes] = static_cast<Byte>(FLfsrRegister[i % bytes] + p[i]);
  } else if (length < 0) {
    // The register is not cleared here, so its old contents are mixed into the clock seed.
    LcgScramble(ClockSeed() + FOutputCount + 1, FLfsrRegister, sizeof(FLfsrRegister));
  } else {
    std::memset(FLfsrRegister, 0, sizeof(FLfsrRegister));
  }
  // Spreads short or absent seed data over the whole array, starting from the base seed; the final
  // state is discarded.
  LcgScramble(FBaseSeed, FLfsrRegister, sizeof(FLfsrRegister));
  if (Chained()) Chained()->ProcessBuffer(FLfsrRegister, sizeof(FLfsrRegister), ActionScramble);
}

AnsiString TRandom_LFSR::SaveState() {
  AnsiString fields;
  TWipeOnExit wipe{fields};
  PutLE(fields, static_cast<Cardinal>(FRegisterSize), 4);
  // The whole array is saved whatever the size in use, which keeps the fields at 4 + 256 + 16 =
  // 276 bytes.
  fields.append(reinterpret_cast<const char*>(FLfsrRegister), sizeof(FLfsrRegister));
  PutLE(fields, FBaseSeed, 4);
  PutLE(fields, FOutputCount, 4);
  PutLE(fields, static_cast<Cardinal>(FPosition), 4);
  PutLE(fields, static_cast<Cardinal>(FLastIndex), 4);
  return SealState(fields);
}

void TRandom_LFSR::LoadState(const AnsiString& state) {
  constexpr std::size_t kFields = 4 + sizeof(FLfsrRegister) + 4 * 4;
  AnsiString fields = OpenState(state, kFields);
  TWipeOnExit wipe{fields};
  const Integer size = static_cast<Integer>(GetLE(fields, 0, 4));
  const std::size_t tail = 4 + sizeof(FLfsrRegister);
  const Integer position = static_cast<Integer>(GetLE(fields, tail + 8, 4));
  const Integer lastIndex = static_cast<Integer>(GetLE(fields, tail + 12, 4));
  // The step routine indexes the register with these; a state whose register
  // length does not match its size would step outside it.
  const Integer expectedLast = LfsrRowFor(size < 1 ? 128 : size).Bits / 8 - 1;
  if (lastIndex != expectedLast || position < 0 || position > lastIndex)
    throw ERandom(kInvalidState);
  // Must precede the copy, since a change of size reseeds and overwrites the register. It also
  // rebuilds the feed table, which is not part of the saved state.
  SetRegisterSize(size);
  std::memcpy(FLfsrRegister, fields.data() + 4, sizeof(FLfsrRegister));
  FBaseSeed = GetLE(fields, tail, 4);
  FOutputCount = GetLE(fields, tail + 4, 4);
  FPosition = position;
  FLastIndex = lastIndex;
}
