/*
 * Turns key grabs on the X11 root window into calls of OnHotKey. Register translates a virtual-key
 * code to a key symbol and then to a key code, grabs it and records it in FKeys. The event filter
 * compares each key press with FKeys and queues the callback on the event loop. TImpl keeps the
 * connection and its symbol table between registrations; the filter goes in with the first
 * successful one and stays until destruction.
 */
#include "platform/desktop/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <vector>

namespace {

// The key symbol of a virtual-key code; 0 for a key this layer does not map.
xcb_keysym_t KeySymOf(Word Key) {
  // Letters must come as capitals and give the small letter's symbol: 'A' (0x41) becomes 'a'
  // (0x61). A small 'a' passed in would match the keypad range below and mean its digit 1.
  if (Key >= 'A' && Key <= 'Z') return 'a' + (Key - 'A');
  if (Key >= '0' && Key <= '9') return Key;
  // For example F5, 0x74, gives 0xFFBE + 4 = 0xFFC2.
  if (Key >= 0x70 && Key <= 0x7B) return 0xFFBE + (Key - 0x70);  // F1..F12
  if (Key >= 0x60 && Key <= 0x69) return 0xFFB0 + (Key - 0x60);  // the keypad's digits
  switch (Key) {
    case 0x08: return 0xFF08;  // Backspace
    case 0x09: return 0xFF09;  // Tab
    case 0x0D: return 0xFF0D;  // Enter
    case 0x1B: return 0xFF1B;  // Escape
    case 0x20: return 0x20;
    case 0x21: return 0xFF55;  // Page Up
    case 0x22: return 0xFF56;  // Page Down
    case 0x23: return 0xFF57;  // End
    case 0x24: return 0xFF50;  // Home
    case 0x25: return 0xFF51;
    case 0x26: return 0xFF52;
    case 0x27: return 0xFF53;
    case 0x28: return 0xFF54;
    case 0x2D: return 0xFF63;  // Insert
    case 0x2E: return 0xFFFF;  // Delete
    default: return 0;
  }
}

uint16_t XModifiers(Cardinal Modifiers) {
  uint16_t m = 0;
  if (Modifiers & hkShift) m |= XCB_MOD_MASK_SHIFT;
  if (Modifiers & hkCtrl) m |= XCB_MOD_MASK_CONTROL;
  if (Modifiers & hkAlt) m |= XCB_MOD_MASK_1;
  return m;
}

// The lock variants grabbed beside each combination: none, NumLock, CapsLock
// and both.
constexpr uint16_t LockVariants[] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

// Null without an application or on a Qt platform other than xcb. Supported, Register and
// Unregister test this before they send any X request.
xcb_connection_t* Connection() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The root of the first screen. Grabbing and releasing both use it, as a grab is only released on
// the window it was made on.
xcb_window_t RootWindow(xcb_connection_t* C) { return xcb_setup_roots_iterator(xcb_get_setup(C)).data->root; }

}  // namespace

struct TGlobalHotKeysAccess {
  static const std::map<Integer, TGlobalHotKeys::TKey>& Keys(const TGlobalHotKeys& K) { return K.FKeys; }
};

struct TGlobalHotKeys::TImpl : QAbstractNativeEventFilter {
  explicit TImpl(TGlobalHotKeys& Owner) : Owner(Owner) {}
  ~TImpl() override {
    if (Symbols != nullptr) xcb_key_symbols_free(Symbols);
  }
  bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
    if (EventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(Message);
    // The top bit marks events sent by another client; it is masked so that it does not hide the
    // event type.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Keeps only the modifiers a registration can name. A press of Ctrl with NumLock on is reduced
    // to Ctrl, so one entry in FKeys answers for all four grabbed variants.
    const uint16_t held = press->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    for (const auto& [id, key] : TGlobalHotKeysAccess::Keys(Owner)) {
      if (key.KeyCode != press->detail || XModifiers(key.Modifiers) != held) continue;
      // The action runs after the event, so that a menu it opens is not
      // shown from inside the event filter.
      const Integer which = id;
      // The queued call may outlive this object, so it holds its own share of Alive and reads that
      // before it touches Owner.
      QTimer::singleShot(0, qGuiApp, [this, which, alive = Alive] {
        if (*alive && Owner.OnHotKey) Owner.OnHotKey(which);
      });
      return true;
    }
    return false;
  }
  TGlobalHotKeys& Owner;
  xcb_connection_t* Connection = nullptr;
  xcb_key_symbols_t* Symbols = nullptr;
  bool Installed = false;
  // Set to false by the owner's destructor; callbacks still queued then do nothing.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

TGlobalHotKeys::TGlobalHotKeys() : FImpl(std::make_unique<TImpl>(*this)) {}

TGlobalHotKeys::~TGlobalHotKeys() {
  *FImpl->Alive = false;
  // The ids are copied first because Unregister erases from FKeys, which would invalidate an
  // iterator over it.
  std::vector<Integer> ids;
  for (const auto& [id, key] : FKeys) ids.push_back(id);
  for (Integer id : ids) Unregister(id);
  // The application object may be gone before this one, and then there is nothing to remove the
  // filter from.
  if (FImpl->Installed && qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(FImpl.get());
}

bool TGlobalHotKeys::Supported(WideString* Reason) {
  if (Connection() != nullptr) return true;
  if (Reason != nullptr)
    *Reason = qGuiApp == nullptr
                  ? WideString(u"Global hot keys need a running desktop session.")
                  : u"Global hot keys need an X11 desktop; this one is \"" +
                        QGuiApplication::platformName().toStdU16String() + u"\".";
  return false;
}

bool TGlobalHotKeys::Register(Integer Id, Cardinal Modifiers, Word VirtualKey) {
  // Comes before all checks, so when registration fails the Id is left holding nothing, not its
  // former key.
  Unregister(Id);
  xcb_connection_t* c = Connection();
  const xcb_keysym_t sym = KeySymOf(VirtualKey);
  if (c == nullptr || sym == 0) return false;
  // The symbol table belongs to one connection and is rebuilt only when that changes.
  if (FImpl->Connection != c) {
    if (FImpl->Symbols != nullptr) xcb_key_symbols_free(FImpl->Symbols);
    FImpl->Symbols = xcb_key_symbols_alloc(c);
    FImpl->Connection = c;
  }
  // The list is allocated by the library and freed here. Only its first key code is grabbed, even
  // if several keys give the symbol.
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(FImpl->Symbols, sym);
  if (codes == nullptr) return false;
  const xcb_keycode_t code = codes[0];
  std::free(codes);
  if (code == XCB_NO_SYMBOL) return false;
  const xcb_window_t root = RootWindow(c);
  const uint16_t mods = XModifiers(Modifiers);
  bool taken = false;
  std::vector<xcb_void_cookie_t> cookies;
  for (uint16_t lock : LockVariants)
    cookies.push_back(xcb_grab_key_checked(c, 1, root, mods | lock, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  // All four requests are sent before the first answer is awaited. The loop does not stop at an
  // error, so each cookie is checked and each error freed.
  for (xcb_void_cookie_t cookie : cookies)
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      taken = true;
      std::free(error);
    }
  if (taken) {
    // Another program holds the combination: none of the variants stays.
    for (uint16_t lock : LockVariants) xcb_ungrab_key(c, code, root, mods | lock);
    // Ungrab requests wait in the output buffer; the flush sends them now.
    xcb_flush(c);
    return false;
  }
  if (!FImpl->Installed) {
    qGuiApp->installNativeEventFilter(FImpl.get());
    FImpl->Installed = true;
  }
  FKeys[Id] = TKey{Modifiers, VirtualKey, code};
  return true;
}

// The entry is erased even when the connection is gone and no grab can be released.
bool TGlobalHotKeys::Unregister(Integer Id) {
  const auto it = FKeys.find(Id);
  if (it == FKeys.end()) return false;
  if (xcb_connection_t* c = Connection()) {
    const xcb_window_t root = RootWindow(c);
    for (uint16_t lock : LockVariants)
      xcb_ungrab_key(c, static_cast<xcb_keycode_t>(it->second.KeyCode), root, XModifiers(it->second.Modifiers) | lock);
    xcb_flush(c);
  }
  FKeys.erase(it);
  return true;
}
