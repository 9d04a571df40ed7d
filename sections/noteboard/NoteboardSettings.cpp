// The noteboard window's settings: the section "Noteboard" of the settings
// file, read once as the window is made and written once as it closes; the
// grid commands of the "View" menu and the three "Set as default" commands,
// which change what is written there and mark nothing changed.
#include <algorithm>
#include <vector>

#include "controls/PlixSplitter.h"
#include "controls/ToolbarPlaces.h"
#include "controls/WindowPlaces.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/noteboard/uNoteboardForm.h"

namespace {

// Carries the window's state between the settings file and the live controls. LoadSettings and
// SaveSettings work on the same section and pass their open store to ReadDefaultStyles and
// WriteDefaultStyles for the connector and block defaults. The commands change values in memory,
// mainly fields of mm, and SaveSettings picks those up when it runs, so a click writes nothing to
// the file here. BuildSettingsCommands has to run before BuildGridMenu, which puts its actions
// into the menu, and BuildGridMenu before LoadSettings, which fills the spin edits made there.
constexpr const char* NoteboardSettingsSection = "Noteboard";

// The prefix MRUQuickSearch and 3 give MRUQuickSearch3. Loading and saving both build their
// numbered keys here, so the names stay alike.
AnsiString NoteboardKeyNumber(const char* Prefix, Integer N) { return AnsiString(Prefix) + IntToStr(N); }

// Colours of the defaults are stored as signed 32-bit numbers of their ARGB
// value.
Integer StoredColor32(TColor32 Value) { return static_cast<Integer>(Value); }

}  // namespace

void TNoteboardForm::LoadSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  // The toolbars are restored before the section is opened, with the section's name in their own
  // prefix, so they are handled even when the method returns early below.
  LoadToolbarPositions(s, AnsiString(NoteboardSettingsSection) + "\\Toolbar_",
                       {tbNavigator, tbQuickSearch, tbBlock, tbNoteboardControlBar, tbrveFontFormat, tbrveParagraph,
                        tvrveTableToolbar});
  dm->LoadToolbarLayout(this, "ToolbarOptions", dm->ImageListSectionsLarge, dm->ImageListSectionsMedium,
                        dm->ImageListSectionsSmall);
  // The false asks not to create the section. Where there is none yet, everything below keeps the
  // values the window was built with.
  if (!s.OpenKey(NoteboardSettingsSection, false)) return;
  // A missing key leaves the variable as it is, so the value already there serves as the default.
  // The other readers here and in ReadDefaultStyles keep the same rule.
  auto readInt = [&s](const AnsiString& Key, Integer& Value) {
    if (s.ValueExists(Key)) Value = s.ReadInteger(Key);
  };
  auto readBool = [&s](const AnsiString& Key, bool& Value) {
    if (s.ValueExists(Key)) Value = s.ReadBool(Key);
  };
  auto readVisible = [&s](const char* Key, TControl* Control) {
    if (Control != nullptr && s.ValueExists(Key)) Control->SetVisible(s.ReadBool(Key));
  };
  LoadWindowPlace(s, *this);
  readVisible("PanelSectionHeader.visible", PanelSectionHeader);
  readVisible("StatusBar.visible", tbStatusBar);
  if (s.ValueExists("TBXSubmenuItem31.tag")) TBXSubmenuItem31->SetTag(s.ReadInteger("TBXSubmenuItem31.tag"));
  {
    Integer tab = static_cast<Integer>(PanelRecordTabs->Tag());
    readInt("RecordTabs.index", tab);
    // A stored number outside 0 to 2, such as 5, falls back to the first tab. The Tag is then set
    // as well, because SaveSettings writes the Tag and not the index of the tab set.
    if (tab < 0 || tab > 2) tab = 0;
    PanelRecordTabs->SetTag(tab);
    // The tab shows its page through the tab set's change.
    RecordTabs->SetTabIndex(tab);
    RecordTabsChange(tab);
  }
  readBool("SnapToGrid", mm->SnapToGrid);
  readBool("ShowGrid", mm->ShowGrid);
  readBool("mm.CanMoveCells", mm->CanMoveCells);
  readBool("mm.CanSizeCells", mm->SizeHandleLeft);
  // One stored flag stands for all four handles: it is read into the left one and copied from
  // there to the others.
  mm->SizeHandleTop = mm->SizeHandleRight = mm->SizeHandleBottom = mm->SizeHandleLeft;
  readInt("GridSize", mm->GridSize);
  readInt("SnapSize", mm->SnapSize);
  readInt("GridLineTint", mm->GridLineTint);
  // While this flag is set, the change handlers of the spin edits return at once. Without it,
  // showing the loaded numbers could write them back to the board and redraw it for each edit.
  IsSyncingControls = true;
  speGridSize->SetValue(mm->GridSize);
  speSnapSize->SetValue(mm->SnapSize);
  speGridLineTint->SetValue(mm->GridLineTint);
  IsSyncingControls = false;
  // A collapsed pane keeps the stored size as the size it restores.
  auto pane = [&s](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Panel, bool Width) {
    // The collapsed state is set first, because it decides where the size goes. With shrunken true
    // and a width of 240, the pane stays closed and 240 becomes the size to restore; with false
    // the panel gets 240 at once. Without a stored size only the state changes.
    if (s.ValueExists(ShrunkKey)) Splitter->SetCollapsed(s.ReadBool(ShrunkKey));
    if (!s.ValueExists(SizeKey)) return;
    const Integer size = s.ReadInteger(SizeKey);
    if (Splitter->Collapsed())
      Splitter->SetRestoreSize(size);
    else if (Width)
      Panel->SetWidth(size);
    else
      Panel->SetHeight(size);
  };
  pane("SplitterNoteboard.shrunken", SplitterNoteboard, "PanelNoteboardNav.width", PanelNoteboardNav, true);
  pane("SplitterMinimap.shrunken", SplitterMinimap, "PanelMinimap.height", PanelMinimap, false);
  pane("SplitterCellsNav.shrunken", SplitterCellsNav, "PanelCellsNav.height", PanelCellsNav, false);
  // This width belongs to the defaults of mmfolder; ReadDefaultStyles fills those of mm, under
  // keys without the mmfolder prefix.
  readInt("mmfolder.DefaultCell_Width", mmfolder->DefaultBlock.Width);
  ReadDefaultStyles(s);
  TVTHeader* links = vstNoteboardLinks->Header();
  // A 1 means descending and other numbers ascending; SaveSettings writes 1 or 0.
  if (s.ValueExists("vstNoteboardLinks.Header.SortDirection"))
    links->SetSortDirection(s.ReadInteger("vstNoteboardLinks.Header.SortDirection") == 1 ? sdDescending
                                                                                          : sdAscending);
  if (s.ValueExists("vstNoteboardLinks.Header.SortColumn")) {
    const Integer column = s.ReadInteger("vstNoteboardLinks.Header.SortColumn");
    // The value -1 stands for no sort column and is let through. With 4 columns, 3 is the highest
    // index taken, and a stored 4 is ignored.
    if (column >= -1 && column < links->Columns()->Count()) links->SetSortColumn(column);
  }
  for (Integer c = 0; c < links->Columns()->Count(); ++c) {
    TVirtualTreeColumn* column = links->Columns()->Items(c);
    // Width and visibility are stored by column index, so a column inserted in between would take
    // over the stored values of the one it displaces.
    const AnsiString width = NoteboardKeyNumber("vstNoteboardLinks.ListViewColWid.", c);
    if (s.ValueExists(width)) column->SetWidth(s.ReadInteger(width));
    // The columns keep their designed order: the stored position is not
    // read back.
    const AnsiString shown = NoteboardKeyNumber("vstNoteboardLinks.ListViewColVis.", c);
    if (s.ValueExists(shown)) column->SetOptions(s.ReadBool(shown) ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
  }
  MRUQuickSearch->Clear();
  if (s.ValueExists("MRUQuickSearchs.Count"))
    for (Integer i = s.ReadInteger("MRUQuickSearchs.Count") - 1; i >= 0; --i) {
      // With a count of 3 the keys are read as 2, 1, 0, and entry 0 ends on top. A number without
      // a key is skipped, since SaveSettings counts empty entries but writes no text for them.
      const AnsiString key = NoteboardKeyNumber("MRUQuickSearch", i);
      if (!s.ValueExists(key)) continue;
      // Adding puts an entry on top: read from the oldest, the stored order
      // survives.
      const WideString text = Trim(UTF8Decode(s.ReadString(key)));
      if (!text.empty()) MRUQuickSearch->Add(text);
    }
  if (s.ValueExists("GridFieldsSearchTerm.text"))
    edQuickSearchTerm->SetText(UTF8Decode(s.ReadString("GridFieldsSearchTerm.text")));
  s.CloseKey();
}

// Needs S to have the settings section open already; it neither opens nor closes it. The values go
// straight into the defaults of mm through references, so there is nothing to apply afterwards.
void TNoteboardForm::ReadDefaultStyles(TplixRegistry& S) {
  auto readInt = [&S](const char* Key, Integer& Value) {
    if (S.ValueExists(Key)) Value = S.ReadInteger(Key);
  };
  auto readBool = [&S](const char* Key, bool& Value) {
    if (S.ValueExists(Key)) Value = S.ReadBool(Key);
  };
  // The number comes back as StoredColor32 wrote it: -16777216 turns into 0xFF000000, which is
  // opaque black in ARGB. The cast keeps all 32 bits.
  auto readColor = [&S](const char* Key, TColor32& Value) {
    if (S.ValueExists(Key)) Value = static_cast<TColor32>(S.ReadInteger(Key));
  };
  auto readText = [&S](const char* Key, WideString& Value) {
    if (S.ValueExists(Key)) Value = UTF8Decode(S.ReadString(Key));
  };
  // Font colours are TColor values, another type than the ARGB colours above, and so have a reader
  // of their own.
  auto readWinColor = [&S](const char* Key, TColor& Value) {
    if (S.ValueExists(Key)) Value = static_cast<TColor>(S.ReadInteger(Key));
  };
  TmmCellLink& c = mm->DefaultConnector;
  readColor("DefConnector_LineColor", c.LineColor);
  readInt("DefConnector_LineWidth", c.LineWidth);
  readInt("DefConnector_ConnectorType", c.ConnectorType);
  readInt("DefConnector_ToArrowHeadSize", c.ToArrowHeadSize);
  readInt("DefConnector_ToArrowHeadTailSize", c.ToArrowHeadTailSize);
  readInt("DefConnector_ToArrowHeadType", c.ToArrowHeadType);
  readInt("DefConnector_FromArrowHeadSize", c.FromArrowHeadSize);
  readInt("DefConnector_FromArrowHeadTailSize", c.FromArrowHeadTailSize);
  readInt("DefConnector_FromArrowHeadType", c.FromArrowHeadType);
  readBool("DefConnector_StaticFromPos", c.StaticFromPos);
  readBool("DefConnector_StaticToPos", c.StaticToPos);
  readColor("DefConnector_ToArrowColor", c.ToArrowColor);
  readColor("DefConnector_FromArrowColor", c.FromArrowColor);
  // The title pattern is written for the record; new blocks always take the
  // built-in one.
  TmmBlockDefaults& d = mm->DefaultBlock;
  readText("DefaultCell_TitleFontName", d.TitleFontName);
  readWinColor("DefaultCell_TitleFontColor", d.TitleFontColor);
  readInt("DefaultCell_TitleFontSize", d.TitleFontSize);
  readBool("DefaultCell_TitleVisible", d.TitleVisible);
  readBool("DefaultCell_TitleFontBold", d.TitleFontBold);
  readBool("DefaultCell_TitleFontItalic", d.TitleFontItalic);
  readBool("DefaultCell_TitleIconVisible", d.TitleIconVisible);
  readText("DefaultCell_EditorFontName", d.EditorFontName);
  readWinColor("DefaultCell_EditorFontColor", d.EditorFontColor);
  readInt("DefaultCell_EditorFontSize", d.EditorFontSize);
  readBool("DefaultCell_EditorFontBold", d.EditorFontBold);
  readBool("DefaultCell_EditorFontItalic", d.EditorFontItalic);
  readInt("DefaultCell_Width", d.Width);
  readInt("DefaultCell_Height", d.Height);
  readColor("DefaultCell_TitleBackground", d.TitleBackground);
  readColor("DefaultCell_BodyBackground", d.BodyBackground);
  readColor("DefaultCell_BorderColor", d.BorderColor);
  readInt("DefaultCell_BorderWidth", d.BorderWidth);
  readBool("DefaultCell_BorderVisible", d.BorderVisible);
  readBool("DefaultCell_ShadowVisible", d.ShadowVisible);
  readColor("DefaultCell_ShadowColor", d.ShadowColor);
  readInt("DefaultCell_ShadowOffsetX", d.ShadowOffsetX);
  readInt("DefaultCell_ShadowOffsetY", d.ShadowOffsetY);
  readInt("DefaultCell_ShadowBlur", d.ShadowBlur);
  readInt("DefaultCell_ShadowIntensity", d.ShadowIntensity);
}

// The toolbar positions and the tree state go first, then the section, and the toolbar layout
// last. A new key belongs between OpenKey and CloseKey, and LoadSettings has to read it under the
// same name.
void TNoteboardForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  SaveToolbarPositions(s, AnsiString(NoteboardSettingsSection) + "\\Toolbar_",
                       {tbNavigator, tbQuickSearch, tbBlock, tbNoteboardControlBar, tbrveFontFormat, tbrveParagraph,
                        tvrveTableToolbar});
  dm->SaveTreeExpandedState(u"NoteboardTreeExpandedNodes", vstNoteboardTree);
  // The layout goes through a store of its own over the same file: it is
  // written once this store has written the file, which would otherwise put
  // back the file as this store read it.
  const auto saveLayout = [&] {
    s.Close();
    dm->SaveToolbarLayout(this, "ToolbarOptions");
  };
  // Here the section is created when it is missing. If even that fails, the layout is still saved
  // before leaving.
  if (!s.OpenKey(NoteboardSettingsSection, true)) {
    saveLayout();
    return;
  }
  SaveWindowPlace(s, *this);
  // A panel that does not exist is written as not visible; LoadSettings tests for null as well
  // before it applies the value.
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader != nullptr && PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar != nullptr && tbStatusBar->Visible());
  s.WriteInteger("TBXSubmenuItem31.tag", static_cast<Integer>(TBXSubmenuItem31->Tag()));
  s.WriteInteger("RecordTabs.Index", static_cast<Integer>(PanelRecordTabs->Tag()));
  s.WriteBool("SnapToGrid", mm->SnapToGrid);
  s.WriteBool("ShowGrid", mm->ShowGrid);
  s.WriteBool("mm.CanMoveCells", mm->CanMoveCells);
  s.WriteBool("mm.CanSizeCells", mm->SizeHandleLeft);
  s.WriteInteger("GridSize", mm->GridSize);
  s.WriteInteger("SnapSize", mm->SnapSize);
  s.WriteInteger("GridLineTint", mm->GridLineTint);
  // A size is written only while its pane is shown: a collapsed one keeps
  // the size stored before.
  if (!SplitterNoteboard->Collapsed()) s.WriteInteger("PanelNoteboardNav.width", PanelNoteboardNav->Width());
  s.WriteBool("SplitterNoteboard.shrunken", SplitterNoteboard->Collapsed());
  if (!SplitterMinimap->Collapsed()) s.WriteInteger("PanelMinimap.height", PanelMinimap->Height());
  s.WriteBool("SplitterMinimap.shrunken", SplitterMinimap->Collapsed());
  if (!SplitterCellsNav->Collapsed()) s.WriteInteger("PanelCellsNav.height", PanelCellsNav->Height());
  s.WriteBool("SplitterCellsNav.shrunken", SplitterCellsNav->Collapsed());
  s.WriteInteger("mmfolder.DefaultCell_Width", mmfolder->DefaultBlock.Width);
  WriteDefaultStyles(s);
  TVTHeader* links = vstNoteboardLinks->Header();
  for (Integer c = 0; c < links->Columns()->Count(); ++c) {
    const TVirtualTreeColumn* column = links->Columns()->Items(c);
    s.WriteInteger(NoteboardKeyNumber("vstNoteboardLinks.ListViewColWid.", c), column->Width());
    // The position written is the column's own index, and LoadSettings leaves it unread.
    s.WriteInteger(NoteboardKeyNumber("vstNoteboardLinks.ListViewColPos.", c), c);
    s.WriteBool(NoteboardKeyNumber("vstNoteboardLinks.ListViewColVis.", c), column->IsVisible());
  }
  s.WriteInteger("vstNoteboardLinks.Header.SortColumn", links->SortColumn());
  s.WriteInteger("vstNoteboardLinks.Header.SortDirection", links->SortDirection() == sdDescending ? 1 : 0);
  const std::vector<WideString>& recent = MRUQuickSearch->Items();
  // The count covers empty entries too, so each number matches its place in the list. Keys are not
  // deleted here: when a list of 5 shrinks to 2, entries 2 to 4 may stay in the file, but loading
  // starts at the count less 1 and does not reach them.
  s.WriteInteger("MRUQuickSearchs.Count", static_cast<Integer>(recent.size()));
  for (std::size_t i = 0; i < recent.size(); ++i)
    if (!recent[i].empty())
      s.WriteString(NoteboardKeyNumber("MRUQuickSearch", static_cast<Integer>(i)), UTF8Encode(recent[i]));
  s.WriteString("GridFieldsSearchTerm.text", UTF8Encode(edQuickSearchTerm->Text()));
  s.CloseKey();
  saveLayout();
}

// The counterpart of ReadDefaultStyles: a new default needs a line in both, with the same key and
// the same kind of value. Like it, this method depends on the caller having the section open.
void TNoteboardForm::WriteDefaultStyles(TplixRegistry& S) {
  const TmmCellLink& c = mm->DefaultConnector;
  // The ARGB value is stored as a signed number: 0xFFFFFFFF, opaque white, becomes -1, which
  // readColor casts back.
  S.WriteInteger("DefConnector_LineColor", StoredColor32(c.LineColor));
  S.WriteInteger("DefConnector_LineWidth", c.LineWidth);
  S.WriteInteger("DefConnector_ConnectorType", c.ConnectorType);
  S.WriteInteger("DefConnector_ToArrowHeadSize", c.ToArrowHeadSize);
  S.WriteInteger("DefConnector_ToArrowHeadTailSize", c.ToArrowHeadTailSize);
  S.WriteInteger("DefConnector_ToArrowHeadType", c.ToArrowHeadType);
  S.WriteInteger("DefConnector_FromArrowHeadSize", c.FromArrowHeadSize);
  S.WriteInteger("DefConnector_FromArrowHeadTailSize", c.FromArrowHeadTailSize);
  S.WriteInteger("DefConnector_FromArrowHeadType", c.FromArrowHeadType);
  S.WriteBool("DefConnector_StaticFromPos", c.StaticFromPos);
  S.WriteBool("DefConnector_StaticToPos", c.StaticToPos);
  S.WriteInteger("DefConnector_ToArrowColor", StoredColor32(c.ToArrowColor));
  S.WriteInteger("DefConnector_FromArrowColor", StoredColor32(c.FromArrowColor));
  const TmmBlockDefaults& d = mm->DefaultBlock;
  S.WriteString("DefaultCell_TitleText", UTF8Encode(d.TitleTextPattern));
  S.WriteString("DefaultCell_TitleFontName", UTF8Encode(d.TitleFontName));
  S.WriteInteger("DefaultCell_TitleFontColor", static_cast<Integer>(d.TitleFontColor));
  S.WriteInteger("DefaultCell_TitleFontSize", d.TitleFontSize);
  S.WriteBool("DefaultCell_TitleVisible", d.TitleVisible);
  S.WriteBool("DefaultCell_TitleFontBold", d.TitleFontBold);
  S.WriteBool("DefaultCell_TitleFontItalic", d.TitleFontItalic);
  S.WriteBool("DefaultCell_TitleIconVisible", d.TitleIconVisible);
  S.WriteString("DefaultCell_EditorFontName", UTF8Encode(d.EditorFontName));
  S.WriteInteger("DefaultCell_EditorFontColor", static_cast<Integer>(d.EditorFontColor));
  S.WriteInteger("DefaultCell_EditorFontSize", d.EditorFontSize);
  S.WriteBool("DefaultCell_EditorFontBold", d.EditorFontBold);
  S.WriteBool("DefaultCell_EditorFontItalic", d.EditorFontItalic);
  S.WriteInteger("DefaultCell_Width", d.Width);
  S.WriteInteger("DefaultCell_Height", d.Height);
  S.WriteInteger("DefaultCell_TitleBackground", StoredColor32(d.TitleBackground));
  S.WriteInteger("DefaultCell_BodyBackground", StoredColor32(d.BodyBackground));
  S.WriteInteger("DefaultCell_BorderColor", StoredColor32(d.BorderColor));
  S.WriteInteger("DefaultCell_BorderWidth", d.BorderWidth);
  S.WriteBool("DefaultCell_BorderVisible", d.BorderVisible);
  S.WriteBool("DefaultCell_ShadowVisible", d.ShadowVisible);
  S.WriteInteger("DefaultCell_ShadowColor", StoredColor32(d.ShadowColor));
  S.WriteInteger("DefaultCell_ShadowOffsetX", d.ShadowOffsetX);
  S.WriteInteger("DefaultCell_ShadowOffsetY", d.ShadowOffsetY);
  S.WriteInteger("DefaultCell_ShadowBlur", d.ShadowBlur);
  S.WriteInteger("DefaultCell_ShadowIntensity", d.ShadowIntensity);
}

// ============================================================================
// the grid and default-style commands
// ============================================================================

void TNoteboardForm::BuildSettingsCommands() {
  // These two are called at each update of an action, so they follow the noteboard chosen at that
  // time. Without dm they give -1, and the commands that ask them are disabled.
  auto noteboardId = [] { return dm != nullptr ? dm->DatabaseState.CurrentNoteboardId : -1; };
  auto folderType = [] { return dm != nullptr ? dm->ChosenFolders[SectionNoteboard].FolderType : -1; };
  actShowGrid = NewAction(
      "actShowGrid", u"Show Grid",
      [this] {
        mm->ShowGrid = !mm->ShowGrid;
        mm->RefreshBoard();
      },
      [this, noteboardId](TAction& A) {
        A.SetEnabled(noteboardId() > 0);
        A.SetChecked(mm->ShowGrid);
      });
  actSnapToGrid = NewAction(
      "actSnapToGrid", u"Snap to Grid",
      [this] {
        mm->SnapToGrid = !mm->SnapToGrid;
        mm->RefreshBoard();
      },
      [this, noteboardId](TAction& A) {
        A.SetEnabled(noteboardId() > 0);
        A.SetChecked(mm->SnapToGrid);
      });
  actLockCellMove = NewAction(
      "actLockCellMove", u"Lock Note Block Move with Mouse", [this] { mm->CanMoveCells = !mm->CanMoveCells; },
      [this, noteboardId](TAction& A) {
        A.SetEnabled(noteboardId() > 0);
        // The command is named for the lock while the field says what is allowed, so the check
        // mark is the opposite of the field: CanMoveCells false shows as checked.
        A.SetChecked(!mm->CanMoveCells);
      });
  actLockBlockSizing = NewAction(
      "actLockBlockSizing", u"Lock Note Block Sizing with Mouse",
      [this] {
        mm->SizeHandleLeft = !mm->SizeHandleLeft;
        // The others are copied from the left handle rather than each switched, so all four agree
        // afterwards even if they differed before.
        mm->SizeHandleTop = mm->SizeHandleRight = mm->SizeHandleBottom = mm->SizeHandleLeft;
      },
      [this, noteboardId](TAction& A) {
        A.SetEnabled(noteboardId() > 0);
        A.SetChecked(!mm->SizeHandleLeft);
      });
  // For this command and the next, the execute method repeats the null test of the update handler,
  // so a call without a focused block or a current link changes nothing.
  actSetAsDefaultNoteBlockStyle =
      NewAction("actSetAsDefaultNoteBlockStyle", u"Set as Default Note Block Style",
                [this] { actSetAsDefaultNoteBlockStyleExecute(); },
                [this](TAction& A) { A.SetEnabled(mm->FocusedBlock != nullptr); });
  actSetConnectorAsDefault =
      NewAction("actSetConnectorAsDefault", u"Set Connector Line as Default", [this] { actSetConnectorAsDefaultExecute(); },
                [this](TAction& A) { A.SetEnabled(mm->CurrentLink != nullptr); });
  actSetAsDefaultNoteboardColor = NewAction(
      "actSetAsDefaultNoteboardColor", u"Set Current As Default Noteboard Color",
      [this] { actSetAsDefaultNoteboardColorExecute(); },
      [folderType, noteboardId](TAction& A) { A.SetEnabled(folderType() == 402 && noteboardId() >= 0); });

}

void TNoteboardForm::BuildGridMenu(TTBCustomItem* Parent) {
  TSpTBXSubmenuItem* grid = new TSpTBXSubmenuItem(this);
  grid->SetName("smNoteboardGridSettings");
  grid->SetCaption(u"Grid Settings");
  Parent->Add(grid);
  for (TAction* a : {actShowGrid, actSnapToGrid}) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(a);
    grid->Add(item);
  }
  // Builds one spin edit for one number of the board. Target names the field as a pointer to
  // member, so the same handler code serves GridSize, SnapSize and GridLineTint; the handler keeps
  // its own copy of it after this call ends.
  auto spin = [this, grid](const char* Name, const char16_t* Caption, double Min, double Max, double Value,
                           Integer TNoteboard::*Target) {
    auto* e = new TTBXSpinEditItem(this);
    e->SetName(Name);
    e->SetCaption(Caption);
    e->SetEditCaption(Caption);
    // Typed fractions reach the handler, which cuts them off.
    e->SetValueType(evtFloat);
    e->SetDecimal(1);
    e->SetMinValue(Min);
    e->SetMaxValue(Max);
    // Set before OnValueChange is attached, so the starting value does not run the handler.
    e->SetValue(Value);
    e->SetEditWidth(50);
    e->OnValueChange = [this, Target](TObject*, double V) {
      // Leaves the board alone while LoadSettings fills the edits, and when there is no board to
      // take the number. Otherwise an entry of 7.9 is kept as 7.
      if (IsSyncingControls || mm == nullptr) return;
      // The fraction is cut off.
      mm->*Target = static_cast<Integer>(V);
      mm->RefreshBoard();
    };
    grid->Add(e);
    return e;
  };
  // The board's values at its creation; the settings show theirs.
  grid->Add(new TSpTBXSeparatorItem(this));
  // The three numbers are the lowest, the highest and the starting value. The lower limits keep
  // what is entered here above 0.
  speGridSize = spin("speGridSize", u"Grid Size", 5, 100, 5, &TNoteboard::GridSize);
  speSnapSize = spin("speSnapSize", u"Snap Size", 2, 100, 5, &TNoteboard::SnapSize);
  grid->Add(new TSpTBXSeparatorItem(this));
  // The range ends at 255, so the starting 10 is about 4 percent of full opacity.
  speGridLineTint = spin("speGridLineTint", u"Line Opacity", 1, 255, 10, &TNoteboard::GridLineTint);
}

// Copies the look of the focused block value by value into mm->DefaultBlock, so later changes to
// the block leave the default alone until the command is used again. The title's look comes from
// the block's own font, the name and size of the editor font from the toolbar boxes.
// TitleTextPattern is not touched.
void TNoteboardForm::actSetAsDefaultNoteBlockStyleExecute() {
  const TmmObjectBase* b = mm->FocusedBlock;
  if (b == nullptr) return;
  TmmBlockDefaults& d = mm->DefaultBlock;
  d.TitleFontName = b->TitleFont->Name();
  d.TitleFontColor = b->TitleFont->Color();
  d.TitleFontSize = b->TitleFont->Size();
  d.TitleVisible = b->TitleVisible;
  d.TitleFontBold = b->TitleFont->Style().Contains(fsBold);
  d.TitleFontItalic = b->TitleFont->Style().Contains(fsItalic);
  d.TitleIconVisible = b->TitleIconVisible;
  d.EditorFontName = lstFonts->Text();
  // Colour, bold and italic of the editor font get fixed values, whatever the focused block shows.
  d.EditorFontColor = 0;
  Integer size = 0;
  // The size box holds text that may not be a whole number: 11 gives 11, while an empty box or
  // 10.5 gives 8.
  d.EditorFontSize = TryStrToInt(UTF8Encode(cmbFontSize->Text()), size) ? size : 8;
  d.EditorFontBold = d.EditorFontItalic = false;
  d.Width = b->Width;
  d.Height = b->Height;
  d.TitleBackground = b->TitleBackground;
  d.BodyBackground = b->BodyBackground;
  d.BorderColor = b->BorderColor;
  d.BorderWidth = b->BorderWidth;
  d.BorderVisible = b->BorderVisible;
  d.ShadowVisible = b->ShadowVisible;
  d.ShadowColor = b->ShadowColor;
  d.ShadowOffsetX = b->ShadowOffsetX;
  d.ShadowOffsetY = b->ShadowOffsetY;
  d.ShadowBlur = b->ShadowBlur;
  d.ShadowIntensity = b->ShadowIntensity;
}

// Copies named fields instead of the whole link, so the default takes over the lines, the arrow
// heads and the fixed ends, while its other fields stay as they were. A new style field has to be
// added here as well.
void TNoteboardForm::actSetConnectorAsDefaultExecute() {
  const TmmCellLink* l = mm->CurrentLink;
  if (l == nullptr) return;
  TmmCellLink& d = mm->DefaultConnector;
  d.LineColor = l->LineColor;
  d.LineWidth = l->LineWidth;
  d.ConnectorType = l->ConnectorType;
  d.ToArrowHeadSize = l->ToArrowHeadSize;
  d.ToArrowHeadTailSize = l->ToArrowHeadTailSize;
  d.ToArrowHeadType = l->ToArrowHeadType;
  d.FromArrowHeadSize = l->FromArrowHeadSize;
  d.FromArrowHeadTailSize = l->FromArrowHeadTailSize;
  d.FromArrowHeadType = l->FromArrowHeadType;
  // The two sides have no settings key: they last while the window does.
  d.StaticFromPos = l->StaticFromPos;
  d.iFromPos = l->iFromPos;
  d.StaticToPos = l->StaticToPos;
  d.iToPos = l->iToPos;
  d.ToArrowColor = l->ToArrowColor;
  d.FromArrowColor = l->FromArrowColor;
}

void TNoteboardForm::actSetAsDefaultNoteboardColorExecute() {
  if (dm == nullptr || dm->ChosenFolders[SectionNoteboard].FolderType != 402) return;
  // The colour goes to two places: the board in this window and, as a number, the settings held by
  // dm. SaveSettings does not write it to the section.
  mm->DefaultCanvasColor = mm->CanvasColor;
  dm->Settings.DefaultNoteboardBackgroundColor = static_cast<Integer>(mm->CanvasColor);
}
