// Reading printed PDF files back through poppler's own tools (pdfinfo,
// pdftotext, pdftoppm), an independent peer of the print path.
#pragma once

#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace pdfpeer {

inline std::string Run(const std::string& Command) {
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::string Quote(const std::string& S) { return "'" + S + "'"; }

inline int Pages(const std::string& Pdf) {
  std::smatch m;
  const std::string info = Run("pdfinfo " + Quote(Pdf) + " 2>/dev/null");
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

inline std::string Title(const std::string& Pdf) {
  std::smatch m;
  const std::string info = Run("pdfinfo " + Quote(Pdf) + " 2>/dev/null");
  return std::regex_search(info, m, std::regex("Title:\\s+([^\\n]*)")) ? std::string(m[1]) : std::string();
}

// The page size in points.
inline std::pair<double, double> PageSize(const std::string& Pdf) {
  std::smatch m;
  const std::string info = Run("pdfinfo " + Quote(Pdf) + " 2>/dev/null");
  if (!std::regex_search(info, m, std::regex("Page size:\\s+([\\d.]+) x ([\\d.]+)"))) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

inline std::string Text(const std::string& Pdf, int From, int To) {
  return Run("pdftotext -layout -f " + std::to_string(From) + " -l " + std::to_string(To) + " " + Quote(Pdf) +
             " - 2>/dev/null");
}

struct Word {
  double XMin, YMin, XMax, YMax;
  std::string Text;
};

// The words of pages From..To (all pages when From is 0) with their boxes
// in points.
inline std::vector<Word> Words(const std::string& Pdf, int From = 0, int To = 0) {
  std::vector<Word> words;
  const std::string range =
      From > 0 ? "-f " + std::to_string(From) + " -l " + std::to_string(To) + " " : std::string();
  const std::string html = Run("pdftotext -bbox " + range + Quote(Pdf) + " - 2>/dev/null");
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  return words;
}

// The colour of one pixel of a page rendered at Dpi (RGB bytes; empty when
// poppler gave no picture).
inline std::vector<int> Pixel(const std::string& Pdf, int Page, int X, int Y, int Dpi = 20) {
  const std::string ppm = Run("pdftoppm -r " + std::to_string(Dpi) + " -f " + std::to_string(Page) + " -l " +
                              std::to_string(Page) + " -x " + std::to_string(X) + " -y " + std::to_string(Y) +
                              " -W 1 -H 1 " + Quote(Pdf) + " 2>/dev/null");
  if (ppm.size() < 3 || ppm.compare(0, 2, "P6") != 0) return {};
  const std::string rgb = ppm.substr(ppm.size() - 3);
  return {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]), static_cast<unsigned char>(rgb[2])};
}

// A whole page rendered once at Dpi, for many pixel probes.
struct Picture {
  int Width = 0, Height = 0;
  std::string Rgb;
  // RGB bytes of a pixel; empty outside the picture.
  std::vector<int> At(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height) return {};
    const std::size_t i = (static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(X)) * 3;
    return {static_cast<unsigned char>(Rgb[i]), static_cast<unsigned char>(Rgb[i + 1]),
            static_cast<unsigned char>(Rgb[i + 2])};
  }
};

inline Picture Render(const std::string& Pdf, int Page, int Dpi) {
  Picture p;
  const std::string ppm = Run("pdftoppm -r " + std::to_string(Dpi) + " -f " + std::to_string(Page) + " -l " +
                              std::to_string(Page) + " " + Quote(Pdf) + " 2>/dev/null");
  // "P6", blanks, width, height, maximum (255), one blank, the pixels.
  std::size_t pos = 2;
  int fields[3] = {0, 0, 0};
  if (ppm.compare(0, 2, "P6") != 0) return p;
  for (int& field : fields) {
    while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    while (pos < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[pos]))) field = field * 10 + (ppm[pos++] - '0');
  }
  ++pos;
  const std::size_t bytes = static_cast<std::size_t>(fields[0]) * static_cast<std::size_t>(fields[1]) * 3;
  if (fields[2] != 255 || ppm.size() < pos + bytes) return p;
  p.Width = fields[0];
  p.Height = fields[1];
  p.Rgb = ppm.substr(pos, bytes);
  return p;
}

}  // namespace pdfpeer
