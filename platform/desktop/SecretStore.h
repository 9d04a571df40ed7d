// The desktop's store of secrets (the session's secret service): a
// password is kept there under a key of the program's, never in its own
// files. Tests put a store of their own in its place.
#pragma once

#include "platform/rtl/Strings.h"

class TSecretStore {
public:
  virtual ~TSecretStore() = default;
  // Whether secrets can be kept at all (a secret service runs).
  virtual bool Available() = 0;
  virtual bool Store(const AnsiString& Key, const WideString& Secret) = 0;
  // False when nothing is kept under the key.
  virtual bool Lookup(const AnsiString& Key, WideString& Secret) = 0;
  virtual bool Clear(const AnsiString& Key) = 0;
};

// The store in use: the one set, else the desktop's secret service.
TSecretStore& SecretStore();
// nullptr returns to the desktop's.
void SetSecretStore(TSecretStore* Store);
