/*
 * Manages lists of select items, each of which may own an expression. Add moves an item in, Assign
 * rebuilds the list as a deep copy of another, and SetContext points the expressions at the
 * session, function and parameters they run with. Those three are borrowed pointers and must
 * outlive their use by the expressions.
 */
#include "engine/sql/SelectList.h"

#include <typeinfo>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/Expression.h"

// Defaulted here and not in the header, because destroying or moving the unique_ptr needs the
// complete TZDRExpression, which the header only declares.
TZDRSelectListItem::TZDRSelectListItem() = default;
TZDRSelectListItem::~TZDRSelectListItem() = default;
TZDRSelectListItem::TZDRSelectListItem(TZDRSelectListItem&&) noexcept = default;
TZDRSelectListItem& TZDRSelectListItem::operator=(TZDRSelectListItem&&) noexcept = default;

TZDRFields::TZDRFields() = default;

TZDRFields::~TZDRFields() { Clear(); }

void TZDRFields::Add(TZDRSelectListItem&& item) { FItems.push_back(std::move(item)); }

void TZDRFields::Clear() {
  for (auto& item : FItems) {
    try {
      item.Expression.reset();
    } catch (...) {
      // A node that fails to free itself must not keep the others alive.
    }
    // The names are wiped before the vector lets go of their memory.
    WipeWideString(item.TableName, true);
    WipeWideString(item.FieldName, true);
    WipeWideString(item.Alias, true);
  }
  FItems.clear();
}

void TZDRFields::Assign(const TZDRFields* source) {
  if (source == nullptr) throw EZDRException(12196, SNilPointer);
  if (typeid(*this) != typeid(*source))
    throw EZDRException::CreateFmt(
        12197, "Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
        AnsiString(typeid(*this).name()), AnsiString(typeid(*source).name()));
  // Must come before Clear, which would otherwise empty the very list being copied.
  if (source == this) return;
  Clear();
  for (const auto& from : source->FItems) {
    TZDRSelectListItem item;
    item.TableName = from.TableName;
    item.AllFields = from.AllFields;
    item.FieldName = from.FieldName;
    item.IsExpression = from.IsExpression;
    item.Alias = from.Alias;
    if (from.Expression) {
      // The tree is copied, but the session and parameter list are the source's own until
      // SetContext replaces them.
      item.Expression = std::make_unique<TZDRExpression>(from.Expression->Session, from.Expression->Params);
      item.Expression->AssignFrom(*from.Expression, true);
    }
    FItems.push_back(std::move(item));
  }
}

// Reaches only the items present now; an item added later needs another call.
void TZDRFields::SetContext(TZDRStoredFunction* storedFunction, TZDRLocalSession* session, TZDRSQLParams* params) {
  for (auto& item : FItems) {
    if (!item.Expression) continue;
    item.Expression->StoredFunction = storedFunction;
    item.Expression->Session = session;
    item.Expression->Params = params;
  }
}
