// The preview cards' templates: HTML lines with placeholders "|~Field=" +
// name + "~|", each replaced by a value of the shown item's row. Shared by
// the calendar's cards, the tasks window and the planner.
//
// Values are text and are escaped for HTML before they go in ("&", "<",
// ">" and both quotes; a carriage return becomes "<br>"): values come from
// imports and mail, and unescaped they would add markup to the card. A
// resolver that builds markup itself (the attachment links) says so, and
// escapes the texts it puts into that markup.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"

struct TPreviewCardValue {
  WideString Text;
  // Text is markup already and goes in as it is.
  bool Markup = false;
};

using TPreviewCardResolver = std::function<TPreviewCardValue(const WideString& FieldName)>;

class TPreviewCardTemplate {
public:
  // The field name of a placeholder (from "|~Field=" through the closing
  // "|"): the text after "=" (blanks skipped) up to the next "~"; a name
  // starting with a quote runs up to the next quote of either kind.
  static WideString FieldNameOf(const WideString& Placeholder);
  // One line with every placeholder replaced, from the left; a placeholder
  // without a closing "|" and the rest of the line after it stay as they are.
  static WideString FillLine(const WideString& Line, const TPreviewCardResolver& Resolve);
  // The lines filled and joined by line feeds.
  static WideString Fill(const std::vector<WideString>& Lines, const TPreviewCardResolver& Resolve);
};

// Text for HTML: "&", "<", ">", '"' and "'" as entities, then every
// carriage return as "<br>" (line feeds kept).
WideString HtmlEscapeCardText(const WideString& Text);
// Text for a double-quoted attribute (no "<br>").
WideString HtmlEscapeAttribute(const WideString& Text);
