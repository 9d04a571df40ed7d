// The messages window's junk commands: moving the selection to the Junk
// folder, the sender white and black lists (kept in "whitelist.txt" and
// "blacklist.txt" of the data folder, one address a line), and the folder
// check that asks DNS blocklists about the relays of each message's
// "Received" lines and selects the listed messages.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TAction;
class TMailsForm;
class TStrings;

// The zones the folder check asks: the lines of "dnsbl.txt" in the data
// folder (none for an empty file), else the five built-in zones.
std::vector<AnsiString> MailJunkZones(const AnsiString& DataFolder);

class TMailJunk {
public:
  explicit TMailJunk(TMailsForm& AForm);
  TMailJunk(const TMailJunk&) = delete;
  TMailJunk& operator=(const TMailJunk&) = delete;

  TAction* actMoveToJunk = nullptr;
  TAction* actAddToWhitelist = nullptr;
  TAction* actRemoveSenderFromWhitelist = nullptr;
  TAction* actAddToBlacklist = nullptr;
  TAction* actRemoveSenderFromBlacklist = nullptr;
  TAction* actCheckMessageIsJunk = nullptr;

  // The blocklist answer for the lines of one raw message (the first listed
  // relay's code), empty when none.
  WideString FindListedSenderAddress(const TStrings& Lines);
  // The blocklist answer for a dotted IPv4 address, empty when none.
  WideString QueryDnsBlocklists(const AnsiString& Address);

  void MoveToJunk();
  // Adds the selected senders to one list (taking them off the other).
  void AddSenders(bool Blacklist);
  void RemoveSenders(bool Blacklist);
  void CheckFolderForJunk();

private:
  void BuildActions();
  TMailsForm& Form;
};
