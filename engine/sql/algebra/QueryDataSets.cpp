/*
 * Keeps one process-wide atomic pointer that a getter loads and a setter exchanges for the
 * previous one, owning nothing.
 */
#include "engine/sql/algebra/QueryDataSets.h"

#include <atomic>

namespace {

std::atomic<TZDRQueryDataSets*>& Current() noexcept {
  static std::atomic<TZDRQueryDataSets*> current{nullptr};
  return current;
}

}  // namespace

TZDRQueryDataSets* QueryDataSets() noexcept { return Current().load(); }

TZDRQueryDataSets* SetQueryDataSets(TZDRQueryDataSets* Maker) noexcept { return Current().exchange(Maker); }
