// System-wide hot keys: a key combination that reaches the program whatever
// window has the keyboard. On X11 each one is a key grab on the root window
// (with the NumLock and CapsLock variants, so that those locks do not hide
// it); a combination another program holds cannot be registered. On other
// platforms (the offscreen one of the tests included) nothing registers and
// Supported() says why.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

// Modifier bits of a registration (as the shortcut values' high bits say).
enum : Cardinal { hkShift = 1, hkCtrl = 2, hkAlt = 4 };

class TGlobalHotKeys {
public:
  TGlobalHotKeys();
  ~TGlobalHotKeys();
  TGlobalHotKeys(const TGlobalHotKeys&) = delete;
  TGlobalHotKeys& operator=(const TGlobalHotKeys&) = delete;

  // Whether this platform can hold global hot keys; Reason says why not.
  static bool Supported(WideString* Reason = nullptr);
  // Grabs the key (a virtual-key code, 'A'..'Z', '0'..'9', VK_F1..VK_F12, ...)
  // with the modifiers under Id; false when it cannot be had (taken by
  // another program, an unknown key, no support). An Id held already is
  // released first.
  bool Register(Integer Id, Cardinal Modifiers, Word VirtualKey);
  // Releases Id; false when it was not held.
  bool Unregister(Integer Id);
  bool Registered(Integer Id) const { return FKeys.count(Id) != 0; }
  // A press of a held combination, on the main thread.
  std::function<void(Integer Id)> OnHotKey;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  struct TKey {
    Cardinal Modifiers = 0;
    Word VirtualKey = 0;
    Cardinal KeyCode = 0;
  };
  std::map<Integer, TKey> FKeys;
  friend struct TGlobalHotKeysAccess;
};
