// The colour picker button: its swatch, a click on the swatch for its
// owner, the arrow's cells that choose a colour.
#include <gtest/gtest.h>

#include <vector>

#include "controls/ColorPickerButton.h"
#include "controls/PlixControls.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/toolbar/TBXPopup.h"
#include "tests/platform/vcl/VclFixture.h"

namespace {

class ColorPickerButtonTest : public VclTest_ {};

TEST_F(ColorPickerButtonTest, TheSwatchIsTheOwnersTheArrowChoosesAColour) {
  auto* picker = new TColorPickerButton(Form.get());
  picker->SetParent(Form.get());
  picker->SetBounds(10, 10, 90, 22);
  ShowForm();
  Integer clicks = 0;
  std::vector<Integer> changes;
  picker->OnClick = [&](TObject*) { ++clicks; };
  picker->OnChange = [&](TObject*) { changes.push_back(picker->SelectedColor()); };
  // None at first: "Automatic".
  EXPECT_EQ(picker->SelectedColor(), static_cast<Integer>(clNone));
  EXPECT_EQ(picker->Caption(), u"Automatic");
  // Shown by its owner: no change event.
  picker->SetSelectedColor(0x336699);
  EXPECT_EQ(picker->Color(), static_cast<TColor>(0x336699));
  EXPECT_TRUE(picker->Caption().empty());
  EXPECT_TRUE(changes.empty());
  // The swatch: the owner's click.
  VclTest::Click(picker, 20, 10);
  EXPECT_EQ(clicks, 1);
  // The arrow: the cells, opened on the selected colour; a cell chosen.
  bool opened = false;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = dynamic_cast<TTBPopupWindow*>(F);
    ASSERT_NE(p, nullptr);
    opened = true;
    const TRect r = p->ItemRect(&picker->Palette());
    constexpr Integer s = TTBXColorPalette::CellSize;
    VclTest::Click(p, r.Left + 2 + 2 * s + s / 2, r.Top + 2 + 3 * s + s / 2);
  });
  VclTest::Click(picker, picker->Width() - 5, 10);
  EXPECT_TRUE(opened);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(changes, std::vector<Integer>{static_cast<Integer>(TTBXColorPalette::CellColor(2, 3))});
  EXPECT_EQ(picker->SelectedColor(), static_cast<Integer>(TTBXColorPalette::CellColor(2, 3)));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // Disabled: the arrow opens nothing.
  picker->SetEnabled(false);
  picker->DropDown();
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
