// The build step that makes the template of every new database,
// "System/Defaults.ds4", and its empty full-text index
// "System/Defaults.ds4si". The template is a new file with the program's
// tables at the current structure version and the columns later versions use, id 0 used up in
// every table, and the fixed folders every database starts with.
//
// Id 0 is used up because a new table gives it to its first row, while the
// program reads 0 as "none" or "the root": top folders have ParentId 0, and
// a folder id of 0 or less counts as a failure.
//
//   MakeDefaults <template file>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "datamodule/DatabaseSchema.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

struct TFixedFolder {
  Integer FolderType;
  Integer ParentType;  // 0 for a top folder
  const char16_t* Name;
};

// The top folders, then the mail folders under Messages and the finance
// folders under Finance; named as the navigation tree shows them.
// clang-format off
constexpr TFixedFolder FixedFolders[] = {
    {100, 0, u"Journals"},        {200, 0, u"Notes and Documents"}, {300, 0, u"Tasks"},
    {400, 0, u"Noteboard"},       {500, 0, u"Planners"},            {600, 0, u"Contacts"},
    {800, 0, u"Events"},          {1100, 0, u"Bookmarks"},          {1200, 0, u"Vault"},
    {1300, 0, u"Messages"},       {1500, 0, u"Resources"},          {1700, 0, u"Finance"},
    {1310, 1300, u"Inbox"},       {1320, 1300, u"Drafts and Templates"}, {1330, 1300, u"Outbox"},
    {1340, 1300, u"Sent"},        {1350, 1300, u"Deleted"},         {1360, 1300, u"Junk"},
    {1370, 1300, u"Unused"},
    {1760, 1700, u"Credits/Sales"}, {1770, 1700, u"Debits/Purchases"}, {1780, 1700, u"Banking"},
    {1790, 1700, u"Finance Folder"},
};
// clang-format on

// A row posted and deleted again: a new table gives its first row id 0, so
// that the table's next row gets an id above 0.
void UseUpIdZero(TPlixDB& Db, const AnsiString& Name) {
  TPlixDBTable table(&Db, false, Name);
  table.CreateEngineTable();
  table.SetActive(true);
  table.Append();
  table.Post();
  const Integer id = table.GetInteger("id");
  if (!table.LocateAndDelete("id", Variant(id), {}))
    throw std::runtime_error("the first row of " + Name + " cannot be found again");
  table.SetActive(false);
}

void MakeTemplate(const std::filesystem::path& Target) {
  const std::filesystem::path building = Target.string() + ".building";
  std::filesystem::create_directories(Target.parent_path());
  std::filesystem::remove(building);
  {
    Tdm dm(nullptr);
    TPlixDB& db = dm.VxOrg();
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(building.string());
    db.EngineDatabase()->CreateDatabase();
    db.SetConnected(true);
    dm.CreateTables();
    for (const auto& table : dm.Tables()) table->SetActive(false);

    // dbBoss takes the structure version; the other tables lose id 0 after
    // the upgrade and the added columns, since rebuilding an empty table
    // starts its counter afresh.
    UseUpIdZero(db, "dbBoss");
    dm.UpgradeStructure();
    for (const auto& table : dm.Tables()) table->SetActive(false);
    dm.AddMissingColumns();
    for (const TSchemaTable& table : SchemaTables())
      if (AnsiString(table.Name) != "dbBoss") UseUpIdZero(db, table.Name);

    TPlixDBTable& folders = dm.Table("Folders");
    folders.SetActive(true);
    Integer position = 0;
    for (const TFixedFolder& folder : FixedFolders) {
      Integer parentId = 0;
      if (folder.ParentType != 0) {
        parentId = dm.GetTopFolderId(folder.ParentType);
        if (parentId <= 0) throw std::runtime_error("a fixed folder's parent is missing");
      }
      folders.Append();
      folders.SetInteger("ParentId", parentId);
      folders.SetInteger("FolderType", folder.FolderType);
      folders.SetInteger("Level", folder.ParentType == 0 ? 0 : 1);
      folders.SetInteger("order", position++);
      folders.SetInteger("NumOfItems", 0);
      folders.SetBoolean("Expanded", false);
      folders.SetWideString("Name", folder.Name);
      folders.Post();
    }
    folders.SetActive(false);
    db.SetConnected(false);
  }
  std::filesystem::rename(building, Target);

  // The empty full-text index that a new database is given beside it.
  const std::filesystem::path index = std::filesystem::path(Target).replace_extension(".ds4si");
  const std::filesystem::path indexBuilding = index.string() + ".building";
  std::filesystem::remove(indexBuilding);
  TFullTextIndex::CreateIndexFile(indexBuilding.string());
  std::filesystem::rename(indexBuilding, index);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeDefaults <template file>\n");
    return 2;
  }
  try {
    MakeTemplate(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MakeDefaults: %s\n", e.what());
    return 1;
  }
  return 0;
}
