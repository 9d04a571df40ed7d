// Imports mail files into a mail folder: single messages (".eml"), Unix
// mailbox files (".mbx" and the stores of other mail programs, which have no
// fixed extension) and ".dbx" files. Each reader cuts its file into raw
// messages, parses each one as a MIME message without decoding its parts and
// stores it through the data module with the raw text kept.
//
// One file is one transaction of the main database: every message of the
// file is stored, or, when storing fails, none is. A message that cannot be
// parsed is skipped and counted. The folder's item count rises by one per
// stored message once the file's messages are in.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

class Tdm;

// Bytes done and the file's size.
using TMailImportProgress = std::function<void(Int64 Done, Int64 Total)>;

struct TMailImportResult {
  // The file was read and its messages stored (some may have been skipped).
  bool Ok = false;
  Integer Stored = 0;
  Integer Skipped = 0;
  // Why the import failed, naming the file.
  AnsiString Error;
};

// Calls Message for each message of a mailbox file's bytes, with each line
// ended by CR LF, and the offset after it. A line beginning "From " at the
// file's start or after an empty line separates messages and is not kept;
// the empty line before it ends the previous message and is not kept either
// (nor one at the file's end). Other lines stay as they are.
void SplitMailbox(const AnsiString& Bytes, const std::function<void(const AnsiString& Message, Int64 End)>& Message);

// False for what no message can be: empty, holding a NUL byte, or not
// starting with a header field.
bool IsParsableMessage(const AnsiString& Text);

TMailImportResult ImportEmlFile(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                const TMailImportProgress& Progress = {});
TMailImportResult ImportMailboxFile(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                    const TMailImportProgress& Progress = {});
// Messages stored so far (in the file's transaction) and the messages the
// file holds.
using TMailImportCount = std::function<void(Integer Stored, Integer Total)>;
TMailImportResult ImportDbxFile(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                const TMailImportProgress& Progress = {}, const TMailImportCount& Stored = {});
// The reader the extension chooses: ".eml", ".dbx", any other a mailbox.
TMailImportResult ImportMailFile(Tdm& Dm, Integer FolderId, const AnsiString& FileName,
                                 const TMailImportProgress& Progress = {});
