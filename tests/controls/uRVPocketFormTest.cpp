// The hidden holder form of HTML conversions.
#include <gtest/gtest.h>

#include "controls/PlixControls.h"
#include "controls/PlixPackHooks.h"
#include "controls/PlixWrappers.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Graphics.h"
#include "controls/uRVPocketForm.h"
#include "platform/htmlview/HTMLViewer.h"
#include "platform/vcl/TestSupport.h"

namespace {

// Tells when its owner frees it.
class TFreeProbe : public TComponent {
public:
  // Keeps a reference to the caller's flag, which must therefore outlive the probe.
  TFreeProbe(TComponent* AOwner, bool& AFreed) : TComponent(AOwner), Freed(AFreed) {}
  ~TFreeProbe() override { Freed = true; }
  bool& Freed;
};

TEST(RVPocketForm, HiddenEditorAndViewerDefaults) {
  // Has no owner and is never deleted here: closing it below has to free it.
  auto* form = new TRVPocketForm(nullptr);
  RVPocketForm = form;
  EXPECT_EQ(form->Caption(), u"RVPocketForm");
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(form->ClientWidth(), 521);
  EXPECT_EQ(form->ClientHeight(), 238);
  EXPECT_FALSE(form->Visible());
  ASSERT_NE(form->prve, nullptr);
  EXPECT_FALSE(form->prve->Visible());
  // The editor uses the style object inside the form, so the styles checked below are the ones it
  // draws with.
  EXPECT_EQ(form->prve->Style(), &form->prvs);
  EXPECT_EQ(form->prve->LeftMargin() + form->prve->TopMargin() + form->prve->RightMargin() +
                form->prve->BottomMargin(),
            0);
  std::vector<WideString> texts, paras;
  for (const auto& t : form->prvs.TextStyles) texts.push_back(t.StyleName);
  for (const auto& p : form->prvs.ParaStyles) paras.push_back(p.StyleName);
  EXPECT_EQ(texts, (std::vector<WideString>{u"Normal text", u"Heading", u"Subheading", u"Keywords", u"Jump 1",
                                            u"Jump 2"}));
  EXPECT_EQ(paras, (std::vector<WideString>{u"Paragraph Style", u"Centered"}));
  EXPECT_EQ(form->prvs.ParaStyles[1].Alignment, rvaCenter);
  EXPECT_EQ(form->RtfReader.Mode, rvrmMixedUnicode);
  const TRVFOptions& o = form->prve->Document().RVFOptions;
  EXPECT_TRUE(o.Contains(rvfoSaveBinary) && o.Contains(rvfoIgnoreUnknownPicFmt) && o.Contains(rvfoLoadLayout));

  // Refers into the form, so it can't be used after the form is freed below.
  const THTMLViewer& v = *form->HtmlViewer;
  EXPECT_EQ(v.Parent(), form);
  EXPECT_EQ(v.Align(), alClient);
  EXPECT_EQ(v.DefBackground, 0xFFFFFF);
  EXPECT_EQ(v.HistoryMaxCount, 0);
  EXPECT_EQ(v.DefFontName, u"Tahoma");
  EXPECT_EQ(v.DefFontSize, 9);
  EXPECT_EQ(v.DefPreFontName, u"Courier New");
  EXPECT_FALSE(v.NoSelect);
  EXPECT_EQ(v.MarginWidth, 5);
  EXPECT_EQ(v.MarginHeight, 5);
  EXPECT_DOUBLE_EQ(v.PrintMarginLeft + v.PrintMarginRight + v.PrintMarginTop + v.PrintMarginBottom, 8.0);
  EXPECT_DOUBLE_EQ(v.PrintScale, 1.0);

  // Closing frees the form and clears the unit-wide reference.
  bool freed = false;
  // The form owns the probe and destroys it along with itself, which sets the flag. The form
  // itself can't be asked once it is gone.
  new TFreeProbe(form, freed);
  form->Close();
  // The reference is cleared within Close already, while the freeing is seen only after the posted
  // messages have run.
  EXPECT_EQ(RVPocketForm, nullptr);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(freed);
}

// The pages the program writes name the palette's colours.
TEST(RVPocketForm, ImporterKnowsThePalettesNames) {
  // Comes before the import, so that the palette's names are known when "GenHeaders" is looked up.
  InstallPlixPackHooks();
  TRVStyle style;
  TRichView view(nullptr);
  view.SetStyle(&style);
  TRvHtmlImporter rvhi(nullptr);
  rvhi.RichView = &view;
  rvhi.LoadHtml(u"<table width=\"95%\" bgcolor=\"GenHeaders\"><tr><td>x</td></tr></table>");
  // Fatal, because the next line goes through the item's table, which other kinds of item don't
  // have.
  ASSERT_EQ(view.Document().RVData.GetItemKind(0), rvkTable);
  // The palette's colour is first resolved to its actual RGB value, and the mask keeps the three
  // colour bytes, the form in which the table holds it.
  EXPECT_EQ(view.Document().RVData.GetItem(0).Table->Color, ColorToRGB(ThemeGenHeaders) & 0xFFFFFF);
}

}  // namespace
