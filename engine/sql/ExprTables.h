// The tables expression nodes read. The LASTAUTOINC node asks a table for
// the last auto-increment value of a field; an aggregate with DISTINCT, and
// GROUP_CONCAT, keep the values of a group in a temporary table with an
// index on them. The table component sits a layer above, implements these
// services and registers them when the engine starts.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Types.h"

class TZDRVariant;

// A table opened read-only for as long as a node lives.
class TZDRExprAutoIncTable {
public:
  virtual ~TZDRExprAutoIncTable() = default;
  // The advanced field type of FieldName; false when the table has no such
  // field.
  virtual bool FindFieldType(const WideString& FieldName, Byte& FieldType) = 0;
  // What the table component gives as the field's last auto-increment value.
  virtual Int64 LastAutoincValue(const WideString& FieldName) = 0;
};

// The values an aggregate met in its group: one column "Expr" with an index
// on it (descending when asked for).
class TZDRExprValueTable {
public:
  virtual ~TZDRExprValueTable() = default;
  // A value equal to Value is stored (a key search of the index).
  virtual bool Contains(const TZDRVariant& Value) = 0;
  virtual void Store(const TZDRVariant& Value) = 0;
  // Every stored value, in the order of the index.
  virtual void ForEach(const std::function<void(const TZDRVariant&)>& Visit) = 0;
};

class TZDRExprTables {
public:
  // Opens TableName of DatabaseName (in the in-memory database with
  // InMemory) through the session SessionName, read-only; the errors of
  // opening pass through.
  virtual std::unique_ptr<TZDRExprAutoIncTable> OpenAutoIncTable(const AnsiString& SessionName,
                                                                 const AnsiString& DatabaseName,
                                                                 const WideString& TableName, bool InMemory) = 0;
  // A new, empty temporary value table for values of FieldType (an
  // auto-increment type holds plain numbers) and Size.
  virtual std::unique_ptr<TZDRExprValueTable> NewValueTable(Byte FieldType, Integer Size, bool Descending) = 0;

protected:
  ~TZDRExprTables() = default;
};

// No table services were registered.
constexpr Integer ZDRErrorNoExprTables = 30408;

// 30408 "Error - table access for expressions is not available" while none
// is registered.
TZDRExprTables& ExprTables();
// Not owned; nullptr unregisters.
void SetExprTables(TZDRExprTables* Tables) noexcept;
