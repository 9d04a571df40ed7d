#include "engine/foundations/crypto/Protection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "TestBytes.h"
#include "engine/foundations/crypto/Random.h"
#include "platform/rtl/Streams.h"

namespace {

// Adds 1 to every byte when encoding and subtracts it when decoding, so that
// the order in which chained objects run shows in the result; counts passes.
class TAddOne : public TProtection {
public:
  int Begun = 0;
  int Ended = 0;
  bool Fail = false;

  void BeginPass(TCodeAction action) override {
    ++Begun;
    TProtection::BeginPass(action);
  }
  void EndPass(TCodeAction action) override {
    ++Ended;
    TProtection::EndPass(action);
  }
  void ProcessBlock(void* buffer, Integer size, TCodeAction action) override {
    if (Fail) throw EProtection("failed");
    Byte* p = static_cast<Byte*>(buffer);
    for (Integer i = 0; i < size; ++i)
      p[i] = static_cast<Byte>(action == ActionDecode ? p[i] - 1 : action == ActionEncode ? p[i] + 1 : p[i]);
  }
};

IRandom PasswordLfsr(const AnsiString& password) {
  return TRandom_LFSR::StaticClass()->Create(password, 128, false, nullptr);
}

AnsiString ProtectedContent(TMemoryStream& stream) {
  return AnsiString(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// A fresh folder below the test's temporary folder, removed at the end.
class TFolder {
public:
  TFolder() {
    const char* base = std::getenv("VX_TEST_TMP");
    std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    FPath = root / ("protection-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(FPath);
  }
  ~TFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  AnsiString operator/(const char* name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

AnsiString ReadFile(const AnsiString& name) {
  std::ifstream in(name, std::ios::binary);
  return AnsiString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const AnsiString& name, const AnsiString& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

}  // namespace

TEST(Protection, ChainsNeverCloseIntoALoop) {
  auto a = std::make_shared<TAddOne>();
  auto b = std::make_shared<TAddOne>();
  auto c = std::make_shared<TAddOne>();
  EXPECT_EQ(a->Actions.count(), 5u);
  a->SetChained(b);
  b->SetChained(c);
  for (TProtection* p : {static_cast<TProtection*>(c.get()), static_cast<TProtection*>(a.get())}) {
    try {
      p->SetChained(a);
      ADD_FAILURE() << "no error";
    } catch (const EProtection& e) {
      EXPECT_EQ(e.Message(), "Circular Protection detected, Protection Object is invalid.");
    }
  }
  EXPECT_EQ(c->Chained(), nullptr);
  EXPECT_EQ(a->Chained(), b);
  // The chain holds counted references: b and c live on while a does.
  TProtection* rawC = c.get();
  b.reset();
  c.reset();
  EXPECT_TRUE(IsLiveObject(rawC, TProtection::StaticClass()));
  a->SetChained(nullptr);
  EXPECT_FALSE(IsLiveObject(rawC, TProtection::StaticClass()));
}

TEST(Protection, IsLiveObjectKnowsLiveProtectionObjectsOfAClass) {
  IRandom lfsr = PasswordLfsr("x");
  EXPECT_TRUE(IsLiveObject(lfsr.get(), TRandom_LFSR::StaticClass()));
  EXPECT_TRUE(IsLiveObject(lfsr.get(), TRandom::StaticClass()));
  EXPECT_TRUE(IsLiveObject(lfsr.get(), nullptr));
  IRandom plain = TRandom::StaticClass()->Create("x", 32, false, nullptr);
  EXPECT_FALSE(IsLiveObject(plain.get(), TRandom_LFSR::StaticClass()));
  int notAnObject = 0;
  EXPECT_FALSE(IsLiveObject(&notAnObject, nullptr));
  EXPECT_FALSE(IsLiveObject(nullptr, nullptr));
  const void* gone = plain.get();
  plain.reset();
  EXPECT_FALSE(IsLiveObject(gone, nullptr));
}

TEST(Protection, PassesEndAlsoWhenProcessingFails) {
  auto p = std::make_shared<TAddOne>();
  AnsiString data = "abc";
  EXPECT_EQ(p->ProcessBuffer(data.data(), 3, ActionEncode), 3);
  EXPECT_EQ(data, "bcd");
  p->Fail = true;
  EXPECT_THROW(p->ProcessBuffer(data.data(), 3, ActionEncode), EProtection);
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  EXPECT_THROW(p->ProcessStream(&stream, nullptr, ActionEncode, -1), EProtection);
  EXPECT_EQ(p->Begun, 3);
  EXPECT_EQ(p->Ended, 3);
}

TEST(Protection, ChainedObjectsRunFirstWhenEncodingAndLastWhenDecoding) {
  auto inner = std::make_shared<TAddOne>();
  IRandom outer = TRandom_LFSR::StaticClass()->Create("pw", 128, false, inner);
  // Creating the generator scrambled its register through the chain; the
  // twin below gets the same register from a chain of the same kind.
  IRandom twin = TRandom_LFSR::StaticClass()->Create("pw", 128, false, std::make_shared<TAddOne>());
  AnsiString keyStream(5, '\0');
  twin->Fill(keyStream.data(), 5);  // passes the bytes through the chain's Scramble: unchanged

  AnsiString data = "hello";
  outer->ProcessBuffer(data.data(), 5, ActionEncode);
  AnsiString expected = "ifmmp";  // each byte + 1, then the generator's key stream
  for (int i = 0; i < 5; ++i) expected[i] = static_cast<char>(expected[i] ^ keyStream[i]);
  EXPECT_EQ(ToHex(data), ToHex(expected));
  outer->ProcessBuffer(data.data(), 5, ActionDecode);
  EXPECT_EQ(data, "hello");
}

TEST(Protection, StreamsInPlaceIntoAnotherAndMeasured) {
  const AnsiString text = Pattern(10000);
  auto p = std::make_shared<TAddOne>();
  AnsiString shifted = text;
  for (char& c : shifted) c = static_cast<char>(c + 1);

  // The whole source from its start, back into the same stream.
  TMemoryStream same;
  same.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
  p->ProcessStream(&same, nullptr, ActionEncode, -1);
  EXPECT_EQ(ProtectedContent(same), shifted);

  // A part from the source's position into another stream at its position.
  TMemoryStream source, target;
  source.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
  source.SetPosition(100);
  target.WriteBuffer("head", 4);
  p->ProcessStream(&source, &target, ActionEncode, 5000);
  EXPECT_EQ(ProtectedContent(target), "head" + shifted.substr(100, 5000));
  EXPECT_EQ(ProtectedContent(source), text);

  // Measuring reads everything and writes nothing.
  TMemoryStream measured;
  measured.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
  p->ProcessStream(&measured, &target, ActionMeasure, -1);
  EXPECT_EQ(ProtectedContent(measured), text);
  EXPECT_EQ(target.Size(), 5004);

  p->ProcessStream(nullptr, &target, ActionEncode, -1);  // no source: nothing
  EXPECT_EQ(target.Size(), 5004);
}

TEST(Protection, TextsThroughAFormat) {
  IRandom r = PasswordLfsr("pw");
  EXPECT_EQ(r->ProcessText("hello", ActionEncode, 16), "5BBF52AB1A");
  EXPECT_EQ(r->ProcessText("5bbf52ab1a", ActionDecode, 16), "hello");
  EXPECT_EQ(r->ProcessText("", ActionEncode, 16), "");
  const AnsiString base64 = r->ProcessText("hello", ActionEncode, -1);
  EXPECT_EQ(r->ProcessText(base64, ActionDecode, -1), "hello");
}

TEST(Protection, FilesIntoANewFileOrInPlace) {
  TFolder folder;
  const AnsiString plainName = folder / "plain.bin";
  const AnsiString cipherName = folder / "cipher.bin";
  const AnsiString text = Pattern(10000);
  WriteFile(plainName, text);
  WriteFile(cipherName, Pattern(20000, 7));  // longer: cut to the new end

  IRandom r = PasswordLfsr("file");
  AnsiString expected = text;
  r->ProcessBuffer(expected.data(), static_cast<Integer>(expected.size()), ActionEncode);

  r->ProcessFile(plainName, cipherName, ActionEncode);
  EXPECT_EQ(ReadFile(cipherName), expected);
  EXPECT_EQ(ReadFile(plainName), text);

  // In place: a blank destination, or the same name in another case.
  r->ProcessFile(cipherName, "  ", ActionDecode);
  EXPECT_EQ(ReadFile(cipherName), text);
  r->ProcessFile(cipherName, folder / "CIPHER.BIN", ActionEncode);
  EXPECT_EQ(ReadFile(cipherName), expected);

  // Measuring creates no destination.
  const AnsiString unwritten = folder / "measured.bin";
  r->ProcessFile(plainName, unwritten, ActionMeasure);
  EXPECT_FALSE(std::filesystem::exists(unwritten));
  EXPECT_THROW(r->ProcessFile(folder / "missing.bin", unwritten, ActionEncode), EFOpenError);
}
