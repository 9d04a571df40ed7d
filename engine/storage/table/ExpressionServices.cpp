/*
 * Holds the process-wide pointer to the registered expression services and gives the base class's
 * fallbacks: the two calls that build a condition from text raise 20174 until a derived class
 * overrides them, and binding does nothing.
 */
#include "engine/storage/table/ExpressionServices.h"

#include <atomic>
#include <stdexcept>

#include "engine/foundations/ZDRException.h"

namespace {
std::atomic<TZDRExpressionServices*> RegisteredServices{nullptr};

[[noreturn]] void RaiseNoParser() { throw EZDRException(20174, "Error - expression parsing is not available"); }
}  // namespace

TZDROwned<TZDRExpression> TZDRExpressionServices::BuildLocateCondition(TZDRCursor&, const WideString&,
                                                                       const TZDRVariantArray&, bool, bool) {
  RaiseNoParser();
}

TZDROwned<TZDRExpression> TZDRExpressionServices::ParseFilterCondition(TZDRCursor&, const WideString&, bool, bool) {
  RaiseNoParser();
}

void TZDRExpressionServices::BindToCursor(TZDRExpression&, TZDRCursor&) {}

TZDRExpressionServices& ExpressionServices() {
  TZDRExpressionServices* services = RegisteredServices.load();
  if (services == nullptr) throw std::logic_error("no expression services are registered");
  return *services;
}

// Replaces an earlier registration at once, but references already handed out by
// ExpressionServices still point to the old object.
void SetExpressionServices(TZDRExpressionServices* Services) noexcept { RegisteredServices.store(Services); }
