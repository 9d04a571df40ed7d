#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "MimeTestSupport.h"
#include "platform/mime/IdMessage.h"
#include "tests/support/EnvNumber.h"

using namespace mimetest;

namespace {

// Pieces that real broken mail is made of, spliced in at random places.
const char* const Splices[] = {
    "\r\n--", "\r\n\r\n", "=?utf-8?B?", "?=", "=?x-bad?Q?=FF", "\r\n.\r\n", "boundary=\"",
    "Content-Type: multipart/mixed; boundary=zz\r\n", "\r\n--zz\r\n", "--zz--", "filename*=UTF-8''%C3",
    "\r\n\t", "Content-Transfer-Encoding: base64\r\n", "=\r\n", "\0", "\xff\xfe", "<", ">", ",", "\"",
};

std::string Mutate(std::string s, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = s.empty() ? 0 : random() % (s.size() + 1);
    switch (random() % 6) {
      case 0:  // flip a byte
        if (!s.empty()) s[at % s.size()] = static_cast<char>(random());
        break;
      case 1: {  // drop a run
        const std::size_t n = random() % 64;
        s.erase(at, n);
        break;
      }
      case 2: {  // repeat a run
        const std::size_t n = random() % 128;
        s.insert(at, s.substr(at, n));
        break;
      }
      case 3: {
        const char* splice = Splices[random() % (sizeof Splices / sizeof Splices[0])];
        s.insert(at, splice, *splice ? std::char_traits<char>::length(splice) : 1);
        break;
      }
      case 4:  // cut the end
        s.resize(at);
        break;
      default:  // random bytes
        for (int k = static_cast<int>(random() % 16); k > 0; --k) s.insert(s.begin() + static_cast<long>(at), static_cast<char>(random()));
        break;
    }
  }
  return s;
}

// Mutated fixtures through the reader in both modes and the writer in both
// modes, and what was written read again: nothing may raise, crash or leak.
// VX_MIME_FUZZ_SEED and VX_MIME_FUZZ_ROUNDS make the long runs of
// scripts/fuzz; CTest runs the fixed seed.
TEST(IdMessageFuzz, MutatedMessagesNeverBreakTheReaderOrTheWriter) {
  const unsigned long seed = EnvNumber("VX_MIME_FUZZ_SEED", 20240517);
  const unsigned long rounds = EnvNumber("VX_MIME_FUZZ_ROUNDS", 150);
  std::printf("MIME fuzz seed %lu, %lu rounds\n", seed, rounds);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  const auto& fixtures = Fixtures();
  for (unsigned long round = 0; round < rounds; ++round) {
    const std::string input = Mutate(fixtures[random() % fixtures.size()].Bytes, random);
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed));
    for (bool noDecode : {false, true}) {
      TIdMessage m;
      m.NoDecode = noDecode;
      ASSERT_NO_THROW(m.LoadFromBytes(input));
      for (bool noEncode : {false, true}) {
        m.NoEncode = noEncode;
        std::string written;
        ASSERT_NO_THROW(written = m.SaveToBytes());
        TIdMessage again;
        again.NoDecode = noDecode;
        ASSERT_NO_THROW(again.LoadFromBytes(written));
        if (noDecode && noEncode) {
          // Read raw and written raw, a message stays what it was.
          TIdMessage third;
          third.NoDecode = true;
          third.LoadFromBytes(written);
          third.NoEncode = true;
          EXPECT_EQ(third.SaveToBytes(), written);
        }
      }
    }
  }
}

}  // namespace
