/*
 * Moves the visibility, dock row and dock position of a list of toolbars to and from the settings
 * store, with one key opened and closed per toolbar in both directions.
 */
#include "controls/ToolbarPlaces.h"

#include "controls/plixRegistry.h"
#include "platform/toolbar/TBXToolbars.h"

void LoadToolbarPositions(TplixRegistry& Settings, const AnsiString& Prefix, const std::vector<TSpTBXToolbar*>& Bars) {
  for (TSpTBXToolbar* bar : Bars) {
    // A key that does not open skips this toolbar only; the rest of the list is still read.
    if (!Settings.OpenKey(Prefix + bar->Name(), false)) continue;
    if (Settings.ValueExists("Visible")) bar->SetVisible(Settings.ReadBool("Visible"));
    if (Settings.ValueExists("DockRow")) bar->SetDockRow(Settings.ReadInteger("DockRow"));
    if (Settings.ValueExists("DockPos")) bar->SetDockPos(Settings.ReadInteger("DockPos"));
    Settings.CloseKey();
  }
}

void SaveToolbarPositions(TplixRegistry& Settings, const AnsiString& Prefix, const std::vector<TSpTBXToolbar*>& Bars) {
  for (TSpTBXToolbar* bar : Bars) {
    if (!Settings.OpenKey(Prefix + bar->Name(), true)) continue;
    Settings.WriteBool("Visible", bar->Visible());
    Settings.WriteInteger("DockRow", bar->DockRow());
    Settings.WriteInteger("DockPos", bar->DockPos());
    Settings.CloseKey();
  }
}
