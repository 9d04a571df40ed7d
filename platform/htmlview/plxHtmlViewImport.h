// The importer from the HTML viewer into rich text: walks the viewer's
// parsed document and builds the equivalent items (background, paragraphs
// with their styles, text runs with fonts and links, pictures, lines, tables
// with spans, lists), finding equal styles in the target's sheet or
// appending them.
#pragma once

#include <functional>
#include <memory>

#include "platform/htmlview/HTMLViewer.h"
#include "platform/richview/RVDocument.h"

class TCustomRichView;
class TGraphic;

// The picture of an image source; Width and Height come in as the HTML's
// (0: not given) and may be changed.
using THvImageRequiredEvent =
    std::function<void(const WideString& Source, std::unique_ptr<TGraphic>& Graphic, Integer& Width, Integer& Height)>;

// A colour without its top byte; "no colour" stays.
TRVColor PlainRGB(TRVColor Color);

// A copy of the invalid-picture image, Width by Height (20 by 20 when not
// given).
std::unique_ptr<TGraphic> RVInvalidPictureCopy(Integer Width, Integer Height);

class TplxImportHTMLViewer {
public:
  TplxImportHTMLViewer() = default;

  Integer BaseParaStyle = 0;
  // Without it every picture is a copy of the invalid-picture image; when it
  // gives no picture, the picture is left out.
  THvImageRequiredEvent OnImageRequired;

  // Clears the view and fills it with the viewer's document, styles found
  // in or appended to Style. The caller formats the view.
  void Import(THTMLViewer* Viewer, TCustomRichView* RichView, TRVStyle* Style);
  // The same into a document.
  void ImportDocument(const THvDocument& Source, TRVDocument& Target, TRVStyle& Style);
  // Appends the body's content to Target's items (the pack's HTML
  // importer); the background and margins only when asked.
  void AppendDocument(const THvDocument& Source, TRVDocument& Target, TRVStyle& Style, bool TakeBackground,
                      bool TakeMargins);
};
