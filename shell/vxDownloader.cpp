/*
 * Fetches a URL into a file on a background thread, with Execute handing the stored names to the
 * static Download.
 */
#include "shell/vxDownloader.h"

#include <exception>

#include "platform/net/IdHTTP.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileStream.h"

TvxDownloader::TvxDownloader(const WideString& URL, const WideString& FileName) : FURL(URL), FFileName(FileName) {
  // Set before Start, because a quick download could end before the flag is in place.
  SetFreeOnTerminate(true);
  Start();
}

bool TvxDownloader::Download(const WideString& URL, const WideString& FileName) {
  try {
    TIdHTTP http;
    http.HandleRedirects = true;
    TReplacingFileStream file(UTF8Encode(FileName));
    const Integer code = http.Get(UTF8Encode(URL), file);
    if (code < 200 || code > 299 || !http.TransferError.empty()) return false;
    file.Commit();
    return true;
  } catch (const std::exception&) {
    // A failed download reports nothing; the target stays as it was.
    return false;
  }
}

void TvxDownloader::Execute() { Download(FURL, FFileName); }

// The object deletes itself, so the pointer is deliberately not kept.
void StartDownloader(const WideString& URL, const WideString& FileName) { new TvxDownloader(URL, FileName); }
