// Rows of the item tables for the links tests: numbers, texts and floats
// by column name.
#pragma once

#include <initializer_list>
#include <utility>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"

// Appends the row to the data module's table object; its new id.
inline Integer AddItemRow(Tdm& Dm, const char* TableName,
                          std::initializer_list<std::pair<const char*, Integer>> Numbers,
                          std::initializer_list<std::pair<const char*, const char16_t*>> Texts,
                          std::initializer_list<std::pair<const char*, Double>> Floats = {}) {
  TPlixDBTable& table = Dm.Table(TableName);
  table.Append();
  for (const auto& [name, value] : Numbers) table.SetInteger(name, value);
  for (const auto& [name, value] : Texts) table.SetWideString(name, value);
  for (const auto& [name, value] : Floats) table.SetFloat(name, value);
  table.Post();
  return static_cast<Integer>(table.GetLastAutoInc("id"));
}
