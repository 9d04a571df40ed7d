// The flag-marker menu of a folder node (clicking a node's flag image pops
// it up through the MiniBar), the marker it writes into the folder, the
// marker created from the menu's own edit box, and the reading of one
// folder node from its row.
#include <array>
#include <exception>
#include <memory>
#include <string>

#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/MenuItems.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Resources.h"

namespace {

// Checked through FSignIn before the menu offers the edit box for a new marker; without this right
// the existing markers can still be applied.
constexpr Integer RightAddFlagMarkers = 58;
// The icon every marker made from the menu starts with.
constexpr const char* NewFlagMarkerIcon = "DEFFLAGMARK_0000";
constexpr Integer NewFlagMarkerEditWidth = 150;

}  // namespace

// Sets up just the empty shell. The entries depend on the pending node and the database, so
// smiFlagsPopup puts them in when the menu pops up.
void Tdm::CreateFlagMarkerMenu() {
  auto* menu = new TSpTBXPopupMenu(this);
  menu->SetName("pmFlagMarkers");
  smiFlags = menu->Items();
  smiFlags->SetCaption(u"Flag Markers");
  smiFlags->OnPopup = [this](TObject* Sender) { smiFlagsPopup(static_cast<TTBCustomItem*>(Sender)); };
  pmFlagMarkers = menu;
}

// Call this before the menu pops up: the slots shown and the folder written both come from this
// pair. The MiniBar, when there is one, gets the same pair so that the two agree, also when
// ApplyFlagMarkerToNode clears it with two nulls.
void Tdm::SetFlagPendingNode(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  PendingTree = Tree;
  PendingNode = Node;
  if (NavigatorMiniBar != nullptr) NavigatorMiniBar->SetPendingNode(Tree, Node);
}

TFolderNodeData* Tdm::PendingFolderRecord() const {
  if (PendingTree == nullptr || PendingNode == nullptr) return nullptr;
  return PendingTree->GetNodeRecord<TFolderNodeData>(PendingNode);
}

void Tdm::smiFlagsPopup(TTBCustomItem* Menu) {
  if (Menu == nullptr) return;
  Menu->SetSubMenuImages(ImageListFlagMarkers);
  // Without a usable folder record the slots stay at -1, so no marker is shown as current and the
  // clear entry is left out.
  std::array<Integer, 10> slots;
  slots.fill(-1);
  if (const TFolderNodeData* data = PendingFolderRecord(); data != nullptr && data->id > 0) slots = data->Flags;
  Menu->Clear();

  // Not bound to the action: an action link would show the action's own
  // caption ("Flag Markers") in place of this one.
  auto* edit = AddMenuItem<TSpTBXItem>(Menu, u"Edit Flag Markers");
  edit->SetTag(0);
  edit->OnClick = [this](TObject*) {
    if (actLaunchFlagMarkers != nullptr) actLaunchFlagMarkers->Execute();
  };
  AddMenuItem<TSpTBXSeparatorItem>(Menu, WideString());

  // One handler serves the clear entry and the markers; the item's tag says what is written. Tag 0
  // clears the folder's marker, tag 7 writes marker 7.
  auto apply = [this](TObject* Sender) { ApplyFlagMarkerToNode(Sender); };
  // Just the first slot is tested, because that is the slot ApplyFlagMarkerToNode writes.
  if (slots[0] > 0) {
    auto* clear = AddMenuItem<TSpTBXItem>(Menu, u"Clear Item's Flag Markers");
    clear->SetImageIndex(0);
    clear->SetTag(0);
    clear->OnClick = apply;
  }
  if (FSignIn.HasRight(RightAddFlagMarkers)) {
    auto* add = AddMenuItem<TSpTBXEditItem>(Menu, u"Flag");
    add->SetDisplayMode(nbdmImageAndText);
    add->SetEditCaption(u"Create a New Flag Marker:");
    add->SetEditWidth(NewFlagMarkerEditWidth);
    add->SetHint(u"Enter the text you want to call the new flag marker, then press Enter");
    add->SetOptions(add->Options() + TTBItemOptions{tboShowHint});
    add->OnAcceptText = [this](TObject* Sender, WideString& Text, bool& Accept) {
      bfmAddNewFlagMarkerAcceptText(Sender, Text, Accept);
    };
  }
  AddMenuItem<TSpTBXSeparatorItem>(Menu, WideString());

  // With no connection the menu still opens with its fixed entries; the marker list alone is
  // absent.
  if (FVxOrg->GetConnected()) {
    TPlixDBQuery query(FVxOrg.get());
    query.SetDatabaseName(FVxOrg->DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      const Integer id = query.GetInteger("id");
      // A single ampersand in a menu caption marks the shortcut letter, so a name such as R&D
      // needs it doubled to appear as typed.
      WideString caption = DoubledAmpersands(query.GetWideString("Name"));
      if (query.GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
      auto* item = AddMenuItem<TSpTBXItem>(Menu, caption);
      item->SetImageIndex(GetFlagImageIndex(id));
      item->SetTag(id);
      item->OnClick = apply;
      // A slot of 0 or below holds no marker.
      for (Integer slot : slots)
        if (slot > 0 && slot == id) {
          item->SetOptions(item->Options() + TTBItemOptions{tboDefault});
          break;
        }
    }
  }
  AddMenuItem<TSpTBXSeparatorItem>(Menu, WideString());
  AddMenuItem<TSpTBXItem>(Menu, u"Cancel");
}

// A menu item brings the marker in its tag. Any other sender, such as the null from
// bfmAddNewFlagMarkerAcceptText, means PendingFlagId, which AddFlagMarker has set just before.
void Tdm::ApplyFlagMarkerToNode(TObject* Sender) {
  if (PendingTree == nullptr || PendingNode == nullptr) return;
  const auto* item = dynamic_cast<TTBCustomItem*>(Sender);
  const Integer marker = item != nullptr ? static_cast<Integer>(item->Tag()) : PendingFlagId;
  TPlixDBTable& folders = Table("Folders");
  if (!folders.GetActive()) return;
  if (TFolderNodeData* data = PendingFolderRecord();
      data != nullptr && data->id > 0 && folders.Locate("id", Variant(data->id), {})) {
    try {
      StartTransaction();
      folders.Edit();
      folders.SetInteger("flag1", marker);
      folders.Post();
      data->Flags[0] = marker;
      CommitTransaction();
    } catch (...) {
      // The folder keeps its marker; the menu has nowhere to report to.
      try {
        // Ends the edit before the rollback. It has a try of its own so that a failing Cancel
        // cannot keep the rollback from running.
        folders.Cancel();
      } catch (...) {
      }
      RollbackTransaction();
    }
  }
  // Reached after success and failure alike. The repaint comes first because the next call sets
  // PendingTree to null.
  PendingTree->Invalidate();
  SetFlagPendingNode(nullptr, nullptr);
}

// Accept stays false whatever was typed, as the work is done here: the marker is created, then
// applied with a null sender. A result of -1, for blank text say, leaves the folder alone.
void Tdm::bfmAddNewFlagMarkerAcceptText(TObject*, WideString& Text, bool& Accept) {
  Accept = false;
  if (AddFlagMarker(Text) > 0) ApplyFlagMarkerToNode(nullptr);
}

// Returns the new marker's id, or -1 for a blank name, a closed table or an unreadable icon. A
// failure while writing the row is thrown on to the caller instead. Trimming serves the blank test
// alone; the name is stored with its spaces.
Integer Tdm::AddFlagMarker(const WideString& Name) {
  if (Trim(Name).empty()) return -1;
  TPlixDBTable& markers = Table("FlagMarkers");
  if (!markers.GetActive()) return -1;
  // The icon is read first: a marker without it is not made.
  TMemoryStream iconFile;
  try {
    if (!ResourceExists("SICON", NewFlagMarkerIcon)) return -1;
    TResourceStream resource(HInstance, NewFlagMarkerIcon, "SICON");
    TIcon icon;
    icon.LoadFromStream(resource);
    icon.SaveToStream(iconFile);
  } catch (const std::exception&) {
    return -1;
  }
  // Taken before Append so that the new row is not counted. With 12 markers the new Position is
  // -12, which the menu's ORDER BY Position lists ahead of markers at 0 or above.
  const Integer count = markers.GetRecordCount();
  markers.Append();
  try {
    markers.SetWideString("Name", Name);
    markers.SetInteger("Position", -count);
    markers.SetInteger("ShowOnHomePage", 0);
    markers.SetInteger("ImageIndex", 1);
    if (std::unique_ptr<TStream> blob = markers.CreateBlobStream("customicon", TPlixDBTable::bsWrite)) {
      blob->WriteBuffer(iconFile.Memory(), iconFile.GetSize());
      markers.LoadBlobFromStream("customicon", blob.get());
    }
    markers.Post();
  } catch (...) {
    markers.Cancel();
    throw;
  }
  // The id exists once the row is posted, so the cache row and PendingFlagId have to wait until
  // here.
  const Integer id = static_cast<Integer>(markers.GetLastAutoInc("id"));
  if (TPlixDBTable* cache = FlagMarkerCache(); cache != nullptr && cache->GetActive()) {
    cache->Append();
    cache->SetInteger("FlagId", id);
    cache->SetInteger("IconId", GetFlagImageIndex(id));
    cache->SetWideString("Name", Name);
    cache->Post();
  }
  PendingFlagId = id;
  return id;
}

// Returns 1 with Data filled, or 0 with Data untouched when the row is missing or the database is
// not open. A query of its own reads the row, so the shared Folders table keeps its current row.
Integer Tdm::ReadFolderNode(Integer FolderId, TFolderNodeData& Data) {
  TPlixDBTable& folders = Table("Folders");
  if (!folders.GetActive() || !FVxOrg->GetConnected()) return 0;
  TPlixDBQuery query(FVxOrg.get());
  query.SetDatabaseName(FVxOrg->DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM Folders WHERE id=:id");
  query.ParamByName("id")->SetAsInteger(FolderId);
  query.Open();
  if (query.GetEof()) return 0;
  FillFolderRecord(Data, query);
  Data.SpareText.clear();
  Data.FlagBytes = {};
  // Comes after FillFolderRecord because the id and folder type are taken from the filled record.
  Data.ImageIndex = FolderRowImageIndex(Data.id, Data.FolderType, query.GetInteger("ImageIndex"), query);
  return 1;
}
