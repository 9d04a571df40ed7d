/*
 * Turns ids into names, colours and image positions, and mail addresses into contacts or places in
 * the sender lists. CreateLookupCaches comes first, since it makes the caches, image lists and
 * sender lists that the other methods use. A category cache fills itself when a name is first
 * asked for, while the flag marker cache is built by an explicit call. A closed table or an
 * unknown id gives a neutral answer such as empty text, -1 or the window colour. The sender lists
 * and the POP3 message ids are shared with the receive thread, each group under its own lock.
 */
#include "datamodule/Lookups.h"

#include <memory>

#include "controls/PlixPngImageList.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "engine/schema/MetaDefs.h"
#include "platform/db/Params.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Resources.h"
#include "datamodule/MenuItems.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/WideStrings.h"

namespace {

// The width of the Name column of the caches.
constexpr Integer CacheNameSize = 60;

WideString WithDoubledAmpersands(const WideString& Text, bool Double) { return Double ? DoubledAmpersands(Text) : Text; }

// A query of the main database on SQL text.
void PrepareQuery(TPlixDBQuery& Query, TPlixDB& Db, const WideString& Text) {
  Query.SetDatabaseName(Db.DatabaseName());
  Query.GetSQL().SetText(Text);
}

// Unique follows Primary, so the key and name indexes accept duplicates, which names need.
void AddIndex(TZDRTable& Table, const char16_t* Name, const char16_t* Field, bool Primary) {
  TZDRIndexDef* index = Table.EngineIndexDefs().Add();
  index->Name = Name;
  index->Primary = Primary;
  index->Unique = Primary;
  index->SetColumnCount(1);
  index->GetColumn(0).FieldName = Field;
}

// Defines and creates an in-memory cache table: id (auto-increment), the key
// column, Name of 60 and the further integer columns, indexed by
// PrimaryKey on id, By<key> and ByName.
void CreateCacheTable(TZDRTable& Table, const char16_t* KeyField, const char16_t* KeyIndex,
                      std::initializer_list<const char16_t*> Integers) {
  // The cache numbers its own rows in id; the id of the source record goes into the key column,
  // and look-ups have to search that one. Field and index definitions must be complete before
  // CreateTable, which builds the table from them.
  Table.AdvFieldDefs().AddFieldDef(u"id", aftAutoInc, false, 0);
  Table.AdvFieldDefs().AddFieldDef(KeyField, aftInteger, false, 0);
  Table.AdvFieldDefs().AddFieldDef(u"Name", aftWideVarchar, false, CacheNameSize);
  for (const char16_t* field : Integers) Table.AdvFieldDefs().AddFieldDef(field, aftInteger, false, 0);
  AddIndex(Table, u"PrimaryKey", u"id", true);
  AddIndex(Table, KeyIndex, KeyField, false);
  AddIndex(Table, u"ByName", u"Name", false);
  Table.CreateTable();
}

// The schema's spelling of a lookup table's name; raises for any other
// name, since the name goes into SQL text.
AnsiString CheckedTableName(const AnsiString& Name) {
  if (const TSchemaTable* table = FindSchemaTable(Name)) return table->Name;
  throw Exception("'" + Name + "' is no table of the database");
}

}  // namespace

void Tdm::CreateLookupCaches() {
  for (int i = 0; i < LookupTableCount; ++i)
    FLookupCaches[i] = std::make_unique<TPlixDBTable>(nullptr, true, AnsiString("Cache") + LookupTableNames[i]);
  ImageListFlagMarkers = new TPlixPngImageList(this);
  ImageListFlagMarkers->SetName("ImageListFlagMarkers");
  ImageListFolders = new TPlixPngImageList(this);
  ImageListFolders->SetName("ImageListFolders");
  // Zero marks a position without a marker, as FlagImageIndex looks up only ids above 0.
  FlagMarkerImageMap.assign(FlagMarkerImageMapSize, 0);
  SenderWhitelist = std::make_unique<TWideStringList>();
  SenderBlacklist = std::make_unique<TWideStringList>();
}

// Can be called again: a list that already holds images is left alone, so icons added later are
// kept and the built-in ones do not come twice.
void Tdm::LoadIconLists() {
  if (ImageListSmall == nullptr && ResourceExists("PNGICON", "IL1_0000")) {
    auto* small = new TPlixPngImageList(this);
    small->SetName("ImageListSmall");
    LoadPngIconResources(small, "IL1_", 560);
    ImageListSmall = small;
  }
  if (ImageListFolders->Count() == 0) LoadSIconResources(ImageListFolders, "DEFL_", 60);
  if (ImageListFlagMarkers->Count() == 0) LoadBuiltInFlagIcons();
}

void Tdm::LoadBuiltInFlagIcons() {
  // As many as there are, "FLAGMARK_0000" onward.
  LoadSIconResources(ImageListFlagMarkers, "FLAGMARK_", 9999);
}

// GetLookupName takes a null cache as the sign to read the table itself, so names still resolve
// afterwards while that table is open.
void Tdm::FreeLookupCaches() {
  for (auto& cache : FLookupCaches) cache.reset();
}

void Tdm::FreeFlagMarkerCache() { FFlagMarkerCache.reset(); }

// The message id table is closed under its lock because HasPop3UIDL may be using it from the
// receive thread. The object is kept, and HasPop3UIDL opens it again when next asked.
void Tdm::CloseLookupTables() {
  FreeLookupCaches();
  FreeFlagMarkerCache();
  const std::lock_guard<std::mutex> lock(FPop3Lock);
  if (FPop3Table) FPop3Table->SetActive(false);
}

void Tdm::CacheLookupTable(TPlixDBTable* CacheTable, const AnsiString& LookupTableName) {
  if (CacheTable == nullptr || LookupTableName.empty()) return;
  const AnsiString table = CheckedTableName(LookupTableName);
  CacheTable->SetActive(false);
  TZDRTable& engine = *CacheTable->EngineTable();
  engine.SetInMemory(true);
  if (!engine.Exists()) CreateCacheTable(engine, u"RecId", u"ByRecId", {u"Position", u"ImageIndex", u"Color"});
  CacheTable->SetActive(true);
  TPlixDBQuery query(FVxOrg.get());
  PrepareQuery(query, *FVxOrg, UTF8Decode("SELECT * FROM " + table));
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    CacheTable->Append();
    CacheTable->SetInteger("RecId", query.GetInteger("id"));
    CacheTable->SetWideString("Name", query.GetWideString("Name"));
    CacheTable->SetInteger("Position", query.GetInteger("Position"));
    CacheTable->SetInteger("ImageIndex", query.GetInteger("ImageIndex"));
    CacheTable->SetInteger("Color", query.GetInteger("Color"));
    CacheTable->Post();
  }
}

void Tdm::CacheFlagMarkers() {
  if (!FFlagMarkerCache) FFlagMarkerCache = std::make_unique<TPlixDBTable>(nullptr, true, "CacheFlagMarkers");
  TPlixDBTable& cache = *FFlagMarkerCache;
  cache.SetActive(false);
  TZDRTable& engine = *cache.EngineTable();
  if (!engine.Exists())
    CreateCacheTable(engine, u"FlagId", u"ByFlagId", {u"IconId"});
  else
    engine.EmptyTable();  // built again after the markers were edited
  cache.SetActive(true);
  TPlixDBQuery query(FVxOrg.get());
  PrepareQuery(query, *FVxOrg, u"SELECT * FROM FlagMarkers ORDER BY Position");
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    // This can load the marker's icon into the image list as a side effect. A marker without an
    // icon is stored with 0 or -1 by the ShowEmptyFlagMarkerInTree setting, so a change of that
    // setting reaches the cache at the next build.
    const Integer icon = GetFlagImageIndex(id);
    cache.Append();
    cache.SetInteger("FlagId", id);
    cache.SetInteger("IconId", icon);
    cache.SetWideString("Name", query.GetWideString("Name"));
    cache.Post();
  }
}

// Reads the lookup table, not its cache, and so moves that table's current row.
Integer Tdm::GetRecordColor(TPlixDBTable* LookupTable, Integer Id) {
  if (Id <= 0 || LookupTable == nullptr || !LookupTable->GetActive()) return clWindowColor;
  if (!LookupTable->Locate("id", Variant(Id), {})) return clWindowColor;
  return LookupTable->GetInteger("Color");
}

// Names come from the cache, so the table's current row stays put. Only when the cache object has
// been freed is the table itself searched.
WideString Tdm::GetLookupName(TPlixDBTable* LookupTable, Integer Id, bool DoubleAmpersands) {
  if (Id <= 0 || LookupTable == nullptr || !LookupTable->GetActive()) return WideString();
  int index = -1;
  // The table is matched by object, so it has to be the one Table() returns for one of the eight
  // names; a second object on the same table gets an empty name.
  for (int i = 0; i < LookupTableCount; ++i)
    if (LookupTable == &Table(LookupTableNames[i])) index = i;
  if (index < 0) return WideString();
  TPlixDBTable* cache = FLookupCaches[index].get();
  if (cache != nullptr && !cache->GetActive()) CacheLookupTable(cache, LookupTable->GetTableName());
  WideString name;
  if (cache == nullptr) {
    if (LookupTable->Locate("id", Variant(Id), {})) name = LookupTable->GetWideString("Name");
  } else if (cache->GetActive()) {
    if (cache->Locate("RecId", Variant(Id), {})) name = cache->GetWideString("Name");
  }
  return WithDoubledAmpersands(name, DoubleAmpersands);
}

// With the setting on, a marker without an icon gets image 0 in place of -1. LoadFlagImageIndex
// keeps to -1, so its caller can tell a missing icon from image 0.
Integer Tdm::GetFlagImageIndex(Integer FlagId) {
  return FlagImageIndex(FlagId, Settings.ShowEmptyFlagMarkerInTree ? 0 : -1);
}

Integer Tdm::LoadFlagImageIndex(Integer FlagId) { return FlagImageIndex(FlagId, -1); }

// Looks in the image map first and reads the icon from the database only when the marker is not
// there. If the list holds 9 images when marker 12 is first asked for, its icon becomes image 9,
// FlagMarkerImageMap[9] is set to 12, and the next call finds it without the table.
Integer Tdm::FlagImageIndex(Integer FlagId, Integer Default) {
  if (FlagId <= 0) return Default;
  const Integer images = ImageListFlagMarkers->Count();
  for (Integer i = 0; i < images && i < FlagMarkerImageMapSize; ++i)
    if (FlagMarkerImageMap[static_cast<size_t>(i)] == FlagId) return i;
  try {
    TPlixDBTable& markers = Table("FlagMarkers");
    if (!markers.GetActive() || !markers.Locate("id", Variant(FlagId), {})) return Default;
    std::unique_ptr<TStream> blob = markers.CreateBlobStream("customicon", TPlixDBTable::bsRead);
    if (!blob || blob->GetSize() == 0) return Default;
    TIcon icon;
    blob->SetPosition(0);
    icon.LoadFromStream(*blob);
    ImageListFlagMarkers->AddIcon(&icon, true, true);
    const Integer index = ImageListFlagMarkers->Count() - 1;
    if (index >= 0 && index < FlagMarkerImageMapSize) FlagMarkerImageMap[static_cast<size_t>(index)] = FlagId;
    return index;
  } catch (...) {
    // A marker whose icon cannot be read shows as one without an icon.
    return Default;
  }
}

// Once the cache object exists it is the only source: a marker missing from it, or a closed cache,
// gives an empty name, with no second try at the table.
WideString Tdm::GetFlagName(Integer FlagId, bool DoubleAmpersands) {
  if (FlagId <= 0) return WideString();
  WideString name;
  if (FFlagMarkerCache) {
    if (FFlagMarkerCache->GetActive() && FFlagMarkerCache->Locate("FlagId", Variant(FlagId), {}))
      name = FFlagMarkerCache->GetWideString("Name");
  } else {
    TPlixDBTable& markers = Table("FlagMarkers");
    if (markers.GetActive() && markers.Locate("id", Variant(FlagId), {})) name = markers.GetWideString("Name");
  }
  return WithDoubledAmpersands(name, DoubleAmpersands);
}

// Ties the folder to the last image of the list, so it must be called right after that folder's
// icon was added.
Integer Tdm::AddCustomFolderIconIndex(Integer FolderId) {
  if (FolderId <= 0) return -1;
  const Integer index = ImageListFolders->Count() - 1;
  if (index < 0) return -1;
  // The map grows by more than it needs, to save later resizing: with 61 images and an empty map,
  // index is 60 and the map becomes 111 long, the new places 0 for no folder.
  if (CustomFolderIconMap.size() <= static_cast<size_t>(index))
    CustomFolderIconMap.resize(static_cast<size_t>(ImageListFolders->Count()) + 50, 0);
  CustomFolderIconMap[static_cast<size_t>(index)] = FolderId;
  return index;
}

// The result is an image position in ImageListFolders. Unused places hold 0 and cannot match, as
// ids up to 0 are turned away first.
Integer Tdm::FindCustomFolderIconIndex(Integer FolderId) {
  if (FolderId <= 0) return -1;
  for (size_t i = 0; i < CustomFolderIconMap.size(); ++i)
    if (CustomFolderIconMap[i] == FolderId) return static_cast<Integer>(i);
  return -1;
}

// FolderId is set only on a hit and keeps the caller's value otherwise. The search moves the
// current row of the shared Contacts table.
Integer Tdm::FindContactByPrimaryEmail(const WideString& Address, Integer& FolderId) {
  TPlixDBTable& contacts = Table("Contacts");
  if (Address.empty() || !contacts.GetActive()) return -1;
  if (!contacts.Locate("PrimaryEmailAddress", Variant(Address), {})) return -1;
  FolderId = contacts.GetInteger("Folder");
  return contacts.GetInteger("id");
}

// The primary address is tried first. Failing that, LIKE narrows the contacts down and each row is
// then checked in code: an address with "a_b" also brings rows with "axb", which Pos rejects.
Integer Tdm::FindContactIdByEmail(const WideString& Address) {
  Integer folder = 0;
  const Integer primary = FindContactByPrimaryEmail(Address, folder);
  if (primary >= 0 || Address.empty() || !Table("Contacts").GetActive()) return primary;
  TPlixDBQuery query(FVxOrg.get());
  PrepareQuery(query, *FVxOrg, u"SELECT id, EmailAddresses FROM Contacts WHERE EmailAddresses LIKE :Pattern");
  query.ParamByName("Pattern")->SetAsWideString(u"%" + Address + u"%");
  query.Open();
  // "_" and "%" of the address are wildcards to LIKE; a row counts only when
  // its addresses really hold the address.
  const WideString wanted = WideUpperCase(Address);
  for (query.First(); !query.GetEof(); query.Next())
    if (Pos(wanted, WideUpperCase(query.GetWideMemo("EmailAddresses"))) > 0) return query.GetInteger("id");
  return -1;
}

Integer Tdm::IndexInSenderBlacklist(const WideString& Address) {
  // The receive thread asks while the main thread may swap the list.
  const std::lock_guard<std::mutex> lock(FSenderListsLock);
  if (Address.empty() || !SenderBlacklist) return -1;
  return SenderBlacklist->IndexOf(Address);
}

Integer Tdm::IndexInSenderWhitelist(const WideString& Address) {
  const std::lock_guard<std::mutex> lock(FSenderListsLock);
  if (Address.empty() || !SenderWhitelist) return -1;
  return SenderWhitelist->IndexOf(Address);
}

// False means nothing was written, for an empty id or a closed connection. Whether the id is
// already stored is not tested here; HasPop3UIDL answers that.
bool Tdm::AddPop3UIDL(const AnsiString& MsgId) {
  if (MsgId.empty() || !FVxOrg->GetConnected()) return false;
  const std::lock_guard<std::mutex> lock(FPop3Lock);
  TPlixDBQuery query(FVxOrg.get());
  PrepareQuery(query, *FVxOrg, u"INSERT INTO pop3UIDL (MsgId) VALUES (:MsgId); ");
  query.ParamByName("MsgId")->SetAsString(MsgId);
  query.ExecSQL();
  return true;
}

bool Tdm::HasPop3UIDL(const AnsiString& MsgId) {
  if (MsgId.empty() || !FVxOrg->GetConnected() || !Table("pop3UIDL").GetActive()) return false;
  const std::lock_guard<std::mutex> lock(FPop3Lock);
  // The thread's look-ups go through a table object of their own, so that
  // they never move the shared object's current row under the main thread.
  if (!FPop3Table) {
    FPop3Table = std::make_unique<TPlixDBTable>(FVxOrg.get(), false, "pop3UIDL");
    if (FVxOrg->IsEmbedded()) FPop3Table->CreateEngineTable();
  }
  if (!FPop3Table->GetActive()) FPop3Table->SetActive(true);
  return FPop3Table->Locate("MsgId", Variant(MsgId), {});
}

// Searches from the end, so of two entries with the same ResourceID the later one wins. The
// pointer goes into the list itself and is good only until the list changes.
TdvResData* Tdm::FindResourceByResourceID(const WideString& ResourceID) {
  if (!SchedulerResources) return nullptr;
  for (auto it = SchedulerResources->rbegin(); it != SchedulerResources->rend(); ++it)
    if (it->ResourceID == ResourceID) return &*it;
  return nullptr;
}
