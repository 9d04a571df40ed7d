// The small download thread of "Save Image As": one GET of a URL into a
// file, on a thread of its own that frees itself when it ends. Nobody waits
// for it and it reports nothing.
#pragma once

#include "platform/rtl/Thread.h"
#include "platform/rtl/Types.h"

class TvxDownloader : public TThread {
  VX_CLASS(TvxDownloader, TThread)

  // Starts at once.
  TvxDownloader(const WideString& URL, const WideString& FileName);

  // The body lands in the file only after a 2xx answer that arrived whole:
  // a failed download leaves an existing file as it was.
  static bool Download(const WideString& URL, const WideString& FileName);

protected:
  void Execute() override;

private:
  WideString FURL;
  WideString FFileName;
};

// Starts a downloader for the URL and the file.
void StartDownloader(const WideString& URL, const WideString& FileName);
