// One entry of the full-text results: what the results pane shows for a hit,
// read from the data module's open table of the hit's section.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/rtl/Types.h"

class Tdm;

// The image list an entry's icon comes from.
enum TFullTextIconList : Byte { filFolders, filSmall };

struct TFullTextEntry {
  Integer OwnerTable = 0;
  Integer RecordId = 0;
  AnsiString URL;
  Integer FlagId = 0;
  // As stored; the pane shows "Untitled" for an empty one.
  WideString Title;
  // The text of the entry as the pane shows it (the extract, cut and made
  // plain); empty without extracts.
  WideString Text;
  TFullTextIconList IconList = filFolders;
  Integer Icon = -1;
  // Bookmarks: the bookmark's own address, shown as a link line.
  WideString BookmarkURL;
};

// The sections a search may show: the section boxes as the window holds
// them, and whether extracts are shown.
struct TFullTextSections {
  // Indexed by TFullTextSection.
  std::array<bool, 11> Ticked{};
  bool ShowTextExtract = false;
  TFullTextSections() { Ticked.fill(true); }
};

// The sections in the order of the owner table codes.
enum TFullTextSection : Byte {
  ftsJournal,       // 102
  ftsDocuments,     // 202
  ftsTasks,         // 302
  ftsNoteboard,     // 403
  ftsPlanner,       // 503
  ftsContacts,      // 602
  ftsAppointments,  // 802
  ftsBookmarks,     // 1102
  ftsMessages,      // 1400
  ftsResources,     // 1502
  ftsFinance,       // 1750
};

// The section of an owner table code; nullopt for an unknown code.
std::optional<TFullTextSection> FullTextSectionOf(Integer OwnerTable);
// The right a user needs to see hits of the section (the section rights of
// the search window's boxes).
Integer FullTextSectionRight(TFullTextSection Section);

// The highlight part of a document's URL: "&q=" + the word for one word,
// "&q=regex:(" + the words joined by "|" + ")" for more; empty for none.
AnsiString DocumentHighlightPart(const std::vector<WideString>& Words);
// The image of a message in the small image list by its type, whether the
// user has read it and whether it was replied to.
Integer MessageImageIndex(Integer MailType, bool Read, bool RepliedTo);
// The text of an entry: with a body text the extract around the first word
// (as typed, case-sensitive), else Text; then an "<?xml" text made plain and
// a text over 200 characters cut to 200 and "...".
WideString EntryTextExtract(const WideString& Text, const WideString& BodyText, const std::vector<WideString>& Words);
// The plain text of a stored document or journal body: 10 bytes or fewer
// give none, a body starting with "<" is markup made plain, any other is
// read as the rich-text pack's own form, RTF or plain text. Empty when it
// cannot be read.
WideString StoredBodyExtractText(const AnsiString& Body);
// The text of a raw stored message for its extract: from the first blank
// line on (the headers left out), made plain; empty for 10 bytes or fewer.
WideString MessageExtractText(const AnsiString& RawMessage);

// The item URL of a record (the codes of the index and 202 documents);
// the URL template unchanged when the record is missing, empty for an
// unknown code.
AnsiString FullTextRecordURL(Tdm& Dm, Integer OwnerTable, Integer RecordId);

// The entry of a hit, or nullopt when it is not shown: its section box
// unticked, its right missing, its record not found, or a message of the
// deleted-items or junk folder. Words are the searched words (for the
// document URL and the extract).
std::optional<TFullTextEntry> MakeFullTextEntry(Tdm& Dm, Integer OwnerTable, Integer RecordId,
                                                const std::vector<WideString>& Words,
                                                const TFullTextSections& Sections);
