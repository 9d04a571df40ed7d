/*
 * Builds and runs the modal dialog in which the user lists, orders, switches on or off, adds and
 * edits mail rules held in dm->MailRules. Rows of the rule list hold an index into that vector,
 * while condition rows hold their own copies of the conditions. Mode decides what may happen: in
 * rmViewing, focusing a rule loads its details, and in the adding and editing modes the list is
 * locked and the details are open. Edits stay in the controls until actSaveRuleExecute gathers
 * them into a TMailRule, so cancelling just reloads the controls. CurrentEditID ties the list to
 * the details, and Loading keeps programmatic changes from setting Modified.
 */
#include "sections/mail/uMailRulesForm.h"

#include <string>
#include <utility>

#include "controls/ColorPickerButton.h"
#include "controls/FormPlace.h"
#include "controls/PlixPngImageList.h"
#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/VSTEdit.h"
#include "controls/plixRegistry.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ItemEditorWindows.h"

// Limit counts bytes, not characters. Past the first test Text[Limit] is a valid position, and it
// is the first byte left out. If a two-byte character lies at bytes 63 and 64 and Limit is 64,
// Text[64] is a continuation byte, so end steps back to 63 and the whole character is dropped.
// Text that fits comes back unchanged.
AnsiString CutUtf8AtCharacter(const AnsiString& Text, size_t Limit) {
  if (Text.size() <= Limit) return Text;
  size_t end = Limit;
  // Back over continuation bytes to the start of the character that does
  // not fit whole.
  while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80) --end;
  return Text.substr(0, end);
}

namespace {

constexpr const char* RulesSection = "MailRules";
// Both limits are in UTF-8 bytes, so accented or non-Latin text reaches them with fewer characters
// than plain ASCII does.
constexpr size_t RulesNameBytes = 64;
constexpr size_t RulesValueBytes = 128;
// Image indexes that the rule list draws before the name, for an active and an inactive rule.
constexpr Integer RulesChecked = 496;
constexpr Integer RulesUnchecked = 229;
// The picker's "none".
constexpr Integer RulesNoColour = 0x1FFFFFFF;

// The position in this array is the number kept in a condition's Field, and the array below does
// the same for Operator. Reordering entries would change the meaning of rules already saved. The
// lengths 8 and 4 are repeated in the name lookups and in the cell editor handlers, so a new entry
// needs those changed too.
const char16_t* const RulesFieldNames[8] = {u"Sender (from)", u"Recipient (to)", u"CC address",   u"Subject",
                                            u"Message body",  u"Header",         u"Account Name", u"Account Host Address"};
const char16_t* const RulesOperatorNames[4] = {u"contains", u"does not contain", u"is equal to", u"is not"};

WideString RulesNumber(Int64 Value) { return UTF8Decode(std::to_string(Value)); }

// Creates a text-only toolbar button, adds it to Parent and wraps Click so that callers need not
// deal with the sender argument. An empty Click gives a button that does nothing.
TSpTBXItem* RulesItem(TComponent* Owner, TTBCustomItem* Parent, const char* Name, const char16_t* Caption,
                      std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetName(Name);
  item->SetCaption(Caption);
  item->SetDisplayMode(nbdmTextOnly);
  item->OnClick = [Click = std::move(Click)](TObject*) {
    if (Click) Click();
  };
  Parent->Add(item);
  return item;
}

// A pop-up menu entry whose enabling comes from Enabled at each opening.
TMenuItem* RulesMenuItem(TPopupMenu* Menu, const char16_t* Caption, std::function<bool()> Enabled,
                         std::function<void()> Click) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  item->OnClick = [Click = std::move(Click)](TObject*) {
    if (Click) Click();
  };
  Menu->Items()->Add(item);
  // Each entry wraps the OnPopup handler that was there before it, so opening the menu runs the
  // whole chain, oldest entry first. The old handler is copied into the closure before the
  // assignment replaces it. Assigning OnPopup directly after entries were added would cut the
  // chain and leave their enabled state frozen. An entry with an empty Enabled stays enabled.
  Menu->OnPopup = [previous = Menu->OnPopup, item, Enabled = std::move(Enabled)](TObject* Sender) {
    if (previous) previous(Sender);
    item->SetEnabled(!Enabled || Enabled());
  };
  return item;
}

TRadioButton* RulesRadio(TWinControl* Parent, TComponent* Owner, const char* Name, const char16_t* Caption,
                         Integer Left, Integer Top, Integer Width) {
  auto* radio = Place<TRadioButton>(Parent, Owner, Left, Top, Width, 20);
  radio->SetName(Name);
  radio->SetCaption(Caption);
  return radio;
}

TCheckBox* RulesCheck(TWinControl* Parent, TComponent* Owner, const char* Name, const char16_t* Caption, Integer Left,
                      Integer Top, Integer Width) {
  auto* box = Place<TCheckBox>(Parent, Owner, Left, Top, Width, 20);
  box->SetName(Name);
  box->SetCaption(Caption);
  return box;
}

}  // namespace

// Turns a stored field number into its label, for example 3 into "Subject". A number outside 0 to
// 7 gives an empty string instead of reading past the array.
WideString TMailRulesForm::FieldKindName(Integer Kind) {
  return Kind >= 0 && Kind < 8 ? WideString(RulesFieldNames[Kind]) : WideString();
}

WideString TMailRulesForm::OperatorName(Integer Operator) {
  return Operator >= 0 && Operator < 4 ? WideString(RulesOperatorNames[Operator]) : WideString();
}

// Creates the controls and their handlers first, then restores the saved state and shows it. The
// handlers share the Can... tests and act... methods with the menus, so a command behaves the same
// from either place.
TMailRulesForm::TMailRulesForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("MailRulesForm");
  SetCaption(u"Mail Message Rules");
  SetPosition(poScreenCenter);
  SetClientWidth(592);
  SetClientHeight(472);

  tbRules = Place<TSpTBXToolbar>(this, this, 0, 0, 592, 26);
  tbRules->SetName("tbRules");
  TTBCustomItem* bar = tbRules->Items();
  tbiHelp = RulesItem(this, bar, "tbiHelp", u"Help", [] {
    if (dm != nullptr && dm->LinkServices != nullptr) dm->LinkServices->ShowHelpTopic("Mail Message Rules and Filters");
  });
  tbiAddRule = RulesItem(this, bar, "tbiAddRule", u"&Add New Rule", [this] { actAddNewRuleExecute(); });
  tbiEditRule = RulesItem(this, bar, "tbiEditRule", u"Edit", [this] { actEditRuleExecute(); });
  tbiDeleteRule = RulesItem(this, bar, "tbiDeleteRule", u"&Delete", [this] { actDeleteRuleExecute(); });
  tbiRuleUp = RulesItem(this, bar, "tbiRuleUp", u"&Up", [this] { actMoveRuleExecute(true); });
  tbiRuleDown = RulesItem(this, bar, "tbiRuleDown", u"D&own", [this] { actMoveRuleExecute(false); });
  tbiSaveRule = RulesItem(this, bar, "tbiSaveRule", u"Save Changes", [this] { actSaveRuleExecute(); });
  tbiCancelRule = RulesItem(this, bar, "tbiCancelRule", u"Cancel Changes", [this] { actCancelRuleExecute(); });

  vstRules = Place<TVirtualStringTree>(this, this, 8, 32, 180, 432);
  vstRules->SetName("vstRules");
  vstRules->SetAnchors({akLeft, akTop, akBottom});
  vstRules->Header()->SetVisible(false);
  vstRules->Header()->Columns()->Add()->SetText(u"Rules");
  vstRules->Header()->Columns()->Items(0)->SetWidth(176);
  if (dm != nullptr) vstRules->SetImages(dm->ImageListSmall);
  // The row stores just an index, so the name is read from dm->MailRules at each paint. The range
  // test covers a row whose index no longer fits the vector.
  vstRules->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType, WideString& Text) {
    const TMailRuleRow* row = vstRules->GetNodeRecord<TMailRuleRow>(Node);
    if (row != nullptr && dm != nullptr && row->Index >= 0 && row->Index < RuleCount())
      Text = dm->MailRules[static_cast<size_t>(row->Index)].Name;
  };
  vstRules->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex, bool&,
                                     Integer& Index) {
    const TMailRuleRow* row = vstRules->GetNodeRecord<TMailRuleRow>(Node);
    // State images are left alone; the check mark goes in the normal image slot, which
    // vstRulesMouseUp relies on when it treats a click left of the text as a click on the mark.
    if (row == nullptr || dm == nullptr || row->Index < 0 || row->Index >= RuleCount() || Kind == ikState) return;
    Index = dm->MailRules[static_cast<size_t>(row->Index)].Active ? RulesChecked : RulesUnchecked;
  };
  vstRules->OnPaintText = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                 TVSTTextType) {
    const TMailRuleRow* row = vstRules->GetNodeRecord<TMailRuleRow>(Node);
    const bool active = row != nullptr && dm != nullptr && row->Index >= 0 && row->Index < RuleCount() &&
                        dm->MailRules[static_cast<size_t>(row->Index)].Active;
    // Focus wins over activity: the focused row takes the highlight text colour even when its rule
    // is inactive, and other inactive rules are grey.
    Canvas->Font()->SetColor(Node == vstRules->FocusedNode() ? ThemeHighlightText
                             : active                         ? ThemeWindowText
                                                              : ThemeGrayText);
  };
  // Moving the focus loads the rule only while viewing. In the other modes CurrentEditID belongs
  // to the edit in progress and must not follow the list. The commands are refreshed either way,
  // since several depend on the focused node.
  vstRules->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex) {
    const TMailRuleRow* row = vstRules->GetNodeRecord<TMailRuleRow>(Node);
    if (Mode == rmViewing && row != nullptr) {
      CurrentEditID = row->Index;
      ShowRuleDetails();
    }
    UpdateCommands();
  };
  vstRules->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button == mbLeft) vstRulesMouseUp(X, Y);
  };
  vstRules->OnDblClick = [this](TObject*) { actEditRuleExecute(); };

  gbDetails = Place<TGroupBox>(this, this, 196, 32, 388, 432);
  gbDetails->SetName("gbDetails");
  gbDetails->SetCaption(u" Details of Selected Rule ");
  gbDetails->SetAnchors({akLeft, akTop, akRight, akBottom});
  Place<TLabel>(gbDetails, this, 10, 20, 80, 16)->SetCaption(u"Rule Name");
  edName = Place<TEdit>(gbDetails, this, 90, 18, 288, 22);
  edName->SetName("edName");
  edName->SetText(u"");
  // Attached after the text is set, so that first assignment does not count as a user change.
  edName->OnChange = [this](TObject*) { SetModified(); };

  gbConditions = Place<TGroupBox>(gbDetails, this, 8, 46, 372, 200);
  gbConditions->SetName("gbConditions");
  gbConditions->SetCaption(u" Conditions of this rule ");
  rbMatchAll = RulesRadio(gbConditions, this, "rbMatchAll", u"Matches All Conditions (and)", 8, 16, 300);
  rbMatchAny = RulesRadio(gbConditions, this, "rbMatchAny", u"Matches Any Condition (or)", 8, 34, 300);
  // Rows 18 pixels apart: the first no longer reaches under the second.
  rbMatchAll->SetHeight(18);
  rbMatchAll->SetChecked(true);
  vstConditions = Place<TVirtualStringTree>(gbConditions, this, 8, 56, 356, 110);
  vstConditions->SetName("vstConditions");
  vstConditions->Header()->SetVisible(true);
  vstConditions->SetEditable(true);
  const struct {
    const char16_t* Text;
    Integer Width;
  } columns[4] = {{u"Num", 35}, {u"Field to Match", 105}, {u"Match Type", 85}, {u"Matching Value", 150}};
  for (const auto& spec : columns) {
    TVirtualTreeColumn* column = vstConditions->Header()->Columns()->Add();
    column->SetText(spec.Text);
    column->SetWidth(spec.Width);
  }
  vstConditions->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                                    WideString& Text) {
    const TMailConditionRow* row = ConditionRow(Node);
    if (row == nullptr) return;
    // The number comes from the node's current position and is not stored, so rows renumber
    // themselves after a move or deletion.
    if (Column == 0) Text = RulesNumber(static_cast<Int64>(Node->Index()) + 1);
    if (Column == 1) Text = FieldKindName(row->Condition.Field);
    if (Column == 2) Text = OperatorName(row->Condition.Operator);
    if (Column == 3) Text = UTF8Decode(row->Condition.Value);
  };
  // Every other row a shade darker; the number column on the base colour.
  vstConditions->OnBeforeCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node,
                                            TColumnIndex Column, TVTCellPaintMode Mode, const TRect& Cell, TRect&) {
    if (Mode != cpmPaint) return;
    const TColor colour = Column == 0 ? ThemeBaseColor : vstConditions->Color();
    Canvas->Brush()->SetColor(Node->Index() % 2 == 0 ? ShiftColor(colour, -8) : colour);
    Canvas->FillRect(Cell);
  };
  // Column 0 is a computed number and can't be edited; columns 1 to 3 can, but only outside
  // viewing mode.
  vstConditions->OnEditing = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex Column, bool& Allowed) {
    Allowed = Mode != rmViewing && Column >= 1 && Column <= 3;
  };
  // One text editor and one drop-down serve the whole grid. They start hidden, and OnCreateEditor
  // hands out the one that suits the column.
  CellEditors = new TVSTEditor(this);
  CellEditors->SetName("CellEditors");
  CellEdit = Place<TMFEdit>(gbConditions, this, 0, 0, 100, 20);
  CellEdit->SetName("CellEdit");
  CellEdit->SetVisible(false);
  CellCombo = Place<TMFComboEdit>(gbConditions, this, 0, 0, 100, 20);
  CellCombo->SetName("CellCombo");
  // A pure drop-down list lets the user pick only listed entries, which OnNewText needs in order
  // to match the text back to a number.
  CellCombo->SetStyle(csDropDownList);
  CellCombo->SetVisible(false);
  CellEditors->SetEditor(CellEdit);
  CellEditors->SetComboEditor(CellCombo);
  // The value column gets the text editor with the stored value. Columns 1 and 2 get the combo,
  // refilled each time because both share it: eight field names or four operators. It opens on the
  // entry for the stored number, so Field 3 opens on "Subject".
  vstConditions->OnCreateEditor = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column,
                                         IVTEditLinkPtr& Link) {
    const TMailConditionRow* row = ConditionRow(Node);
    if (row == nullptr) return;
    if (Column == 3) {
      CellEditors->SetEditor(Link, UTF8Decode(row->Condition.Value));
      return;
    }
    CellCombo->Items()->Clear();
    const Integer count = Column == 1 ? 8 : 4;
    for (Integer i = 0; i < count; ++i) CellCombo->Items()->Add(Column == 1 ? RulesFieldNames[i] : RulesOperatorNames[i]);
    const Integer value = Column == 1 ? row->Condition.Field : row->Condition.Operator;
    // A stored value out of range starts at the first entry.
    CellEditors->SetComboEditor(Link, Column == 1 ? (value >= 0 && value < 8 ? RulesFieldNames[value] : RulesFieldNames[0])
                                                  : (value >= 0 && value < 4 ? RulesOperatorNames[value]
                                                                             : RulesOperatorNames[0]));
  };
  // Writes the edited cell back into the row's condition, not into the rule. The value is cut to
  // 128 bytes on a character boundary. For the other columns the text is looked up in the same
  // name array that filled the combo, so "is equal to" in column 2 stores Operator 2; text that
  // matches no entry leaves the old number.
  vstConditions->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column,
                                    const WideString& Text) {
    TMailConditionRow* row = ConditionRow(Node);
    if (row == nullptr) return;
    if (Column == 3) {
      row->Condition.Value = CutUtf8AtCharacter(UTF8Encode(Text), RulesValueBytes);
    } else {
      const Integer count = Column == 1 ? 8 : 4;
      for (Integer i = 0; i < count; ++i)
        if (Text == (Column == 1 ? RulesFieldNames[i] : RulesOperatorNames[i]))
          (Column == 1 ? row->Condition.Field : row->Condition.Operator) = i;
    }
    SetModified();
  };
  // Delete, Up and Down depend on which condition has the focus, so the buttons have to be worked
  // out again.
  vstConditions->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { UpdateCommands(); };
  vstConditions->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button == mbLeft) vstConditionsMouseUp(X, Y);
  };
  tbConditions = Place<TSpTBXToolbar>(gbConditions, this, 8, 170, 356, 24);
  tbConditions->SetName("tbConditions");
  TTBCustomItem* conditionBar = tbConditions->Items();
  tbiAddCondition = RulesItem(this, conditionBar, "tbiAddCondition", u"Add New Condition",
                              [this] { actAddConditionExecute(); });
  tbiDeleteCondition = RulesItem(this, conditionBar, "tbiDeleteCondition", u"Delete",
                                 [this] { actDeleteConditionExecute(); });
  tbiConditionUp = RulesItem(this, conditionBar, "tbiConditionUp", u"Up", [this] { actMoveConditionExecute(true); });
  tbiConditionDown = RulesItem(this, conditionBar, "tbiConditionDown", u"Down",
                               [this] { actMoveConditionExecute(false); });

  gbActions = Place<TGroupBox>(gbDetails, this, 8, 252, 372, 172);
  gbActions->SetName("gbActions");
  gbActions->SetCaption(u" Action to take when above conditions are met ");
  rbInbox = RulesRadio(gbActions, this, "rbInbox", u"Move to Inbox", 8, 18, 120);
  rbJunk = RulesRadio(gbActions, this, "rbJunk", u"Move to Junk", 130, 18, 110);
  rbDeleted = RulesRadio(gbActions, this, "rbDeleted", u"Move to Deleted", 242, 18, 124);
  rbOtherFolder = RulesRadio(gbActions, this, "rbOtherFolder", u"Move to a different folder:", 8, 44, 180);
  rbInbox->SetChecked(true);
  tbiMoveToFolder = Place<TButton>(gbActions, this, 190, 42, 176, 24);
  tbiMoveToFolder->SetName("tbiMoveToFolder");
  tbiMoveToFolder->SetCaption(u"Choose Folder");
  tbiMoveToFolder->OnClick = [this](TObject*) { tbiMoveToFolderClick(); };
  cbFlag = RulesCheck(gbActions, this, "cbFlag", u"Mark with Flag Marker:", 8, 76, 180);
  tbFlag = Place<TSpTBXToolbar>(gbActions, this, 190, 74, 176, 24);
  tbFlag->SetName("tbFlag");
  if (dm != nullptr) tbFlag->SetImages(dm->ImageListFlagMarkers);
  tbiFlagMarker = new TSpTBXSubmenuItem(this);
  tbiFlagMarker->SetName("tbiFlagMarker");
  tbiFlagMarker->SetHint(u"Click to Choose a Flag Marker");
  tbiFlagMarker->SetDisplayMode(nbdmImageAndText);
  tbiFlagMarker->OnPopup = [this](TObject*) { tbiFlagMarkerPopup(); };
  tbFlag->Items()->Add(tbiFlagMarker);
  cbAlert = RulesCheck(gbActions, this, "cbAlert", u"Show In Alert Message", 8, 106, 180);
  cbColor = RulesCheck(gbActions, this, "cbColor", u"Set Color of Message to:", 8, 136, 180);
  cpColor = Place<TColorPickerButton>(gbActions, this, 190, 134, 176, 24);
  cpColor->SetName("cpColor");
  cpColor->SetSelectedColor(RulesNoColour);
  cpColor->OnClick = [this](TObject*) { cpColorClick(); };
  // These handlers are attached after the initial SetChecked calls above. Later programmatic
  // changes, as in ShowRuleDetails, are covered by the Loading flag instead.
  for (TButtonControl* b : std::initializer_list<TButtonControl*>{rbMatchAll, rbMatchAny, rbInbox, rbJunk, rbDeleted,
                                                                  rbOtherFolder, cbFlag, cbAlert, cbColor})
    b->OnClick = [this](TObject*) { SetModified(); };

  // The pop-up menus repeat the commands of the toolbars.
  pmRules = new TPopupMenu(this);
  pmRules->SetName("pmRules");
  RulesMenuItem(pmRules, u"&Add New Rule", [this] { return CanAddRule(); }, [this] { actAddNewRuleExecute(); });
  RulesMenuItem(pmRules, u"Edit Selected Rule", [this] { return CanEditRule(); }, [this] { actEditRuleExecute(); });
  RulesMenuItem(pmRules, u"&Delete Selected Rule", [this] { return CanEditRule(); },
                [this] { actDeleteRuleExecute(); });
  RulesMenuItem(pmRules, u"&Up", [this] { return CanMoveRule(true); }, [this] { actMoveRuleExecute(true); });
  RulesMenuItem(pmRules, u"D&own", [this] { return CanMoveRule(false); }, [this] { actMoveRuleExecute(false); });
  // With no condition and no action this entry is always enabled and merely closes the menu.
  RulesMenuItem(pmRules, u"Cancel", {}, {});
  vstRules->SetPopupMenu(pmRules);
  pmConditions = new TPopupMenu(this);
  pmConditions->SetName("pmConditions");
  RulesMenuItem(pmConditions, u"Add New Condition", [this] { return CanAddCondition(); },
                [this] { actAddConditionExecute(); });
  RulesMenuItem(pmConditions, u"Delete", [this] { return CanChangeCondition(); },
                [this] { actDeleteConditionExecute(); });
  RulesMenuItem(pmConditions, u"Move Up", [this] { return CanMoveCondition(true); },
                [this] { actMoveConditionExecute(true); });
  RulesMenuItem(pmConditions, u"Move Down", [this] { return CanMoveCondition(false); },
                [this] { actMoveConditionExecute(false); });
  // Save and Cancel share the test for adding a condition, because all three need a rule that is
  // open for editing.
  RulesMenuItem(pmConditions, u"Save Changes", [this] { return CanAddCondition(); }, [this] { actSaveRuleExecute(); });
  RulesMenuItem(pmConditions, u"Cancel Changes", [this] { return CanAddCondition(); },
                [this] { actCancelRuleExecute(); });
  RulesMenuItem(pmConditions, u"Cancel", {}, {});
  vstConditions->SetPopupMenu(pmConditions);

  OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = FormCloseQuery(); };
  // A modal end without a close request (the program's own shutdown of the
  // dialog) still keeps the place and the rule shown.
  OnClose = [this](TObject*, TCloseAction&) { WritePlacement(); };
  Loaded();
  // Restores CurrentEditID as well as the window bounds, so it must run before ShowRuleList, which
  // uses that index to choose the node to focus.
  ReadPlacement();
  // The folder ids have to be known before ShowRuleDetails, which compares a rule's target folder
  // with them to pick the radio button.
  if (dm != nullptr) {
    InboxId = dm->GetTopFolderId(MailInboxFolderType);
    JunkId = dm->GetTopFolderId(MailJunkFolderType);
    DeletedId = dm->GetTopFolderId(1350);
  }
  ShowRuleList();
  ShowRuleDetails();
  // Comes last so that the detail controls, filled a moment ago, end up disabled and the buttons
  // match the restored selection.
  SetMode(rmViewing);
}

TMailRulesForm::~TMailRulesForm() = default;

// Each value is optional, and a missing one leaves what the constructor set. The section is opened
// without being created, so on a first run nothing changes.
void TMailRulesForm::ReadPlacement() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  if (!settings.OpenKey(RulesSection, false)) return;
  if (settings.ValueExists("CurrentEditID")) CurrentEditID = settings.ReadInteger("CurrentEditID");
  // A maximized window skips the stored bounds and keeps the constructor's size as its normal
  // size.
  if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
    return;
  }
  // The form starts as poScreenCenter, which would override a stored Top and Left when it is
  // shown, so the position mode has to change first.
  if (settings.ValueExists("Top") || settings.ValueExists("Left")) SetPosition(poDesigned);
  if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
  if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
  if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
}

// Runs from both FormCloseQuery and OnClose, so one closing can write the same values twice, which
// does no harm.
void TMailRulesForm::WritePlacement() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  if (!settings.OpenKey(RulesSection, true)) return;
  settings.WriteInteger("CurrentEditID", CurrentEditID);
  settings.WriteBool("Maximized", WindowState() == wsMaximized);
  // Bounds are stored only for a normal window. Writing them while maximized or minimized would
  // replace the user's last normal size.
  if (WindowState() != wsNormal) return;
  settings.WriteInteger("Top", Top());
  settings.WriteInteger("Left", Left());
  settings.WriteInteger("Width", Width());
  settings.WriteInteger("Height", Height());
}

// Returns 0 without a data module. Callers lean on this: an index test against RuleCount() fails
// when dm is null, so dm->MailRules is not touched behind such a test.
Integer TMailRulesForm::RuleCount() const { return dm != nullptr ? static_cast<Integer>(dm->MailRules.size()) : 0; }

// Searches by stored index because a node's position can differ from it: ShowRuleList leaves out
// rules that have no Conditions. If rule 1 of 0, 1 and 2 is left out, the second node carries
// index 2. Returns null when the rule has no node.
TVirtualNode* TMailRulesForm::RuleNode(Integer Index) const {
  for (TVirtualNode* n = vstRules->GetFirst(); n != nullptr; n = vstRules->GetNext(n)) {
    const TMailRuleRow* row = vstRules->GetNodeRecord<TMailRuleRow>(n);
    if (row != nullptr && row->Index == Index) return n;
  }
  return nullptr;
}

// Gives the editable record behind a condition row. Changes made through it live in the tree until
// actSaveRuleExecute turns the rows into the rule's byte stream.
TMailConditionRow* TMailRulesForm::ConditionRow(const TVirtualNode* Node) const {
  return vstConditions->GetNodeRecord<TMailConditionRow>(Node);
}

// The base of the rule tests: CanEditRule adds a focused node, and CanMoveRule adds that the node
// is not already at the end it would move towards. Rules can't be changed from the list while mail
// is being received. With a single rule in the list, both moves are refused.
bool TMailRulesForm::CanAddRule() const { return dm != nullptr && !dm->MailReceiving && Mode == rmViewing; }
bool TMailRulesForm::CanEditRule() const { return CanAddRule() && vstRules->FocusedNode() != nullptr; }
bool TMailRulesForm::CanMoveRule(bool Up) const {
  TVirtualNode* node = vstRules->FocusedNode();
  if (!CanEditRule() || node == nullptr) return false;
  return Up ? node != vstRules->GetFirst() : node != vstRules->GetLast();
}
// The counterpart of CanAddRule for the other modes, and the base of the condition tests below.
// The two can't both be true, since one needs rmViewing and the other excludes it.
bool TMailRulesForm::CanAddCondition() const { return dm != nullptr && !dm->MailReceiving && Mode != rmViewing; }
bool TMailRulesForm::CanChangeCondition() const {
  return CanAddCondition() && vstConditions->FocusedNode() != nullptr;
}
bool TMailRulesForm::CanMoveCondition(bool Up) const {
  TVirtualNode* node = vstConditions->FocusedNode();
  if (!CanChangeCondition()) return false;
  return Up ? node != vstConditions->GetFirst() : node != vstConditions->GetLast();
}

// The toolbar buttons do not work out their state by themselves, unlike the pop-up entries, so
// this has to follow each change of mode, focus or row order. The add, edit, delete and move
// commands repeat their test when run, so a button left enabled while MailReceiving changes does
// no more than it may.
void TMailRulesForm::UpdateCommands() {
  tbiAddRule->SetEnabled(CanAddRule());
  tbiEditRule->SetEnabled(CanEditRule());
  tbiDeleteRule->SetEnabled(CanEditRule());
  tbiRuleUp->SetEnabled(CanMoveRule(true));
  tbiRuleDown->SetEnabled(CanMoveRule(false));
  tbiAddCondition->SetEnabled(CanAddCondition());
  tbiDeleteCondition->SetEnabled(CanChangeCondition());
  tbiConditionUp->SetEnabled(CanMoveCondition(true));
  tbiConditionDown->SetEnabled(CanMoveCondition(false));
  tbiSaveRule->SetEnabled(CanAddCondition());
  tbiCancelRule->SetEnabled(CanAddCondition());
  tbiSaveRule->SetVisible(Mode != rmViewing);
  tbiCancelRule->SetVisible(Mode != rmViewing);
}

// The rule list is disabled for the length of an edit, which keeps the user from focusing another
// rule while the details hold unsaved input. UpdateCommands must come after Mode is set, because
// the Can... tests read it.
void TMailRulesForm::SetMode(TMailRulesMode Value) {
  Mode = Value;
  const bool editing = Mode != rmViewing;
  vstRules->SetEnabled(!editing);
  for (TControl* c : std::initializer_list<TControl*>{edName, rbMatchAll, rbMatchAny, vstConditions, tbConditions,
                                                      rbInbox, rbJunk, rbDeleted, rbOtherFolder, tbiMoveToFolder,
                                                      cbFlag, tbFlag, cbAlert, cbColor, cpColor})
    c->SetEnabled(editing);
  UpdateCommands();
}

// Change handlers fire for code as well as for the user, so whoever fills controls sets Loading
// around it; otherwise merely showing a rule would count as an edit.
void TMailRulesForm::SetModified() {
  if (!Loading) Modified = true;
}

// Rebuilds the list from dm->MailRules. Adding, erasing or swapping rules makes the indexes in the
// rows stale, so each such change must be followed by this call. Node pointers fetched earlier are
// no longer valid afterwards.
void TMailRulesForm::ShowRuleList() {
  vstRules->BeginUpdate();
  vstRules->Clear();
  for (Integer i = 0; i < RuleCount(); ++i) {
    // A rule without a condition stream gets no row, though it keeps its place in the vector;
    // row->Index therefore stores i, not the row number.
    if (!dm->MailRules[static_cast<size_t>(i)].Conditions) continue;
    auto row = std::make_unique<TMailRuleRow>();
    row->Index = i;
    vstRules->SetNodeRecord(vstRules->AddChild(nullptr), std::move(row));
  }
  vstRules->EndUpdate();
  // If CurrentEditID has no node, nothing is focused here. Otherwise it already equals the node's
  // index, so the focus handler would assign the same value again.
  if (TVirtualNode* node = RuleNode(CurrentEditID)) {
    Loading = true;
    vstRules->ClearSelection();
    vstRules->SetFocusedNode(node);
    vstRules->SetSelected(node, true);
    vstRules->ScrollIntoView(node);
    Loading = false;
  }
  UpdateCommands();
}

// The button's Tag is where the chosen folder id is kept; actSaveRuleExecute reads it back from
// there. An id of 0 or less shows the "Choose Folder" prompt and no hint.
void TMailRulesForm::SetFolderButton(Integer FolderId) {
  tbiMoveToFolder->SetTag(FolderId);
  const WideString name = FolderId > 0 && dm != nullptr ? dm->GetFolderName(FolderId) : WideString();
  tbiMoveToFolder->SetCaption(FolderId > 0 ? name : WideString(u"Choose Folder"));
  tbiMoveToFolder->SetHint(FolderId > 0 ? name : WideString());
}

// As with the folder button, Tag holds the id that is later saved. An id of 0 or less, or no data
// module, gives image -1, meaning no image.
void TMailRulesForm::SetFlagButton(Integer FlagId) {
  tbiFlagMarker->SetTag(FlagId);
  tbiFlagMarker->SetCaption(u" " + (dm != nullptr ? dm->GetFlagName(FlagId, true) : WideString()));
  tbiFlagMarker->SetImageIndex(dm != nullptr && FlagId > 0 ? dm->GetFlagImageIndex(FlagId) : -1);
}

// Detaches the details from any rule: with CurrentEditID at -1, ShowRuleDetails finds nothing to
// load. The conditions and the name are emptied; the other controls keep what they show.
void TMailRulesForm::ClearDetails() {
  Loading = true;
  CurrentEditID = -1;
  vstConditions->Clear();
  edName->SetText(u"");
  Loading = false;
  UpdateCommands();
}

// Copies the rule at CurrentEditID into the controls. Outside viewing mode it returns at once,
// since reloading would overwrite unsaved input; callers that finish an edit must therefore set
// rmViewing first.
void TMailRulesForm::ShowRuleDetails() {
  if (Mode != rmViewing) return;
  // Covers both -1 and an index past the end, such as one restored from the settings after rules
  // were removed. Without a data module RuleCount() is 0, so this branch is taken then too.
  if (CurrentEditID < 0 || CurrentEditID >= RuleCount()) {
    Loading = true;
    vstConditions->Clear();
    edName->SetText(u"");
    Loading = false;
    UpdateCommands();
    return;
  }
  const TMailRule& rule = dm->MailRules[static_cast<size_t>(CurrentEditID)];
  Loading = true;
  (rule.MatchAny != 0 ? rbMatchAny : rbMatchAll)->SetChecked(true);
  edName->SetText(rule.Name);
  SetFolderButton(rule.TargetFolder);
  // The rule stores one folder id and no radio choice. An id equal to one of the three known
  // folders selects its button; any other id selects the free choice, whose button already shows
  // the folder's name.
  const Integer folder = rule.TargetFolder;
  (folder == InboxId ? rbInbox : folder == JunkId ? rbJunk : folder == DeletedId ? rbDeleted : rbOtherFolder)
      ->SetChecked(true);
  cbFlag->SetChecked(rule.SetFlag);
  SetFlagButton(rule.FlagId);
  cbAlert->SetChecked(rule.ShowInAlert);
  // Both 0 and RulesNoColour count as no colour here. Saving writes 0, while the picker itself
  // uses RulesNoColour.
  const bool coloured = rule.Colour != 0 && rule.Colour != RulesNoColour;
  cpColor->SetSelectedColor(coloured ? rule.Colour : RulesNoColour);
  cbColor->SetChecked(coloured);
  vstConditions->Clear();
  if (rule.Conditions) {
    const AnsiString& stream = *rule.Conditions;
    // The stream is a run of fixed-size records with no count. The test requires a whole record to
    // remain, so a stream of two and a half records gives two rows and the tail is ignored.
    for (size_t at = 0; at + MailRuleConditionSize <= stream.size(); at += MailRuleConditionSize) {
      auto row = std::make_unique<TMailConditionRow>();
      row->Condition = TMailRuleCondition::FromBytes(stream.substr(at, MailRuleConditionSize));
      vstConditions->SetNodeRecord(vstConditions->AddChild(nullptr), std::move(row));
    }
  }
  Loading = false;
  UpdateCommands();
}

// The mode has to change before actAddConditionExecute, which refuses to work while viewing. That
// call adds the first empty condition and also sets Modified, so cancelling a new rule asks for
// confirmation even if nothing was typed.
void TMailRulesForm::actAddNewRuleExecute() {
  if (!CanAddRule()) return;
  ClearDetails();
  SetMode(rmAdding);
  // One past the last rule, an index that matches no existing rule while the new one is being
  // filled in.
  CurrentEditID = RuleCount();
  Loading = true;
  // With three rules present the suggested name is "Message rule 4". The number follows the count,
  // so it can repeat a name after deletions.
  edName->SetText(u"Message rule " + RulesNumber(RuleCount() + 1));
  Loading = false;
  if (edName->CanFocus()) edName->SetFocus();
  actAddConditionExecute();
}

// Only unlocks the controls, because focusing the rule has already filled them.
void TMailRulesForm::actEditRuleExecute() {
  if (!CanEditRule()) return;
  SetMode(rmEditing);
  if (edName->CanFocus()) edName->SetFocus();
}

void TMailRulesForm::actAddConditionExecute() {
  if (!CanAddCondition()) return;
  // Ends an open cell edit first, so that its text is stored in its own row before the focus moves
  // to the new one.
  if (vstConditions->IsEditing()) vstConditions->EndEditNode();
  TVirtualNode* node = vstConditions->AddChild(nullptr);
  vstConditions->SetNodeRecord(node, std::make_unique<TMailConditionRow>());
  vstConditions->ClearSelection();
  vstConditions->SetFocusedNode(node);
  vstConditions->SetSelected(node, true);
  vstConditions->ScrollIntoView(node);
  SetModified();
  UpdateCommands();
  // Opens the "Field to Match" cell straight away; by now the node has its record, without which
  // OnCreateEditor would return no editor.
  vstConditions->EditNode(node, 1);
}

// Removes the selected conditions together with the focused one, even if that one is not selected.
// It does nothing while a cell is being edited, so no node is removed under an open editor.
void TMailRulesForm::actDeleteConditionExecute() {
  if (!CanChangeCondition() || vstConditions->IsEditing()) return;
  TVirtualNode* node = vstConditions->FocusedNode();
  for (TVirtualNode* n = vstConditions->GetFirstSelected(); n != nullptr;) {
    // The next node is fetched before n is deleted, because n can't be used to continue
    // afterwards. The focused node is skipped here and deleted after the loop.
    TVirtualNode* next = vstConditions->GetNextSelected(n);
    if (n != node) vstConditions->DeleteNode(n);
    n = next;
  }
  vstConditions->DeleteNode(node);
  // Focus goes to the first remaining condition. If none is left nothing has the focus, and
  // UpdateCommands disables Delete, Up and Down.
  if (TVirtualNode* first = FirstTopLevelNode(vstConditions)) {
    vstConditions->SetFocusedNode(first);
    vstConditions->SetSelected(first, true);
  }
  SetModified();
  UpdateCommands();
}

void TMailRulesForm::actMoveConditionExecute(bool Up) {
  if (!CanMoveCondition(Up)) return;
  // Modified is set only when the node really moved. The full repaint that follows is needed
  // because the row numbers and alternate shading depend on positions.
  if (MoveTreeNode(vstConditions, vstConditions->FocusedNode(), Up)) SetModified();
  vstConditions->Invalidate();
  UpdateCommands();
}

// A single click opens a cell for editing. The number column and the empty area are ignored, and
// an edit open elsewhere is ended first so its text is kept.
void TMailRulesForm::vstConditionsMouseUp(Integer X, Integer Y) {
  if (Mode == rmViewing) return;
  const THitInfo hit = vstConditions->GetHitTestInfoAt(X, Y);
  if (hit.HitNode == nullptr || hit.HitColumn < 1 || hit.HitColumn > 3) return;
  if (vstConditions->IsEditing()) vstConditions->EndEditNode();
  vstConditions->EditNode(hit.HitNode, hit.HitColumn);
}

// Validates, collects the controls into a rule, returns to viewing and stores the rules. A failed
// check returns with the mode unchanged, so the user can go on editing.
void TMailRulesForm::actSaveRuleExecute() {
  // Must come before the checks and the collecting, or text still in an open cell editor would be
  // missing from the saved condition.
  if (vstConditions->IsEditing()) vstConditions->EndEditNode();
  if (Mode == rmViewing || dm == nullptr) return;
  if (Trim(edName->Text()).empty()) {
    if (dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"You must enter a name for this rule.");
    if (edName->CanFocus()) edName->SetFocus();
    return;
  }
  if (vstConditions->RootNodeCount() == 0) {
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                               u"You cannot have a rule without adding at least one condition.");
    return;
  }
  const bool editing = Mode == rmEditing && CurrentEditID >= 0 && CurrentEditID < RuleCount();
  TMailRule fresh;
  // One set of assignments serves both cases: rule refers to the existing entry or to the local
  // fresh one. Active is set only for a new rule, so editing does not switch an inactive rule back
  // on.
  TMailRule& rule = editing ? dm->MailRules[static_cast<size_t>(CurrentEditID)] : fresh;
  if (!editing) rule.Active = true;
  rule.MatchAny = rbMatchAny->Checked() ? 1 : 0;
  // The limit applies to the UTF-8 form, so the name is encoded, cut to 64 bytes at a character
  // boundary and decoded again. Spaces around it are kept; Trim is used just to reject a blank
  // name.
  rule.Name = UTF8Decode(CutUtf8AtCharacter(UTF8Encode(edName->Text()), RulesNameBytes));
  rule.PutInFolder = true;
  // The folder button's Tag counts only when none of the three fixed folders is chosen.
  rule.TargetFolder = rbInbox->Checked()     ? InboxId
                      : rbJunk->Checked()    ? JunkId
                      : rbDeleted->Checked() ? DeletedId
                                             : static_cast<Integer>(tbiMoveToFolder->Tag());
  rule.SetFlag = cbFlag->Checked();
  rule.FlagId = static_cast<Integer>(tbiFlagMarker->Tag());
  rule.ShowInAlert = cbAlert->Checked();
  // No colour is stored as 0, whether the box is unchecked or the picker is at "none".
  rule.Colour = cbColor->Checked() && cpColor->SelectedColor() != RulesNoColour ? cpColor->SelectedColor() : 0;
  auto stream = std::make_unique<AnsiString>();
  // The records are joined in tree order, so the order set with Up and Down is the order saved.
  // ShowRuleDetails splits them again by MailRuleConditionSize.
  for (TVirtualNode* n = vstConditions->GetFirst(); n != nullptr; n = vstConditions->GetNext(n))
    if (const TMailConditionRow* row = ConditionRow(n)) *stream += row->Condition.ToBytes();
  rule.Conditions = std::move(stream);
  if (!editing) {
    // fresh is moved from here, and rule refers to it in this case, so neither may be read after
    // this line. The new rule goes last and CurrentEditID is set to its real index.
    dm->MailRules.push_back(std::move(fresh));
    CurrentEditID = RuleCount() - 1;
  }
  Modified = false;
  // The mode must be rmViewing before the two Show calls, as ShowRuleDetails does nothing
  // otherwise. The list is rebuilt so that a new or renamed rule appears.
  SetMode(rmViewing);
  ShowRuleList();
  ShowRuleDetails();
  dm->SaveMailRules();
  if (vstRules->CanFocus()) vstRules->SetFocus();
}

// There is nothing to undo in dm->MailRules, since it is not written before saving; reloading the
// controls is enough. The question is asked only when something was modified, and any answer but
// the first button keeps the edit open.
void TMailRulesForm::actCancelRuleExecute() {
  if (Mode == rmViewing) return;
  if (Modified && dm != nullptr && dm->Dialogs != nullptr &&
      dm->Dialogs->AskTwoButtons(TDataModuleMessage::Confirmation,
                                 u"Are you sure you want to cancel any changes to this rule item?", u"&Cancel Changes",
                                 u"Do &Not Cancel") != mrFirstButton)
    return;
  const bool adding = Mode == rmAdding;
  // The open cell is cancelled, not ended, so its text is dropped instead of being written to the
  // row.
  if (vstConditions->IsEditing()) vstConditions->CancelEditNode();
  Modified = false;
  SetMode(rmViewing);
  // While adding, CurrentEditID pointed past the last rule. The list kept its focused node while
  // disabled, so the details go back to that rule, or stay blank if there is none.
  if (adding) {
    ClearDetails();
    if (const TMailRuleRow* row = vstRules->GetNodeRecord<TMailRuleRow>(vstRules->FocusedNode()))
      CurrentEditID = row->Index;
  }
  ShowRuleDetails();
  if (vstRules->CanFocus()) vstRules->SetFocus();
}

// Deletes the rule at CurrentEditID after asking. Without a dialog service the question can't be
// put, and the rule is kept.
void TMailRulesForm::actDeleteRuleExecute() {
  if (!CanEditRule()) return;
  if (CurrentEditID < 0 || CurrentEditID >= RuleCount()) {
    ClearDetails();
    return;
  }
  if (dm->Dialogs == nullptr ||
      dm->Dialogs->Ask(TDataModuleMessage::Confirmation, u"Are you sure you want to delete this rule item?",
                       {u"&Delete Rule", u"Do &Not Delete", u"&Cancel"}) != mrFirstButton)
    return;
  dm->MailRules.erase(dm->MailRules.begin() + CurrentEditID);
  // Erasing moves later rules down by one, so the same index now names the next rule. If the last
  // of three was erased, index 2 becomes 1; if the only rule was erased, the index becomes -1 and
  // the details go blank.
  if (CurrentEditID >= RuleCount()) CurrentEditID = RuleCount() - 1;
  ShowRuleList();
  ShowRuleDetails();
  dm->SaveMailRules();
}

// Swaps the rule with its neighbour in the list, not in the vector. With rows for rules 0 and 2,
// where rule 1 has no row, moving the second row up swaps rules 2 and 0 and leaves rule 1 in
// place.
void TMailRulesForm::actMoveRuleExecute(bool Up) {
  if (!CanMoveRule(Up)) return;
  TVirtualNode* node = vstRules->FocusedNode();
  TVirtualNode* other = Up ? vstRules->GetPrevious(node) : vstRules->GetNext(node);
  const TMailRuleRow* a = vstRules->GetNodeRecord<TMailRuleRow>(node);
  const TMailRuleRow* b = vstRules->GetNodeRecord<TMailRuleRow>(other);
  if (a == nullptr || b == nullptr) return;
  // The indexes are copied out before ShowRuleList rebuilds the rows. Setting CurrentEditID to the
  // new position keeps the moved rule selected.
  const Integer from = a->Index, to = b->Index;
  std::swap(dm->MailRules[static_cast<size_t>(from)], dm->MailRules[static_cast<size_t>(to)]);
  CurrentEditID = to;
  ShowRuleList();
  ShowRuleDetails();
  dm->SaveMailRules();
}

// Switches a rule on or off by a click on its check image, without entering edit mode; the change
// is saved at once. It is ignored during an edit and while mail is being received.
void TMailRulesForm::vstRulesMouseUp(Integer X, Integer Y) {
  if (Mode != rmViewing || dm == nullptr || dm->MailReceiving) return;
  const THitInfo hit = vstRules->GetHitTestInfoAt(X, Y);
  const TMailRuleRow* row = vstRules->GetNodeRecord<TMailRuleRow>(hit.HitNode);
  // The check box is the image before the rule's name.
  const TRect text = vstRules->GetDisplayRect(hit.HitNode, 0, true);
  // A click at or to the right of the text's left edge only selects the rule; one further left
  // counts as a click on the image.
  if (row == nullptr || X >= text.Left || row->Index < 0 || row->Index >= RuleCount()) return;
  TMailRule& rule = dm->MailRules[static_cast<size_t>(row->Index)];
  rule.Active = !rule.Active;
  vstRules->Invalidate();
  dm->SaveMailRules();
}

// The current folder is passed in as the starting choice, and a negative result leaves everything
// as it was. Checking rbOtherFolder matters: while another radio button is checked, saving would
// use its folder and ignore the Tag.
void TMailRulesForm::tbiMoveToFolderClick() {
  if (dm == nullptr) return;
  const Integer chosen = dm->ChooseFolder(1300, 1301, static_cast<Integer>(tbiMoveToFolder->Tag()));
  if (chosen < 0) return;
  SetFolderButton(chosen);
  rbOtherFolder->SetChecked(true);
  SetModified();
}

// Rebuilds the submenu from the FlagMarkers table at each opening, so changes made to the markers
// show up the next time. Without a data module the menu stays empty.
void TMailRulesForm::tbiFlagMarkerPopup() {
  tbiFlagMarker->Clear();
  if (dm == nullptr) return;
  if (dm->actLaunchFlagMarkers != nullptr) {
    auto* markers = new TSpTBXItem(this);
    markers->SetAction(dm->actLaunchFlagMarkers);
    tbiFlagMarker->Add(markers);
  }
  tbiFlagMarker->Add(new TSpTBXSeparatorItem(this));
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    // A single & in a caption marks the shortcut letter, so it is doubled to appear as itself:
    // "Work & Home" becomes "Work && Home".
    WideString caption = StringReplace(query.GetWideString("Name"), u"&", u"&&", rfReplaceAll);
    if (query.GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
    auto* item = new TSpTBXItem(this);
    item->SetCaption(caption);
    item->SetTag(id);
    item->SetImageIndex(dm->GetFlagImageIndex(id));
    // The marker currently held in Tag is shown as the default entry. The click handler captures
    // the id by value, because the query moves on and is gone by the time of the click.
    if (id == tbiFlagMarker->Tag()) item->SetOptions({tboDefault});
    item->OnClick = [this, id](TObject*) { FlagMarkerClick(id); };
    tbiFlagMarker->Add(item);
  }
  tbiFlagMarker->Add(new TSpTBXSeparatorItem(this));
  auto* cancel = new TSpTBXItem(this);
  cancel->SetCaption(u"Cancel");
  tbiFlagMarker->Add(cancel);
}

// Picking a marker also checks the box, because saving stores the flag id and the SetFlag choice
// separately.
void TMailRulesForm::FlagMarkerClick(Integer FlagId) {
  SetFlagButton(FlagId);
  if (FlagId >= 0) cbFlag->SetChecked(true);
  SetModified();
}

// The menu is local and owns its entries, so they are destroyed when this method ends. Their
// handlers capture only the form, not the menu or its items.
void TMailRulesForm::cpColorClick() {
  TPopupMenu menu(nullptr);
  auto* none = new TMenuItem(&menu);
  none->SetCaption(u"None");
  none->SetDefault(true);
  none->OnClick = [this](TObject*) { cpColorDefaultSelect(); };
  menu.Items()->Add(none);
  auto* more = new TMenuItem(&menu);
  more->SetCaption(u"More Colors...");
  more->OnClick = [this](TObject*) {
    if (dm == nullptr) return;
    // The picker's "none" value is not passed on as a colour; the dialog starts from white
    // instead. If the dialog returns false, the picker keeps its colour.
    Integer colour = cpColor->SelectedColor() == RulesNoColour ? static_cast<Integer>(clWhite) : cpColor->SelectedColor();
    if (!dm->ColorDialog(colour)) return;
    cpColor->SetSelectedColor(colour);
    cpColorChange();
  };
  menu.Items()->Add(more);
  // Places the menu at the button's lower left corner, in screen coordinates.
  const TPoint p = cpColor->ClientToScreen({0, cpColor->Height()});
  menu.Popup(p.X, p.Y);
}

void TMailRulesForm::cpColorDefaultSelect() {
  cpColor->SetSelectedColor(RulesNoColour);
  cpColorChange();
}

// A real colour checks the box for the user. Going back to "none" leaves the box as it is, and
// saving then still stores 0, because it tests the picker as well.
void TMailRulesForm::cpColorChange() {
  if (cpColor->SelectedColor() != RulesNoColour) cbColor->SetChecked(true);
  SetModified();
}

// The placement is written first, so it is stored even if the user then decides not to close.
// While adding or editing it asks whether or not Modified is set, and only the first button lets
// the form close. Without a dialog service it closes without asking.
bool TMailRulesForm::FormCloseQuery() {
  WritePlacement();
  if (Mode == rmViewing || dm == nullptr || dm->Dialogs == nullptr) return true;
  return dm->Dialogs->AskTwoButtons(TDataModuleMessage::Confirmation,
                                    u"You have not saved changes to this item. Are you sure you want to close without "
                                    u"saving and lose changes to this rule?",
                                    u"&Cancel Changes", u"Do &Not Close") == mrFirstButton;
}

namespace {
// The comma expression runs the registration during static initialization and yields true; the
// constant exists so that the call happens. After that the dialog can be opened through
// mkMailRules.
const bool MailRulesRegistered = (RegisterManagerWindow(mkMailRules, ShowMailRulesDialog), true);
}  // namespace

// Opens the dialog only when the data module exists and its EmailRules table is active; otherwise
// it returns silently. The form is a local object without an owner, so it is destroyed when
// ShowModal returns.
void ShowMailRulesDialog() {
  (void)MailRulesRegistered;
  if (dm == nullptr || !dm->Table("EmailRules").GetActive()) return;
  TMailRulesForm form(nullptr);
  form.ShowModal();
}
