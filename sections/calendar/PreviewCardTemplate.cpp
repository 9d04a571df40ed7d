/*
 * Fills HTML lines with field values. Fill passes each line to FillLine, which cuts out a
 * placeholder, gets its name from FieldNameOf, asks the resolver and puts the answer in place.
 * Escaping happens at that last step, unless the resolver marked its text as markup.
 */
#include "sections/calendar/PreviewCardTemplate.h"

namespace {

constexpr char16_t PlaceholderStart[] = u"|~Field=";

void AppendEscaped(WideString& Out, char16_t C) {
  switch (C) {
    case u'&': Out += u"&amp;"; break;
    case u'<': Out += u"&lt;"; break;
    case u'>': Out += u"&gt;"; break;
    case u'"': Out += u"&quot;"; break;
    case u'\'': Out += u"&#39;"; break;
    default: Out += C;
  }
}

}  // namespace

WideString HtmlEscapeAttribute(const WideString& Text) {
  WideString out;
  out.reserve(Text.size());
  for (char16_t c : Text) AppendEscaped(out, c);
  return out;
}

WideString HtmlEscapeCardText(const WideString& Text) {
  WideString out;
  out.reserve(Text.size());
  for (char16_t c : Text) {
    // Only the carriage return makes a break, so a CR LF pair gives one "<br>" followed by the
    // line feed.
    if (c == u'\r')
      out += u"<br>";
    else
      AppendEscaped(out, c);
  }
  return out;
}

WideString TPreviewCardTemplate::FieldNameOf(const WideString& Placeholder) {
  std::size_t at = Placeholder.find(u'=');
  if (at == WideString::npos) return WideString();
  ++at;
  while (at < Placeholder.size() && Placeholder[at] == u' ') ++at;
  if (at < Placeholder.size() && (Placeholder[at] == u'"' || Placeholder[at] == u'\'')) {
    // Either kind of quote ends the name, whichever opened it; with no second quote the name runs
    // to the end of the placeholder.
    const std::size_t end = Placeholder.find_first_of(u"\"'", at + 1);
    return Placeholder.substr(at + 1, end == WideString::npos ? WideString::npos : end - at - 1);
  }
  const std::size_t end = Placeholder.find(u'~', at);
  WideString name = Placeholder.substr(at, end == WideString::npos ? WideString::npos : end - at);
  // Without a "~" the name ends before the closing "|".
  if (end == WideString::npos && !name.empty() && name.back() == u'|') name.pop_back();
  return name;
}

WideString TPreviewCardTemplate::FillLine(const WideString& Line, const TPreviewCardResolver& Resolve) {
  WideString line = Line;
  std::size_t from = 0;
  while (from < line.size()) {
    const std::size_t start = line.find(PlaceholderStart, from);
    if (start == WideString::npos) break;
    // The search starts one past the opening "|", which would otherwise be found as its own end.
    const std::size_t close = line.find(u'|', start + 1);
    if (close == WideString::npos) break;
    const WideString placeholder = line.substr(start, close - start + 1);
    // Without a resolver the placeholder is replaced by empty text.
    const TPreviewCardValue value = Resolve ? Resolve(FieldNameOf(placeholder)) : TPreviewCardValue{};
    line.replace(start, placeholder.size(), value.Markup ? value.Text : HtmlEscapeCardText(value.Text));
    from = start + 1;
  }
  return line;
}

WideString TPreviewCardTemplate::Fill(const std::vector<WideString>& Lines, const TPreviewCardResolver& Resolve) {
  WideString out;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    // The line feed goes between lines only, so the last line has none after it.
    if (i > 0) out += u'\n';
    out += FillLine(Lines[i], Resolve);
  }
  return out;
}
