// The record windows' CSV import through the column-mapping window, the list
// export to CSV and the printing of the list and of a resource's tabs.
#include <memory>

#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CSVImportWindow.h"
#include "datamodule/ImportFileDialog.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Dialogs.h"
#include "sections/records/RecordSectionForm.h"

namespace {

struct TRieField {
  const char* Name;
  const char16_t* Caption;
};

// The fields a CSV column may fill, in the order the column menu lists them.
const std::vector<TRieField>& RieFields(TRecordKind Kind) {
  static const std::vector<TRieField> bookmarks = {
      {"Title", u""},         {"URL", u""},         {"Email", u""},          {"ContactName", u""},
      {"Username", u""},      {"Username2", u""},   {"Password", u""},       {"SubmitDate", u""},
      {"LastVisit", u""},     {"LastCheck", u""},   {"ExpiryDate", u""},     {"flag2", u"Rating"},
      {"flag3", u"Num of Visits"}, {"Status", u""}, {"Comments", u""}};
  static const std::vector<TRieField> vault = {{"Name", u""},         {"UserName", u""},   {"Password", u""},
                                               {"Password2", u""},    {"CreationDate", u""}, {"ExpiryDate", u""},
                                               {"Notes", u""}};
  static const std::vector<TRieField> resources = {
      {"Caption", u""},  {"URL", u""},        {"Email", u""},     {"ContactName", u""},
      {"Username", u""}, {"Username2", u""},  {"Password", u""},  {"StartDate", u""},
      {"LastVisit", u""}, {"LastCheck", u""}, {"ExpiryDate", u""}, {"flag2", u"Rating"},
      {"flag3", u"Num of Visits"}, {"flag4", u"Quantity"}, {"Status", u""}, {"Notes", u""}};
  return Kind == TRecordKind::Bookmarks ? bookmarks : Kind == TRecordKind::Vault ? vault : resources;
}

const char16_t* RieDialogTitle(TRecordKind Kind) {
  return Kind == TRecordKind::Bookmarks ? u"Vellumix  - Import Bookmarks from CSV"
         : Kind == TRecordKind::Vault   ? u"Vellumix  - Import Passwords from CSV"
                                        : u"Vellumix  - Import Resources from CSV";
}

TSpTBXSubmenuItem* RieSubmenu(TComponent* Owner, const char* Name, const WideString& Caption) {
  auto* item = new TSpTBXSubmenuItem(Owner);
  item->SetName(Name);
  item->SetCaption(Caption);
  return item;
}

}  // namespace

void TRecordSectionForm::BuildImportExportMenus() {
  if (Kind() == TRecordKind::Vault || smFile == nullptr) return;
  const bool bookmarks = Kind() == TRecordKind::Bookmarks;
  // Before the database commands of the File menu, in the menu's order.
  Integer at = 0;
  auto place = [this, &at](TSpTBXSubmenuItem* Item) { smFile->Insert(at++, Item); };
  smRecordsImport = RieSubmenu(this, "smRecordsImport", u"Import");
  place(smRecordsImport);
  SpTBXItem27 = NewRecordMenuItem(this, smRecordsImport,
                                  bookmarks ? u"Import Bookmarks from CSV file..." : u"Import Resources from file...",
                                  0, [this] { ImportRecordsFromCSV(); });
  SpTBXItem27->SetName("SpTBXItem27");
  SpTBXSubmenuItem9 = RieSubmenu(this, "SpTBXSubmenuItem9", u"Export");
  place(SpTBXSubmenuItem9);
  SpTBXItem51 = NewRecordMenuItem(this, SpTBXSubmenuItem9,
                                  bookmarks ? u"List of Bookmarks to file..." : u"List of Resources to file...", 0,
                                  [this] { SpTBXItem51Click(); });
  SpTBXItem51->SetName("SpTBXItem51");
  if (bookmarks) {
    // Entries without a command of their own: the popup disables them.
    smiExportRecordDetails = NewRecordMenuItem(this, SpTBXSubmenuItem9, u"Bookmark Details", 0, nullptr);
    smiExportRecordDetails->SetName("smiExportRecordDetails");
    smiExportRecordComments = NewRecordMenuItem(this, SpTBXSubmenuItem9, u"Bookmark Comments", 0, nullptr);
    smiExportRecordComments->SetName("smiExportRecordComments");
    SpTBXSubmenuItem9->OnPopup = [this](TObject*) { SpTBXSubmenuItem9Popup(); };
  }
  const WideString list = bookmarks ? u"List of Bookmarks" : u"List of Resources";
  const WideString details = bookmarks ? u"Bookmark Details" : u"Resource Details";
  const WideString comments = bookmarks ? u"Bookmark Comments" : u"Resource Comments";
  smRecordsPrintPreview = RieSubmenu(this, "smRecordsPrintPreview", u"Print Preview");
  place(smRecordsPrintPreview);
  SpTBXItem69 = NewRecordMenuItem(this, smRecordsPrintPreview, list, 0, [this] { PrintRecordList(0); });
  SpTBXItem69->SetName("SpTBXItem69");
  smRecordsPrint = RieSubmenu(this, "smRecordsPrint", u"Print");
  place(smRecordsPrint);
  SpTBXItem73 = NewRecordMenuItem(this, smRecordsPrint, list, 0, [this] { PrintRecordList(1); });
  SpTBXItem73->SetName("SpTBXItem73");
  // The bookmarks' details and comments entries have no command.
  auto tab = [this, bookmarks](Integer Tab, Integer Mode) -> std::function<void()> {
    if (bookmarks) return nullptr;
    return [this, Tab, Mode] { PrintRecordTab(Tab, Mode); };
  };
  SpTBXItem70 = NewRecordMenuItem(this, smRecordsPrintPreview, details, 0, tab(0, 0));
  SpTBXItem70->SetName("SpTBXItem70");
  SpTBXItem71 = NewRecordMenuItem(this, smRecordsPrintPreview, comments, 0, tab(1, 0));
  SpTBXItem71->SetName("SpTBXItem71");
  SpTBXItem74 = NewRecordMenuItem(this, smRecordsPrint, details, 0, tab(0, 1));
  SpTBXItem74->SetName("SpTBXItem74");
  SpTBXItem75 = NewRecordMenuItem(this, smRecordsPrint, comments, 0, tab(1, 1));
  SpTBXItem75->SetName("SpTBXItem75");
}

void TRecordSectionForm::ImportRecordsFromCSV() {
  if (dm == nullptr || (Kind() == TRecordKind::Vault && Locked)) return;
  Tdm& d = *dm;
  WideString fileName;
  if (!ChooseImportFile(d, RieDialogTitle(Kind()), u"Comma Separated Values|*.csv", fileName)) return;
  Repaint();
  if (!d.CSVImportWindowFactory) return;
  std::unique_ptr<TCSVImportWindow> window = d.CSVImportWindowFactory();
  if (window == nullptr) return;
  for (const TRieField& field : RieFields(Kind())) window->AddField(field.Name, field.Caption);
  window->BuildFieldMenu();
  const Integer folder = Kind() == TRecordKind::Bookmarks ? d.DatabaseState.LastBookmarkFolderId
                         : Kind() == TRecordKind::Vault   ? d.DatabaseState.LastPasswordFolderId
                                                          : d.DatabaseState.LastResourceFolderId;
  // The window writes no full-text index entries for the vault's rows (its
  // passwords would reach the index): it knows the table.
  window->SetTarget(d.Table(Traits.TableName), fileName, folder, WideString());
  if (!window->Execute()) return;
  if (vstTree->FocusedNode() != nullptr) d.RefreshNavigationTree(vstTree, vstTree->FocusedNode());
}

void TRecordSectionForm::SpTBXItem51Click() {
  if (dm == nullptr) return;
  dm->ExportTreeAsCSV(vstList, WideString(), dm->SaveDialog1.FilterIndex);
}

void TRecordSectionForm::PrintRecordList(Integer Mode) {
  if (dm != nullptr) dm->PrintTreeView(vstList, Mode);
}

void TRecordSectionForm::PrintRecordTab(Integer Tab, Integer Mode) {
  if (dm == nullptr) return;
  RecordTabs->SetTabIndex(Tab);
  if (SelectedRecordTab() != Tab) RecordTabsChange(Tab);
  TCustomRichView* view = Tab == 0 ? static_cast<TCustomRichView*>(rveDet) : GetCommentsEditor();
  dm->PrintRichView(view, Mode);
}

void TRecordSectionForm::SpTBXSubmenuItem9Popup() {
  for (TSpTBXItem* item : {smiExportRecordDetails, smiExportRecordComments})
    if (item != nullptr) item->SetEnabled(false);
}

void TRecordSectionForm::ReloadNavigatorAfterImport() {
  if (dm == nullptr) return;
  SetUpNavigatorRoot();
  dm->RestoreTreeExpandedState(Traits.ExpandedKey, vstTree);
  const Integer current = Kind() == TRecordKind::Bookmarks ? dm->DatabaseState.LastBookmarkFolderId
                          : Kind() == TRecordKind::Vault   ? dm->DatabaseState.LastPasswordFolderId
                                                           : dm->DatabaseState.LastResourceFolderId;
  dm->SelectRootNodeById(vstTree, current);
  TVirtualNode* focused = vstTree->FocusedNode();
  if (focused == nullptr && vstTree->GetFirst() != nullptr) {
    focused = vstTree->GetFirst();
    vstTree->SetFocusedNode(focused);
  }
  if (focused != nullptr) vstTree->SetSelected(focused, true);
}
