/*
 * Puts one Qt WebEngine page inside a window control and turns the engine's signals into the
 * control's callback events. Each control creates its page and request interceptor in the
 * constructor, but the view appears only with the window handle, so a page can load before it is
 * visible. Web requests go through the interceptor and navigations to unknown schemes through the
 * page's own check; both end in TImpl::Report, which asks the owner's filter. Downloads arrive at
 * one shared profile and are led back to the owner through the page that started them.
 * BrowserEngineStartup has to run before the first control is constructed. The page holds a raw
 * pointer to the control's inner state, which the destructor clears first because the page can
 * outlive the control during a PDF print.
 */
#include "platform/web/BrowserControl.h"

#include <QContextMenuEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdlib>

#include "platform/rtl/Exception.h"
#include "platform/vcl/PrintersPrivate.h"
#include "platform/vcl/Private.h"
#include "platform/win/Kernel.h"

namespace {

// The length is passed along, so the conversion does not stop at a zero byte inside the string.
QString Q(const AnsiString& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }
AnsiString A(const QString& S) {
  const QByteArray b = S.toUtf8();
  return AnsiString(b.constData(), static_cast<size_t>(b.size()));
}
// The fully encoded form keeps addresses in plain URL spelling: a space in a path comes out as
// %20, so handlers can compare or store the text without a second encoding step.
AnsiString A(const QUrl& U) { return A(U.toString(QUrl::FullyEncoded)); }

bool IsWebScheme(const QString& Scheme) {
  return Scheme == u"http" || Scheme == u"https";
}

// The schemes the engine loads itself; any other would go to another
// program.
bool IsEngineScheme(const QString& Scheme) {
  // Built once on the first call. A scheme missing from this list is refused by
  // acceptNavigationRequest and only reported, so a scheme the engine should load itself has to be
  // added here.
  static const QStringList schemes = {u"http"_qs,  u"https"_qs,  u"file"_qs, u"data"_qs,    u"about"_qs,
                                      u"blob"_qs,  u"devtools"_qs, u"chrome"_qs, u"qrc"_qs, u"view-source"_qs,
                                      u"ws"_qs,    u"wss"_qs,    u"filesystem"_qs};
  return schemes.contains(Scheme);
}

// The interceptor and the page describe the same causes with two unrelated engine enums, hence two
// overloads. Values without a counterpart, including ones a newer engine may add, become Other.
TBrowserNavigation NavigationOf(QWebEngineUrlRequestInfo::NavigationType Type) {
  switch (Type) {
    case QWebEngineUrlRequestInfo::NavigationTypeLink: return TBrowserNavigation::Link;
    case QWebEngineUrlRequestInfo::NavigationTypeTyped: return TBrowserNavigation::Typed;
    case QWebEngineUrlRequestInfo::NavigationTypeFormSubmitted: return TBrowserNavigation::Form;
    case QWebEngineUrlRequestInfo::NavigationTypeBackForward: return TBrowserNavigation::BackForward;
    case QWebEngineUrlRequestInfo::NavigationTypeReload: return TBrowserNavigation::Reload;
    case QWebEngineUrlRequestInfo::NavigationTypeRedirect: return TBrowserNavigation::Redirect;
    default: return TBrowserNavigation::Other;
  }
}

// Counterpart for the page's navigation check; keep its mapping in step with the overload above,
// so that a link click reads as Link whichever way the request came.
TBrowserNavigation NavigationOf(QWebEnginePage::NavigationType Type) {
  switch (Type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return TBrowserNavigation::Link;
    case QWebEnginePage::NavigationTypeTyped: return TBrowserNavigation::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted: return TBrowserNavigation::Form;
    case QWebEnginePage::NavigationTypeBackForward: return TBrowserNavigation::BackForward;
    case QWebEnginePage::NavigationTypeReload: return TBrowserNavigation::Reload;
    case QWebEnginePage::NavigationTypeRedirect: return TBrowserNavigation::Redirect;
    default: return TBrowserNavigation::Other;
  }
}

QWebEngineProfile* Profile();

}  // namespace

namespace {
// Set once by BrowserEngineStartup and never cleared; the control's constructor throws while it is
// false.
bool EnginePrepared = false;
}

bool BrowserEnginePrepared() { return EnginePrepared; }

void BrowserEngineStartup() {
  // Set before the rest, and it records only that the call was made, not that the engine works.
  EnginePrepared = true;
  // Chromium's sandbox cannot start for root; elsewhere it stays on.
  if (::geteuid() == 0 && std::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr)
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // Qt reads this attribute when the application object is created, so setting it later would have
  // no effect. That is why this function has to run before vcl::EnsureApplication makes the
  // application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// ---- the control's inside ---------------------------------------------------

class TBrowserPage;

// The state shared by the control, its page, its view and its interceptor. The control owns it;
// the other three keep plain pointers to it, so they must be detached or destroyed before it goes.
struct TBrowserControl::TImpl {
  TBrowserControl* Owner = nullptr;
  // Owned by the control without a smart pointer, because the destructor may have to leave its
  // deletion until a PDF print has ended.
  TBrowserPage* Page = nullptr;
  // Null until CreateWindowHandle runs. The view is a child of the window's outer widget and can
  // be deleted along with it, in which case the QPointer becomes null by itself.
  QPointer<QWebEngineView> View;
  // The page only borrows the interceptor, so the destructor takes it off the page before this
  // pointer frees it.
  std::unique_ptr<QWebEngineUrlRequestInterceptor> Interceptor;
  // While the error page shows, its own load events stay inside.
  bool ShowingErrorPage = false;
  // The address that MainFrameURL returns and Reload loads again while the error page shows;
  // otherwise it is stale and not read.
  AnsiString FailedURL;
  // The callback of the running PDF print, moved out when the print finishes.
  std::function<void(bool)> PdfDone;
  // From printToPdf to its end.
  bool PdfPrinting = false;
  // The control whose page shows this page's developer tools, null when none was set. It is not
  // owned.
  TBrowserControl* DevTools = nullptr;

  // The handler writes its answer into Request before this returns, so callers can read the result
  // straight away. Without a handler the request keeps its defaults and passes unchanged.
  void Report(TBrowserRequest& Request) {
    if (Owner->OnBeforeResourceLoad) vcl::Guarded([&] { Owner->OnBeforeResourceLoad(Owner, Request); });
  }
};

class TBrowserPage : public QWebEnginePage {
public:
  TBrowserPage(QWebEngineProfile* Profile, TBrowserControl::TImpl* Impl) : QWebEnginePage(Profile), FImpl(Impl) {}
  // Set to null by the control's destructor. Code that reaches the control through a page has to
  // test it first.
  TBrowserControl::TImpl* FImpl;

protected:
  // The engine knows none of the program's own schemes nor "mailto:":
  // navigations to them arrive here, and the filter answers them. They are
  // never handed to the engine or to another program. Web addresses go
  // through the request interceptor instead, once.
  bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override {
    const QString scheme = Url.scheme();
    // A page cut off from its control has no filter to ask and lets the engine decide.
    if (FImpl == nullptr || IsEngineScheme(scheme)) return true;
    TBrowserRequest request;
    request.URL = A(Url);
    // The page's present address, since the navigation has not taken place yet: it names the page
    // that holds the link, not the target.
    request.FirstPartyURL = A(url());
    request.Kind = IsMainFrame ? TBrowserRequestKind::MainFrame : TBrowserRequestKind::SubFrame;
    request.Navigation = NavigationOf(Type);
    FImpl->Report(request);
    // The refusal does not depend on the handler's answer. Cancelled, ChangedURL and AddedHeaders
    // are not read on this path; a handler that wants to follow such a link has to act on it
    // itself.
    return false;
  }
};

namespace {

// Asks the owner about requests the engine is about to send and carries the answer back into the
// engine's request object.
class TInterceptor : public QWebEngineUrlRequestInterceptor {
public:
  explicit TInterceptor(TBrowserControl::TImpl* Impl) : FImpl(Impl) {}
  void interceptRequest(QWebEngineUrlRequestInfo& Info) override {
    TBrowserRequest request;
    request.URL = A(Info.requestUrl());
    request.FirstPartyURL = A(Info.firstPartyUrl());
    switch (Info.resourceType()) {
      case QWebEngineUrlRequestInfo::ResourceTypeMainFrame: request.Kind = TBrowserRequestKind::MainFrame; break;
      case QWebEngineUrlRequestInfo::ResourceTypeSubFrame: request.Kind = TBrowserRequestKind::SubFrame; break;
      default: request.Kind = TBrowserRequestKind::SubResource;
    }
    // Navigations of other schemes were seen by the page already.
    if (request.Kind != TBrowserRequestKind::SubResource && !IsWebScheme(Info.requestUrl().scheme())) return;
    request.Navigation = NavigationOf(Info.navigationType());
    FImpl->Report(request);
    // Cancelling wins over the other answers: a request that is both cancelled and given a new
    // address is blocked, and its headers are not added.
    if (request.Cancelled) {
      Info.block(true);
      return;
    }
    if (!request.ChangedURL.empty()) Info.redirect(QUrl(Q(request.ChangedURL)));
    for (const auto& [name, value] : request.AddedHeaders)
      Info.setHttpHeader(QByteArray(name.data(), static_cast<qsizetype>(name.size())),
                         QByteArray(value.data(), static_cast<qsizetype>(value.size())));
  }

private:
  TBrowserControl::TImpl* FImpl;
};

// The view: the engine's context menu is replaced by the program's.
class TBrowserView : public QWebEngineView {
public:
  TBrowserView(TBrowserControl::TImpl* Impl, QWidget* Parent) : QWebEngineView(Parent), FImpl(Impl) {}

protected:
  void contextMenuEvent(QContextMenuEvent* E) override {
    // Accepted even when no menu data follows, so the event does not travel on to a parent widget.
    E->accept();
    QWebEngineContextMenuRequest* r = lastContextMenuRequest();
    if (r == nullptr || FImpl == nullptr) return;
    // Everything is copied out of the engine's request now, because the handler runs later from
    // the message loop, when that request may already describe another click or be gone.
    TBrowserContextMenu menu;
    menu.OnImage = r->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage;
    if (menu.OnImage) menu.SourceURL = A(r->mediaUrl());
    if (!r->linkUrl().isEmpty()) menu.LinkURL = A(r->linkUrl());
    menu.SelectionText = vcl::FromQString(r->selectedText());
    menu.IsEditable = r->isContentEditable();
    const auto flags = r->editFlags();
    menu.CanCut = flags.testFlag(QWebEngineContextMenuRequest::CanCut);
    menu.CanCopy = flags.testFlag(QWebEngineContextMenuRequest::CanCopy);
    menu.CanPaste = flags.testFlag(QWebEngineContextMenuRequest::CanPaste);
    TBrowserControl* owner = FImpl->Owner;
    // The handler is looked up when the deferred call runs, so one removed in the meantime is not
    // called.
    owner->Defer([owner, menu] {
      if (owner->OnBeforeContextMenu) owner->OnBeforeContextMenu(owner, menu);
    });
  }

private:
  TBrowserControl::TImpl* FImpl;
};

// One download as the engine holds it, with what the reports need.
struct TDownload : QObject {
  QPointer<QWebEngineDownloadRequest> Request;
  // Becomes null when the page is deleted; ReportDownload then stays silent.
  QPointer<TBrowserPage> Page;
  TDateTime Start = 0;
  // Tick and byte count at the last speed measurement, not at the last report; they move only when
  // at least 100 ms have passed.
  Cardinal LastTick = 0;
  qint64 LastBytes = 0;
  Int64 Speed = 0;
  // Holds back repeated reports at 100 % while the engine still says the download is in progress.
  bool Reported100 = false;
  // Set by the first final state. Later signals of the same download are ignored, so the handler
  // gets one closing report.
  bool Ended = false;
};

void ReportDownload(TDownload* D);

void DownloadRequested(QWebEngineDownloadRequest* Request) {
  // The profile is shared by all controls, so the page is the only way to tell whose download this
  // is. A download without a page of ours, or whose control is gone, is cancelled because nobody
  // could answer for it.
  auto* page = dynamic_cast<TBrowserPage*>(Request->page());
  if (page == nullptr || page->FImpl == nullptr) {
    Request->cancel();
    return;
  }
  TBrowserControl* owner = page->FImpl->Owner;
  auto* d = new TDownload;
  // Parented before the handler is asked, so the early return for a refused download leaks
  // nothing.
  d->setParent(Request);
  d->Request = Request;
  d->Page = page;
  d->Start = Now();
  d->LastTick = GetTickCount();
  TBrowserDownloadItem item;
  item.Id = Request->id();
  item.URL = A(Request->url());
  item.StartTime = d->Start;
  // The engine gives a total that is not positive when the size is unknown; handlers see 0 then.
  item.TotalBytes = Request->totalBytes() > 0 ? Request->totalBytes() : 0;
  item.IsInProgress = true;
  item.FullPath = vcl::FromQString(Request->downloadDirectory() + u'/' + Request->downloadFileName());
  // Starts as the engine's own choice, so without a handler the download goes to the default
  // place.
  WideString path = item.FullPath;
  if (owner->OnBeforeDownload)
    vcl::Guarded([&] { owner->OnBeforeDownload(owner, item, vcl::FromQString(Request->suggestedFileName()), path); });
  // The signals are not connected yet, so a download refused here produces no OnDownloadUpdated
  // report.
  if (path.empty()) {
    Request->cancel();
    return;
  }
  const QString full = vcl::ToQString(path);
  const qsizetype slash = full.lastIndexOf(u'/');
  // The engine wants directory and name apart: "/home/u/a.zip" splits into "/home/u" and "a.zip".
  // For "/a.zip" the slash is at 0 and the left part would be empty, so the root is named
  // outright.
  Request->setDownloadDirectory(slash > 0 ? full.left(slash) : QStringLiteral("/"));
  Request->setDownloadFileName(full.mid(slash + 1));
  QObject::connect(Request, &QWebEngineDownloadRequest::receivedBytesChanged, d, [d] { ReportDownload(d); });
  QObject::connect(Request, &QWebEngineDownloadRequest::stateChanged, d, [d] { ReportDownload(d); });
  // Directory and file name have to be set before accepting, as the engine fixes them once the
  // download starts.
  Request->accept();
}

// Runs for both byte progress and state changes. It builds a fresh item from the engine's request
// each time and lets the state decide which flags it carries.
void ReportDownload(TDownload* D) {
  QWebEngineDownloadRequest* r = D->Request;
  if (r == nullptr || D->Ended || D->Page == nullptr || D->Page->FImpl == nullptr) return;
  TBrowserControl* owner = D->Page->FImpl->Owner;
  // Speed from the bytes since the last report over the layer's clock.
  const Cardinal tick = GetTickCount();
  if (tick - D->LastTick >= 100) {
    // Example: 50000 new bytes in 250 ms give 50000 * 1000 / 250 = 200000 bytes per second.
    // Reports less than 100 ms after the last measurement repeat the earlier speed, which also
    // keeps the divisor away from zero.
    D->Speed = (r->receivedBytes() - D->LastBytes) * 1000 / static_cast<qint64>(tick - D->LastTick);
    D->LastTick = tick;
    D->LastBytes = r->receivedBytes();
  }
  TBrowserDownloadItem item;
  item.Id = r->id();
  item.URL = A(r->url());
  item.StartTime = D->Start;
  item.FullPath = vcl::FromQString(r->downloadDirectory() + u'/' + r->downloadFileName());
  item.TotalBytes = r->totalBytes() > 0 ? r->totalBytes() : 0;
  item.ReceivedBytes = r->receivedBytes();
  item.CurrentSpeed = D->Speed;
  // Whole percent, rounded down: 1999 of 2000 bytes is 99, so 100 appears only when all bytes have
  // arrived. An unknown total gives -1 and avoids a division by zero.
  item.PercentComplete =
      item.TotalBytes > 0 ? static_cast<Integer>(item.ReceivedBytes * 100 / item.TotalBytes) : -1;
  const auto state = r->state();
  auto send = [&](const TBrowserDownloadItem& I) {
    bool cancel = false;
    if (owner->OnDownloadUpdated) vcl::Guarded([&] { owner->OnDownloadUpdated(owner, I, cancel); });
    // The handler may have ended or removed the download itself, so the request is checked again
    // before it is touched. Cancelling a finished one is skipped.
    if (cancel && D->Request != nullptr && !r->isFinished()) r->cancel();
  };
  switch (state) {
    case QWebEngineDownloadRequest::DownloadInProgress:
    case QWebEngineDownloadRequest::DownloadRequested:
      item.IsInProgress = true;
      if (item.PercentComplete == 100) {
        if (D->Reported100) return;
        D->Reported100 = true;
      }
      send(item);
      return;
    case QWebEngineDownloadRequest::DownloadCompleted: {
      D->Ended = true;
      // The reports promise one at 100 % while the download still runs.
      if (!D->Reported100) {
        TBrowserDownloadItem last = item;
        last.IsInProgress = true;
        last.PercentComplete = 100;
        // A download of unknown size would otherwise claim 100 % of 0 bytes; what was received is
        // taken as the total.
        last.TotalBytes = last.ReceivedBytes;
        D->Reported100 = true;
        send(last);
      }
      item.IsComplete = true;
      item.PercentComplete = 100;
      send(item);
      return;
    }
    case QWebEngineDownloadRequest::DownloadCancelled:
      D->Ended = true;
      item.IsCancelled = true;
      send(item);
      return;
    default:
      // Reached for an interrupted download. The item goes out with IsInProgress, IsCancelled and
      // IsComplete all false, which is how a handler recognises the failure.
      D->Ended = true;
      send(item);
      return;
  }
}

QWebEngineProfile* Profile() {
  // One profile serves all controls. The setup runs only when the pointer is null, so the download
  // signal is connected once; connecting it per control would handle each download several times.
  static QPointer<QWebEngineProfile> profile;
  if (profile == nullptr) {
    profile = QWebEngineProfile::defaultProfile();
    profile->setSpellCheckEnabled(false);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest* R) { DownloadRequested(R); });
  }
  return profile;
}

}  // namespace

// ---- the control ------------------------------------------------------------

TBrowserControl::TBrowserControl(TComponent* AOwner) : TWinControl(AOwner), FImpl(std::make_unique<TImpl>()) {
  // Checked before anything else is made, so a failed construction leaves no page behind.
  if (!EnginePrepared) throw Exception("The browser engine was not prepared before the program started");
  vcl::EnsureApplication();
  FImpl->Owner = this;
  FImpl->Page = new TBrowserPage(Profile(), FImpl.get());
  FImpl->Interceptor = std::make_unique<TInterceptor>(FImpl.get());
  TBrowserPage* page = FImpl->Page;
  page->setUrlRequestInterceptor(FImpl->Interceptor.get());
  QWebEngineSettings* s = page->settings();
  s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
  // The engine's built-in error page is off, so a failed load is left to OnLoadError, whose
  // handler can answer with LoadErrorPage.
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  // Addresses of schemes the engine does not know come to the page's
  // navigation check (which refuses them all) instead of being dropped.
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
  TImpl* impl = FImpl.get();
  // The page is the context object of this and the following connections, so they vanish when it
  // is deleted.
  QObject::connect(page, &QWebEnginePage::urlChanged, page, [this, impl](const QUrl& Url) {
    if (impl->ShowingErrorPage) return;
    if (OnAddressChange) vcl::Guarded([&] { OnAddressChange(this, A(Url)); });
  });
  QObject::connect(page, &QWebEnginePage::titleChanged, page, [this, impl](const QString& Title) {
    if (impl->ShowingErrorPage) return;
    if (OnTitleChange) vcl::Guarded([&] { OnTitleChange(this, vcl::FromQString(Title)); });
  });
  QObject::connect(page, &QWebEnginePage::loadingChanged, page, [this, impl](const QWebEngineLoadingInfo& Info) {
    if (impl->ShowingErrorPage) return;
    switch (Info.status()) {
      // For a load that is not replaced by an error page, a start is followed by either OnLoadEnd
      // or OnLoadError.
      case QWebEngineLoadingInfo::LoadStartedStatus:
        if (OnLoadStart) vcl::Guarded([&] { OnLoadStart(this); });
        break;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (OnLoadEnd) vcl::Guarded([&] { OnLoadEnd(this); });
        break;
      case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A stopped load is reported as an error with a fixed code and text, so handlers can tell
        // it from a real failure by the code -3.
        if (OnLoadError) vcl::Guarded([&] { OnLoadError(this, -3, u"net::ERR_ABORTED", A(Info.url())); });
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus: {
        // An answer with an error status is a page like any other.
        if (Info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
          // For example, a 404 answer ends in OnLoadEnd, since the server sent a page that is now
          // on display.
          if (OnLoadEnd) vcl::Guarded([&] { OnLoadEnd(this); });
          break;
        }
        Integer code = Info.errorCode();
        // Handlers are promised negative codes, so a positive one from the engine is turned round:
        // 7 becomes -7.
        if (code > 0) code = -code;
        if (OnLoadError)
          vcl::Guarded([&] { OnLoadError(this, code, vcl::FromQString(Info.errorString()), A(Info.url())); });
        break;
      }
    }
  });
  QObject::connect(page, &QWebEnginePage::newWindowRequested, page, [this](QWebEngineNewWindowRequest& R) {
    // Not accepted: the engine makes no window of its own.
    const AnsiString url = A(R.requestedUrl());
    // The request object is valid only during this signal, so its values are copied before the
    // handler is deferred.
    const bool gesture = R.isUserInitiated();
    const bool newTab = R.destination() == QWebEngineNewWindowRequest::InNewTab ||
                        R.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab;
    Defer([this, url, gesture, newTab] {
      if (OnBeforePopup) OnBeforePopup(this, url, gesture, newTab);
    });
  });
  QObject::connect(page, &QWebEnginePage::certificateError, page, [this](const QWebEngineCertificateError& E) {
    // Rejecting needs an object that is not const; the copy shares its state with the original, so
    // the decision reaches the engine. It is made before the handler runs, so the handler can
    // report the error but not change the outcome.
    QWebEngineCertificateError error = E;
    error.rejectCertificate();
    if (OnCertificateError) vcl::Guarded([&] { OnCertificateError(this, static_cast<Integer>(E.type()), A(E.url())); });
  });
  QObject::connect(page, &QWebEnginePage::findTextFinished, page, [this](const QWebEngineFindTextResult& R) {
    if (OnFindResult) vcl::Guarded([&] { OnFindResult(this, R.numberOfMatches()); });
  });
  QObject::connect(page, &QWebEnginePage::fullScreenRequested, page, [this](QWebEngineFullScreenRequest R) {
    // The engine waits for an answer before it switches, so the request is accepted here and only
    // the owner's reaction is deferred.
    R.accept();
    const bool on = R.toggleOn();
    Defer([this, on] {
      if (OnFullScreenModeChange) OnFullScreenModeChange(this, on);
    });
  });
  QObject::connect(page, &QWebEnginePage::linkHovered, page, [this](const QString& Url) {
    if (OnStatusMessage) vcl::Guarded([&] { OnStatusMessage(this, vcl::FromQString(Url)); });
  });
  QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, page, [impl](const QString&, bool Ok) {
    // The flag and the stored callback are cleared before the callback runs, so Done may start the
    // next PrintToPDF without being refused or having its own callback wiped.
    impl->PdfPrinting = false;
    auto done = std::move(impl->PdfDone);
    impl->PdfDone = nullptr;
    if (done) vcl::Guarded([&] { done(Ok); });
  });
}

TBrowserControl::~TBrowserControl() {
  // First of all, so that signals raised during the teardown below find no control to report to.
  FImpl->Page->FImpl = nullptr;
  if (FImpl->View != nullptr) {
    // The page is taken off the view before the view is deleted, because the page is dealt with
    // separately below and may have to live on.
    FImpl->View->setPage(nullptr);
    delete FImpl->View.data();
  }
  if (FImpl->DevTools != nullptr) FImpl->Page->setDevToolsPage(nullptr);
  // The interceptor is freed with FImpl right after this body, while the page may still exist.
  FImpl->Page->setUrlRequestInterceptor(nullptr);
  if (FImpl->PdfPrinting) {
    // The engine stops the whole program when a page it is printing to a
    // file goes before the print has ended ("Save to PDF..." and the window
    // closed at once): cut off from this control, the page goes then.
    TBrowserPage* page = FImpl->Page;
    // Removes the connections whose handlers hold the control and its state. It has to come before
    // the next connection, which it would otherwise remove too. The pending Done callback is never
    // called in this case.
    QObject::disconnect(page, nullptr, nullptr, nullptr);
    QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, page,
                     [page](const QString&, bool) { page->deleteLater(); });
    return;
  }
  delete FImpl->Page;
}

void TBrowserControl::CreateWindowHandle(const TCreateParams& Params) {
  // The base class makes the window first, since the view needs its outer widget as parent.
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* view = new TBrowserView(FImpl.get(), impl->Outer.data());
  // The page already exists and may have loaded something; the view only shows it. A new window
  // handle therefore gets a new view on the same page.
  view->setPage(FImpl->Page);
  FImpl->View = view;
  vcl::AttachInner(*impl, view);
}

void TBrowserControl::LoadURL(const AnsiString& URL) {
  FImpl->ShowingErrorPage = false;
  // Turns script back on after LoadErrorPage switched it off for the same page object.
  FImpl->Page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  FImpl->Page->load(QUrl(Q(URL)));
}

void TBrowserControl::LoadErrorPage(const WideString& Html) {
  // Read before the flag is set. If an error page is already showing, MainFrameURL returns the
  // stored address, so a second error page in a row still keeps the original failed one.
  FImpl->FailedURL = MainFrameURL();
  FImpl->ShowingErrorPage = true;
  FImpl->Page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  // No base address: the page has an origin of its own, never the failed
  // site's.
  FImpl->Page->setHtml(vcl::ToQString(Html), QUrl());
}

AnsiString TBrowserControl::MainFrameURL() const {
  // The engine's own address would be that of the substitute HTML, not the one the user asked for.
  if (FImpl->ShowingErrorPage) return FImpl->FailedURL;
  return A(FImpl->Page->url());
}

WideString TBrowserControl::Title() const { return vcl::FromQString(FImpl->Page->title()); }
bool TBrowserControl::IsLoading() const { return !FImpl->ShowingErrorPage && FImpl->Page->isLoading(); }
bool TBrowserControl::CanGoBack() const { return FImpl->Page->action(QWebEnginePage::Back)->isEnabled(); }
bool TBrowserControl::CanGoForward() const { return FImpl->Page->action(QWebEnginePage::Forward)->isEnabled(); }

void TBrowserControl::GoBack() {
  FImpl->ShowingErrorPage = false;
  FImpl->Page->triggerAction(QWebEnginePage::Back);
}
void TBrowserControl::GoForward() {
  FImpl->ShowingErrorPage = false;
  FImpl->Page->triggerAction(QWebEnginePage::Forward);
}
void TBrowserControl::Reload(bool IgnoreCache) {
  if (FImpl->ShowingErrorPage) {
    // Reloading the engine's page would only show the error text again, so the failed address is
    // loaded anew. IgnoreCache has no effect on this path.
    LoadURL(FImpl->FailedURL);
    return;
  }
  FImpl->Page->triggerAction(IgnoreCache ? QWebEnginePage::ReloadAndBypassCache : QWebEnginePage::Reload);
}
void TBrowserControl::StopLoad() { FImpl->Page->triggerAction(QWebEnginePage::Stop); }
void TBrowserControl::Cut() { FImpl->Page->triggerAction(QWebEnginePage::Cut); }
void TBrowserControl::Copy() { FImpl->Page->triggerAction(QWebEnginePage::Copy); }
void TBrowserControl::Paste() { FImpl->Page->triggerAction(QWebEnginePage::Paste); }
void TBrowserControl::SelectAll() { FImpl->Page->triggerAction(QWebEnginePage::SelectAll); }

// Inverse of SetZoomLevel: a factor of 1.44 gives log(1.44) / log(1.2) = 2, and a factor of 1
// gives level 0.
double TBrowserControl::ZoomLevel() const { return std::log(FImpl->Page->zoomFactor()) / std::log(1.2); }

void TBrowserControl::SetZoomLevel(double Level) {
  // The limits correspond to levels of about -7.6 and 8.8. Level 10 would mean a factor of about
  // 6.19, is held to 5.0, and then reads back as about 8.83 rather than 10.
  FImpl->Page->setZoomFactor(std::clamp(std::pow(1.2, Level), 0.25, 5.0));
}

void TBrowserControl::Find(const WideString& Text, bool Forward, bool MatchCase, bool FindNext) {
  QWebEnginePage::FindFlags flags;
  if (!Forward) flags |= QWebEnginePage::FindBackward;
  if (MatchCase) flags |= QWebEnginePage::FindCaseSensitively;
  // A new search starts over from the page's top.
  if (!FindNext) FImpl->Page->findText(QString());
  FImpl->Page->findText(vcl::ToQString(Text), flags);
}

void TBrowserControl::StopFinding() { FImpl->Page->findText(QString()); }

void TBrowserControl::Print(std::function<void(bool Ok)> Done) {
  // Printing goes through the view, so before the window exists it is refused like a missing
  // printer. Done is then called before this method returns.
  QWebEngineView* view = FImpl->View;
  QPrinter* printer = Printer()->Impl().Native.get();
  if (view == nullptr || printer == nullptr || Printer()->PrinterName().empty()) {
    if (Done) Done(false);
    return;
  }
  // The handler has to disconnect itself, but its connection is known only after connect returns.
  // The shared pointer lets it see the value filled in afterwards.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(view, &QWebEngineView::printFinished, view, [connection, Done](bool Ok) {
    // Makes the connection good for one print; otherwise an old Done would be called again after
    // each later one.
    QObject::disconnect(*connection);
    if (Done) vcl::Guarded([&] { Done(Ok); });
  });
  ApplyJobOptions(*Printer());  // the chosen bin goes with the job
  view->print(printer);
}

void TBrowserControl::PrintToPDF(const WideString& FileName, std::function<void(bool Ok)> Done) {
  // One print to a file at a time: the engine ended the process when a
  // second one overlapped the first and the page then went.
  // A page that has never loaded anything has nothing to print, and the
  // engine stopped the process a few seconds after such a print began (a
  // tab that shows a section, in a long random walk of the program).
  if (FImpl->PdfPrinting || FImpl->Page->url().isEmpty()) {
    if (Done) Done(false);
    return;
  }
  FImpl->PdfDone = std::move(Done);
  // Set before the engine is asked, so the overlap check and the destructor both see the print
  // from its first moment. Only pdfPrintingFinished clears it.
  FImpl->PdfPrinting = true;
  FImpl->Page->printToPdf(vcl::ToQString(FileName));
}

bool TBrowserControl::PrintingToPDF() const { return FImpl->PdfPrinting; }

void TBrowserControl::GetSource(std::function<void(const WideString& Source)> Received) {
  // The engine answers later, when the page may be gone. The weak pointer is then null and
  // Received is not called.
  QPointer<QWebEnginePage> page = FImpl->Page;
  FImpl->Page->toHtml([page, Received](const QString& Html) {
    if (page != nullptr && Received) vcl::Guarded([&] { Received(vcl::FromQString(Html)); });
  });
}

void TBrowserControl::ExecuteJavaScript(const WideString& Script, std::function<void(const WideString&)> Done) {
  QPointer<QWebEnginePage> page = FImpl->Page;
  FImpl->Page->runJavaScript(vcl::ToQString(Script), 0, [page, Done](const QVariant& Result) {
    // The result is turned into text: the number 3 arrives as "3", while an object has no text
    // form and arrives empty.
    if (page != nullptr && Done) vcl::Guarded([&] { Done(vcl::FromQString(Result.toString())); });
  });
}

void TBrowserControl::ShowDevTools(TBrowserControl* Tools) {
  TBrowserControl* tools = Tools;
  // A page cannot show its own tools, so passing this control changes nothing, and neither does
  // null; CloseDevTools is the way to detach them.
  if (tools == nullptr || tools == this) return;
  FImpl->DevTools = tools;
  FImpl->Page->setDevToolsPage(tools->FImpl->Page);
}

void TBrowserControl::CloseDevTools() {
  if (FImpl->DevTools == nullptr) return;
  FImpl->Page->setDevToolsPage(nullptr);
  FImpl->DevTools = nullptr;
}

// Asks the engine rather than the DevTools field, so it reflects what is really attached.
bool TBrowserControl::HasDevTools() const { return FImpl->Page->devToolsPage() != nullptr; }

void TBrowserControl::Defer(std::function<void()> F) {
  // A zero timer fires on a later pass of the event loop, once the engine's callback has returned.
  // With the page as its context, a call still waiting is dropped when the page is deleted.
  QTimer::singleShot(0, FImpl->Page, [F = std::move(F)] { vcl::Guarded(F); });
}
