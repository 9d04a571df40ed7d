// Random steps on a number edit (values written, limits, precision, unit,
// spins, typing over the text, reading the value, leaving the control)
// against a model of its stored value, text, caret and change events.
// VX_NUMEDIT_FUZZ_SEED replays a run, VX_NUMEDIT_FUZZ_STEPS makes it longer
// (scripts/fuzz does both).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controls/MFEdit.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "tests/controls/EditFixture.h"

namespace {

// Read as a decimal number. Unset or empty gives a fixed seed, so ordinary runs take the same
// steps.
std::uint32_t NumEditSeed() {
  const char* text = std::getenv("VX_NUMEDIT_FUZZ_SEED");
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20240612u;
}

int NumEditSteps() {
  const char* text = std::getenv("VX_NUMEDIT_FUZZ_STEPS");
  return text && *text ? std::atoi(text) : 500;
}

// The number edit by its rules, with "." as the decimal separator.
struct TNumModel {
  Double Stored = 0;
  std::string Text = "0.00";
  Integer Caret = 0;
  Integer SelLength = 0;
  Double Min = 0, Max = 0, Increment = 1;
  Integer Precision = 2;
  std::string Unit;
  Integer Changes = 0;

  // A Max of 0 switches both limits off, and so does a Max equal to Min. Min -5 with Max 0
  // therefore limits nothing.
  bool LimitsApply() const { return Max != 0 && Max != Min; }
  Double Limit(Double X) const {
    if (!LimitsApply()) return X;
    // Min is tested first, which matters when Min is above Max: with Min 10 and Max 2.5, 7 becomes
    // 10 and 12 becomes 2.5.
    if (X <= Min) return Min;
    if (X >= Max) return Max;
    return X;
  }
  std::string Format(Double X) const {
    // A negative precision means the general format with 4 digits, otherwise fixed places: 3 at
    // precision 2 with unit kg is "3.00 kg".
    std::string s = Precision < 0 ? FloatToStrF(X, ffGeneral, 4, 0) : FloatToStrF(X, ffFixed, 15, Precision);
    if (!Unit.empty()) s += " " + Unit;
    return s;
  }
  std::string NumberPart(const std::string& T) const {
    const std::size_t at = Unit.empty() ? std::string::npos : T.find(Unit);
    // The unit counts only from the third character on. "5 kg" gives "5", but "5kg" stays whole,
    // and Parse then refuses it.
    if (at != std::string::npos && at >= 2) {
      std::string s = T.substr(0, at);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      while (!s.empty() && s.front() == ' ') s.erase(s.begin());
      return s;
    }
    const std::size_t blank = T.find(' ');
    // A blank in front does not end the number. Parse skips it, so " 5" still reads as 5.
    if (blank != std::string::npos && blank >= 1) return T.substr(0, blank);
    return T;
  }
  // A leading minus, digits and at most one separator, with a digit
  // somewhere.
  static bool Number(const std::string& S, Double& X) {
    std::size_t i = 0;
    if (i < S.size() && S[i] == '-') ++i;
    bool dot = false, digits = false;
    for (; i < S.size(); ++i) {
      if (S[i] >= '0' && S[i] <= '9') {
        digits = true;
      } else if (S[i] == '.' && !dot) {
        dot = true;
      } else {
        return false;
      }
    }
    if (!digits) return false;
    X = std::strtod(S.c_str(), nullptr);
    return true;
  }
  bool Parse(const std::string& T, Double& X) const {
    std::string t = NumberPart(T);
    if (t.empty() || t == "-") {
      X = 0;
      return true;
    }
    std::string clean;
    for (char ch : t) {
      if (ch == ' ') continue;
      // Anything else becomes a separator, so "1,5" reads as 1.5. A second separator or a minus
      // inside the number is left for Number to refuse.
      clean += (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' ? ch : '.';
    }
    if (clean.empty()) {
      X = 0;
      return true;
    }
    if (clean.front() == '.') clean.insert(clean.begin(), '0');
    if (clean.back() == '.') clean += '0';
    return Number(clean, X);
  }
  // The same text again is no write: the caret stays.
  void Write(Double X) {
    if (Format(X) == Text) return;
    Text = Format(X);
    Caret = static_cast<Integer>(Text.size());
    SelLength = 0;
  }
  // Reading can write. Text that is unreadable or outside the limits is replaced by the last
  // stored value, with the caret one place before where it was. The result is the number as shown:
  // "1.26" typed at precision 1 is stored as 1.26 but returned as 1.3.
  Double Read() {
    Double v = 0;
    if (Text.empty()) {
      v = Limit(0);
      Write(v);
    } else if (!Parse(Text, v) || Limit(v) != v) {
      v = Limit(Stored);
      const Integer caret = Caret;
      Write(v);
      Caret = std::max<Integer>(0, caret - 1);
    }
    Stored = v;
    Double shown = v;
    return Parse(Format(v), shown) ? shown : v;
  }
  void SetValue(Double X) {
    const Double current = Read();
    const Double v = Limit(X);
    Stored = v;
    Write(v);
    // The value asked for is compared, not the limited one: at a Max of 10, setting 12 over 10
    // counts as a change although the text stays.
    if (X != current) ++Changes;
  }
  void SetMax(Double V) {
    if (Max == V) return;
    Max = V;
    // A Max of 0 only lifts the limits and writes nothing. SetMin has no such exception: going
    // from -5 to 0 raises a value of -3 to 0 even while the limits are off.
    if (V != 0) SetValue(std::min(Read(), V));
  }
  void SetMin(Double V) {
    if (Min == V) return;
    Min = V;
    SetValue(std::max(Read(), V));
  }
  void SetPrecision(Integer P) {
    const Double current = Read();
    Precision = std::clamp<Integer>(P, -1, 6);
    SetValue(current);
  }
  void SetUnit(const std::string& U) {
    // The value is read before the unit changes, because the old text can only be taken apart with
    // the old unit.
    const Double current = Read();
    Unit = U;
    SetValue(current);
  }
  void Spin(bool Up) {
    const Double current = Read();
    Double v;
    if (Up) {
      v = current + Increment;
      // Up looks at the result and down at the current value. With step 1 and Max 10, 8 goes
      // straight to 10, while with Min 1, 3 still goes to 2.
      if (LimitsApply() && v >= Max - Increment) v = Max;
    } else {
      v = LimitsApply() && current <= Min + Increment ? Min : current - Increment;
    }
    SetValue(v);
    // AutoSelect.
    Caret = 0;
    SelLength = static_cast<Integer>(Text.size());
  }
  void SelectAll() {
    Caret = 0;
    SelLength = static_cast<Integer>(Text.size());
  }
  void Type(char Ch) {
    Text = Text.substr(0, static_cast<std::size_t>(Caret)) + Ch +
           Text.substr(static_cast<std::size_t>(Caret + SelLength));
    ++Caret;
    SelLength = 0;
    // Typing over a selection is a change even when it gives the same text.
    if (!Unit.empty()) {
      const std::string number = NumberPart(Text);
      if (!number.empty() && number.back() >= '0' && number.back() <= '9') {
        const Integer caret = Caret;
        SetValue(Read());
        Caret = std::min<Integer>(caret, static_cast<Integer>(Text.size()));
      }
    }
    ++Changes;
  }
  void Leave() {
    const Double v = Read();
    // Rounding can carry the shown number past a limit: 3.46 as Max shows as 3.5 at precision 1,
    // and leaving then writes the limit again.
    if (Limit(v) != v) SetValue(Limit(v));
  }
};

class NumEditRandomized : public NumEditTest {
protected:
  void SetUp() override {
    NumEditTest::SetUp();
    // Set before the form is shown, since the model writes and reads "." whatever the settings of
    // the machine.
    FormatSettings.DecimalSeparator = '.';
    ShowForm();
  }
};

TEST_F(NumEditRandomized, FollowsItsModel) {
  const std::uint32_t seed = NumEditSeed();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  // A plain remainder instead of a standard distribution, whose results differ between libraries.
  // A seed thus gives the same picks everywhere.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  // Both limits are drawn from this list independently, so Min above Max and equal limits come up
  // too.
  const Double limits[] = {0, 0, -5, 1, 2.5, 10, 3.5, 100};
  const Double increments[] = {1, 0.5, 2.5, 0.25};
  const char* units[] = {"", "", "kg", "m"};
  const std::string typed = "0123456789012345.,- k";
  TNumModel m;
  Integer changes = 0;
  Edit->OnChange = [&](TObject*) { ++changes; };
  std::vector<std::string> history;
  std::string recent;
  for (int step = 0; step < NumEditSteps(); ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step << ", the steps before:" << recent);
    std::string what;
    const int op = pick(100);
    if (op < 15) {
      const Double value = (pick(81) - 40) / 2.0;
      what = "value " + FloatToStr(value);
      Edit->SetValue(value);
      m.SetValue(value);
    } else if (op < 22) {
      const Double value = limits[pick(8)];
      what = "min " + FloatToStr(value);
      Edit->SetMinValue(value);
      m.SetMin(value);
    } else if (op < 29) {
      const Double value = limits[pick(8)];
      what = "max " + FloatToStr(value);
      Edit->SetMaxValue(value);
      m.SetMax(value);
    } else if (op < 32) {
      const Double value = increments[pick(4)];
      what = "increment " + FloatToStr(value);
      Edit->SetIncrement(value);
      m.Increment = value;
    } else if (op < 36) {
      // Gives -3 to 8, past both ends of the range -1 to 6 that the precision is held to.
      const Integer value = pick(12) - 3;
      what = "precision " + std::to_string(value);
      Edit->SetPrecision(value);
      m.SetPrecision(value);
    } else if (op < 40) {
      const std::string unit = units[pick(4)];
      what = "unit '" + unit + "'";
      Edit->SetValueUnit(unit);
      m.SetUnit(unit);
    } else if (op < 55) {
      const bool up = pick(2) == 0;
      what = up ? "up" : "down";
      // Half the spins go through the arrow keys and half through Spin, and one rule of the model
      // must fit both.
      if (pick(2) == 0) {
        Edit->SetFocus();
        VclTest::Key(Edit, up ? VK_UP : VK_DOWN);
      } else {
        Edit->Spin(up);
      }
      m.Spin(up);
      VclTest::RunPostedMessages();
      // After each spin the button must stand at 50 again.
      ASSERT_EQ(Edit->SpinButton()->Position(), 50) << what;
    } else if (op < 80) {
      std::string text;
      for (int n = pick(4) + 1; n > 0; --n) text += typed[static_cast<std::size_t>(pick(static_cast<int>(typed.size())))];
      what = "type '" + text + "'";
      Edit->SetFocus();
      Edit->SelectAll();
      m.SelectAll();
      for (char ch : text) {
        VclTest::TypeText(Edit, WideString(1, static_cast<char16_t>(ch)));
        m.Type(ch);
      }
      ASSERT_EQ(Edit->SelStart(), m.Caret) << what;
    } else if (op < 92) {
      what = "read";
      const Double shown = Edit->Value();
      ASSERT_EQ(shown, m.Read()) << what;
    } else {
      what = "leave";
      // Asked before the focus moves, because the model leaves only if the edit really had the
      // focus.
      const bool focused = Edit->Focused();
      Other->SetFocus();
      if (focused) m.Leave();
    }
    history.push_back(what);
    // The last 12 steps are kept for the failure message of the step that follows.
    if (history.size() > 12) history.erase(history.begin());
    recent.clear();
    for (const std::string& h : history) recent += "\n  " + h;
    SCOPED_TRACE(testing::Message() << "after " << what);
    // Compared after every step, so a run stops at the first one where edit and model part.
    ASSERT_EQ(UTF8Encode(Edit->Text()), m.Text);
    ASSERT_EQ(changes, m.Changes);
    ASSERT_EQ(Edit->MinValue(), m.Min);
    ASSERT_EQ(Edit->MaxValue(), m.Max);
    ASSERT_EQ(Edit->Precision(), m.Precision);
  }
}

}  // namespace
