/*
 * Checks the HTML helpers of vx_utils on fixed texts: tag stripping, numeric entities, plain text
 * and color strings. Longer lists run as table rows, so a new case is one more row. The tests
 * share no state.
 */
#include <gtest/gtest.h>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Strings.h"

namespace {

TEST(Html, StripTagsWritesBlanksAndNumericEntities) {
  // The literal with \x01 is split because a hex escape would take the following d as one more
  // digit.
  const struct {
    const char16_t* html;
    const char16_t* text;
  } cases[] = {
      {u"<p class=\"x\">Hello <b>world</b></p>", u"Hello world"},
      {u"a\tb\r\nc\x01" u"d", u"a b  c d"},
      {u"&#65;&#66;C", u"ABC"},
      {u"&#8364; &#x41; &#0; &#70000; &#;", u"\u20AC X X X X"},
      {u"&amp; &lt;", u"&amp; &lt;"},
      {u"x &#", u"x X"},
      // An entity without ";" at the end of the text is written and ends it.
      {u"pre &#66", u"pre B"},
      // At most 20 characters after the "&" belong to the entity.
      {u"&#0000000000000000065;", u"A"},
      {u"&#00000000000000000656;", u"A6;"},
      {u"> stray < open", u" stray "},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripHTMLTags(c.html), c.text) << UTF8Encode(c.html);
}

TEST(Html, NumericEntityValues) {
  EXPECT_EQ(DecodeNumericEntity(u""), u"&");
  EXPECT_EQ(DecodeNumericEntity(u"amp"), u"&");
  EXPECT_EQ(DecodeNumericEntity(u"#65"), u"A");
  EXPECT_EQ(DecodeNumericEntity(u"#65535"), u"\uFFFF");
  EXPECT_EQ(DecodeNumericEntity(u"#65536"), u"X");
  EXPECT_EQ(DecodeNumericEntity(u"#-5"), u"X");
  EXPECT_EQ(DecodeNumericEntity(u"#abc"), u"X");
}

TEST(Html, PlainTextDecodesNamedEntitiesOneAfterAnother) {
  EXPECT_EQ(HTMLToPlainText(u"  <i>Fish &amp; Chips</i> &lt;b&gt;&nbsp;x  "), u"Fish & Chips <b> x");
  // "&amp;" comes first, so "&amp;lt;" ends as "<".
  EXPECT_EQ(HTMLToPlainText(u"&amp;lt;"), u"<");
  EXPECT_EQ(HTMLToPlainText(u"&AMP;"), u"&AMP;");
  // Two blanks in a row become one line break, counted after tags and entities are turned into
  // text: "a   b" spends two blanks on the break and keeps the third.
  EXPECT_EQ(HTMLToPlainTextLines(u"<p>First</p>  <p>Second</p>&nbsp; Third "),
            u"First\r\nSecond\r\nThird");
  EXPECT_EQ(HTMLToPlainTextLines(u"a   b"), u"a\r\n b");
}

TEST(Html, ColorToHtmlWritesRedGreenBlue) {
  // Red sits in the lowest byte, so 0x00123456 is written back to front as 56, 34, 12.
  EXPECT_EQ(ColorToHTML(0x000000FF), "#FF0000");
  EXPECT_EQ(ColorToHTML(0x00FF0000), "#0000FF");
  EXPECT_EQ(ColorToHTML(0x00123456), "#563412");
  EXPECT_EQ(ColorToHTML(0), "#000000");
}

}  // namespace
