// End to end on a database of the program's own template: a folder added,
// the database closed and opened again, its navigation tree printed at once
// through the data module's command and the preview.
#include "PrintingFixture.h"
#include "platform/rtl/DateTime.h"
#include "tests/datamodule/DataModuleTestSupport.h"

namespace {

class NavigationTreePrintTest : public PrintingTest {};

TEST_F(NavigationTreePrintTest, AFolderAddedSurvivesReopeningAndPrints) {
  TDataModuleUnderTest under;
  const WideString file = under.CopyOfTemplate("printing.vxm");
  ASSERT_TRUE(under.Dm.OpenDatabaseFile(file));
  under.SignInAsAdministrator();
  const Integer documents = under.Dm.GetTopFolderId(200);
  ASSERT_GT(documents, 0);
  ASSERT_GT(under.Dm.AddFolderRecord(documents, 201, u"Quarterly Plans", 0, Now(), 1, WideString(), false), 0);
  under.Dm.CloseDatabase();

  ASSERT_TRUE(under.Dm.OpenDatabaseFile(file));
  under.SignInAsAdministrator();
  AnswerPrintAll();
  under.Dm.PrintNavigationTree(1);
  ASSERT_GE(pdfpeer::Pages(Pdf), 1);
  EXPECT_EQ(pdfpeer::Title(Pdf), "Vellumix");
  const std::string text = pdfpeer::Text(Pdf, 1, pdfpeer::Pages(Pdf));
  EXPECT_NE(text.find("Notes and Documents"), std::string::npos) << text;
  EXPECT_NE(text.find("Quarterly Plans"), std::string::npos) << text;
  EXPECT_NE(text.find("Total number of items: "), std::string::npos) << text;
  under.Dm.CloseDatabase();
  // Closed: nothing to print.
  std::filesystem::remove(Pdf);
  under.Dm.PrintNavigationTree(1);
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

}  // namespace
