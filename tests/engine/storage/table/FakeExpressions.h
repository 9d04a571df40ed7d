// A small stand-in for the SQL layer's expressions, for storage tests.
//
// A fake expression is a list of comparisons of one field with a constant,
// joined by AND: "ID > 5", "NAME = 'abc' AND ID <= 4". Integer fields (any
// whole-number type up to 8 bytes) compare with integer constants, string
// fields with string constants; a null field satisfies no comparison. The
// services below evaluate it on record buffers, answer the overlong-string
// question and hand the comparisons an index can serve to the scan engine
// (taking them out of the expression until they are given back).
//
//   TFakeExpressionServices Services;  // registered while it lives
//   Cursor.FilterExpression = Services.Make(Table.Fields(), {{u"ID", fkGreater, Int64(5)}});  // "ID > 5"
//
// TZDRExpression stays the SQL layer's class: a fake expression is a
// TFakeExpression whose address travels as a TZDRExpression pointer and
// comes back through AsFake.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/table/ExpressionServices.h"

namespace fake_expressions {

// The comparison kinds of scan conditions.
enum TFakeKind : Byte { fkEqual = 1, fkLess = 2, fkGreater = 3, fkLessOrEqual = 4, fkGreaterOrEqual = 5 };

using TFakeValue = std::variant<Int64, std::string>;

struct TFakeComparison {
  WideString Field;
  TFakeKind Kind = fkEqual;
  TFakeValue Value;
};

// One comparison node; Taken while it is out of the expression.
struct TFakeNode {
  TFakeComparison Comparison;
  bool Taken = false;
};

class TFakeExpression {
public:
  explicit TFakeExpression(const TZDRFieldDefs& Fields) : Fields(Fields) {}

  // The comparisons still in the expression, in order.
  std::vector<TFakeNode*> Active() const {
    std::vector<TFakeNode*> out;
    for (TFakeNode* n : Order)
      if (!n->Taken) out.push_back(n);
    return out;
  }

  const TZDRFieldDefs& Fields;
  std::vector<std::unique_ptr<TFakeNode>> Nodes;
  std::vector<TFakeNode*> Order;  // the tree: an AND of these
  Integer Evaluations = 0;
};

inline TFakeExpression& AsFake(TZDRExpression* Expression) { return *reinterpret_cast<TFakeExpression*>(Expression); }
inline TZDRExpression* AsExpression(TFakeExpression* Expression) {
  return reinterpret_cast<TZDRExpression*>(Expression);
}

inline void FreeFake(TZDRExpression* Expression) { delete &AsFake(Expression); }

class TFakeExpressionServices : public TZDRExpressionServices {
public:
  // Registers itself for its lifetime.
  TFakeExpressionServices() { SetExpressionServices(this); }
  ~TFakeExpressionServices() override { SetExpressionServices(nullptr); }
  TFakeExpressionServices(const TFakeExpressionServices&) = delete;
  TFakeExpressionServices& operator=(const TFakeExpressionServices&) = delete;

  // An expression over the fields of Fields (which must outlive it).
  static TZDROwned<TZDRExpression> Make(const TZDRFieldDefs& Fields, std::initializer_list<TFakeComparison> List) {
    auto e = std::make_unique<TFakeExpression>(Fields);
    for (const TFakeComparison& c : List) {
      if (Fields.GetFieldDefByName(c.Field) == nullptr) throw std::invalid_argument("unknown field");
      e->Nodes.push_back(std::make_unique<TFakeNode>(TFakeNode{c, false}));
      e->Order.push_back(e->Nodes.back().get());
    }
    return TZDROwned<TZDRExpression>(AsExpression(e.release()), FreeFake);
  }

  bool IsEmpty(TZDRExpression& Expression) override { return AsFake(&Expression).Active().empty(); }

  bool IsTrue(TZDRExpression& Expression, const void* RecordBuffer) override {
    TFakeExpression& e = AsFake(&Expression);
    ++e.Evaluations;
    ++Evaluations;
    for (TFakeNode* n : e.Active())
      if (!Holds(e.Fields, n->Comparison, static_cast<const Byte*>(RecordBuffer))) return false;
    return true;
  }

  bool HasOverlongStringEquality(TZDRExpression& Expression) override {
    TFakeExpression& e = AsFake(&Expression);
    for (TFakeNode* n : e.Active()) {
      const TZDRFieldDef& f = *e.Fields.GetFieldDefByName(n->Comparison.Field);
      const auto* text = std::get_if<std::string>(&n->Comparison.Value);
      if (n->Comparison.Kind == fkEqual && text != nullptr && IsStringType(f.DataType) &&
          static_cast<Integer>(text->size()) > f.Size)
        return true;
    }
    return false;
  }

  // A comparison whose field is the first column of an index becomes an
  // index condition on the first such index: a key buffer in the table's
  // layout holding the constant, one key column.
  void ExtractIndexConditions(TZDRExpression& Expression, const TZDRIndexDefs* IndexDefs,
                              TZDRScanSearchConditionArray& Conditions, TZDRExtractedConditions& Extracted) override {
    TFakeExpression& e = AsFake(&Expression);
    if (IndexDefs == nullptr) return;
    for (TFakeNode* n : e.Active()) {
      const TZDRIndexDef* index = nullptr;
      for (Integer i = 0; i < IndexDefs->Count() && index == nullptr; ++i) {
        const TZDRIndexDef* d = IndexDefs->GetIndexDef(i);
        if (d->GetColumnCount() > 0 && SameName(d->GetColumn(0).FieldName, n->Comparison.Field)) index = d;
      }
      if (index == nullptr) continue;
      const Integer size = RecordSize(e.Fields);
      void* key = ZDRMemoryManager()->AllocMem(size);
      for (Integer i = 0; i < e.Fields.Count(); ++i) SetRecordFieldNull(i, true, key);
      Write(e.Fields, n->Comparison.Field, n->Comparison.Value, static_cast<Byte*>(key));
      TZDRScanSearchCondition c;
      c.Kind = n->Comparison.Kind;
      c.KeyBuffer = key;
      c.KeyColumnCount = 1;
      c.IndexId = index->ObjectID;
      Conditions.Add(c);
      Extracted.push_back({key, reinterpret_cast<TZDRExprNode*>(n), &Expression});
      n->Taken = true;
      ++Extractions;
    }
  }

  void RestoreComparison(TZDRExpression& Expression, TZDRExprNode& Comparison) override {
    TFakeExpression& e = AsFake(&Expression);
    auto* n = reinterpret_cast<TFakeNode*>(&Comparison);
    n->Taken = false;
    // It goes back at the end of the AND list.
    for (auto it = e.Order.begin(); it != e.Order.end(); ++it)
      if (*it == n) {
        e.Order.erase(it);
        break;
      }
    e.Order.push_back(n);
  }

  TZDROwned<TZDRExpression> BuildKeyConditionByFieldIDs(TZDRCursor&, TZDRCursor&, const TZDRIndexDef&,
                                                        const TZDRConstraintDefForeignKeyAction&) override {
    throw std::logic_error("the fake expressions build no key conditions");
  }
  TZDROwned<TZDRExpression> BuildKeyConditionByIndexColumns(TZDRCursor&, TZDRCursor&, const void*,
                                                            const TZDRIndexDef&,
                                                            const TZDRConstraintDefForeignKeyAction&) override {
    throw std::logic_error("the fake expressions build no key conditions");
  }

  // Writes Value into field Field of Buffer (the null bit cleared).
  static void Write(const TZDRFieldDefs& Fields, const WideString& Field, const TFakeValue& Value, Byte* Buffer) {
    const Integer no = FieldNo(Fields, Field);
    const TZDRFieldDef& f = *Fields.GetFieldDef(no);
    Byte* at = Buffer + f.BufferOffset;
    std::memset(at, 0, static_cast<size_t>(f.BufferSize));
    if (const auto* text = std::get_if<std::string>(&Value)) {
      std::memcpy(at, text->data(), std::min<size_t>(text->size(), static_cast<size_t>(f.BufferSize - 1)));
    } else {
      const auto v = static_cast<unsigned long long>(std::get<Int64>(Value));
      for (Integer i = 0; i < f.BufferSize && i < 8; ++i) at[i] = static_cast<Byte>(v >> (8 * i));
    }
    SetRecordFieldNull(no, false, Buffer);
  }

  static Integer RecordSize(const TZDRFieldDefs& Fields) {
    const TZDRFieldDef& last = *Fields.GetFieldDef(Fields.Count() - 1);
    return last.BufferOffset + last.BufferSize;
  }

  Integer Evaluations = 0;
  Integer Extractions = 0;

private:
  static bool SameName(const WideString& A, const WideString& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
      if (std::toupper(static_cast<int>(A[i])) != std::toupper(static_cast<int>(B[i]))) return false;
    return true;
  }
  static bool IsStringType(Byte DataType) { return DataType == dtString || DataType == dtChar; }
  static Integer FieldNo(const TZDRFieldDefs& Fields, const WideString& Name) {
    for (Integer i = 0; i < Fields.Count(); ++i)
      if (SameName(Fields.GetFieldDef(i)->Name, Name)) return i;
    throw std::invalid_argument("unknown field");
  }

  static bool Holds(const TZDRFieldDefs& Fields, const TFakeComparison& C, const Byte* Buffer) {
    const Integer no = FieldNo(Fields, C.Field);
    if (IsRecordFieldNull(no, Buffer)) return false;
    const TZDRFieldDef& f = *Fields.GetFieldDef(no);
    const Byte* at = Buffer + f.BufferOffset;
    int order;
    if (const auto* text = std::get_if<std::string>(&C.Value)) {
      size_t length = 0;
      while (length < static_cast<size_t>(f.BufferSize) && at[length] != 0) ++length;
      const std::string stored(reinterpret_cast<const char*>(at), length);
      order = stored.compare(*text);
    } else {
      unsigned long long raw = 0;
      for (Integer i = 0; i < f.BufferSize && i < 8; ++i) raw |= static_cast<unsigned long long>(at[i]) << (8 * i);
      // Sign-extend from the field's width.
      const Integer bits = 8 * std::min<Integer>(f.BufferSize, 8);
      Int64 stored = static_cast<Int64>(raw);
      if (bits < 64 && (raw >> (bits - 1)) & 1) stored = static_cast<Int64>(raw | (~0ULL << bits));
      const Int64 wanted = std::get<Int64>(C.Value);
      order = stored < wanted ? -1 : stored > wanted ? 1 : 0;
    }
    switch (C.Kind) {
      case fkEqual: return order == 0;
      case fkLess: return order < 0;
      case fkGreater: return order > 0;
      case fkLessOrEqual: return order <= 0;
      case fkGreaterOrEqual: return order >= 0;
    }
    return false;
  }
};

}  // namespace fake_expressions
