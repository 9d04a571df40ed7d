#pragma once
// The generated words of the full-text benchmarks: a vocabulary of random
// lower-case words and ranks drawn from it the way words occur in text (a
// few very often, most rarely), so that the index's posting lists have the
// lengths real items give them.

#include <algorithm>
#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace BenchWords {

// Count distinct words of 3 to 10 letters.
inline std::vector<std::string> MakeVocabulary(std::mt19937& Random, std::size_t Count) {
  std::uniform_int_distribution<int> length(3, 10);
  std::uniform_int_distribution<int> letter(0, 25);
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < Count) {
    std::string word;
    const int n = length(Random);
    for (int i = 0; i < n; ++i) word += static_cast<char>('a' + letter(Random));
    if (seen.insert(word).second) words.push_back(word);
  }
  return words;
}

// Draws word ranks with probability proportional to 1 / (rank + 1).
class TZipf {
public:
  explicit TZipf(std::size_t Count) {
    double sum = 0;
    for (std::size_t i = 0; i < Count; ++i) FCumulative.push_back(sum += 1.0 / static_cast<double>(i + 1));
  }
  std::size_t operator()(std::mt19937& Random) {
    std::uniform_real_distribution<double> u(0, FCumulative.back());
    return static_cast<std::size_t>(std::lower_bound(FCumulative.begin(), FCumulative.end(), u(Random)) -
                                    FCumulative.begin());
  }

private:
  std::vector<double> FCumulative;
};

// 20 to 80 words drawn from Words, blank-separated.
inline std::string Phrase(std::mt19937& Random, TZipf& Zipf, const std::vector<std::string>& Words) {
  std::uniform_int_distribution<int> count(20, 80);
  std::string text;
  const int n = count(Random);
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += Words[Zipf(Random)];
  }
  return text;
}

}  // namespace BenchWords
