// Random workbooks written and read back, compared with the model they came
// from; and damaged streams (bytes changed, cut, moved) read without a crash,
// a hang or any error but EcxSSReadError. VX_XLS_FUZZ_SEED and
// VX_XLS_FUZZ_ROUNDS size it (scripts/fuzz runs it long).
#include <gtest/gtest.h>

#include <random>

#include "XlsTestSupport.h"
#include "tests/support/EnvNumber.h"

using cxSSXls::IsDateFormat;

namespace {

// Draws everything from one random engine, so a seed gives the same workbooks again with the same
// build. Adding, dropping or reordering a draw changes what an existing seed produces from that
// point on.
class TGenerator {
public:
  explicit TGenerator(unsigned seed) : FRandom(seed) {}

  // Gives 0 to n-1; n must be at least 1, or the distribution's range is invalid.
  Integer Pick(Integer n) { return std::uniform_int_distribution<Integer>(0, n - 1)(FRandom); }
  bool Chance(Integer percent) { return Pick(100) < percent; }

  // Gives 0 to max characters, mixing 8-bit and wider ones so that both text widths occur. With
  // anything set, about one in twenty is any code unit from 1 to 0xFFFE, which includes control
  // characters and lone surrogates; captions and formula texts are drawn without it. The "- 1" on
  // the array sizes leaves out the terminator.
  WideString Chars(Integer max, bool anything) {
    static const char16_t plain[] = u"abcxyzABC 019_'\"!&,.;=";
    static const char16_t wide[] = u"äöüßéøДжя中文字ここ€";
    WideString s;
    const Integer n = Pick(max + 1);
    for (Integer i = 0; i < n; ++i) {
      if (anything && Chance(5)) s += static_cast<char16_t>(1 + Pick(0xFFFE));
      else if (Chance(70)) s += plain[Pick(static_cast<Integer>(std::size(plain)) - 1)];
      else s += wide[Pick(static_cast<Integer>(std::size(wide)) - 1)];
    }
    return s;
  }

  // Each case aims at another way a number can be stored: small integers, hundredths, plain
  // doubles, doubles of extreme exponent, day numbers, and integers with quarters. The last spans
  // -2^29 to 2^29-1, the integer range of the short RK form. The exponents from -1000 to 999 keep
  // case 3 finite and above the denormals.
  Double Number() {
    switch (Pick(6)) {
      case 0: return Pick(2000) - 1000;
      case 1: return (Pick(200000) - 100000) / 100.0;
      case 2: return std::uniform_real_distribution<Double>(-1e6, 1e6)(FRandom);
      case 3: return std::ldexp(std::uniform_real_distribution<Double>(0.5, 1)(FRandom), Pick(2000) - 1000);
      case 4: return Pick(80000);  // day numbers, around the file's leap day too
      default: return Pick(1 << 30) - (1 << 29) + Pick(4) / 4.0;
    }
  }

  // Colours run from -1, meaning none chosen, to 55. Decimals are drawn just for the two formats
  // that store them, as a count left on another format would be lost in the file and fail the
  // comparison.
  TcxSSCellStyle Style() {
    static const char16_t* fonts[] = {u"Arial", u"Courier New", u"Times New Roman", u"Шрифт", u"Verdana"};
    TcxSSCellStyle s;
    s.FontName = fonts[Pick(5)];
    s.FontSize = 6 + Pick(30);
    s.Bold = Chance(30);
    s.Italic = Chance(30);
    s.Underline = Chance(20);
    s.StrikeOut = Chance(10);
    s.FontColor = Pick(57) - 1;
    s.FillColor = Pick(57) - 1;
    s.HorzAlign = static_cast<TcxSSHorzAlign>(Pick(4));
    s.NumberFormat = static_cast<TcxSSNumberFormat>(Pick(6));
    // Only the fixed and the percent format show decimals; the file keeps
    // no count for the others.
    if (s.NumberFormat == TcxSSNumberFormat::Fixed || s.NumberFormat == TcxSSNumberFormat::Percent)
      s.Decimals = Pick(7);
    return s;
  }

  std::string Ref(const TcxSSWorkbook& book, bool range) {
    std::string out;
    if (Chance(25)) {
      const WideString caption = book.Page(Pick(book.PageCount())).Caption();
      out += U(cxSSPageQualifier(caption));
    }
    auto cell = [&] {
      return std::string(Chance(20) ? "$" : "") + U(cxSSColumnName(Pick(8))) + (Chance(20) ? "$" : "") +
             std::to_string(1 + Pick(12));
    };
    out += cell();
    if (range) out += ":" + cell();
    return out;
  }

  // Builds formula text by recursive descent. At depth 0 the choice is limited to the first six
  // forms, which do not nest, and the nesting forms pass a smaller depth on, so the recursion
  // ends. A result may still be refused by the parser; Fill copes with that.
  std::string Expression(const TcxSSWorkbook& book, Integer depth) {
    static const char* ops[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">="};
    static const char* functions[] = {"SUM", "AVERAGE", "COUNT", "MAX", "MIN", "AND", "OR", "CONCATENATE"};
    const Integer choice = depth <= 0 ? Pick(6) : Pick(11);
    switch (choice) {
      case 0: return std::to_string(Pick(100000));
      case 1: return std::to_string(Pick(1000)) + "." + std::to_string(1 + Pick(9));
      case 2: {
        std::string s = U(Chars(12, false));
        std::string quoted = "\"";
        // A quote inside a text literal is written twice: a"b becomes "a""b".
        for (char c : s) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
      }
      case 3: return Chance(50) ? "TRUE" : "#DIV/0!";
      case 4: case 5: return Ref(book, false);
      case 6: return Expression(book, depth - 1) + ops[Pick(12)] + Expression(book, depth - 1);
      case 7: return "(" + Expression(book, depth - 1) + ")";
      // The operand has depth 0, so a sign and a percent apply to a simple term, such as -A1%.
      case 8: return (Chance(50) ? "-" : "+") + Expression(book, 0) + (Chance(30) ? "%" : "");
      case 9: {
        // A range is generated just here, as a first argument, because these functions take any
        // number of arguments.
        std::string s = std::string(functions[Pick(8)]) + "(" + (Chance(50) ? Ref(book, true) : Expression(book, depth - 1));
        for (Integer n = Pick(3); n > 0; --n) s += "," + Expression(book, depth - 1);
        return s + ")";
      }
      default: {
        // Each % in a pattern is a place for an argument, not the percent operator. SUM(%,,%)
        // leaves its middle argument out, and NOW() and TODAY() have none.
        static const char* fixed[] = {"ROUND(%,%)", "ABS(%)", "INT(%)", "MOD(%,%)", "LEN(%)", "NOT(%)",
                                      "IF(%,%,%)", "IF(%,%)", "NOW()", "TODAY()", "SUM(%,,%)"};
        std::string pattern = fixed[Pick(11)], s;
        for (char c : pattern) s += c == '%' ? Expression(book, depth - 1) : std::string(1, c);
        return s;
      }
    }
  }

  // Works in steps that depend on each other: pages and captions first, then styles, then cells,
  // and formulas last, since a formula may name any page. The same workbook can be filled again
  // and again, because it is cleared first.
  void Fill(TcxSSWorkbook& book) {
    book.Clear();
    const Integer pages = 1 + Pick(4);
    for (Integer p = 1; p < pages; ++p) book.AddPage();
    for (Integer p = 0; p < pages; ++p)
      for (;;) {
        WideString caption = Chars(20, false);
        // Blank captions and those already in use are drawn again; PageIdByName gives 0 for an
        // unknown name. Captions refused by SetPageCaption for another reason land in the catch
        // below and are also redrawn.
        if (Trim(caption).empty() || book.PageIdByName(caption) != 0) continue;
        try {
          book.SetPageCaption(p, caption);
          break;
        } catch (const EcxSSError&) {
        }
      }
    // Index 0 is the default style, so cells without a style of their own occur too.
    std::vector<Integer> styles{0};
    for (Integer i = Pick(6); i > 0; --i) styles.push_back(book.AddStyle(Style()));
    if (Chance(30)) book.SetDefaultStyle(Style());
    for (Integer i = Pick(4); i > 0; --i) book.SetPaletteColor(Pick(cxSSPaletteSize), static_cast<Cardinal>(Pick(1 << 24)));
    for (Integer p = 0; p < pages; ++p) {
      for (Integer n = Pick(60); n > 0; --n) {
        // Most cells fall in a block of 12 rows by 8 columns, where the formulas' references
        // point; one draw in ten for each of row and column ranges over the whole page, up to the
        // last one.
        const Integer row = Chance(10) ? Pick(cxSSMaxRow + 1) : Pick(12);
        const Integer col = Chance(10) ? Pick(cxSSMaxCol + 1) : Pick(8);
        TcxSSCell cell;
        cell.Style = styles[Pick(static_cast<Integer>(styles.size()))];
        // Values 4 to 6 all lead to the default case, so about three cells in seven are numbers.
        switch (Pick(7)) {
          case 0: cell.Kind = TcxSSCellKind::Text; cell.Value = TcxSSValue::MakeText(Chars(Chance(5) ? 3000 : 30, true)); break;
          case 1: cell.Kind = TcxSSCellKind::Boolean; cell.Value = TcxSSValue::MakeBoolean(Chance(50)); break;
          case 2: {
            static const TcxSSError errors[] = {TcxSSError::Null, TcxSSError::DivZero, TcxSSError::Value, TcxSSError::Ref,
                                                TcxSSError::Name, TcxSSError::Num, TcxSSError::NA};
            cell.Kind = TcxSSCellKind::Error;
            cell.Value = TcxSSValue::MakeError(errors[Pick(7)]);
            break;
          }
          // Without a style the empty cell would carry nothing to store, so it takes the last one
          // drawn; if none was added, that is still 0.
          case 3: if (cell.Style == 0) cell.Style = styles.back(); break;  // a formatted empty cell
          default: {
            Double v = Number();
            // Day 1 keeps its time of day only to 2^-47 of a day (the
            // file's serial 60); the day-number table tests it.
            if (IsDateFormat(book.Style(cell.Style).NumberFormat) && v >= 1 && v < 2) v += 1;
            cell.Kind = TcxSSCellKind::Number;
            cell.Value = TcxSSValue::MakeNumber(v);
            break;
          }
        }
        book.LoadCell(p, row, col, cell);
      }
      for (Integer n = Pick(4); n > 0; --n) {
        const Integer c = Pick(cxSSMaxCol + 1);
        // One to three columns, cut off at the last column of the page. A width of 0 is drawn too.
        book.SetColumnWidth(p, c, std::min(cxSSMaxCol, c + Pick(3)), Pick(600));
      }
      for (Integer n = Pick(4); n > 0; --n) {
        const Integer r = Pick(cxSSMaxRow + 1);
        book.SetRowHeight(p, r, std::min(cxSSMaxRow, r + Pick(3)), Pick(300));
      }
      for (Integer n = Pick(3); n > 0; --n) {
        const Integer r = Pick(20), c = Pick(10);
        // The range is given as left, top, right, bottom. Ranges may be a single cell or overlap
        // earlier ones.
        book.MergeCells(p, TcxSSRange{c, r, c + Pick(3), r + Pick(3)});
      }
    }
    for (Integer p = 0; p < pages; ++p)
      for (Integer n = Pick(15); n > 0; --n) {
        const Integer row = Pick(12), col = 8 + Pick(4);
        try {
          // A refused formula is simply skipped; the style change below still takes place.
          book.SetCellText(p, row, col, W("=" + Expression(book, 3)));
        } catch (const EcxSSFormulaError&) {
        }
        // Formula results are any number, day 1 too: their cells take no
        // day-number format (value cells test those).
        const TcxSSCellStyle s = Style();
        // Drawn before the callback, like the style, so the random sequence does not depend on how
        // often ChangeStyle calls it.
        const bool restyle = Chance(30);
        book.ChangeStyle(p, TcxSSRange::Cell(row, col), [&](TcxSSCellStyle& st) {
          if (restyle) st = s;
          // Needed even without a new style, because the cell may already have a day-number
          // format, for instance from the default style.
          if (IsDateFormat(st.NumberFormat)) st.NumberFormat = TcxSSNumberFormat::General;
        });
      }
    book.SetActivePage(Pick(pages));
  }

private:
  std::mt19937 FRandom;
};

// Saves and loads twice. The second pass writes what the first one read, so it also catches a
// model that looks right after loading but cannot be saved again. Both are held against the dump
// taken before the first save.
TEST(XlsFileRandomized, RandomWorkbooksReadBackAsWritten) {
  const unsigned seed = EnvNumber("VX_XLS_FUZZ_SEED", 133);
  const unsigned rounds = EnvNumber("VX_XLS_FUZZ_ROUNDS", 60);
  TGenerator gen(seed);
  TcxSSWorkbook book;
  for (unsigned round = 0; round < rounds; ++round) {
    // The generator's state runs on from round to round, so repeating a failure takes the seed and
    // the rounds before it, not the round number alone.
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    gen.Fill(book);
    const std::string expected = FileDump(book);
    TcxSSWorkbook loaded;
    LoadBytes(SaveBytes(book), loaded);
    ASSERT_EQ(FirstDifference(expected, FileDump(loaded)), "");
    TcxSSWorkbook again;
    LoadBytes(SaveBytes(loaded), again);
    ASSERT_EQ(FirstDifference(expected, FileDump(again)), "");
  }
}

// Ten times the usual rounds, each damaging a fresh copy. An exception other than EcxSSReadError
// is not caught here and fails the test.
TEST(XlsFileRandomized, DamagedStreamsNeverCrash) {
  const unsigned seed = EnvNumber("VX_XLS_FUZZ_SEED", 133);
  const unsigned rounds = EnvNumber("VX_XLS_FUZZ_ROUNDS", 60) * 10;
  TGenerator gen(seed);
  // The damage has its own engine, separate from the one that fills workbooks.
  std::mt19937 random(seed);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  TcxSSWorkbook book;
  std::vector<Byte> stream, file;
  Integer refused = 0, read = 0;
  for (unsigned round = 0; round < rounds; ++round) {
    // Building a workbook costs more than damaging one, so each serves twenty rounds.
    if (round % 20 == 0) {
      gen.Fill(book);
      stream = TcxSSXlsWriter(book).WorkbookStream();
      file = SaveBytes(book);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    const bool whole = round % 10 == 9;  // now and then the compound file around it
    std::vector<Byte> bytes = whole ? file : stream;
    // One to eight changes. The loop stops once the bytes are used up, because pick needs at least
    // one to choose from.
    for (std::size_t n = 1 + pick(8); n > 0 && !bytes.empty(); --n) {
      switch (pick(5)) {
        // XOR with a value from 1 to 255 is sure to change the byte.
        case 0: bytes[pick(bytes.size())] ^= static_cast<Byte>(1 + pick(255)); break;
        case 1: bytes.resize(pick(bytes.size())); break;
        case 2: bytes.erase(bytes.begin() + static_cast<long>(pick(bytes.size()))); break;
        case 3: bytes.insert(bytes.begin() + static_cast<long>(pick(bytes.size())), static_cast<Byte>(pick(256))); break;
        default: {  // a record length or number changed
          const std::size_t at = pick(bytes.size());
          // Half the draws give 0xFF, which makes lengths and counts very large.
          bytes[at] = static_cast<Byte>(pick(2) ? 0xFF : pick(256));
          break;
        }
      }
    }
    try {
      if (whole) {
        TcxSSWorkbook target;
        LoadBytes(bytes, target);
      } else {
        TcxSSXlsReader::ReadWorkbookStream(bytes);
      }
      ++read;
    } catch (const EcxSSReadError& e) {
      ++refused;
      // The offset must point into the damaged bytes or just past their end, so a caller can show
      // where reading stopped.
      ASSERT_GE(e.Offset, 0);
      ASSERT_LE(e.Offset, static_cast<Int64>(bytes.size()));
    }
  }
  // Both kinds of outcome occur, or the damage says little.
  EXPECT_GT(refused, 0);
  // Some damage must leave the file readable, for instance a changed digit of a number.
  EXPECT_GT(read, 0);
}

}  // namespace
