// The noteboard window's commands on the suite's database: its settings
// section read back by Python's configparser, the grid and default-style
// commands, the block, connector and canvas commands, the property pages'
// controls, and a run through them across a reopen of the database.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "controls/ColorPickerButton.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/plixRegistry.h"
#include "controls/richactions/ListRVFrm.h"
#include "controls/richactions/RVActions.h"
#include "datamodule/AppFolders.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Dialogs.h"
#include "tests/sections/noteboard/NoteboardFormFixture.h"

namespace {

namespace fs = std::filesystem;
using nbform::N;
using nbform::NoteboardFormTest;
using VclTest::TColorDialogView;
using VclTest::TFileDialogView;
using VclTest::TFontDialogView;

// The lines Python printed for a script (given on its standard input).
std::vector<std::string> NoteboardPython(const std::string& Script) {
  // The process id in the name keeps two test processes running at once from overwriting each
  // other's script.
  const fs::path file = fs::temp_directory_path() / ("vx-noteboard-" + std::to_string(::getpid()) + ".py");
  // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
  // and closed before the interpreter opens it.
  std::ofstream(file) << Script;
  std::vector<std::string> lines;
  // The system's interpreter when there is one: a version manager's shim
  // costs more than the script.
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // The error output is merged into the lines, so a Python traceback turns up in the failed
  // comparison instead of being lost. The quotes around the path keep a blank in the temporary
  // folder's name from splitting it.
  FILE* pipe = popen((python + " '" + file.string() + "' 2>&1").c_str(), "r");
  // If the pipe cannot be opened the result stays empty, and the callers' comparisons fail on
  // that.
  if (pipe != nullptr) {
    char buffer[4096];
    std::string line;
    // fgets hands over at most 4095 characters at a time, so a longer line arrives in pieces. They
    // are gathered in line until a newline ends it.
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
      line += buffer;
      if (line.back() == '\n') {
        line.pop_back();
        lines.push_back(line);
        line.clear();
      }
    }
    // Output that ends without a newline still counts as a line.
    if (!line.empty()) lines.push_back(line);
    pclose(pipe);
  }
  // pclose has waited for the interpreter to end by now, so the script is no longer in use when it
  // is removed.
  fs::remove(file);
  return lines;
}

// The keys of the section "Noteboard", in the file's order, as
// "name=value".
std::vector<std::string> NoteboardSection(const std::string& File) {
  // RawConfigParser does no interpolation, which lets a value such as "Note Block %5.5d" through
  // as it is. With strict off a repeated key is accepted and its last value wins; optionxform =
  // str keeps the case of the names. A missing section raises an error, whose traceback is then
  // returned as the lines.
  return NoteboardPython("import configparser\n"
                         "c = configparser.RawConfigParser(strict=False)\n"
                         "c.optionxform = str\n"
                         "c.read(r'''" + File + "''', encoding='utf-8')\n"
                         "for k, v in c.items('Noteboard'):\n"
                         "    print(k + '=' + v)\n");
}

// Splits at the first '=', so "a=b=c" gives the key "a" with the value "b=c". A line without '='
// is skipped, and of two lines with the same key the later one wins.
std::map<std::string, std::string> AsMap(const std::vector<std::string>& Lines) {
  std::map<std::string, std::string> values;
  for (const std::string& l : Lines) {
    const auto eq = l.find('=');
    if (eq != std::string::npos) values[l.substr(0, eq)] = l.substr(eq + 1);
  }
  return values;
}

// Keeps order and repeats, unlike AsMap. For a line without '=' find returns npos and substr takes
// the whole line, so a traceback line shows up among the keys and fails the comparison.
std::vector<std::string> KeysOf(const std::vector<std::string>& Lines) {
  std::vector<std::string> keys;
  for (const std::string& l : Lines) keys.push_back(l.substr(0, l.find('=')));
  return keys;
}

// A 16 by 16 icon of one colour.
void NoteboardIcon(TIcon& Icon, Cardinal Argb) {
  // The icon file is put together in memory, with its numbers low byte first: u16(0x0102) appends
  // 02 then 01, and u32 sends its low half through u16 before its high half.
  std::string f;
  auto u16 = [&](Cardinal v) {
    f.push_back(static_cast<char>(v & 0xFF));
    f.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](Cardinal v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // For 16 by 16 at four bytes a pixel this is 1024 bytes of colour. The one-bit mask needs two
  // bytes a row, padded to four, so 64 bytes.
  const Cardinal pixels = 16 * 16 * 4, mask = 4 * 16;
  // The file header: a reserved zero, type 1 for an icon, one image.
  u16(0), u16(1), u16(1);
  // Width, height, palette size and a reserved byte. The length is given because the literal holds
  // zero bytes, at which the string would otherwise end.
  f += std::string("\x10\x10\0\0", 4);
  // The rest of the directory entry: one plane, 32 bits, 40 + 1024 + 64 = 1128 bytes of image,
  // starting at offset 22, which is the 6 bytes of header plus the 16 of this entry. Changing the
  // parts before the image means changing this offset too.
  u16(1), u16(32), u32(40 + pixels + mask), u32(22);
  // The bitmap header, 40 bytes long. Its height is 32, not 16, because an icon counts the colour
  // rows and the mask rows together.
  u32(40), u32(16), u32(32), u16(1), u16(32), u32(0), u32(pixels), u32(0), u32(0), u32(0), u32(0);
  // Low byte first, the value 0xAARRGGBB lands as blue, green, red, alpha, the order the format
  // wants. Rows are stored bottom up, which does not show with a single colour.
  for (Integer i = 0; i < 256; ++i) u32(Argb);
  // A mask of zero bits leaves every pixel to the colour data.
  f.append(mask, '\0');
  TMemoryStream s;
  s.WriteBuffer(f.data(), static_cast<Int64>(f.size()));
  // Writing left the position at the end, and loading reads from the current position, so it goes
  // back to the start.
  s.SetPosition(0);
  Icon.LoadFromStream(s);
}

// Chooses the icon it holds, or nothing.
class TNoteboardIcons : public TIconLibrary {
public:
  // Filled by the test before the library is put to use.
  TIcon Icon;
  // Counts each request, a refused one too.
  Integer Asked = 0;
  // False plays the user who closes the library without choosing.
  bool Chooses = true;
  // On a refusal Chosen is left untouched and the result is false; otherwise Chosen receives the
  // held icon through Assign.
  bool ShowIconLibrary(TIcon& Chosen) override {
    ++Asked;
    if (!Chooses) return false;
    Chosen.Assign(&Icon);
    return true;
  }
};

// The suite's database with a shown board and a settings file put back as
// it was after each test.
class NoteboardCommandsTest : public NoteboardFormTest {
protected:
  // The base goes first because dm is needed for the file's name. The settings file is kept byte
  // for byte, and the two settings that tests change in the data module are remembered beside it.
  void SetUp() override {
    NoteboardFormTest::SetUp();
    SettingsFile = dm->Folders().SettingsFileName();
    if (fs::exists(SettingsFile)) {
      std::ifstream in(SettingsFile, std::ios::binary);
      std::stringstream all;
      all << in.rdbuf();
      SavedSettings = all.str();
      // Tells an empty file from no file at all; the text alone could not, and TearDown has to
      // choose between writing back and removing.
      HadSettings = true;
    }
    ConfirmDelete = dm->Settings.ConfirmDeleteItem;
    CanvasDefault = dm->Settings.DefaultNoteboardBackgroundColor;
  }
  // The base's own tear-down runs first, so whatever it still writes to the settings file is
  // replaced by the saved bytes. The settings in dm are put back afterwards, since dm is shared
  // with the tests that follow.
  void TearDown() override {
    NoteboardFormTest::TearDown();
    if (HadSettings)
      std::ofstream(SettingsFile, std::ios::binary) << SavedSettings;
    else
      fs::remove(SettingsFile);
    dm->Settings.ConfirmDeleteItem = ConfirmDelete;
    dm->Settings.DefaultNoteboardBackgroundColor = CanvasDefault;
    // A test points this at an object of its own on the stack, which is gone by now; left in place
    // the pointer would dangle.
    dm->IconLibrary = nullptr;
  }

  // Opens the window, then makes a new noteboard and shows it. The reference is to the fixture's
  // form, so it must not be used after CloseForm.
  TNoteboardForm& Board(const WideString& Name) {
    TNoteboardForm& form = ShownForm();
    ShowNewBoard(Name);
    return form;
  }
  // Only these blocks selected, the first focused.
  void Select(std::initializer_list<TmmObjectBase*> Blocks) {
    TNoteboard& mm = *Form->mm;
    // Clearing everything first makes the outcome independent of what was selected before.
    mm.SelectAll(false);
    for (TmmObjectBase* b : Blocks) mm.SetBlockSelected(b, true);
    // An empty list leaves no block focused. The order matters to callers: Select({f, s1, s2})
    // makes f the focused block, to which the commands on a single block apply.
    mm.FocusedBlock = Blocks.size() > 0 ? *Blocks.begin() : nullptr;
    // Counted last, when the selection is final, so that SelectedCount and the commands' enabled
    // states agree with it.
    mm.CountSelected();
  }
  // Counts what the database holds, not what the board shows. The two differ until a save: a
  // linked block has no row yet, and a deleted one still has its row.
  Integer Rows(Integer Board) {
    return Number(u"SELECT COUNT(*) AS N FROM MindMapRecs WHERE MindMapId = " + N(Board) + u";");
  }
  // The states are worked out in UpdateActions, so without that call this would report the state
  // from before the last change.
  bool Enabled(TAction* A) {
    Form->UpdateActions();
    return A->Enabled();
  }
  // As the menu runs it: with its state brought up to date first.
  void Run(TAction* A) {
    Form->UpdateActions();
    // An ASSERT in a helper leaves the helper alone, not the test. A disabled command is therefore
    // reported and not run, and the test goes on to its own checks.
    ASSERT_TRUE(A->Enabled()) << UTF8Encode(A->Caption());
    A->Execute();
  }

  AnsiString SettingsFile;
  // Meaningful when HadSettings is true.
  std::string SavedSettings;
  bool HadSettings = false;
  bool ConfirmDelete = true;
  Integer CanvasDefault = 0;
};

// Three passes over the same file: the defaults written by a first close, values edited into the
// file and read by a second window, then what that window writes when it closes in turn.
TEST_F(NoteboardCommandsTest, TheSettingsSectionIsWrittenAtCloseAndReadBack) {
  // With no file there are no stored values, so the first close writes the defaults.
  fs::remove(SettingsFile);
  // Docked, without a border: no window bounds.
  ShownForm();
  // The section is written as the window closes, so the file can be read from here on.
  CloseForm();
  const std::vector<std::string> written = NoteboardSection(SettingsFile);
  // The full list in the file's order: a key added, dropped or moved in the section has to be
  // changed here too. No single search is listed, as the list is empty and its count alone is
  // written.
  const std::vector<std::string> expected = {
      "PanelSectionHeader.visible", "StatusBar.visible", "TBXSubmenuItem31.tag", "RecordTabs.Index", "SnapToGrid",
      "ShowGrid", "mm.CanMoveCells", "mm.CanSizeCells", "GridSize", "SnapSize", "GridLineTint",
      "PanelNoteboardNav.width", "SplitterNoteboard.shrunken", "PanelMinimap.height", "SplitterMinimap.shrunken",
      "PanelCellsNav.height", "SplitterCellsNav.shrunken", "mmfolder.DefaultCell_Width", "DefConnector_LineColor",
      "DefConnector_LineWidth", "DefConnector_ConnectorType", "DefConnector_ToArrowHeadSize",
      "DefConnector_ToArrowHeadTailSize", "DefConnector_ToArrowHeadType", "DefConnector_FromArrowHeadSize",
      "DefConnector_FromArrowHeadTailSize", "DefConnector_FromArrowHeadType", "DefConnector_StaticFromPos",
      "DefConnector_StaticToPos", "DefConnector_ToArrowColor", "DefConnector_FromArrowColor", "DefaultCell_TitleText",
      "DefaultCell_TitleFontName", "DefaultCell_TitleFontColor", "DefaultCell_TitleFontSize",
      "DefaultCell_TitleVisible", "DefaultCell_TitleFontBold", "DefaultCell_TitleFontItalic",
      "DefaultCell_TitleIconVisible", "DefaultCell_EditorFontName", "DefaultCell_EditorFontColor",
      "DefaultCell_EditorFontSize", "DefaultCell_EditorFontBold", "DefaultCell_EditorFontItalic", "DefaultCell_Width",
      "DefaultCell_Height", "DefaultCell_TitleBackground", "DefaultCell_BodyBackground", "DefaultCell_BorderColor",
      "DefaultCell_BorderWidth", "DefaultCell_BorderVisible", "DefaultCell_ShadowVisible", "DefaultCell_ShadowColor",
      "DefaultCell_ShadowOffsetX", "DefaultCell_ShadowOffsetY", "DefaultCell_ShadowBlur",
      "DefaultCell_ShadowIntensity", "vstNoteboardLinks.ListViewColWid.0", "vstNoteboardLinks.ListViewColPos.0",
      "vstNoteboardLinks.ListViewColVis.0", "vstNoteboardLinks.ListViewColWid.1",
      "vstNoteboardLinks.ListViewColPos.1", "vstNoteboardLinks.ListViewColVis.1",
      "vstNoteboardLinks.ListViewColWid.2", "vstNoteboardLinks.ListViewColPos.2",
      "vstNoteboardLinks.ListViewColVis.2", "vstNoteboardLinks.Header.SortColumn",
      "vstNoteboardLinks.Header.SortDirection", "MRUQuickSearchs.Count", "GridFieldsSearchTerm.text"};
  EXPECT_EQ(KeysOf(written), expected);
  {
    // The toolbars' layout, written through a store of its own, survives
    // the section's store.
    TplixRegistry s(SettingsFile);
    EXPECT_TRUE(s.KeyExists("NoteboardForm\\ToolbarOptions"));
  }
  // Colours are stored as signed decimals of their 32 bits: -16776961 is 0xFF0000FF, -256 is
  // 0xFFFFFF00 and -8421505 is 0xFF7F7F7F.
  std::map<std::string, std::string> values = AsMap(written);
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"DefConnector_LineColor", "-16776961"}, {"DefaultCell_TitleBackground", "-256"},
      {"DefaultCell_BodyBackground", "-1"},    {"DefaultCell_BorderColor", "-16777216"},
      {"DefaultCell_ShadowColor", "-8421505"}, {"DefConnector_ConnectorType", "5"},
      {"DefaultCell_TitleText", "Note Block %5.5d"}, {"GridSize", "5"}, {"GridLineTint", "10"},
      {"mm.CanSizeCells", "1"}, {"RecordTabs.Index", "0"}, {"DefaultCell_Height", "75"}};
  // A key missing from the map reads as an empty text here, so it fails under its own name.
  for (const auto& [key, value] : defaults) EXPECT_EQ(values[key], value) << key;

  // Values of the file's own, as another run left them.
  {
    // The store lives in a block of its own and is closed at the end, so the values are in the
    // file before it is rewritten below and before the window reads it.
    TplixRegistry s(SettingsFile);
    ASSERT_TRUE(s.OpenKey("Noteboard", true));
    s.WriteBool("mm.CanSizeCells", false);
    s.WriteBool("SplitterNoteboard.shrunken", true);
    s.WriteInteger("PanelNoteboardNav.width", 333);
    // Three searches are announced, one of them blank and one with blanks around it. The window
    // should drop the blank one and trim the other, leaving two.
    s.WriteInteger("MRUQuickSearchs.Count", 3);
    s.WriteString("MRUQuickSearch0", "newest");
    s.WriteString("MRUQuickSearch1", "   ");
    s.WriteString("MRUQuickSearch2", "  oldest ");
    s.WriteString("GridFieldsSearchTerm.text", "milk");
    // Spelt with a small i, while the window itself writes "RecordTabs.Index"; the second tab is
    // expected to come up all the same.
    s.WriteInteger("RecordTabs.index", 1);
    s.WriteInteger("DefConnector_ToArrowHeadSize", 17);
    s.WriteBool("DefaultCell_TitleFontItalic", true);
    s.WriteBool("DefaultCell_TitleFontBold", false);
    // A title pattern unlike the default, to show below that the window does not take it from the
    // file.
    s.WriteString("DefaultCell_TitleText", "Card %d");
    s.WriteInteger("SnapSize", 7);
    s.CloseKey();
    s.Close();
  }
  // A key that is missing keeps the board's value.
  {
    // Copies the file without the line that begins with "GridSize=". The prefix test includes the
    // '=', so a longer name starting the same way would stay.
    std::ifstream in(SettingsFile);
    std::stringstream out;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("GridSize=", 0) != 0) out << line << "\n";
    // Closed before the same file is opened for writing, which empties it.
    in.close();
    std::ofstream(SettingsFile) << out.str();
  }
  {
    TNoteboardForm& form = ShownForm();
    TNoteboard& mm = *form.mm;
    // mm.CanSizeCells was stored as false, and on the board that means all four size handles are
    // off.
    EXPECT_FALSE(mm.SizeHandleLeft || mm.SizeHandleTop || mm.SizeHandleRight || mm.SizeHandleBottom);
    EXPECT_TRUE(form.SplitterNoteboard->Collapsed());
    // The pane is collapsed, so its saved width is not its present width but the one the splitter
    // will restore.
    EXPECT_EQ(form.SplitterNoteboard->RestoreSize(), 333);
    // Opened again, the pane takes its saved width.
    form.SplitterNoteboard->SetCollapsed(false);
    EXPECT_EQ(form.PanelNoteboardNav->Width(), 333);
    // Collapsed again, so that the coming close has to store the state of a collapsed pane.
    form.SplitterNoteboard->SetCollapsed(true);
    EXPECT_EQ(form.MRUQuickSearch->Items(), (std::vector<WideString>{u"newest", u"oldest"}));
    EXPECT_EQ(form.edQuickSearchTerm->Text(), u"milk");
    // The stored index 1 decides both the tag and which of the two pages is visible.
    EXPECT_EQ(form.PanelRecordTabs->Tag(), 1);
    EXPECT_TRUE(form.PanelTab2->Visible());
    EXPECT_FALSE(form.PanelTab1->Visible());
    EXPECT_EQ(mm.DefaultConnector.ToArrowHeadSize, 17);
    EXPECT_TRUE(mm.DefaultBlock.TitleFontItalic);
    EXPECT_FALSE(mm.DefaultBlock.TitleFontBold);
    // The stored "Card %d" is ignored and the board keeps its own pattern, which the next close
    // writes back to the file.
    EXPECT_EQ(mm.DefaultBlock.TitleTextPattern, u"Note Block %5.5d");
    // The key was cut from the file, so this is the board's own value, whereas SnapSize just below
    // comes from the file as 7.
    EXPECT_EQ(mm.GridSize, 5);
    EXPECT_EQ(mm.SnapSize, 7);
    // The spin has to show the loaded value too, not just the board hold it.
    EXPECT_EQ(form.speSnapSize->Value(), 7);
    // Opened as from the desktop, with a border, and closed.
    form.SetBorderStyle(bsSizeable);
    // Numbers unlike a likely default, looked for again in the file as Left 40 and Width 900.
    form.SetBounds(40, 30, 900, 600);
    CloseForm();
  }
  // Read afresh, since the map still held the first close's values.
  values = AsMap(NoteboardSection(SettingsFile));
  EXPECT_EQ(values["MRUQuickSearchs.Count"], "2");
  EXPECT_EQ(values["MRUQuickSearch0"], "newest");
  EXPECT_EQ(values["MRUQuickSearch1"], "oldest");
  EXPECT_EQ(values["DefConnector_ToArrowHeadSize"], "17");
  EXPECT_EQ(values["DefaultCell_TitleFontItalic"], "1");
  EXPECT_EQ(values["DefaultCell_TitleFontBold"], "0");
  EXPECT_EQ(values["DefaultCell_TitleText"], "Note Block %5.5d");
  // Collapsed: the width stored before stays.
  EXPECT_EQ(values["SplitterNoteboard.shrunken"], "1");
  EXPECT_EQ(values["PanelNoteboardNav.width"], "333");
  // With a border the window's bounds belong to the section; in the docked run above these keys
  // were absent.
  EXPECT_EQ(values["Maximized"], "0");
  EXPECT_EQ(values["Left"], "40");
  EXPECT_EQ(values["Width"], "900");
  EXPECT_EQ(values["GridFieldsSearchTerm.text"], "milk");
}

// Grid, snapping, locks and spins are settings of the window and not of the board's content, so
// none of them may leave the board waiting for a save.
TEST_F(NoteboardCommandsTest, TheGridSettingsMarkNothingChanged) {
  TNoteboardForm& form = ShownForm();
  // The submenu is found by its caption among the View menu's items. If it is missing, or is of
  // another type, grid stays null and the assertion stops the test before it is used.
  TSpTBXSubmenuItem* grid = nullptr;
  for (Integer i = 0; i < form.smView->Count(); ++i)
    if (form.smView->Items(i)->Caption() == u"Grid Settings") grid = dynamic_cast<TSpTBXSubmenuItem*>(form.smView->Items(i));
  ASSERT_NE(grid, nullptr);
  std::vector<WideString> captions;
  for (Integer i = 0; i < grid->Count(); ++i) captions.push_back(grid->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<WideString>{u"Show Grid", u"Snap to Grid", u"", u"Grid Size", u"Snap Size", u"",
                                               u"Line Opacity"}));
  // No noteboard shown: the four are off.
  for (TAction* a : {form.actShowGrid, form.actSnapToGrid, form.actLockCellMove, form.actLockBlockSizing})
    EXPECT_FALSE(Enabled(a)) << UTF8Encode(a->Caption());
  ShowNewBoard(u"Grid");
  TNoteboard& mm = *form.mm;
  for (TAction* a : {form.actShowGrid, form.actSnapToGrid, form.actLockCellMove, form.actLockBlockSizing})
    EXPECT_TRUE(Enabled(a)) << UTF8Encode(a->Caption());
  // Cleared once here and checked at the end, so one command in between that marks the board is
  // enough to fail the test.
  form.IsModified = mm.Modified = false;
  form.actShowGrid->Execute();
  form.actSnapToGrid->Execute();
  EXPECT_TRUE(mm.ShowGrid && mm.SnapToGrid);
  EXPECT_TRUE(Enabled(form.actShowGrid) && form.actShowGrid->Checked());
  // The command reads as a lock: it is checked when CanMoveCells is false, the reverse of the
  // field.
  form.actLockCellMove->Execute();
  EXPECT_FALSE(mm.CanMoveCells);
  EXPECT_TRUE(Enabled(form.actLockCellMove) && form.actLockCellMove->Checked());
  // Run twice, off and on again, with all four handles moving together each time.
  form.actLockBlockSizing->Execute();
  EXPECT_FALSE(mm.SizeHandleLeft || mm.SizeHandleTop || mm.SizeHandleRight || mm.SizeHandleBottom);
  form.actLockBlockSizing->Execute();
  EXPECT_TRUE(mm.SizeHandleLeft && mm.SizeHandleTop && mm.SizeHandleRight && mm.SizeHandleBottom);
  // The spins: their ranges, fractions cut.
  struct TSpinCase {
    // One row sets one spin; Field points to the member of the board that should receive the
    // value, so a single loop serves three different fields.
    TTBXSpinEditItem* Spin;
    double Value;
    Integer TNoteboard::*Field;
    Integer Expected;
  };
  // The rows show cutting and limiting: 50.7 becomes 50 and 9.9 becomes 9, without rounding up; 3
  // is lifted to 5 and 140 lowered to 100 for the grid, 1 is lifted to 2 for snapping, and the
  // tint is held between 1 and 255.
  for (const TSpinCase& k : {TSpinCase{form.speGridSize, 50.7, &TNoteboard::GridSize, 50},
                             {form.speGridSize, 3, &TNoteboard::GridSize, 5},
                             {form.speGridSize, 140, &TNoteboard::GridSize, 100},
                             {form.speSnapSize, 1, &TNoteboard::SnapSize, 2},
                             {form.speSnapSize, 9.9, &TNoteboard::SnapSize, 9},
                             {form.speGridLineTint, 0, &TNoteboard::GridLineTint, 1},
                             {form.speGridLineTint, 300, &TNoteboard::GridLineTint, 255}}) {
    k.Spin->SetValue(k.Value);
    EXPECT_EQ(mm.*k.Field, k.Expected) << UTF8Encode(k.Spin->Caption()) << " " << k.Value;
  }
  // While the controls are filled the spins write nothing.
  form.IsSyncingControls = true;
  // 20 is within the grid's range, so the flag alone keeps it out. The board still has the 100
  // left by the third row above.
  form.speGridSize->SetValue(20);
  form.IsSyncingControls = false;
  EXPECT_EQ(mm.GridSize, 100);
  // Neither the window's flag nor the board's own was set by any step since they were cleared.
  EXPECT_FALSE(form.IsModified || mm.Modified);
}

// Three commands, each copying a style from the board into its defaults: from the focused block,
// from the current connector and from the canvas. The defaults are not part of the board's
// content, so it stays unmarked.
TEST_F(NoteboardCommandsTest, SetAsDefaultTakesTheBlockTheConnectorAndTheCanvas) {
  TNoteboardForm& form = Board(u"Defaults");
  TNoteboard& mm = *form.mm;
  TmmObjectBase* a = AddBlock(u"Styled", 40, 40);
  TmmObjectBase* b = AddBlock(u"Other", 300, 40);
  // Each value differs from the default, so a field the command forgot to copy would show.
  a->TitleFont->SetName(u"DejaVu Serif");
  a->TitleFont->SetSize(13);
  a->TitleFont->SetColor(0x123456);
  a->TitleFont->SetStyle(TFontStyles{fsItalic});
  a->TitleIconVisible = false;
  a->TitleBackground = 0xFF102030;
  a->BodyBackground = 0xFFFAFAFA;
  a->BorderColor = 0xFF00FF00;
  // Three numbers packed in one: the lowest byte is the width, 3; the next the border style, 10;
  // the one above it the offset, 2. The property test below picks them apart in the same way.
  a->BorderWidth = 0x00020A03;
  a->ShadowVisible = true;
  a->ShadowBlur = 4;
  a->ShadowIntensity = 77;
  a->ShadowOffsetX = 3;
  Select({a});
  form.IsModified = mm.Modified = false;
  // The size comes from what is typed in the toolbar's box: "12" gives 12, while a text that is no
  // number and an empty one both give 8.
  struct TFontCase {
    const char16_t* Size;
    Integer Expected;
  };
  for (const TFontCase& k : {TFontCase{u"12", 12}, {u"big", 8}, {u"", 8}}) {
    // The editor font is taken from the toolbar's boxes and the title font from the block, so the
    // two are given different names to tell them apart.
    form.lstFonts->SetText(u"DejaVu Sans");
    form.cmbFontSize->SetText(k.Size);
    form.actSetAsDefaultNoteBlockStyle->Execute();
    const TmmBlockDefaults& d = mm.DefaultBlock;
    EXPECT_EQ(d.EditorFontSize, k.Expected) << UTF8Encode(k.Size);
    EXPECT_EQ(d.EditorFontName, u"DejaVu Sans");
    EXPECT_EQ(d.EditorFontColor, 0);
    EXPECT_FALSE(d.EditorFontBold || d.EditorFontItalic);
    EXPECT_EQ(d.TitleFontName, u"DejaVu Serif");
    EXPECT_EQ(d.TitleFontSize, 13);
    EXPECT_EQ(d.TitleFontColor, 0x123456);
    EXPECT_TRUE(d.TitleFontItalic);
    EXPECT_FALSE(d.TitleFontBold);
    EXPECT_FALSE(d.TitleIconVisible);
    EXPECT_EQ(d.Width, 160);
    EXPECT_EQ(d.TitleBackground, 0xFF102030u);
    EXPECT_EQ(d.BorderWidth, 0x00020A03);
    EXPECT_TRUE(d.ShadowVisible);
    EXPECT_EQ(d.ShadowBlur, 4);
    EXPECT_EQ(d.ShadowIntensity, 77);
    EXPECT_EQ(d.ShadowOffsetX, 3);
    EXPECT_EQ(d.TitleTextPattern, u"Note Block %5.5d");
  }
  // The connector default with its two sides.
  TmmCellLink* link = a->AddLink(b->InternalId);
  // Values unlike the defaults again, including both fixed sides, since a side consists of its
  // Static flag and its position.
  link->LineColor = 0xFF00AA00;
  link->LineWidth = 6;
  link->ConnectorType = 3;
  link->StaticFromPos = true;
  link->iFromPos = 2;
  link->StaticToPos = true;
  link->iToPos = 1;
  link->FromArrowHeadType = 3;
  link->ToArrowColor = 0xFF112233;
  // A connector that merely exists is not enough: the command needs a current one. Connector and
  // owner are set together, as the board keeps them in two fields.
  EXPECT_FALSE(Enabled(form.actSetConnectorAsDefault));
  mm.CurrentLink = link;
  mm.CurrentLinkOwner = a;
  EXPECT_TRUE(Enabled(form.actSetConnectorAsDefault));
  form.actSetConnectorAsDefault->Execute();
  const TmmCellLink& c = mm.DefaultConnector;
  EXPECT_EQ(c.LineColor, 0xFF00AA00u);
  EXPECT_EQ(c.LineWidth, 6);
  EXPECT_EQ(c.ConnectorType, 3);
  EXPECT_TRUE(c.StaticFromPos && c.StaticToPos);
  EXPECT_EQ(c.iFromPos, 2);
  EXPECT_EQ(c.iToPos, 1);
  EXPECT_EQ(c.FromArrowHeadType, 3);
  EXPECT_EQ(c.ToArrowColor, 0xFF112233u);
  // New connectors take it.
  TmmCellLink* next = b->AddLink(a->InternalId);
  // b had no connectors, so these values can have come from the default alone.
  EXPECT_EQ(next->ConnectorType, 3);
  EXPECT_EQ(next->iToPos, 1);
  // The canvas colour becomes the colour of the next new noteboard.
  mm.CanvasColor = 0xFF336699;
  form.actSetAsDefaultNoteboardColor->Execute();
  // The setting is a signed number, in which 0xFF336699 is negative; the cast brings it back to
  // the unsigned colour before comparing.
  EXPECT_EQ(static_cast<TColor32>(dm->Settings.DefaultNoteboardBackgroundColor), 0xFF336699u);
  EXPECT_EQ(mm.DefaultCanvasColor, 0xFF336699u);
  EXPECT_FALSE(form.IsModified || mm.Modified);
  // The new noteboard is added under the top node, and EndEdit finishes the naming that adding
  // starts, so that the focused node is the new one with its id.
  Choose(Top());
  form.actAddNoteboard->Execute();
  EndEdit();
  ASSERT_EQ(Focused()->FolderType, 402);
  // Read from the stored row, which shows the colour was saved for the new board and not just
  // displayed.
  EXPECT_EQ(static_cast<TColor32>(Number(u"SELECT fCanvasBackColor AS N FROM MindMapProperties WHERE MindMapId = " +
                                         N(Focused()->id) + u";")),
            0xFF336699u);
}

// Four ways to get a new block, which differ in when the row is written: a plain, a duplicated and
// a pasted block have one at once, a linked block waits for the save.
TEST_F(NoteboardCommandsTest, AddingDuplicatingAndPastingBlocks) {
  TNoteboardForm& form = Board(u"Adding");
  const Integer board = dm->DatabaseState.CurrentNoteboardId;
  TNoteboard& mm = *form.mm;
  EXPECT_TRUE(Enabled(form.actAddNoteBlock));
  // Both need a block to start from, and the board is still empty.
  EXPECT_FALSE(Enabled(form.actAddLinkedNoteBlock));
  EXPECT_FALSE(Enabled(form.actDuplicateBlock));
  // A board scrolled away from its origin.
  AddBlock(u"Far", 2400, 1800);
  // The far block gives the board room to scroll. The two assertions below make sure the positions
  // were taken in full, as the placement is computed from them.
  mm.RefreshBoard();
  mm.SetHorzPosition(700);
  mm.SetVertPosition(500);
  ASSERT_EQ(mm.HorzPosition(), 700);
  ASSERT_EQ(mm.VertPosition(), 500);
  form.actAddNoteBlockExecute();
  ASSERT_EQ(mm.BlockCount(), 2);
  TmmObjectBase* added = mm.Block(1);
  // The number follows the count of blocks on the board: this is the second one, and the pasted
  // one further down is the sixth, "00006".
  EXPECT_EQ(added->TitleText, u"Note Block 00002");
  // The centre of the visible part, not of the whole board: with a board 900 wide and a block 160
  // wide it would be 700 + 370 = 1070.
  EXPECT_EQ(added->Left, 700 + (mm.Width() - added->Width) / 2);
  EXPECT_EQ(added->Top, 500 + (mm.Height() - added->Height) / 2);
  EXPECT_GT(added->id, 0);
  EXPECT_EQ(Number(u"SELECT MindMapId AS N FROM MindMapRecs WHERE id = " + N(added->id) + u";"), board);
  // The new block takes over focus and selection, and its title is open for typing.
  EXPECT_EQ(mm.FocusedBlock, added);
  EXPECT_EQ(mm.SelectedCount(), 1);
  EXPECT_TRUE(form.IsModified);
  EXPECT_TRUE(form.IsTitleEditing);
  EXPECT_EQ(form.TitleEditBlock, added);
  // Ends the title edit, so that it is not still open when the board is cleared next.
  VclTest::Key(form.edtInPlace, VK_RETURN);

  // Linked: one block below the focused one, a connector from each
  // selected block, no row before the save.
  mm.ClearBoard();
  TmmObjectBase* f = AddBlock(u"F", 100, 100);
  TmmObjectBase* s1 = AddBlock(u"S1", 400, 100);
  TmmObjectBase* s2 = AddBlock(u"S2", 400, 300);
  Select({f, s1, s2});
  // Taken just before the command, so the comparison does not depend on what clearing the board
  // left in the database.
  const Integer rows = Rows(board);
  EXPECT_TRUE(Enabled(form.actAddLinkedNoteBlock));
  form.actAddLinkedNoteBlock->Execute();
  ASSERT_EQ(mm.BlockCount(), 4);
  TmmObjectBase* linked = mm.Block(3);
  // The focused block's top of 100, its height of 100 and a gap of 30, so 230.
  EXPECT_EQ(linked->Top, 100 + 100 + 30);
  EXPECT_EQ(linked->Left, 100);
  for (TmmObjectBase* b : {f, s1, s2}) {
    ASSERT_EQ(b->Links.size(), 1u) << UTF8Encode(b->TitleText);
    // Connectors name their target by InternalId, which a block has from the start; the database
    // id is still -1 here.
    EXPECT_EQ(b->Links[0]->LinkToId, linked->InternalId);
  }
  EXPECT_TRUE(linked->Links.empty());
  EXPECT_EQ(mm.SelectedCount(), 1);
  EXPECT_TRUE(linked->Selected);
  EXPECT_EQ(linked->id, -1);
  EXPECT_EQ(Rows(board), rows);

  // Duplicate: the style and the body, not the title, place, icon, flag or
  // connectors; the default style follows the source.
  f->TitleBackground = 0xFF445566;
  // Away from the usual 160 by 100, so that a copied size can be told from a default one.
  f->Width = 210;
  f->Height = 130;
  f->ShadowVisible = true;
  // Flag and icon are set so that their absence from the copy means something.
  f->FlagId = 1;
  f->FlagIndex = 3;
  f->CustomIconIndex = 2;
  TPlixRVE* body = TNoteboardStore::BodyEditorOf(*f);
  ASSERT_NE(body, nullptr);
  // The body is emptied first, then the text goes straight into its editor, and Format lays the
  // added text out.
  form.Store().SetBlockBody(*f, WideString());
  body->AddNLW(u"copied text", 0, 0);
  body->Format();
  Select({f});
  form.actDuplicateBlock->Execute();
  ASSERT_EQ(mm.BlockCount(), 5);
  TmmObjectBase* copy = mm.Block(4);
  EXPECT_NE(copy->TitleText, f->TitleText);
  EXPECT_EQ(copy->TitleBackground, 0xFF445566u);
  EXPECT_EQ(copy->Width, 210);
  EXPECT_EQ(copy->Height, 130);
  EXPECT_TRUE(copy->ShadowVisible);
  EXPECT_EQ(copy->FlagId, 0);
  EXPECT_EQ(copy->FlagIndex, -1);
  EXPECT_NE(copy->CustomIconIndex, 2);
  EXPECT_TRUE(copy->Links.empty());
  // The pairs differ if either coordinate does, so a copy moved in one direction would pass too.
  EXPECT_NE(std::make_pair(copy->Left, copy->Top), std::make_pair(f->Left, f->Top));
  EXPECT_NE(UTF8Encode(form.Store().GetBlockBody(*copy)).find("copied text"), std::string::npos);
  EXPECT_GT(copy->id, 0);
  // Reads the body back from the new block's row. The lambda returns a value, so a failed Locate
  // can be reported with EXPECT but not with ASSERT.
  EXPECT_NE(UTF8Encode(VarToWideStr([&] {
              TPlixDBTable& t = dm->Table("MindMapRecs");
              EXPECT_TRUE(t.Locate("id", Variant(copy->id), {}));
              return Variant(t.GetWideString("DescriptionText"));
            }()))
                .find("copied text"),
            std::string::npos);
  // The default style took over the size and colour of the block that was duplicated.
  EXPECT_EQ(mm.DefaultBlock.Width, 210);
  EXPECT_EQ(mm.DefaultBlock.TitleBackground, 0xFF445566u);
  EXPECT_EQ(mm.FocusedBlock, copy);
  EXPECT_TRUE(form.IsTitleEditing);
  VclTest::Key(form.edtInPlace, VK_RETURN);

  // Paste as a new block: a row at once, "Paste As..." into its body.
  Clipboard()->SetAsText(u"from the clipboard");
  // Collects the caption of each dialog that opens, so its size tells how often the user was
  // asked.
  std::vector<WideString> asked;
  // The answer is registered before the command runs, because the dialog is modal and Execute does
  // not return until it is closed. It picks the entry for plain text by its code, not by position,
  // and confirms.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmRVList*>(F);
    ASSERT_NE(d, nullptr);
    asked.push_back(F->Caption());
    for (std::size_t i = 0; i < d->Rows.size(); ++i)
      if (d->Rows[i].Code == rvpfText) d->vst->SetSelected(d->vst->Items()->Item(static_cast<Integer>(i)));
    d->btnOK->Click();
  });
  form.actPasteAsNewBlock->Execute();
  ASSERT_EQ(mm.BlockCount(), 6);
  TmmObjectBase* pasted = mm.Block(5);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(pasted->TitleText, u"Note Block 00006");
  EXPECT_GT(pasted->id, 0);
  // The list beside the board has to gain a node with each block, or it would no longer match the
  // board.
  EXPECT_EQ(form.vstCells->RootNode()->ChildCount(), 6u);
  EXPECT_NE(UTF8Encode(form.Store().GetBlockBody(*pasted)).find("from the clipboard"), std::string::npos);
  // No further dialog opened than the one that was answered.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// Deleting works in two steps: the blocks and their connectors leave the board at once, their rows
// leave the database at the save.
TEST_F(NoteboardCommandsTest, DeletingBlocksTakesTheirConnectorsAndRows) {
  TNoteboardForm& form = Board(u"Deleting");
  const Integer board = dm->DatabaseState.CurrentNoteboardId;
  TNoteboard& mm = *form.mm;
  TmmObjectBase* keep = AddBlock(u"Keep", 40, 40);
  TmmObjectBase* gone = AddBlock(u"Gone", 300, 40);
  TmmObjectBase* also = AddBlock(u"Also", 300, 300);
  // Connectors in both directions, two from the block that stays and one from a block that goes,
  // as both kinds must disappear.
  keep->AddLink(gone->InternalId);
  keep->AddLink(also->InternalId);
  also->AddLink(keep->InternalId);
  form.MarkModified();
  // Saved first, so that there are rows and connector rows for the deletion to remove.
  form.SaveIfModified();
  ASSERT_EQ(Rows(board), 3);
  // The id is copied now, since the block must not be touched once it is deleted.
  const Integer gid = gone->id;
  Select({gone, also});
  dm->Settings.ConfirmDeleteItem = true;
  // The second button is "Do &Not Delete": the question is asked, and all three blocks stay.
  Dialogs.Answers = {mrSecondButton};
  form.actDeleteBlock->Execute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, u"Are you sure you want to delete the selected Note Blocks? Once deleted, you "
                                       u"will not be able to retrieve the data.");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Delete", u"Do &Not Delete"}));
  EXPECT_EQ(mm.BlockCount(), 3);
  // The same command with the other answer. The selection survived the refusal, so it need not be
  // made again.
  Dialogs.Answers = {mrFirstButton};
  form.actDeleteBlock->Execute();
  ASSERT_EQ(mm.BlockCount(), 1);
  EXPECT_EQ(mm.Block(0), keep);
  // The connectors to the deleted blocks went with them.
  EXPECT_TRUE(keep->Links.empty());
  // Focus and the current block's id are reset, or later commands would work on a block that no
  // longer exists.
  EXPECT_EQ(mm.FocusedBlock, nullptr);
  EXPECT_EQ(dm->DatabaseState.CurrentNoteboardCellDBId, -1);
  EXPECT_TRUE(form.IsModified);
  // The rows go at the save.
  EXPECT_EQ(Rows(board), 3);
  form.SaveIfModified();
  EXPECT_EQ(Rows(board), 1);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM MindMapRecs WHERE id = " + N(gid) + u";"), 0);
  // All three connectors touched a deleted block, so not one row is left.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM CellLinks WHERE MindMapId = " + N(board) + u";"), 0);
  // Without the question: at once.
  dm->Settings.ConfirmDeleteItem = false;
  Select({keep});
  // With the setting off no question is added to the two asked before.
  form.actDeleteBlock->Execute();
  EXPECT_EQ(mm.BlockCount(), 0);
  EXPECT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_FALSE(Enabled(form.actDeleteBlock));
}

// The order of blocks on the board matters to several of these commands, and the checks below rely
// on the order that the first two leave.
TEST_F(NoteboardCommandsTest, OrderArrangeScatterRotateAndSelect) {
  TNoteboardForm& form = Board(u"Layout");
  TNoteboard& mm = *form.mm;
  TmmObjectBase* c = AddBlock(u"charlie", 500, 20);
  TmmObjectBase* a = AddBlock(u"Alpha", 20, 400);
  TmmObjectBase* b = AddBlock(u"bravo", 250, 250);
  // Wider than the others, which are 160, so that the columns depend on each block's own width.
  a->Width = 300;
  Select({a});
  form.actBringToFront->Execute();
  // A higher index lies further in front. From c, a, b the command gives c, b, a; sending a to the
  // back then gives a, c, b.
  EXPECT_EQ(mm.IndexOfBlock(a), 2);
  form.actSendToBack->Execute();
  EXPECT_EQ(mm.IndexOfBlock(a), 0);
  // Arranged in the cells list's order (titles without case): rows of the
  // board's client width.
  form.actArrangeInColumns->Execute();
  // The usable width, with a margin of 10 on either side.
  const Integer w = mm.ClientWidth() - 20;
  // Room for a and b in the first row, 500 in all, which the next two positions take for granted.
  ASSERT_GT(w, 300 + 160 + 10 + 30);
  EXPECT_EQ(std::make_pair(a->Left, a->Top), std::make_pair(10, 10));
  EXPECT_EQ(std::make_pair(b->Left, b->Top), std::make_pair(10 + 300 + 30, 10));
  // The third block starts at 10 + 300 + 30 + 160 + 30 = 530 if it fits. Whether it does depends
  // on the window's width on the machine at hand; otherwise it begins the second row at 10 + 100 +
  // 30 = 140.
  if (340 + 160 + 30 + 160 + 10 > w)
    EXPECT_EQ(std::make_pair(c->Left, c->Top), std::make_pair(10, 10 + 100 + 30));
  else
    EXPECT_EQ(std::make_pair(c->Left, c->Top), std::make_pair(340 + 160 + 30, 10));
  // A board narrower than a block: one a row.
  form.PanelNoteboardNav->SetWidth(form.Width() - 120);
  // The case needs a board narrower than a, so the assertion stops the test if the pane did not
  // take up enough room.
  ASSERT_LT(mm.ClientWidth(), 300);
  form.actArrangeInColumns->Execute();
  EXPECT_EQ(std::make_pair(a->Left, a->Top), std::make_pair(10, 10));
  EXPECT_EQ(std::make_pair(b->Left, b->Top), std::make_pair(10, 10 + 100 + 30));
  // Two rows of 100 plus a gap of 30 above it: 10 + 130 + 130 = 270.
  EXPECT_EQ(std::make_pair(c->Left, c->Top), std::make_pair(10, 10 + 130 + 130));
  form.PanelNoteboardNav->SetWidth(260);

  // Scatter draws from the source the test gives.
  std::vector<Integer> ranges;
  // The source returns 0, 7, 14, 21 and so on, each cut to the range asked for, and notes the
  // ranges, so positions can be computed in advance.
  Integer next = 0;
  form.RandomSource = [&](Integer Range) {
    ranges.push_back(Range);
    return (next++ * 7) % Range;
  };
  const Integer bw = mm.Width(), bh = mm.Height();
  form.actScatterAll->Execute();
  // Two draws for each of the three blocks, the top before the left.
  ASSERT_EQ(ranges.size(), 6u);
  // The range leaves room for the block itself and 5 on either side; the drawn number is then
  // added to 5.
  EXPECT_EQ(ranges[0], bh - a->Height - 10);
  EXPECT_EQ(ranges[1], bw - a->Width - 10);
  EXPECT_EQ(a->Top, 5 + 0);
  EXPECT_EQ(a->Left, 5 + 7 % ranges[1]);
  // In the board's order: a went to the back.
  EXPECT_EQ(c->Left, 5 + 21 % ranges[3]);
  // The blocks are visited as a, c, b. The left of c is the fourth draw, 3 * 7 = 21, and that of b
  // the sixth, 5 * 7 = 35.
  EXPECT_EQ(b->Left, 5 + 35 % ranges[5]);
  // Only the selected ones; one larger than the board stays at 5.
  b->Width = bw + 50;
  Select({b});
  ranges.clear();
  form.actScatterSelected->Execute();
  // b is wider than the board, which leaves no range to draw its left from. The single draw is for
  // its top.
  EXPECT_EQ(ranges.size(), 1u);
  EXPECT_EQ(b->Left, 5);
  // Back to 160, the width the Python script below assumes.
  b->Width = 160;

  // Rotation by one degree about the focused block's centre, checked
  // against Python (whose round() takes halves to even).
  a->Left = 300;
  // Odd sizes for the centre block, so that halving has to cut: its centre is 300 + 80 = 380
  // across and 200 + 50 = 250 down.
  a->Top = 200;
  a->Width = 161;
  a->Height = 101;
  b->Left = 523;
  b->Top = 187;
  c->Left = 41;
  c->Top = 377;
  Select({a});
  // One block has nothing to turn around it, so the command needs more than one selected.
  EXPECT_FALSE(Enabled(form.actRotateAroundBlock));
  Select({a, b, c});
  EXPECT_TRUE(Enabled(form.actRotateAroundBlock));
  std::ostringstream script;
  // The script rounds after each step and goes on from the rounded place, so the errors add up as
  // they do on the board. In the first step b's centre 603, 237 turns to about 602.7, 233.1 and is
  // rounded to 603, 233, which moves its top from 187 to 183.
  script << "import math\ncx, cy = 300 + 161 // 2, 200 + 101 // 2\nbs = [[523, 187, 160, 100], [41, 377, 160, 100]]\n"
            "a = math.pi / 180\n"
            "for step in range(3):\n"
            "    for b in bs:\n"
            "        px, py = b[0] + int(b[2] / 2), b[1] + int(b[3] / 2)\n"
            "        x = round(math.cos(a) * (px - cx) + math.sin(a) * (py - cy) + cx)\n"
            "        y = round(math.cos(a) * (py - cy) - math.sin(a) * (px - cx) + cy)\n"
            "        b[0], b[1] = x - int(b[2] / 2), y - int(b[3] / 2)\n"
            "        print(b[0], b[1])\n";
  const std::vector<std::string> expected = NoteboardPython(script.str());
  // Three steps with two blocks each. On another count the first line is shown, usually the start
  // of an error message.
  ASSERT_EQ(expected.size(), 6u) << (expected.empty() ? "" : expected[0]);
  for (Integer step = 0; step < 3; ++step) {
    form.actRotateAroundBlock->Execute();
    EXPECT_EQ(IntToStr(b->Left) + " " + IntToStr(b->Top), expected[static_cast<std::size_t>(step * 2)]) << step;
    EXPECT_EQ(IntToStr(c->Left) + " " + IntToStr(c->Top), expected[static_cast<std::size_t>(step * 2 + 1)]) << step;
  }
  // The focused block is the centre and stays where it was.
  EXPECT_EQ(std::make_pair(a->Left, a->Top), std::make_pair(300, 200));
  // Counter-clockwise on the screen: a block right of the centre goes up.
  EXPECT_LT(b->Top, 187);

  // Select all focuses the first block when none is.
  mm.SelectAll(false);
  mm.FocusedBlock = nullptr;
  mm.CountSelected();
  form.actSelectAllCells->Execute();
  // All three are selected, and the focus falls on the block at index 0, the one furthest back.
  EXPECT_EQ(mm.SelectedCount(), 3);
  EXPECT_EQ(mm.FocusedBlock, mm.Block(0));
}

// Follows connect mode first, then the commands that work on the current connector.
TEST_F(NoteboardCommandsTest, ConnectorCommands) {
  TNoteboardForm& form = Board(u"Connectors");
  TNoteboard& mm = *form.mm;
  TmmObjectBase* a = AddBlock(u"A", 40, 40);
  TmmObjectBase* b = AddBlock(u"B", 400, 40);
  TmmObjectBase* c = AddBlock(u"C", 40, 300);
  mm.RefreshBoard();
  Select({a});
  EXPECT_TRUE(Enabled(form.actConnectBlock));
  // Connecting and cancelling exclude each other: one of the two is enabled depending on whether
  // the board is in connect mode.
  EXPECT_FALSE(Enabled(form.actCancelConnectionLine));
  form.actConnectBlock->Execute();
  EXPECT_TRUE(mm.ConnectMode);
  EXPECT_FALSE(Enabled(form.actConnectBlock));
  EXPECT_TRUE(Enabled(form.actCancelConnectionLine));
  form.actCancelConnectionLine->Execute();
  EXPECT_FALSE(mm.ConnectMode);
  // The next block picked receives the connector.
  form.actConnectBlock->Execute();
  // The mouse works in the window's coordinates and blocks in the board's, so the scroll position
  // is taken off. 60 pixels in from the corner is well inside the block.
  VclTest::MouseDown(&mm, b->Left + 60 - mm.HorzPosition(), b->Top + 60 - mm.VertPosition());
  VclTest::MouseUp(&mm, b->Left + 60 - mm.HorzPosition(), b->Top + 60 - mm.VertPosition());
  ASSERT_EQ(a->Links.size(), 1u);
  EXPECT_EQ(a->Links[0]->LinkToId, b->InternalId);
  // A single pick ends the mode, so another connector needs the command again.
  EXPECT_FALSE(mm.ConnectMode);
  // Two connectors of another block, to see that applying the style reaches beyond the current
  // connector's owner.
  c->AddLink(a->InternalId);
  c->AddLink(b->InternalId);
  // The current style to every other connector.
  TmmCellLink* current = a->Links[0].get();
  // Set directly instead of by a click; connector and owner belong together.
  mm.CurrentLink = current;
  mm.CurrentLinkOwner = a;
  current->LineColor = 0xFF00FF00;
  current->LineWidth = 9;
  current->ConnectorType = 6;
  current->StaticToPos = true;
  current->iToPos = 2;
  current->FromArrowHeadSize = 22;
  // Remembered because applying a style must not change where a connector leads.
  const Integer target = current->LinkToId;
  form.actApplyConnectorStyleToAll->Execute();
  for (const auto& l : c->Links) {
    EXPECT_EQ(l->LineColor, 0xFF00FF00u);
    EXPECT_EQ(l->LineWidth, 9);
    EXPECT_EQ(l->ConnectorType, 6);
    EXPECT_TRUE(l->StaticToPos);
    EXPECT_EQ(l->iToPos, 2);
    EXPECT_EQ(l->FromArrowHeadSize, 22);
  }
  EXPECT_EQ(current->LinkToId, target);
  EXPECT_EQ(current->LineWidth, 9);
  EXPECT_TRUE(form.IsModified);
  // Delete the current connector.
  EXPECT_TRUE(Enabled(form.actDeleteConnectorLine));
  form.actDeleteConnectorLine->Execute();
  EXPECT_TRUE(a->Links.empty());
  // The connector belonged to a's list and is gone with it, so both fields have to be cleared or
  // they would point at nothing.
  EXPECT_EQ(mm.CurrentLink, nullptr);
  EXPECT_EQ(mm.CurrentLinkOwner, nullptr);
  EXPECT_EQ(c->Links.size(), 2u);
  EXPECT_FALSE(Enabled(form.actDeleteConnectorLine));
  EXPECT_FALSE(Enabled(form.actApplyConnectorStyleToAll));
}

TEST_F(NoteboardCommandsTest, CanvasColourAndPicture) {
  TNoteboardForm& form = Board(u"Canvas");
  TNoteboard& mm = *form.mm;
  mm.CanvasColor = 0xFF102030;
  // A value the canvas does not have, so the check below also shows that the dialog opened.
  TColor shown = clNone;
  // Registered before the command, which does not return until the dialog is closed.
  VclTest::AnswerColorDialog([&](TColorDialogView& D) {
    shown = D.CurrentColor();
    D.ChooseColor(static_cast<TColor>(0x00C08040));
    D.Accept();
  });
  form.IsModified = false;
  form.actChangeNoteboardCanvasColor->Execute();
  EXPECT_EQ(shown, WinColor(0xFF102030));
  // TColor keeps blue in its highest colour byte and TColor32 red, so 0x00C08040 becomes
  // 0xFF4080C0, fully opaque.
  EXPECT_EQ(mm.CanvasColor, Color32(static_cast<TColor>(0x00C08040)));
  EXPECT_EQ(mm.CanvasColor >> 24, 0xFFu);
  EXPECT_TRUE(form.IsModified);
  // A picture, shown; then its four places.
  EXPECT_FALSE(Enabled(form.actClearCanvasImage));
  const std::string png = Picture("canvas.png", 24, 18);
  VclTest::AnswerFileDialog([&](TFileDialogView& D) {
    D.TypeFileName(UTF8Decode(png));
    D.Accept();
  });
  form.actNoteboardCanvasImage->Execute();
  ASSERT_TRUE(mm.CanvasImage);
  EXPECT_EQ(mm.CanvasImage->Width(), 24);
  // Choosing a picture also switches it on, without a separate command.
  EXPECT_TRUE(mm.ShowCanvasImage);
  EXPECT_TRUE(Enabled(form.actIsNoteboardStat));
  EXPECT_TRUE(form.smNoteboardImagePosition->Enabled());
  ASSERT_EQ(form.ImagePositionItems.size(), 8u);
  // From 3 down to 0: the item's index is the mode it sets.
  for (Integer i = 3; i >= 0; --i) {
    form.ImagePositionItems[static_cast<std::size_t>(i)]->Click();
    EXPECT_EQ(mm.CanvasImageMode, i);
  }
  // A file that is no picture: a message naming it, the canvas as it was.
  const std::string bad = *Folder / "broken.png";
  // The temporary stream is closed at the end of the statement, so the broken file is complete
  // before it is opened as a picture.
  std::ofstream(bad) << "not a picture";
  VclTest::AnswerFileDialog([&](TFileDialogView& D) {
    D.TypeFileName(UTF8Decode(bad));
    D.Accept();
  });
  // Emptied so that the count below covers this one attempt.
  Dialogs.Messages.clear();
  form.actNoteboardCanvasImage->Execute();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_NE(Dialogs.Messages[0].second.find(UTF8Decode(bad)), WideString::npos);
  // Still the 24 pixels of the first picture: the failed load replaced nothing.
  EXPECT_EQ(mm.CanvasImage->Width(), 24);
  EXPECT_TRUE(mm.ShowCanvasImage);
  // Cleared: off, and the command and the submenu with it.
  form.actClearCanvasImage->Execute();
  EXPECT_FALSE(mm.ShowCanvasImage);
  // Clearing empties the picture object but keeps it, so it can still be asked for its width.
  EXPECT_EQ(mm.CanvasImage->Width(), 0);
  EXPECT_FALSE(Enabled(form.actClearCanvasImage));
  EXPECT_FALSE(form.actIsNoteboardStat->Enabled());
  EXPECT_FALSE(form.smNoteboardImagePosition->Enabled());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// a and b are selected with a focused, and other is left out, so each step can show whether it
// reaches the whole selection, the focused block alone, or too much.
TEST_F(NoteboardCommandsTest, ThePropertyControlsWriteTheSelection) {
  TNoteboardForm& form = Board(u"Properties");
  TNoteboard& mm = *form.mm;
  TmmObjectBase* a = AddBlock(u"A", 40, 40);
  TmmObjectBase* b = AddBlock(u"B", 300, 40);
  TmmObjectBase* other = AddBlock(u"Other", 40, 300);
  TmmCellLink* link = a->AddLink(b->InternalId);
  Select({a, b});
  // Stored, so that the pages show the blocks; both pictured before
  // anything changes.
  form.MarkModified();
  form.SaveIfModified();
  // Connector and owner are set for the pictures of both pages, and RefreshView fills the controls
  // from them.
  mm.CurrentLink = link;
  mm.CurrentLinkOwner = a;
  form.RefreshView();
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("NoteboardForm_blockpage.png")));
  // The tab's index is set and its change handler then called directly, which switches the page.
  form.RecordTabs->SetTabIndex(1);
  form.RecordTabsChange(1);
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("NoteboardForm_linepage.png")));
  form.RecordTabs->SetTabIndex(0);
  form.RecordTabsChange(0);
  // No connector is current while the block controls are tried.
  mm.CurrentLink = nullptr;
  mm.CurrentLinkOwner = nullptr;
  form.RefreshView();
  // Clears both modified flags and declares the geometry and the shadows valid. Whatever a step
  // then marks or invalidates is its own doing and not left over from the step before.
  auto reset = [&] {
    form.IsModified = mm.Modified = false;
    mm.GeometryValid = true;
    for (TmmObjectBase* x : {a, b, other}) x->ShadowCacheValid = true;
  };
  // One control in one row: Act works it and Done tells whether a block shows the result. Guarded
  // asks for a run with the controls being filled; Geometry and Shadow name what the change must
  // invalidate.
  struct TBlockCase {
    const char* What;
    std::function<void()> Act;
    std::function<bool(const TmmObjectBase&)> Done;
    bool Guarded;
    bool Geometry;
    bool Shadow;
  };
  // The rows run in order on the same blocks and leave their values behind. Fractions are cut here
  // too, 7.8 to 7 and 222.5 to 222. Moving a block touches the geometry but not its shadow, while
  // a new size touches both.
  const std::vector<TBlockCase> blocks = {
      {"border width", [&] { form.seTopMarginValueChange(form.seCellBorderWidth, 7.8); },
       [](const TmmObjectBase& B) { return (B.BorderWidth & 0xFF) == 7; }, true, true, false},
      {"border offset", [&] { form.seTopMarginValueChange(form.smCellBorderOffset, 4); },
       [](const TmmObjectBase& B) { return ((B.BorderWidth >> 16) & 0xFF) == 4; }, true, true, false},
      {"width", [&] { form.seTopMarginValueChange(form.seCellWidth, 222.5); },
       [](const TmmObjectBase& B) { return B.Width == 222; }, true, true, true},
      {"height", [&] { form.seTopMarginValueChange(form.seCellHeight, 180); },
       [](const TmmObjectBase& B) { return B.Height == 180; }, true, true, true},
      {"top", [&] { form.seTopMarginValueChange(form.seCellTop, 66); },
       [](const TmmObjectBase& B) { return B.Top == 66; }, true, true, false},
      {"left", [&] { form.seTopMarginValueChange(form.seCellLeft, 0); },
       [](const TmmObjectBase& B) { return B.Left == 0; }, true, true, false},
      {"top margin", [&] { form.seTopMarginValueChange(form.seTopMargin, 12); },
       [](const TmmObjectBase& B) { return TNoteboardStore::BodyEditorOf(B)->TopMargin() == 12; }, true, false, false},
      {"border style", [&] { form.cbCellBorderVisibleClick(9); },
       [](const TmmObjectBase& B) { return B.BorderVisible && ((B.BorderWidth >> 8) & 0xFF) == 9; }, true, false, false},
      {"no border", [&] { form.cbCellBorderVisibleClick(-1); },
       [](const TmmObjectBase& B) { return !B.BorderVisible; }, true, false, false},
      {"show shadow", [&] { form.ApplyShadow(true); },
       [](const TmmObjectBase& B) { return B.ShadowVisible; }, true, false, true},
      {"sharpness", [&] {
         // Setting the bar's position does not stand for the user's drag, so the handler is called
         // with the bar afterwards.
         form.gbSharpness->SetPosition(30);
         form.gbSharpnessUserChange(form.gbSharpness);
       },
       [](const TmmObjectBase& B) { return B.ShadowBlur == 2; }, true, false, true},
      {"opacity", [&] {
         form.gbOpacity->SetPosition(200);
         form.gbSharpnessUserChange(form.gbOpacity);
       },
       [](const TmmObjectBase& B) { return B.ShadowIntensity == 200; }, true, false, true},
      {"title colour", [&] { form.cpTitleTextColor->SetColor(static_cast<TColor>(0x0000FF)); },
       [](const TmmObjectBase& B) { return B.TitleFont->Color() == 0x0000FF; }, true, false, false},
      {"title background", [&] { form.cpTitleBackColor->SetColor(static_cast<TColor>(0x00FF00)); },
       [](const TmmObjectBase& B) { return B.TitleBackground == 0xFF00FF00u; }, true, false, false},
  };
  for (const TBlockCase& k : blocks) {
    SCOPED_TRACE(k.What);
    if (k.Guarded) {
      // While the controls are filled: nothing.
      reset();
      // Taken anew for each row, as the rows before have changed the block.
      const Integer border = a->BorderWidth, width = a->Width, top = a->Top, left = a->Left;
      const bool shadow = a->ShadowVisible;
      const Integer blur = a->ShadowBlur, intensity = a->ShadowIntensity;
      const TColor title = a->TitleFont->Color();
      const TColor32 back = a->TitleBackground;
      // The window sets this flag while it fills its controls from the selection. Without it,
      // showing a block would write the values straight back and mark the board as changed.
      form.IsSyncingControls = true;
      k.Act();
      form.IsSyncingControls = false;
      EXPECT_FALSE(form.IsModified);
      EXPECT_EQ(a->BorderWidth, border);
      EXPECT_EQ(a->Width, width);
      EXPECT_EQ(a->Top, top);
      EXPECT_EQ(a->Left, left);
      EXPECT_EQ(a->ShadowVisible, shadow);
      EXPECT_EQ(a->ShadowBlur, blur);
      EXPECT_EQ(a->ShadowIntensity, intensity);
      EXPECT_EQ(a->TitleFont->Color(), title);
      EXPECT_EQ(a->TitleBackground, back);
      // The palettes keep the colour they were given; a change to it again
      // applies it.
      if (std::string(k.What) == "title colour") form.cpTitleTextColor->SetColor(clNone);
      if (std::string(k.What) == "title background") form.cpTitleBackColor->SetColor(clNone);
    }
    // The guarded run must not count for the real one that follows.
    reset();
    k.Act();
    EXPECT_TRUE(k.Done(*a));
    EXPECT_TRUE(k.Done(*b));
    // The value must also be new to the unselected block, so a row whose result other already had
    // would fail here.
    EXPECT_FALSE(k.Done(*other));
    EXPECT_TRUE(form.IsModified && mm.Modified);
    if (k.Geometry) EXPECT_FALSE(mm.GeometryValid);
    if (k.Shadow) EXPECT_FALSE(a->ShadowCacheValid || b->ShadowCacheValid);
  }
  // Values out of range change nothing.
  struct TRangeCase {
    TTBXSpinEditItem* Spin;
    double Value;
  };
  // The values the rows above left, which must survive each attempt below.
  const Integer border = a->BorderWidth, width = a->Width, height = a->Height, top = a->Top;
  // Refused outright and not limited to the nearest allowed value: a border of 0 or 255, a width
  // of 20 or 4000, a height of 19, a top of -1.
  for (const TRangeCase& k : {TRangeCase{form.seCellBorderWidth, 0}, {form.seCellBorderWidth, 255},
                              {form.smCellBorderOffset, 0}, {form.smCellBorderOffset, 300},
                              {form.seCellWidth, 20}, {form.seCellWidth, 4000}, {form.seCellHeight, 19},
                              {form.seCellTop, -1}}) {
    form.seTopMarginValueChange(k.Spin, k.Value);
    EXPECT_EQ(a->BorderWidth, border) << UTF8Encode(k.Spin->Caption()) << " " << k.Value;
    EXPECT_EQ(a->Width, width);
    EXPECT_EQ(a->Height, height);
    EXPECT_EQ(a->Top, top);
  }
  // Border-style captions; the three later triangles keep the caption.
  struct TCaptionCase {
    Integer Tag;
    const char16_t* Caption;
  };
  // The order matters: 12, 14 and -1 leave the caption as it was, and what it was is the "Diamond"
  // set by 11.
  for (const TCaptionCase& k : {TCaptionCase{0, u"Single Line"}, {1, u"Small Dots"}, {8, u"Triangle"},
                                {9, u"Round Rect"}, {11, u"Diamond"}, {12, u"Diamond"}, {14, u"Diamond"},
                                {-1, u"Diamond"}}) {
    form.cbCellBorderVisibleClick(k.Tag);
    EXPECT_EQ(form.smBorderStyle->Caption(), k.Caption) << k.Tag;
  }
  // The last tag, -1, just hides the border; the style byte keeps the 14 from the row before.
  EXPECT_EQ((a->BorderWidth >> 8) & 0xFF, 14);
  // The focused block alone: title, title icon, the edit's text.
  reset();
  // These three act on the focused block, so b is checked to be unchanged after each.
  form.cbTitleVisibleClick();
  EXPECT_FALSE(a->TitleVisible);
  EXPECT_TRUE(b->TitleVisible);
  form.tbiHideTitleIconClick();
  EXPECT_FALSE(a->TitleIconVisible);
  EXPECT_TRUE(b->TitleIconVisible);
  form.plixEdit1->SetText(u"Renamed");
  EXPECT_EQ(a->TitleText, u"Renamed");
  EXPECT_EQ(b->TitleText, u"B");
  // The title font from the font dialog, preset with the focused one's.
  WideString presetFont;
  VclTest::AnswerFontDialog([&](TFontDialogView& D) {
    presetFont = D.FontName();
    D.ChooseFont(u"DejaVu Sans Mono", 15);
    D.Accept();
  });
  // Only a gets this name, so finding it in the dialog shows that the focused block supplies the
  // preset.
  a->TitleFont->SetName(u"DejaVu Serif");
  form.cbTitleFontClick();
  EXPECT_EQ(presetFont, u"DejaVu Serif");
  // The chosen font goes to the whole selection, though the preset came from one block.
  EXPECT_EQ(a->TitleFont->Size(), 15);
  EXPECT_EQ(b->TitleFont->Name(), u"DejaVu Sans Mono");
  // Colour dialogs: border and shadow preset with the focused block's.
  a->BorderColor = 0xFF0A0B0C;
  // Shared by this dialog and the connector's picker at the end; each answer overwrites it.
  TColor preset = clNone;
  VclTest::AnswerColorDialog([&](TColorDialogView& D) {
    preset = D.CurrentColor();
    D.ChooseColor(static_cast<TColor>(0x00112233));
    D.Accept();
  });
  form.smCellBorderColorClick();
  EXPECT_EQ(preset, WinColor(0xFF0A0B0C));
  // b never had a's colour, so this shows the choice being written to the selection and not just
  // to the focused block.
  EXPECT_EQ(b->BorderColor, Color32(static_cast<TColor>(0x00112233)));
  VclTest::AnswerColorDialog([&](TColorDialogView& D) {
    D.ChooseColor(static_cast<TColor>(0x00445566));
    D.Accept();
  });
  form.smShadowColorClick();
  EXPECT_EQ(a->ShadowColor, Color32(static_cast<TColor>(0x00445566)));
  EXPECT_EQ(b->ShadowColor, Color32(static_cast<TColor>(0x00445566)));
  // The title colour button: a dialog, its colour through the palette.
  VclTest::AnswerColorDialog([&](TColorDialogView& D) {
    D.ChooseColor(static_cast<TColor>(0x00778899));
    D.Accept();
  });
  form.cbTitleFontColorClick();
  // The dialog's colour arrives in the palette control first, which passes it on to the titles.
  EXPECT_EQ(form.cpTitleTextColor->Color(), static_cast<TColor>(0x00778899));
  EXPECT_EQ(b->TitleFont->Color(), static_cast<TColor>(0x00778899));
  // A palette cell chosen as the menu chooses it.
  form.cpTitleBackColor->SetPendingCell(2, 4);
  // Click takes the pending cell, here row and column as given to CellColor below.
  form.cpTitleBackColor->Click();
  EXPECT_EQ(b->TitleBackground, Color32(TTBXColorPalette::CellColor(2, 4)));
  // An icon from the library: a copy of its own for each selected block.
  TNoteboardIcons icons;
  // The assertion after it makes sure the icon could be loaded, as an empty one would prove
  // nothing.
  NoteboardIcon(icons.Icon, 0xFF20A040);
  ASSERT_FALSE(icons.Icon.Empty());
  // Points at an object of this test; TearDown clears the pointer again.
  dm->IconLibrary = &icons;
  // The count before is also the index the new image will get, as indexes start at 0.
  const Integer before = form.Store().ImageListCells().Count();
  form.SpTBXItem81Click();
  EXPECT_EQ(icons.Asked, 1);
  // One image is added for both blocks, which share its index, but each block holds an icon object
  // of its own.
  EXPECT_EQ(form.Store().ImageListCells().Count(), before + 1);
  ASSERT_TRUE(a->CustomIcon && b->CustomIcon);
  EXPECT_NE(a->CustomIcon.get(), b->CustomIcon.get());
  EXPECT_EQ(a->CustomIconIndex, before);
  EXPECT_EQ(b->CustomIconIndex, before);
  EXPECT_FALSE(other->CustomIcon);
  icons.Chooses = false;
  reset();
  form.SpTBXItem81Click();
  // Nothing was chosen and the icon stays, yet the board counts as modified.
  EXPECT_TRUE(form.IsModified);
  EXPECT_EQ(a->CustomIconIndex, before);

  // The "Line" page, on the current connector.
  mm.CurrentLink = link;
  // The owner is needed along with the connector, and RefreshView then fills the page from them.
  mm.CurrentLinkOwner = a;
  form.RefreshView();
  EXPECT_EQ(form.cpLineColor->SelectedColor(), WinColor(link->LineColor));
  // Like the table for blocks, but Done looks at the one connector, so it needs no argument.
  struct TLineCase {
    const char* What;
    std::function<void()> Act;
    std::function<bool()> Done;
    bool Guarded;
  };
  // The width and size rows cut fractions, 5.9 to 5. For the arrows and anchors the first argument
  // tells the start, true, from the end, false; an anchor of -1 gives the side back to the board.
  const std::vector<TLineCase> lines = {
      {"shape", [&] { form.rbSwoosh->SetChecked(true); form.rbLineClick(); }, [&] { return link->ConnectorType == 3; }, true},
      {"width", [&] { form.seStartArrowheadSizeValueChange(form.speLineWidth, 5.9); }, [&] { return link->LineWidth == 5; }, true},
      {"start size", [&] { form.seStartArrowheadSizeValueChange(form.seStartArrowheadSize, 12); },
       [&] { return link->FromArrowHeadSize == 12; }, true},
      {"end offset", [&] { form.seStartArrowheadSizeValueChange(form.seEndTailSize, 8); },
       [&] { return link->ToArrowHeadTailSize == 8; }, true},
      {"end arrow", [&] { form.ArrowTypeClick(false, 3); }, [&] { return link->ToArrowHeadType == 3; }, false},
      {"start anchor", [&] { form.AnchorClick(true, 1); },
       [&] { return link->StaticFromPos && link->iFromPos == 1; }, false},
      {"end automatic", [&] { form.AnchorClick(false, -1); }, [&] { return !link->StaticToPos; }, false},
      {"picked colour", [&] {
         // The cell is chosen in the picker's own palette, the way its drop-down would do it.
         form.cpLineColor->Palette().SetPendingCell(0, 2);
         form.cpLineColor->Palette().Click();
       },
       [&] { return link->LineColor == Color32(TTBXColorPalette::CellColor(0, 2)); }, false},
  };
  for (const TLineCase& k : lines) {
    SCOPED_TRACE(k.What);
    reset();
    k.Act();
    EXPECT_TRUE(k.Done());
    EXPECT_TRUE(form.IsModified);
    // A colour moves nothing, so the geometry is not checked for that row.
    if (std::string(k.What) != "picked colour") EXPECT_FALSE(mm.GeometryValid);
  }
  // Values not above 0 change nothing.
  form.seStartArrowheadSizeValueChange(form.speLineWidth, 0);
  // Still the 5 from the width row, here and after the guarded attempt with 9 below.
  EXPECT_EQ(link->LineWidth, 5);
  form.IsSyncingControls = true;
  form.seStartArrowheadSizeValueChange(form.speLineWidth, 9);
  form.IsSyncingControls = false;
  EXPECT_EQ(link->LineWidth, 5);
  // The picker's own click: the colour dialog, preset with its colour.
  VclTest::AnswerColorDialog([&](TColorDialogView& D) {
    preset = D.CurrentColor();
    D.ChooseColor(static_cast<TColor>(0x00A0B0C0));
    D.Accept();
  });
  // Read before the click, because the dialog's answer changes it.
  const Integer picked = form.cpLineColor->SelectedColor();
  form.cpLineColor->Click();
  EXPECT_EQ(preset, picked);
  EXPECT_EQ(form.cpLineColor->SelectedColor(), 0x00A0B0C0);
  EXPECT_EQ(link->LineColor, Color32(static_cast<TColor>(0x00A0B0C0)));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// Through the commands and the board's mouse on a real database, across a
// close of the window and of the database.
TEST_F(NoteboardCommandsTest, ThreeBlocksTwoConnectedOneDeletedOutliveAReopen) {
  // Declared outside the block because it is all that is needed to find the board again; the
  // pointers inside end with the window.
  Integer board = -1;
  {
    TNoteboardForm& form = Board(u"End to end");
    board = dm->DatabaseState.CurrentNoteboardId;
    TNoteboard& mm = *form.mm;
    std::vector<TmmObjectBase*> added;
    for (const char16_t* title : {u"Plan", u"Build", u"Scrap"}) {
      // Run checks that the command is enabled before executing it, so this test cannot do what
      // the menu would refuse.
      Run(form.actAddNoteBlock);
      ASSERT_TRUE(form.edtInPlace->Visible());
      // The edit opens with the proposed title, which is emptied so that the typed text stands
      // alone. Return then accepts it.
      form.edtInPlace->SetText(WideString());
      VclTest::TypeText(form.edtInPlace, title);
      VclTest::Key(form.edtInPlace, VK_RETURN);
      // The new block has the focus, which is how it is picked up here.
      added.push_back(mm.FocusedBlock);
    }
    ASSERT_EQ(mm.BlockCount(), 3);
    // Apart from each other, through the position spins.
    for (std::size_t i = 0; i < added.size(); ++i) {
      // The spins act on the selection, so the block is selected and the controls refreshed for it
      // before they are set.
      Select({added[i]});
      form.RefreshView();
      // Lefts of 40, 340 and 640: blocks 160 wide then do not overlap, and each click below hits
      // the one it is meant for.
      form.seCellLeft->SetValue(40 + 300 * static_cast<Integer>(i));
      form.seCellTop->SetValue(60);
    }
    // The blocks have moved, so the board is brought up to date before the mouse is used on it.
    mm.RefreshBoard();
    // Presses and releases 50 pixels inside the block, with the scroll position taken off.
    auto clickOn = [&](const TmmObjectBase* B) {
      const Integer x = B->Left + 50 - mm.HorzPosition(), y = B->Top + 50 - mm.VertPosition();
      // Apart in time: no double click.
      VclTest::AdvanceClock(1000);
      VclTest::MouseDown(&mm, x, y);
      VclTest::MouseUp(&mm, x, y);
    };
    // A plain click makes the first block the focused one, from which the connector will start.
    clickOn(added[0]);
    ASSERT_EQ(mm.FocusedBlock, added[0]);
    Run(form.actConnectBlock);
    clickOn(added[1]);
    ASSERT_EQ(added[0]->Links.size(), 1u);
    // The second block connected to the third, which is then deleted.
    Run(form.actConnectBlock);
    // No click on the second block is needed beforehand: being picked as a target gave it the
    // focus, as its own connector shows below.
    clickOn(added[2]);
    ASSERT_EQ(added[1]->Links.size(), 1u);
    // Selects the third block, so that it is the one to be deleted. The answer is set before the
    // command because the question is asked while it runs.
    clickOn(added[2]);
    Dialogs.Answers = {mrFirstButton};
    Run(form.actDeleteBlock);
    ASSERT_EQ(mm.BlockCount(), 2);
    EXPECT_TRUE(added[1]->Links.empty());
    // The connector restyled through the "Line" page.
    mm.UpdateConnectorAnchors();
    // The anchors were just computed, so the two end points are current. The middle between them
    // lies on the line, and the assertion after the click confirms that it was hit.
    TmmCellLink* link = added[0]->Links[0].get();
    const Integer mx = (link->FromPoint.X + link->ToPoint.X) / 2 - mm.HorzPosition(),
                  my = (link->FromPoint.Y + link->ToPoint.Y) / 2 - mm.VertPosition();
    VclTest::AdvanceClock(1000);
    VclTest::MouseDown(&mm, mx, my);
    VclTest::MouseUp(&mm, mx, my);
    ASSERT_EQ(mm.CurrentLink, link);
    // Shows the "Line" page and fills it from the connector, so the controls used next belong to
    // it.
    form.RecordTabs->SetTabIndex(1);
    form.RecordTabsChange(1);
    form.RefreshView();
    VclTest::Click(form.rbCurve, 4, 4);
    form.speLineWidth->SetValue(4);
    EXPECT_EQ(link->ConnectorType, 2);
    EXPECT_EQ(link->LineWidth, 4);
    // Saved by the command, so the window closes with nothing left to store.
    Run(form.actSaveNoteboardToDB);
    EXPECT_FALSE(form.IsModified);
    CloseForm();
  }
  // The name is copied before the database is closed, to open the same file again.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  TNoteboardForm& again = ShownForm();
  // The board is chosen by its id, the one thing kept from before.
  Choose(board);
  TNoteboard& mm = *again.mm;
  ASSERT_EQ(mm.BlockCount(), 2);
  // Found by title, as the order of loading is not what is tested here.
  std::map<WideString, TmmObjectBase*> byTitle;
  for (Integer i = 0; i < mm.BlockCount(); ++i) byTitle[mm.Block(i)->TitleText] = mm.Block(i);
  // Checked first, because looking up a missing title with [] would add a null pointer and the
  // next lines would use it.
  ASSERT_TRUE(byTitle.count(u"Plan") && byTitle.count(u"Build"));
  TmmObjectBase* plan = byTitle[u"Plan"];
  TmmObjectBase* build = byTitle[u"Build"];
  EXPECT_EQ(std::make_pair(plan->Left, plan->Top), std::make_pair(40, 60));
  EXPECT_EQ(std::make_pair(build->Left, build->Top), std::make_pair(340, 60));
  ASSERT_EQ(plan->Links.size(), 1u);
  // InternalId values are compared within this session; they are not expected to equal those from
  // before the reopen.
  EXPECT_EQ(plan->Links[0]->LinkToId, build->InternalId);
  EXPECT_EQ(plan->Links[0]->ConnectorType, 2);
  EXPECT_EQ(plan->Links[0]->LineWidth, 4);
  EXPECT_TRUE(build->Links.empty());
  // Counted in the database as well: the deleted block and its connector left no rows behind.
  EXPECT_EQ(Rows(board), 2);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM CellLinks WHERE MindMapId = " + N(board) + u";"), 1);
}

}  // namespace
