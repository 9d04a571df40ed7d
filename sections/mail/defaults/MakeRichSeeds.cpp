// The build step that makes the rich seeds of the message templates from
// their plain seeds: each rich seed is a document in the native stored form
// holding the plain seed's text, one paragraph a line, in the default text
// style, so that a rich message starts with the same words as a plain one
// and its placeholders are replaced item by item.
//
//   MakeRichSeeds <plain seed> <rich seed> [<plain seed> <rich seed> ...]
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileStream.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s <plain seed> <rich seed> [...]\n", argv[0]);
    return 2;
  }
  try {
    for (int i = 1; i + 1 < argc; i += 2) {
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 1;
      }
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      TRVStyle style;
      TRVDocument document(&style);
      // The seeds are written in UTF-8 (plain ASCII today).
      document.LoadTextW(UTF8Decode(bytes), 0, 0);
      TFileStream out(argv[i + 1], fmCreate);
      SaveRVFToStream(document, out);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
