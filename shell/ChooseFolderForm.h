// The item chooser ("Choose an item"): a section's folder tree (for events
// a date navigator), the chosen node's items in a list, a preview and a
// search bar; it gives the chosen item as an id with a type code and its
// item URL. The data module reaches it as Tdm::ItemChooser; record editors
// pin it to one section (contacts by address or network name, resources,
// parent tasks).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/NavigationTree.h"
#include "platform/mime/IdEMailAddress.h"
#include "platform/richview/RVStyle.h"

class TButton;
class TComboBox;
class TDateNavigator;
class TEdit;
class TLabel;
class TMemo;
class TPanel;
class TPlixSplitter;
class TRadioButton;
class TRichView;
class TSpTBXItem;
class TSpTBXToolbar;

// A row of the chooser's tree or list: the navigator's folder record, its
// second text the item's details; a list row of the e-mail mode carries a
// check box.
class TChooserNodeData : public TFolderNodeData {
public:
  bool Checked = false;
};

// The chooser's section groups: the folder type's index into LastNodeIds
// (the settings key "LSTI" + index + 1); 0 for a type of no group.
Integer ChooserSectionGroup(Integer FolderType);
// The header hint of a folder type (the general hint for 0 and any other).
WideString ChooserHeaderHint(Integer FolderType);
// The details of an event row: "All Day on " + long date, or the times and
// the duration.
WideString ChooserEventDetails(TDateTime Start, TDateTime Finish, bool AllDay);

// How long the chooser's tree and list wait after a change of their
// selection before acting on it, in milliseconds.
constexpr Cardinal ChooserChangeDelay = 50;

class TChooseFolderForm : public TWinMagnetForm {
  VX_CLASS(TChooseFolderForm, TWinMagnetForm)
  explicit TChooseFolderForm(TComponent* AOwner);
  ~TChooseFolderForm() override;

  // The sections, in the order of their buttons: events, contacts,
  // journals, noteboard, documents, tasks, planners, bookmarks, messages,
  // resources, finance (their folder types in SectionTypes).
  static constexpr std::array<Integer, 11> SectionTypes{800, 600, 100, 400, 200, 300, 500, 1100, 1300, 1500, 1700};
  // Whether each section's button may be pressed, in the button order;
  // from the user's rights at creation.
  std::array<bool, 11> SectionEnabled{};
  bool NeedNetworkName = false;
  bool NeedEmail = false;
  bool AllowNoItem = false;
  std::array<Integer, 12> LastNodeIds{};
  Integer FolderType = 0;
  Integer ChosenId = -1;
  Integer ChosenType = -1;
  WideString ChosenCaption;
  Integer ChosenImage = -1;
  // NeedEmail: the caller's addresses, after GetCheckedEmailAddresses the
  // checked ones.
  TIdEMailAddressList Addresses;

  // Hides the section toolbar and shows that section.
  void SetFolderType(Integer Type);
  // Shows the section of FolderType: the navigator for events, else the
  // tree with the section's top node, opened and its last node selected.
  void ShowFolderType();
  // The section buttons enabled and checked by the state.
  void UpdateSectionButtons();
  // The search bar's fields for FolderType.
  void UpdateSearchFields();
  // The item URL of the chosen item; empty when its row is gone or the type
  // has none.
  AnsiString BuildItemLink();
  // Addresses from the checked rows' addresses.
  void GetCheckedEmailAddresses();
  // "Find First" (false) and "Find Next" (true); false when nothing matched
  // (the message has been shown).
  bool FindItem(bool Next);

  // The tree's selection (vstChange) and the list's.
  void vstChange(TBaseVirtualTree* Sender, TVirtualNode* Node);
  void vstListViewChange(TBaseVirtualTree* Sender, TVirtualNode* Node);
  // The node's items into the list.
  void FillItemList(const TFolderNodeData& Node);
  // Events: the days of the navigator's grid that carry events, and the
  // events of the selected days into the list.
  void MarkEventDays();
  void ListEvents(TDateTime Start, TDateTime Finish);
  // The list sorted by its header's column and direction.
  void SortList();
  // A list row's check box.
  bool RowChecked(TVirtualNode* Node) const;
  void SetRowChecked(TVirtualNode* Node, bool Value);

  TPanel* PanelHeader = nullptr;
  TLabel* lblTitle = nullptr;
  TLabel* lblHint = nullptr;
  TSpTBXToolbar* tbSections = nullptr;
  std::array<TSpTBXItem*, 11> SectionButtons{};
  // The body: the tree panel (tree or navigator), S1, and on the right the
  // list panel above the preview panel, S2 between them.
  TPanel* PanelBody = nullptr;
  TPanel* PanelTree = nullptr;
  TPlixSplitter* S1 = nullptr;
  TPanel* PanelRight = nullptr;
  TPlixSplitter* S2 = nullptr;
  TPanel* PanelPreview = nullptr;
  TVirtualStringTree* vst = nullptr;
  TDateNavigator* DateNavigator1 = nullptr;
  TPanel* PanelList = nullptr;
  TVirtualStringTree* vstListView = nullptr;
  TRadioButton* rbPreviewText = nullptr;  // "Preview Text Only"
  TRadioButton* rbPreviewFormatted = nullptr;  // "Formatted Preview"
  TMemo* mmPreview = nullptr;
  // A document's formatted preview; the memo holds its plain text.
  TRichView* rvPreview = nullptr;
  TComboBox* cbSearchIn = nullptr;
  TComboBox* cbSearchOperator = nullptr;
  TEdit* edSearchTerm = nullptr;
  TButton* btnFindFirst = nullptr;
  TButton* btnFindNext = nullptr;
  TButton* ButtonOK = nullptr;
  TButton* ButtonCancel = nullptr;
  TButton* ButtonHelp = nullptr;

  void FormClose(TObject* Sender, TCloseAction& Action);

private:
  void ReadSettings();
  void Choose(const TFolderNodeData& Node);
  void ClearChoice();
  void ShowList(bool Visible);
  // The list emptied without a change notice to come.
  void ClearList();
  // The formatted view in place of the memo, or the memo.
  void ShowPreview(bool Formatted);
  void ShowDocumentPreview(const TFolderNodeData& Node);
  TChooserNodeData* AddRow(Integer Type, Integer Id, const WideString& Caption, const WideString& Details,
                           TDateTime Date, Integer Image);
  bool FEventsShown = false;
  TRVStyle FPreviewStyle;
};

// The callers of the chooser; the finance editors pick a contact under
// one of two titles.
enum TChooserCaller {
  ccLinkItem,         // a related link or an item URL: the sections of the rights
  ccMailRecipient,    // "Choose a Contact..." of a message's To field
  ccNoteRecipient,    // "Choose from Contacts..." of the send-note dialog
  ccFinanceContact,   // a transaction's contact
  ccFinanceBank,      // a bank from the contacts
  ccFinanceResource,  // a transaction's resource
  ccParentTask        // the task editor's "Optional Parent Task"
};
// The sections, flags, title and section a caller sets before showing the
// chooser; To is the message's To text for ccMailRecipient.
void PrepareChooser(TChooseFolderForm& Form, TChooserCaller Caller, const WideString& To = WideString());

// The chooser as the data module runs it (Tdm::ItemChooser): a new window
// for each choice, with the sections the user's rights allow.
class TItemChooserWindow : public TItemChooser {
public:
  bool Choose(Integer& FolderType, Integer& RecordId) override;
  AnsiString BuildItemLink() override { return FLastLink; }

private:
  AnsiString FLastLink;
};
