#include "platform/feed/FeedUrls.h"

#include <cctype>

namespace vxfeed {

namespace {

// The flags tell an empty part from an absent one, so "p?" keeps its question mark when joined
// again.
struct TParts {
  AnsiString Scheme, Authority, Path, Query, Fragment;
  bool HasAuthority = false, HasQuery = false, HasFragment = false;
};

std::size_t SchemeLength(const AnsiString& s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

TParts Split(const AnsiString& s) {
  TParts p;
  std::size_t pos = 0;
  if (const std::size_t n = SchemeLength(s)) {
    p.Scheme = s.substr(0, n);
    pos = n + 1;
  }
  if (s.compare(pos, 2, "//") == 0) {
    p.HasAuthority = true;
    const std::size_t end = s.find_first_of("/?#", pos + 2);
    p.Authority = s.substr(pos + 2, end == AnsiString::npos ? AnsiString::npos : end - pos - 2);
    pos = end == AnsiString::npos ? s.size() : end;
  }
  std::size_t end = s.find_first_of("?#", pos);
  p.Path = s.substr(pos, end == AnsiString::npos ? AnsiString::npos : end - pos);
  pos = end == AnsiString::npos ? s.size() : end;
  if (pos < s.size() && s[pos] == '?') {
    p.HasQuery = true;
    end = s.find('#', pos);
    p.Query = s.substr(pos + 1, end == AnsiString::npos ? AnsiString::npos : end - pos - 1);
    pos = end == AnsiString::npos ? s.size() : end;
  }
  if (pos < s.size() && s[pos] == '#') {
    p.HasFragment = true;
    p.Fragment = s.substr(pos + 1);
  }
  return p;
}

// RFC 3986, 5.2.4.
AnsiString RemoveDotSegments(AnsiString in) {
  // Segments move from the front of in to out. For "/a/b/../c", out grows to "/a/b", the ".." cuts
  // it back to "/a", and "/c" follows, giving "/a/c".
  AnsiString out;
  while (!in.empty()) {
    if (in.compare(0, 3, "../") == 0) {
      in.erase(0, 3);
    } else if (in.compare(0, 2, "./") == 0) {
      in.erase(0, 2);
    } else if (in.compare(0, 3, "/./") == 0) {
      // Leaves the second slash to start the next segment.
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
      in = in.size() == 3 ? AnsiString("/") : in.substr(3);
      // Drops the last segment with its slash. When out is empty nothing is dropped, so ".." can't
      // climb above the root.
      const std::size_t slash = out.rfind('/');
      out.erase(slash == AnsiString::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // Skipping a leading slash makes each pass take at least one character, so the loop ends.
      const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      out += in.substr(0, next);
      in.erase(0, next);
    }
  }
  return out;
}

// Replaces what follows the base's last slash: "/a/b" with "c" gives "/a/c".
AnsiString Merge(const TParts& base, const AnsiString& path) {
  if (base.HasAuthority && base.Path.empty()) return "/" + path;
  const std::size_t slash = base.Path.rfind('/');
  return slash == AnsiString::npos ? path : base.Path.substr(0, slash + 1) + path;
}

}  // namespace

bool HasScheme(const AnsiString& Reference) { return SchemeLength(Reference) != 0; }

AnsiString ResolveUrl(const AnsiString& Base, const AnsiString& Reference) {
  if (Reference.empty() || HasScheme(Reference) || !HasScheme(Base)) return Reference;
  const TParts b = Split(Base);
  const TParts r = Split(Reference);
  TParts t;
  t.Scheme = b.Scheme;
  if (r.HasAuthority) {
    t.HasAuthority = true;
    t.Authority = r.Authority;
    t.Path = RemoveDotSegments(r.Path);
    t.HasQuery = r.HasQuery;
    t.Query = r.Query;
  } else {
    t.HasAuthority = b.HasAuthority;
    t.Authority = b.Authority;
    // "?x" keeps the base's path but replaces its query; "#f" keeps both.
    if (r.Path.empty()) {
      t.Path = b.Path;
      t.HasQuery = r.HasQuery || b.HasQuery;
      t.Query = r.HasQuery ? r.Query : b.Query;
    } else {
      t.Path = RemoveDotSegments(r.Path[0] == '/' ? r.Path : Merge(b, r.Path));
      t.HasQuery = r.HasQuery;
      t.Query = r.Query;
    }
  }
  // The base's fragment is never inherited.
  t.HasFragment = r.HasFragment;
  t.Fragment = r.Fragment;
  AnsiString out = t.Scheme + ":";
  if (t.HasAuthority) out += "//" + t.Authority;
  out += t.Path;
  if (t.HasQuery) out += "?" + t.Query;
  if (t.HasFragment) out += "#" + t.Fragment;
  return out;
}

}  // namespace vxfeed
