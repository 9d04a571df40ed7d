// The pages of the home window written as HTML: the side page (picture and
// quote of the day), the start page (first steps and the recent databases),
// the introduction shown while no database is open, the hints of their
// links, and the random pick of a side picture from a folder.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"

struct THomeSidePageOptions {
  bool ShowImage = true;
  // 0 the picture above the quote, 1 below it.
  Integer ImageAlign = 0;
  bool ShowQuote = true;
  // The picture's source text.
  WideString Picture;
  // The quote in its HTML form (quoted phrase, two breaks, bold author).
  WideString QuoteHtml;
};

WideString HomeSidePageHtml(const THomeSidePageOptions& Options);
// The recent databases' full paths in list order.
WideString HomeStartPageHtml(const std::vector<WideString>& RecentDatabases);
WideString HomeIntroPageHtml();

// The hint of a link (before the short and long parts' "|"), added to the
// hint so far.
WideString HomeLinkHint(const WideString& Link, const WideString& Hint);

// The colour name "GenHeaders" of the pages as the colour Html (#rrggbb).
WideString ResolveHomeColorNames(const WideString& Html, const WideString& GenHeadersHtml);

// The path when it names a file; else, for a folder, one of its files with
// the extension ".png", ".bmp", ".jpg" or ".jpeg" (as written) picked by
// Random(count), which returns 0 .. count - 1; else empty.
WideString PickImageFile(const WideString& Path, const std::function<Integer(Integer Count)>& Random);
WideString PickImageFile(const WideString& Path);

// The introduction's texts of the implementer.
struct THomeIntroTexts {
  const char16_t* Slogan;
  const char* SupportMail;
  const char* CommunityPage;
};
const THomeIntroTexts& HomeIntroTexts();
