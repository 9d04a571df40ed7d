/*
 * Keeps callbacks in maps keyed by kind for item editors, linked editors and managers, plus a
 * single query about hidden vault passwords. A register call stores or replaces a callback; the
 * matching open or show call looks it up and runs it, or gives false when there is none. The list
 * of open editors comes from the screen's forms instead, so it needs no registration.
 */
#include "shell/ItemEditorWindows.h"

#include <map>

#include "platform/vcl/Forms.h"

namespace {

// Built on the first call, so a registration made during static initialisation finds the map
// ready.
std::map<Integer, TItemEditorOpener>& Openers() {
  static std::map<Integer, TItemEditorOpener> openers;
  return openers;
}

std::map<Integer, TLinkedEditorOpener>& LinkedOpeners() {
  static std::map<Integer, TLinkedEditorOpener> openers;
  return openers;
}

std::map<Integer, std::function<void()>>& Managers() {
  static std::map<Integer, std::function<void()>> managers;
  return managers;
}

}  // namespace

void RegisterManagerWindow(TManagerKind Kind, std::function<void()> Show) { Managers()[Kind] = std::move(Show); }

bool ShowRegisteredManager(TManagerKind Kind) {
  const auto it = Managers().find(Kind);
  // An empty std::function can be registered too; calling it would throw, so it counts as no
  // manager.
  if (it == Managers().end() || !it->second) return false;
  it->second();
  return true;
}

void RegisterItemEditor(TItemEditorKind Kind, TItemEditorOpener Opener) { Openers()[Kind] = std::move(Opener); }

void RegisterLinkedItemEditor(TLinkedEditorKind Kind, TLinkedEditorOpener Opener) {
  LinkedOpeners()[Kind] = std::move(Opener);
}

bool OpenRegisteredEditor(const TEditorRequest& Request) {
  const auto it = Openers().find(Request.Kind);
  return it != Openers().end() && it->second && it->second(Request);
}

bool OpenRegisteredLinkedEditor(TLinkedEditorKind Kind, const TPendingLink& Link) {
  const auto it = LinkedOpeners().find(Kind);
  if (it == LinkedOpeners().end() || !it->second) return false;
  // The opener returns nothing, so true means only that it ran.
  it->second(Link);
  return true;
}

namespace {
std::function<bool(bool&)>& VaultPasswordsQuery() {
  static std::function<bool(bool&)> query;
  return query;
}
}  // namespace

void RegisterVaultPasswordsHidden(std::function<bool(bool& Hidden)> Query) { VaultPasswordsQuery() = std::move(Query); }

// Without a query Hidden keeps the caller's value.
bool VaultPasswordsHidden(bool& Hidden) { return VaultPasswordsQuery() && VaultPasswordsQuery()(Hidden); }

std::vector<TItemEditorWindow*> OpenItemEditorWindows() {
  std::vector<TItemEditorWindow*> editors;
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (auto* editor = dynamic_cast<TItemEditorWindow*>(Screen->Forms(i))) editors.push_back(editor);
  return editors;
}
