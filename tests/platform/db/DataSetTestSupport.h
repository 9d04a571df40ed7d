// Shared pieces of the dataset tests: a dataset with a few columns whose
// events all write into its log, and a data link that logs what it is told.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MemDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"

// Columns: ID integer, NAME string(10), AMOUNT float.
inline std::unique_ptr<TMemDataSet> MakeLoggedDataSet() {
  auto ds = std::make_unique<TMemDataSet>();
  ds->AddColumn("ID", ftInteger);
  ds->AddColumn("NAME", ftString, 10);
  ds->AddColumn("AMOUNT", ftFloat);
  TMemDataSet* d = ds.get();
  auto log = [d](const char* Name) { return [d, Name](TDataSet*) { d->Log.push_back(Name); }; };
  d->BeforeOpen = log("BeforeOpen");
  d->AfterOpen = log("AfterOpen");
  d->BeforeClose = log("BeforeClose");
  d->AfterClose = log("AfterClose");
  d->BeforeInsert = log("BeforeInsert");
  d->AfterInsert = log("AfterInsert");
  d->BeforeEdit = log("BeforeEdit");
  d->AfterEdit = log("AfterEdit");
  d->BeforePost = log("BeforePost");
  d->AfterPost = log("AfterPost");
  d->BeforeCancel = log("BeforeCancel");
  d->AfterCancel = log("AfterCancel");
  d->BeforeDelete = log("BeforeDelete");
  d->AfterDelete = log("AfterDelete");
  d->BeforeScroll = log("BeforeScroll");
  d->AfterScroll = log("AfterScroll");
  d->BeforeRefresh = log("BeforeRefresh");
  d->AfterRefresh = log("AfterRefresh");
  d->OnNewRecord = log("OnNewRecord");
  return ds;
}

// Appends rows (ID, NAME) through the framework, then clears the log.
inline void AddRows(TMemDataSet& DataSet, const std::vector<std::pair<Integer, AnsiString>>& Rows) {
  for (const auto& [id, name] : Rows) {
    DataSet.Append();
    DataSet.FieldByName("ID")->SetAsInteger(id);
    DataSet.FieldByName("NAME")->SetAsString(name);
    DataSet.Post();
  }
  DataSet.Log.clear();
}

// The IDs of the stored rows in their order.
inline std::vector<Integer> StoredIds(const TMemDataSet& DataSet) {
  std::vector<Integer> ids;
  for (std::size_t i = 0; i < DataSet.Rows.size(); ++i) ids.push_back(DataSet.RowInteger(i, 0));
  return ids;
}

// A link that writes what it is told into a log (its own or a shared one).
class TLoggingLink : public TDataLink {
public:
  explicit TLoggingLink(std::vector<std::string>* Log = nullptr) : FLog(Log ? Log : &OwnLog) {}
  ~TLoggingLink() override { SetDataSource(nullptr); }

  std::vector<std::string> OwnLog;
  // The values of field NAME of the records in the link's view, in order.
  std::vector<AnsiString> View() {
    std::vector<AnsiString> names;
    const Integer saved = ActiveRecord();
    for (Integer i = 0; i < RecordCount(); ++i) {
      SetActiveRecord(i);
      names.push_back(DataSet()->FieldByName("NAME")->AsString());
    }
    SetActiveRecord(saved);
    return names;
  }

protected:
  void ActiveChanged() override { FLog->push_back(Active() ? "Link:Active" : "Link:Inactive"); }
  void EditingChanged() override { FLog->push_back(Editing() ? "Link:Editing" : "Link:NotEditing"); }
  void RecordChanged(TField* Field) override {
    FLog->push_back(Field ? "Link:RecordChanged(" + Field->FieldName() + ")" : std::string("Link:RecordChanged"));
  }
  void DataSetChanged() override { FLog->push_back("Link:DataSetChanged"); }
  void DataSetScrolled(Integer Distance) override {
    FLog->push_back("Link:DataSetScrolled(" + std::to_string(Distance) + ")");
  }
  void LayoutChanged() override { FLog->push_back("Link:LayoutChanged"); }
  void CheckBrowseMode() override { FLog->push_back("Link:CheckBrowseMode"); }
  void UpdateData() override { FLog->push_back("Link:UpdateData"); }

private:
  std::vector<std::string>* FLog;
};
