// The noteboard window's block, connector and canvas commands and the
// handlers of the "Block" and "Line" property pages: what each writes to the
// board, its blocks and connectors.
#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "controls/ColorPickerButton.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixRVE.h"
#include "controls/PlixWrappers.h"
#include "controls/richactions/RVActions.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/GaugeBars.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/noteboard/NoteboardItems.h"
#include "sections/noteboard/NoteboardStore.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/noteboard/uNoteboardForm.h"

namespace {

// Distance between the bottom of the focused block and the top of a new linked one. A focused
// block with Top 100 and Height 80 puts the new block at Top 210.
constexpr Integer NoteboardLinkedBlockGap = 30;
// ScatterBlocks adds this to each drawn position, so a scattered block starts at least 5 from the
// top and left edges.
constexpr Integer NoteboardScatterMargin = 5;
constexpr Integer NoteboardMaxSize = 4000;

// The caption the border-style button shows after a choice; none keeps it.
const char16_t* NoteboardBorderCaption(Integer Style) {
  // The index is the style number stored with a block, so the order here must agree with the tags
  // of the border menu in WirePropertyControls, for example 7 Circle, 9 Round Rect and 11 Diamond.
  // The triangle styles 12 to 14 have no caption here and give nullptr.
  static const char16_t* const captions[] = {u"Single Line", u"Small Dots", u"Medium Dots", u"Long Dashes",
                                             u"Dots and Dashes", u"Inset", u"Raised", u"Circle",
                                             u"Triangle", u"Round Rect", u"Ellipse", u"Diamond"};
  return Style >= 0 && Style < 12 ? captions[Style] : nullptr;
}

}  // namespace

// ============================================================================
// the commands and their places
// ============================================================================

void TNoteboardForm::BuildCommands() {
  // These small tests read the data module and the board when they are called, not when the
  // commands are built, so one set of actions follows whichever noteboard is current. Without a
  // data module the id and folder type are -1, which fails all tests built on them.
  auto noteboardId = [] { return dm != nullptr ? dm->DatabaseState.CurrentNoteboardId : -1; };
  auto folderType = [] { return dm != nullptr ? dm->ChosenFolders[SectionNoteboard].FolderType : -1; };
  auto canvasShown = [folderType, noteboardId] { return folderType() == 402 && noteboardId() >= 0; };
  auto hasBlocks = [this] { return mm->BlockCount() > 0; };
  auto focused = [this, noteboardId] { return noteboardId() > 0 && mm->FocusedBlock != nullptr; };
  auto selected = [this, noteboardId] { return noteboardId() > 0 && mm->SelectedCount() > 0; };
  // Wraps a test into an action's update handler. The test is captured by value, because the
  // handler runs long after BuildCommands has returned and its local lambdas are gone.
  auto enable = [](std::function<bool()> When) { return [When](TAction& A) { A.SetEnabled(When()); }; };
  actAddNoteBlock = NewAction("actAddNoteBlock", u"Add Note Block", [this] { actAddNoteBlockExecute(); },
                              enable([noteboardId] { return noteboardId() > 0; }));
  actAddLinkedNoteBlock = NewAction("actAddLinkedNoteBlock", u"Add Linked Note Block",
                                    [this] { actAddLinkedNoteBlockExecute(); }, enable(selected));
  actDuplicateBlock = NewAction("actDuplicateBlock", u"Duplicate Note Block", [this] { actDuplicateBlockExecute(); },
                                enable(focused));
  actDuplicateBlock->SetHint(u"Creates a new Note Block based on the current one");
  actPasteAsNewBlock = NewAction("actPasteAsNewBlock", u"Paste Text as New Block", [this] { actPasteAsNewBlockExecute(); },
                                 enable([noteboardId] { return noteboardId() > 0; }));
  actDeleteBlock =
      NewAction("actDeleteBlock", u"Delete Note Block", [this] { actDeleteBlockExecute(); }, enable(selected));
  actDeleteBlock->SetHint(u"Delete Selected Note Block");
  actBringToFront = NewAction(
      "actBringToFront", u"Bring To Front",
      [this] {
        // The focused block is tested here as well as in the enable rule, so a call that does not
        // pass through that rule changes nothing and does not mark the board modified.
        if (mm->FocusedBlock == nullptr) return;
        mm->BringToFront();
        MarkModified();
        RefreshView();
      },
      enable(focused));
  actSendToBack = NewAction(
      "actSendToBack", u"Send To Back",
      [this] {
        if (mm->FocusedBlock == nullptr) return;
        mm->SendToBack();
        MarkModified();
        RefreshView();
      },
      enable(focused));
  actArrangeInColumns = NewAction("actArrangeInColumns", u"Arrange Blocks In Columns",
                                  [this] { actArrangeInColumnsExecute(); }, enable(hasBlocks));
  actScatterAll = NewAction("actScatterAll", u"Scatter All Note Blocks", [this] { ScatterBlocks(false); },
                            enable([noteboardId, hasBlocks] { return noteboardId() > 0 && hasBlocks(); }));
  actScatterSelected =
      NewAction("actScatterSelected", u"Scatter Selected Blocks", [this] { ScatterBlocks(true); }, enable(selected));
  // The focused block is the pivot and stays where it is, so a second selected block is needed
  // before there is anything to rotate.
  actRotateAroundBlock =
      NewAction("actRotateAroundBlock", u"Rotate Blocks Around Current Block", [this] { actRotateAroundBlockExecute(); },
                enable([this, focused] { return focused() && mm->SelectedCount() > 1; }));
  actSelectAllCells =
      NewAction("actSelectAllCells", u"Select All Blocks", [this] { actSelectAllCellsExecute(); }, enable(hasBlocks));

  actConnectBlock = NewAction(
      "actConnectBlock", u"Add Connector Line",
      [this] {
        // Only the mode is switched here. No connector exists yet, so the board is not marked
        // modified. The enable rules of this command and of the cancel command test ConnectMode in
        // opposite ways, so the two are not enabled together.
        mm->ConnectMode = true;
        RefreshView();
      },
      enable([this, focused] { return !mm->ConnectMode && focused(); }));
  actCancelConnectionLine = NewAction(
      "actCancelConnectionLine", u"Cancel Connection Line Creation",
      [this] {
        mm->ConnectMode = false;
        RefreshView();
      },
      enable([this] { return mm->ConnectMode; }));
  actDeleteConnectorLine = NewAction(
      "actDeleteConnectorLine", u"Delete Connector Line", [this] { actDeleteConnectorLineExecute(); },
      enable([this, noteboardId] {
        // The owner is needed as well as the connector, since deletion goes through the owning
        // block's RemoveLink.
        return noteboardId() > 0 && mm->CurrentLink != nullptr && mm->CurrentLinkOwner != nullptr;
      }));
  actApplyConnectorStyleToAll =
      NewAction("actApplyConnectorStyleToAll", u"Copy Current Style to All Connector Lines",
                [this] { actApplyConnectorStyleToAllExecute(); }, enable([this] { return mm->CurrentLink != nullptr; }));
  actApplyConnectorStyleToAll->SetHint(u"Applies current Connector Line style to all lines in this Mind Map");

  actChangeNoteboardCanvasColor =
      NewAction("actChangeNoteboardCanvasColor", u"Change Noteboard Background Color",
                [this] { actChangeNoteboardCanvasColorExecute(); }, enable(canvasShown));
  actNoteboardCanvasImage = NewAction("actNoteboardCanvasImage", u"Load Noteboard Background Image...",
                                      [this] { actNoteboardCanvasImageExecute(); }, enable(canvasShown));
  auto imageShown = [this, canvasShown] { return canvasShown() && mm->ShowCanvasImage && mm->CanvasImage != nullptr; };
  // This action has no handler of its own. CanvasCommandItems hangs it on the image position
  // submenus, so that they follow the same enable rule as the clear command.
  actIsNoteboardStat = NewAction("actIsNoteboardStat", u"Noteboard Background Image Position", {}, enable(imageShown));
  actClearCanvasImage = NewAction("actClearCanvasImage", u"Clear Noteboard Background Image",
                                  [this] { actClearCanvasImageExecute(); }, enable(imageShown));
  BuildSettingsCommands();
  opd = new TOpenDialog(this);
  opd->SetName("opd");
  opd->SetFilter(u"Pictures (*.png;*.jpg;*.jpeg;*.bmp)|*.png;*.jpg;*.jpeg;*.bmp|All files (*.*)|*.*");
  // The rich text actions need the data module's control panel. Code that uses
  // rvActionPasteSpecial1 therefore tests it for nullptr first.
  if (dm != nullptr) {
    FRichActions = std::make_unique<TrvActionPack>(this, ActionBaseList, &dm->RVAControlPanel1());
    rvActionPasteSpecial1 = FRichActions->Action(rvcPasteSpecial);
  }
  // ScatterBlocks draws its positions through this function object, so replacing it with a fixed
  // sequence makes the placement repeatable.
  RandomSource = [](Integer Range) { return Random(Range); };
}

void TNoteboardForm::BuildCommandMenus() {
  // The lists below copy the action pointers as they are now, so BuildCommands has to run before
  // this method and before BuildCommandBars.
  NoteboardSeparator(this, smNoteBlocks);
  for (TAction* a : {actAddNoteBlock, actAddLinkedNoteBlock, actDuplicateBlock, actPasteAsNewBlock, actDeleteBlock})
    NoteboardMenuItem(this, smNoteBlocks, a);
  NoteboardSeparator(this, smNoteBlocks);
  for (TAction* a : {actBringToFront, actSendToBack, actArrangeInColumns, actScatterAll, actScatterSelected})
    NoteboardMenuItem(this, smNoteBlocks, a);
  NoteboardSeparator(this, smNoteBlocks);
  NoteboardMenuItem(this, smNoteBlocks, actRotateAroundBlock);
  NoteboardSeparator(this, smNoteBlocks);
  NoteboardMenuItem(this, smNoteBlocks, actSetAsDefaultNoteBlockStyle);

  // The same helper fills the connector submenu of the board's popup menu, which keeps the two in
  // step: a connector command added there appears in both.
  ConnectorCommandItems(smConnector);

  // The rest of "F&ormat" is the text commands'.
  smNoteboardImagePosition = CanvasCommandItems(smFormat, "smNoteboardImagePosition");

  if (rvActionPasteSpecial1 != nullptr) NoteboardMenuItem(this, smEdit, rvActionPasteSpecial1);
  NoteboardMenuItem(this, smEdit, actSelectAllCells);
  NoteboardMenuItem(this, smEdit, actPasteAsNewBlock);

}

void TNoteboardForm::BuildCommandBars() {
  // The board's menu.
  TTBCustomItem* board = pmNoteboard->Items();
  // The popup menu gets items of its own for the same actions. Caption, enabled state and handler
  // belong to the action, so they need no second upkeep here.
  for (TAction* a : {actAddNoteBlock, actAddLinkedNoteBlock, actDuplicateBlock, actPasteAsNewBlock, actDeleteBlock})
    NoteboardMenuItem(this, board, a);
  NoteboardSeparator(this, board);
  auto* line = new TSpTBXSubmenuItem(this);
  line->SetName("smNoteboardConnectorLine");
  line->SetCaption(u"Connector Line");
  board->Add(line);
  ConnectorCommandItems(line);
  NoteboardSeparator(this, board);
  for (TAction* a : {actBringToFront, actSendToBack, actArrangeInColumns, actSelectAllCells})
    NoteboardMenuItem(this, board, a);
  NoteboardSeparator(this, board);
  // This second set of canvas items needs its own submenu name and pointer, while its position
  // items join those of the "Format" menu in ImagePositionItems.
  smNoteboardImagePosition2 = CanvasCommandItems(board, "smNoteboardImagePosition2");

  // The toolbars.
  for (TAction* a : {actAddNoteBlock, actAddLinkedNoteBlock, actDeleteBlock, actConnectBlock})
    NoteboardMenuItem(this, tbNoteboardControlBar->Items(), a);
  for (TAction* a : {actDuplicateBlock, actBringToFront, actSendToBack, actArrangeInColumns})
    NoteboardMenuItem(this, tbBlock->Items(), a);
}

void TNoteboardForm::ConnectorCommandItems(TTBCustomItem* Parent) {
  // The order given here is the order in the menu. Parent must already exist, but the method keeps
  // no pointer to it and can be called for several menus.
  for (TAction* a : {actSetConnectorAsDefault, actApplyConnectorStyleToAll}) NoteboardMenuItem(this, Parent, a);
  NoteboardSeparator(this, Parent);
  for (TAction* a : {actConnectBlock, actCancelConnectionLine}) NoteboardMenuItem(this, Parent, a);
  NoteboardSeparator(this, Parent);
  NoteboardMenuItem(this, Parent, actDeleteConnectorLine);
}

TSpTBXSubmenuItem* TNoteboardForm::CanvasCommandItems(TTBCustomItem* Parent, const char* SubmenuName) {
  // Called once for each menu that shows the canvas commands. The submenu's name comes from the
  // caller, because component names must be unique within one owner and the window owns both
  // submenus.
  for (TAction* a : {actChangeNoteboardCanvasColor, actNoteboardCanvasImage}) NoteboardMenuItem(this, Parent, a);
  auto* submenu = new TSpTBXSubmenuItem(this);
  submenu->SetName(SubmenuName);
  Parent->Add(submenu);
  submenu->SetAction(actIsNoteboardStat);
  // The tag is the position mode itself: 0 tiled, 1 tiled and fixed, 2 centered, 3 stretched.
  // ImagePositionClick stores it unchanged in CanvasImageMode, so reordering the captions would
  // change what a stored number means.
  Integer tag = 0;
  for (const char16_t* caption : {u"Tiled", u"Tiled and Fixed", u"Centered", u"Stretched"}) {
    // A constant copy is captured, since tag goes on counting while the loop runs. Each call of
    // the method adds four entries to ImagePositionItems.
    const Integer t = tag++;
    ImagePositionItems.push_back(NoteboardClickItem(this, submenu, caption, t, [this, t] { ImagePositionClick(t); }));
  }
  NoteboardSeparator(this, submenu);
  // "Cancel" has an empty handler and is left out of ImagePositionItems, as it stands for no
  // position mode.
  NoteboardClickItem(this, submenu, u"Cancel", -1, {});
  for (TAction* a : {actClearCanvasImage, actSetAsDefaultNoteboardColor}) NoteboardMenuItem(this, Parent, a);
  return submenu;
}

void TNoteboardForm::WirePropertyControls() {
  // The "Line" page.
  cpLineColor->OnChange = [this](TObject*) { cpLineColorChange(); };
  cpLineColor->OnClick = [this](TObject*) { cpLineColorClick(); };
  // All six buttons share one handler, which looks up the checked button itself instead of being
  // told which one was clicked.
  for (TplixRadioButton* b : {rbLine, rbCurve, rbSwoosh, rbDart, rbRounded, rbSquare})
    b->OnClick = [this](TObject*) { rbLineClick(); };
  // One pass builds the menus of the start end, the other those of the far end. The captured flag
  // later selects the From or the To fields of the current connector.
  for (const bool start : {true, false}) {
    TSpTBXSubmenuItem* types = start ? smiStartArrowType : smiEndArrowType;
    Integer tag = 0;
    for (const char16_t* caption : {u"None", u"Arrow", u"Circle", u"Square"}) {
      const Integer t = tag++;
      NoteboardClickItem(this, types, caption, t, [this, start, t] { ArrowTypeClick(start, t); });
    }
    TSpTBXSubmenuItem* anchors = start ? smiStartAnchorPos : smiEndAnchorPos;
    // Anchor tags begin at -1 for "Automatic", followed by 0 top, 1 bottom, 2 left and 3 right.
    // AnchorClick relies on the sign: a negative tag frees the end, any other is stored as the
    // side.
    tag = -1;
    for (const char16_t* caption : {u"Automatic", u"Always connect to Top of cell", u"Always connect to Bottom of cell",
                                    u"Always connect to Left of cell", u"Always connect to Right of cell"}) {
      const Integer t = tag++;
      NoteboardClickItem(this, anchors, caption, t, [this, start, t] { AnchorClick(start, t); });
    }
  }
  // The five spin edits share a handler and are told apart by the captured pointer. The minimum of
  // 1 agrees with that handler, which ignores zero and negative values.
  for (TTBXSpinEditItem* spin : {speLineWidth, seStartArrowheadSize, seStartTailSize, seEndArrowheadSize, seEndTailSize}) {
    spin->SetMinValue(1);
    spin->SetMaxValue(spin == speLineWidth ? 200 : 250);
    spin->OnValueChange = [this, spin](TObject*, double V) { seStartArrowheadSizeValueChange(spin, V); };
  }
  // The "Block" page.
  auto range = [](TTBXSpinEditItem* Spin, double Min, double Max) {
    Spin->SetMinValue(Min);
    Spin->SetMaxValue(Max);
  };
  // Border width and border offset each occupy one byte of the block's BorderWidth value, which is
  // why both ranges end at 255.
  range(seCellBorderWidth, 0, 255);
  range(smCellBorderOffset, 0, 255);
  range(seCellTop, 0, NoteboardMaxSize);
  range(seCellLeft, 0, NoteboardMaxSize);
  range(seCellWidth, 16, NoteboardMaxSize);
  range(seCellHeight, 16, NoteboardMaxSize);
  for (TTBXSpinEditItem* spin : {seTopMargin, seLeftMargin, seBottomMargin, seRightMargin}) range(spin, 0, 200);
  // All ten controls report to one handler, which compares the captured pointer to find the
  // property. A spin edit added here also needs a branch there, otherwise it falls into the margin
  // branch.
  for (TTBXSpinEditItem* spin : {seCellBorderWidth, smCellBorderOffset, seCellTop, seCellLeft, seCellWidth, seCellHeight,
                                 seTopMargin, seLeftMargin, seBottomMargin, seRightMargin})
    spin->OnValueChange = [this, spin](TObject*, double V) { seTopMarginValueChange(spin, V); };
  // Tag is the style number written to the blocks, and -1 hides the border. The menu is grouped
  // for reading and not in tag order: "Ellipse" with 10 stands before "Rounded Rectangle" with 9.
  struct TBorderChoice {
    const char16_t* Caption;
    Integer Tag;
  };
  // An empty caption is a separator.
  for (const TBorderChoice& c :
       {TBorderChoice{u"No Border", -1}, {u"", 0}, {u"Single Line", 0}, {u"Small Dotted", 1}, {u"Medium Dotted", 2},
        {u"Long Dashes", 3}, {u"Dots and Dashes", 4}, {u"", 0}, {u"Inset", 5}, {u"Raised", 6}, {u"", 0},
        {u"Circle", 7}, {u"Ellipse", 10}, {u"Rounded Rectangle", 9}, {u"Diamond", 11}, {u"Triangle (Up)", 8},
        {u"Triangle (Down)", 12}, {u"Triangle (Left)", 13}, {u"Triangle (Right)", 14}, {u"", 0}}) {
    // Separators carry tag 0, the same as "Single Line", so the empty caption has to be tested
    // before the tag is used.
    if (*c.Caption == u'\0') {
      NoteboardSeparator(this, smBorderStyle);
      continue;
    }
    const Integer tag = c.Tag;
    NoteboardClickItem(this, smBorderStyle, c.Caption, tag, [this, tag] { cbCellBorderVisibleClick(tag); });
  }
  // "Cancel" must keep its empty handler: cbCellBorderVisibleClick treats only -1 specially and
  // would mask -2 to 254 and store that as a style.
  NoteboardClickItem(this, smBorderStyle, u"Cancel", -2, {});
  smCellBorderColor->OnClick = [this](TObject*) { smCellBorderColorClick(); };
  tbiHideTitleIcon = NoteboardClickItem(this, smIconImage, u"Show or Hide Icon from Title", 0,
                                        [this] { tbiHideTitleIconClick(); });
  tbiChangeIcon = NoteboardClickItem(this, smIconImage, u"Change Icon...", 0, [this] { SpTBXItem81Click(); });
  // As a dropdown combo the button has two parts: the arrow opens the menu, and a click on the
  // face goes straight to the icon choice, as "Change Icon..." does.
  smIconImage->SetDropdownCombo(true);
  smIconImage->OnClick = [this](TObject*) { SpTBXItem81Click(); };
  cbTitleVisible->OnClick = [this](TObject*) { cbTitleVisibleClick(); };
  cbTitleFont->OnClick = [this](TObject*) { cbTitleFontClick(); };
  // Puts a colour palette into the button's dropdown. A pick in the palette is applied by its
  // OnChange, while a click on the button's face opens the full colour dialog.
  auto palette = [this](TSpTBXSubmenuItem* Button, const char* Name) {
    auto* p = new TTBXColorPalette(this);
    p->SetName(Name);
    Button->Add(p);
    Button->SetDropdownCombo(true);
    return p;
  };
  cpTitleTextColor = palette(cbTitleFontColor, "cpTitleTextColor");
  cpTitleBackColor = palette(cbTitleBackColor, "cpTitleBackColor");
  cpTitleTextColor->OnChange = [this](TObject*) { cpTitleTextColorChange(); };
  cpTitleBackColor->OnChange = [this](TObject*) { cpTitleBackColorChange(); };
  cbTitleFontColor->OnClick = [this](TObject*) { cbTitleFontColorClick(); };
  cbTitleBackColor->OnClick = [this](TObject*) { cbTitleBackColorClick(); };
  plixEdit1->SetHint(u"Double-clicking on the Shape's title also edits the text");
  plixEdit1->OnChange = [this](TObject*) { plixEdit1Change(); };
  cbShadowVisible->OnClick = [this](TObject*) { cbShadowVisibleClick(); };
  // The submenu sets the shadow to a definite state, on or off, whatever it was before. The check
  // box above it passes its own state, and both ways meet in ApplyShadow.
  auto* shadow = new TSpTBXSubmenuItem(this);
  shadow->SetName("smShadowVisible");
  shadow->SetCaption(u"Show/Hide Shadow");
  tbBlockPanel->Items()->Add(shadow);
  tbiRemoveShadow = NoteboardClickItem(this, shadow, u"Remove Shadow", 0, [this] { ApplyShadow(false); });
  tbiApplyShadow = NoteboardClickItem(this, shadow, u"Show Shadow", 0, [this] { ApplyShadow(true); });
  smShadowColor = NoteboardClickItem(this, shadow, u"Change Shadow Color", 0, [this] { smShadowColorClick(); });
  NoteboardSeparator(this, shadow);
  NoteboardClickItem(this, shadow, u"Cancel", 0, {});
  // Both gauges share a handler, which receives the gauge to tell sharpness from opacity.
  for (TGaugeBar* gauge : {gbSharpness, gbOpacity})
    gauge->OnUserChange = [this, gauge](TObject*) { gbSharpnessUserChange(gauge); };
}

// ============================================================================
// helpers
// ============================================================================

std::vector<TmmObjectBase*> TNoteboardForm::SelectedBlocks() const {
  // The result is a snapshot in board order. Selecting or clearing blocks afterwards does not
  // change it, which actAddLinkedNoteBlockExecute needs. Its pointers must not be used after a
  // listed block has been removed.
  std::vector<TmmObjectBase*> blocks;
  for (Integer i = 0; i < mm->BlockCount(); ++i)
    if (mm->Block(i)->Selected) blocks.push_back(mm->Block(i));
  return blocks;
}

// Can return nullptr when the board makes no block, so the callers test the result before they
// write a row or move the focus.
TmmObjectBase* TNoteboardForm::AddCentredBlock() {
  TmmObjectBase* b = mm->AddBlock(-1, -1);
  if (b == nullptr) return nullptr;
  // The middle of the part of the board in view, wherever it is scrolled to.
  Integer left = mm->HorzPosition() + std::max(0, (mm->Width() - b->Width) / 2);
  // In a view 600 high, scrolled to 300, a block 100 high gets top 300 + 250 = 550. For a block
  // taller than the view the offset would be negative, so it becomes 0 and the block starts at the
  // upper edge of the view.
  Integer top = mm->VertPosition() + std::max(0, (mm->Height() - b->Height) / 2);
  // SnapPoint takes top before left. The limits below follow the snap, so the final position
  // cannot be negative whatever grid point comes out.
  if (mm->SnapToGrid) mm->SnapPoint(mm->SnapSize, top, left);
  b->Left = std::max(0, left);
  b->Top = std::max(0, top);
  return b;
}

void TNoteboardForm::AttachBodyEditor(TmmObjectBase& Block) {
  if (!Block.BodyEditor) return;
  // The store's factory gave the editor the window's handlers and menu.
  Block.BodyEditor->Show();
}

void TNoteboardForm::InsertBlockRow(TmmObjectBase& Block) {
  // Without a store or data module the block stays on the board with no row written. Otherwise the
  // row's id is kept in the block. For a duplicate this runs twice on the same block, the second
  // time with its body text.
  if (!FStore || dm == nullptr) return;
  Block.id = FStore->WriteBlockRow(Block);
}

void TNoteboardForm::FocusNewBlock(TmmObjectBase& Block) {
  // Clearing the old selection first leaves the new block as the only selected one. The count is
  // renewed before the view is refreshed, because the enable rules of the block commands depend on
  // it.
  mm->SelectAll(false);
  mm->FocusedBlock = &Block;
  mm->SetBlockSelected(&Block, true);
  mm->CountSelected();
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
}

// ============================================================================
// block commands
// ============================================================================

void TNoteboardForm::actAddNoteBlockExecute() {
  // The row is written before the block gets the focus, so the block has its id by then. Title
  // editing starts last, when the block is already focused and its body editor is shown.
  mm->SelectAll(false);
  TmmObjectBase* b = AddCentredBlock();
  if (b == nullptr) return;
  InsertBlockRow(*b);
  FocusNewBlock(*b);
  AttachBodyEditor(*b);
  actEditCellTitleExecute();
}

void TNoteboardForm::actAddLinkedNoteBlockExecute() {
  // The focused block and the selection are read before the new block is made, since FocusNewBlock
  // replaces both. Taken later, the new block would be its own and only source.
  TmmObjectBase* from = mm->FocusedBlock;
  const std::vector<TmmObjectBase*> sources = SelectedBlocks();
  TmmObjectBase* b = AddCentredBlock();
  if (b == nullptr) return;
  if (from != nullptr) {
    // Places the block under the focused one, flush with its left edge, in place of the centred
    // position. Without a focused block the centred position stands.
    b->Top = from->Top + from->Height + NoteboardLinkedBlockGap;
    b->Left = from->Left;
  }
  mm->FocusedBlock = b;
  // Each connector belongs to its source block and names its target by InternalId, so three
  // selected blocks give three connectors ending at the new one. The test keeps the new block from
  // being linked to itself.
  for (TmmObjectBase* s : sources)
    if (s != b) s->AddLink(b->InternalId);
  // Its row comes with the next save.
  FocusNewBlock(*b);
  RebuildCellsList();
  AttachBodyEditor(*b);
  // The cursor goes into the body text here, whereas "Add Note Block" starts with the title.
  if (b->BodyEditor && b->BodyEditor->CanFocus()) b->BodyEditor->SetFocus();
}

void TNoteboardForm::actDuplicateBlockExecute() {
  TmmObjectBase* source = mm->FocusedBlock;
  if (source == nullptr) return;
  // The body is saved to memory before the focus and selection move to the copy. The argument
  // false writes the whole text, not just the part selected in the editor. A block without an
  // editor leaves the stream empty.
  TMemoryStream body;
  TPlixRVE* sourceEditor = TNoteboardStore::BodyEditorOf(*source);
  if (sourceEditor != nullptr) sourceEditor->SaveRVFToStream(body, false);
  // Kept as the original does: the copied style stays the default.
  actSetAsDefaultNoteBlockStyleExecute();
  mm->SelectAll(false);
  TmmObjectBase* copy = AddCentredBlock();
  if (copy == nullptr) return;
  InsertBlockRow(*copy);
  FocusNewBlock(*copy);
  AttachBodyEditor(*copy);
  TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*copy);
  if (editor != nullptr && body.GetSize() > 0) {
    // Saving left the stream position at the end, so without this step the load would find nothing
    // to read. An empty stream skips the whole branch, and the row already written stands.
    body.SetPosition(0);
    editor->LoadRVFFromStream(body);
    copy->BodyEditor->SetColor(Color32(WinColor(mm->DefaultBlock.BodyBackground)));
    // A rich text view has to be formatted after its content is replaced, before it can show the
    // new text.
    editor->Format();
    // The body is part of the row written at once.
    InsertBlockRow(*copy);
  }
  actEditCellTitleExecute();
}

void TNoteboardForm::actPasteAsNewBlockExecute() {
  // Makes an ordinary new block first and then lets the rich text paste command fill its body. If
  // there is no editor or no paste command, the empty block stays on the board.
  mm->SelectAll(false);
  TmmObjectBase* b = AddCentredBlock();
  if (b == nullptr) return;
  InsertBlockRow(*b);
  FocusNewBlock(*b);
  RebuildCellsList();
  AttachBodyEditor(*b);
  TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*b);
  if (editor == nullptr || rvActionPasteSpecial1 == nullptr) return;
  if (editor->CanFocus()) editor->SetFocus();
  // The actions are pointed at this editor only for the one paste. Releasing it afterwards keeps
  // later rich text commands from still aiming at this block.
  FRichActions->SetEditor(editor);
  rvActionPasteSpecial1->Execute();
  FRichActions->SetEditor(nullptr);
}

void TNoteboardForm::actDeleteBlockExecute() {
  if (dm == nullptr || !FStore) return;
  Tdm& d = *dm;
  TPlixDBTable& rows = d.Table("MindMapRecs");
  // The table has to be open, because the blocks' rows are looked up in it further down.
  if (!rows.GetActive() || mm->SelectedCount() == 0) return;
  if (d.Settings.ConfirmDeleteItem) {
    // With confirmation switched on but nothing to ask with, the blocks are kept.
    if (d.Dialogs == nullptr) return;
    bool showAgain = true;
    const Integer answer =
        d.Dialogs->AskOnce(TDataModuleMessage::Warning,
                           u"Are you sure you want to delete the selected Note Blocks? Once deleted, you will not be "
                           u"able to retrieve the data.",
                           {u"&Delete", u"Do &Not Delete"}, showAgain);
    // The "ask again" choice is stored before the answer is tested, so it counts even when the
    // user decides not to delete.
    d.Settings.ConfirmDeleteItem = showAgain;
    if (answer != mrFirstButton) return;
  }
  d.DatabaseState.CurrentNoteboardCellDBId = -1;
  // A title being edited is dropped without being stored, as its block may be among those removed.
  // The pointer is cleared before the box is hidden, so nothing set off by the hiding can still
  // reach the block.
  if (TitleEditBlock != nullptr) {
    TitleEditBlock = nullptr;
    IsTitleEditing = false;
    edtInPlace->SetVisible(false);
  }
  // The board's own pointers are released before any block goes, as they may refer to a removed
  // block or to a connector it owns.
  mm->FocusedBlock = nullptr;
  mm->CurrentLink = nullptr;
  mm->CurrentLinkOwner = nullptr;
  std::vector<Integer> gone;
  // Runs from the end because each removal moves the later blocks down by one. With blocks 0 to 4,
  // removing block 3 leaves 0 to 2 in place, so none is skipped.
  for (Integer i = mm->BlockCount() - 1; i >= 0; --i) {
    TmmObjectBase* b = mm->Block(i);
    if (!b->Selected) continue;
    // The row is not deleted here: its id is only queued in the store's DeletedBlockIds. A block
    // that has no row yet, such as a linked block not saved so far, is simply taken off the board.
    if (!b->CellID.empty() && rows.Locate("CellID", Variant(AnsiToWide(b->CellID)), {})) {
      const Integer id = rows.GetInteger("id");
      if (id > 0) FStore->DeletedBlockIds.push_back(id);
    }
    // The id is copied before the removal, because the connector clean-up below needs it when the
    // block itself is gone.
    gone.push_back(b->InternalId);
    mm->RemoveBlock(b);
  }
  // Connectors to the deleted blocks go with them: kept, they would be saved
  // and loaded for ever without being drawn.
  for (Integer i = 0; i < mm->BlockCount(); ++i) {
    TmmObjectBase* b = mm->Block(i);
    // Also counts down, since RemoveLink shortens the list. The test comes before the decrement,
    // so three connectors are visited as 2, 1, 0 and the unsigned index stops without wrapping
    // round.
    for (std::size_t l = b->Links.size(); l-- > 0;)
      if (std::find(gone.begin(), gone.end(), b->Links[l]->LinkToId) != gone.end()) b->RemoveLink(b->Links[l].get());
  }
  mm->CountSelected();
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::actArrangeInColumnsExecute() {
  // The cells list's order: its top-level nodes as sorted.
  std::vector<TmmObjectBase*> order;
  // The list is rebuilt first so that its nodes match the present blocks, as each node leads to
  // its block by an index into the board.
  RebuildCellsList();
  TVirtualNode* root = vstCells->RootNode();
  for (Cardinal i = 0; i < root->ChildCount(); ++i) {
    const Integer index = CellBlockIndex(root->Child(i));
    // An index outside the board is passed over. Only the top-level nodes are read, so a block
    // that appears solely below another node would keep its position.
    if (index >= 0 && index < mm->BlockCount()) order.push_back(mm->Block(index));
  }
  // Fills rows from left to right. With a client width of 800, side margins of 10, a gap of 20 and
  // blocks 300 wide, w is 780. The second block starts at 330 and fits, since 330 + 300 + 10 is
  // 640. The third would start at 650 and need 960, so it opens a new row.
  const Integer m = mm->ArrangeMarginLeft;
  const Integer w = mm->ClientWidth() - mm->ArrangeMarginLeft - mm->ArrangeMarginRight;
  Integer x = m, y = mm->ArrangeMarginTop, h = 0;
  for (TmmObjectBase* b : order) {
    // The first test lets a block wider than the whole row stay at the row's start; without it
    // such a block would leave an empty row above itself.
    if (x != m && x + b->Width + m > w) {
      x = m;
      y += h + mm->ArrangeSpacingY;
      h = 0;
    }
    b->Left = x;
    b->Top = y;
    x += b->Width + mm->ArrangeSpacingX;
    // The tallest block of the row decides how far down the next row begins, so rows do not
    // overlap when heights differ.
    h = std::max(h, b->Height);
  }
  mm->GeometryValid = false;
  RefreshView();
  MarkModified();
}

void TNoteboardForm::ScatterBlocks(bool SelectedOnly) {
  // Both scatter commands end here. Positions are drawn for each block on its own, so blocks may
  // land on top of one another.
  const Integer boardW = mm->Width(), boardH = mm->Height();
  auto place = [this](Integer Range) {
    // A block larger than the board (no range to draw from) stays at the
    // margin.
    return NoteboardScatterMargin + (Range > 0 ? RandomSource(Range) : 0);
  };
  for (Integer i = 0; i < mm->BlockCount(); ++i) {
    TmmObjectBase* b = mm->Block(i);
    if (SelectedOnly && !b->Selected) continue;
    // The 10 taken off is the margin on both sides. On a board 800 wide, a block 200 wide has a
    // range of 590. A draw of 0 to 589 gives Left 5 to 594, and the right edge stays within 794.
    b->Top = place(boardH - b->Height - 10);
    b->Left = place(boardW - b->Width - 10);
  }
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::actRotateAroundBlockExecute() {
  TmmObjectBase* f = mm->FocusedBlock;
  if (f == nullptr || mm->SelectedCount() <= 1) return;
  // Block centres are computed with integer halves, so a block 101 wide counts 50 to its centre.
  // The same halves are taken off again below, so odd sizes add no drift.
  const double cx = f->Left + f->Width / 2, cy = f->Top + f->Height / 2;
  // One degree for each call; repeating the command turns the blocks further.
  const double a = 1.0 * M_PI / 180.0;
  for (TmmObjectBase* b : SelectedBlocks()) {
    if (b == f) continue;
    const double px = b->Left + b->Width / 2, py = b->Top + b->Height / 2;
    // Halves round to the even neighbour (the default rounding mode).
    const Integer x = static_cast<Integer>(std::nearbyint(std::cos(a) * (px - cx) + std::sin(a) * (py - cy) + cx));
    // Since y grows downwards, the turn is anticlockwise on the screen. Around a centre at 400,
    // 300, a block centred at 500, 300 gets x 499.98, rounded to 500, and y 298.25, rounded to
    // 298.
    const Integer y = static_cast<Integer>(std::nearbyint(std::cos(a) * (py - cy) - std::sin(a) * (px - cx) + cy));
    b->Left = x - b->Width / 2;
    b->Top = y - b->Height / 2;
  }
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::actSelectAllCellsExecute() {
  mm->SelectAll(true);
  mm->CountSelected();
  // Gives the selection a focused block if there was none, because duplicating, layering and
  // rotating need one. A focus that already exists is kept. Only the selection changes, so the
  // board is not marked modified.
  if (mm->FocusedBlock == nullptr && mm->BlockCount() > 0) mm->FocusedBlock = mm->Block(0);
  RefreshView();
}

// ============================================================================
// connector commands
// ============================================================================

void TNoteboardForm::actDeleteConnectorLineExecute() {
  if (mm->CurrentLink == nullptr || mm->CurrentLinkOwner == nullptr) return;
  // The connector is removed while the pointers to it are still set. They are cleared right after,
  // HotLink included, as it may refer to the same connector.
  mm->CurrentLinkOwner->RemoveLink(mm->CurrentLink);
  mm->GeometryValid = false;
  mm->CurrentLink = nullptr;
  mm->CurrentLinkOwner = nullptr;
  mm->HotLink = nullptr;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::actApplyConnectorStyleToAllExecute() {
  // Copies the look and the anchors of the current connector to every other one on the board, not
  // just to those of the selected blocks. LinkToId is left out, so each connector still leads to
  // its own target.
  const TmmCellLink* c = mm->CurrentLink;
  if (c == nullptr) return;
  for (Integer i = 0; i < mm->BlockCount(); ++i)
    for (const auto& l : mm->Block(i)->Links) {
      if (l.get() == c) continue;
      l->LineColor = c->LineColor;
      l->LineWidth = c->LineWidth;
      l->ConnectorType = c->ConnectorType;
      l->ToArrowHeadSize = c->ToArrowHeadSize;
      l->ToArrowHeadTailSize = c->ToArrowHeadTailSize;
      l->ToArrowHeadType = c->ToArrowHeadType;
      l->FromArrowHeadSize = c->FromArrowHeadSize;
      l->FromArrowHeadTailSize = c->FromArrowHeadTailSize;
      l->FromArrowHeadType = c->FromArrowHeadType;
      // The fixed flag and the side travel together: a side alone would have no effect on an end
      // that is set to automatic.
      l->StaticFromPos = c->StaticFromPos;
      l->iFromPos = c->iFromPos;
      l->StaticToPos = c->StaticToPos;
      l->iToPos = c->iToPos;
      l->ToArrowColor = c->ToArrowColor;
      l->FromArrowColor = c->FromArrowColor;
    }
  mm->GeometryValid = false;
  RefreshView();
  MarkModified();
}

// ============================================================================
// canvas commands
// ============================================================================

void TNoteboardForm::actChangeNoteboardCanvasColorExecute() {
  if (dm == nullptr || dm->ChosenFolders[SectionNoteboard].FolderType != 402) return;
  // The dialog works on a window colour and the board on a 32-bit one, hence the conversion each
  // way. The variable carries the present colour in and the choice out; on cancel the board is
  // left alone.
  Integer color = WinColor(mm->CanvasColor);
  if (!dm->ColorDialog(color)) return;
  mm->CanvasColor = Color32(static_cast<TColor>(color));
  mm->RefreshBoard();
  MarkModified();
}

void TNoteboardForm::actNoteboardCanvasImageExecute() {
  if (dm == nullptr || dm->ChosenFolders[SectionNoteboard].FolderType != 402) return;
  if (!opd->Execute()) return;
  // The file is read into a separate bitmap and handed to the board only when it has loaded and
  // has a size, so a failed load leaves the present background in place.
  auto picture = std::make_unique<TBitmap32>();
  try {
    picture->LoadFromFile(UTF8Encode(opd->FileName()));
  } catch (const std::exception&) {
    picture.reset();
  }
  if (!picture || picture->Width() <= 0 || picture->Height() <= 0) {
    // The canvas stays as it was; the user hears why.
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                               u"The picture \"" + opd->FileName() + u"\" could not be loaded.");
    return;
  }
  mm->CanvasImage = std::move(picture);
  // An earlier clear may have switched the picture off, so the flag is set again. The position and
  // clear commands are enabled through it too.
  mm->ShowCanvasImage = true;
  mm->RefreshBoard();
  MarkModified();
}

void TNoteboardForm::ImagePositionClick(Integer Tag) {
  if (dm == nullptr || !mm->CanvasImage || dm->ChosenFolders[SectionNoteboard].FolderType != 402) return;
  // The tag comes straight from the submenu, 0 for tiled up to 3 for stretched. Without a picture
  // the click is ignored.
  mm->CanvasImageMode = Tag;
  mm->RefreshBoard();
  MarkModified();
}

void TNoteboardForm::actClearCanvasImageExecute() {
  if (dm == nullptr || dm->ChosenFolders[SectionNoteboard].FolderType != 402) return;
  // The bitmap object stays and is only emptied, so CanvasImage is still not nullptr. It is this
  // flag that disables the clear and position commands afterwards.
  mm->ShowCanvasImage = false;
  if (mm->CanvasImage) mm->CanvasImage->SetSize(0, 0);
  mm->RefreshBoard();
  MarkModified();
}

// ============================================================================
// the "Line" page
// ============================================================================

void TNoteboardForm::cpLineColorChange() {
  // While IsSyncingControls is set, a change in the control is not a user's choice: acting on it
  // would write the value back and mark the board modified. The other handlers with this test rely
  // on the same rule.
  if (IsSyncingControls || mm->CurrentLink == nullptr) return;
  mm->CurrentLink->LineColor = Color32(static_cast<TColor>(cpLineColor->SelectedColor()));
  MarkModified();
  RefreshView();
}

void TNoteboardForm::cpLineColorClick() {
  if (IsSyncingControls || dm == nullptr || mm->CurrentLink == nullptr) return;
  Integer color = cpLineColor->SelectedColor();
  if (!dm->ColorDialog(color)) return;
  mm->CurrentLink->LineColor = Color32(static_cast<TColor>(color));
  MarkModified();
  RefreshView();
}

void TNoteboardForm::rbLineClick() {
  if (IsSyncingControls || mm->CurrentLink == nullptr) return;
  // The stored type numbers are not the buttons' positions: 1 is not offered here, so "Curve" is
  // 2. The table keeps each button with its number.
  const std::pair<TplixRadioButton*, Integer> kinds[] = {{rbLine, 0}, {rbCurve, 2},   {rbSwoosh, 3},
                                                          {rbDart, 4}, {rbRounded, 5}, {rbSquare, 6}};
  for (const auto& [button, type] : kinds)
    if (button->Checked()) mm->CurrentLink->ConnectorType = type;
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::ArrowTypeClick(bool Start, Integer Tag) {
  // Start means the From end, at the block that owns the connector; the other end is at the block
  // named by LinkToId.
  if (mm->CurrentLink == nullptr) return;
  (Start ? mm->CurrentLink->FromArrowHeadType : mm->CurrentLink->ToArrowHeadType) = Tag;
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::AnchorClick(bool Start, Integer Tag) {
  TmmCellLink* l = mm->CurrentLink;
  if (l == nullptr) return;
  // Tag 2 fixes the end to the left side and stores 2. A later -1 only clears the flag, and the
  // side keeps its 2, unused until a side is chosen again.
  bool& fixed = Start ? l->StaticFromPos : l->StaticToPos;
  fixed = Tag >= 0;
  if (fixed) (Start ? l->iFromPos : l->iToPos) = Tag;
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::seStartArrowheadSizeValueChange(TTBXSpinEditItem* Spin, double Value) {
  TmmCellLink* l = mm->CurrentLink;
  // Written as a negated test so that a value that is not a number is refused along with zero and
  // negative ones.
  if (IsSyncingControls || l == nullptr || !(Value > 0)) return;
  const Integer v = static_cast<Integer>(Value);
  if (Spin == speLineWidth)
    l->LineWidth = v;
  else if (Spin == seStartArrowheadSize)
    l->FromArrowHeadSize = v;
  else if (Spin == seStartTailSize)
    l->FromArrowHeadTailSize = v;
  else if (Spin == seEndArrowheadSize)
    l->ToArrowHeadSize = v;
  else if (Spin == seEndTailSize)
    l->ToArrowHeadTailSize = v;
  else
    return;
  // Reached only when one of the five fields was written; an unknown control returns above without
  // marking the board modified.
  mm->GeometryValid = false;
  MarkModified();
  RefreshView();
}

// ============================================================================
// the "Block" page
// ============================================================================

void TNoteboardForm::seTopMarginValueChange(TTBXSpinEditItem* Spin, double Value) {
  // Applies one value to every selected block, so typing a Top or Left lines all of them up on
  // that edge.
  if (IsSyncingControls) return;
  const Integer v = static_cast<Integer>(Value);
  for (TmmObjectBase* b : SelectedBlocks()) {
    if (Spin == seCellBorderWidth || Spin == smCellBorderOffset) {
      if (Value > 0 && Value < 255) {
        // BorderWidth packs three values: the width in bits 0 to 7, the style in bits 8 to 15 and
        // the offset in bits 16 to 23. Starting from 0x00020103, a width of 5 gives 0x00020105,
        // and an offset of 4 then gives 0x00040105. The mask clears just the one byte, so the
        // style survives.
        const Integer shift = Spin == seCellBorderWidth ? 0 : 16;
        b->BorderWidth = static_cast<Integer>((static_cast<Cardinal>(b->BorderWidth) & ~(0xFFu << shift)) |
                                              (static_cast<Cardinal>(v) << shift));
        mm->GeometryValid = false;
      }
    } else if (Spin == seCellWidth || Spin == seCellHeight) {
      const bool width = Spin == seCellWidth;
      // The limit is tested for each block, since minimum sizes may differ: the same value can
      // resize one selected block and leave another as it was.
      if (Value > (width ? b->MinWidth : b->MinHeight) && Value < NoteboardMaxSize) {
        (width ? b->Width : b->Height) = v;
        // The cached shadow was made for the old size and has to be made anew.
        b->ShadowCacheValid = false;
        mm->GeometryValid = false;
      }
    } else if (Spin == seCellTop || Spin == seCellLeft) {
      if (Value >= 0) {
        (Spin == seCellTop ? b->Top : b->Left) = v;
        mm->GeometryValid = false;
      }
    } else if (TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*b)) {
      // SetMargins takes all four sides at once, so the present ones are read first and just the
      // edited side is replaced.
      Integer left = editor->LeftMargin(), top = editor->TopMargin(), right = editor->RightMargin(),
              bottom = editor->BottomMargin();
      if (Spin == seTopMargin) top = v;
      if (Spin == seLeftMargin) left = v;
      if (Spin == seBottomMargin) bottom = v;
      if (Spin == seRightMargin) right = v;
      editor->SetMargins(left, top, right, bottom);
    }
    // The text is laid out again for each block, because a new width or margin changes where its
    // lines break.
    if (TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*b)) editor->Format();
  }
  mm->RefreshBoard();
  MarkModified();
}

void TNoteboardForm::cbCellBorderVisibleClick(Integer Tag) {
  if (IsSyncingControls) return;
  for (TmmObjectBase* b : SelectedBlocks()) {
    // Hiding the border leaves the style byte as it is, so the block still remembers its last
    // style.
    if (Tag == -1) {
      b->BorderVisible = false;
      continue;
    }
    b->BorderVisible = true;
    // The style goes into the second byte alone. With 0x00020003 and tag 7 the result is
    // 0x00020703, so width 3 and offset 2 are kept.
    b->BorderWidth = static_cast<Integer>((static_cast<Cardinal>(b->BorderWidth) & ~0xFF00u) |
                                          (static_cast<Cardinal>(Tag & 0xFF) << 8));
  }
  if (Tag != -1) {
    // The button shows the last style chosen. The tag is always updated, but for styles without a
    // caption, 12 to 14, the old caption stays.
    smBorderStyle->SetTag(Tag);
    if (const char16_t* caption = NoteboardBorderCaption(Tag)) smBorderStyle->SetCaption(caption);
  }
  mm->RefreshBoard();
  MarkModified();
}

void TNoteboardForm::smCellBorderColorClick() {
  if (IsSyncingControls || dm == nullptr || mm->SelectedCount() == 0) return;
  // The dialog opens with the focused block's colour, or black without one, but the choice goes to
  // all selected blocks.
  Integer color = mm->FocusedBlock != nullptr ? WinColor(mm->FocusedBlock->BorderColor) : clBlack;
  if (!dm->ColorDialog(color)) return;
  for (TmmObjectBase* b : SelectedBlocks()) b->BorderColor = Color32(static_cast<TColor>(color));
  mm->RefreshBoard();
  MarkModified();
}

void TNoteboardForm::SpTBXItem81Click() {
  if (dm == nullptr || !FStore || mm->SelectedCount() == 0) return;
  TIcon chosen;
  if (dm->ShowIconLibrary(&chosen) == 1 && !chosen.Empty()) {
    TPlixPngImageList& icons = FStore->ImageListCells();
    icons.AddIcon(&chosen, false, true);
    // The icon just added is the last in the list: with 12 pictures before, the count is now 13
    // and the index 12. All selected blocks share this one list entry.
    const Integer index = icons.Count() - 1;
    for (TmmObjectBase* b : SelectedBlocks()) {
      // Each block keeps a copy of its own: changing one changes no other.
      b->CustomIcon = std::make_unique<TIcon>();
      b->CustomIcon->Assign(&chosen);
      b->CustomIconIndex = index;
    }
  }
  MarkModified();
  RefreshView();
}

void TNoteboardForm::tbiHideTitleIconClick() {
  if (IsSyncingControls || mm->FocusedBlock == nullptr) return;
  // Only the focused block is switched, not the whole selection, so blocks with different settings
  // do not flip against each other.
  mm->FocusedBlock->TitleIconVisible = !mm->FocusedBlock->TitleIconVisible;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::cbTitleVisibleClick() {
  if (IsSyncingControls || mm->FocusedBlock == nullptr) return;
  mm->FocusedBlock->TitleVisible = !mm->FocusedBlock->TitleVisible;
  MarkModified();
  RefreshView();
}

void TNoteboardForm::cbTitleFontClick() {
  if (dm == nullptr || dm->fd == nullptr || mm->SelectedCount() == 0) return;
  // The dialog starts from the focused block's title font. Assign copies the settings both ways,
  // so every block keeps a font object of its own.
  if (mm->FocusedBlock != nullptr) dm->fd->Font()->Assign(mm->FocusedBlock->TitleFont.get());
  if (!dm->fd->Execute()) return;
  for (TmmObjectBase* b : SelectedBlocks()) b->TitleFont->Assign(dm->fd->Font());
  MarkModified();
  RefreshView();
}

void TNoteboardForm::cpTitleTextColorChange() {
  if (IsSyncingControls || mm->SelectedCount() == 0) return;
  for (TmmObjectBase* b : SelectedBlocks()) b->TitleFont->SetColor(cpTitleTextColor->Color());
  MarkModified();
  RefreshView();
}

void TNoteboardForm::cpTitleBackColorChange() {
  if (IsSyncingControls || mm->SelectedCount() == 0) return;
  // The palette gives a window colour, while the block stores its title background as a 32-bit
  // one.
  for (TmmObjectBase* b : SelectedBlocks()) b->TitleBackground = Color32(cpTitleBackColor->Color());
  MarkModified();
  RefreshView();
}

void TNoteboardForm::cbTitleFontColorClick() {
  if (IsSyncingControls || dm == nullptr || mm->SelectedCount() == 0) return;
  Integer color = clBlack;
  // The choice is only handed to the palette here; writing it to the selected blocks is the work
  // of cpTitleTextColorChange.
  if (dm->ColorDialog(color)) cpTitleTextColor->SetColor(static_cast<TColor>(color));
}

void TNoteboardForm::cbTitleBackColorClick() {
  if (IsSyncingControls || dm == nullptr || mm->SelectedCount() == 0) return;
  Integer color = clWhite;
  // As with the text colour, the blocks are written in cpTitleBackColorChange and not here.
  if (dm->ColorDialog(color)) cpTitleBackColor->SetColor(static_cast<TColor>(color));
}

void TNoteboardForm::plixEdit1Change() {
  if (IsSyncingControls || mm->FocusedBlock == nullptr) return;
  // Runs at every change of the text, so the title follows the typing. The cells list is repainted
  // but not rebuilt, so its nodes stay where they are meanwhile.
  mm->FocusedBlock->TitleText = plixEdit1->Text();
  MarkModified();
  mm->RefreshBoard();
  vstCells->Invalidate();
}

void TNoteboardForm::ApplyShadow(bool Show) {
  if (IsSyncingControls || mm->SelectedCount() == 0) return;
  for (TmmObjectBase* b : SelectedBlocks()) {
    b->ShadowVisible = Show;
    // The cached shadow is dropped with every change of a shadow property, here and in the gauge
    // and colour handlers; otherwise the old one could still be drawn.
    b->ShadowCacheValid = false;
  }
  MarkModified();
  RefreshView();
}

void TNoteboardForm::cbShadowVisibleClick() {
  // The check box has turned already: its state says which.
  ApplyShadow(cbShadowVisible->Checked());
}

void TNoteboardForm::gbSharpnessUserChange(TGaugeBar* Gauge) {
  if (IsSyncingControls || mm->SelectedCount() == 0) return;
  for (TmmObjectBase* b : SelectedBlocks()) {
    // Sharpness runs against blur: position 30 gives a blur of 2 and position 2 a blur of 30.
    // Opacity is taken over as it is.
    if (Gauge == gbSharpness)
      b->ShadowBlur = 32 - Gauge->Position();
    else
      b->ShadowIntensity = Gauge->Position();
    b->ShadowCacheValid = false;
  }
  MarkModified();
  RefreshView();
}

void TNoteboardForm::smShadowColorClick() {
  if (IsSyncingControls || dm == nullptr || mm->SelectedCount() == 0) return;
  // Starts from the focused block's shadow colour, or grey without one. A cancelled dialog leaves
  // all blocks and their cached shadows untouched.
  Integer color = mm->FocusedBlock != nullptr ? WinColor(mm->FocusedBlock->ShadowColor) : clGray;
  if (!dm->ColorDialog(color)) return;
  for (TmmObjectBase* b : SelectedBlocks()) {
    b->ShadowColor = Color32(static_cast<TColor>(color));
    b->ShadowCacheValid = false;
  }
  mm->RefreshBoard();
  MarkModified();
}
