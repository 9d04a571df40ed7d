// The bookmarks, vault and resources windows on a database made from the
// template: the folders a new database gets, the settings written at close
// and read back (also by an independent INI reader), the folder lists and
// cards, the preview cards, the record tabs and pane toggles, pictures of
// each window, a run across a close and a reopen, and the running program's
// three tabs.
#include "tests/sections/records/forms/RecordFormsFixture.h"

namespace {

TEST_F(RecordFormsTest, ANewDatabaseGetsEachRootAndGeneralFolderOnce) {
  struct TCase {
    Integer Top, Sub;
    const char16_t* Root;
    Integer RootImage, SubImage;
  };
  const TCase cases[] = {{1100, 1101, u"URLs and Internet Bookmarks", 22, 23}, {1200, 1201, u"Vault", 24, 25},
                         {1500, 1501, u"Resources", 40, 41}};
  // The first pass may have to make the folders; the second opens the same windows over a database
  // that already has them. The counts of 1 further down therefore show that opening again adds no
  // second folder.
  for (int pass = 0; pass < 2; ++pass) {
    NewForm<TBookmarksForm>().Show();
    EXPECT_EQ(Form->Caption(), u"Vellumix  - Bookmarks");
    EXPECT_EQ(Form->Grid->DefaultCellWidth, 135);
    // The global pointer follows the window that was just made.
    EXPECT_EQ(BookmarksForm, Form);
    NewForm<TPasswordsForm>().Show();
    EXPECT_EQ(Form->Caption(), u"Vellumix  - Passwords");
    EXPECT_EQ(Form->Grid->DefaultCellWidth, 200);
    EXPECT_FALSE(Form->Locked) << "no vault password: the vault opens";
    EXPECT_FALSE(Form->PanelAccess->Visible());
    NewForm<TResourcesForm>().Show();
    EXPECT_EQ(Form->Caption(), u"Vellumix  - Resources");
    EXPECT_EQ(Form->RecordTabs->AdvTabs()->Items(0)->Caption(), u"Resource &Details");
  }
  for (const TCase& c : cases) {
    EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE FolderType = " + UTF8Decode(IntToStr(c.Top)) + u";"), 1);
    EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE FolderType = " + UTF8Decode(IntToStr(c.Sub)) + u";"), 1);
    // The template's bare root keeps its name; a database without it gets
    // the section's own.
    const Integer root = dm->GetTopFolderId(c.Top);
    ASSERT_GT(root, 0) << UTF8Encode(c.Root);
    // FolderOf gives -1 when the folder is missing. The parent check then fails, because root is
    // known to be above 0 by this point.
    const Integer general = FolderOf(c.Sub, u"General");
    EXPECT_EQ(Number(u"SELECT ParentId AS N FROM Folders WHERE id = " + UTF8Decode(IntToStr(general)) + u";"), root);
    EXPECT_EQ(Number(u"SELECT ImageIndex AS N FROM Folders WHERE id = " + UTF8Decode(IntToStr(general)) + u";"),
              c.SubImage);
  }
  // The resources window was the last one made, and it left its "General" folder as the remembered
  // one.
  EXPECT_EQ(dm->DatabaseState.LastResourceFolderId, FolderOf(1501, u"General"));
  // A database without the bookmarks' folders gets the section's own root.
  TPlixDBTable& folders = dm->Table("Folders");
  // Each call removes one matching row, so the loop runs until none is left. The sub-folders go
  // first, then the single root below.
  while (folders.LocateAndDelete("FolderType", Variant(1101), {})) {
  }
  ASSERT_TRUE(folders.LocateAndDelete("FolderType", Variant(1100), {}));
  // The window is made but not shown: the checks that follow hold after the constructor alone, so
  // that is where the missing folders are created.
  NewForm<TBookmarksForm>();
  const Integer made = FolderOf(1100, u"URLs and Internet Bookmarks");
  ASSERT_GT(made, 0);
  EXPECT_EQ(Number(u"SELECT ImageIndex AS N FROM Folders WHERE id = " + UTF8Decode(IntToStr(made)) + u";"), 22);
  EXPECT_EQ(dm->DatabaseState.LastBookmarkFolderId, FolderOf(1101, u"General"));
  // The new root must also be the first node of the tree, not just a row in the table.
  EXPECT_EQ(Form->vstTree->GetNodeRecord<TFolderNodeData>(Form->vstTree->GetFirst())->id, made);
  NewForm<TResourcesForm>();
  // The shown root carries the stored name.
  EXPECT_EQ(Form->vstTree->Text(Form->vstTree->GetFirst(), 0), u"Resources");
  EXPECT_EQ(Form->vstTree->Tag(), 13);
}

// Mode 1 is the list and mode 0 the cards. Exactly one of the two is visible, and this must hold
// before Show as well as after it, so that the window does not open in the wrong view.
TEST_F(RecordFormsTest, TheViewModeChoosesListOrCardsAtCreationAndFirstShow) {
  for (Integer mode : {0, 1}) {
    dm->Settings.CurrentBookmarkListViewMode = mode;
    dm->Settings.CurrentPasswordListViewMode = mode;
    dm->Settings.CurrentResourceListViewMode = mode;
    NewForm<TBookmarksForm>();
    EXPECT_EQ(Form->vstList->Visible(), mode == 1);
    EXPECT_EQ(Form->Grid->Visible(), mode == 0);
    Form->Show();
    EXPECT_EQ(Form->vstList->Visible(), mode == 1);
    NewForm<TPasswordsForm>().Show();
    EXPECT_EQ(Form->Grid->Visible(), mode == 0);
    NewForm<TResourcesForm>().Show();
    EXPECT_EQ(Form->Grid->Visible(), mode == 0);
    // Refreshes the enabled state of the commands. Only the command for the other view is enabled:
    // in mode 1 that is the card view, in mode 0 the list view.
    Form->UpdateActions();
    EXPECT_EQ(Form->actCardView->Enabled(), mode == 1);
    EXPECT_EQ(Form->actListView->Enabled(), mode == 0);
  }
  // The view commands change the data module's mode.
  Form->actCardView->Execute();
  // The loop ended in mode 1 on a resources window, so going to cards is a real change, and so is
  // the way back to the list.
  EXPECT_EQ(dm->Settings.CurrentResourceListViewMode, 0);
  EXPECT_TRUE(Form->Grid->Visible());
  Form->actListView->Execute();
  EXPECT_EQ(dm->Settings.CurrentResourceListViewMode, 1);
  EXPECT_TRUE(Form->vstList->Visible());
}

TEST_F(RecordFormsTest, AFolderListsItsRowsAndCardsWithCountsAndRights) {
  dm->Settings.CurrentBookmarkListViewMode = 1;
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer general = FolderOf(1101, u"General");
  const Integer root = RootOf(1100);
  // The three rows are added in the reverse of their title order, so a list that merely kept the
  // order of entry would fail.
  AddBookmark(general, u"Quarterly report", u"https://q.example");
  AddBookmark(general, u"alpha site", u"https://a.example", 50, 1);
  AddBookmark(general, u"9 lives", u"https://n.example", 0, 2, 404);
  Choose(general);
  // The sort ignores case: "alpha site" stands before "Quarterly report", although a capital Q has
  // a lower character code than a small a. Digits come before letters.
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"9 lives", u"alpha site", u"Quarterly report"}))
      << "sorted by the header's column 1";
  EXPECT_EQ(CardTitles(), (std::vector<WideString>{u"9 lives", u"alpha site", u"Quarterly report"}))
      << "cards in the query's order (ORDER BY Title)";
  // Loading a folder also writes the number of rows it found back to the folder's record.
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + UTF8Decode(IntToStr(general)) + u";"), 3);
  // Header clicks flip the order.
  form.HeaderClick(1);
  EXPECT_EQ(Titles().front(), u"Quarterly report");
  form.HeaderClick(1);
  EXPECT_EQ(Titles().front(), u"9 lives");
  // The alphabet bar: digits, then a letter.
  form.JumpBarChange(1);
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"9 lives"}));
  // Entry 0 of the bar means no filter, 1 the digits, and the letters follow from 2. Q is 16
  // letters after A, so its entry is 18.
  form.JumpBarChange(2 + ('Q' - 'A'));
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"Quarterly report"}));
  // Lifts the filter; otherwise the counts below would see only the rows under Q.
  form.JumpBarChange(0);
  // The top folder lists every bookmark; without the root right nothing.
  Choose(root);
  EXPECT_EQ(Titles().size(), 3u);
  // The right is taken away while the root is the chosen folder. Choosing "General" and then the
  // root again makes the window load the root anew under the changed right.
  dm->SignInState().UserRights[97 + 3] = 0;
  Choose(general);
  Choose(root);
  EXPECT_TRUE(Titles().empty());
  EXPECT_EQ(form.Grid->CellCount(), 0);
  Choose(general);
  EXPECT_EQ(Titles().size(), 3u) << "sub-folders still list";
  // Another section's folder type changes nothing.
  TFolderNodeData other;
  // A folder type that does not belong to bookmarks leaves the list as it was; it does not empty
  // it.
  other.id = 1;
  other.FolderType = 601;
  form.LoadFolderList(other);
  EXPECT_EQ(Titles().size(), 3u);
  // A failing row read keeps what was read and skips the count: a
  // thumbnail that is no picture stops the loading.
  TPlixDBTable& t = dm->Table("Bookmarks");
  ASSERT_TRUE(t.Locate("Title", Variant(WideString(u"alpha site")), {}));
  t.Edit();
  // Thirteen bytes that cannot be decoded as an image. "alpha site" is the second of three rows in
  // title order, so the load fails in the middle and not at either end.
  t.CreateBlobStream("ThumbImage", TPlixDBTable::bsWrite)->WriteBuffer("not a picture", 13);
  t.Post();
  // A count that cannot come from the three rows. If the failed load still wrote its count, the 7
  // would be replaced and the check below would notice.
  dm->SetFolderItemCount(general, 7);
  TFolderNodeData node = form.CurrentNode;
  node.NumOfItems = 7;
  form.LoadFolderList(node);
  // The count is 1 while two titles are listed: a row enters the list before its thumbnail is
  // read, and is counted only once it is complete. The third row is never reached.
  EXPECT_EQ(form.LoadedCount, 1) << "the second row's thumbnail failed";
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"9 lives", u"alpha site"})) << "rows so far, unsorted";
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + UTF8Decode(IntToStr(general)) + u";"), 7);
  // Without thumbnails the folder loads again in full.
  form.actCardView->Execute();
  // Brings the commands' state up to date with the card view before the next one is executed.
  form.UpdateActions();
  form.actCardViewShowImage->Execute();
  EXPECT_FALSE(form.CardViewShowImage());
  // The bad bytes are still in the record. The load succeeds only because thumbnails are no longer
  // read, and the stored count goes from 7 back to 3.
  form.LoadFolderList(node);
  EXPECT_EQ(Titles().size(), 3u);
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + UTF8Decode(IntToStr(general)) + u";"), 3);
}

TEST_F(RecordFormsTest, ListTextsColoursAndCardsOfTheVaultAndResources) {
  dm->Settings.CurrentPasswordListViewMode = 1;
  TPasswordsForm& vault = NewForm<TPasswordsForm>();
  vault.Show();
  const Integer vaultGeneral = FolderOf(1201, u"General");
  // The user names run opposite to the order of entry, amy for "Bank" and zed for "Card", so the
  // sort by user name below can be told from the order in the table.
  AddVaultItem(vaultGeneral, u"Card", 20, u"zed", u"x");
  AddVaultItem(vaultGeneral, u"Bank", 30, u"amy", u"pw");
  Choose(vaultGeneral);
  ASSERT_EQ(Titles(), (std::vector<WideString>{u"Bank", u"Card"}));
  TVirtualNode* bank = vault.vstList->GetFirst();
  EXPECT_EQ(vault.CellText(bank, 2), u"Banking");
  EXPECT_EQ(vault.CellText(bank, 7), u"General");
  EXPECT_EQ(vault.vstList->GetImageIndex(bank, ikState, 2), 475);
  vault.actHidePasswords->Execute();
  // The mask does not give away the length of the text: a user name of three letters shows a
  // longer row of stars. The first node is fetched again, so the check holds even if the command
  // rebuilds the rows.
  EXPECT_EQ(vault.CellText(vault.vstList->GetFirst(), 3), u"***************");
  vault.HeaderClick(3);
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"Bank", u"Card"})) << "by the real user names behind the stars";
  // The upward order by user name equals the order by title, so the first click alone proves
  // little. The second click gives zed before amy, which a sort on identical stars could not be
  // relied on to do.
  vault.HeaderClick(3);
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"Card", u"Bank"}));
  // The ATM card shows its web line only; the bank card its hidden secrets.
  for (const auto& card : vault.Grid->Cells()) {
    std::vector<AnsiString> names;
    for (const auto& line : card->DataLines) names.push_back(line->Name);
    if (card->Title == u"Card") EXPECT_EQ(names, (std::vector<AnsiString>{"Web"}));
    if (card->Title == u"Bank") {
      EXPECT_EQ(names, (std::vector<AnsiString>{"PIN", "Card id", "Web"}));
      EXPECT_EQ(card->DataLines[0]->Text, u"***************");
    }
  }

  dm->Settings.UseListRatingTextColor = true;
  // Two easily told colours: band 00 for a rating of 0, and the default for ratings outside the
  // bands. They are set before the window is made.
  dm->Settings.ListRatingTextColor00 = 0x0000AA;
  dm->Settings.ListRatingTextColorDef = 0x00BB00;
  TResourcesForm& res = NewForm<TResourcesForm>();
  res.Show();
  const Integer resGeneral = FolderOf(1501, u"General");
  const Integer projector = AddResource(resGeneral, u"Projector", 20, u"Ceiling mounted");
  AddResource(resGeneral, u"Ann", 0, u"Office manager");
  TPlixDBTable& t = dm->Table("Resources");
  ASSERT_TRUE(t.Locate("id", Variant(projector), {}));
  t.Edit();
  // Customvalue4 is what the card shows as the cost. The value 250 appears as "Cost: 250", with no
  // decimals.
  t.SetFloat("Customvalue4", 250);
  t.Post();
  Choose(resGeneral);
  EXPECT_EQ(CardTitles(), (std::vector<WideString>{u"Projector", u"Ann"})) << "the engine's natural order";
  // The rows were added as Projector, Ann. The cards keep that order, while the list sorts by
  // caption, so the same folder can differ between the two views.
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"Ann", u"Projector"}));
  for (const auto& card : res.Grid->Cells()) {
    EXPECT_EQ(card->FrameColor, Color32(static_cast<TColor>(0x0000AA))) << "rating 0 takes band 00";
    if (card->Title == u"Projector") {
      // Looks through all lines of the card, so the place of the cost line is left open.
      bool cost = false;
      for (const auto& line : card->DataLines) cost = cost || line->Text == u"Cost: 250";
      EXPECT_TRUE(cost);
    }
  }
  TRecordListRow* ann = res.Row(res.vstList->GetFirst());
  // Black is passed in but is neither of the expected colours, so the check passes only when the
  // rating rule really replaces it.
  EXPECT_EQ(res.RowTextColour(*ann, 1, clBlack), static_cast<TColor>(0x0000AA));
  // Changes the loaded row only, not the database. RowTextColour works from the row, so no reload
  // is needed.
  ann->Flag2 = 120;
  EXPECT_EQ(res.RowTextColour(*ann, 1, clBlack), static_cast<TColor>(0x00BB00)) << "above 100: the default colour";
  EXPECT_EQ(res.CellText(res.vstList->GetFirst(), 13), u"0");
}

TEST_F(RecordFormsTest, BookmarkRowsTurnRedOnFailedChecksAndKeepTheirBorderAtRatingZero) {
  dm->Settings.UseListRatingTextColor = true;
  // The band follows the tens of the rating: 45 falls in band 04.
  dm->Settings.ListRatingTextColor04 = 0x112233;
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer general = FolderOf(1101, u"General");
  AddBookmark(general, u"Broken", u"https://b.example", 0, 0, 404);
  // This row has the same rating as "Fine" but a status of -1. It must come out red, which shows
  // that a failed check goes before the rating colour. Status 200 counts as a success.
  AddBookmark(general, u"Offline", u"https://o.example", 45, 0, -1);
  AddBookmark(general, u"Fine", u"https://f.example", 45, 0, 200);
  Choose(general);
  for (TVirtualNode* n = form.vstList->GetFirst(); n != nullptr; n = form.vstList->GetNext(n)) {
    TRecordListRow* row = form.Row(n);
    const TColor text = form.RowTextColour(*row, 1, clBlack);
    if (row->Title == u"Fine")
      EXPECT_EQ(text, static_cast<TColor>(0x112233));
    else
      EXPECT_EQ(text, clRed) << UTF8Encode(row->Title);
    // This differs from the resources window, where a rating of 0 takes the colour of band 00.
    // Here the border keeps the theme's base colour, even though the text is red.
    if (row->Title == u"Broken") EXPECT_EQ(row->Card->FrameColor, Color32(ThemeBtnFace)) << "rating 0: base border";
    if (row->Title == u"Fine") EXPECT_EQ(row->Card->FrameColor, Color32(static_cast<TColor>(0x112233)));
  }
  // "Card Size" 300: every card and the next ones.
  ASSERT_NE(form.CardSpinEdits[6], nullptr);
  // The edit acts on the cards already in the grid. The second loop, after a reload with one more
  // bookmark, shows that newly made cards take the width too.
  form.CardSpinEdits[6]->SetValue(300);
  for (const auto& card : form.Grid->Cells()) EXPECT_EQ(card->Width, 300);
  AddBookmark(general, u"Later", u"https://l.example");
  Choose(general);
  for (const auto& card : form.Grid->Cells()) EXPECT_EQ(card->Width, 300);
}

TEST_F(RecordFormsTest, UrlClicksLaunchOnceAndProgramCommandsNever) {
  dm->Settings.CurrentBookmarkListViewMode = 1;
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  TNotingBrowsers browsers;
  TSectionBrowsers* before = dm->Browsers;
  // The notes replace the real browser windows, so no address leaves the test. The object is local
  // while dm lives on, so the old pointer is put back at the end.
  dm->Browsers = &browsers;
  std::vector<AnsiString>& opened = browsers.Browser.Opened;
  const Integer general = FolderOf(1101, u"General");
  AddBookmark(general, u"Site", u"https://site.example/");
  AddBookmark(general, u"Trap", u"vxsys://Settings");
  Choose(general);
  // Gives the middle of a row's address cell, column 2, in the coordinates that the mouse handler
  // takes.
  auto centre = [&form](TVirtualNode* Node) {
    const TRect r = form.vstList->GetDisplayRect(Node, 2);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  TVirtualNode* site = form.vstList->GetFirst();
  ASSERT_EQ(form.Row(site)->Title, u"Site");
  const TPoint at = centre(site);
  // Makes sure that the point really lies on column 2. Otherwise a click that opens nothing could
  // pass for a refused address.
  ASSERT_EQ(form.vstList->GetHitTestInfoAt(at.X, at.Y).HitColumn, 2);
  form.ListMouseUp(mbLeft, at.X, at.Y, 1000);
  // The last argument is the time in milliseconds. The second release comes 300 ms after the
  // first, within the limit of 500, and is ignored.
  form.ListMouseUp(mbLeft, at.X, at.Y, 1300);
  // Runs what the click may have left in the message queue, so that a delayed opening is counted
  // before the addresses are compared.
  VclTest::RunPostedMessages();
  EXPECT_EQ(opened, (std::vector<AnsiString>{"https://site.example/"})) << "two releases within 500 ms: once";
  const TPoint trap = centre(form.vstList->GetNext(site));
  // At 2000 the release is 700 ms after the last one, outside the limit. If nothing opens, it is
  // because of the address and not because of the double click rule.
  form.ListMouseUp(mbLeft, trap.X, trap.Y, 2000);
  VclTest::RunPostedMessages();
  EXPECT_EQ(opened.size(), 1u) << "the program command is not run from the list";
  form.GridLaunchHyperLink(u"vxsys://Settings");
  // The command prefix is refused anywhere in the address, not only at its start: this one begins
  // as an ordinary web address.
  form.GridLaunchHyperLink(u"https://x.example/?vxsys://Settings");
  EXPECT_EQ(opened.size(), 1u);
  form.GridLaunchHyperLink(u"https://card.example");
  // A plain address from a card still opens, so the two refusals above were not caused by a dead
  // handler. It is noted at once, with no posted messages to run.
  EXPECT_EQ(opened.back(), "https://card.example");
  dm->Browsers = before;
}

TEST_F(RecordFormsTest, PreviewCardsFillTheirTemplatesEscaped) {
  fs::create_directories(Folder / "System/PreviewCards/Bookmarks");
  fs::create_directories(Folder / "System/PreviewCards/Resources");
  // The template starts with a UTF-8 byte order mark and ends in CR LF, and binary mode keeps both
  // as written. The unnamed stream closes at the end of the statement, so the file is complete
  // before a window reads it.
  std::ofstream(Folder / "System/PreviewCards/Bookmarks/Details.html", std::ios::binary)
      << "\xEF\xBB\xBF<p>T=|~Field=Title~|; U=|~Field=URL~|; X=|~Field=Nothing~|; D=|~Field=LastCheck~|</p>\r\n";
  std::ofstream(Folder / "System/PreviewCards/Resources/Details.html")
      << "<p>|~Field=Caption~| T=|~Field=TypeName~| S=|~Field=ProductStatus~|</p>";
  dm->Settings.CurrentBookmarkListViewMode = 1;
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer general = FolderOf(1101, u"General");
  const Integer id = AddBookmark(general, u"Fish & <Chips>", u"https://f.example/?a=1");
  Choose(general);
  // Selecting the list row sets the current bookmark and fills the pane; nothing else here asks
  // for the details.
  dm->SelectBookmarkNode(form.vstList, id);
  EXPECT_EQ(dm->DatabaseState.CurrentBookmarkID, id);
  const WideString text = DetailsText();
  // The title comes back exactly as typed. Put into the HTML unescaped, "<Chips>" could be taken
  // for a tag and vanish from the text.
  EXPECT_NE(text.find(u"T=Fish & <Chips>"), WideString::npos) << UTF8Encode(text);
  EXPECT_NE(text.find(u"X=Unknown Field:Nothing"), WideString::npos) << UTF8Encode(text);
  // AddBookmark never sets LastCheck. The bar after "D=" is the separator that DetailsText puts
  // behind each item.
  EXPECT_NE(text.find(u"D=|"), WideString::npos) << "an empty date: " << UTF8Encode(text);

  // A missing template names its full path.
  TResourcesForm& res = NewForm<TResourcesForm>();
  res.Show();
  const Integer resGeneral = FolderOf(1501, u"General");
  // The kind picks the template: 30 uses ServiceDetails.html, which was not written here, 0 uses
  // Details.html, and 25 has none.
  const Integer service = AddResource(resGeneral, u"Cleaning", 30, u"Weekly");
  const Integer odd = AddResource(resGeneral, u"Odd", 25, u"");
  Choose(resGeneral);
  res.ShowRecordDetails(service);
  EXPECT_NE(DetailsText().find(u"cannot be found."), WideString::npos);
  EXPECT_NE(DetailsText().find(UTF8Decode((Folder / "System/PreviewCards/Resources/ServiceDetails.html"))),
            WideString::npos);
  res.ShowRecordDetails(odd);
  // The message from the record before must be gone too: a kind without a card empties the pane
  // and does not leave the old text standing.
  EXPECT_EQ(DetailsText(), u"") << "kind 25 has no card";
  const Integer person = AddResource(resGeneral, u"Ann", 0, u"");
  // The person was added after the folder was loaded, so it is not in the list. The details are
  // found by record id alone.
  res.ShowRecordDetails(person);
  EXPECT_NE(DetailsText().find(u"Ann T= S="), WideString::npos) << UTF8Encode(DetailsText());
}

TEST_F(RecordFormsTest, RecordTabsTogglesAndSelectionMirroring) {
  dm->Settings.CurrentBookmarkListViewMode = 0;
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer general = FolderOf(1101, u"General");
  for (const char16_t* title : {u"One", u"Two", u"Three", u"Four"}) AddBookmark(general, title, u"https://x.example");
  Choose(general);
  // The tabs and their panels.
  struct TCase {
    Integer Tab;
    bool P1, P2, P3;
  };
  // The order ends at tab 0, so the steps below start with the details panel showing.
  for (const TCase& c : {TCase{1, false, true, false}, TCase{2, false, false, true}, TCase{0, true, false, false}}) {
    form.RecordTabs->SetTabIndex(c.Tab);
    EXPECT_EQ(form.SelectedRecordTab(), c.Tab);
    EXPECT_EQ(form.PanelTab1->Visible(), c.P1) << c.Tab;
    EXPECT_EQ(form.PanelTab2->Visible(), c.P2) << c.Tab;
    EXPECT_EQ(form.PanelTab3->Visible(), c.P3) << c.Tab;
  }
  // "Show or Hide Record Tabs": tabs 1 on, the shown one default and off.
  form.SpTBXSubmenuItem7Popup();
  ASSERT_EQ(form.SpTBXSubmenuItem7->Count(), 3 + 2);
  form.ShowOrHideTabRecordTab(2);
  EXPECT_FALSE(form.RecordTabs->AdvTabs()->Items(2)->Visible());
  form.ShowOrHideTabRecordTab(0);
  EXPECT_TRUE(form.RecordTabs->AdvTabs()->Items(0)->Visible()) << "the details tab stays";
  // The same call works as a switch, so this brings tab 2 back after the check above.
  form.ShowOrHideTabRecordTab(2);
  // Positions.
  form.SpTBXItem53Click(1);
  EXPECT_EQ(form.PanelRecordTabs->Align(), alBottom);
  EXPECT_EQ(form.RecordTabs->Top(), 0);
  EXPECT_EQ(form.RecordTabs->Height(), 19);
  form.SpTBXItem53Click(2);
  EXPECT_EQ(form.PanelRecordTabs->Align(), alLeft);
  // On the left the tabs form a narrow strip, and the toolbar beside them is hidden until they
  // return to the top.
  EXPECT_EQ(form.PanelRecordTabs->Width(), 24);
  EXPECT_FALSE(form.tbRecordTabsToolbar->Visible());
  form.SpTBXItem53Click(0);
  EXPECT_EQ(form.PanelRecordTabs->Align(), alTop);
  EXPECT_EQ(form.RecordTabs->Left(), 2);
  EXPECT_EQ(form.RecordTabs->Top(), 4);
  EXPECT_TRUE(form.tbRecordTabsToolbar->Visible());
  // There is no position 9; the tabs stay at 0, where the call before put them.
  form.SpTBXItem53Click(9);
  EXPECT_EQ(form.RecordTabsPosition, 0);
  // The toggles and their minimum sizes.
  form.PanelNav->SetWidth(30);
  form.TogglePanelNav();
  EXPECT_TRUE(form.SplitterNav->Collapsed());
  form.TogglePanelNav();
  // The width of 30 was too small to be worth restoring, so the reopened panel takes a quarter of
  // the window: 250 for a width of 1000.
  EXPECT_EQ(form.PanelNav->Width(), form.Width() / 4);
  form.PanelDet->SetHeight(40);
  form.TogglePanelBoth();
  EXPECT_TRUE(form.SplitterNav->Collapsed());
  EXPECT_TRUE(form.SplitterDet->Collapsed());
  form.TogglePanelBoth();
  EXPECT_FALSE(form.SplitterDet->Collapsed());
  // Here a height of 40 is too small and half the window is used, 320 for a height of 640. The
  // full-pane switch below has a different fallback.
  EXPECT_EQ(form.PanelDet->Height(), form.Height() / 2);
  form.PanelDet->SetHeight(5);
  form.TogglePanelDetailsFull();
  EXPECT_EQ(form.PanelDet->Align(), alClient);
  EXPECT_FALSE(form.PanelNav->Visible());
  form.TogglePanelDetailsFull();
  EXPECT_EQ(form.PanelDet->Align(), alBottom);
  // A third of the window by whole-number division: 640 / 3 gives 213.
  EXPECT_EQ(form.PanelDet->Height(), form.Height() / 3) << "a kept height under 10";
  // Three selected cards select their list rows; the first carded row is
  // focused.
  const auto& cells = form.Grid->Cells();
  ASSERT_EQ(cells.size(), 4u);
  form.Grid->SetCellSelected(cells[1].get(), true);
  form.Grid->SetCellSelected(cells[2].get(), true);
  form.Grid->SetCellSelected(cells[3].get(), true);
  form.Grid->SetFocusedCell(cells[2].get());
  // Copies the selection from the grid to the list. The focus is not copied: the grid has it on
  // card 2, yet the list puts it on its first row that has a card.
  form.MirrorCardSelectionToList();
  EXPECT_EQ(form.vstList->SelectedCount(), 3u);
  EXPECT_EQ(form.Row(form.vstList->FocusedNode())->Card, form.Row(form.vstList->GetFirst())->Card);
  // And back: the list's selection selects the cards.
  form.vstList->ClearSelection();
  // No mirroring call is needed in this direction; the grid follows the list as soon as its
  // selection changes.
  form.vstList->SetSelected(form.vstList->GetLast(), true);
  EXPECT_EQ(form.Grid->SelectedCount(), 1);
  EXPECT_EQ(form.Grid->FocusedCell(), form.Row(form.vstList->GetLast())->Card);
}

TEST_F(RecordFormsTest, SettingsAreWrittenAtCloseAndReadBack) {
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  form.PanelDet->SetHeight(210);
  // Collapsed after the height was set. A collapsed pane does not save its height, which is why
  // that key is expected to be missing further down.
  form.SplitterDet->SetCollapsed(true);
  form.PanelNav->SetWidth(230);
  form.RecordTabs->SetTabIndex(1);
  // The empty entry tests a gap: the saved count stays 3, entries 0 and 2 are written, and entry 1
  // gets no key.
  form.QuickSearchHistory = {u"newest", u"", u"oldest"};
  form.vstList->Header()->Columns()->Items(3)->SetOptions(TVTColumnOptions{coVisible});
  form.Grid->HorzSpacing = 14;
  CloseForm();
  // Closing also clears the global pointer and the slot in the data module, so neither is left
  // pointing at a freed window.
  EXPECT_EQ(BookmarksForm, nullptr);
  EXPECT_EQ(dm->SectionForms[10], nullptr);

  // An independent reader sees every key.
  const std::string script = Folder / "read.py";
  // The options make the reader literal: raw values without interpolation, repeated keys accepted,
  // and optionxform set to str so that key names keep their capitals. Without the last, names
  // would be read in lower case.
  std::ofstream(script) << "import configparser, sys\n"
                           "c = configparser.RawConfigParser(strict=False)\n"
                           "c.optionxform = str\n"
                           "c.read(sys.argv[1], encoding='utf-8')\n"
                           "s = c['Bookmarks']\n"
                           "for k in sys.argv[2:]: print(k + '=' + s.get(k, '<missing>'))\n";
  const std::string keys =
      "PanelBookmarksDet.height SplitterBookmarksDet.shrunken PanelBookmarksNav.width SplitterBookmarks.shrunken "
      "RecordTabs.index CurrentLayout TBXSubmenuItem31.tag CardViewShowImage CardViewCellSpacingH "
      "CardViewDefaultCell_Width CardViewArrangementLayout vstBookmarksList.Header.SortColumn "
      "vstBookmarksList.ListViewColVis.3 vstBookmarkLinks.ListViewColWid.1 MRUQuickSearchs.Count MRUQuickSearch0 "
      "MRUQuickSearch1 MRUQuickSearch2 GridSearchOperator.caption GridSearchField.caption BookmarkJumpBar.visible";
  // The paths are quoted for the shell, while the keys are not, so that each becomes an argument
  // of its own.
  FILE* pipe = popen(("python3 '" + script + "' '" + Settings() + "' " + keys).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, std::string> read;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    // Splits at the first equals sign, so a value that contains another one stays whole.
    const auto eq = l.find('=');
    read[l.substr(0, eq)] = l.substr(eq + 1);
  }
  // A missing [Bookmarks] section raises an error in the script, which then ends with a status
  // other than 0.
  ASSERT_EQ(pclose(pipe), 0);
  const std::map<std::string, std::string> expected = {
      {"SplitterBookmarksDet.shrunken", "1"}, {"PanelBookmarksNav.width", "230"},
      {"SplitterBookmarks.shrunken", "0"},    {"RecordTabs.index", "1"},
      {"CurrentLayout", "0"},                 {"TBXSubmenuItem31.tag", "1"},
      {"CardViewShowImage", "1"},             {"CardViewCellSpacingH", "14"},
      {"CardViewDefaultCell_Width", "135"},   {"CardViewArrangementLayout", "1"},
      {"vstBookmarksList.Header.SortColumn", "1"}, {"vstBookmarksList.ListViewColVis.3", "1"},
      {"vstBookmarkLinks.ListViewColWid.1", "250"}, {"MRUQuickSearchs.Count", "3"},
      {"MRUQuickSearch0", "newest"},          {"MRUQuickSearch1", "<missing>"},
      {"MRUQuickSearch2", "oldest"},          {"GridSearchOperator.caption", "Contains"},
      {"GridSearchField.caption", "Title"},   {"BookmarkJumpBar.visible", "0"},
      {"PanelBookmarksDet.height", "<missing>"}};
  // Indexing the map adds an empty value for a key that was never printed, so a lost line shows up
  // as a mismatch under its own name.
  for (const auto& [key, value] : expected) EXPECT_EQ(read[key], value) << key;

  // The collapsed pane restores its last height; the gap is skipped and the
  // history keeps its order.
  TplixRegistry s(Settings());
  ASSERT_TRUE(s.OpenKey("Bookmarks", false));
  // Supplies the height that the collapsed pane did not save, so the next window has something to
  // restore.
  s.WriteInteger("PanelBookmarksDet.height", 205);
  // Claims six entries while only 0 and 2 exist. Reading has to skip the gaps and keep the rest in
  // order.
  s.WriteInteger("MRUQuickSearchs.Count", 6);
  s.WriteString("vstBookmarksList.ListViewColWid.40", "77");
  s.WriteString("vstBookmarksList.ListViewColWid.2", "wide");
  // The last tab has index 3, so 9 is brought down to 3.
  s.WriteInteger("RecordTabs.index", 9);
  s.Close();
  TBookmarksForm& again = NewForm<TBookmarksForm>();
  EXPECT_TRUE(again.SplitterDet->Collapsed());
  // The saved height is held by the splitter while the pane is closed and becomes the real height
  // only when it opens.
  EXPECT_EQ(again.SplitterDet->RestoreSize(), 205);
  again.SplitterDet->SetCollapsed(false);
  EXPECT_EQ(again.PanelDet->Height(), 205);
  EXPECT_EQ(again.PanelNav->Width(), 230);
  EXPECT_EQ(again.QuickSearchHistory, (std::vector<WideString>{u"newest", u"oldest"}));
  EXPECT_EQ(again.vstList->Header()->Columns()->Items(2)->Width(), 0) << "a non-number reads 0";
  EXPECT_EQ(again.vstList->Header()->Columns()->Count(), 11) << "keys beyond the columns are ignored";
  EXPECT_EQ(again.RecordTabs->TabIndex(), 3) << "a saved tab beyond the last is the last";
  EXPECT_EQ(again.Grid->HorzSpacing, 14);
  EXPECT_EQ(again.CardSpinEdits[0]->Value(), 14.0) << "the spin edits take the grid's values";
}

// The vault stores its card settings under PasswordGrid names, not under the CardView names that
// the bookmarks window uses, so these keys are checked separately.
TEST_F(RecordFormsTest, TheVaultKeepsItsGridKeysPasswordsAndGuardianImage) {
  TPasswordsForm& form = NewForm<TPasswordsForm>();
  form.Show();
  form.actHidePasswords->Execute();
  // Differs from the design width of 200, so reading it back proves that it came from the file.
  form.Grid->DefaultCellWidth = 240;
  CloseForm();
  TplixRegistry s(Settings());
  ASSERT_TRUE(s.OpenKey("Passwords", false));
  EXPECT_TRUE(s.ReadBool("HidePasswords"));
  EXPECT_EQ(s.ReadInteger("PasswordGrid.DefaultCell_Width"), 240);
  EXPECT_EQ(s.ReadInteger("PasswordGrid.ArrangementLayout"), 1);
  EXPECT_EQ(s.ReadString("VaultGuardianImageFile"), "System/PreviewCards/Vault/Guardian Images/001.png")
      << "relative to the program's folder";
  EXPECT_FALSE(s.ValueExists("CardViewDefaultCell_Width"));
  s.WriteString("VaultGuardianImageFile", "Pictures/mine.png");
  s.Close();
  TPasswordsForm& again = NewForm<TPasswordsForm>();
  EXPECT_TRUE(again.HidePasswords());
  EXPECT_EQ(again.Grid->DefaultCellWidth, 240);
  // A relative path in the settings is joined to the program's folder on loading, the reverse of
  // the shortening at saving.
  EXPECT_EQ(again.GuardianImageFile, dm->Folders().ProgramFolder + "Pictures/mine.png");

  // An unreachable settings folder keeps the design values.
  TAppFolders folders = dm->Folders();
  folders.SettingsFolder = Folder / "missing/deeper/";
  // Must come before the next window is made, since the settings are read at creation. The earlier
  // window had hidden passwords and a width of 240, so the plain values show that nothing was
  // carried over in memory.
  dm->SetFolders(folders);
  TPasswordsForm& fresh = NewForm<TPasswordsForm>();
  EXPECT_FALSE(fresh.HidePasswords());
  EXPECT_EQ(fresh.Grid->DefaultCellWidth, 200);
}

TEST_F(RecordFormsTest, PicturesOfEachWindow) {
  fs::create_directories(Folder / "System/PreviewCards");
  // When VX_PROGRAM is set and has card templates beside it, they are copied into the test folder.
  // Without them the pictures are still taken, over an empty template folder.
  const char* cards = std::getenv("VX_PROGRAM");
  if (cards != nullptr && fs::exists(fs::path(cards).parent_path() / "System/PreviewCards"))
    fs::copy(fs::path(cards).parent_path() / "System/PreviewCards", Folder / "System/PreviewCards",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  dm->Settings.UseListRatingTextColor = true;
  struct TShot {
    const char* Name;
    Integer Mode;
    TColor Base;
  };
  const TShot shots[] = {{"list_dark", 1, static_cast<TColor>(0x303030)}, {"cards_dark", 0, static_cast<TColor>(0x303030)},
                         {"list_light", 1, clBtnFace},                    {"cards_light", 0, clBtnFace}};
  for (const TShot& shot : shots) {
    // Set before the windows of this round are made, so that they are built with the colour.
    // TearDown restores it.
    SetThemeColor(shot.Base);
    dm->Settings.CurrentBookmarkListViewMode = dm->Settings.CurrentPasswordListViewMode =
        dm->Settings.CurrentResourceListViewMode = shot.Mode;
    NewForm<TBookmarksForm>().Show();
    const Integer general = FolderOf(1101, u"General");
    // The database lasts through all four rounds, so the rows are added only in the first.
    // Otherwise each picture would show more of them than the last.
    if (Titles().empty() && dm->Table("Bookmarks").GetRecordCount() == 0) {
      AddBookmark(general, u"Project notes", u"https://notes.example", 85, 12);
      AddBookmark(general, u"Weather", u"https://weather.example", 40, 1);
      AddBookmark(general, u"Old link", u"https://old.example", 10, 0, 404);
    }
    Choose(general);
    // Selecting a row also fills the details pane, so the picture shows more than an empty window.
    Form->vstList->SetSelected(Form->vstList->GetFirst(), true);
    ASSERT_TRUE(VclTest::GrabPng(Form, ShotFile(std::string("BookmarksForm_") + shot.Name + ".png")));
    NewForm<TPasswordsForm>().Show();
    const Integer vGeneral = FolderOf(1201, u"General");
    if (dm->Table("Vault").GetRecordCount() == 0) {
      AddVaultItem(vGeneral, u"Online bank", 30, u"1234", u"pw");
      AddVaultItem(vGeneral, u"Mail account", 0, u"ann", u"secret");
    }
    Choose(vGeneral);
    Form->vstList->SetSelected(Form->vstList->GetFirst(), true);
    ASSERT_TRUE(VclTest::GrabPng(Form, ShotFile(std::string("PasswordsForm_") + shot.Name + ".png")));
    NewForm<TResourcesForm>().Show();
    const Integer rGeneral = FolderOf(1501, u"General");
    // Allows for one record that is already in the table, unlike the two checks above. After the
    // first round there are at least two more, so nothing is added again.
    if (dm->Table("Resources").GetRecordCount() <= 1) {
      AddResource(rGeneral, u"Meeting room", 20, u"Seats twelve");
      AddResource(rGeneral, u"Cleaning", 30, u"Weekly service");
    }
    Choose(rGeneral);
    Form->vstList->SetSelected(Form->vstList->GetFirst(), true);
    ASSERT_TRUE(VclTest::GrabPng(Form, ShotFile(std::string("ResourcesForm_") + shot.Name + ".png")));
  }
}

// Through the window, across a close of the window and the database: the
// folders it made, rows added to "General", a pane resized and a record tab
// chosen, all found again.
TEST_F(RecordFormsTest, FoldersRowsAndLayoutSurviveAReopen) {
  dm->Settings.CurrentBookmarkListViewMode = 1;
  TBookmarksForm& form = NewForm<TBookmarksForm>();
  form.Show();
  const Integer general = FolderOf(1101, u"General");
  ASSERT_GT(general, 0);
  AddBookmark(general, u"Library", u"https://library.example", 60, 4);
  AddBookmark(general, u"Museum", u"https://museum.example");
  Choose(general);
  ASSERT_EQ(Titles(), (std::vector<WideString>{u"Library", u"Museum"}));
  form.PanelNav->SetWidth(250);
  form.PanelDet->SetHeight(190);
  form.RecordTabs->SetTabIndex(2);
  // The window closes before the database, so its settings are saved and it holds no rows when the
  // database goes away.
  CloseForm();

  // Copied before closing, so that reopening does not depend on what CloseDatabase leaves in the
  // settings.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_FALSE(dm->DatabaseOpen());
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  TBookmarksForm& again = NewForm<TBookmarksForm>();
  again.Show();
  EXPECT_EQ(again.PanelNav->Width(), 250);
  EXPECT_EQ(again.PanelDet->Height(), 190);
  EXPECT_EQ(again.SelectedRecordTab(), 2);
  EXPECT_TRUE(again.PanelTab3->Visible());
  // The same id as before means that the folder was found again and not made anew.
  EXPECT_EQ(FolderOf(1101, u"General"), general) << "no second General folder";
  ASSERT_NE(dm->FindNodeById(again.vstTree, general), nullptr);
  Choose(general);
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"Library", u"Museum"}));
  // Switches to the cards without choosing the folder again: they were filled together with the
  // list.
  again.actCardView->Execute();
  EXPECT_EQ(CardTitles(), (std::vector<WideString>{u"Library", u"Museum"}));
  EXPECT_TRUE(again.Grid->Visible());
}

}  // namespace

// The built program: the three section commands open their tabs with the
// windows in them, and the program's close saves each window's settings.
TEST(RecordFormsProgram, TheThreeTabsOfTheRunningProgramShowTheirWindows) {
  struct TCase {
    const char* Command;
    const char* Picture;
    const char* Section;
  };
  for (const TCase& c : {TCase{"actGoToBookmarks", "BookmarksForm_program.png", "Bookmarks"},
                         TCase{"actGoToPasswords", "PasswordsForm_program.png", "Passwords"},
                         TCase{"actGoToResources", "ResourcesForm_program.png", "Resources"}}) {
    // Each command gets its own folder, so the settings of one run cannot satisfy the check on the
    // next.
    TTestFolder folder(std::string("recordsprogram") + c.Section);
    const std::string picture = ShotFile(c.Picture);
    // Removes a picture left by an earlier run, which would otherwise pass for a new one. It is no
    // error if there is none.
    fs::remove(picture);
    const TProgramRun run = RunProgramOnCommand(folder, c.Command, picture);
    ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
    ASSERT_EQ(run.Status, 0) << run.Output;
    // An empty tab page (the window shown outside it) is a picture of a few kB.
    EXPECT_GT(fs::file_size(picture), 20000u) << run.Output;
    TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
    // The section exists only if the window wrote its settings, which it does when it closes.
    EXPECT_TRUE(settings.KeyExists(c.Section)) << "the window was made and closed with the program";
  }
  // "Add New Resource" and "Add New Bookmark" open their editors in the
  // running program.
  for (const TCase& c : {TCase{"actAddNewResource", "ResourceEditor_program.png", "resource"},
                         TCase{"actAddNewBookmark", "URLForm_program.png", "bookmark"}}) {
    TTestFolder folder(std::string("recordsprogram") + c.Section);
    const std::string picture = ShotFile(c.Picture);
    fs::remove(picture);
    // The picture argument is empty here; the path travels behind the command as a snapshot
    // setting instead, in single quotes so that spaces do not split it.
    const TProgramRun run =
        RunProgramOnCommand(folder, std::string(c.Command) + " VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
    ASSERT_EQ(run.Status, 0) << run.Output;
    // Checked first, because asking for the size of a missing file throws and would hide the
    // program's output.
    ASSERT_TRUE(fs::exists(picture)) << run.Output;
    EXPECT_GT(fs::file_size(picture), 1000u) << run.Output;
  }
}
