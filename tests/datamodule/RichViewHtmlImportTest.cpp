// The data module's HTML import into a rich view.
#include <gtest/gtest.h>

#include "controls/PlixControls.h"
#include "controls/uRVPocketForm.h"
#include "datamodule/uDM.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"

namespace {

// Imports HTML into a real view twice, first as UTF-8 and then as 8-bit text, and reads back the
// text, the styles, the link tag, the colors and the margins. The import replaces the old content
// and works through a holder form, which must be gone when it returns.
TEST(ImportHTMLIntoRichView, ThemedHiddenPartsShownAndMargins) {
  Tdm dm{nullptr};
  TRVStyle style;
  TRichView view(nullptr);
  view.SetStyle(&style);
  view.AddNLW(u"old content", 0, 0);
  // Right single quotation marks become apostrophes; hidden parts show.
  dm.ImportHTMLIntoRichView(&view, "<p style=\"DISPLAY: NONE;\">It\xE2\x80\x99s hidden</p>"
                                   "<p>caf\xC3\xA9 <a href=\"vxsys://Go\">go</a></p>");
  ASSERT_EQ(view.RVData().GetPlainText(), u"It's hidden\r\ncaf\u00E9 go") << view.RVData().ItemCount();
  EXPECT_EQ(RVPocketForm, nullptr) << "the holder form is closed";
  VclTest::RunPostedMessages();
  const TFontInfo& f = style.TextStyles[static_cast<size_t>(view.RVData().GetItemStyle(0))];
  EXPECT_EQ(f.FontName, u"Tahoma");
  EXPECT_EQ(f.Size, 8);
  EXPECT_EQ(f.Color, ColorToRGB(ThemeWindowText));
  // Item 0 is the first paragraph, item 1 the text before the link and item 2 the link itself.
  const TFontInfo& link = style.TextStyles[static_cast<size_t>(view.RVData().GetItemStyle(2))];
  EXPECT_TRUE(link.Jump);
  EXPECT_EQ(link.Color, ColorToRGB(ThemeHyperlink) & 0xFFFFFF);
  EXPECT_EQ(view.RVData().GetItemTag(2), u"vxsys://Go");
  EXPECT_EQ(view.Document().Color, ColorToRGB(ThemeWindow) & 0xFFFFFF);
  EXPECT_EQ(view.LeftMargin(), 15);
  EXPECT_EQ(view.TopMargin(), 15);
  EXPECT_EQ(view.RightMargin(), 15);
  EXPECT_EQ(view.BottomMargin(), 15);

  // 8-bit pages are read in the system code page.
  dm.ImportHTMLIntoRichView(&view, "<p>caf\xE9 \x92quoted\x92</p>");
  EXPECT_EQ(view.RVData().GetPlainText(), u"caf\u00E9 'quoted'");
  VclTest::RunPostedMessages();

  // Nothing without a view or its style.
  TRichView bare(nullptr);
  bare.SetStyle(nullptr);
  dm.ImportHTMLIntoRichView(nullptr, "<p>x</p>");
  dm.ImportHTMLIntoRichView(&bare, "<p>x</p>");
  EXPECT_EQ(RVPocketForm, nullptr);
}

}  // namespace
