// Related links on an open database: stored from either end, chosen with
// a faked item chooser, listed in groups by the kind of the linked item
// with each kind's details.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DataModuleTestSupport.h"
#include "ItemRows.h"
#include "TreeHost.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"

namespace {

// Answers the item choice with preset values and counts how often it was asked. The defaults of -1
// stand for nothing chosen.
class TFakeChooser : public TItemChooser {
public:
  bool Choose(Integer& FolderType, Integer& RecordId) override {
    ++Shown;
    // Type and id are filled in even when Ok is false, so a caller that ignored the returned
    // result would go on with a cancelled choice.
    FolderType = ChosenType;
    RecordId = ChosenId;
    return Ok;
  }
  AnsiString BuildItemLink() override { return "task://8/" + std::to_string(ChosenId); }
  bool Ok = true;
  Integer ChosenType = -1;
  Integer ChosenId = -1;
  Integer Shown = 0;
};

// Opens a copy of the template database with an administrator signed in and gives the data module
// a tree to fill. Links are made through the module and checked by counting rows or by reading the
// tree.
class ItemLinksTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Done in SetUp because the assertion needs a function returning void; when it fails, the test
    // body is not run.
    ASSERT_TRUE(Under.Dm.OpenDatabaseFile(Under.CopyOfTemplate("links.vxm")));
    Under.SignInAsAdministrator();
    Under.Dm.ItemChooser = &Chooser;
    Host = std::make_unique<TTreeHost>();
    Tree = Host->Tree;
  }
  // The tree host goes here, before the members are destroyed, so the tree does not outlive the
  // data module.
  void TearDown() override { Host.reset(); }

  // Adds a row and returns its id. Numbers, texts and amounts come in separate lists because their
  // values differ in type.
  Integer AddRow(const char* TableName, std::initializer_list<std::pair<const char*, Integer>> Numbers,
                 std::initializer_list<std::pair<const char*, const char16_t*>> Texts,
                 std::initializer_list<std::pair<const char*, Double>> Floats = {}) {
    return AddItemRow(Under.Dm, TableName, Numbers, Texts, Floats);
  }
  Integer LinkRows() { return Under.Dm.Table("Links").GetRecordCount(); }

  // The list as lines: "Group (count)" and, below it, "  caption | details | URL".
  std::vector<std::string> Listed(Integer Id, Integer Kind) {
    // Fills the tree anew on each call, so node data read after it belongs to the last listing
    // only.
    Under.Dm.ListItemLinks(Tree, Id, Kind);
    std::vector<std::string> lines;
    // The walk goes depth first: a group, then its items, then the next group. The lines therefore
    // read from top to bottom as the tree shows them.
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n)) {
      const TLinkNodeData& d = *Tree->GetNodeRecord<TLinkNodeData>(n);
      // Nodes directly below the root are the groups; all others are linked items.
      if (n->Parent() == Tree->RootNode())
        lines.push_back(UTF8Encode(d.Caption) + " (" + std::to_string(d.ChildCount) + ") " + d.URL);
      else
        lines.push_back("  " + UTF8Encode(d.Caption) + " | " + UTF8Encode(d.Details) + " | " + d.URL);
    }
    return lines;
  }

  TDataModuleUnderTest Under;
  TFakeChooser Chooser;
  std::unique_ptr<TTreeHost> Host;
  TVirtualStringTree* Tree = nullptr;
};

TEST_F(ItemLinksTest, ALinkIsSeenFromBothEndsAndChosenOnceInEachDirection) {
  const Integer note = AddRow("Folders", {{"FolderType", 202}, {"ParentId", 3}}, {{"Name", u"Plan"}});
  const Integer task = AddRow("TaskEvents", {{"FolderId", 8}}, {{"Subject", u"Call"}, {"Status", u"Open"}});
  // Folder type 302 is turned into the task kind before the link is stored.
  Chooser.ChosenType = 302;
  Chooser.ChosenId = task;
  EXPECT_TRUE(Under.Dm.ChooseAndAddLink(itNote, note));
  EXPECT_EQ(LinkRows(), 1);
  EXPECT_EQ(Listed(note, itNote),
            (std::vector<std::string>{"Tasks (1) section://3", "  Call | Open | task://8/" + std::to_string(task)}));
  EXPECT_EQ(Listed(task, itTask), (std::vector<std::string>{"Notes (1) section://4",
                                                             "  Plan |  | quillary://id." + std::to_string(note)}));
  // The tree still shows the listing made for the task, so its first child is the note.
  const TLinkNodeData& child = *Tree->GetNodeRecord<TLinkNodeData>(Tree->GetNext(Tree->GetFirst()));
  EXPECT_GT(child.LinkId, 0);
  // Although listed from the task, the node keeps the direction in which the link was stored, from
  // note to task. ItemId names the item at the other end.
  EXPECT_EQ(child.FromId, note);
  EXPECT_EQ(child.ToIdType, itTask);
  EXPECT_EQ(child.FolderType, 202) << "the note seen from the task";
  EXPECT_EQ(child.ItemId, note);

  // The same again from the note: refused with a message, still true.
  EXPECT_TRUE(Under.Dm.ChooseAndAddLink(itNote, note));
  EXPECT_EQ(LinkRows(), 1);
  EXPECT_EQ(Under.Dialogs.MessageTexts(),
            std::vector<WideString>{u"This Related Link already exists between these two records. Therefore, a new "
                                    u"link has not been created."});
  // From the task to the note: the other direction is a new row.
  Chooser.ChosenType = 202;
  Chooser.ChosenId = note;
  EXPECT_TRUE(Under.Dm.ChooseAndAddLink(itTask, task));
  EXPECT_EQ(LinkRows(), 2);

  const struct {
    bool Ok;
    Integer Type;
    Integer Id;
  } refused[] = {{false, 202, note}, {true, -1, note}, {true, 202, -1}, {true, 999, note}};
  // Cancelled, no type, no id, and a type that stands for no linkable kind. Each gives false and
  // leaves the two rows as they were.
  for (const auto& c : refused) {
    Chooser.Ok = c.Ok;
    Chooser.ChosenType = c.Type;
    Chooser.ChosenId = c.Id;
    EXPECT_FALSE(Under.Dm.ChooseAndAddLink(itTask, task)) << c.Type << " " << c.Id;
  }
  EXPECT_EQ(LinkRows(), 2);
}

TEST_F(ItemLinksTest, ChooseItemURLGivesTheChoosersLinkOfALinkableItem) {
  const struct {
    bool Ok;
    Integer Type;
    Integer Id;
    const char* URL;
  } cases[] = {
      {true, 302, 17, "task://8/17"}, {false, 302, 17, ""}, {true, -1, 17, ""},
      {true, 302, -1, ""},            {true, 999, 17, ""},  {true, 801, 3, "task://8/3"},
  };
  for (const auto& c : cases) {
    Chooser.Ok = c.Ok;
    Chooser.ChosenType = c.Type;
    Chooser.ChosenId = c.Id;
    EXPECT_EQ(Under.Dm.ChooseItemURL(), c.URL) << c.Type << " " << c.Id;
  }
  Under.Dm.Table("Folders").SetActive(false);
  // A choice that gave a link above, so the empty result can only come from the closed table.
  Chooser.ChosenType = 302;
  Chooser.ChosenId = 17;
  const Integer shown = Chooser.Shown;
  // The table is checked before the user is asked; the unchanged count shows that the chooser was
  // not opened.
  EXPECT_EQ(Under.Dm.ChooseItemURL(), "");
  EXPECT_EQ(Chooser.Shown, shown) << "not shown with Folders closed";
}

TEST_F(ItemLinksTest, FolderKindsAreStoredButNotListedAndAMissingItemLeavesAnEmptyGroup) {
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  // Both folder links are accepted and add rows, yet the list stays empty. Only the kind -1 is
  // refused outright.
  EXPECT_TRUE(Under.Dm.AddLink(itNote, note, itCalendarFolder, 5));
  EXPECT_TRUE(Under.Dm.AddLink(itNote, note, itPlannerFolder, 6));
  EXPECT_FALSE(Under.Dm.AddLink(itNote, note, -1, 6));
  EXPECT_EQ(LinkRows(), 2);
  EXPECT_TRUE(Listed(note, itNote).empty());
  const Integer contact = AddRow("Contacts", {{"Folder", 4}}, {{"FileAs", u"Ann"}});
  Under.Dm.AddLink(itNote, note, itContact, contact);
  // Deletes the contact row straight from its table, so the link to it remains. The listing then
  // makes the Contacts group but finds no item for it, giving "Contacts (0)".
  Under.Dm.Table("Contacts").LocateAndDelete("id", Variant(contact), {});
  EXPECT_EQ(Listed(note, itNote), std::vector<std::string>{"Contacts (0) section://2"});
  // A group has no link of its own and is marked -2. Items of stored links carry a positive id.
  EXPECT_EQ(Tree->GetNodeRecord<TLinkNodeData>(Tree->GetFirst())->LinkId, -2);
  EXPECT_TRUE(Listed(-1, itNote).empty()) << "an id below 0 clears the list";
}

TEST_F(ItemLinksTest, DetailsByKind) {
  const Integer note = AddRow("Folders", {{"FolderType", 202}}, {{"Name", u"N"}});
  const Integer contact = AddRow("Contacts", {{"Folder", 4}},
                                 {{"FileAs", u"Ann"}, {"PrimaryTelephoneNumber", u"555"},
                                  {"PrimaryEmailAddress", u"ann@example.org"}, {"PrimaryURL", u"http://ann"}});
  // The sign chooses the prefix: 12.5 is shown as CR, -3 as DB with the amount 3, and 0 with no
  // prefix.
  const Integer credit = AddRow("FinanceTrans", {{"FolderId", 7}}, {{"Description", u"In"}}, {{"GrossAmount", 12.5}});
  const Integer debit = AddRow("FinanceTrans", {{"FolderId", 7}}, {{"Description", u"Out"}}, {{"GrossAmount", -3}});
  const Integer zero = AddRow("FinanceTrans", {{"FolderId", 7}}, {{"Description", u"None"}}, {{"GrossAmount", 0}});
  const Integer bookmark = AddRow("Bookmarks", {{"FolderId", 9}}, {{"Title", u"Site"}, {"URL", u"http://x"}});
  const Integer closed = AddRow("TaskEvents", {{"FolderId", 8}, {"Done", 1}}, {{"Subject", u"Done one"}});
  // The groups are expected in the order in which their kinds are linked here, with the three
  // transactions gathered in one Finance group.
  for (const auto& [kind, id] : std::vector<std::pair<Integer, Integer>>{{itContact, contact},
                                                                         {itFinanceTransaction, credit},
                                                                         {itFinanceTransaction, debit},
                                                                         {itFinanceTransaction, zero},
                                                                         {itBookmark, bookmark},
                                                                         {itTask, closed}})
    Under.Dm.AddLink(itNote, note, kind, id);
  // Formatted by the same function and not written out, so the test does not depend on the
  // currency settings of the machine.
  const std::string money = FloatToStrF(12.5, ffCurrency, 15, 2), three = FloatToStrF(3, ffCurrency, 15, 2),
                    none = FloatToStrF(0, ffCurrency, 15, 2);
  auto s = [](Integer v) { return std::to_string(v); };
  EXPECT_EQ(Listed(note, itNote),
            (std::vector<std::string>{
                "Contacts (1) section://2",
                "  Ann | 555 ann@example.org http://ann | contact://4/" + s(contact),
                "Finance (3) section://12",
                "  CR " + money + " | In | financetrans://7/" + s(credit),
                "  DB " + three + " | Out | financetrans://7/" + s(debit),
                "  " + none + " | None | financetrans://7/" + s(zero),
                "Bookmarks (1) section://10",
                "  Site | http://x | urlbookmark://9/" + s(bookmark),
                "Tasks (1) section://3",
                "  Done one | Task is Closed | task://8/" + s(closed),
            }));
}

TEST_F(ItemLinksTest, AContactsMessagesByItsAddressesAsParameters) {
  // The quote in an address is text, never SQL.
  const Integer contact =
      AddRow("Contacts", {{"Folder", 4}}, {{"FileAs", u"Ann"}, {"PrimaryEmailAddress", u"ann@example.org"}});
  TPlixDBTable& contacts = Under.Dm.Table("Contacts");
  // The memo is written to the table's current record, so the contact has to be found before Edit.
  ASSERT_TRUE(contacts.Locate("id", Variant(contact), {}));
  contacts.Edit();
  // One address to a line, as a label, a tab and the address. The last line has an empty label and
  // counts all the same: with the work and old ones it makes the "3 other email addresses" beside
  // the primary one.
  contacts.SetWideMemo("EmailAddresses", u"Work\tann@work.example\r\nOld\to'neil@old.example\r\n\tno label\r\n");
  contacts.Post();
  const Integer toAnn = AddRow("EmailList", {{"FolderId", 5}},
                               {{"RawSentFrom", u"bob@x.example"}, {"RawSentTo", u"ann@example.org"}, {"Subject", u"Hi"}});
  const Integer fromOld = AddRow("EmailList", {{"FolderId", 6}},
                                 {{"RawSentFrom", u"o'neil@old.example"}, {"RawSentTo", u"cy@y.example"},
                                  {"Subject", u"Re"}});
  // Neither sender nor recipient is an address of the contact, so this message must appear in
  // neither group.
  AddRow("EmailList", {{"FolderId", 6}}, {{"RawSentFrom", u"bob@x.example"}, {"RawSentTo", u"cy@y.example"}}, {});
  auto s = [](Integer v) { return std::to_string(v); };
  Under.Dm.Settings.SmartLinksContactsToMails = true;
  // Each group shows the other party: the sender for messages to the contact, the recipient for
  // those from it.
  EXPECT_EQ(Listed(contact, itContact),
            (std::vector<std::string>{
                "Messages to ann@example.org (1) section://9",
                "  bob@x.example | Hi | messages://5/" + s(toAnn),
                "Messages from ann@example.org (plus 3 other email addresses) (1) section://9",
                "  cy@y.example | Re | messages://6/" + s(fromOld),
            }));
  const TLinkNodeData& smart = *Tree->GetNodeRecord<TLinkNodeData>(Tree->GetNext(Tree->GetFirst()));
  // These items are found by address and have no row in Links, hence -1 where stored links have a
  // positive id.
  EXPECT_EQ(smart.LinkId, -1);
  EXPECT_EQ(smart.FolderType, 1400);
  Under.Dm.Settings.SmartLinksContactsToMails = false;
  // No link was ever stored for this contact, so without the setting nothing is left to list.
  EXPECT_TRUE(Listed(contact, itContact).empty());
}

TEST(TaskDueTextTest, CalendarDaysFromToday) {
  // Noon, so that due times earlier and later in the day lie on both sides of now.
  const TDateTime today = EncodeDate(2024, 3, 10) + 0.5;  // noon
  const struct {
    TDateTime Due;
    const char16_t* Text;
  } cases[] = {
      {EncodeDate(2024, 3, 10) + 0.1, u", Due today."},
      {EncodeDate(2024, 3, 10) + 0.9, u", Due today."},
      {EncodeDate(2024, 3, 11) + 0.2, u", Due tomorrow."},
      {EncodeDate(2024, 3, 13), u", Due in 3 days."},
      // Due yesterday at a later hour than now: still yesterday.
      {EncodeDate(2024, 3, 9) + 0.8, u", Due yesterday."},
      {EncodeDate(2024, 3, 9) + 0.1, u", Due yesterday."},
      {EncodeDate(2024, 3, 7) + 0.9, u", Overdue by 3 days."},
      {1, u""},
      {0, u""},
  };
  // Both sides are converted to UTF-8, so that a failure prints readable text.
  for (const auto& c : cases) EXPECT_EQ(UTF8Encode(TaskDueText(c.Due, today)), UTF8Encode(c.Text)) << c.Due;
}

TEST(LinkKindTest, FolderTypesOfTheChooser) {
  // Several folder types can share one kind, as 401 and 402 both give 5000. The types 301, 601 and
  // 0 give -1, although their neighbours 302 and 602 can be linked.
  const std::pair<Integer, Integer> cases[] = {
      {101, 6000}, {102, 6000},   {201, 1000},   {202, 1000},   {302, 4000},   {401, 5000},
      {402, 5000}, {403, 20000},  {501, 12000},  {502, 7000},   {503, 13000},  {602, 2000},
      {801, 9000}, {802, 3000},   {1102, 31000}, {1400, 51000}, {1502, 71000}, {1740, 82000},
      {1750, 81000}, {301, -1},   {601, -1},     {0, -1},
  };
  for (const auto& [type, kind] : cases) EXPECT_EQ(LinkKindOfFolderType(type), kind) << type;
}

}  // namespace
