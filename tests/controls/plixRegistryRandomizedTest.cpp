// Random writes and reads through stores on one file, against a model of
// sections and values that also says what the file must hold byte for byte.
// VX_REGISTRY_FUZZ_SEED replays a run, VX_REGISTRY_FUZZ_STEPS makes it longer
// (scripts/fuzz does both).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/TestFolder.h"
#include "controls/plixRegistry.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

std::uint32_t RegistrySeed() {
  const char* text = std::getenv("VX_REGISTRY_FUZZ_SEED");
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20091205u;
}

int RegistrySteps() {
  const char* text = std::getenv("VX_REGISTRY_FUZZ_STEPS");
  return text && *text ? std::atoi(text) : 3000;
}

struct TModelValue {
  std::string Name;  // as first written
  std::string Text;  // the text as the file holds it
};

struct TModelSection {
  std::string Name;
  std::vector<TModelValue> Values;
};

// Sections and values in the order they were first written, found without
// regard to ASCII case.
class TRegistryModel {
public:
  TModelValue* Find(const std::string& section, const std::string& name) {
    TModelSection* s = FindSection(section);
    if (!s) return nullptr;
    for (TModelValue& v : s->Values)
      if (SameText(v.Name, name)) return &v;
    return nullptr;
  }
  void Write(const std::string& section, const std::string& name, const std::string& text) {
    if (TModelValue* v = Find(section, name)) {
      v->Text = text;
      return;
    }
    TModelSection* s = FindSection(section);
    if (!s) {
      FSections.push_back({section, {}});
      s = &FSections.back();
    }
    s->Values.push_back({name, text});
  }
  std::string File() const {
    std::string file;
    for (const TModelSection& s : FSections) {
      if (!file.empty()) file += "\r\n";
      file += "[" + s.Name + "]\r\n";
      for (const TModelValue& v : s.Values) file += v.Name + "=" + v.Text + "\r\n";
    }
    return file;
  }

private:
  TModelSection* FindSection(const std::string& name) {
    for (TModelSection& s : FSections)
      if (SameText(s.Name, name)) return &s;
    return nullptr;
  }
  std::vector<TModelSection> FSections;
};

// The file's form of a text: each quote as its marker, blanks around dropped.
std::string Stored(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "|~quote~|";
    else if (c == '\'') out += "|~squote~|";
    else out += c;
  }
  return Trim(out);
}

class RegistryRandomized : public ::testing::Test {
protected:
  void SetUp() override { std::printf("seed %u\n", FSeed); }

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRng); }

  // A name from few letters, so that names meet in other letter cases.
  std::string Name(const char* prefix) {
    std::string name = prefix;
    const int length = 1 + Below(2);
    for (int i = 0; i < length; ++i) {
      const char c = static_cast<char>('a' + Below(3));
      name += Below(2) ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (Below(8) == 0) name += "\\Toolbar Options";
    return name;
  }

  std::string Text() {
    static const char* const pieces[] = {"a", "B", " ", "\"", "'", ";", "=", "|", "~", "[", "]", "\\", "\xC3\xA9", "0"};
    std::string text;
    const int length = Below(8);
    for (int i = 0; i < length; ++i) text += pieces[Below(14)];
    return text;
  }

  std::uint32_t FSeed = RegistrySeed();
  std::mt19937 FRng{FSeed};
};

TEST_F(RegistryRandomized, StoresAgreeWithTheModelAndWriteTheFileItDescribes) {
  TTestFolder folder;
  const std::string path = folder / "settings.ini";
  TRegistryModel model;
  auto store = std::make_unique<TplixRegistry>(path);
  const int steps = RegistrySteps();
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::string section = Name("S");
    const std::string name = Name("v");
    ASSERT_TRUE(store->OpenKey(section, true));
    switch (Below(12)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const std::string text = Text();
        store->WriteString(name, text);
        model.Write(section, name, Stored(text));
        break;
      }
      case 4:
      case 5: {
        const Integer value = Below(2000) - 1000;
        store->WriteInteger(name, value);
        model.Write(section, name, IntToStr(value));
        break;
      }
      case 6: {
        const bool value = Below(2);
        store->WriteBool(name, value);
        model.Write(section, name, value ? "1" : "0");
        break;
      }
      case 7:
      case 8:
      case 9:
      case 10: {
        const TModelValue* expected = model.Find(section, name);
        ASSERT_EQ(store->ValueExists(name), expected != nullptr);
        const std::string stored = expected ? expected->Text : "";
        ASSERT_EQ(Stored(store->ReadString(name)), stored);
        Integer number = 0;
        ASSERT_EQ(store->ReadInteger(name), TryStrToInt(stored, number) ? number : 0);
        break;
      }
      default:
        // The file as a new store will see it.
        if (Below(2)) store->Close();
        else store.reset();
        ASSERT_EQ(FileContent(path), model.File());
        store = std::make_unique<TplixRegistry>(path);
        break;
    }
    store->CloseKey();
  }
  store->Close();
  EXPECT_EQ(FileContent(path), model.File());
}

}  // namespace
