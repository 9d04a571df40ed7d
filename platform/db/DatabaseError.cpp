/*
 * Throws EDatabaseError from one place: DatabaseErrorFmt formats its message and hands it to
 * DatabaseError, where a null or unnamed component leaves the text bare.
 */
#include "platform/db/DatabaseError.h"

#include "platform/rtl/Classes.h"

void DatabaseError(const AnsiString& Message, const TComponent* Component) {
  if (Component != nullptr && !Component->Name().empty())
    throw EDatabaseError(Component->Name() + ": " + Message);
  throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const AnsiString& Message, std::initializer_list<TVarRec> Args,
                      const TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}
