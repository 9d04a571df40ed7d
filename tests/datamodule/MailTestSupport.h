// What the mail tests share: a data module on a copy of the template
// database, signed in, with a recorded progress window; account rows and
// the counts of the store's tables.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DataModuleTestSupport.h"
#include "datamodule/MailData.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/TestSupport.h"

namespace mailtest {

// The progress window's calls, in order: "show 0", "update <status>",
// "close".
class TRecordedMailProgress : public TMailProgressWindow {
public:
  void ShowProgress(Integer Mode) override { Calls.push_back("show " + std::to_string(Mode)); }
  void UpdateProgress(const WideString& Status, Integer, Integer, const WideString&, Integer) override {
    Calls.push_back("update " + UTF8Encode(Status));
  }
  void CloseProgress() override { Calls.push_back("close"); }
  std::vector<std::string> Calls;
};

// A data module on its own copy of the template, the administrator signed
// in, the progress window recorded.
class TMailDataModule {
public:
  TMailDataModule() {
    Under.ConnectWithoutActivation(Under.CopyOfTemplate("mail.vxm"));
    Under.SignInAsAdministrator();
    Dm.MailProgress = &Progress;
  }

  TMailAccItemData Account(const WideString& Name, Integer Kind, const WideString& Host) const {
    TMailAccItemData a;
    a.Name = Name;
    a.AccountOrder = Kind;
    a.Active = true;
    a.ActiveSend = true;
    a.POP3Host = Host;
    a.SMTPHost = Host;
    return a;
  }
  Integer Insert(const TMailAccItemData& Account) {
    Integer folder = 0;
    return Dm.InsertMailAccount(&Account, folder, -1);
  }

  // The first row of a one-column query, as text; empty without a row.
  WideString Value(const WideString& Sql) {
    TPlixDBQuery query(&Dm.VxOrg());
    query.SetDatabaseName(Dm.VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? WideString() : query.GetFieldText(0);
  }
  // The integer column N of the first row; -1 without a row.
  Integer Number(const WideString& Sql) {
    TPlixDBQuery query(&Dm.VxOrg());
    query.SetDatabaseName(Dm.VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? -1 : query.GetInteger("N");
  }
  Integer Count(const WideString& Table, const WideString& Where = WideString()) {
    return Number(u"SELECT COUNT(*) AS N FROM " + Table + (Where.empty() ? WideString() : u" WHERE " + Where) + u";");
  }
  Integer NumOfItems(Integer FolderId) {
    return Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + UTF8Decode(std::to_string(FolderId)) + u";");
  }
  // Runs the posted work of the threads until Done or a minute has passed.
  bool RunUntil(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      VclTest::RunPostedMessages();
      if (Done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  TDataModuleUnderTest Under;
  Tdm& Dm = Under.Dm;
  TRecordedMailProgress Progress;
};

}  // namespace mailtest
