/*
 * Holds the fixed tables behind a resource's sign-in and converts its settings between editor
 * values and stored bytes or text. The numbers in ResourceRightsGroups select bytes of the block
 * that RightsBlockFromStored and RightsBlockBytes carry, and ResourceFolderGroupOf returns
 * positions in ResourceFolderGroups, so each of these pairs must change together.
 * CheckResourceSignIn stands apart from them and only reports a message; acting on it is left to
 * the caller.
 */
#include "sections/records/ResourceSignIn.h"

// The position in this array is not the role's value: rrAdministrator is 1 but stands at index 0,
// and rrNoSignIn is 0 but stands at index 3. Find an entry by its Role field.
const std::array<TResourceRoleText, 4>& ResourceRoleTexts() {
  static const std::array<TResourceRoleText, 4> texts = {{
      {rrAdministrator, u"DB Administrator", u"Access to everything."},
      {rrManager, u"Manager", u"Restrict by Actions. Access selective folders and Calendar resources."},
      {rrRestricted, u"Restricted Sign In",
       u"Restrict by Actions. Access selective folders and only access own Calendar."},
      {rrNoSignIn, u"No Sign In", u"Is not a user."},
  }};
  return texts;
}

const std::vector<TResourceRightsGroup>& ResourceRightsGroups() {
  // The number of a right, not its place in the table, decides its byte in the stored block:
  // Import is 13 and lives in byte 16. Entries can be moved or recaptioned freely, but a changed
  // number makes existing blocks grant a different right. Each number occurs once, from 1 to 113,
  // with 91, 94, 95, 96, 98 and 100 not in use. Captions do repeat: Add Event Categories is 67
  // under Calendar and 70 under Planner.
  static const std::vector<TResourceRightsGroup> groups = {
      {u"Database", 37,
       {{13, u"Import"},
        {14, u"Export"},
        {15, u"Backup"},
        {16, u"Restore"},
        {17, u"Repair"},
        {18, u"Compact"},
        {113, u"Build Search Index"},
        {21, u"Search: Advanced SQL"},
        {111, u"Access Outlook for sync, import or export"},
        {112, u"Access Android device for sync, import or export"}}},
      {u"General", 45,
       {{19, u"Print"},
        {22, u"Search: Simple"},
        {23, u"Add Related Links"},
        {24, u"Delete Related Links"},
        {58, u"Add Flag Markers"},
        {59, u"Edit Flag Markers"},
        {60, u"Delete Flag Markers"}}},
      {u"Calendar", 10,
       {{1, u"Access Calendar"},
        {31, u"Add Events"},
        {32, u"Edit Events"},
        {33, u"Delete Events"},
        {87, u"Add Event Types"},
        {88, u"Edit Event Types"},
        {89, u"Delete Event Types"},
        {67, u"Add Event Categories"},
        {68, u"Edit Event Categories"},
        {69, u"Delete Event Categories"}}},
      {u"Contacts", 11,
       {{2, u"Access Contacts"},
        {92, u"Access Items in Contacts Root"},
        {34, u"Add Contacts"},
        {35, u"Edit Contacts"},
        {36, u"Delete Contacts"}}},
      {u"Finance", 42,
       {{103, u"Access Finance"},
        {110, u"Access Items in Finance Root"},
        {104, u"Add Transactions"},
        {105, u"Edit Transactions"},
        {106, u"Delete Transactions"},
        {107, u"Add Spreadsheets"},
        {108, u"Edit Spreadsheets"},
        {109, u"Delete Spreadsheets"}}},
      {u"Bookmarks", 22,
       {{7, u"Access Bookmarks"},
        {97, u"Access Items in Bookmarks Root"},
        {37, u"Add Bookmarks"},
        {38, u"Edit Bookmarks"},
        {39, u"Delete Bookmarks"}}},
      {u"Journal", 13, {{5, u"Access Journal"}, {43, u"Add Journal"}, {44, u"Edit Journal"}, {45, u"Delete Journal"}}},
      {u"Messages", 26,
       {{9, u"Access Messages"},
        {99, u"Access Items in Messages Root"},
        {84, u"Manage Mail Accounts"},
        {85, u"Manage Mail Rules"},
        {79, u"Open Mail"},
        {80, u"Receive Mail"},
        {81, u"Send Mail"},
        {82, u"Reply Mail"},
        {83, u"Forward Mail"},
        {86, u"Compose Mail"},
        {102, u"Delete Mail"}}},
      {u"Noteboard", 14,
       {{8, u"Access Noteboard"}, {49, u"Add Noteboard"}, {50, u"Edit Noteboard"}, {51, u"Delete Noteboard"}}},
      {u"Planner", 16,
       {{6, u"Access Planner"},
        {46, u"Add Planner"},
        {47, u"Edit Planner"},
        {48, u"Delete Planner"},
        {70, u"Add Event Categories"},
        {71, u"Edit Event Categories"},
        {72, u"Delete Event Categories"}}},
      {u"Resources", 40,
       {{12, u"Access Resources"},
        {90, u"Access Items in Resources Root"},
        {25, u"Add Resources"},
        {26, u"Edit Resources"},
        {27, u"Delete Resources"},
        {76, u"Add Resource Types"},
        {77, u"Edit Resource Types"},
        {78, u"Delete Resource Types"},
        {73, u"Add Resource Categories"},
        {74, u"Edit Resource Categories"},
        {75, u"Delete Resource Categories"}}},
      {u"Reports", 39,
       {{10, u"Access Reports"},
        {20, u"Run Reports"},
        {52, u"Add Reports"},
        {53, u"Edit Reports"},
        {54, u"Delete Reports"}}},
      {u"Documents", 15,
       {{4, u"Access Documents"}, {40, u"Add Documents"}, {41, u"Edit Documents"}, {42, u"Delete Documents"}}},
      {u"Tasks", 17,
       {{3, u"Access Tasks"},
        {93, u"Access Items in Tasks Root"},
        {28, u"Add Tasks"},
        {29, u"Edit Tasks"},
        {30, u"Delete Tasks"},
        {61, u"Add Task Types"},
        {62, u"Edit Task Types"},
        {63, u"Delete Task Types"},
        {64, u"Add Task Categories"},
        {65, u"Edit Task Categories"},
        {66, u"Delete Task Categories"}}},
      {u"Vault", 24,
       {{11, u"Access Vault"},
        {101, u"Access Items in Vault Root"},
        {55, u"Add Vault"},
        {56, u"Edit Vault"},
        {57, u"Delete Vault"}}},
  };
  return groups;
}

TResourceRightsBlock RightsBlockFromStored(const AnsiString& Bytes) {
  // The braces zero every byte, and a zero byte means not granted. A value of the wrong length
  // skips the copy and returns this block as it is.
  TResourceRightsBlock block{};
  if (Bytes.size() == ResourceRightsBlockSize)
    for (size_t i = 0; i < ResourceRightsBlockSize; ++i) block[i] = static_cast<Byte>(Bytes[i]);
  return block;
}

AnsiString RightsBlockBytes(const TResourceRightsBlock& Block) {
  AnsiString bytes(ResourceRightsBlockSize, '\0');
  // All 308 bytes are written, including the four before right 1, so a block that was read and
  // written back is unchanged and has the length RightsBlockFromStored requires.
  for (size_t i = 0; i < ResourceRightsBlockSize; ++i) bytes[i] = static_cast<char>(Block[i]);
  return bytes;
}

// The ids 5 and 300 give 05 00 00 00, 2C 01 00 00 and FF FF FF FF. An empty list still gives the
// four closing FF bytes.
AnsiString FolderSettingsBytes(const std::vector<Integer>& FolderIds) {
  AnsiString bytes;
  auto put = [&bytes](Integer Value) {
    // Shifting the unsigned form gives the same byte order on any machine, and -1 comes out as
    // four FF bytes.
    const auto bits = static_cast<Cardinal>(Value);
    for (Integer i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  };
  // Ids below 1 are dropped, so -1 cannot turn up among the ids and be taken for the end.
  for (Integer id : FolderIds)
    if (id >= 1) put(id);
  put(-1);
  return bytes;
}

WideString TimeBlockLinksText(const std::vector<WideString>& Keys) {
  WideString text;
  // The last key gets its line break too. A key must not contain a line break itself, as
  // TimeBlockLinksKeys would read it back as two, and an empty key is lost on the way back.
  for (const WideString& key : Keys) text += key + u"\r\n";
  return text;
}

std::vector<WideString> TimeBlockLinksKeys(const WideString& Text) {
  std::vector<WideString> keys;
  WideString line;
  for (char16_t c : Text) {
    // CR and LF each end a line. Between the two of a CR LF pair the line is empty, so the pair
    // adds one key and no blank one.
    if (c == u'\r' || c == u'\n') {
      if (!line.empty()) keys.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // Text that does not end in a line break still has its last key waiting here.
  if (!line.empty()) keys.push_back(line);
  return keys;
}

// ResourceFolderGroupOf returns an index into this array, so reordering the entries means
// renumbering its cases. The images are the ones the same sections have in ResourceRightsGroups.
const std::array<TResourceFolderGroup, 10>& ResourceFolderGroups() {
  static const std::array<TResourceFolderGroup, 10> groups = {{{u"Planner", 16},
                                                                {u"Documents", 15},
                                                                {u"Journals", 13},
                                                                {u"Tasks", 17},
                                                                {u"Vault", 24},
                                                                {u"Bookmarks", 22},
                                                                {u"Resources", 40},
                                                                {u"Noteboard", 14},
                                                                {u"Contacts", 11},
                                                                {u"Messages", 26}}};
  return groups;
}

Integer ResourceFolderGroupOf(Integer FolderType) {
  switch (FolderType) {
    case 501: return 0;
    case 201: return 1;
    case 101: return 2;
    case 301: return 3;
    case 1201: return 4;
    case 1101: return 5;
    case 1501: return 6;
    case 401: return 7;
    case 601: return 8;
    // Seven folder types share the Messages group, while the other groups have one each.
    case 1301:
    case 1310:
    case 1320:
    case 1330:
    case 1340:
    case 1350:
    case 1360: return 9;
    // Top types such as 600 or 1300 end here as well. Callers must test for -1 before using the
    // result as an index.
    default: return -1;
  }
}

// Each folder type is its top type plus 1. The order differs from ResourceFolderGroups, so an
// index from one table does not fit the other: Contacts is 0 here and 8 there.
// ResourceFolderGroupOf leads from a FolderType here to its group.
const std::array<TAssignFolderEntry, 10>& AssignFolderEntries() {
  static const std::array<TAssignFolderEntry, 10> entries = {{{u"Contacts", 600, 601},
                                                              {u"Journal", 100, 101},
                                                              {u"Bookmarks", 1100, 1101},
                                                              {u"Messages", 1300, 1301},
                                                              {u"Noteboard", 400, 401},
                                                              {u"Planner", 500, 501},
                                                              {u"Resources", 1500, 1501},
                                                              {u"Documents", 200, 201},
                                                              {u"Tasks", 300, 301},
                                                              {u"Vault", 1200, 1201}}};
  return entries;
}

TSignInCheck CheckResourceSignIn(Integer Role, const WideString& UserName, const WideString& Password,
                                 const WideString& DbMode) {
  TSignInCheck check;
  // The roles are named one by one so that both rrNoSignIn and -1, no button chosen, pass without
  // a name or password.
  const bool signsIn = Role == rrAdministrator || Role == rrManager || Role == rrRestricted;
  if (signsIn && (UserName.empty() || Password.empty())) {
    check.Message = u"This resource is a \"Sign In\" so it must have a complete username and password.";
    // With both boxes empty the user name takes the focus; it stays false when only the password
    // is missing.
    check.FocusUserName = UserName.empty();
    return check;
  }
  // Reached only with complete details or a role that does not sign in. Outside the signin mode a
  // manager or restricted user is refused even with a name and password, while an administrator
  // passes with an empty message.
  if (DbMode != u"signin") {
    if (Role == rrRestricted)
      check.Message =
          u"This resource cannot be a normal \"Sign In\" because you haven't got an assigned Administrator to sign in "
          u"as. Either make this resource as \"Not Sign In\" or make it as \"Administrator\".";
    else if (Role == rrManager)
      check.Message =
          u"This resource cannot be a \"Sign In\" Manager because you haven't got an assigned Administrator to sign in "
          u"as. Either make this resource as \"Not Sign In\" or make it as \"Administrator\".";
  }
  return check;
}
