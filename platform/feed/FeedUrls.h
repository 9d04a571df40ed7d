// Relative references of feed documents resolved against their base (the
// algorithm of RFC 3986, section 5.2). Internal to platform/feed.
#pragma once

#include "platform/rtl/Types.h"

namespace vxfeed {

// True when the reference starts with a scheme ("http:", "mailto:").
bool HasScheme(const AnsiString& Reference);

// Reference resolved against Base. A reference with a scheme, or any
// reference when Base has none, comes back unchanged; an empty reference
// stays empty (a missing link is no link to the base).
AnsiString ResolveUrl(const AnsiString& Base, const AnsiString& Reference);

}  // namespace vxfeed
