// The hit-test codes that the contact cards and the noteboard's blocks share:
// what a point meets on a framed item. Each of them adds codes of its own.
#pragma once

#include "platform/rtl/Types.h"

constexpr Integer htOutside = 0, htTopEdge = 3, htLeftEdge = 5, htRightEdge = 6, htBottomEdge = 8, htFooter = 10;
