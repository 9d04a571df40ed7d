// Reading cards in the tests: the fixture cards of cards/ (VCARD_CARDS names
// the folder) and texts made in a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/rtl/Lists.h"
#include "platform/vcard/IdVCard.h"

inline std::string CardPath(const std::string& Name) {
  const char* folder = std::getenv("VCARD_CARDS");
  return std::string(folder != nullptr ? folder : "cards") + "/" + Name;
}

inline TIdVCard ReadCardFile(const std::string& Name) {
  TStringList lines;
  lines.LoadFromFile(CardPath(Name));
  TIdVCard card;
  card.ReadFromStrings(lines);
  return card;
}

inline TIdVCard ReadCardText(const AnsiString& Text) {
  TStringList lines;
  lines.SetText(Text);
  TIdVCard card;
  card.ReadFromStrings(lines);
  return card;
}
