// The fixture of the sheet control's tests: a shown form holding one sheet
// control, helpers to click and type at cells by their A1 names, and no
// message box may have shown (an exception in a handler shows one).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../SheetTestSupport.h"
#include "platform/spreadsheet/cxSSheet.h"
#include "platform/vcl/Messages.h"
#include "tests/platform/vcl/VclFixture.h"

class SheetTest_ : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    FModals = VclTest::UnansweredModals();
    Form->SetBounds(0, 0, 640, 420);
    Sheet = new TcxSpreadSheetBook(Form.get());
    Sheet->SetParent(Form.get());
    Sheet->SetAlign(alClient);
    ShowForm();
    Sheet->SetFocus();
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    EXPECT_EQ(VclTest::UnansweredModals(), FModals) << "a message box was shown";
    VclTest_::TearDown();
  }

  // The centre of a cell in view, by its A1 name.
  TPoint At(const std::string& a1) const {
    TcxSSCellRef ref;
    if (!cxSSParseCellRef(W(a1), ref)) throw Exception("bad test reference " + a1);
    TRect r;
    if (!Sheet->ViewInfo().CellRect(ref.Row, ref.Col, r)) throw Exception("cell not in view: " + a1);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void ClickCell(const std::string& a1, TShiftState shift = {}) {
    const TPoint p = At(a1);
    VclTest::Click(Sheet, p.X, p.Y, mbLeft, shift);
  }
  // Keys go to the window that has the focus: the editor while one is open.
  TWinControl* Focus() const { return Sheet->InplaceEditor() != nullptr ? Sheet->InplaceEditor() : Sheet; }
  void Key(Word key, TShiftState shift = {}) { VclTest::Key(Focus(), key, shift); }
  void Type(const std::string& text) {
    for (const char16_t ch : W(text)) VclTest::TypeText(Focus(), WideString(1, ch));
  }
  // Selects the cell, types the text and presses Enter.
  void Enter(const std::string& a1, const std::string& text) {
    ClickCell(a1);
    Type(text);
    Key(VK_RETURN);
  }
  std::string Cell(const std::string& a1) const { return Text(Sheet->Book(), a1, Sheet->ActivePage()); }
  std::string Selected() const { return U(Sheet->SelectionReference()); }

  TcxSpreadSheetBook* Sheet = nullptr;

private:
  Integer FModals = 0;
};
