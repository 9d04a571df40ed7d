// A folder's own icon on a database kept by the MariaDB test server: the
// icon written into the field's blob stream reaches the server through the
// stream handed to the field, and the row is marked as having its own icon.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/ServerSchema.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "tests/datamodule/TreeHost.h"
#include "tests/datamodule/mysql/ServerAccess.h"
#include "tests/support/SolidIcon.h"

namespace {

// Stands in for the dialog: it hands over a fixed 16 by 16 icon and reports true, as if the user
// had picked one.
class TOneIconLibrary : public TIconLibrary {
public:
  bool ShowIconLibrary(TIcon& Icon) override {
    LoadSolidIcon(Icon, 16, 16, 0xFF0080FF);
    return true;
  }
};

class FolderIconServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Schema = Server().FreshSchema(TestSchemaSuffix());
    Server().Admin(ServerSchemaScript(), Schema);
    TPlixDB& db = Dm.VxOrg();
    db.OpenMySQL(Schema);
    ConfigureClient(*db.MySQLClient());
    db.SetConnected(true);
    ASSERT_TRUE(db.GetConnected());
    db.MySQLClient()->SelectDb(Schema);
    TPlixDBTable& folders = Dm.Table("Folders");
    // The column list has to come from the server before the table is activated and its fields are
    // set by name, so the connection and the schema are set up first.
    ASSERT_TRUE(folders.DescribeServerTable());
    folders.SetActive(true);
  }
  void TearDown() override {
    // Taken down in reverse: the tree first, then the table, then the connection that the table
    // works through, and the schema last, when the data module no longer uses it.
    Host.reset();
    Dm.Table("Folders").SetActive(false);
    Dm.VxOrg().SetConnected(false);
    Server().DropSchema(Schema);
  }

  std::string Schema;
  Tdm Dm{nullptr};
  std::unique_ptr<TTreeHost> Host;
};

TEST_F(FolderIconServerTest, TheChosenIconIsStoredOnTheServer) {
  TPlixDBTable& folders = Dm.Table("Folders");
  folders.Append();
  folders.SetInteger("FolderType", 201);
  folders.SetInteger("ParentId", 0);
  folders.SetInteger("ImageIndex", 6);
  folders.SetWideString("Name", u"Served");
  folders.Post();
  const Integer id = static_cast<Integer>(folders.GetLastAutoInc("id"));
  ASSERT_GT(id, 0);
  Host = std::make_unique<TTreeHost>();
  TVirtualNode* node = Host->Tree->AddChild(nullptr);
  auto data = std::make_unique<TFolderNodeData>();
  // The id ties the tree node to the row just posted; the icon is stored in the row with this id.
  data->id = id;
  data->FolderType = 201;
  Host->Tree->SetNodeRecord(node, std::move(data));
  TOneIconLibrary library;
  Dm.IconLibrary = &library;
  Dm.SetCustomFolderIcon(Host->Tree, node);

  TIcon icon;
  LoadSolidIcon(icon, 16, 16, 0xFF0080FF);
  TMemoryStream saved;
  // Saving the same icon here gives the length to expect, so the test needs no fixed number of
  // bytes.
  icon.SaveToStream(saved);
  const std::string where = " FROM Folders WHERE id = " + std::to_string(id);
  // The row was posted with ImageIndex 6; 61 is the mark of a folder with its own icon. The line
  // break belongs to the client's output.
  EXPECT_EQ(Server().Admin("SELECT ImageIndex" + where, Schema), "61\n");
  EXPECT_EQ(Server().Admin("SELECT LENGTH(customfoldericon)" + where, Schema), std::to_string(saved.GetSize()) + "\n");
}

}  // namespace
