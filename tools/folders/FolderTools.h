// The folder chooser and the icon library as the data module reaches them:
// Tdm::FolderChooser, Tdm::IconLibrary and the "Icon Library" tool window.
#pragma once

class Tdm;

// Sets both on the data module and registers the tool window's maker; the
// program's start-up calls it.
void InstallFolderTools(Tdm& Dm);
// Clears what InstallFolderTools set when it is still ours.
void RemoveFolderTools(Tdm& Dm);
