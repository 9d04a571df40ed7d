#include "shell/HomeSidePage.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"

namespace fs = std::filesystem;

namespace {

// The size test keeps a shorter text from matching; the comparison is case-sensitive.
bool LinkStartsWith(const WideString& Text, const char16_t* Prefix) {
  const WideString p = Prefix;
  return Text.size() >= p.size() && Text.compare(0, p.size(), p) == 0;
}

WideString Escaped(const WideString& Text) { return HTMLEscape(Text); }

// The file name without folder and extension.
WideString BareName(const WideString& Path) {
  // Only the last extension goes: "home.v2.db" becomes "home.v2".
  return UTF8Decode(fs::path(UTF8Encode(Path)).stem().string());
}

// The picture's source lands inside a quoted src attribute, so it is escaped; a quote character in
// a file name would otherwise end the attribute early.
WideString PictureBlock(const WideString& Picture) {
  return u"<table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td valign=\"top\">"
         u"<div align=\"center\">&nbsp;<img border=\"0\" hspace=\"0\" vspace=\"0\" src=\"" +
         Escaped(Picture) + u"\"></div></td></tr></table><br>";
}

// QuoteHtml is inserted as markup, without escaping, so plain text has to be escaped before it is
// passed in.
WideString QuoteBlock(const WideString& QuoteHtml) {
  return u"<div align=\"center\"><table width=\"95%\" cellpadding=\"5\"><tr>"
         u"<td align=\"left\">&nbsp;<b>Quote of the Day</b></td>"
         u"<td width=\"20\"><a href=\"vxsys://GetHomePageRandomQuotation\"><img border=\"0\" "
         u"src=\"resart://HMART_NEXTFRAZE\" alt=\"Show another Random Quote\"></a></td>"
         u"<td width=\"20\"><a href=\"vxsys://LaunchScratchpad\"><img border=\"0\" src=\"resart://HMART_FRAZES\" "
         u"alt=\"Manage Quotations\"></a></td></tr></table>"
         u"<table width=\"95%\"><tr><td valign=\"top\"><div align=\"center\">" +
         QuoteHtml + u"</div></td></tr></table></div>";
}

// Text is markup too, which lets the callers start it with "&nbsp;".
WideString HeaderBand(const WideString& Text, Integer Height) {
  return u"<table width=\"100%\" bgcolor=\"GenHeaders\" cellpadding=\"0\" cellspacing=\"0\"><tr><td height=\"" +
         AnsiToWide(IntToStr(Height)) + u"\">" + Text + u"</td></tr></table>";
}

WideString Paragraph(const WideString& Html) {
  return u"<table width=\"100%\" cellpadding=\"6\" cellspacing=\"1\"><tr><td align=\"left\">" + Html +
         u"</td></tr></table>";
}

}  // namespace

// The slogan is wide text, while the other two are narrow and go through UTF8Decode before they
// are escaped into a page.
const THomeIntroTexts& HomeIntroTexts() {
  static const THomeIntroTexts texts{u"Your information, all in one place", "support@vellumix.org",
                                     "https://www.vellumix.org/community"};
  return texts;
}

// ImageAlign 0 puts the picture above the quote and 1 below it. Any other value leaves it out even
// when ShowImage is set, and with both options off the body is empty.
WideString HomeSidePageHtml(const THomeSidePageOptions& Options) {
  WideString html = u"<html><body>";
  if (Options.ShowImage && Options.ImageAlign == 0) html += PictureBlock(Options.Picture);
  if (Options.ShowQuote) html += QuoteBlock(Options.QuoteHtml);
  if (Options.ShowImage && Options.ImageAlign == 1) html += PictureBlock(Options.Picture);
  return html + u"</body></html>";
}

WideString HomeStartPageHtml(const std::vector<WideString>& RecentDatabases) {
  WideString html = u"<html><body><div align=\"center\">";
  html += u"<table width=\"100%\"><tr><td valign=\"top\"><br><div align=\"center\">"
          u"<img src=\"resart://HMART_intro_left1\"></div><br></td></tr></table>";
  html += u"<table width=\"95%\" bgcolor=\"GenHeaders\"><tr><td align=\"left\" height=\"24\">"
          u"&nbsp;What would you like to do?&nbsp;</td></tr></table>";
  html += u"<table width=\"95%\" cellpadding=\"3\" cellspacing=\"1\"><tr><td valign=\"top\" align=\"left\">"
          u"<div><a href=\"vxhelp://Getting Started\">Read Getting Started</a></div>"
          u"<div><a href=\"vxhelp://\">Read Help</a></div>"
          u"<div><a href=\"vxsys://CreateDatabase\">Create New Database File</a></div>"
          u"<div><a href=\"vxsys://CheckForUpdates\">Check for Updates</a></div>";
  if (!RecentDatabases.empty()) {
    html += u"<br><b>Open a recent database:</b>";
    for (std::size_t i = 0; i < RecentDatabases.size(); ++i) {
      const WideString& path = RecentDatabases[i];
      if (path.empty()) continue;
      // The number is the place in the list, not a count of the links written: with an empty
      // second path the page shows 1 and then 3.
      const Integer position = static_cast<Integer>(i) + 1;
      // The path follows "opendb=" inside the href, and HomeLinkHint cuts it out again at that
      // point. The visible name is escaped separately, since it is also file-system text.
      html += u"<div>" + AnsiToWide(IntToStr(position)) + u". <a href=\"vxsys://opendb=" + Escaped(path) +
              u"\">" + Escaped(BareName(path)) + u"</a></div>";
      // Tested after the entry is written, so the seventh place is still shown.
      if (position >= 7) break;
    }
  }
  html += u"</td></tr></table></div></body></html>";
  return html;
}

// The page has no options; its variable parts come from HomeIntroTexts and are escaped here, while
// the literal paragraphs already are markup.
WideString HomeIntroPageHtml() {
  const THomeIntroTexts& t = HomeIntroTexts();
  WideString html = u"<html><body><table width=\"100%\" cellpadding=\"10\"><tr><td>";
  html += u"<font size=\"3\"><b>Vellumix</b> - " + Escaped(t.Slogan) + u"</font><br><br>";
  html += HeaderBand(u"&nbsp;Create Your New Database", 21);
  html += Paragraph(
      u"The first thing you should do is <a href=\"vxsys://CreateDatabase\">Create a Database</a>. Each database "
      u"can be optionally secured by strong encryption. Use the File menu <a href=\"vxsys://CreateDatabase\">Create "
      u"Database</a>.<br>For first time users, consider reading <a href=\"vxhelp://Getting Started\">Getting "
      u"Started</a> in the Help. However, the best thing to do is just to dive in and have fun trying each Section "
      u"and seeing what Data you can store and what Web Browsing you can do with Vellumix.");
  html += u"<br>" + HeaderBand(u"&nbsp;User Interface Color", 21);
  html += Paragraph(
      u"Personalise your User Interface by the <b>View</b> menu or by clicking on \"Change Theme\" on the top right "
      u"to change the color to your preference.");
  html += u"<br>" + HeaderBand(u"&nbsp;Feedback and Support", 21);
  html += Paragraph(u"All feedback and suggestions are welcome. You may send them by <a href=\"mailto:" +
                    Escaped(UTF8Decode(t.SupportMail)) + u"\">email</a> or post your feedback on the <a href=\"" +
                    Escaped(UTF8Decode(t.CommunityPage)) +
                    u"\">Community Forum</a>. We'd love to read any kind of feedback you may have - good or bad.");
  html += u"</td></tr></table></body></html>";
  return html;
}

WideString HomeLinkHint(const WideString& Link, const WideString& Hint) {
  const WideString L = u"Left Click";
  WideString hint = Hint;
  if (!hint.empty()) hint += u" ";
  // Builds two texts joined by "|", the way VCL hints separate the short form from the long one.
  auto launch = [&] { return L + u" to launch \r\n" + Link + u"|" + L + u" to launch: " + Link; };
  if (LinkStartsWith(Link, u"vxsys://opendb="))
    return hint + L + u" to open the database:\r\n" + Link.substr(WideString(u"vxsys://opendb=").size());
  if (Link == u"vxsys://ReadRoughGuide") return hint + L + u" to open the Rough Guide";
  if (Link == u"vxsys://OpenSampleDatabase") return hint + L + u" to Open Sample Database";
  if (Link == u"vxsys://CreateDatabase") return hint + L + u" to Create New Database File";
  if (Link == u"vxsys://CheckForUpdates") return hint + L + u" to Check for Updates";
  if (LinkStartsWith(Link, u"vxsys://")) return hint + launch();
  for (const char16_t* item : {u"messages://", u"urlbookmark://", u"resource://", u"planner://", u"contact://",
                               u"task://", u"quillary://", u"journal://", u"noteboardblock://", u"noteboard://",
                               u"calendar://"})
    if (LinkStartsWith(Link, item)) return hint + L + u" to go to this item";
  return hint + launch();
}

WideString ResolveHomeColorNames(const WideString& Html, const WideString& GenHeadersHtml) {
  WideString out = Html;
  // The quotes belong to the search text, so the word GenHeaders in running text stays as it is
  // and only whole attribute values change.
  const WideString name = u"\"GenHeaders\"";
  const WideString value = u"\"" + GenHeadersHtml + u"\"";
  // The search resumes behind the inserted value, so a value that itself contained the name could
  // not loop forever. With a match at 20 and the value "#C0D0E0", 9 characters with its quotes, it
  // goes on at 29.
  for (std::size_t at = out.find(name); at != WideString::npos; at = out.find(name, at + value.size()))
    out.replace(at, name.size(), value);
  return out;
}

// A path to a file is returned as given, without a look at its extension. For a folder, one of its
// own image files is picked, subfolders not searched. An empty or missing path, or a folder
// without images, gives an empty string.
WideString PickImageFile(const WideString& Path, const std::function<Integer(Integer Count)>& Random) {
  if (Path.empty()) return WideString();
  const fs::path path(UTF8Encode(Path));
  std::error_code error;
  if (fs::is_regular_file(path, error)) return Path;
  if (!fs::is_directory(path, error)) return WideString();
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".png" || ext == ".bmp" || ext == ".jpg" || ext == ".jpeg") files.push_back(entry.path().string());
  }
  if (files.empty()) return WideString();
  // Directory iteration has no defined order; sorting makes the same index from Random mean the
  // same file as long as the folder is unchanged.
  std::sort(files.begin(), files.end());
  Integer k = Random(static_cast<Integer>(files.size()));
  // An index outside the list falls back to the first file, so a faulty Random cannot read past
  // the end.
  if (k < 0 || k >= static_cast<Integer>(files.size())) k = 0;
  return UTF8Decode(files[static_cast<std::size_t>(k)]);
}

WideString PickImageFile(const WideString& Path) {
  // Seeded once and kept between calls, so successive picks continue one random sequence.
  static std::mt19937 engine{std::random_device{}()};
  return PickImageFile(Path, [](Integer Count) {
    // Both bounds are inclusive, hence Count - 1. Count is at least 1 here, because the other
    // overload returns before calling Random when no file was found.
    return static_cast<Integer>(std::uniform_int_distribution<Integer>(0, Count - 1)(engine));
  });
}
