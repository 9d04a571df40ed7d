/*
 * Builds a 300 by 200 string tree on a form of its own, which stays hidden until a picture is
 * asked for.
 */
#include "TreeHost.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

TTreeHost::TTreeHost() {
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 300, 200);
  Tree = new TVirtualStringTree(form.get());
  Tree->SetParent(form.get());
  Tree->SetBounds(0, 0, 300, 200);
  // Tree stays a bare pointer, since the form owns the tree and frees it.
  FForm = std::move(form);
}

TTreeHost::~TTreeHost() = default;

bool TTreeHost::GrabPng(const std::string& FileName) {
  auto* form = static_cast<TForm*>(FForm.get());
  form->Show();
  VclTest::RunPostedMessages();
  // The first paint measures the rows; the picture shows them measured.
  Tree->Repaint();
  VclTest::RunPostedMessages();
  return VclTest::GrabPng(Tree, FileName);
}
