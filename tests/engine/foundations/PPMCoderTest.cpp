#include "engine/foundations/PPMCoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using TByteVector = std::vector<Byte>;

// Order and model memory of the nine compression levels.
struct Level {
  Integer order;
  Integer memoryMB;
};
constexpr Level kLevels[10] = {{0, 0},  {2, 2},   {3, 3},   {4, 7},   {5, 16},
                               {7, 30}, {8, 30},  {10, 45}, {13, 100}, {16, 100}};

// The output buffer the engine gives the compressor.
Integer Bound(size_t size) {
  return static_cast<Integer>(size + size / 20 + 50);
}

TByteVector Compress(const TByteVector& in, Integer order, Integer memoryMB) {
  TByteVector out(Bound(in.size()));
  const Integer n = PPMCompress(in.data(), static_cast<Integer>(in.size()), out.data(),
                                static_cast<Integer>(out.size()), order, memoryMB);
  out.resize(n);
  return out;
}

// Decodes into a buffer of exactly `expected` bytes followed by a guard area
// that must stay untouched.
TByteVector Decompress(const TByteVector& in, size_t expected) {
  constexpr size_t kGuard = 64;
  TByteVector out(expected + kGuard, 0xA5);
  const Integer n = PPMDecompress(in.data(), static_cast<Integer>(in.size()), out.data(),
                                  static_cast<Integer>(expected));
  for (size_t i = expected; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past " << i;
  out.resize(n);
  return out;
}

std::string PPMHex(const TByteVector& b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
    s += buf;
  }
  return s;
}

Cardinal Crc(const TByteVector& b) {
  return static_cast<Cardinal>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// Test data from a fixed linear congruential generator, so that the frozen
// streams below do not depend on any library's random numbers.
struct Lcg {
  Cardinal x;
  Cardinal Next() { return x = x * 1664525u + 1013904223u; }
};

TByteVector PPMRandomBytes(size_t n, Cardinal seed) {
  Lcg g{seed};
  TByteVector b(n);
  for (auto& v : b) v = static_cast<Byte>(g.Next() >> 24);
  return b;
}

// Word salad from a small vocabulary, with sentence ends and line breaks.
TByteVector Text(size_t n, Cardinal seed) {
  static const char* const kWords[] = {
      "the",     "engine",  "stores",    "every",   "record", "in",       "pages",   "of",
      "a",       "single",  "database",  "file",    "and",    "keeps",    "its",     "indexes",
      "beside",  "them",    "calendar",  "notes",   "mail",   "contacts", "are",     "items",
      "that",    "link",    "to",        "each",    "other",  "across",   "sections", "with",
      "folders", "markers", "previews",  "search",  "backup", "export",   "import",  "settings"};
  constexpr Cardinal kCount = sizeof kWords / sizeof kWords[0];
  Lcg g{seed};
  std::string s;
  while (s.size() < n) {
    s += kWords[(g.Next() >> 16) % kCount];
    const Cardinal r = g.Next() >> 28;
    s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
  }
  return TByteVector(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

TByteVector Runs() {
  TByteVector b(5000, 0);
  for (Integer i = 0; i < 3000; ++i) {
    b.push_back('a');
    b.push_back('b');
  }
  for (Integer k = 0; k < 20; ++k)
    for (Integer i = 0; i < 256; ++i) b.push_back(static_cast<Byte>(i));
  b.insert(b.end(), 4000, 0xFF);
  return b;
}

TEST(PPMCoder, HeaderCarriesOrderMemoryAndVariantOfEachLevel) {
  const char* const expected[10] = {nullptr,       "11 60 00 00", "22 60 00 00", "63 60 00 00",
                                    "F4 60 00 00", "D6 61 00 00", "D7 61 00 00", "C9 62 00 00",
                                    "3C 66 00 00", "3F 66 00 00"};
  for (Integer level = 1; level <= 9; ++level) {
    const TByteVector out = Compress(TByteVector{'x'}, kLevels[level].order, kLevels[level].memoryMB);
    ASSERT_GT(out.size(), 4u) << "level " << level;
    EXPECT_EQ(PPMHex(TByteVector(out.begin(), out.begin() + 4)), expected[level]) << "level " << level;
    EXPECT_EQ(Decompress(out, 1), TByteVector{'x'}) << "level " << level;
  }
  // The decoder takes any order and memory the header can hold.
  const struct {
    Integer order, memoryMB;
    const char* header;
  } extremes[] = {{1, 1, "00 60 00 00"}, {16, 256, "FF 6F 00 00"}, {1, 256, "F0 6F 00 00"}};
  const TByteVector text = Text(5000, 14);
  for (const auto& e : extremes) {
    const TByteVector out = Compress(text, e.order, e.memoryMB);
    ASSERT_GT(out.size(), 4u) << e.header;
    EXPECT_EQ(PPMHex(TByteVector(out.begin(), out.begin() + 4)), e.header);
    EXPECT_EQ(Decompress(out, text.size()), text) << e.header;
  }
}

// Streams worked out by hand from the model start at order 2 (level 1). Model
// start: the order-0 context holds all 256 symbols at frequency 1 (sum 257);
// the chain is the order-1 context "0" with one state (symbol 0, frequency 1)
// whose successor is the pending order-2 context; coding starts in the order-1
// context. Its binary probability is row 0, column 0 + 14 (the suffix has 256
// states): 16384 - 27594 / 2 = 2587. Intervals (cum, freq, total):
//
// empty: order 1 escapes (2587, 13797, 16384); the order-0 context, with
//   symbol 0 masked, codes the end marker as its escape (255, 1, 256).
// "a": order 1 escapes as above; order 0 codes 'a' among the 255 unmasked
//   symbols (96, 1, 256); 'a' rises to 5 and the sum to 261; the update gives
//   the order-1 context a second state and 'a' a pending successor, and the
//   next symbol starts in order 0 again, where the end marker is the escape of
//   the full context (260, 1, 261).
// "aaa": the first 'a' as above; the second one is a later state of the
//   order-0 context (97, 5, 261), rises to 9 and moves in front of its
//   predecessor; its pending successor becomes the new order-1 context "a"
//   with the inherited frequency 1 + (2*8 + 3*1 - 1) / 2 = 10 (cf 8, s0 1).
//   The third 'a' hits that binary context: row 9, column 14: 16384 - 27594 /
//   11 = 13876, (0, 13876, 16384); its frequency goes to 11, and with the order
//   fall at 0 the pending order-2 context becomes binary ('a', 11). The end
//   marker escapes there: row 10, column 1 + 0 (previous success; the suffix
//   is binary): 16384 - 7999 / 12 = 15718, (15718, 666, 16384); order 1 has as
//   many states as are masked and is skipped; order 0 escapes (255, 1, 256).
// "\0": the order-1 context predicts symbol 0: (0, 2587, 16384); the order
//   fall reaches 0, and the pending order-2 context becomes binary (0, 2) with
//   itself as successor. The end marker escapes there: row 1, column 1 + 0:
//   16384 - 7999 / 3 = 13718, (13718, 2666, 16384); order 1 is skipped and
//   order 0 escapes (255, 1, 256) (symbol 0 masked, frequency 3).
//
// The range coder (range 0xFFFFFFFF, a binary total as a shift by 14) gives
// the bytes below, low's last four bytes flushed at the end.
TEST(PPMCoder, ShortInputsGiveTheStreamsWorkedOutByHand) {
  struct Case {
    TByteVector in;
    const char* stream;
  };
  const Case cases[] = {
      {{}, "11 60 00 00 FF 28 2C 1B 00"},
      {{'a'}, "11 60 00 00 7A 1A 21 6D 00 00"},
      {{'a', 'a', 'a'}, "11 60 00 00 79 96 FE B2 9E 68 00"},
      {{0}, "11 60 00 00 28 65 2B C2 00"},
  };
  for (const Case& c : cases) {
    const TByteVector out = Compress(c.in, 2, 2);
    EXPECT_EQ(PPMHex(out), c.stream) << PPMHex(c.in);
    EXPECT_EQ(Decompress(out, c.in.size()), c.in) << PPMHex(c.in);
  }
}

// Frozen once the coder was checked against an independent model of the same
// steps; any change of the model, the arena or the coder shows here.
TEST(PPMCoder, LongerInputsKeepTheirFrozenStreams) {
  struct Case {
    const char* what;
    TByteVector in;
    Integer order;
    Integer memoryMB;
    size_t size;
    Cardinal crc;
  };
  const Case cases[] = {
      {"2 KB text, level 1", Text(2048, 7), 2, 2, 599, 1810255535u},
      {"2 KB text, level 4", Text(2048, 7), 5, 16, 486, 1989279605u},
      {"runs, level 3", Runs(), 4, 7, 354, 1978576572u},
  };
  for (const Case& c : cases) {
    const TByteVector out = Compress(c.in, c.order, c.memoryMB);
    EXPECT_EQ(out.size(), c.size) << c.what;
    EXPECT_EQ(Crc(out), c.crc) << c.what;
  }
}

TEST(PPMCoder, RoundTripsAtEveryLevel) {
  const struct {
    const char* what;
    TByteVector in;
  } inputs[] = {
      {"empty", {}},
      {"one byte", {0x7F}},
      {"text", Text(40000, 1)},
      {"runs", Runs()},
      {"random", PPMRandomBytes(30000, 2)},
  };
  for (Integer level = 1; level <= 9; ++level) {
    for (const auto& input : inputs) {
      const TByteVector out = Compress(input.in, kLevels[level].order, kLevels[level].memoryMB);
      ASSERT_GE(out.size(), 4u) << input.what << " at level " << level;
      EXPECT_EQ(Decompress(out, input.in.size()), input.in) << input.what << " at level " << level;
    }
  }
}

// The decoder takes order and memory from the header, so any order 1..16
// round-trips, also in the smallest arena, where the model restarts often.
TEST(PPMCoder, RoundTripsAtEveryOrderInTheSmallestArena) {
  const TByteVector text = Text(120000, 3);
  for (Integer order = 1; order <= 16; ++order) {
    const TByteVector out = Compress(text, order, 1);
    ASSERT_GE(out.size(), 4u) << "order " << order;
    EXPECT_LT(out.size(), text.size() / 2) << "order " << order;
    EXPECT_EQ(Decompress(out, text.size()), text) << "order " << order;
  }
}

// Random bytes fill the 2 MB arena of level 1 again and again (the model
// restarts every 70 KB or so): a megabyte about fifteen times, the quick run's
// 256 KB four times; encoder and decoder restart at the same symbols, and the
// frozen streams pin where. VX_PPM_RANDOM_KB sets the size; scripts/fuzz runs
// the megabyte, and any other size is checked by its round trip alone.
TEST(PPMCoder, RandomDataThatForcesModelRestartsDecodesExactly) {
  const char* text = std::getenv("VX_PPM_RANDOM_KB");
  const long kb = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  const size_t size = (kb > 0 ? static_cast<size_t>(kb) : 256) * 1024;
  const TByteVector in = PPMRandomBytes(size, 4);
  const TByteVector out = Compress(in, 2, 2);
  ASSERT_GT(out.size(), in.size());
  ASSERT_LE(out.size(), static_cast<size_t>(Bound(in.size())));
  if (size == size_t(256) << 10) {
    EXPECT_EQ(out.size(), 268324u);
    EXPECT_EQ(Crc(out), 3253095931u);
  } else if (size == size_t(1) << 20) {
    EXPECT_EQ(out.size(), 1073282u);
    EXPECT_EQ(Crc(out), 213905557u);
  }
  EXPECT_TRUE(Decompress(out, in.size()) == in);
}

TEST(PPMCoder, OtherVariantsDecodeToNothing) {
  const TByteVector text = Text(1000, 5);
  const TByteVector good = Compress(text, 2, 2);
  ASSERT_EQ(PPMHex(TByteVector(good.begin(), good.begin() + 4)), "11 60 00 00");
  ASSERT_EQ(Decompress(good, text.size()), text);
  // Variants 0, 5, 7 and 15, or any bit of the header's upper half set.
  const Byte headers[][4] = {{0x11, 0x00, 0x00, 0x00}, {0x11, 0x50, 0x00, 0x00},
                             {0x11, 0x70, 0x00, 0x00}, {0x11, 0xF0, 0x00, 0x00},
                             {0x11, 0x60, 0x01, 0x00}, {0x11, 0x60, 0x00, 0x80}};
  for (const auto& header : headers) {
    TByteVector bad = good;
    std::copy(header, header + 4, bad.begin());
    TByteVector out(text.size(), 0x5A);
    EXPECT_EQ(PPMDecompress(bad.data(), static_cast<Integer>(bad.size()), out.data(),
                            static_cast<Integer>(out.size())),
              0)
        << PPMHex(TByteVector(header, header + 4));
    EXPECT_EQ(out, TByteVector(text.size(), 0x5A));
  }
  Byte out[8];
  EXPECT_EQ(PPMDecompress(good.data(), 3, out, 8), 0);
}

TEST(PPMCoder, MissingCodeBytesReadAsOneBits) {
  // "a" ends with low 216D0000 and range D3720000: any code from 21FFFFFF on
  // still lies inside the final interval.
  const TByteVector full = Compress(TByteVector{'a'}, 2, 2);
  ASSERT_EQ(PPMHex(full), "11 60 00 00 7A 1A 21 6D 00 00");
  EXPECT_EQ(Decompress(TByteVector(full.begin(), full.begin() + 7), 1), TByteVector{'a'});
}

TEST(PPMCoder, CompressorNeverWritesPastItsBuffer) {
  const TByteVector in = PPMRandomBytes(5000, 6);
  const TByteVector whole = Compress(in, 2, 2);
  ASSERT_GT(whole.size(), in.size());
  for (size_t capacity : {size_t(0), size_t(3), size_t(4), size_t(100), whole.size() - 1}) {
    TByteVector out(capacity + 64, 0xC3);
    EXPECT_EQ(PPMCompress(in.data(), static_cast<Integer>(in.size()), out.data(),
                          static_cast<Integer>(capacity), 2, 2),
              0)
        << capacity;
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xC3) << capacity;
  }
  TByteVector exact(whole.size());
  EXPECT_EQ(PPMCompress(in.data(), static_cast<Integer>(in.size()), exact.data(),
                        static_cast<Integer>(exact.size()), 2, 2),
            static_cast<Integer>(whole.size()));
  EXPECT_EQ(exact, whole);
}

TEST(PPMCoder, CompressorRefusesOrdersAndMemoriesTheHeaderCannotHold) {
  const TByteVector in = Text(100, 8);
  TByteVector out(Bound(in.size()));
  const struct {
    Integer order, memoryMB;
  } bad[] = {{0, 2}, {17, 2}, {-1, 2}, {2, 0}, {2, 257}, {2, -5}};
  for (const auto& b : bad)
    EXPECT_EQ(PPMCompress(in.data(), static_cast<Integer>(in.size()), out.data(),
                          static_cast<Integer>(out.size()), b.order, b.memoryMB),
              0)
        << b.order << " " << b.memoryMB;
  EXPECT_EQ(PPMCompress(in.data(), -1, out.data(), static_cast<Integer>(out.size()), 2, 2), 0);
}

TEST(PPMCoder, DecoderStopsAtTheExpectedSize) {
  const TByteVector text = Text(3000, 9);
  const TByteVector out = Compress(text, 5, 16);
  EXPECT_EQ(Decompress(out, text.size()), text);
  EXPECT_TRUE(Decompress(out, text.size() - 1).empty());
  EXPECT_TRUE(Decompress(out, 0).empty());
  EXPECT_EQ(Decompress(out, text.size() + 100), text);
}

// Damaged streams never make the decoder write past its buffer or run on: it
// ends at some end marker, or answers 0 once the expected size is exceeded.
TEST(PPMCoder, DamagedStreamsStayInsideTheExpectedSize) {
  const TByteVector text = Text(20000, 10);
  const TByteVector good = Compress(text, 4, 7);
  Lcg g{11};
  for (Integer round = 0; round < 60; ++round) {
    TByteVector bad = good;
    const size_t at = 4 + g.Next() % (bad.size() - 4);
    if (round % 3 == 2)
      bad.resize(at);
    else
      bad[at] = static_cast<Byte>(bad[at] ^ (1 + (g.Next() >> 24) % 255));
    const TByteVector out = Decompress(bad, text.size());
    EXPECT_LE(out.size(), text.size());
  }
  // All ones, all zeros: the decoder ends without leaving its buffer.
  for (Byte fill : {Byte(0x00), Byte(0xFF)}) {
    TByteVector junk(5000, fill);
    junk[0] = 0x11;
    junk[1] = 0x60;
    junk[2] = junk[3] = 0;
    EXPECT_LE(Decompress(junk, 70000).size(), 70000u);
  }
}

TEST(PPMCoder, ConcurrentCallsGiveTheSameStreamsAsOneAfterTheOther) {
  const TByteVector a = Text(150000, 12);
  const TByteVector b = PPMRandomBytes(150000, 13);
  const TByteVector expectA = Compress(a, 3, 3);
  const TByteVector expectB = Compress(b, 2, 2);
  TByteVector gotA, gotB, backA, backB;
  std::thread ta([&] {
    gotA = Compress(a, 3, 3);
    backA = Decompress(expectA, a.size());
  });
  std::thread tb([&] {
    gotB = Compress(b, 2, 2);
    backB = Decompress(expectB, b.size());
  });
  ta.join();
  tb.join();
  EXPECT_EQ(gotA, expectA);
  EXPECT_EQ(gotB, expectB);
  EXPECT_TRUE(backA == a);
  EXPECT_TRUE(backB == b);
}

}  // namespace
