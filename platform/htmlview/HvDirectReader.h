// The viewer's direct reader: reads an HTML text straight into the viewer's
// tree, giving what the window layer's HTML reader and the walk over its
// document give, for the pages it knows. It knows a set of elements, their
// attributes, character references and nestings; on anything else it gives
// up and the viewer takes the old way, so a page never reads worse than
// before.
#pragma once

#include <functional>

#include "platform/htmlview/HTMLViewer.h"

// Reads Html (already through the viewer's preparation: form controls and
// extra colour names replaced, pictures with an alternative text marked)
// into Out with the viewer's defaults; ImageRead finishes each picture as the
// walk does (its alternative text from the mark). False when the page holds
// something the reader does not know; Out is then cleared.
// A colour as the window layer's reader reads a colour attribute; false for
// one it would not take.
bool HvParseHtmlColor(const WideString& Text, TRVColor& Color);
// The colour the window layer's reader gives links.
TRVColor HvLinkColor();

// The font the window layer's reader measures lengths in ex and em in where
// the page sets none (the application's): its x-height (1ex) and its height
// (1em), in pixels. None (zeros): such lengths are left to that reader.
struct THvFontMetrics {
  Integer XHeight = 0, Height = 0;
};
bool HvReadDirect(const WideString& Html, const THTMLViewer& Viewer, const std::function<void(THvImage&)>& ImageRead,
                  THvDocument& Out, const THvFontMetrics& Metrics = {});
