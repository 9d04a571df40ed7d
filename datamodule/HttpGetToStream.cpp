// Tdm.HttpGetToStream: the small GET of the update check, standing for the
// system's Internet service: the environment's proxy, redirects followed
// (http and https only).
#include <algorithm>

#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Streams.h"

namespace {

// The body is handed on in writes of this size when it is not read at once.
constexpr Integer HttpChunkSize = 2049;

}  // namespace

Integer Tdm::HttpGetToStream(TStream& Stream, const AnsiString& URL, const AnsiString& Headers, bool ReadOnce,
                             Integer BytesToRead) {
  AnsiString body;
  const Integer code = HttpGetBody(URL, Headers, "Vellumix", 5000, body, 0, RootCertFile);
  if (code != 200 && code != 302) return code;

  const char* data = body.data();
  const Int64 size = static_cast<Int64>(body.size());
  if (ReadOnce) {
    const Int64 n = std::min<Int64>(size, std::max<Integer>(BytesToRead, 0));
    if (n > 0) Stream.WriteBuffer(data, n);
  } else {
    for (Int64 at = 0; at < size; at += HttpChunkSize)
      Stream.WriteBuffer(data + at, std::min<Int64>(HttpChunkSize, size - at));
  }
  return 200;
}
