// The recursive-descent reader behind TZDRExpression's parse operations; it
// reads Expression.Lexer from the current token (Expression.Token) on.
#pragma once

#include "engine/sql/ExprNode.h"

class TZDRExpression;

// A condition, or nothing; the nodes belong to Expression.
TZDRExprNodePtr ParseConditionTree(TZDRExpression& expression);
// A value expression, or nothing when none starts at the current token.
TZDRExprNodePtr ParseValueTree(TZDRExpression& expression);
