// Conversions of calendar times between a named time zone, UTC and the
// process's local zone (the one Now() and GetLocalTime() use). Zone names are
// those of ICU's time-zone data ("Europe/Berlin", "America/New_York").
#pragma once

#include "platform/rtl/Types.h"

// Whether Zone names a zone of the time-zone data.
bool KnownTimeZone(const AnsiString& Zone);
// The local wall time of a UTC time; the value unchanged when it has no
// calendar time (before year 1 or beyond 9999).
TDateTime UTCToLocalTime(TDateTime UTC);
// The local wall time of a wall time in Zone; false, Local untouched, for an
// unknown zone. A wall time the zone skips or repeats takes the offset in
// force before the change.
bool ZoneTimeToLocalTime(const AnsiString& Zone, TDateTime Wall, TDateTime& Local);
