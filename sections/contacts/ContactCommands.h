// The rules of the contact commands that need no window: the Dial, Mail and
// Launch URL drop-downs of a contact, the question and the next current row
// of a deletion, and the items of the flag-marker menu.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

// One drop-down item: the entry's label as the caption, its value as the hint.
struct TContactLinkItem {
  WideString Caption;
  WideString Hint;
  bool operator==(const TContactLinkItem&) const = default;
};

// The three drop-downs of one contact, from its list columns (label, TAB,
// value per line). An entry gets an item when label and value are both not
// empty and the line is at least 2 (Dial), 4 (Mail) or 5 (Launch URL)
// characters long.
struct TContactLinkMenus {
  std::vector<TContactLinkItem> Dial;
  std::vector<TContactLinkItem> Mail;
  std::vector<TContactLinkItem> Urls;

  static TContactLinkMenus FromLists(const WideString& Telephones, const WideString& Emails, const WideString& Urls);
  static std::vector<TContactLinkItem> Items(const WideString& ListText, size_t MinimumLength);
  // The link a Mail item opens.
  static WideString MailTarget(const WideString& Address) { return u"mailto:" + Address; }
};

// One row of the list as a deletion sees it, in list order.
struct TContactDeleteRow {
  Integer Id = 0;
  bool Selected = false;
};

// What deleting the selected rows does: the question, the ids in list order
// (rows without a stored id are passed over) and the contact that is current
// afterwards: the first unselected row after the first selected one, else
// the last unselected row; -1 when there is none or it has no stored id.
struct TContactDeletePlan {
  WideString Question;
  std::vector<Integer> Ids;
  Integer NextCurrentId = -1;

  static TContactDeletePlan Make(const std::vector<TContactDeleteRow>& Rows);
  static WideString QuestionFor(Integer Count);
};

// One stored flag marker, as "SELECT * FROM FlagMarkers ORDER BY Position;"
// gives them.
struct TFlagMarkerEntry {
  Integer Id = 0;
  WideString Name;
  bool OnHomePage = false;
};

// The flag-marker menu of the list's "Flag" drop-down, rebuilt at every
// opening.
struct TContactFlagMenu {
  enum TKind { fmkMarkersCommand, fmkSeparator, fmkClear, fmkCreate, fmkMarker, fmkCancel };
  struct TItem {
    TKind Kind = fmkSeparator;
    WideString Caption;
    Integer Tag = 0;
    Integer ImageIndex = -1;
    bool Default = false;
  };
  static constexpr Integer CreateEditWidth = 150;
  static constexpr Integer CreateImageIndex = 446;
  static constexpr const char16_t* CreateEditCaption = u"Create a New Flag Marker:";
  static constexpr const char16_t* CreateHint =
      u"Enter the text you want to call the new flag marker, then press Enter";

  // CanCreate: the user holds the right to add flag markers. ButtonTag: the
  // marker the "Flag" button applies, shown as the default item.
  static std::vector<TItem> Items(const std::vector<TFlagMarkerEntry>& Markers, bool CanCreate, Integer ButtonTag,
                                  const std::function<Integer(Integer)>& ImageOf);
};
