/*
 * Checks the clipboard wrapper in two steps: the numbering and MIME names of private formats, then
 * one clipboard taken through text, a bitmap with a private buffer beside it, files and empty. The
 * second test is a chain, so its steps depend on what the one before left behind.
 */
#include <gtest/gtest.h>

#include "VclFixture.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Graphics.h"

using ClipboardTest = VclTest_;

TEST_F(ClipboardTest, PrivateFormatsAreNumberedOncePerName) {
  const Word alpha = RegisterClipboardFormat("G32 Bitmap32 Alpha Channel");
  EXPECT_GE(alpha, 0xC000);
  EXPECT_EQ(RegisterClipboardFormat("G32 Bitmap32 Alpha Channel"), alpha);
  const Word other = RegisterClipboardFormat("Other Format 2");
  EXPECT_NE(other, alpha);
  // The MIME name drops spaces and digits: "Other Format 2" ends up as OtherFormat.
  EXPECT_EQ(ClipboardFormatMimeType(alpha), "application/x-vellumix-GBitmapAlphaChannel");
  EXPECT_EQ(ClipboardFormatMimeType(other), "application/x-vellumix-OtherFormat");
  EXPECT_EQ(RegisterClipboardFormat(""), 0);
  EXPECT_EQ(ClipboardFormatMimeType(CF_TEXT), "");
  EXPECT_THROW(Clipboard()->SetBuffer(0xBFFF, "x"), EConvertError);
}

TEST_F(ClipboardTest, EachKindReplacesTheContentAndAddBufferKeepsIt) {
  TClipboard* c = Clipboard();
  const Word alpha = RegisterClipboardFormat("G32 Bitmap32 Alpha Channel");
  c->SetAsText(u"Grüße");
  EXPECT_TRUE(c->HasFormat(CF_UNICODETEXT));
  EXPECT_EQ(c->AsText(), u"Grüße");
  EXPECT_FALSE(c->HasFormat(CF_BITMAP));

  // A bitmap with alpha, then the private bytes beside it.
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetAlphaFormat(afDefined);
  b.SetSize(3, 2);
  auto* row = reinterpret_cast<Cardinal*>(b.ScanLine(0));
  // Half alpha with a full red byte: scaling the colour by its alpha on the way would change this
  // pixel. For the fully transparent one only the alpha is compared later.
  row[0] = 0x80FF0000;
  row[1] = 0xFF00FF00;
  row[2] = 0x00000000;
  c->Assign(&b);
  EXPECT_FALSE(c->HasFormat(CF_TEXT));  // replaced
  ASSERT_TRUE(c->HasFormat(CF_BITMAP));
  // The length is given because the data holds zero bytes; without it the string would end after
  // the first byte.
  const std::string bytes("\x06\x00\x00\x00\x80\xFF\x00\xFF\xFF\xFF", 10);
  c->AddBuffer(alpha, bytes);
  EXPECT_TRUE(c->HasFormat(CF_BITMAP));  // kept
  EXPECT_TRUE(c->HasFormat(alpha));
  EXPECT_EQ(c->GetBuffer(alpha), bytes);
  TBitmap back;
  c->AssignTo(&back);
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  const auto* got = reinterpret_cast<const Cardinal*>(back.ScanLine(0));
  EXPECT_EQ(got[0], 0x80FF0000u);
  EXPECT_EQ(got[1], 0xFF00FF00u);
  EXPECT_EQ(got[2] >> 24, 0u);

  // Files replace it all.
  c->SetFiles({"/tmp/a b.txt", "/tmp/ü.png"});
  EXPECT_FALSE(c->HasFormat(alpha));
  EXPECT_TRUE(c->HasFormat(CF_HDROP));
  EXPECT_EQ(c->Files(), (std::vector<AnsiString>{"/tmp/a b.txt", "/tmp/ü.png"}));
  EXPECT_EQ(c->GetBuffer(alpha), "");
  EXPECT_THROW(c->AssignTo(&back), EConvertError);
  c->Clear();
  EXPECT_FALSE(c->HasFormat(CF_HDROP));
  EXPECT_TRUE(c->Files().empty());
  // Only pictures go in as pictures.
  TFont font;
  EXPECT_THROW(c->Assign(&font), EConvertError);
}
