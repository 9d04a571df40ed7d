// The protected-value key: the 16-character text under which the values of
// every database's dbBoss table, the user passwords of Resources and the
// remembered sign-in details are enciphered (also their initialisation
// vector). It is a build configuration value (VX_PROTECTED_VALUE_KEY), the
// same for every database the program opens: a database written under
// another key cannot be read. Never write it into a log, a message or a file.
#pragma once

#include "platform/rtl/Types.h"

// The configured 16 characters.
const AnsiString& ProtectedValueKey();

// The default administrator login, a build configuration value
// (VX_DEFAULT_LOGIN): five lower-case letters used as user name and as
// password while a database has no administrator login of its own.
const WideString& DefaultAdministratorLogin();
