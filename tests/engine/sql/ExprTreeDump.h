// A compact text of an expression tree for the tests: operators with their
// children in parentheses, fields by name, constants by value.
#pragma once

#include <string>

#include "engine/sql/ExprNode.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "platform/rtl/Strings.h"

// Writes a tree as one line of text by recursion, so that tests can compare whole trees as
// strings; a missing child becomes "~". Fields and constants are leaves, recognised by their class
// before the operator code is looked at. Settings that are neither an operator nor a child do not
// show, so equal dumps do not prove equal nodes.
inline std::string DumpTree(const TZDRExprNode* node) {
  if (node == nullptr) return "~";
  if (const auto* f = dynamic_cast<const TZDRExprNodeField*>(node))
    return (f->TableName.empty() ? "" : WideToAnsi(f->TableName) + ".") + WideToAnsi(f->FieldName);
  if (const auto* c = dynamic_cast<const TZDRExprNodeConst*>(node)) {
    std::string text = c->IsParam ? "?" : "";
    if (c->Value.IsNull()) return text + "null";
    const std::string value = WideToAnsi(c->Value.GetAsWideString());
    return text + (c->Value.IsStringType() ? "'" + value + "'" : value);
  }
  std::string name;
  switch (node->OperatorCode) {
    case ocInList: name = "IN"; break;
    case ocNotInList: name = "NOTIN"; break;
    case ocBetween: name = "BETWEEN"; break;
    case ocNotBetween: name = "NOTBETWEEN"; break;
    case ocIsNull: name = "ISNULL"; break;
    case ocIsNotNull: name = "NOTNULL"; break;
    case ocIsNullFunction: name = "ISNULLF"; break;
    case ocNot: name = "NOT"; break;
    case ocLike: name = "LIKE"; break;
    case ocNotLike: name = "NOTLIKE"; break;
    default: {
      const AnsiString known = GetOperatorName(node->OperatorCode);
      // An operator without a known name prints its code, so two such operators still give
      // different dumps.
      name = known == "unknown" ? "#" + std::to_string(node->OperatorCode) : known;
    }
  }
  std::string text = name + "(";
  for (size_t i = 0; i < node->Children.size(); ++i) {
    if (i > 0) text += ",";
    text += DumpTree(node->Children[i].get());
  }
  return text + ")";
}
