// The feed reader against a bare pugixml parse of the same document.
//
// A generated RSS 2.0 document (fixed seed) of 5 000 items, each with title,
// link, GUID, date, author, enclosure, a description and a content:encoded in
// CDATA, about 1.3 kB an item, is read whole by TSimpleRSS (decoding, parse,
// items and their dates, links and texts in UTF-16) and parsed by pugixml
// alone (the floor: its DOM, nothing read out of it). Printed: the best and
// the median of the rounds for both, the ratio, and whether the reader stays
// under the figure to reach, 0.5 s for the 5 000 items.
//
//   feed_bench [items] [rounds]   (defaults 5000 and 9)
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/feed/SimpleRSS.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Document(int Items) {
  std::mt19937 random(115);
  const auto words = [&](int n) {
    static const char* const vocabulary[] = {"feed", "reader", "news", "today", "update", "release", "notes",
                                             "weather", "market", "space", "story", "time", "world", "code"};
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + vocabulary[random() % 14];
    return s;
  };
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                  "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">\n<channel>\n"
                  "<title>Bench</title><link>http://bench.example.com/</link><description>d</description>\n";
  static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int i = 0; i < Items; ++i) {
    const std::string n = std::to_string(i);
    char date[64];
    std::snprintf(date, sizeof date, "%s, %02d Mar 2024 %02d:%02d:%02d +0100", days[i % 7], 1 + i % 28, i % 24,
                  i % 60, (i * 7) % 60);
    s += "<item>\n<title>" + words(8) + " &amp; " + n + "</title>\n<link>http://bench.example.com/posts/" + n +
         ".html</link>\n<guid isPermaLink=\"false\">bench-" + n + "</guid>\n<pubDate>" + date +
         "</pubDate>\n<author>writer" + n + "@bench.example.com (Writer " + n + ")</author>\n"
         "<enclosure url=\"http://media.bench.example.com/" + n + ".mp3\" type=\"audio/mpeg\" length=\"" +
         std::to_string(random() % 100000000) + "\"/>\n<description>" + words(40) + "</description>\n"
         "<content:encoded><![CDATA[<p>" + words(60) + "</p><p><a href=\"http://x.example.com/?a=1&amp;b=2\">" +
         words(5) + "</a></p>]]></content:encoded>\n</item>\n";
  }
  return s + "</channel>\n</rss>\n";
}

struct TTimes {
  double Best = 1e9, Median = 0;
};

template <typename Work>
TTimes Measure(int Rounds, Work work) {
  std::vector<double> seconds;
  for (int r = 0; r < Rounds; ++r) {
    const auto start = Clock::now();
    work();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return {seconds.front(), seconds[seconds.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const int items = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string document = Document(items);
  std::size_t read = 0;
  const TTimes ours = Measure(rounds, [&] {
    TSimpleRSS feed;
    feed.LoadFromBytes(document);
    read = feed.Items().size();
  });
  if (read != static_cast<std::size_t>(items)) {
    std::printf("the reader read %zu items of %d\n", read, items);
    return 1;
  }
  const TTimes peer = Measure(rounds, [&] {
    pugi::xml_document parsed;
    if (!parsed.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_utf8)) std::abort();
  });
  std::printf("feed of %d items, %.1f MB, best and median of %d rounds\n", items, document.size() / 1e6, rounds);
  std::printf("  TSimpleRSS      %8.4f s  %8.4f s\n", ours.Best, ours.Median);
  std::printf("  pugixml parse   %8.4f s  %8.4f s\n", peer.Best, peer.Median);
  std::printf("  ratio (median)  %8.2f\n", ours.Median / peer.Median);
  const double figure = 0.5 * items / 5000.0;
  std::printf("  figure to reach: under %.2f s: %s\n", figure, ours.Median < figure ? "reached" : "NOT reached");
  return 0;
}
