// A data module on a copy of the template of new databases, with its
// full-text index open, the finance store on it, and the helpers that read
// rows back as the tests compare them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datamodule/FullTextIndex.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "sections/finance/FinanceTransStore.h"
#include "tests/datamodule/DataModuleTestSupport.h"

// Counts how often the data module lists the open links lists again (it
// asks for the calendar's item first each time).
class TCountingLinkServices : public TLinkServices {
public:
  // The services without a result are empty and the two questions answered here say false, so a
  // link that the data module follows in a test changes nothing but the counter kept below.
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString&) override {}
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString&) override {}
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString&) override {}
  void SwitchToSection(Integer) override {}
  void ShowHelpTopic(const AnsiString&) override {}
  bool SectionWindowExists(Integer) override { return false; }
  bool SelectFolderNode(Integer, Integer) override { return false; }
  void SelectListItem(Integer, Integer) override {}
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer, bool) override {}
  void ShowJournalDate(TDateTime) override {}
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString&) override {}
  void DialPhoneNumber(const AnsiString&) override {}
  void ComposeNewMail(const AnsiString&) override {}
  void OpenURLInBrowserWindow(const AnsiString&, Integer) override {}
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  // Both reference parameters are left as the caller passed them, and the answer false says there
  // is no owner to read from them. The count goes up once per call.
  bool CalendarLinkOwner(Integer&, Integer&) override {
    ++Refreshes;
    return false;
  }
  Integer Refreshes = 0;
};

using TRowImage = std::map<std::string, std::string>;

// The order of the members matters: Under is built before Index, which takes its data module, and
// Store is destroyed before the Index it points to. GoogleTest makes a new fixture object for each
// test, so files, counts and messages start afresh.
class FinanceStoreFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip here leaves Store null. The test body does not run, but TearDown still does, so it
    // must work on a half-made fixture.
    if (DefaultsTemplate().empty()) {
      GTEST_SKIP() << "the build made no template of new databases";
    }
    MainFile = Under.CopyOfTemplate("main.vxm");
    Under.ConnectWithoutActivation(MainFile);
    Under.Dm.AddMissingColumns();
    Under.Dm.LinkServices = &Links;
    // The clocks read the member through this, so a test that assigns Clock moves the time of the
    // index and of the store together.
    Index.Clock = [this] { return Clock; };
    ASSERT_TRUE(Index.OpenFullTextIndex());
    TFinanceStoreUser user;
    // The asked types are recorded and ChooserAnswer comes back, 42 unless the test sets another
    // id before it calls the store.
    user.ChooseFolder = [this](Integer Top, Integer NewType) {
      ChooserCalls.emplace_back(Top, NewType);
      return ChooserAnswer;
    };
    user.ShowMessage = [this](TDataModuleMessage Kind, const WideString& Text) { Messages.emplace_back(Kind, Text); };
    // Both callbacks are filled in before the store is made from them, and the index is open by
    // then.
    Store = std::make_unique<TFinanceTransStore>(Under.Dm, &Index, user);
    Store->Clock = [this] { return Clock; };
  }
  // Links is declared after Under and so is destroyed first; the pointer is dropped here while
  // both still exist.
  void TearDown() override { Under.Dm.LinkServices = nullptr; }

  TPlixDB& Main() { return Under.Dm.VxOrg(); }

  // Runs a statement on the main database.
  void Exec(const std::string& Sql) {
    TPlixDBQuery query(&Main());
    query.SetDatabaseName(Main().DatabaseName());
    query.GetSQL().SetText(UTF8Decode(Sql));
    query.ExecSQL();
  }
  // The ids a statement selects, in its order.
  std::vector<Integer> Ids(const std::string& Sql) {
    TPlixDBQuery query(&Main());
    query.SetDatabaseName(Main().DatabaseName());
    query.GetSQL().SetText(UTF8Decode(Sql));
    // The statement must select a column named id; no rows give an empty vector.
    query.Open();
    std::vector<Integer> ids;
    for (query.First(); !query.GetEof(); query.Next()) ids.push_back(query.GetInteger("id"));
    return ids;
  }
  // The highest id, or -1 when the table is empty. Table is pasted into the statement as it
  // stands, so it must be a plain table name.
  Integer LastId(const char* Table) {
    const std::vector<Integer> ids = Ids(std::string("SELECT id FROM ") + Table + " ORDER BY id");
    return ids.empty() ? -1 : ids.back();
  }

  // Every column of the row, as text: "NULL", numbers and date-times in the
  // general float format, texts as UTF-8.
  TRowImage Row(Integer Id) {
    TPlixDBQuery query(&Main());
    query.SetDatabaseName(Main().DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM FinanceTrans WHERE id = :Id");
    query.ParamByName("Id")->SetAsInteger(Id);
    query.Open();
    TRowImage image;
    // An empty image stands for a missing row, which ExpectColumns reports before it looks at
    // columns.
    if (query.GetEof()) return image;
    for (Integer i = 0; i < query.GetFieldCount(); ++i) {
      TField* field = (*query.GetFields())[i];
      std::string text;
      // NULL is tested first, so a missing number reads as "NULL" and a stored zero as "0".
      if (field->IsNull())
        text = "NULL";
      else if (field->DataType() == ftFloat || field->DataType() == ftDateTime)
        text = FloatToStr(field->AsFloat());
      else
        text = UTF8Encode(VarToWideStr(field->AsVariant()));
      image[query.GetFieldName(i)] = text;
    }
    return image;
  }
  // Checks the listed columns of a row image.
  static void ExpectColumns(const TRowImage& Image, const std::vector<std::pair<std::string, std::string>>& Columns,
                            const std::string& What) {
    // The assertion leaves this helper, not the calling test, which goes on with its next check.
    ASSERT_FALSE(Image.empty()) << What << ": no such row";
    for (const auto& [name, value] : Columns) {
      const auto found = Image.find(name);
      ASSERT_NE(found, Image.end()) << What << ": no column " << name;
      EXPECT_EQ(found->second, value) << What << ": " << name;
    }
  }
  // Gives a date-time the same text as Row does, so an expected stamp can be written as a
  // TDateTime.
  static std::string Time(TDateTime Value) { return FloatToStr(Value); }

  // The finance records that have postings in the full-text index.
  std::set<Integer> IndexedIds() {
    std::set<Integer> ids;
    // The postings are spread over the tables FTBase_3 to FTBase_32. A record found in several of
    // them counts once, because the ids go into a set.
    for (Integer length = 3; length <= 32; ++length) {
      TPlixDBQuery query(Index.Database());
      query.SetDatabaseName("PlxFT");
      query.GetSQL().SetText(AnsiToWide("SELECT OwnerRecId FROM FTBase_" + std::to_string(length) +
                                        " WHERE OwnerTableid = 1750"));
      query.Open();
      for (query.First(); !query.GetEof(); query.Next()) ids.insert(query.GetInteger("OwnerRecId"));
    }
    return ids;
  }

  static Currency C(const char* Text) { return StrToCurr(Text); }

  TDataModuleUnderTest Under;
  WideString MainFile;
  TFullTextIndex Index{Under.Dm};
  TCountingLinkServices Links;
  TDateTime Clock = EncodeDate(2026, 6, 1) + EncodeTime(12, 0, 0, 0);
  std::unique_ptr<TFinanceTransStore> Store;
  std::vector<std::pair<Integer, Integer>> ChooserCalls;
  Integer ChooserAnswer = 42;
  std::vector<std::pair<TDataModuleMessage, WideString>> Messages;
};
