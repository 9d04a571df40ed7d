// Publication dates of feed items as local TDateTime values. Internal to
// platform/feed.
#pragma once

#include "platform/rtl/Types.h"

namespace vxfeed {

// An RFC 822 date ("Sat, 07 Sep 2002 09:42:31 GMT", with or without the day
// name and the seconds, two- or four-digit year, named or numeric zone) or
// an ISO 8601 / W3C date ("2003-12-13T18:30:02Z", "2003-12-13T18:30:02.25+01:00",
// "2003-12-13T18:30", "2003-12-13"; without a zone the time is UTC), in
// local time. 0 when the text is neither.
TDateTime ParseFeedDate(const AnsiString& Text);

}  // namespace vxfeed
