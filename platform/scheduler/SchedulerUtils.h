// The scheduler's small routines: the rounding of date-times, the duration
// texts of lead times and event lengths, and the packing of bands into lanes.
//
// Duration texts use the unit words "minute(s)", "hour(s)", "day(s)" and
// "week(s)" and the decimal separator of FormatSettings.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "platform/rtl/Types.h"

// The date-time to the nearest whole minute.
TDateTime RoundTime(TDateTime Value);

// Minutes as text: a whole number of weeks in weeks; from a day up, a
// multiple of 72 minutes in days (up to two decimals); otherwise under an
// hour or not a multiple of 6 minutes in minutes; otherwise in hours (up to
// one decimal). One unit takes the singular: "1 minute", "1.5 hours".
WideString DurationToText(Integer Minutes);
// A text as minutes: a leading number (the decimal separator read as a
// point), then optionally a unit word, singular or plural or its first
// letter, in any case; a bare number and any other word count as minutes.
// The rounded absolute value; false when the text does not begin with a
// number.
bool TextToDuration(const WideString& Text, Integer& Minutes);

// The 30 lead times of the reminder and duration lists, "0 minutes" to
// "16 weeks"; each entry's caption is DurationToText of its minutes.
inline constexpr std::array<Integer, 30> LeadTimeMinutes = {
    0,   5,   10,  15,  20,  30,   60,   120,  180,  240,   300,   360,   420,   480,   540,
    600, 660, 720, 1080, 1440, 2880, 4320, 5760, 10080, 20160, 30240, 40320, 80640, 120960, 161280};
// The index of the lead time nearest to Minutes; the first of two as near.
Integer NearestLeadTimeIndex(Integer Minutes);

// Lanes for bands over whole days, each band [first day, day after the last)
// taken in the order given: a band goes into the lowest lane none of whose
// bands shares a day with it. A band of no days is taken as one day long.
std::vector<Integer> PackBandLanes(const std::vector<std::pair<Integer, Integer>>& Bands);
