// The HTML view: the owner's pictures by their source text and requested
// size, links reported exactly as written, and what lies under a point.
#include <gtest/gtest.h>

#include <vector>

#include "VclFixture.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/HtmlView.h"

namespace {

class HtmlViewTest : public VclTest_ {};

struct TRequest {
  WideString Source;
  Integer Width;
  Integer Height;
};

TEST_F(HtmlViewTest, PicturesAndLinksReachTheOwnerAsWritten) {
  auto* view = new THtmlView(Form.get());
  view->SetParent(Form.get());
  view->SetBounds(0, 0, 380, 280);
  std::vector<TRequest> requests;
  view->OnImageRequired = [&](TObject*, const WideString& Source, Integer W, Integer H, TBitmap& Picture) {
    requests.push_back({Source, W, H});
    Picture.SetSize(40, 30);
    Picture.Canvas()->Brush()->SetColor(clRed);
    Picture.Canvas()->FillRect({0, 0, 40, 30});
    return true;
  };
  std::vector<WideString> clicked;
  view->OnLinkClick = [&](TObject*, const WideString& Link) { clicked.push_back(Link); };
  view->SetHtml(u"<html><body><a href=\"vxsys://opendb=/home/R&amp;D notes.vxm\">Open</a><br>"
                u"<img src=\"C:\\Pictures\\sun.png\" width=\"40\" height=\"30\" alt=\"The sun\"></body></html>");
  ShowForm();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Source, u"C:\\Pictures\\sun.png");
  EXPECT_EQ(requests[0].Width, 40);
  EXPECT_EQ(requests[0].Height, 30);
  EXPECT_NE(view->PlainText().find(u"Open"), WideString::npos);

  // The link under its text, and a click on it.
  Integer linkY = -1;
  for (Integer y = 0; y < 40 && linkY < 0; ++y)
    if (!view->LinkAt(10, y).empty()) linkY = y;
  ASSERT_GE(linkY, 0);
  EXPECT_EQ(view->LinkAt(10, linkY), u"vxsys://opendb=/home/R&D notes.vxm");
  VclTest::Click(view, 10, linkY);
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], u"vxsys://opendb=/home/R&D notes.vxm");

  // The picture under a point below the link, with its alternative text.
  WideString alt, source;
  for (Integer y = linkY; y < 120 && source.empty(); ++y) source = view->PictureAt(12, y, &alt);
  EXPECT_EQ(source, u"C:\\Pictures\\sun.png");
  EXPECT_EQ(alt, u"The sun");
  EXPECT_TRUE(view->LinkAt(300, 200).empty());

  // A new page asks for its pictures again.
  view->SetHtml(u"<img src=\"res://3\">");
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Source, u"res://3");
  EXPECT_EQ(requests[1].Width, 0);
}

}  // namespace
