// The settings dialog as the settings command sees it: its controls by
// name, each holding a number or a text (and a hint), its filling flag, its
// page and its modal run. The shell's dialog builds its pages from the
// binding table (SettingBindings.h); tests work it through its controls.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

struct TSettingBinding;

class TSettingControl {
public:
  virtual ~TSettingControl() = default;
  // Check boxes 1 or 0; groups the value of the chosen choice (-1 and no
  // choice for a value none stands for); numbers, colours, key
  // combinations and action tags as they are.
  virtual Integer Value() const = 0;
  virtual void SetValue(Integer Value) = 0;
  // Edits, font names, times ("hh:nn"), search engine and sound names.
  virtual WideString Text() const = 0;
  virtual void SetText(const WideString& Text) = 0;
  // The search engine's address, the sound's full path.
  virtual WideString Hint() const { return WideString(); }
  virtual void SetHint(const WideString& Hint) { (void)Hint; }
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool Enabled) = 0;
};

class TSettingsDialog {
public:
  virtual ~TSettingsDialog() = default;
  // The control of a binding's name; nullptr when the dialog has none.
  virtual TSettingControl* Control(const char* Name) = 0;
  // Set while the command fills the controls: live changes do nothing.
  virtual bool Filling() const = 0;
  virtual void SetFilling(bool Value) = 0;
  // The notebook page shown.
  virtual Integer ActivePage() const = 0;
  virtual void ShowPage(Integer Page) = 0;
  // Each action menu and key field enabled by its "Active" box, each menu
  // captioned by its action.
  virtual void UpdateHotKeyControls() = 0;
  // Modal; true after "&OK".
  virtual bool Execute() = 0;
  // Called by a control of a live binding when it changes, unless filling.
  std::function<void(const TSettingBinding& Binding)> OnLiveChange;
};
