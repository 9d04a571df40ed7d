/*
 * Copies a tree header's sort and column state to and from named values of a settings store. Both
 * directions build the same names from the prefix and the column's index, so a change to a name or
 * to the numbering must be made for both. Loading tests each value on its own, so a partly filled
 * store restores just what it has.
 */
#include "controls/ColumnPlaces.h"

#include <string>

#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"

namespace {

// Prefix "Files" with ".ListViewColWid." and column 2 gives "Files.ListViewColWid.2". The index is
// the column's identity: inserting a column before others makes stored values apply to different
// columns.
AnsiString ColumnKey(const AnsiString& Prefix, const char* Name, Integer Column) {
  return Prefix + Name + std::to_string(Column);
}

}  // namespace

void LoadListColumns(TplixRegistry& Settings, TVirtualStringTree& Tree, const AnsiString& Prefix) {
  TVTHeader* header = Tree.Header();
  if (Settings.ValueExists(Prefix + ".Header.SortDirection"))
    header->SetSortDirection(Settings.ReadInteger(Prefix + ".Header.SortDirection") == 1 ? sdDescending : sdAscending);
  if (Settings.ValueExists(Prefix + ".Header.SortColumn")) {
    const Integer column = Settings.ReadInteger(Prefix + ".Header.SortColumn");
    // NoColumn is let through too, so a list saved without a sort column comes back unsorted.
    if (column >= NoColumn && column < header->Columns()->Count()) header->SetSortColumn(column);
  }
  for (Integer c = 0; c < header->Columns()->Count(); ++c) {
    TVirtualTreeColumn* column = header->Columns()->Items(c);
    const AnsiString width = ColumnKey(Prefix, ".ListViewColWid.", c);
    if (Settings.ValueExists(width)) column->SetWidth(Settings.ReadInteger(width));
    const AnsiString visible = ColumnKey(Prefix, ".ListViewColVis.", c);
    if (Settings.ValueExists(visible)) {
      // The options are changed in a copy and set back whole, so the column's other options
      // survive.
      TVTColumnOptions options = column->Options();
      if (Settings.ReadBool(visible))
        options.Include(coVisible);
      else
        options.Exclude(coVisible);
      column->SetOptions(options);
    }
  }
}

void SaveListColumns(TplixRegistry& Settings, TVirtualStringTree& Tree, const AnsiString& Prefix) {
  TVTHeader* header = Tree.Header();
  for (Integer c = 0; c < header->Columns()->Count(); ++c) {
    const TVirtualTreeColumn* column = header->Columns()->Items(c);
    Settings.WriteInteger(ColumnKey(Prefix, ".ListViewColWid.", c), column->Width());
    Settings.WriteInteger(ColumnKey(Prefix, ".ListViewColPos.", c), c);
    Settings.WriteBool(ColumnKey(Prefix, ".ListViewColVis.", c), column->IsVisible());
  }
  Settings.WriteInteger(Prefix + ".Header.SortColumn", header->SortColumn());
  Settings.WriteInteger(Prefix + ".Header.SortDirection", header->SortDirection() == sdDescending ? 1 : 0);
}
