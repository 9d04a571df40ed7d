/*
 * Puts one button on the fixture's form, shows the form so that the button gets its window handle,
 * and checks that a simulated click runs the handler exactly once.
 */
#include "VclFixture.h"

#include "platform/vcl/StdCtrls.h"

namespace {

using SmokeTest = VclTest_;

TEST_F(SmokeTest, AButtonOnAShownFormIsClicked) {
  auto* b = new TButton(Form.get());
  b->SetParent(Form.get());
  b->SetBounds(10, 10, 80, 25);
  b->SetCaption(u"&OK");
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  ShowForm();
  ASSERT_TRUE(b->HandleAllocated());
  VclTest::Click(b, 10, 10);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
