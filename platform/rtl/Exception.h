// The run-time library's exception hierarchy. Every exception carries an ANSI
// message; what() returns it so that foreign handlers print something useful.
#pragma once

#include <exception>

#include "platform/rtl/Types.h"

class Exception : public std::exception {
public:
  explicit Exception(AnsiString message) : FMessage(std::move(message)) {}
  ~Exception() override = default;

  const AnsiString& Message() const noexcept { return FMessage; }
  void SetMessage(AnsiString message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  AnsiString FMessage;
};

// The message of any exception: an Exception's Message (whole, even with a
// NUL in it), any other one's what().
inline AnsiString ExceptionMessage(const std::exception& E) {
  if (const auto* e = dynamic_cast<const Exception*>(&E)) return e->Message();
  return E.what();
}

#define VX_DECLARE_EXCEPTION(Name, Base)                  \
  class Name : public Base {                              \
  public:                                                 \
    using Base::Base;                                     \
  }

VX_DECLARE_EXCEPTION(EAbort, Exception);
VX_DECLARE_EXCEPTION(EConvertError, Exception);
VX_DECLARE_EXCEPTION(EInOutError, Exception);
VX_DECLARE_EXCEPTION(EOutOfMemory, Exception);
VX_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VX_DECLARE_EXCEPTION(EInvalidPointer, Exception);
VX_DECLARE_EXCEPTION(EInvalidCast, Exception);
VX_DECLARE_EXCEPTION(EVariantError, Exception);
VX_DECLARE_EXCEPTION(EIntError, Exception);
VX_DECLARE_EXCEPTION(EDivByZero, EIntError);
VX_DECLARE_EXCEPTION(ERangeError, EIntError);
VX_DECLARE_EXCEPTION(EIntOverflow, EIntError);
VX_DECLARE_EXCEPTION(EMathError, Exception);
VX_DECLARE_EXCEPTION(EZeroDivide, EMathError);
VX_DECLARE_EXCEPTION(EOverflow, EMathError);
VX_DECLARE_EXCEPTION(EInvalidOp, EMathError);
VX_DECLARE_EXCEPTION(EListError, Exception);
VX_DECLARE_EXCEPTION(EStringListError, Exception);
VX_DECLARE_EXCEPTION(EStreamError, Exception);
VX_DECLARE_EXCEPTION(EFCreateError, EStreamError);
VX_DECLARE_EXCEPTION(EFOpenError, EStreamError);
VX_DECLARE_EXCEPTION(EReadError, EStreamError);
VX_DECLARE_EXCEPTION(EWriteError, EStreamError);
VX_DECLARE_EXCEPTION(EThread, Exception);
VX_DECLARE_EXCEPTION(EAbstractError, Exception);

// A failed operating-system call, with the Windows error number it maps to.
class EOSError : public Exception {
public:
  EOSError(AnsiString message, Cardinal errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  Cardinal ErrorCode;
};
