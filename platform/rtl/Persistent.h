// The root of the class library: run-time class information, class references
// with virtual constructors, and the persistent base with Assign/AssignTo.
//
// A class takes part by naming itself and its parent at the top of its body:
//
//   class TCRXObject : public TPersistent {
//     VX_CLASS(TCRXObject, TPersistent)
//   public:
//     // Classes below TCRXObject get a metaclass that can create them:
//     template <class T> using MetaClassFor = TClassOf<TCRXObject>::Impl<T>;
//     ...
//   };
//
// TCRXObject::StaticClass() is then a class reference (the metaclass object)
// that knows the name "TCRXObject", its parent class, and, because of the
// MetaClassFor line, how to create a TCRXObject. A variable of type
// `const TClassOf<TCRXObject>*` holds "a class of TCRXObject" and creates
// instances of whatever class it refers to with ->Create().
//
// Class-level virtual operations are virtual members of a metaclass kind: a
// hierarchy derives its own kind from TMetaClass or TClassOf<...>, writes a
// template over T that derives from the kind and answers the operations from
// T's static members (handing TClassOf's Factory<T> to the kind), and names
// that template in MetaClassFor. A class reference found through an object's
// ClassType() is cast to its kind with dynamic_cast.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/rtl/Types.h"

class TObject;
class TMetaClass;

// A class reference: the metaclass object of a class, or nullptr.
using TClass = const TMetaClass*;

// The event every component and list raises: the sender only.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Run-time description of one class. There is exactly one per class; it lives
// for the whole run, so class references may be compared and kept freely.
class TMetaClass {
public:
  TMetaClass(const char* Name, TClass Parent) : FName(Name), FParent(Parent) {}
  virtual ~TMetaClass() = default;
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;

  const AnsiString& ClassName() const noexcept { return FName; }
  TClass ClassParent() const noexcept { return FParent; }
  // True for this class itself and for every class below Ancestor.
  bool InheritsFrom(TClass Ancestor) const noexcept;

private:
  AnsiString FName;
  TClass FParent;
};

// Raised by a class reference asked to create an instance of an abstract class.
[[noreturn]] void RaiseAbstractClassCreate(const AnsiString& ClassName);

// The kind of metaclass for a hierarchy whose root Base has a virtual
// constructor taking Args: "class of Base". Create makes an instance of the
// class the reference stands for, which may be any class below Base.
template <class Base, class... Args>
class TClassOf : public TMetaClass {
public:
  // A factory returns a new instance that Create hands on owned. It is not a
  // unique_ptr<T> made by make_unique: every class's metaclass is instantiated
  // in every source that names the class, and the smart pointer's templates
  // for each T were a tenth of what such a source costs to compile.
  using TFactory = Base* (*)(Args...);

  TClassOf(const char* Name, TClass Parent, TFactory Factory)
      : TMetaClass(Name, Parent), FFactory(Factory) {}

  std::unique_ptr<Base> Create(Args... args) const {
    return std::unique_ptr<Base>(FFactory(std::forward<Args>(args)...));
  }

  // The factory of class T; an abstract T cannot be created.
  template <class T>
  static Base* Factory(Args... args) {
    if constexpr (std::is_abstract_v<T>) {
      RaiseAbstractClassCreate(T::StaticClass()->ClassName());
    } else {
      static_assert(std::is_constructible_v<T, Args...>,
                    "a class below a virtual constructor must have that constructor");
      return new T(std::forward<Args>(args)...);
    }
  }

  // The metaclass object of class T.
  template <class T>
  class Impl;

private:
  TFactory FFactory;
};

template <class Base, class... Args>
template <class T>
class TClassOf<Base, Args...>::Impl : public TClassOf<Base, Args...> {
public:
  Impl(const char* Name, TClass Parent)
      : TClassOf<Base, Args...>(Name, Parent, &TClassOf<Base, Args...>::template Factory<T>) {}
};

// Declares the class information of Name, whose base class is Parent. Place it
// first in the class body; it leaves the access at public. The metaclass is
// looked up when the class is complete, so a MetaClassFor declared further down
// in the body applies to Name itself.
#define VX_CLASS(Name, Parent)                                                        \
public:                                                                               \
  static const auto* StaticClass() noexcept {                                         \
    static const MetaClassFor<Name> Meta(#Name, Parent::StaticClass());               \
    return &Meta;                                                                     \
  }                                                                                   \
  TClass ClassType() const noexcept override { return StaticClass(); }

// The root class. Objects are used through pointers and owned by unique_ptr;
// they are not copied.
class TObject {
public:
  template <class T>
  using MetaClassFor = TMetaClass;

  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass StaticClass() noexcept;
  virtual TClass ClassType() const noexcept { return StaticClass(); }

  const AnsiString& ClassName() const noexcept { return ClassType()->ClassName(); }
  TClass ClassParent() const noexcept { return ClassType()->ClassParent(); }
  bool InheritsFrom(TClass Ancestor) const noexcept { return ClassType()->InheritsFrom(Ancestor); }
};

// Objects that can copy their content from one another. Assign asks the source
// to assign itself (AssignTo) unless the destination overrides Assign for the
// source's class; when neither knows the pair, EConvertError is raised.
class TPersistent : public TObject {
  VX_CLASS(TPersistent, TObject)

  virtual void Assign(const TPersistent* Source);

protected:
  virtual void AssignTo(TPersistent* Dest) const;
  // Raises EConvertError "Cannot assign a <Source> to a <this>" ("nil" for no source).
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};
