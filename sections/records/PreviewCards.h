// The preview cards of the record windows' details pane: HTML templates of
// the program's system folder whose "|~Field=Column~|" placeholders take the
// shown record's column values, escaped for HTML.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"

class TPlixDBTable;

// The column a placeholder names: after "=", leading blanks skipped; a
// quoted name runs to its closing quote, else the name runs to the first
// "~".
WideString PreviewPlaceholderName(const WideString& Placeholder);
// A value made safe for the card: &, <, > and the double quote as
// entities, each carriage return "<br>".
WideString EscapePreviewValue(const WideString& Value);
// One template line with its placeholders replaced by the escaped texts
// FieldText gives; the search goes on after each inserted value, so a value
// is never expanded itself. An opening without a closing "|" ends the work
// on the line.
WideString ExpandPreviewLine(const WideString& Line, const std::function<WideString(const WideString&)>& FieldText);
// The same with FieldHtml giving each placeholder's HTML ready for the card
// (made safe by the caller), for cards whose values carry markup of their own.
WideString ExpandPreviewLineHtml(const WideString& Line,
                                 const std::function<WideString(const WideString&)>& FieldHtml);
// The template's lines: UTF-8 or UTF-16 by its byte-order mark, else the
// system's ANSI code page. False when the file cannot be read.
bool ReadPreviewTemplate(const AnsiString& Path, std::vector<WideString>& Lines);
// The whole card: every line expanded, joined by line breaks.
WideString BuildPreviewCard(const std::vector<WideString>& Lines,
                            const std::function<WideString(const WideString&)>& FieldText);
// The whole card from placeholder HTML, as ExpandPreviewLineHtml gives it.
WideString BuildPreviewCardHtml(const std::vector<WideString>& Lines,
                                const std::function<WideString(const WideString&)>& FieldHtml);
// The page shown for a template that is not there.
WideString MissingPreviewTemplatePage(const WideString& FullPath);
// The template of a vault entry, relative to the system folder.
AnsiString VaultPreviewTemplate(Integer ItemType);
// The template of a resource kind, relative to the system folder; empty
// for kinds without a card.
AnsiString ResourcePreviewTemplate(Integer ItemType);

enum class TPreviewTexts { Bookmarks, Vault, Resources };
// The display text of a column of the table's current row for the
// section's card. Lookup gives the name of a row of ResourceTypes or
// ResourceCategories (empty when none).
WideString PreviewFieldText(TPreviewTexts Kind, TPlixDBTable& Table, const WideString& Column, bool HidePasswords,
                            const std::function<WideString(const char* Table, Integer Id)>& Lookup);
