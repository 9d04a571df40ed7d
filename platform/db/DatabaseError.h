// The dataset framework's error: EDatabaseError, raised by DatabaseError and
// DatabaseErrorFmt with the component's Name and ": " in front of the message
// when the component has a name.
#pragma once

#include <initializer_list>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"

class TComponent;

VX_DECLARE_EXCEPTION(EDatabaseError, Exception);

[[noreturn]] void DatabaseError(const AnsiString& Message, const TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const AnsiString& Message, std::initializer_list<TVarRec> Args,
                                   const TComponent* Component = nullptr);
