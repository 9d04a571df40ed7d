// The stored form of a resource's sign-in: the roles, the rights block of
// 308 bytes with its table of rights, the accessible folders as a run of
// 32-bit values, the accessible calendars as lines of keys, and the checks a
// save makes. No window: the resource editor and its tests share it.
#pragma once

#include <array>
#include <vector>

#include "platform/rtl/Types.h"

// The roles as Resources.Status stores them.
enum TResourceRole : Integer { rrNoSignIn = 0, rrAdministrator = 1, rrManager = 2, rrRestricted = 3 };

struct TResourceRoleText {
  TResourceRole Role;
  const char16_t* Button;
  const char16_t* Label;
};
// In the order the buttons stand: administrator, manager, restricted, none.
const std::array<TResourceRoleText, 4>& ResourceRoleTexts();

struct TResourceRight {
  Integer Number;
  const char16_t* Caption;
};
struct TResourceRightsGroup {
  const char16_t* Caption;
  Integer Image;  // in the folder images
  std::vector<TResourceRight> Rights;
};
// The 15 groups and their 107 rights, in the order the rights tree shows.
const std::vector<TResourceRightsGroup>& ResourceRightsGroups();

constexpr size_t ResourceRightsBlockSize = 308;
using TResourceRightsBlock = std::array<Byte, ResourceRightsBlockSize>;
// The stored block when it is exactly 308 bytes, else one granting nothing.
TResourceRightsBlock RightsBlockFromStored(const AnsiString& Bytes);
AnsiString RightsBlockBytes(const TResourceRightsBlock& Block);
// Right n (1 to 304) lives in byte n + 3.
inline bool RightGranted(const TResourceRightsBlock& Block, Integer Number) {
  return Number >= 1 && Number <= 304 && Block[static_cast<size_t>(Number) + 3] != 0;
}
inline void SetRightGranted(TResourceRightsBlock& Block, Integer Number, bool Granted) {
  if (Number >= 1 && Number <= 304) Block[static_cast<size_t>(Number) + 3] = Granted ? 1 : 0;
}

// The folder ids (1 or more) in order, each as 4 little-endian bytes, then -1.
AnsiString FolderSettingsBytes(const std::vector<Integer>& FolderIds);

// The keys, each followed by CR LF; empty for none.
WideString TimeBlockLinksText(const std::vector<WideString>& Keys);
// The lines of a stored text, CR LF or LF separated, empty lines dropped.
std::vector<WideString> TimeBlockLinksKeys(const WideString& Text);

// The section groups of the accessible-folders list.
struct TResourceFolderGroup {
  const char16_t* Caption;
  Integer Image;
};
// The group of a folder type (0 to 9), -1 when it belongs to none.
Integer ResourceFolderGroupOf(Integer FolderType);
const std::array<TResourceFolderGroup, 10>& ResourceFolderGroups();

// The entries of "Assign Folder": caption, the section's top folder type and
// its folder type.
struct TAssignFolderEntry {
  const char16_t* Caption;
  Integer TopType;
  Integer FolderType;
};
const std::array<TAssignFolderEntry, 10>& AssignFolderEntries();

// What a save by an administrator checks: the message to show (empty when
// the record may be saved) and, for an incomplete sign-in, whether the user
// name box takes the focus (else the password box).
struct TSignInCheck {
  WideString Message;
  bool FocusUserName = false;
};
// Role -1 stands for none of the four buttons. DbMode is the protected
// value "dbmode".
TSignInCheck CheckResourceSignIn(Integer Role, const WideString& UserName, const WideString& Password,
                                 const WideString& DbMode);
