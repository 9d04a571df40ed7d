// A stand-in for the SQL layer's expressions as scan conditions see them:
// an expression is a list of comparisons "field kind constant" joined by AND,
// and an index serves a field when the index list names it. The extraction
// and the hand-back follow what the SQL layer does for the table scan.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/MemoryManager.h"

struct TFakeComparison {
  WideString Field;
  Byte Kind = 1;
  Integer Constant = 0;
};

struct TFakeExpression {
  std::vector<TFakeComparison*> Operands;  // AND of these; empty: no condition
};

// Field name -> index id.
struct TFakeIndexDefs {
  std::map<WideString, Integer> IndexOfField;
};

// The SQL layer's classes are never defined in the foundations, so the
// doubles travel through their pointers and come back the same way.
inline TZDRExpression* AsExpression(TFakeExpression& E) { return reinterpret_cast<TZDRExpression*>(&E); }
inline TFakeExpression& FromExpression(TZDRExpression& E) { return reinterpret_cast<TFakeExpression&>(E); }
inline TZDRExprNode* AsNode(TFakeComparison& C) { return reinterpret_cast<TZDRExprNode*>(&C); }
inline TFakeComparison& FromNode(TZDRExprNode& N) { return reinterpret_cast<TFakeComparison&>(N); }
inline const TZDRIndexDefs* AsIndexDefs(const TFakeIndexDefs& D) { return reinterpret_cast<const TZDRIndexDefs*>(&D); }

class TFakeScanExpressions : public TZDRScanExpressionSupport {
public:
  // Key buffers hold the constant as 4 little-endian bytes.
  static Integer KeyValue(const void* KeyBuffer) {
    const Byte* p = static_cast<const Byte*>(KeyBuffer);
    return static_cast<Integer>(Cardinal(p[0]) | Cardinal(p[1]) << 8 | Cardinal(p[2]) << 16 | Cardinal(p[3]) << 24);
  }

  void ExtractIndexConditions(TZDRExpression& Expression, const TZDRIndexDefs* IndexDefs,
                              TZDRScanSearchConditionArray& Conditions, TZDRExtractedConditions& Extracted) override {
    const auto& defs = *reinterpret_cast<const TFakeIndexDefs*>(IndexDefs);
    TFakeExpression& expression = FromExpression(Expression);
    std::vector<TFakeComparison*> taken;
    for (TFakeComparison* comparison : expression.Operands) {
      const auto index = defs.IndexOfField.find(comparison->Field);
      if (index == defs.IndexOfField.end()) continue;
      Byte* key = static_cast<Byte*>(ZDRMemoryManager()->GetMem(4));
      const auto u = static_cast<Cardinal>(comparison->Constant);
      for (int i = 0; i < 4; ++i) key[i] = static_cast<Byte>(u >> (8 * i));
      TZDRScanSearchCondition condition;
      condition.Kind = comparison->Kind;
      condition.KeyBuffer = key;
      condition.KeyColumnCount = 1;
      condition.IndexId = index->second;
      Conditions.Add(condition);
      Extracted.push_back({key, AsNode(*comparison), &Expression});
      taken.push_back(comparison);
    }
    for (TFakeComparison* comparison : taken)
      expression.Operands.erase(std::find(expression.Operands.begin(), expression.Operands.end(), comparison));
  }

  void RestoreComparison(TZDRExpression& Expression, TZDRExprNode& Comparison) override {
    FromExpression(Expression).Operands.push_back(&FromNode(Comparison));
    ++Restored;
  }

  Integer Restored = 0;
};
