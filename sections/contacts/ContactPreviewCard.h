// The contact's preview card without a window: what each placeholder of the
// card's template stands for on a row of Contacts, the HTML rows of the
// labelled lists, the due texts, and the whole card filled from the
// template's lines.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "sections/calendar/PreviewCardTemplate.h"

class TPlixDBTable;

enum class TContactCardList { TelephoneNumbers, URLs, EmailAddresses, ExtraFields };

// A text for the card: HTML-escaped ("&", "<", ">", quotes; a carriage
// return "<br>"), and "|" as "&#124;", so that no value is ever read as a
// placeholder of the template itself.
WideString ContactCardText(const WideString& Text);

// One table row per line "label TAB value" of a list (Part of the record's
// labelled lists); a line without TAB or with an empty side gives none. The
// label and the value are escaped; the row's own markup is fixed.
// ExtraFields without any row gives one blank row.
WideString ContactCardListRows(const WideString& List, TContactCardList Kind);

// "Due today.", "Due tomorrow.", ... for the date's day in Today's year (a
// 29 February on 1 March of a common year), counted from Today's whole day.
// Empty for a date not above 1.
WideString ContactCardDueText(TDateTime Date, TDateTime Today);

// The replacements on the current row of a table over Contacts. The ten
// computed names are compared exactly and come first; any other name is a
// column; anything else "Unknown Field:" and the name.
class TContactPreviewFields {
public:
  TContactPreviewFields(TPlixDBTable& Row, TDateTime Today) : FRow(Row), FToday(Today) {}

  // The replacement as the card's source would hold it: texts as they are,
  // the four lists as their table rows.
  WideString Text(const WideString& Name) const;
  // The same made ready for the template: the lists' rows as markup, every
  // other text escaped with ContactCardText.
  TPreviewCardValue CardValue(const WideString& Name) const;

private:
  TDateTime Date(const char* Column) const;
  TPlixDBTable& FRow;
  TDateTime FToday;
};

// The card: every line's placeholders replaced from Fields, lines joined.
WideString FillContactPreviewCard(const std::vector<WideString>& Lines, const TContactPreviewFields& Fields);

// The source of a picture placeholder of the card.
inline constexpr const char16_t* ContactCardImageMark = u"|~img=ContactImage~|";
