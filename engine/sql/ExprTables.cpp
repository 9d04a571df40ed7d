/*
 * Holds the registered table service in an atomic pointer, so that threads can look it up while
 * another one registers or unregisters it.
 */
#include "engine/sql/ExprTables.h"

#include <atomic>

#include "engine/foundations/ZDRException.h"

namespace {

std::atomic<TZDRExprTables*> GTables{nullptr};

}  // namespace

TZDRExprTables& ExprTables() {
  TZDRExprTables* tables = GTables.load();
  if (tables == nullptr) throw EZDRException(ZDRErrorNoExprTables, "Error - table access for expressions is not available");
  return *tables;
}

void SetExprTables(TZDRExprTables* Tables) noexcept { GTables.store(Tables); }
