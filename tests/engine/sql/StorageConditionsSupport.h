// A disk table whose columns come in pairs of copies, one indexed and one
// not, searched through a session cursor with the SQL layer's expression
// services: a filter on the indexed copy runs through the index, the same
// filter on the other copy by a full scan, and both must give the same rows.
//
// T: ID Integer, X Integer (index IX_X), Y Integer (no index), Z Integer
// (descending index IX_Z), N Varchar(10) (index IX_N), M Varchar(10) (no
// index), C Char(5) (index IX_C), K Varchar(10) (index IX_K ignoring case).
// X, Y and Z hold the same value, N, M and K the same text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/SQLExpressionServices.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace storage_conditions {

enum : Integer { fID, fX, fY, fZ, fN, fM, fC, fK };

using TInt = std::optional<Integer>;
using TText = std::optional<std::string>;
using TIds = std::vector<Integer>;

// Counts the evaluations of the storage's expressions: one per record read
// that an expression still has to check.
class TCountingServices : public TZDRSQLExpressionServices {
public:
  TCountingServices() { SetExpressionServices(this); }
  ~TCountingServices() override { RegisterSQLExpressionServices(); }
  TCountingServices(const TCountingServices&) = delete;
  TCountingServices& operator=(const TCountingServices&) = delete;
  bool IsTrue(TZDRExpression& Expression, const void* RecordBuffer) override {
    ++Evaluations;
    return TZDRSQLExpressionServices::IsTrue(Expression, RecordBuffer);
  }
  Integer Evaluations = 0;
};

class StorageConditionsTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
    RegisterSQLExpressionServices();
    Session = std::make_unique<disk_cursor::TCursorSession>(Path());
    Session->CreateDatabase();
    Session->CreateTable(u"T",
                         {{u"ID", aftInteger},
                          {u"X", aftInteger},
                          {u"Y", aftInteger},
                          {u"Z", aftInteger},
                          {u"N", aftVarchar, 10},
                          {u"M", aftVarchar, 10},
                          {u"C", aftChar, 5},
                          {u"K", aftVarchar, 10}},
                         {{u"IX_X", {{u"X"}}},
                          {u"IX_Z", {{u"Z", true}}},
                          {u"IX_N", {{u"N"}}},
                          {u"IX_C", {{u"C"}}},
                          {u"IX_K", {{u"K", false, true}}}});
  }
  void TearDown() override {
    Session.reset();
    DiskTest::TearDown();
  }

  disk_cursor::TTableCursor& T() { return Session->Cursor(u"T"); }

  void Add(Integer Id, TInt Value, TText Text, TText Short = std::nullopt) {
    TZDRLocalCursor& c = T().C;
    c.InitRecordBuffer(c.CurrentRecordBuffer, true);
    T().Put(fID, Id);
    if (Value)
      for (Integer f : {fX, fY, fZ}) T().Put(f, *Value);
    if (Text)
      for (Integer f : {fN, fM, fK}) T().Put(f, *Text);
    if (Short) T().Put(fC, *Short);
    c.PostRecord(true);
    ASSERT_EQ(c.LastResult, 0) << disk_cursor::Narrow(c.LastErrorText);
  }

  // The ids of the rows the filter lets through, in ascending order.
  TIds Ids(const std::string& Filter, bool CaseInsensitive = false, bool Partial = false) {
    TZDRLocalCursor& c = T().C;
    c.SetFilter(disk_cursor::Widen(Filter), CaseInsensitive, Partial);
    TIds ids;
    c.SetToBegin();
    while (c.GetRecord(grmNext) == ZDRGetResult::grOK) ids.push_back(static_cast<Integer>(T().Int(fID)));
    c.ClearFilter();
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Filter with every "@" replaced by the column name Name.
  static std::string Spell(std::string Filter, const std::string& Name) {
    for (size_t at; (at = Filter.find('@')) != std::string::npos;) Filter.replace(at, 1, Name);
    return Filter;
  }

  std::unique_ptr<disk_cursor::TCursorSession> Session;
};

}  // namespace storage_conditions
