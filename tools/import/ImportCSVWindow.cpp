/*
 * Adapts the CSV import form to the interface the data module works with: each call is passed on
 * to one form, which lives as long as this object.
 */
#include "tools/import/ImportCSVWindow.h"

#include "tools/import/uImportCSVForm.h"

namespace {

class TImportCSVWindow : public TCSVImportWindow {
public:
  explicit TImportCSVWindow(Tdm& Dm) : FForm(std::make_unique<TImportCSVForm>(nullptr, Dm)) {}
  void SetDelimiter(const WideString& Delimiter) override { FForm->SetDelimiter(Delimiter); }
  void AddField(const AnsiString& FieldName, const WideString& Caption) override { FForm->AddField(FieldName, Caption); }
  void BuildFieldMenu() override { FForm->BuildFieldMenu(); }
  // Only the address of Table is kept, so the table must outlive Execute, which reads its name
  // while the window is open.
  void SetTarget(TPlixDBTable& Table, const WideString& FileName, Integer FolderId,
                 const WideString& ResourceId) override {
    FForm->DBTable = &Table;
    FForm->FileName = FileName;
    FForm->TargetFolderId = FolderId;
    FForm->TargetResourceId = ResourceId;
  }
  bool Execute() override { return FForm->ShowModal() == mrOk; }

private:
  std::unique_ptr<TImportCSVForm> FForm;
};

}  // namespace

std::unique_ptr<TCSVImportWindow> NewImportCSVWindow(Tdm& Dm) { return std::make_unique<TImportCSVWindow>(Dm); }
