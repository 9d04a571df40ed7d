// The texts of the folder properties dialog.
#include "datamodule/FolderProperties.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Strings.h"

// The switch is the whole mapping, and a code absent from it falls to the empty string. That
// includes some codes that FolderNameEditable accepts, such as 403, 503 and 1400, so an editable
// folder can still have no type text.
WideString FolderItemTypeText(Integer FolderType) {
  switch (FolderType) {
    case 100: return u"Top Journals Folder";
    case 101: return u"Journals Folder";
    case 102: return u"Journal Document";
    case 200: return u"Top Notes and Documents Folder";
    case 201: return u"Notes and Documents Folder";
    case 202: return u"Note Document";
    case 300: return u"Top Tasks Folder";
    case 301: return u"Tasks Folder";
    case 302: return u"Tasks Document";
    case 400: return u"Top Noteboard Folder";
    case 401: return u"Noteboard Folder";
    case 402: return u"Noteboard Document";
    case 500: return u"Top Planner Folder";
    case 501: return u"Planner Folder";
    case 502: return u"Planner Document";
    case 600: return u"Top Contacts Folder";
    case 601: return u"Contacts Folder";
    case 900: return u"Top Phrases Folder";
    case 901: return u"Phrases Folder";
    case 1100: return u"Top Bookmarks Folder";
    case 1101: return u"Bookmarks Folder";
    case 1200: return u"Top Passwords Folder";
    case 1201: return u"Passwords Folder";
    case 1500: return u"Top Resources Folder";
    case 1501: return u"Resources Folder";
    case 1700: return u"Top Finance Folder";
    case 1730: return u"General Finance Folder";
    case 1740: return u"SpreadSheet";
    case 1790: return u"Finances Folder";
    // The sales codes share one text, as do the purchases codes 1770 to 1776 and the banking codes
    // 1780 to 1786, so the text can't be mapped back to a single code.
    case 1760:
    case 1765:
    case 1766: return u"Finance Sales Folder";
    case 1770:
    case 1775:
    case 1776: return u"Finance Purchases Folder";
    case 1780:
    case 1785:
    case 1786: return u"Finance Banking Folder";
    case 1300: return u"Top Messages Folder";
    case 1301: return u"Messages Folder";
    case 1310: return u"Messages Inbox Folder";
    case 1320: return u"Messages Storage Folder";
    case 1330: return u"Messages Outbox Folder";
    case 1340: return u"Messages Sent Folder";
    case 1350: return u"Messages Deleted Folder";
    case 1360: return u"Messages Junk Folder";
    case 1370: return u"DSM Folder";
    case 1801: return u"IMAP Account";
    case 1810: return u"IMAP Inbox Folder";
    case 1820: return u"IMAP Drafts Folder";
    case 1840: return u"IMAP Sent Folder";
    case 1850: return u"IMAP Deleted Folder";
    case 1860: return u"IMAP Trash Folder";
    case 1870: return u"IMAP Folder";
    case 1880: return u"IMAP Message";
    case 1901: return u"Article Feed Account";
    case 1910: return u"Article Feed Message";
    // One text serves these codes although they belong to different sections: TopFolderTypeOf
    // files 5300 under 300 and 5910 under 400, for example.
    case 5100:
    case 5200:
    case 5300:
    case 5500:
    case 5600:
    case 5700:
    case 5800:
    case 5900:
    case 5910:
    case 5920:
    case 5930: return u"Deleted Items";
    default: return WideString();
  }
}

// A list of what is allowed, so a type code added elsewhere stays locked until it is entered here.
// In the finance groups only the middle code is open: 1765 may be renamed, 1760 and 1766 may not.
bool FolderNameEditable(Integer FolderType) {
  switch (FolderType) {
    case 101: case 102: case 201: case 202: case 301: case 302: case 401: case 402: case 403:
    case 501: case 502: case 503: case 601: case 602: case 1101: case 1102: case 1201: case 1202:
    case 1301: case 1400: case 1501: case 1502: case 1730: case 1740: case 1765: case 1775: case 1785:
      return true;
    default: return false;
  }
}

// The date formatter returns bytes, which are read as UTF-8 here so that characters beyond ASCII
// in the date text reach the dialog intact.
WideString FolderCreatedText(TDateTime Created) { return UTF8Decode(DateTimeToShortText(Created)); }
