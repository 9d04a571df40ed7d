// Tdm.HttpGetToStream: the small GET of the update check, standing for the
// system's Internet service: the environment's proxy, redirects followed
// (http and https only).
#include <algorithm>
#include <vector>

#include "datamodule/uDM.h"
#include "platform/net/IdException.h"
#include "platform/net/IdHTTP.h"
#include "platform/rtl/Streams.h"

namespace {

// The body is handed on in writes of this size when it is not read at once.
constexpr Integer HttpChunkSize = 2049;

std::vector<AnsiString> HeaderLines(const AnsiString& Headers) {
  std::vector<AnsiString> lines;
  AnsiString line;
  for (char c : Headers + "\n") {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

}  // namespace

Integer Tdm::HttpGetToStream(TStream& Stream, const AnsiString& URL, const AnsiString& Headers, bool ReadOnce,
                             Integer BytesToRead) {
  TIdHTTP http;
  http.UserAgent = "Vellumix";
  http.UseEnvironmentProxy = true;
  http.ConnectTimeout = 5000;
  http.HandleRedirects = true;
  http.RedirectMaximum = 10;
  http.CustomHeaders = HeaderLines(Headers);

  TMemoryStream body;
  Integer code = 0;
  try {
    code = http.Get(URL, body);
  } catch (const EIdException&) {
    return 0;
  }
  if (code != 200 && code != 302) return code;

  const auto* data = static_cast<const char*>(body.Memory());
  const Int64 size = body.Size();
  if (ReadOnce) {
    const Int64 n = std::min<Int64>(size, std::max<Integer>(BytesToRead, 0));
    if (n > 0) Stream.WriteBuffer(data, n);
  } else {
    for (Int64 at = 0; at < size; at += HttpChunkSize)
      Stream.WriteBuffer(data + at, std::min<Int64>(HttpChunkSize, size - at));
  }
  return 200;
}
