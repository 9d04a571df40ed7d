// A read-only view of an HTML page: the program's own pages (the home
// page's side page and introduction) written as HTML and shown with their
// links and pictures. Pictures come from the owner's handler by their
// source text; links are reported, never followed by the view itself.
#pragma once

#include <functional>

#include "platform/vcl/Controls.h"

class TBitmap;

// Fills Picture for the source text at the requested size (0 when the page
// gives none); false leaves the view without that picture.
using THtmlImageRequiredEvent =
    std::function<bool(TObject* Sender, const WideString& Source, Integer Width, Integer Height, TBitmap& Picture)>;
using THtmlLinkEvent = std::function<void(TObject* Sender, const WideString& Link)>;

class THtmlView : public TWinControl {
  VX_CLASS(THtmlView, TWinControl)
  explicit THtmlView(TComponent* AOwner);
  ~THtmlView() override;

  // Replaces the page; pictures are asked for again.
  void SetHtml(const WideString& Html);
  const WideString& Html() const noexcept { return FHtml; }
  // The page's text without its markup, as shown.
  WideString PlainText() const;

  // Defaults of text without its own font or colour.
  void SetDefaultFont(const WideString& Name, Integer Size);
  void SetTextColor(TColor Value);
  void SetLinkColor(TColor Value);

  // The link, or the picture's source and alternative text, under a client
  // point; empty when there is none.
  WideString LinkAt(Integer X, Integer Y) const;
  WideString PictureAt(Integer X, Integer Y, WideString* AltText = nullptr) const;
  // The height the laid-out page needs at the view's width.
  Integer ContentHeight() const;

  THtmlImageRequiredEvent OnImageRequired;
  // A left click on a link.
  THtmlLinkEvent OnLinkClick;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

private:
  void Reload();

  WideString FHtml;
  WideString FFontName = u"Segoe UI";
  Integer FFontSize = 9;
  TColor FTextColor = clWindowText;
  TColor FLinkColor = 0xFF0000;
};
