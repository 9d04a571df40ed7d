/*
 * Passes each record through the one shared view as an in-memory RVF stream, appends it to a
 * temporary document, then formats that once and hands it to the preview before the local objects
 * go.
 */
#include "datamodule/PrintOnePerPage.h"

#include <exception>

#include "datamodule/PrintPreviewHost.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Streams.h"

void AddRecordsOnePerPage(TPrintPreviewHost& Preview, TCustomRichView& View, const std::vector<Integer>& Ids,
                          const std::function<bool(Integer Id)>& Show) {
  TRVStyle sheet;
  if (const TRVStyle* style = View.Style()) {
    sheet.TextStyles = style->TextStyles;
    sheet.ParaStyles = style->ParaStyles;
    sheet.ListStyles = style->ListStyles;
  }
  TRichView gathered(nullptr);
  gathered.SetStyle(&sheet);
  TRVDocument& document = gathered.Document();
  for (const Integer id : Ids) {
    if (!Show(id)) continue;
    // The insertion point and also the index of the record's first item: with 12 items gathered,
    // the next record's page break goes on item 12.
    const Integer before = document.RVData.ItemCount();
    try {
      TMemoryStream stream;
      View.SaveRVFToStream(stream, false);
      stream.SetPosition(0);
      InsertRVFFromStream(document, stream, before);
    } catch (const std::exception&) {
      continue;
    }
    if (before > 0 && document.RVData.ItemCount() > before) document.RVData.GetItem(before).PageBreakBefore = true;
  }
  gathered.Format();
  Preview.AddRichView(&gathered, false);
}
