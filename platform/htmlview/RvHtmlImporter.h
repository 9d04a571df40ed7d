// The pack's HTML importer component: bound to one rich-text view, it turns
// HTML text into items added at the end of that view, over the HTML viewer's
// parse and the same walk as TplxImportHTMLViewer. Defaults stand where the
// HTML names no font or colour; relative picture sources are taken from a
// base path.
#pragma once

#include <functional>
#include <memory>

#include "platform/richview/RVStyle.h"
#include "platform/rtl/Classes.h"

class TCustomRichView;
class TGraphic;

// The picture of a (resolved) source at the requested size; none leaves the
// picture out.
using TRVHTMLImageRequiredEvent = std::function<void(TObject* Sender, const WideString& Source, Integer Width,
                                                     Integer Height, std::unique_ptr<TGraphic>& Graphic)>;

// Colour names beside the standard ones: the program puts the theme
// palette's names here once (true and the colour for a known name).
using TRvHtmlColorNameResolver = std::function<bool(const WideString& Name, TRVColor& Color)>;
void RvHtmlSetColorNameResolver(TRvHtmlColorNameResolver Resolver);

class TRvHtmlImporter : public TComponent {
  VX_CLASS(TRvHtmlImporter, TComponent)
  explicit TRvHtmlImporter(TComponent* AOwner);
  ~TRvHtmlImporter() override;

  TCustomRichView* RichView = nullptr;
  WideString DefaultFontName = u"Arial";
  Integer DefaultFontSize = 10;
  WideString DefaultCFontName = u"Courier New";  // fixed-pitch text
  Integer DefaultCFontSize = 10;
  TRVColor TextColor = rvclBlack;
  TRVColor BackgroundColor = 0xFFFFFF;
  TRVColor LinkColor = 0xFF0000;
  // The folder relative picture sources start from (empty: as they are).
  WideString BasePath;
  TRVHTMLImageRequiredEvent OnImageRequired2;

  // Adds the HTML's content at the end of the bound view, styles found in or
  // appended to the view's sheet; the view's background takes the page's
  // colour (or BackgroundColor) when the view was empty. The caller
  // formats the view. Nothing without a bound view with a style.
  void LoadHtml(const WideString& Html);
  // The same for HTML bytes (UTF-8 or the system code page).
  void LoadFromString(const AnsiString& Html);

  // The source a picture is asked for: BasePath before a relative one.
  WideString ResolveSource(const WideString& Source) const;

private:
  void Load(const AnsiString* Bytes, const WideString* Text);
};
