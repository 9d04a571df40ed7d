/*
 * Tests the two random generators as byte sources, as savable states and as stream ciphers. Many
 * tests build two generators from one password and compare them, since equal passwords and sizes
 * must give equal bytes; one twin is then altered, reloaded or left alone to show the effect of a
 * single step. State tests take the saved text apart through the format with id 4196, change
 * single bytes and encode it again.
 */
#include "engine/foundations/crypto/Random.h"

#include <gtest/gtest.h>

#include "TestBytes.h"
#include "engine/foundations/crypto/StringFormats.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/rtl/RaisedMessage.h"

namespace {

// The false argument asks for no seeding from the clock, so the password and size alone fix the
// sequence.
IRandom Lfsr(const AnsiString& password, Integer bits = 128, IProtection chained = nullptr) {
  return TRandom_LFSR::StaticClass()->Create(password, bits, false, std::move(chained));
}

// Advances the generator. One draw of n bytes is not the same text as n draws of one byte, because
// Fill stores its bytes in reverse order.
AnsiString Draw(TRandom& random, Integer n) {
  AnsiString out(static_cast<std::size_t>(n), '\0');
  random.Fill(out.data(), n);
  return out;
}

// The record of a saved state, and a state made from an altered record with
// its CRC made to fit again.
AnsiString StateRecord(const AnsiString& state) { return DecodeFromFormat(state, 4196); }
AnsiString Reseal(AnsiString record) {
  const std::size_t crcAt = record.size() - 4;
  // The CRC covers everything before the last four bytes, which are the CRC itself, low byte
  // first, and then two bytes of flags. Those flags are neither covered nor changed here.
  const Word crc = static_cast<Word>(~StateCrc16(0xFFFF, record.data(), static_cast<Integer>(crcAt)));
  record[crcAt] = static_cast<char>(crc);
  record[crcAt + 1] = static_cast<char>(crc >> 8);
  return EncodeInFormat(record, 4196);
}

}  // namespace

TEST(RandomPrimitives, LcgScrambleAndStateCrc16) {
  AnsiString zeros(4, '\0');
  // The function rewrites the buffer in place and returns the next seed. In both examples the last
  // byte written is the top byte of that seed: 33 of 0x33DC589C, 0b of 0x0BC81EB6.
  EXPECT_EQ(LcgScramble(0, zeros.data(), 4), 0x33DC589Cu);
  EXPECT_EQ(ToHex(zeros), "0008dc33");
  AnsiString text = "Vellumix";
  EXPECT_EQ(LcgScramble(0x12345678, text.data(), 8), 0x0BC81EB6u);
  EXPECT_EQ(ToHex(text), "78e9aab64859aa0b");
  // Without a buffer the seed comes back unchanged, whatever the length.
  EXPECT_EQ(LcgScramble(77, nullptr, 8), 77u);

  // Started with $FFFF and inverted: CRC-16/USB, whose check value is $B4C8.
  EXPECT_EQ(static_cast<Word>(~StateCrc16(0xFFFF, "123456789", 9)), 0xB4C8);
  // No data leaves the start value as it is; the final inversion is the caller's job.
  EXPECT_EQ(StateCrc16(0x1234, "", 0), 0x1234);
}

TEST(RandomLFSR, RegisterSizesFromTheTable) {
  // A size that is not in the table falls to the next smaller one, so 2000 gives 1232 and 33 gives
  // 32. Requests below 32 give 128, and 5000 ends at the largest, 2032.
  struct Case {
    Integer asked, bits;
  } cases[] = {{2032, 2032}, {2000, 1232}, {31, 128}, {0, 128}, {-5, 128},
               {32, 32},     {33, 32},     {128, 128}, {5000, 2032}};
  for (const Case& c : cases) {
    IRandom r = Lfsr("x", c.asked);
    EXPECT_EQ(r->RegisterSize(), c.bits) << c.asked;
    // The last index counts bytes from 0: 128 bits are 16 bytes, so 15; 2032 bits give 253.
    EXPECT_EQ(static_cast<TRandom_LFSR&>(*r).LastIndex(), c.bits / 8 - 1) << c.asked;
  }
  IRandom plain = TRandom::StaticClass()->Create("x", 2032, false, nullptr);
  // The base class keeps its 32 bits whatever size is asked for.
  EXPECT_EQ(plain->RegisterSize(), 32);
}

TEST(RandomLFSR, PasswordSeededOutputIsFrozen) {
  // These bytes follow from the register table, the step and the fixed base
  // seed; saved states and password-keyed streams depend on them.
  EXPECT_EQ(ToHex(Draw(*Lfsr("abc"), 16)), "c8633c64e7e8df09bd4f38b48abf22ed");
  IRandom wide = Lfsr("abc", 2032);
  // Only the first byte shown differs from the 128-bit result. Since Fill stores backwards, it is
  // the sixteenth byte produced; the fifteen before it are the same for both sizes.
  EXPECT_EQ(ToHex(Draw(*wide, 16)), "bc633c64e7e8df09bd4f38b48abf22ed");
  EXPECT_EQ(static_cast<TRandom_LFSR&>(*wide).Position(), 16);
  EXPECT_EQ(wide->OutputCount(), 16u);
  EXPECT_EQ(ToHex(Draw(*Lfsr(""), 8)), "bee1ee06ff2992f6");
  IRandom lcg = TRandom::StaticClass()->Create("abc", 32, false, nullptr);
  EXPECT_EQ(ToHex(Draw(*lcg, 8)), "5bbd0f1a92cdde20");
}

TEST(RandomLFSR, SamePasswordSameBytesUntilAClockReseed) {
  IRandom a = Lfsr("secret", 2032);
  IRandom b = Lfsr("secret", 2032);
  EXPECT_EQ(Draw(*a, 300), Draw(*b, 300));
  // Both twins have drawn 300 bytes and still agree, so the difference that follows comes from
  // this reseed alone.
  a->Reseed(nullptr, -1);
  EXPECT_NE(Draw(*a, 64), Draw(*b, 64));
  EXPECT_NE(Draw(*Lfsr("secret"), 32), Draw(*Lfsr("secreT"), 32));
  // Seeded from the clock at creation: not the password's sequence.
  IRandom clocked = TRandom_LFSR::StaticClass()->Create("secret", 2032, true, nullptr);
  EXPECT_NE(Draw(*clocked, 64), Draw(*Lfsr("secret", 2032), 64));
}

TEST(RandomLFSR, FillStoresTheFirstByteLast) {
  IRandom whole = Lfsr("order");
  IRandom single = Lfsr("order");
  const AnsiString four = Draw(*whole, 4);
  AnsiString produced;
  for (int i = 0; i < 4; ++i) produced += Draw(*single, 1);
  EXPECT_EQ(four, AnsiString(produced.rbegin(), produced.rend()));
  AnsiString untouched = "keep";
  // A length of 0 must not touch the buffer.
  whole->Fill(untouched.data(), 0);
  EXPECT_EQ(untouched, "keep");
}

TEST(Random, RandomIntRanges) {
  IRandom twin = Lfsr("int");
  IRandom r = Lfsr("int");
  const AnsiString raw = Draw(*twin, 4);
  const Integer expected = static_cast<Integer>(LoadLE32(reinterpret_cast<const Byte*>(raw.data())));
  // Range 0 returns the four drawn bytes themselves as a signed little-endian number, so the
  // result may be negative.
  EXPECT_EQ(r->RandomInt(0), expected);
  EXPECT_EQ(r->OutputCount(), 8u);  // the four bytes drawn and four more
  for (int i = 0; i < 500; ++i) {
    // Both ends belong to the range: 10 allows 0 to 10, and -10 allows -10 to 10.
    const Integer v = r->RandomInt(10);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 10);
    const Integer w = r->RandomInt(-10);
    EXPECT_GE(w, -10);
    EXPECT_LE(w, 10);
  }
  // Extreme ranges stay defined.
  for (Integer range : {Integer{-2147483647 - 1}, Integer{2147483647}, Integer{-1}}) r->RandomInt(range);
}

TEST(Random, SavedStateContinuesTheSequence) {
  for (TRandomClass const* cls :
       {static_cast<const TRandomClass*>(TRandom::StaticClass()),
        static_cast<const TRandomClass*>(TRandom_LFSR::StaticClass())}) {
    IRandom original = cls->Create("state", 2032, false, nullptr);
    // Drawing 77 bytes first puts the saved state in the middle of the sequence.
    Draw(*original, 77);
    const AnsiString state = original->SaveState();
    // Password and size differ from the original, so whatever matches after loading must have come
    // from the state.
    IRandom fresh = cls->Create("other", 64, false, nullptr);
    fresh->LoadState(state);
    EXPECT_EQ(fresh->RegisterSize(), original->RegisterSize());
    EXPECT_EQ(fresh->OutputCount(), 77u);
    EXPECT_EQ(Draw(*fresh, 500), Draw(*original, 500)) << cls->ClassName();
  }
  const AnsiString record = StateRecord(Lfsr("s", 2032)->SaveState());
  ASSERT_EQ(record.size(), 282u);
  EXPECT_EQ(static_cast<Byte>(record[280]), 0x00);  // flags 256, unprotected
  EXPECT_EQ(static_cast<Byte>(record[281]), 0x01);
  // The record length depends on the class: 22 bytes for the base generator, 282 for the LFSR.
  EXPECT_EQ(StateRecord(TRandom::StaticClass()->Create("s", 1, false, nullptr)->SaveState()).size(), 22u);
}

TEST(Random, DamagedStatesAreRefusedAndChangeNothing) {
  IRandom source = Lfsr("state", 2032);
  const AnsiString record = StateRecord(source->SaveState());
  // The twin is never loaded. If it still draws the same bytes as the target, the refused state
  // has left no trace in the target.
  auto expectInvalid = [](const AnsiString& state) {
    IRandom target = Lfsr("target", 128);
    IRandom twin = Lfsr("target", 128);
    EXPECT_EQ(RaisedMessage<ERandom>([&] { target->LoadState(state); }),
              "Invalid Random Data detected.");
    EXPECT_EQ(target->RegisterSize(), 128);
    EXPECT_EQ(Draw(*target, 32), Draw(*twin, 32));
  };
  AnsiString flipped = record;
  flipped[10] ^= 1;  // the CRC no longer fits
  expectInvalid(EncodeInFormat(flipped, 4196));
  AnsiString flags = record;
  // The flags lie behind the CRC and outside its range, so the CRC still fits and the flags alone
  // must cause the refusal.
  flags[281] = 2;  // flags 512
  expectInvalid(EncodeInFormat(flags, 4196));
  flags[281] = 0;  // flags 0
  expectInvalid(EncodeInFormat(flags, 4196));
  // A register length that does not match the size, a position outside it,
  // a record of another length: all with a fitting CRC.
  AnsiString last = record;
  // Offset 274. A 2032-bit register has the last index 253, so 255 cannot belong to it.
  last[4 + 2 + 256 + 12] = static_cast<char>(255);
  expectInvalid(Reseal(last));
  AnsiString position = record;
  // Offset 270. Valid positions run from 0 to 253, so 254 is the first one outside.
  position[4 + 2 + 256 + 8] = static_cast<char>(254);
  expectInvalid(Reseal(position));
  // Keeps 20 + 6 = 26 bytes, neither 22 nor 282, with the CRC and flags still at the end.
  expectInvalid(Reseal(record.substr(0, 20) + record.substr(276)));
  expectInvalid(EncodeInFormat("\x01", 4196));
}

TEST(Random, ProtectedStatesNeedTheChainedProtection) {
  IRandom guarded = Lfsr("state", 2032, Lfsr("guard"));
  Draw(*guarded, 10);
  const AnsiString state = guarded->SaveState();
  // 257 is the 256 of an unprotected state plus 1 for the chained protection.
  EXPECT_EQ(static_cast<Byte>(StateRecord(state)[280]), 0x01);  // flags 257

  IRandom bare = Lfsr("x", 2032);
  EXPECT_EQ(RaisedMessage<ERandom>([&] { bare->LoadState(state); }), "Random Data are protected.");
  // A guard with another password gets past the check for a missing protection, so it ends with
  // the other message.
  IRandom wrongGuard = Lfsr("x", 2032, Lfsr("wrong"));
  EXPECT_EQ(RaisedMessage<ERandom>([&] { wrongGuard->LoadState(state); }),
            "Invalid Random Data detected.");
  IRandom rightGuard = Lfsr("x", 2032, Lfsr("guard"));
  rightGuard->LoadState(state);
  EXPECT_EQ(rightGuard->OutputCount(), guarded->OutputCount());
}

TEST(Random, StreamRecordOfNameLengthAndLines) {
  IRandom r = Lfsr("stream", 2032);
  TMemoryStream stream;
  r->WriteToStream(stream);
  const AnsiString written(static_cast<const char*>(stream.Memory()),
                           static_cast<std::size_t>(stream.Size()));
  // 282 bytes are 376 Base64 characters, in five full lines of 64 and one of 56.
  ASSERT_GE(written.size(), 10u);
  // The header is the short class name, the length of the text as four hex digits and a line
  // break.
  EXPECT_EQ(written.substr(0, 10), "LFSR0182\r\n");
  // 0x182 is 386: 376 characters plus five line breaks of two. The short last line has no break
  // after it.
  EXPECT_EQ(written.size(), 10u + 0x182);
  EXPECT_EQ(written.substr(10 + 64, 2), "\r\n");

  // Writing left the position at the end; reading starts from the current position.
  stream.SetPosition(0);
  IRandom back = Lfsr("other", 64);
  back->ReadFromStream(stream);
  EXPECT_EQ(Draw(*back, 100), Draw(*r, 100));

  TMemoryStream plain;
  TRandom::StaticClass()->Create("p", 32, false, nullptr)->WriteToStream(plain);
  // 22 bytes need 8 Base64 groups, so 32 characters or 0x20, too few for a line break.
  EXPECT_EQ(AnsiString(static_cast<const char*>(plain.Memory()), 10), "Random0020");

  // A record of another class ends without a message.
  plain.SetPosition(0);
  EXPECT_THROW(Lfsr("x")->ReadFromStream(plain), EAbort);
}

TEST(Random, AsAProtectionItIsAStreamCipherOfItsPassword) {
  IRandom r = Lfsr("pw");
  AnsiString data = "hello";
  r->ProcessBuffer(data.data(), 5, ActionEncode);
  EXPECT_EQ(ToHex(data), "5bbf52ab1a");
  // Every pass starts again from the password.
  r->ProcessBuffer(data.data(), 5, ActionDecode);
  EXPECT_EQ(data, "hello");
  // Measuring draws the key stream but leaves the data.
  r->ProcessBuffer(data.data(), 5, ActionMeasure);
  EXPECT_EQ(data, "hello");
  // An action missing from Actions leaves the data too.
  r->Actions.reset(ActionEncode);
  r->ProcessBuffer(data.data(), 5, ActionEncode);
  EXPECT_EQ(data, "hello");

  // More than one chunk of key stream.
  IRandom big = Lfsr("big", 2032);
  const AnsiString plainText = Pattern(10000);
  AnsiString work = plainText;
  big->ProcessBuffer(work.data(), static_cast<Integer>(work.size()), ActionEncode);
  // Compares the parts before and after byte 4096 separately, so that a pass which left either
  // part unencrypted would show.
  EXPECT_NE(work.substr(0, 4096), plainText.substr(0, 4096));
  EXPECT_NE(work.substr(4096), plainText.substr(4096));
  big->ProcessBuffer(work.data(), static_cast<Integer>(work.size()), ActionDecode);
  EXPECT_EQ(work, plainText);
}
