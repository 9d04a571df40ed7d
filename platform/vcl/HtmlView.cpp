/*
 * Shows a page of HTML in a Qt text browser, asks the owner for its pictures and reports clicks on
 * its links. ReadPage swaps link targets and picture sources for numbers, and the original texts
 * wait in the browser's Page; clicks, picture loading and hit tests turn a number back into its
 * text. The setters store their value and call Reload, which builds the page anew. Until the
 * window exists Reload does nothing, so CreateWindowHandle calls it once the browser is attached.
 */
#include "platform/vcl/HtmlView.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <vector>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Private.h"

namespace {

// What the page named: links and pictures are given numbered names of our
// own in the laid-out document, so that a path or an unusual scheme reaches
// the owner exactly as written, whatever the platform's URL parsing makes of it.
struct TPagePicture {
  WideString Source;
  WideString AltText;
  // 0 when the tag gives no plain whole number; "50%" also reads as 0.
  Integer Width = 0;
  Integer Height = 0;
};

// The number in a link or picture name is an index into these vectors, so they and Html belong
// together and are replaced as one.
struct TPage {
  std::vector<WideString> Links;
  std::vector<TPagePicture> Pictures;
  QString Html;
};

QString Unescape(QString S) {
  S.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  S.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  S.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  S.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
  // Comes last so that text is decoded once: "&amp;lt;" becomes "&lt;" and not "<".
  S.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return S;
}

// Returns a null string when the tag lacks the attribute. Name goes into the pattern as it is, so
// it must hold no special characters.
QString Attribute(const QString& Tag, const QString& Name) {
  const QRegularExpression re(QStringLiteral("\\b") + Name + QStringLiteral("\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                              QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(Tag);
  if (!m.hasMatch()) return QString();
  // Groups 2 to 4 are the double-quoted, single-quoted and bare forms. A start of -1 marks a form
  // that was not used, which an empty value does not have.
  for (int i = 2; i <= 4; ++i)
    if (m.capturedStart(i) >= 0) return Unescape(m.captured(i));
  return QString();
}

// A tag without the attribute comes back unchanged. Value is put between quotes and read as a
// replacement pattern, so it must hold no quotes or backslashes; the numbered names have neither.
QString ReplaceAttribute(QString Tag, const QString& Name, const QString& Value) {
  const QRegularExpression re(QStringLiteral("\\b") + Name + QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
                              QRegularExpression::CaseInsensitiveOption);
  Tag.replace(re, Name + QStringLiteral("=\"") + Value + QStringLiteral("\""));
  return Tag;
}

// Copies the text between tags as it is and rewrites the tags on the way. For x<a href="p">y</a>
// the result is x<a href="vxlink:0">y</a>, with "p" as Links[0].
TPage ReadPage(const WideString& Html) {
  TPage page;
  const QString text = vcl::ToQString(Html);
  const QRegularExpression tags(QStringLiteral("<(a|img)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  qsizetype at = 0;
  for (QRegularExpressionMatchIterator it = tags.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    page.Html += text.mid(at, m.capturedStart() - at);
    at = m.capturedEnd();
    QString tag = m.captured();
    if (m.captured(1).compare(QStringLiteral("a"), Qt::CaseInsensitive) == 0) {
      const QString href = Attribute(tag, QStringLiteral("href"));
      // An anchor without href is a mere target in the page; it stays as written and takes no
      // number.
      if (!href.isNull()) {
        tag = ReplaceAttribute(tag, QStringLiteral("href"), QStringLiteral("vxlink:") + QString::number(page.Links.size()));
        page.Links.push_back(vcl::FromQString(href));
      }
    } else {
      TPagePicture picture;
      picture.Source = vcl::FromQString(Attribute(tag, QStringLiteral("src")));
      picture.AltText = vcl::FromQString(Attribute(tag, QStringLiteral("alt")));
      picture.Width = Attribute(tag, QStringLiteral("width")).toInt();
      picture.Height = Attribute(tag, QStringLiteral("height")).toInt();
      // The number is the size before the push below, which makes it the index of this picture.
      tag = ReplaceAttribute(tag, QStringLiteral("src"), QStringLiteral("vximg:") + QString::number(page.Pictures.size()));
      page.Pictures.push_back(picture);
    }
    page.Html += tag;
  }
  // The text after the last tag, or the whole page if there was none.
  page.Html += text.mid(at);
  return page;
}

// Gives -1 for a name without the prefix or without a number after it. "vxlink:12" gives 12, but
// "vxlink:-3" gives -3, and there is no upper limit, so callers check both ends.
qsizetype Number(const QString& Name, const QString& Prefix) {
  if (!Name.startsWith(Prefix)) return -1;
  bool ok = false;
  const qsizetype n = Name.mid(Prefix.size()).toLongLong(&ok);
  return ok ? n : -1;
}

class HtmlBrowser : public vcl::NativeScroll<QTextBrowser> {
public:
  HtmlBrowser(TWindowImpl* Impl, QWidget* Parent, THtmlView* View)
      : vcl::NativeScroll<QTextBrowser>(Impl, Parent), FView(View) {}
  TPage Page;

  // Called by the document when it needs a picture. The owner gets the source as the page wrote it
  // and fills the bitmap; an empty variant means there is no picture.
  QVariant loadResource(int Type, const QUrl& Name) override {
    if (Type != QTextDocument::ImageResource) return QTextBrowser::loadResource(Type, Name);
    const qsizetype n = Number(Name.toString(), QStringLiteral("vximg:"));
    if (n < 0 || n >= static_cast<qsizetype>(Page.Pictures.size())) return QVariant();
    const TPagePicture& picture = Page.Pictures[static_cast<size_t>(n)];
    TBitmap bitmap;
    bool loaded = false;
    vcl::Guarded([&] {
      if (FView->OnImageRequired)
        loaded = FView->OnImageRequired(FView, picture.Source, picture.Width, picture.Height, bitmap);
    });
    if (!loaded || bitmap.Empty()) return QVariant();
    QImage image = bitmap.Impl()->Image;
    if (bitmap.Transparent()) {
      // The fixed transparent colour becomes see-through.
      const QColor key = vcl::ToQColor(bitmap.TransparentColor());
      // The loop below reads each pixel as a 32-bit QRgb, so the image must have that layout
      // first. The comparison masks out alpha, and 0 makes a matching pixel fully transparent.
      image = image.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
          if ((row[x] & 0xFFFFFF) == (key.rgb() & 0xFFFFFF)) row[x] = 0;
      }
    }
    return image;
  }

private:
  THtmlView* FView;
};

// Null before the window is made, so each caller checks it.
HtmlBrowser* BrowserOf(const THtmlView* View) {
  TWindowImpl* impl = View->WindowImpl();
  return impl != nullptr ? dynamic_cast<HtmlBrowser*>(impl->Inner.data()) : nullptr;
}

}  // namespace

THtmlView::THtmlView(TComponent* AOwner) : TWinControl(AOwner) {
  SetWidth(200);
  SetHeight(150);
  SetTabStop(true);
}

THtmlView::~THtmlView() = default;

void THtmlView::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new HtmlBrowser(impl, impl->Outer.data(), this);
  w->setFrameShape(QFrame::NoFrame);
  // The numbered names lead nowhere, so the browser must not follow them; a click arrives through
  // anchorClicked instead.
  w->setOpenLinks(false);
  w->setOpenExternalLinks(false);
  w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QObject::connect(w, &QTextBrowser::anchorClicked, [this](const QUrl& Url) {
    HtmlBrowser* b = BrowserOf(this);
    if (b == nullptr) return;
    const qsizetype n = Number(Url.toString(), QStringLiteral("vxlink:"));
    if (n < 0 || n >= static_cast<qsizetype>(b->Page.Links.size())) return;
    // A copy, because the handler may set new HTML, and Reload would then replace the vector this
    // came from.
    const WideString link = b->Page.Links[static_cast<size_t>(n)];
    vcl::Guarded([&] {
      if (OnLinkClick) OnLinkClick(this, link);
    });
  });
  vcl::AttachInner(*impl, w);
  Reload();
}

void THtmlView::WndProc(TMessage& Message) {
  TWinControl::WndProc(Message);
  // Colour and font go into the palette and the document when the page is built, so a change needs
  // a reload.
  if (Message.Msg == CM_COLORCHANGED || Message.Msg == CM_FONTCHANGED) Reload();
}

void THtmlView::SetHtml(const WideString& Html) {
  FHtml = Html;
  Reload();
}

void THtmlView::SetDefaultFont(const WideString& Name, Integer Size) {
  FFontName = Name;
  FFontSize = Size;
  Reload();
}

void THtmlView::SetTextColor(TColor Value) {
  FTextColor = Value;
  Reload();
}

void THtmlView::SetLinkColor(TColor Value) {
  FLinkColor = Value;
  Reload();
}

void THtmlView::Reload() {
  // Without a window yet the page is laid out when the window is made.
  HtmlBrowser* b = BrowserOf(this);
  if (b == nullptr) return;
  // Runs before the palette is read, so that the colours set below are laid over the result.
  vcl::SyncNativeLook(this);
  TFont font;
  font.SetName(FFontName);
  font.SetSize(FFontSize);
  QPalette pal = b->palette();
  pal.setColor(QPalette::Base, vcl::ToQColor(Color()));
  pal.setColor(QPalette::Text, vcl::ToQColor(FTextColor));
  pal.setColor(QPalette::Link, vcl::ToQColor(FLinkColor));
  b->setPalette(pal);
  b->document()->setDefaultFont(vcl::ToQFont(font));
  // A default style sheet affects only HTML set after it, so it has to come before setHtml.
  b->document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(vcl::ToQColor(FLinkColor).name()));
  // Has to be in place before setHtml, since loadResource looks up the picture numbers in Page.
  b->Page = ReadPage(FHtml);
  // The pictures are asked for again: the document keeps what it loaded.
  b->document()->clear();
  b->setHtml(b->Page.Html);
}

// Taken from the laid-out document, so it is empty until the window exists, even if HTML has been
// set.
WideString THtmlView::PlainText() const {
  HtmlBrowser* b = BrowserOf(this);
  return b != nullptr ? vcl::FromQString(b->toPlainText()) : WideString();
}

WideString THtmlView::LinkAt(Integer X, Integer Y) const {
  HtmlBrowser* b = BrowserOf(this);
  if (b == nullptr) return WideString();
  // X and Y count from the browser's parent widget, while anchorAt expects viewport coordinates.
  const QPoint p = b->viewport()->mapFrom(b->parentWidget(), QPoint(X, Y));
  const qsizetype n = Number(b->anchorAt(p), QStringLiteral("vxlink:"));
  if (n < 0 || n >= static_cast<qsizetype>(b->Page.Links.size())) return WideString();
  return b->Page.Links[static_cast<size_t>(n)];
}

WideString THtmlView::PictureAt(Integer X, Integer Y, WideString* AltText) const {
  HtmlBrowser* b = BrowserOf(this);
  if (b == nullptr) return WideString();
  const QPoint p = b->viewport()->mapFrom(b->parentWidget(), QPoint(X, Y));
  // The hit test works on the whole document, so the scrolled distance is added: a point 40 down
  // in a view scrolled by 300 is at 340.
  const QPointF docPoint = QPointF(p) + QPointF(b->horizontalScrollBar()->value(), b->verticalScrollBar()->value());
  const int pos = b->document()->documentLayout()->hitTest(docPoint, Qt::ExactHit);
  if (pos < 0) return WideString();
  // The hit position is before or after the picture's character.
  for (int at : {pos, pos + 1}) {
    QTextCursor cursor(b->document());
    cursor.setPosition(at);
    // A cursor reports the format of the character before it, so pos tests the one before the hit
    // and pos + 1 the one after.
    const QTextCharFormat format = cursor.charFormat();
    if (!format.isImageFormat()) continue;
    const qsizetype n = Number(format.toImageFormat().name(), QStringLiteral("vximg:"));
    if (n < 0 || n >= static_cast<qsizetype>(b->Page.Pictures.size())) continue;
    const TPagePicture& picture = b->Page.Pictures[static_cast<size_t>(n)];
    // Written only when a picture is found; otherwise the caller's text stays as it was.
    if (AltText != nullptr) *AltText = picture.AltText;
    return picture.Source;
  }
  return WideString();
}

Integer THtmlView::ContentHeight() const {
  HtmlBrowser* b = BrowserOf(this);
  if (b == nullptr) return 0;
  // The height depends on where lines wrap, so the text is laid out at the current viewport width
  // before it is measured.
  b->document()->setTextWidth(b->viewport()->width());
  return static_cast<Integer>(b->document()->size().height());
}
