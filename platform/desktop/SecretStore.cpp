/*
 * Keeps secrets in the session's secret service through libsecret, unless SetSecretStore has put
 * another store in its place. SecretStore() picks between the two at each call, so a reference
 * fetched earlier doesn't follow a later change. In the desktop store every operation asks
 * Available() first, which probes the service once and remembers the answer. The libsecret calls
 * are synchronous, so the calling thread waits for the service. Errors are freed and reach the
 * caller only as false.
 */
#include "platform/desktop/SecretStore.h"

// GLib names a member "signals", which the window toolkit's headers define as
// a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <cstdlib>

namespace {

// Items are matched by this schema's name as well as by "key", so renaming either hides what was
// stored before. The entry with the null name ends the attribute list.
const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.vellumix.Secret",
                                      SECRET_SCHEMA_NONE,
                                      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

class TDesktopSecretStore : public TSecretStore {
public:
  bool Available() override {
    if (FChecked) return FAvailable;
    // Set before the probe, so a failure is remembered too: a service that starts later goes
    // unnoticed.
    FChecked = true;
    // Without a session bus there is no service to ask (and asking would try
    // to start a bus).
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == 0) return FAvailable = false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    FAvailable = service != nullptr && error == nullptr;
    if (error != nullptr) g_error_free(error);
    if (service != nullptr) g_object_unref(service);
    return FAvailable;
  }

  bool Store(const AnsiString& Key, const WideString& Secret) override {
    if (!Available()) return false;
    GError* error = nullptr;
    const AnsiString label = "Vellumix: " + Key;
    // The last nullptr ends the list of attribute names and values.
    const gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                   UTF8Encode(Secret).c_str(), nullptr, &error, "key", Key.c_str(),
                                                   nullptr);
    if (error != nullptr) g_error_free(error);
    return ok != FALSE;
  }

  bool Lookup(const AnsiString& Key, WideString& Secret) override {
    if (!Available()) return false;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "key", Key.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
    if (found == nullptr) return false;
    Secret = UTF8Decode(found);
    secret_password_free(found);
    return true;
  }

  bool Clear(const AnsiString& Key) override {
    if (!Available()) return false;
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "key", Key.c_str(), nullptr);
    // Judged by the error and not by the call's result, which is also false when nothing matched:
    // clearing an absent key succeeds.
    const bool ok = error == nullptr;
    if (error != nullptr) g_error_free(error);
    return ok;
  }

private:
  bool FChecked = false;
  bool FAvailable = false;
};

// Not owned: whoever sets it keeps it alive until it is replaced or reset.
TSecretStore* Replacement = nullptr;

}  // namespace

TSecretStore& SecretStore() {
  static TDesktopSecretStore desktop;
  return Replacement != nullptr ? *Replacement : desktop;
}

void SetSecretStore(TSecretStore* Store) { Replacement = Store; }
