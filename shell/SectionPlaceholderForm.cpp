/*
 * Fills the shared frame with a single label and hides the View menu for section 14. The section
 * number ends the form's name, as in SectionPlaceholderForm7, which keeps placeholders of
 * different sections apart.
 */
#include "shell/SectionPlaceholderForm.h"

#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

TSectionPlaceholderForm::TSectionPlaceholderForm(TComponent* AOwner, Integer ASection) : TBaseSubForm(AOwner) {
  SetName(AnsiString("SectionPlaceholderForm") + IntToStr(ASection));
  Section = ASection;
  BodyText = new TLabel(this);
  BodyText->SetName("BodyText");
  BodyText->SetParent(PanelBodyBack);
  BodyText->SetBounds(24, 24, 400, 20);
  BodyText->SetCaption(u"This section is not built yet.");
  // The search window has no View menu.
  if (ASection == 14) smView->SetVisible(false);
}
