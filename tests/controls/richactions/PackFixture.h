// An editor on a form with the command pack bound to it, and an outline of
// the document by resolved style values (so that styles the sheet gained do
// not count, only what the document shows).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controls/richactions/RVActions.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

namespace packtest {

std::string Outline(TCustomRichViewEdit& Edit);
std::string ScreenshotFile(const std::string& Name);

class PackTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Three paragraphs: "Hello world", "Second line here", "Third".
  void LoadSample();
  void Run(TrvCommand Command) { ASSERT_TRUE(Pack->Action(Command)->Execute()) << UTF8Encode(Pack->Action(Command)->Caption()); }
  // Selects characters From..To (from 0) of root item Item.
  void Select(Integer Item, Integer From, Integer To) { Edit->SetSelectionBounds(Item, From + 1, Item, To + 1); }

  TRVStyle Style;
  std::unique_ptr<TForm> Form;
  TRichViewEdit* Edit = nullptr;
  TActionList* List = nullptr;
  TRVAControlPanel Panel;
  std::unique_ptr<TrvActionPack> Pack;
};

}  // namespace packtest
