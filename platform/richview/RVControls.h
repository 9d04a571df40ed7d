// Controls that documents may contain. A document stores a control as its
// class name and its values: each control class names its published values
// and binary properties through a filer, the same call for writing and for
// reading. On loading, a control is created by class name among the
// registered classes, its values are read, and then Loaded runs.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"

// Writes or reads the values of one control.
class TRVFiler {
public:
  virtual ~TRVFiler() = default;
  virtual bool Reading() const = 0;
  virtual void DefineInteger(const AnsiString& Name, Integer& Value) = 0;
  virtual void DefineBoolean(const AnsiString& Name, bool& Value) = 0;
  virtual void DefineString(const AnsiString& Name, AnsiString& Value) = 0;
  virtual void DefineWideString(const AnsiString& Name, WideString& Value) = 0;
  // A binary property: Write puts the bytes into the stream it gets (the
  // stored form frames them with their length), Read gets a stream holding
  // exactly those bytes.
  virtual void DefineBinaryProperty(const AnsiString& Name, const std::function<void(TStream&)>& Read,
                                    const std::function<void(TStream&)>& Write) = 0;
};

// What a control class adds to take part in documents.
class IRVStreamedControl {
public:
  virtual ~IRVStreamedControl() = default;
  // Its published values and binary properties, position and size included.
  virtual void DefineRVProperties(TRVFiler& Filer) = 0;
  // After every value was read.
  virtual void RVLoaded() {}
};

using TRVControlClass = const TClassOf<TComponent, TComponent*>*;

// Registers control classes documents may contain (each a TComponent that is
// also an IRVStreamedControl). Registering a class again changes nothing.
void RegisterClasses(std::initializer_list<TRVControlClass> Classes);
// The registered class of that name (case-insensitive), or nullptr.
TRVControlClass FindRVControlClass(const AnsiString& ClassName);

// A value of a control as it is stored, in the order the filer named them.
struct TRVStoredValue {
  enum TKind : Byte { svInteger = 1, svBoolean = 2, svString = 3, svWideString = 4, svBinary = 5 };
  AnsiString Name;
  TKind Kind = svInteger;
  Integer IntValue = 0;     // integers and Booleans
  AnsiString Bytes;         // 8-bit text and binary bytes
  WideString Wide;          // wide text
  bool operator==(const TRVStoredValue&) const = default;
};
using TRVStoredValues = std::vector<TRVStoredValue>;

// The values of a control, as its filer writes them.
TRVStoredValues RVWriteControlValues(TComponent& Control);
// A new control of a registered class with the values read into it and
// Loaded run; nullptr when the class is not registered.
std::unique_ptr<TComponent> RVCreateControl(const AnsiString& ClassName, const TRVStoredValues& Values);
