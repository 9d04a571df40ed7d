/*
 * Gives the mail tests temporary folders, file access, sample messages and a second opinion on
 * saved messages from a Python script. ReadWithPython runs the script named by MIME_READER over
 * the saved files and turns its tab-separated output into one TReaderFacts for each path, which
 * tests query through One and All. Trouble with a folder or the script is recorded as a test
 * failure without ending the test. A test environment fixes the time zone before the tests run,
 * and the Python process inherits it.
 */
#include "MimeTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace mimetest {

namespace {

// Dates are checked against one fixed zone: Central European time, with its
// summer time, written as a POSIX rule so that no zone database is needed.
class TZoneEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // POSIX counts offsets westward, so CET-1 is one hour ahead of UTC. Summer time starts on the
    // last Sunday in March (M3.5.0, at 02:00 by default) and ends on the last Sunday in October at
    // 03:00. tzset makes the C library take up the new value.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
};
// The variable exists for its initializer, which registers the environment during static
// initialization. googletest owns the object from then on, so it must not be deleted here.
const auto* const zone = ::testing::AddGlobalTestEnvironment(new TZoneEnvironment);

// Undoes the escapes that keep a value on one line of the script's output. Reading from left to
// right matters: backslash, backslash, n becomes a backslash and an n, not a line break. A single
// backslash at the very end stays as it is.
std::string Unescape(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      r += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    } else {
      r += s[i];
    }
  }
  return r;
}

}  // namespace

// Process id, counter and the six X that mkdtemp replaces keep the names apart, also between test
// processes running side by side. mkdtemp writes the final name into pattern, which is why the
// string isn't const. An empty VX_TEST_TMP counts as unset. Nothing here deletes the folder.
std::string MakeTestFolder() {
  static std::atomic<int> counter{0};
  const char* base = getenv("VX_TEST_TMP");
  std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(root);
  std::string pattern = (root / ("mime-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot make " << pattern;
  }
  return pattern;
}

// Binary mode leaves line ends and zero bytes as they are. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A file that can't be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string TReaderFacts::One(const std::string& key) const {
  const auto it = Facts.find(key);
  return it == Facts.end() ? std::string("<none>") : it->second;
}

std::vector<std::string> TReaderFacts::All(const std::string& key) const {
  std::vector<std::string> values;
  const auto range = Facts.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) values.push_back(it->second);
  return values;
}

// One process handles all paths. The result has one entry for each path even after a failure, when
// entries may be empty, so callers can index it by the position of the path.
std::vector<TReaderFacts> ReadWithPython(const std::vector<std::string>& paths) {
  std::vector<TReaderFacts> all;
  const char* script = getenv("MIME_READER");
  if (!script) {
    ADD_FAILURE() << "MIME_READER is not set";
    return std::vector<TReaderFacts>(paths.size());
  }
  // -S keeps Python from loading its site module. The single quotes hold a path with spaces
  // together in the shell.
  std::string command = std::string("python3 -S '") + script + "'";
  for (const auto& path : paths) command += " '" + path + "'";
  // Error output joins the normal output, so a Python traceback shows up in the failure messages
  // below.
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return std::vector<TReaderFacts>(paths.size());
  }
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // pclose waits for the script to end and returns its status, so it comes after the loop that has
  // read the pipe to its end.
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    // Lines without a tab, for example from a traceback, are not facts.
    if (tab == std::string::npos) continue;
    const std::string key = line.substr(0, tab);
    // A file line opens a new record, and the facts after it go there. The name on it isn't kept,
    // so the script has to report the files in the order of the command line.
    if (key == "file") {
      all.emplace_back();
      continue;
    }
    if (!all.empty()) all.back().Facts.emplace(key, Unescape(line.substr(tab + 1)));
  }
  EXPECT_EQ(all.size(), paths.size()) << output;
  // Pads or cuts the list when the number of records is wrong, so that indexing by path stays in
  // range.
  all.resize(paths.size());
  return all;
}

// front() is valid because one path gives exactly one entry.
TReaderFacts ReadWithPython(const std::string& path) { return ReadWithPython(std::vector<std::string>{path}).front(); }

// The counter runs on across tests and gives each save its own file, so a test can save more than
// once into the same folder.
TReaderFacts SaveAndReadWithPython(TIdMessage& message, const std::string& folder) {
  static std::atomic<int> counter{0};
  const std::string path = folder + "/written-" + std::to_string(counter++) + ".eml";
  message.SaveToFile(path);
  return ReadWithPython(path);
}

// Expects bare line feeds: a text that already has CR LF would end up with two CRs in front of the
// LF.
std::string Crlf(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  // The bytes are taken as unsigned because a negative char would make c >> 4 a negative index.
  // For example, 0x89 gives the digits 8 and 9.
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

const std::vector<TFixture>& Fixtures() {
  // Built on the first call and shared afterwards. Only "related", "mixed" and "nested" have an
  // attachment. In "cyrillic" the = at a line end is a soft break, so the decoded line reads
  // "second line joined"; tests quote header lines of this message literally. "mixed" has raw
  // iso-8859-1 bytes in its text and a percent-encoded UTF-8 file name, Grüße.pdf.
  static const std::vector<TFixture> fixtures = {
      {"cyrillic",
       Crlf("Received: from mx.example.test by inbox.example.test; Tue, 1 Jul 2003 10:52:40 +0200\n"
            "X-UIDL: 0001abcd\n"
            "From: =?windows-1251?B?yOLg7Q==?= <ivan@example.test>\n"
            "To: anna@example.test\n"
            "Subject: =?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=\n"
            "Date: Tue, 1 Jul 2003 10:52:37 +0200\n"
            "Message-ID: <c1@example.test>\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=\"windows-1251\"\n"
            "Content-Transfer-Encoding: quoted-printable\n"
            "\n"
            "=CF=F0=E8=E2=E5=F2, =EC=E8=F0!\n"
            "second line=\n"
            " joined\n")},
      {"alternative",
       Crlf("From: Anna <anna@example.test>\n"
            "To: bob@example.test\n"
            "Subject: Plain and HTML\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/alternative; boundary=\"alt-1\"\n"
            "\n"
            "--alt-1\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "\n"
            "Hello plain\n"
            "--alt-1\n"
            "Content-Type: text/html; charset=utf-8\n"
            "Content-Transfer-Encoding: quoted-printable\n"
            "\n"
            "<p>Hello =3D html</p>\n"
            "--alt-1--\n")},
      {"related",
       Crlf("From: Anna <anna@example.test>\n"
            "To: bob@example.test\n"
            "Subject: A picture\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/related; type=\"text/html\"; boundary=\"rel-1\"\n"
            "\n"
            "--rel-1\n"
            "Content-Type: text/html; charset=us-ascii\n"
            "\n"
            "<p><img src=\"cid:pic1@example.test\"></p>\n"
            "--rel-1\n"
            "Content-Type: image/png; name=\"pic.png\"\n"
            "Content-Transfer-Encoding: base64\n"
            "Content-ID: <pic1@example.test>\n"
            "Content-Disposition: inline; filename=\"pic.png\"\n"
            "\n"
            "iVBORw0KGgoAAAANSUhEUg==\n"
            "--rel-1--\n")},
      {"mixed",
       Crlf("From: Anna <anna@example.test>\n"
            "To: bob@example.test\n"
            "Subject: The report\n"
            "X-Unknown-Header: keep me\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"mix-1\"\n"
            "\n"
            "--mix-1\n"
            "Content-Type: text/plain; charset=iso-8859-1\n"
            "Content-Transfer-Encoding: 8bit\n"
            "\n"
            "Gr\xfc\xdf" "e\n"
            "--mix-1\n"
            "Content-Type: application/pdf\n"
            "Content-Transfer-Encoding: base64\n"
            "Content-Disposition: attachment; filename*=UTF-8''Gr%C3%BC%C3%9Fe.pdf\n"
            "Content-Description: Monthly report\n"
            "\n"
            "JVBERi0xLjQKAP8=\n"
            "--mix-1--\n")},
      {"nested",
       Crlf("From: Anna <anna@example.test>\n"
            "To: bob@example.test\n"
            "Subject: Nested\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"outer\"\n"
            "\n"
            "--outer\n"
            "Content-Type: multipart/alternative; boundary=\"inner\"\n"
            "\n"
            "--inner\n"
            "Content-Type: text/plain\n"
            "\n"
            "inner plain\n"
            "--inner\n"
            "Content-Type: text/html\n"
            "\n"
            "<b>inner html</b>\n"
            "--inner--\n"
            "\n"
            "--outer\n"
            "Content-Type: application/zip; name=\"a.zip\"\n"
            "Content-Transfer-Encoding: base64\n"
            "\n"
            "UEsFBgAAAAAAAAAAAAAAAAAAAAAAAA==\n"
            "--outer--\n")},
      {"preamble",
       Crlf("From: Anna <anna@example.test>\n"
            "To: bob@example.test\n"
            "Subject: Preamble\n"
            "MIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"pre\"\n"
            "\n"
            "This is a multi-part message in MIME format.\n"
            "\n"
            "--pre\n"
            "Content-Type: text/plain\n"
            "\n"
            "the text\n"
            "--pre--\n")},
  };
  return fixtures;
}

// An unknown name throws, since a reference can't say that nothing was found. The returned
// reference stays valid because the list is static.
const TFixture& Fixture(const std::string& name) {
  for (const auto& f : Fixtures()) {
    if (name == f.Name) return f;
  }
  throw std::runtime_error("no fixture " + name);
}

}  // namespace mimetest
