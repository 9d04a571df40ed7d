/*
 * Keeps one process-wide, unowned services pointer in an atomic, so registering and looking it up
 * need no lock; looking it up while null throws.
 */
#include "engine/sql/ExpressionServices.h"

#include <atomic>
#include <stdexcept>

namespace {
std::atomic<TZDRExpressionServices*> RegisteredServices{nullptr};
}

TZDRExpressionServices& ExpressionServices() {
  TZDRExpressionServices* services = RegisteredServices.load();
  if (services == nullptr) throw std::logic_error("no expression services are registered");
  return *services;
}

void SetExpressionServices(TZDRExpressionServices* Services) noexcept { RegisteredServices.store(Services); }
