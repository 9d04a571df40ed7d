/*
 * Parses HTML in a temporary viewer and appends the resulting tree to the bound rich-text view.
 * Both public loaders end in one private routine, which sets the viewer's defaults before parsing
 * and then runs the tree importer over the viewer's document. Picture requests pass through source
 * resolution on their way to the component's event. The colour-name resolver is shared by the
 * whole program and is read afresh on each load.
 */
#include "platform/htmlview/RvHtmlImporter.h"

#include <utility>

#include "platform/htmlview/HTMLViewer.h"
#include "platform/htmlview/plxHtmlViewImport.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Graphics.h"

namespace rvhtmlimporter {
TRvHtmlColorNameResolver& Resolver() {
  static TRvHtmlColorNameResolver resolver;
  return resolver;
}
}  // namespace rvhtmlimporter

void RvHtmlSetColorNameResolver(TRvHtmlColorNameResolver Resolver) {
  rvhtmlimporter::Resolver() = std::move(Resolver);
}

TRvHtmlImporter::TRvHtmlImporter(TComponent* AOwner) : TComponent(AOwner) {}
TRvHtmlImporter::~TRvHtmlImporter() = default;

WideString TRvHtmlImporter::ResolveSource(const WideString& Source) const {
  if (BasePath.empty() || Source.empty()) return Source;
  // Addresses with a scheme ("http:", "cid:", "C:") and rooted paths stay.
  if (Source[0] == u'/' || Source[0] == u'\\') return Source;
  // The first separator ends the search for a scheme: "cid:x" stays as it is, while "img/a:b.png"
  // counts as relative because the slash comes before the colon.
  for (char16_t c : Source) {
    if (c == u':') return Source;
    if (c == u'/' || c == u'\\' || c == u'?' || c == u'#') break;
  }
  WideString base = BasePath;
  if (base.back() != u'/' && base.back() != u'\\') base += u'/';
  return base + Source;
}

void TRvHtmlImporter::LoadHtml(const WideString& Html) { Load(nullptr, &Html); }
void TRvHtmlImporter::LoadFromString(const AnsiString& Html) { Load(&Html, nullptr); }

void TRvHtmlImporter::Load(const AnsiString* Bytes, const WideString* Text) {
  if (!RichView || !RichView->Style()) return;
  THTMLViewer viewer(nullptr);
  viewer.DefFontName = DefaultFontName;
  viewer.DefFontSize = DefaultFontSize;
  viewer.DefPreFontName = DefaultCFontName;
  viewer.DefFontColor = TextColor;
  viewer.DefBackground = BackgroundColor;
  viewer.DefHotSpotColor = LinkColor;
  viewer.MarginWidth = viewer.MarginHeight = 0;
  viewer.OnColorName = rvhtmlimporter::Resolver();
  if (Bytes)
    viewer.LoadFromString(*Bytes);
  else
    viewer.LoadFromText(*Text);
  TplxImportHTMLViewer importer;
  if (OnImageRequired2) {
    importer.OnImageRequired = [this](const WideString& Source, std::unique_ptr<TGraphic>& Graphic, Integer& Width,
                                      Integer& Height) {
      OnImageRequired2(this, ResolveSource(Source), Width, Height, Graphic);
    };
  }
  TRVDocument& doc = RichView->Document();
  // Taken before anything is appended; afterwards the view would no longer count as empty and the
  // page's background would be lost.
  const bool wasEmpty = doc.RVData.ItemCount() == 0;
  importer.AppendDocument(viewer.Document(), doc, *RichView->Style(), wasEmpty, false);
}
