// The document statistics of a 1 MB text (paragraphs of seeded words, a few
// hundred distinct ones), beside `wc -w` counting the words of the same text
// written to a file. Printed: the seconds of the analysis with its word
// count, the seconds of wc with its count, and the ratio. The target is the
// analysis under 2 s.
//
//   notes_statistics_bench [bytes]   (default 1 048 576)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "sections/notes/uDocumentStatisticsForm.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1048576;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  VclTest::Begin();
  std::mt19937 r(95);
  static const char* const stems[] = {"read", "statistic", "casa", "perro", "document", "word", "sentence", "the",
                                      "and", "syllable", "well-known", "figure", "density", "grade", "ease"};
  std::string text;
  std::string paragraph;
  while (text.size() < bytes) {
    paragraph.clear();
    const int words = 8 + static_cast<int>(r() % 40);
    for (int i = 0; i < words; ++i) {
      if (i > 0) paragraph += (r() % 9 == 0) ? ". " : " ";
      paragraph += stems[r() % std::size(stems)];
      paragraph += std::to_string(r() % 40);  // a few hundred distinct words
    }
    text += paragraph + ".\n";
  }

  TRVStyle style;
  auto form = std::make_unique<TForm>(nullptr, 0);
  auto* view = new TRichView(form.get());
  view->SetStyle(&style);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    view->AddNLW(UTF8Decode(text.substr(start, end - start)), 0, 0);
    start = end + 1;
  }
  const auto t0 = Clock::now();
  TDocumentStatisticsForm statistics(nullptr, view, nullptr);
  statistics.Analyze();
  const double ours = SecondsSince(t0);

  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vx-statistics-bench.txt";
  std::ofstream(file, std::ios::binary) << text;
  const auto t1 = Clock::now();
  long theirs = -1;
  if (FILE* p = popen(("wc -w < '" + file.string() + "'").c_str(), "r")) {
    if (std::fscanf(p, "%ld", &theirs) != 1) theirs = -1;
    pclose(p);
  }
  const double peer = SecondsSince(t1);
  std::filesystem::remove(file);
  std::printf("text %zu bytes\n", text.size());
  std::printf("statistics: %.3f s, %d words, %d unique, %d sentences\n", ours, statistics.Counts().Words,
              statistics.Counts().UniqueWords, statistics.Counts().Sentences);
  std::printf("wc -w:      %.3f s, %ld words\n", peer, theirs);
  std::printf("ratio %.1f (target: the analysis under 2 s)\n", peer > 0 ? ours / peer : 0.0);
  VclTest::End();
  return ours < 2.0 ? 0 : 1;
}
