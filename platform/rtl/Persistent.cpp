/*
 * Answers inheritance questions by walking parent links, and supplies the default copy: Assign
 * passes the work to the source's AssignTo, whose base version ends in EConvertError.
 */
#include "platform/rtl/Persistent.h"

#include "platform/rtl/Exception.h"

bool TMetaClass::InheritsFrom(TClass Ancestor) const noexcept {
  if (Ancestor == nullptr) return false;
  for (TClass c = this; c != nullptr; c = c->ClassParent())
    if (c == Ancestor) return true;
  return false;
}

void RaiseAbstractClassCreate(const AnsiString& ClassName) {
  throw EAbstractError("Cannot create an instance of the abstract class " + ClassName);
}

TClass TObject::StaticClass() noexcept {
  // The null parent ends the walk in InheritsFrom.
  static const TMetaClass Meta("TObject", nullptr);
  return &Meta;
}

void TPersistent::Assign(const TPersistent* Source) {
  // AssignError does not return, so Source is non-null below.
  if (Source == nullptr) AssignError(nullptr);
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  const AnsiString sourceName = Source != nullptr ? Source->ClassName() : AnsiString("nil");
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}
