// Several records printed one a page from the view that shows one of them
// (a card, a comments pane): each is shown in the view in turn and copied
// into one document, which goes to the print preview.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TCustomRichView;
class TPrintPreviewHost;

// Show puts the record of that id into View; false leaves the record out.
// The records are gathered on a copy of View's style sheet, so that merging
// their styles leaves the view's own alone; each after the first starts a
// page, and a record whose document cannot be copied is left out.
void AddRecordsOnePerPage(TPrintPreviewHost& Preview, TCustomRichView& View, const std::vector<Integer>& Ids,
                          const std::function<bool(Integer Id)>& Show);
