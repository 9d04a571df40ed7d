/*
 * Wraps a byte vector into a compound file and takes it out again, using libgsf for the container
 * format. Both directions work in memory: Write builds the whole file before the target stream
 * sees a byte, and Read loads the rest of the source stream before opening it. Each library object
 * is held by a guard that drops its reference on scope exit, also when an exception is thrown.
 */
#include "platform/spreadsheet/cxSSCompoundFile.h"

#include <gsf/gsf.h>

namespace {

// Owns one GObject reference.
template <typename T>
struct TRef {
  T* P = nullptr;
  explicit TRef(T* p) : P(p) {}
  ~TRef() {
    if (P != nullptr) g_object_unref(P);
  }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
};

// The static initialiser runs once, at the first Read or Write; later calls cost only a check.
void InitLibrary() {
  static const bool done = [] {
    gsf_init();
    // A damaged file is reported by Read's own error; the library's
    // complaints about it on the way would only clutter standard error.
    for (const char* domain : {"libgsf", "libgsf:msole"})
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

void TcxSSCompoundFile::Write(const std::vector<Byte>& workbook, TStream& stream) {
  InitLibrary();
  // Declared outside the block so that the finished bytes outlive the storage objects that write
  // into it.
  TRef<GsfOutput> memory(gsf_output_memory_new());
  {
    TRef<GsfOutfile> storage(gsf_outfile_msole_new(memory.P));
    if (storage.P == nullptr) throw EcxSSWriteError("The compound file could not be made");
    TRef<GsfOutput> child(gsf_outfile_new_child(storage.P, "Workbook", FALSE));
    if (child.P == nullptr) throw EcxSSWriteError("The compound file could not be made");
    if (!workbook.empty() && !gsf_output_write(child.P, workbook.size(), workbook.data()))
      throw EcxSSWriteError("The workbook stream could not be written");
    // The child must be closed before its storage: closing the storage completes the container in
    // memory, and only then are the bytes below a whole file.
    gsf_output_close(child.P);
    gsf_output_close(GSF_OUTPUT(storage.P));
  }
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.P));
  const gsf_off_t size = gsf_output_size(memory.P);
  stream.WriteBuffer(bytes, size);
}

std::vector<Byte> TcxSSCompoundFile::Read(TStream& stream) {
  InitLibrary();
  std::vector<Byte> file;
  const Int64 start = stream.Position();
  const Int64 size = stream.Size() - start;
  if (size > 0) {
    file.resize(static_cast<std::size_t>(size));
    stream.ReadBuffer(file.data(), size);
  }
  // A compound file's header alone takes 512 bytes, so anything shorter is refused before the
  // library sees it.
  if (file.size() < 512) throw EcxSSReadError("The data is no workbook file (no compound file)", 0);
  // FALSE leaves the buffer's ownership here; file is declared earlier and so outlives the input
  // that reads from it.
  TRef<GsfInput> input(gsf_input_memory_new(file.data(), static_cast<gsf_off_t>(file.size()), FALSE));
  GError* error = nullptr;
  TRef<GsfInfile> storage(gsf_infile_msole_new(input.P, &error));
  // The library's message is dropped; the null storage decides the outcome.
  if (error != nullptr) g_error_free(error);
  if (storage.P == nullptr) throw EcxSSReadError("The data is no workbook file (no compound file)", 0);
  TRef<GsfInput> child(gsf_infile_child_by_name(storage.P, "Workbook"));
  if (child.P == nullptr) {
    TRef<GsfInput> old(gsf_infile_child_by_name(storage.P, "Book"));
    if (old.P != nullptr) throw EcxSSReadError("The workbook file is of an older version that is not read", 0);
    throw EcxSSReadError("The compound file holds no stream \"Workbook\"", 0);
  }
  std::vector<Byte> out(static_cast<std::size_t>(gsf_input_size(child.P)));
  std::size_t at = 0;
  // Reads blocks of at most 65536 bytes: 150000 bytes come as 65536, 65536 and 18928. On failure
  // the error carries the count already read.
  while (at < out.size()) {
    const std::size_t n = std::min<std::size_t>(out.size() - at, 65536);
    if (gsf_input_read(child.P, n, out.data() + at) == nullptr)
      throw EcxSSReadError("The stream \"Workbook\" cannot be read whole", static_cast<Int64>(at));
    at += n;
  }
  return out;
}
