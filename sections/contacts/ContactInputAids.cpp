/*
 * Supplies the pick lists for a contact's name and country, takes pasted names and addresses
 * apart, words the due and age texts of a date, and fits a picture into its box. The functions
 * keep no state besides constant lists built at their first use, and need no order of calls.
 * ContactDueText relies on OccurrenceInYear to move a date into the current year, and
 * SplitPastedName takes its title and suffix lists from the caller.
 */
#include "sections/contacts/ContactInputAids.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/WideStrings.h"
#include "platform/win/Files.h"

const char* const TitlePrefixesFileName = "Contacts Name Prefix List.txt";
const char* const NameSuffixesFileName = "Contacts Name Suffix List.txt";

// The list is built at the first call and handed out by reference, which stays valid until the
// program ends.
const std::vector<WideString>& BuiltInTitlePrefixes() {
  static const std::vector<WideString> list = {
      u"Mr.",    u"Mrs.",     u"Miss",  u"Ms.",   u"Prof.", u"Madam", u"Madams", u"Messrs.",
      u"Mmes.",  u"Sir",      u"Sirs",  u"Lord",  u"Lady",  u"Prince", u"Princess", u"King",
      u"Queen",  u"Baron",    u"Baroness", u"Duke", u"Duchess", u"Dr."};
  return list;
}

const std::vector<WideString>& BuiltInNameSuffixes() {
  static const std::vector<WideString> list = {u"I", u"II", u"III", u"IV", u"Jr.", u"Sr.", u"Esq.", u"PhD"};
  return list;
}

// Sorted by character code, which is why Réunion follows Rwanda and São Tomé and Príncipe follows
// Syria.
const std::vector<WideString>& ContactCountries() {
  static const std::vector<WideString> list = {
      u"Afghanistan", u"Albania", u"Algeria", u"American Samoa", u"Andorra", u"Angola", u"Anguilla", u"Antarctica",
      u"Antigua and Barbuda", u"Argentina", u"Armenia", u"Aruba", u"Australia", u"Austria", u"Azerbaijan",
      u"Bahrain", u"Bangladesh", u"Barbados", u"Belarus", u"Belgium", u"Belize", u"Benin", u"Bermuda", u"Bhutan",
      u"Bolivia", u"Bosnia and Herzegovina", u"Botswana", u"Bouvet Island", u"Brazil",
      u"British Indian Ocean Territory", u"British Virgin Islands", u"Brunei Darussalam", u"Bulgaria",
      u"Burkina Faso", u"Burma", u"Burundi", u"Cambodia", u"Cameroon", u"Canada", u"Cape Verde", u"Cayman Islands",
      u"Central African Republic", u"Chad", u"Chile", u"China", u"Christmas Island", u"Cocos (Keeling) Islands",
      u"Colombia", u"Comoros", u"Congo, Democratic Republic of the", u"Congo, Republic of the", u"Cook Islands",
      u"Costa Rica", u"Cote d'Ivoire", u"Croatia", u"Cuba", u"Cyprus", u"Czech Republic", u"Denmark", u"Djibouti",
      u"Dominica", u"Dominican Republic", u"East Timor", u"Ecuador", u"Egypt", u"El Salvador",
      u"Equatorial Guinea", u"Eritrea", u"Estonia", u"Ethiopia", u"Falkland Islands (Islas Malvinas)",
      u"Faroe Islands", u"Fiji", u"Finland", u"France", u"France, Metropolitan", u"French Guiana",
      u"French Polynesia", u"French Southern and Antarctic Lands", u"Gabon", u"Georgia", u"Germany", u"Ghana",
      u"Gibraltar", u"Greece", u"Greenland", u"Grenada", u"Guadeloupe", u"Guam", u"Guatemala", u"Guernsey",
      u"Guinea", u"Guinea-Bissau", u"Guyana", u"Haiti", u"Heard Island and McDonald Islands",
      u"Holy See (Vatican City)", u"Honduras", u"Hong Kong (SAR)", u"Hungary", u"Iceland", u"India", u"Indonesia",
      u"Iran", u"Iraq", u"Ireland", u"Israel", u"Italy", u"Jamaica", u"Japan", u"Jersey", u"Jordan", u"Kazakhstan",
      u"Kenya", u"Kiribati", u"Korea, North", u"Korea, South", u"Kuwait", u"Kyrgyzstan", u"Laos", u"Latvia",
      u"Lebanon", u"Lesotho", u"Liberia", u"Libya", u"Liechtenstein", u"Lithuania", u"Luxembourg", u"Macao",
      u"Macedonia, The Former Yugoslav Republic of", u"Madagascar", u"Malawi", u"Malaysia", u"Maldives", u"Mali",
      u"Malta", u"Man, Isle of", u"Marshall Islands", u"Martinique", u"Mauritania", u"Mauritius", u"Mayotte",
      u"Mexico", u"Micronesia, Federated States of", u"Moldova", u"Monaco", u"Mongolia", u"Montserrat", u"Morocco",
      u"Mozambique", u"Namibia", u"Nauru", u"Nepal", u"Netherlands", u"Netherlands Antilles", u"New Caledonia",
      u"New Zealand", u"Nicaragua", u"Niger", u"Nigeria", u"Niue", u"Norfolk Island", u"Northern Mariana Islands",
      u"Norway", u"Oman", u"Pakistan", u"Palau", u"Palestinian Territory, Occupied", u"Panama",
      u"Papua New Guinea", u"Paraguay", u"Peru", u"Philippines", u"Pitcairn Islands", u"Poland", u"Portugal",
      u"Puerto Rico", u"Qatar", u"Romania", u"Russia", u"Rwanda", u"Réunion", u"Saint Helena",
      u"Saint Kitts and Nevis", u"Saint Lucia", u"Saint Pierre and Miquelon", u"Saint Vincent and the Grenadines",
      u"Samoa", u"San Marino", u"Saudi Arabia", u"Senegal", u"Seychelles", u"Sierra Leone", u"Singapore",
      u"Slovakia", u"Slovenia", u"Solomon Islands", u"Somalia", u"South Africa",
      u"South Georgia and the South Sandwich Islands", u"Spain", u"Sri Lanka", u"Sudan", u"Suriname", u"Svalbard",
      u"Swaziland", u"Sweden", u"Switzerland", u"Syria", u"São Tomé and Príncipe", u"Taiwan", u"Tajikistan",
      u"Tanzania", u"Thailand", u"The Bahamas", u"The Gambia", u"Togo", u"Tokelau", u"Tonga",
      u"Trinidad and Tobago", u"Tunisia", u"Turkey", u"Turkmenistan", u"Turks and Caicos Islands", u"Tuvalu",
      u"Uganda", u"Ukraine", u"United Arab Emirates", u"United Kingdom", u"United States",
      u"United States Minor Outlying Islands", u"Uruguay", u"Uzbekistan", u"Vanuatu", u"Venezuela", u"Vietnam",
      u"Virgin Islands", u"Wallis and Futuna", u"Western Sahara", u"Yemen", u"Yugoslavia", u"Zambia", u"Zimbabwe"
  };
  return list;
}

std::vector<WideString> ReadContactListFile(const AnsiString& DefaultsFolder, const char* FileName,
                                            const std::vector<WideString>& BuiltIn) {
  const AnsiString path = DefaultsFolder + "/" + FileName;
  // The empty folder is tested on its own because the path would then be "/" plus the file name,
  // pointing at the root.
  if (DefaultsFolder.empty() || !FileExists(path)) return BuiltIn;
  TWideStringList lines;
  try {
    lines.LoadFromFile(path);
  } catch (const Exception&) {
    // A file that exists but can't be loaded counts as a missing one, so the caller gets a list
    // instead of an exception.
    return BuiltIn;
  }
  std::vector<WideString> result;
  // Lines are taken as they are, blank ones included. A file that loads without any lines gives an
  // empty list, not the built-in one.
  for (Integer i = 0; i < lines.Count(); ++i) result.push_back(lines.Get(i));
  return result;
}

// Returns false for blank text and leaves Name as it was. Otherwise all five name parts are
// overwritten, including those the text has no word for.
bool SplitPastedName(const WideString& Text, const std::vector<WideString>& Titles,
                     const std::vector<WideString>& Suffixes, TplixPersonName& Name) {
  const WideString text = Trim(Text);
  if (text.empty()) return false;
  // The split goes into a separate object and only the five parts are copied, so anything else the
  // caller's Name holds is kept.
  TplixPersonName parts;
  SplitPersonName(text, &Titles, &Suffixes, parts);
  Name.Prefix = parts.Prefix;
  Name.FirstName = parts.FirstName;
  Name.LastName = parts.LastName;
  Name.MiddleName = parts.MiddleName;
  Name.Suffix = parts.Suffix;
  return true;
}

// The parts are joined before trimming, so an address holding nothing but spaces is empty too.
bool TContactAddress::IsEmpty() const { return Trim(Street + City + State + PostCode + Country).empty(); }

WideString TContactAddress::Text() const {
  return Street + u"\r\n" + City + u"\r\n" + State + u"\r\n" + PostCode + u"\r\n" + Country;
}

// Assigns lines by position from the bottom up, without looking at their content: "1 High St",
// "Leeds", "Yorkshire", "LS1", "UK" gives Country UK, PostCode LS1, State Yorkshire, City Leeds
// and Street "1 High St". With fewer lines it is the upper parts that stay empty.
TContactAddress AddressFromPastedText(const WideString& Text) {
  TContactAddress address;
  TWideStringList lines;
  lines.SetText(Text);
  WideString* slots[] = {&address.Country, &address.PostCode, &address.State, &address.City};
  for (Integer i = lines.Count() - 1; i >= 0; --i) {
    const WideString line = lines.Get(i);
    bool placed = false;
    // The first empty slot takes the line. A blank line leaves its slot empty, so the next line up
    // goes there and blank lines are skipped until all four slots are filled.
    for (WideString* slot : slots)
      if (slot->empty()) {
        *slot = line;
        placed = true;
        break;
      }
    if (placed) continue;
    // Lines arrive last to first, so each goes in front of the street text to restore the pasted
    // order.
    address.Street = address.Street.empty() ? line : line + u"\r\n" + address.Street;
  }
  return address;
}

// Keeps month and day and drops the time of day. 29 February 2000 gives 29 February in 2024 but 1
// March in 2023.
TDateTime OccurrenceInYear(TDateTime Date, Word Year) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date, y, m, d);
  TDateTime result = 0;
  if (TryEncodeDate(Year, m, d, result)) return result;
  // Only 29 February is missing from some years.
  return EncodeDate(Year, 3, 1);
}

// Compares with the occurrence in Today's own year and never looks into the next one. On 10 March
// 2024 a date of 12 March 1980 gives "Due in 2 days." and one of 1 March gives "Over by 9 days."
WideString ContactDueText(TDateTime Date, TDateTime Today) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Today, y, m, d);
  // Both sides are floored to whole days, so the hour in Today can't change the count.
  const auto days = static_cast<Integer>(std::floor(OccurrenceInYear(Date, y)) - std::floor(Today));
  if (days == 0) return u"Due today.";
  if (days == 1) return u"Due tomorrow.";
  if (days >= 2) return u"Due in " + AnsiToWide(IntToStr(days)) + u" days.";
  if (days == -1) return u"Due yesterday.";
  return u"Over by " + AnsiToWide(IntToStr(-days)) + u" days.";
}

// The zodiac sign is added for a birth date only; other dates get the anniversary text alone.
WideString ContactAgeText(TDateTime Date, bool BirthDate) {
  if (BirthDate) return u"Age: " + AnsiToWide(AgeText(Date) + ". " + ZodiacSign(Date));
  return u"Age: " + AnsiToWide(AnniversaryText(Date));
}

// Shrinks a size to fit 55 by 75 with its proportions kept, changing both arguments in place. A
// size that already fits is never enlarged.
void FitImageBox(Integer& Width, Integer& Height) {
  if (Width <= 55 && Height <= 75) return;
  // Guards the division below. It is reached only when the other side is too large, since 0 by 0
  // has already returned unchanged; the result is the full box.
  if (Width < 1 || Height < 1) {
    Width = 55;
    Height = 75;
    return;
  }
  const double r = static_cast<double>(Width) / Height;
  // Starts from the full width: 200 by 100 has r = 2, so h = 27.5 and the result is 55 by 27, the
  // fraction being cut off.
  double w = 55, h = 55 / r;
  if (Height < Width) {
    if (static_cast<Integer>(h) >= 76) {
      w = r * 75;
      h = 75;
    }
  } else {
    // Upright and square pictures start from the full height: 100 by 200 gives w = 37.5, hence 37
    // by 75.
    w = r * 75;
    h = 75;
    // Too wide at full height, so the width decides instead: 100 by 110 gives w = 68.2, hence 55
    // by 60. A w between 55 and 56 passes, as the cast below cuts it to 55.
    if (static_cast<Integer>(w) >= 56) {
      h = 55 / r;
      w = 55;
    }
  }
  // A very flat or very narrow picture keeps at least one pixel each way.
  Width = std::max(1, static_cast<Integer>(w));
  Height = std::max(1, static_cast<Integer>(h));
}

// Tests less than FitImageBox does: 50 by 200 gives false here, although FitImageBox would make it
// 18 by 75.
bool ContactImageNeedsScaling(Integer Width) {
  // A narrow picture keeps its size, however tall.
  return Width > 55;
}
