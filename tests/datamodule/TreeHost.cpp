#include "TreeHost.h"

#include "platform/vcl/Forms.h"

TTreeHost::TTreeHost() {
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 300, 200);
  Tree = new TVirtualStringTree(form.get());
  Tree->SetParent(form.get());
  Tree->SetBounds(0, 0, 300, 200);
  FForm = std::move(form);
}

TTreeHost::~TTreeHost() = default;
