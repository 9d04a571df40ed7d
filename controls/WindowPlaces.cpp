/*
 * Applies and records a form's state and bounds through the settings key the caller has already
 * opened.
 */
#include "controls/WindowPlaces.h"

#include "controls/plixRegistry.h"
#include "platform/vcl/Forms.h"

void LoadWindowPlace(TplixRegistry& Settings, TCustomForm& Form) {
  if (Form.BorderStyle() == bsNone) return;
  if (Settings.ValueExists("Maximized") && Settings.ReadBool("Maximized")) Form.SetWindowState(wsMaximized);
  // Bounds go to a normal window only, so a form maximised just above returns here.
  if (Form.WindowState() != wsNormal) return;
  Integer top = Form.Top(), left = Form.Left(), width = Form.Width(), height = Form.Height();
  if (Settings.ValueExists("Top")) top = Settings.ReadInteger("Top");
  if (Settings.ValueExists("Left")) left = Settings.ReadInteger("Left");
  if (Settings.ValueExists("Width")) width = Settings.ReadInteger("Width");
  if (Settings.ValueExists("Height")) height = Settings.ReadInteger("Height");
  Form.SetBounds(left, top, width, height);
}

void SaveWindowPlace(TplixRegistry& Settings, const TCustomForm& Form) {
  if (Form.BorderStyle() == bsNone) return;
  // Written before the state test, so that false replaces an older true. For a maximised window
  // the bounds saved earlier stay in the key.
  Settings.WriteBool("Maximized", Form.WindowState() == wsMaximized);
  if (Form.WindowState() != wsNormal) return;
  Settings.WriteInteger("Top", Form.Top());
  Settings.WriteInteger("Left", Form.Left());
  Settings.WriteInteger("Width", Form.Width());
  Settings.WriteInteger("Height", Form.Height());
}
