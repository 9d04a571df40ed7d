// "Choose Flag Markers": ticks the flag markers whose tasks the calendar's
// task overlay shows. The choice lives in the data module's overlay filter.
#pragma once

#include <vector>

#include "controls/WinMagnetForm.h"

class TButton;
class TLabel;
class TListView;
class TPanel;

// Writes the ticked ids into Filter from its first entry, closed by -1; a
// full list grows by 100 entries so that the -1 always fits. On becomes
// whether any id was written.
void StoreFlagOverlayChoice(std::vector<Integer>& Filter, const std::vector<Integer>& Ticked, bool& On);

class TFlagMarkersChooserForm : public TWinMagnetForm {
  VX_CLASS(TFlagMarkersChooserForm, TWinMagnetForm)
  explicit TFlagMarkersChooserForm(TComponent* AOwner);

  TPanel* HdrHlpPanel = nullptr;
  TLabel* lbHelp = nullptr;
  TListView* vstFlags = nullptr;
  TButton* btnHelp = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  // The marker id of each row.
  std::vector<Integer> RowIds;

  void LoadFlags();
  // Nothing while FlagMarkers is not open; else stores the ticks and closes.
  void btnOKClick();
};
