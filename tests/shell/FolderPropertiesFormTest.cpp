#include <gtest/gtest.h>

#include <memory>

#include "ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/FolderPropertiesForm.h"
#include "tests/support/SolidIcon.h"

namespace {

class TScriptedIconLibrary : public TIconLibrary {
public:
  bool ShowIconLibrary(TIcon& Icon) override {
    ++Shown;
    if (Color == 0) return false;
    LoadSolidIcon(Icon, 24, 24, Color);
    return true;
  }
  unsigned Color = 0;
  int Shown = 0;
};

class FolderPropertiesFormTest : public ShellTest {
protected:
  // A journal entry's dialog as the data module fills it.
  static TFolderProperties Journal() {
    TFolderProperties p;
    p.ItemName = u"Monday notes";
    p.CreatedBy = u"Ann";
    p.CreatedOn = u"01/06/2022 09:00";
    p.JournalDate = true;
    p.TransDate = EncodeDate(2022, 6, 1) + 0.375;
    p.ItemType = u"Journal Document";
    p.Comments = u"Kept for the record.";
    p.FlagTag = 3;
    p.FlagCaption = u"Urgent";
    p.UseCustomFont = true;
    p.FontName = u"Serif";
    p.FontColor = 0x0000C0;
    p.FontSize = 11;
    p.Bold = true;
    p.StrikeOut = true;
    p.DividerColor = 0x808080;
    p.DividerHeight = 2;
    p.BottomDivider = true;
    p.BackgroundColor = 0xF0E0D0;
    p.Background = fbHorizontalGradient;
    p.SubScopesEnabled = true;
    p.AllSubSameTypesCaption = u"This Journal Entry and Sub-Journal Entries under this Journal Entry";
    p.AllSubTypesCaption = u"This Journal Entry and all sub-items under this Journal Entry";
    p.OnlySelectedCaption = u"Only the selected 3 items";
    p.Scope = fpsAllSubSameTypes;
    p.ButtonImageIndex = 7;
    return p;
  }
};

TEST_F(FolderPropertiesFormTest, TheControlsShowTheValuesAndGiveThemBack) {
  TFolderPropertiesForm form(nullptr);
  EXPECT_EQ(UTF8Encode(form.Caption()), "Folder Item Properties");
  // The dialog's own defaults.
  EXPECT_TRUE(form.rbTrans->Checked());
  EXPECT_TRUE(form.rbOnlySelectedItems->Checked());
  EXPECT_TRUE(form.LuRadioButton3->Checked());
  EXPECT_EQ(UTF8Encode(form.spFontSize->Text()), "8");
  EXPECT_FALSE(form.edTransDate->Visible());

  TFolderProperties p = Journal();
  auto icon = std::make_shared<TIcon>();
  LoadSolidIcon(*icon, 16, 16, 0xFF2080C0);
  p.Icon = icon;
  p.UseCustomIcon = true;
  TFolderPropertiesWindow::Fill(form, p);
  form.LuCheckBox5Click(nullptr);
  EXPECT_EQ(UTF8Encode(form.LuEdit1->Text()), "Monday notes");
  EXPECT_EQ(UTF8Encode(form.Label3->Caption()), "Journal Date");
  EXPECT_FALSE(form.LuEdit3->Visible());
  EXPECT_TRUE(form.edTransDate->Visible());
  EXPECT_EQ(UTF8Encode(form.LuEdit4->Text()), "Journal Document");
  EXPECT_EQ(form.TBXSubmenuItem31->Tag(), 3);
  EXPECT_EQ(UTF8Encode(form.TBXSubmenuItem31->Caption()), "Urgent");
  EXPECT_TRUE(form.LuRadioButton4->Checked());
  ASSERT_NE(form.Icon(), nullptr);
  EXPECT_TRUE(form.rbHorz->Checked());
  EXPECT_TRUE(form.rbAllSubSameTypes->Checked());
  EXPECT_TRUE(form.rbAllSubTypes->Enabled());
  EXPECT_EQ(UTF8Encode(form.rbOnlySelectedItems->Caption()), "Only the selected 3 items");

  // The user's changes come back.
  form.LuEdit1->SetText(u"Tuesday notes");
  form.edTransDate->SetDateTime(EncodeDate(2022, 6, 7) + 0.375);
  form.spFontSize->SetText(u"2000");
  form.cbDivider->SetChecked(true);
  form.rbSolid->SetChecked(true);
  form.rbAllSubTypes->SetChecked(true);
  form.cbMakeAsDefault->SetChecked(true);
  form.LuRadioButton3->SetChecked(true);
  TFolderProperties back = Journal();
  TFolderPropertiesWindow::Read(form, back);
  EXPECT_EQ(UTF8Encode(back.ItemName), "Tuesday notes");
  EXPECT_DOUBLE_EQ(back.TransDate, EncodeDate(2022, 6, 7) + 0.375);
  EXPECT_EQ(UTF8Encode(back.CreatedBy), "Ann");
  EXPECT_EQ(UTF8Encode(back.Comments), "Kept for the record.");
  EXPECT_EQ(back.FlagTag, 3);
  EXPECT_EQ(UTF8Encode(back.FontName), "Serif");
  EXPECT_EQ(back.FontSize, 2000) << "the data module decides what a size out of range does";
  EXPECT_EQ(back.FontColor, 0x0000C0);
  EXPECT_TRUE(back.Bold && back.StrikeOut && !back.Italic && !back.Underline);
  EXPECT_TRUE(back.TopDivider && back.BottomDivider);
  EXPECT_EQ(back.DividerHeight, 2);
  EXPECT_EQ(back.DividerColor, 0x808080);
  EXPECT_EQ(back.Background, fbSolid);
  EXPECT_EQ(back.BackgroundColor, 0xF0E0D0);
  EXPECT_EQ(back.Scope, fpsAllSubTypes);
  EXPECT_TRUE(back.MakeAsDefault);
  EXPECT_FALSE(back.UseCustomIcon);
  EXPECT_EQ(back.ButtonImageIndex, 7);
}

TEST_F(FolderPropertiesFormTest, TheEnablingFollowsTheCheckBoxesAndTheBackground) {
  TFolderPropertiesForm form(nullptr);
  const struct {
    bool CustomFont, Top, Bottom;
    TRadioButton* TFolderPropertiesForm::*Background;
    bool FontControls, LineControls, BackgroundColor;
  } cases[] = {
      {false, false, false, &TFolderPropertiesForm::rbTrans, false, false, false},
      {true, false, false, &TFolderPropertiesForm::rbTrans, true, false, false},
      {false, true, false, &TFolderPropertiesForm::rbSolid, false, true, true},
      {true, false, true, &TFolderPropertiesForm::rbVert, true, true, true},
      {false, true, true, &TFolderPropertiesForm::rbHorz, false, true, true},
  };
  for (const auto& c : cases) {
    // Each control runs the handler itself.
    form.LuCheckBox5->SetChecked(c.CustomFont);
    form.cbDivider->SetChecked(c.Top);
    form.cbDividerBottom->SetChecked(c.Bottom);
    (form.*c.Background)->SetChecked(true);
    for (TControl* control : {static_cast<TControl*>(form.lstFonts), static_cast<TControl*>(form.spFontSize),
                              static_cast<TControl*>(form.ColorPickerButton1),
                              static_cast<TControl*>(form.LuCheckBox1), static_cast<TControl*>(form.LuCheckBox4)})
      EXPECT_EQ(control->Enabled(), c.FontControls);
    EXPECT_EQ(form.cpDividerColor->Enabled(), c.LineControls);
    EXPECT_EQ(form.spDividerHeight->Enabled(), c.LineControls);
    EXPECT_EQ(form.cpBackgroundColor->Enabled(), c.BackgroundColor);
  }
}

TEST_F(FolderPropertiesFormTest, ChoosingAnIconChecksTheCustomIcon) {
  TScriptedIconLibrary library;
  TFolderPropertiesForm form(nullptr);
  form.LuButton3Click(nullptr);
  EXPECT_EQ(library.Shown, 0) << "no library, nothing to choose from";
  form.IconLibrary = &library;
  form.LuButton3Click(nullptr);
  EXPECT_EQ(library.Shown, 1);
  EXPECT_TRUE(form.LuRadioButton3->Checked()) << "nothing chosen";
  EXPECT_EQ(form.Icon(), nullptr);
  library.Color = 0xFF00A000;
  form.LuButton3->Click();
  EXPECT_TRUE(form.LuRadioButton4->Checked());
  ASSERT_NE(form.Icon(), nullptr);
  EXPECT_EQ(form.Icon()->Width(), 24);
  TFolderProperties back;
  TFolderPropertiesWindow::Read(form, back);
  EXPECT_TRUE(back.UseCustomIcon);
  ASSERT_NE(back.Icon, nullptr);
  EXPECT_EQ(back.Icon->Height(), 24);
}

TEST_F(FolderPropertiesFormTest, SaveGivesTheValuesAndCancelKeepsThem) {
  TScriptedIconLibrary library;
  TFolderPropertiesWindow window;
  window.IconLibrary = &library;
  TFolderProperties p = Journal();
  p.JournalDate = false;
  p.PhraseFolder = true;
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* form = dynamic_cast<TFolderPropertiesForm*>(Form);
    ASSERT_NE(form, nullptr);
    // A phrase folder has no lines, background, scope or defaults to set.
    EXPECT_FALSE(form->cbDivider->Enabled());
    EXPECT_FALSE(form->rbSolid->Enabled());
    EXPECT_FALSE(form->ScopeBox->Enabled());
    EXPECT_FALSE(form->cbMakeAsDefault->Enabled());
    EXPECT_TRUE(form->lstFonts->Enabled()) << "the enabling handler ran";
    form->LuEdit2->SetText(u"Bea");
    form->SetModalResult(mrCancel);
  });
  EXPECT_FALSE(window.Execute(p));
  EXPECT_EQ(UTF8Encode(p.CreatedBy), "Ann");
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* form = dynamic_cast<TFolderPropertiesForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->IconLibrary != nullptr, true);
    form->LuEdit2->SetText(u"Bea");
    form->ButtonSave->Click();
  });
  EXPECT_TRUE(window.Execute(p));
  EXPECT_EQ(UTF8Encode(p.CreatedBy), "Bea");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(FolderPropertiesFormTest, Screenshot) {
  TFolderPropertiesForm form(nullptr);
  TFolderProperties p = Journal();
  auto icon = std::make_shared<TIcon>();
  LoadSolidIcon(*icon, 24, 24, 0xFF3070B0);
  p.Icon = icon;
  p.UseCustomIcon = true;
  TFolderPropertiesWindow::Fill(form, p);
  form.LuCheckBox5Click(nullptr);
  form.Show();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("FolderPropertiesForm.png")));
  form.Hide();
}

}  // namespace
