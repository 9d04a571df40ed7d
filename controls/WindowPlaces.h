// Where a window of its own stands, kept as values of the settings store's
// open key: "Maximized", and "Top", "Left", "Width" and "Height" only while
// the window is neither maximised nor minimised. A window docked into
// another (no border) keeps nothing. A missing value leaves the window as it
// is.
#pragma once

class TCustomForm;
class TplixRegistry;

void LoadWindowPlace(TplixRegistry& Settings, TCustomForm& Form);
void SaveWindowPlace(TplixRegistry& Settings, const TCustomForm& Form);
