// Small routines of the reader's start-up, window and dialogs: the tokenizer
// of command-line style texts, the program's base name and switch test, the
// special folders and the per-user data folder, link tests and size texts.
#pragma once

#include <cstddef>

#include "platform/rtl/Types.h"

// The folder of the reader's settings and bookmarks, below the user's
// application data folder.
inline constexpr const char* ReaderDataFolderName = "Harlaxon eBooks";

// Copies the token that starts at Position or after it into Token and
// answers the position after it. Bytes 1 to 32 and pairs of double quotes
// before a token are passed over; a token runs while bytes are above 32, and
// a double quote in it opens a run up to the next double quote (or the end)
// that keeps its blanks and loses both quotes. A NUL byte ends the text.
// Tokens step by bytes, so UTF-8 texts tokenize as their ASCII delimiters
// say. Token is empty when no token is left.
std::size_t NextToken(const AnsiString& Text, std::size_t Position, AnsiString& Token);
// The token after Index others: Index 1 gives the second token; Index 0 (the
// program-name slot) or less, or past the last token, gives an empty text.
AnsiString GetToken(const AnsiString& Params, Integer Index);
// The number of tokens.
Integer TokenCount(const AnsiString& Params);

// The program's file name without folder and extension.
AnsiString GetExeBaseName();
// True when one of the parameters 1 to ParamCount equals Switch exactly.
Boolean HasSwitch(const AnsiString& Switch);

// A folder of the user, with a trailing "/": 0 the desktop ($HOME/Desktop),
// 4 the home folder, 5 the application data folder ($XDG_CONFIG_HOME,
// default ~/.config), 16 the local application data folder ($XDG_DATA_HOME,
// default ~/.local/share), 19 the temporary folder. Other kinds, and a
// folder that cannot be told (no home folder), give an empty text.
AnsiString GetSpecialFolder(Integer Kind);
// The application data folder + Name + "/"; created with its missing parents
// when it does not exist and Create is true. Empty when it does not exist
// afterwards.
AnsiString GetUserDataFolder(const AnsiString& Name, Boolean Create);

// True when the first "@" stands after the first character and the last "."
// after that "@".
Boolean IsEmailAddress(const WideString& Text);
// True when the text begins, in any letter case, with a scheme or prefix of
// a link to outside the program ("http://", "www.", "mailto:", ...).
Boolean IsURL(const WideString& Text);

// "1023 bytes", "1.5 kb", "2.0 MB", "1.0 GB"; empty for a negative count.
AnsiString FormatSize(Int64 Count);
