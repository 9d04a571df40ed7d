/*
 * Lists the flag markers with check boxes and passes the ticked ids to the data module as the
 * calendar overlay's task filter. LoadFlags fills the list view and RowIds side by side, so that
 * row i stands for RowIds[i]. btnOKClick collects the ids of the ticked rows and hands them to
 * StoreFlagOverlayChoice.
 */
#include "sections/calendar/uFlagMarkersChooserForm.h"

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

void StoreFlagOverlayChoice(std::vector<Integer>& Filter, const std::vector<Integer>& Ticked, bool& On) {
  size_t i = 0;
  const auto put = [&](Integer Id) {
    // With 3 entries and 4 ids, the fourth put finds i = 3, and the list grows to 103 entries
    // filled with -1.
    if (i >= Filter.size()) Filter.resize(Filter.size() + 100, -1);
    Filter[i++] = Id;
  };
  for (Integer id : Ticked) put(id);
  On = !Ticked.empty();
  // Entries behind the terminator keep their old values: {5, 7, 9, -1} with 2 ticked becomes {2,
  // -1, 9, -1}. A reader must stop at the first -1.
  put(-1);
}

TFlagMarkersChooserForm::TFlagMarkersChooserForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("FlagMarkersChooserForm");
  SetCaption(u"Choose Flag Markers");
  SetPosition(poScreenCenter);
  SetClientWidth(340);
  SetClientHeight(400);
  HdrHlpPanel = Place<TPanel>(this, this, 0, 0, 340, 44);
  HdrHlpPanel->SetName("HdrHlpPanel");
  HdrHlpPanel->SetCaption(u"");
  HdrHlpPanel->SetBevelOuter(bvNone);
  lbHelp = Place<TLabel>(HdrHlpPanel, this, 10, 6, 320, 34);
  lbHelp->SetWordWrap(true);
  lbHelp->SetCaption(u"Choose the flag markers you want by placing a checkmark next to the flag.");
  vstFlags = Place<TListView>(this, this, 8, 52, 324, 300);
  vstFlags->SetName("vstFlags");
  vstFlags->SetViewStyle(vsReport);
  vstFlags->SetCheckboxes(true);
  vstFlags->SetRowSelect(true);
  vstFlags->SetReadOnly(true);
  TListColumn* name = vstFlags->Columns()->Add();
  name->SetCaption(u"Name");
  name->SetWidth(300);
  if (dm != nullptr) vstFlags->SetSmallImages(dm->ImageListFlagMarkers);
  const auto button = [this](const char* Name, const char16_t* Caption, Integer Left) {
    auto* b = Place<TButton>(this, this, Left, 364, 96, 26);
    b->SetName(Name);
    b->SetCaption(Caption);
    return b;
  };
  btnHelp = button("btnHelp", u"&Help", 8);
  btnOK = button("btnOK", u"&OK", 132);
  btnCancel = button("btnCancel", u"&Cancel", 236);
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnOK->SetDefault(true);
  btnOK->OnClick = [this](TObject*) { btnOKClick(); };
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr && dm->LinkServices != nullptr) dm->LinkServices->ShowHelpTopic("Flag Markers");
  };
  Loaded();
  // The rows need the list view and its image list, so this comes after the controls are built.
  LoadFlags();
  if (dm != nullptr) dm->ApplyThemeToForm(this);
}

void TFlagMarkersChooserForm::LoadFlags() {
  HdrHlpPanel->SetColor(ShiftColor(ThemeWindow, -16));
  HdrHlpPanel->SetVisible(dm == nullptr || !dm->Settings.HideHelperPanels);
  vstFlags->Clear();
  // Cleared together with the list, or rows and ids would no longer match.
  RowIds.clear();
  if (dm == nullptr || !dm->Table("FlagMarkers").GetActive()) return;
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
  query.Open();
  for (; !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    TListItem* item = vstFlags->Items()->Add();
    item->SetCaption(query.GetWideString("Name"));
    item->SetImageIndex(dm->GetFlagImageIndex(id));
    // A row starts ticked when its id is found by the data module.
    item->SetChecked(dm->IndexOfCachedId(id) >= 0);
    // Added once per row, in row order; btnOKClick relies on that.
    RowIds.push_back(id);
  }
}

void TFlagMarkersChooserForm::btnOKClick() {
  if (dm == nullptr || !dm->Table("FlagMarkers").GetActive()) return;
  std::vector<Integer> ticked;
  // Bounded by both lists, so a row without an id is never read.
  for (Integer i = 0; i < vstFlags->Items()->Count() && i < static_cast<Integer>(RowIds.size()); ++i)
    if (vstFlags->Items()->Item(i)->Checked()) ticked.push_back(RowIds[static_cast<size_t>(i)]);
  StoreFlagOverlayChoice(dm->CalendarOverlayTaskFilter, ticked, dm->CalendarOverlayOn);
  SetModalResult(mrOk);
}
