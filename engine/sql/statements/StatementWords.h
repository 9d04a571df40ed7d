// The reserved words the statement parsers test for, by their index in the
// dialect's reserved-word table (the lexer gives a reserved word's index with
// its token), and the kind sets the parsers accept where a rule names them.
#pragma once

#include "engine/sql/Lexer.h"
#include "platform/rtl/Types.h"

enum TStatementWord : Word {
  swACTION = 1,
  swADD = 2,
  swALL = 3,
  swALTER = 5,
  swAS = 9,
  swASC = 10,
  swBEGIN = 15,
  swBY = 20,
  swCASCADE = 21,
  swCASE = 23,
  swCOLUMN = 35,
  swCOMMIT = 36,
  swCONSTRAINT = 39,
  swCORRESPONDING = 43,
  swCREATE = 45,
  swCROSS = 46,
  swDEFAULT = 59,
  swDELETE = 62,
  swDESC = 63,
  swDISTINCT = 68,
  swDROP = 71,
  swEXCEPT = 76,
  swEXECUTE = 79,
  swEXISTS = 80,
  swFOREIGN = 88,
  swFROM = 90,
  swFULL = 91,
  swGET = 92,
  swGROUP = 97,
  swHAVING = 99,
  swIF = 102,
  swINNER = 107,
  swINSERT = 110,
  swINTERSECT = 113,
  swINTO = 115,
  swJOIN = 119,
  swKEY = 120,
  swLEFT = 124,
  swMATCH = 129,
  swMEMORY = 131,
  swMINUS = 134,
  swNATURAL = 140,
  swNO = 143,
  swNOFLUSH = 144,
  swNOT = 145,
  swNULL = 146,
  swON = 151,
  swORDER = 156,
  swOUTER = 157,
  swPARTIAL = 161,
  swPRIMARY = 166,
  swPROCEDURE = 169,
  swREFERENCES = 173,
  swRESTRICT = 175,
  swRIGHT = 177,
  swROLLBACK = 178,
  swSELECT = 184,
  swSET = 187,
  swSTART = 196,
  swTABLE = 200,
  swTO = 207,
  swTOP = 208,
  swTRANSACTION = 210,
  swUNION = 215,
  swUNIQUE = 216,
  swUPDATE = 218,
  swUSING = 222,
  swVALUES = 224,
  swWHERE = 230,
  swBLOBBLOCKSIZE = 237,
  swBLOBCOMPRESSIONMODE = 238,
  swBLOBCOMPRESSIONALGORITHM = 239,
  swMODIFY = 241,
  swINDEX = 243,
  swNOCASE = 244,
  swINCREMENT = 256,
  swMAXVALUE = 258,
  swMINVALUE = 259,
  swCYCLED = 260,
  swNOMAXVALUE = 261,
  swNOMINVALUE = 262,
  swNOCYCLED = 263,
  swINITIALVALUE = 264,
  swRENAME = 265,
  swDATABASE = 288,
  swFILE = 289,
  swPAGESIZE = 290,
  swMAXSESSIONSCOUNT = 291,
  swCOMMENT = 295,
  swTABLES = 296,
  swFUNCTION = 297,
  swRESULT = 299,
};

// The words above, for the check that each index spells its word.
struct TStatementWordName {
  TStatementWord Word;
  const char16_t* Name;
};
extern const TStatementWordName StatementWordNames[];
extern const int StatementWordNameCount;

// A set of token kinds (bit N stands for TTokenType N).
using TTokenKinds = Word;
constexpr TTokenKinds KindBit(TTokenType kind) { return static_cast<TTokenKinds>(1u << kind); }
constexpr TTokenKinds tkAnyKind = 0;
// Names: bare words, quoted texts, bracketed and back-quoted names.
constexpr TTokenKinds tkNames =
    KindBit(tktString) | KindBit(tktQuotedString) | KindBit(tktBracketedString) | KindBit(tktBackQuotedString);
constexpr TTokenKinds tkNamesAndWords = tkNames | KindBit(tktReservedWord);
constexpr TTokenKinds tkNamesWordsAndParenthesis = tkNamesAndWords | KindBit(tktLeftParenthesis);
constexpr TTokenKinds tkNamesWordsAndIntegers = tkNamesAndWords | KindBit(tktInt);
constexpr TTokenKinds tkReservedWord = KindBit(tktReservedWord);
constexpr TTokenKinds tkDot = KindBit(tktDot);
constexpr TTokenKinds tkLeftParenthesis = KindBit(tktLeftParenthesis);
constexpr TTokenKinds tkCloseOrComma = KindBit(tktRightParenthesis) | KindBit(tktComma);
constexpr TTokenKinds tkInteger = KindBit(tktInt);

inline bool HasKind(TTokenKinds kinds, const TToken& token) {
  return kinds == tkAnyKind || (kinds & KindBit(token.TokenType)) != 0;
}
// The token is the reserved word Word.
inline bool IsWord(const TToken& token, TStatementWord word) {
  return token.TokenType == tktReservedWord && token.ReservedWord == word;
}
