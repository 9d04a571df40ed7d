// How the item editors come to be: each section registers the opener of its
// editor once at the program's start, and the data module's commands reach
// them through TShellCommandWindows. The open editors are the forms of the
// screen that are item editor windows.
#pragma once

#include <functional>
#include <vector>

#include "datamodule/SectionWindows.h"

// True when a window opened for the request.
using TItemEditorOpener = std::function<bool(const TEditorRequest& Request)>;
using TLinkedEditorOpener = std::function<void(const TPendingLink& Link)>;

// A later call for the same kind replaces the earlier opener.
void RegisterItemEditor(TItemEditorKind Kind, TItemEditorOpener Opener);
void RegisterLinkedItemEditor(TLinkedEditorKind Kind, TLinkedEditorOpener Opener);
// False when no opener is registered for the kind or it opened nothing.
bool OpenRegisteredEditor(const TEditorRequest& Request);
bool OpenRegisteredLinkedEditor(TLinkedEditorKind Kind, const TPendingLink& Link);
// The modal managers (flag markers, ...) as their sections register them.
void RegisterManagerWindow(TManagerKind Kind, std::function<void()> Show);
// False when no manager is registered for the kind.
bool ShowRegisteredManager(TManagerKind Kind);
// The vault window's "Show Passwords as Stars", as its section registers it;
// false while no vault window exists.
void RegisterVaultPasswordsHidden(std::function<bool(bool& Hidden)> Query);
bool VaultPasswordsHidden(bool& Hidden);
// The open item editors in the screen's form order.
std::vector<TItemEditorWindow*> OpenItemEditorWindows();
