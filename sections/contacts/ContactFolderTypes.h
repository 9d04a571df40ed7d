// The folder and item types of the contacts section, as the folder tree and
// the links store them.
#pragma once

#include "platform/rtl/Types.h"

inline constexpr Integer ContactsTopType = 600;     // the section's top folder
inline constexpr Integer ContactsFolderType = 601;  // a folder of contacts
inline constexpr Integer ContactItemType = 2000;    // a contact, as a link's end
