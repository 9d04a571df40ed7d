// The data module's HTML import into a rich view: the holder form's viewer
// parses the page with the theme's defaults, the importer fills the view.
#include <string>

#include "controls/PlixControls.h"
#include "controls/uRVPocketForm.h"
#include "datamodule/uDM.h"
#include "platform/htmlview/HTMLViewer.h"
#include "platform/htmlview/plxHtmlViewImport.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

namespace dmhtmlimport {

// Every "display: none;", in any letter case, so that hidden parts show.
WideString WithoutDisplayNone(const WideString& Text) {
  static const char16_t kNeedle[] = u"display: none;";
  const size_t n = std::char_traits<char16_t>::length(kNeedle);
  WideString out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    bool match = i + n <= Text.size();
    for (size_t k = 0; match && k < n; ++k) {
      char16_t c = Text[i + k];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      match = c == kNeedle[k];
    }
    if (match) {
      i += n;
    } else {
      out += Text[i++];
    }
  }
  return out;
}

}  // namespace dmhtmlimport

void Tdm::ImportHTMLIntoRichView(TCustomRichView* RichView, const AnsiString& Html) {
  if (!RichView || !RichView->Style()) return;
  // The page's bytes: UTF-8 when they are (a file saved by any recent
  // program), else the system code page.
  const bool utf8 = Html.rfind("\xEF\xBB\xBF", 0) == 0 || RVIsValidUtf8(Html);
  WideString text = utf8 ? UTF8Decode(Html.rfind("\xEF\xBB\xBF", 0) == 0 ? Html.substr(3) : Html)
                         : SystemAnsiToWide(Html);
  for (char16_t& c : text)
    if (c == u'\u2019') c = u'\'';
  text = dmhtmlimport::WithoutDisplayNone(text);

  auto* pocket = new TRVPocketForm(nullptr);
  RVPocketForm = pocket;
  try {
    THTMLViewer& viewer = *pocket->HtmlViewer;
    viewer.DefFontSize = 8;
    viewer.MarginWidth = 5;
    viewer.MarginHeight = 5;
    viewer.DefBackground = ColorToRGB(ThemeWindow);
    viewer.HistoryMaxCount = 0;
    viewer.DefFontName = u"Tahoma";
    viewer.DefFontColor = ColorToRGB(ThemeWindowText);
    viewer.DefHotSpotColor = viewer.DefVisitedLinkColor = viewer.DefOverLinkColor = ColorToRGB(ThemeHyperlink);
    viewer.LoadFromString("\xEF\xBB\xBF" + UTF8Encode(text));
    {
      TplxImportHTMLViewer importer;
      importer.Import(&viewer, RichView, RichView->Style());
    }
    // On the document itself: the view's own margin setter would read its
    // laid-out text back over the items not yet formatted.
    TRVDocument& doc = RichView->Document();
    doc.Layout = {15, 15, 15, 15};
    doc.RVData.Normalize();
    RichView->Format();
  } catch (...) {
    pocket->Close();
    throw;
  }
  pocket->Close();
}
