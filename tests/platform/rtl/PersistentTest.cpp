/*
 * Exercises run-time class references on a small family of shapes: walking from a class to its
 * ancestors, creating an instance through a class value, asking a class a question without an
 * instance, and copying between objects. The shapes fix an Integer constructor argument in their
 * metaclass type, and the polygons swap in a metaclass with one more virtual operation. Copying
 * starts at the destination's Assign and falls back to the source's AssignTo, so a class can
 * support it from either end.
 */
#include "platform/rtl/Persistent.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"
#include "RaisedMessage.h"

namespace {

// A small hierarchy with a virtual constructor taking an argument, as the
// engine's ciphers and generators have.
class TShape : public TPersistent {
  VX_CLASS(TShape, TPersistent)
  template <class T>
  using MetaClassFor = TClassOf<TShape, Integer>::Impl<T>;

  explicit TShape(Integer Size) : FSize(Size) {}
  virtual Integer Area() const = 0;
  Integer Size() const { return FSize; }

protected:
  // Protected rather than private because TLine::Assign writes it and the Area overrides read it
  // directly.
  Integer FSize;
};
using TShapeClass = const TClassOf<TShape, Integer>*;

class TSquare : public TShape {
  VX_CLASS(TSquare, TShape)
  using TShape::TShape;
  Integer Area() const override { return FSize * FSize; }
};

class TLine : public TShape {
  VX_CLASS(TLine, TShape)
  using TShape::TShape;
  Integer Area() const override { return 0; }

  // A line takes its size from any shape; a shape takes nothing from a line.
  void Assign(const TPersistent* Source) override {
    // A null Source also makes the cast yield null, so it takes the same way as a foreign type: on
    // to the inherited Assign.
    if (const auto* shape = dynamic_cast<const TShape*>(Source)) {
      FSize = shape->Size();
      return;
    }
    TShape::Assign(Source);
  }
};

// A kind of metaclass with a class-level virtual operation of its own, which
// each class answers from a static member.
class TPolygonClass : public TClassOf<TShape, Integer> {
public:
  using TClassOf::TClassOf;
  virtual Integer Corners() const = 0;
};

template <class T>
class TPolygonClassOf : public TPolygonClass {
public:
  TPolygonClassOf(const char* Name, TClass Parent) : TPolygonClass(Name, Parent, &Factory<T>) {}
  // CornerCount is looked up in T by the usual name rules, so a polygon class that declares none
  // of its own answers with its parent's count.
  Integer Corners() const override { return T::CornerCount; }
};

// Area stays pure virtual here, so this class is abstract although it has a usable metaclass. Its
// MetaClassFor hides the one in TShape, and TTriangle inherits that choice.
class TPolygon : public TShape {
  VX_CLASS(TPolygon, TShape)
  template <class T>
  using MetaClassFor = TPolygonClassOf<T>;
  using TShape::TShape;
  static constexpr Integer CornerCount = 0;
};

class TTriangle : public TPolygon {
  VX_CLASS(TTriangle, TPolygon)
  using TPolygon::TPolygon;
  static constexpr Integer CornerCount = 3;
  // Integer division drops the half of an odd square: size 4 gives 8, size 3 gives 4.
  Integer Area() const override { return FSize * FSize / 2; }
};

// A class without a virtual constructor of its own.
class TLabel : public TPersistent {
  VX_CLASS(TLabel, TPersistent)
  AnsiString Caption;

protected:
  // Copying is written on the source side here. TLabel does not override Assign, so the inherited
  // one hands the destination to this method.
  void AssignTo(TPersistent* Dest) const override {
    if (auto* label = dynamic_cast<TLabel*>(Dest)) {
      label->Caption = Caption;
      return;
    }
    TPersistent::AssignTo(Dest);
  }
};

TEST(PersistentTest, ClassNamesAndParentsWalkToTheRoot) {
  TSquare square(3);
  EXPECT_EQ(square.ClassName(), "TSquare");
  EXPECT_EQ(square.ClassType(), TSquare::StaticClass());

  std::vector<AnsiString> chain;
  // The root class has a null parent, which ends the walk.
  for (TClass c = square.ClassType(); c != nullptr; c = c->ClassParent()) chain.push_back(c->ClassName());
  EXPECT_EQ(chain, (std::vector<AnsiString>{"TSquare", "TShape", "TPersistent", "TObject"}));

  EXPECT_TRUE(square.InheritsFrom(TShape::StaticClass()));
  EXPECT_TRUE(square.InheritsFrom(TSquare::StaticClass()));
  EXPECT_FALSE(square.InheritsFrom(TLine::StaticClass()));
  EXPECT_FALSE(TShape::StaticClass()->InheritsFrom(TSquare::StaticClass()));
  EXPECT_FALSE(square.InheritsFrom(nullptr));
}

TEST(PersistentTest, ClassReferenceCreatesTheClassItStandsFor) {
  const TShapeClass classes[] = {TSquare::StaticClass(), TLine::StaticClass()};
  const Integer areas[] = {16, 0};
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<TShape> shape = classes[i]->Create(4);
    EXPECT_EQ(shape->ClassType(), classes[i]);
    EXPECT_EQ(shape->Area(), areas[i]);
    EXPECT_EQ(shape->Size(), 4);
  }
}

TEST(PersistentTest, ClassLevelOperationsOfAMetaclassKind) {
  const TPolygonClass* polygons[] = {TPolygon::StaticClass(), TTriangle::StaticClass()};
  EXPECT_EQ(polygons[0]->Corners(), 0);
  EXPECT_EQ(polygons[1]->Corners(), 3);
  EXPECT_EQ(polygons[1]->ClassParent(), polygons[0]);

  TShapeClass shapeClass = polygons[1];  // a class of polygon is a class of shape
  std::unique_ptr<TShape> shape = shapeClass->Create(4);
  EXPECT_EQ(shape->ClassName(), "TTriangle");
  EXPECT_EQ(shape->Area(), 8);
  // ClassType is not typed as a polygon metaclass, so the cast is needed to reach Corners. For
  // TSquare, whose metaclass is the plain shape kind, the same cast gives null.
  const auto* kind = dynamic_cast<const TPolygonClass*>(shape->ClassType());
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->Corners(), 3);
  EXPECT_EQ(dynamic_cast<const TPolygonClass*>(TSquare::StaticClass()), nullptr);
}

TEST(PersistentTest, AbstractClassCannotBeCreated) {
  const TShapeClass abstractClasses[] = {TShape::StaticClass(), TPolygon::StaticClass()};
  // A class reference exists for an abstract class too, so the refusal comes at run time, from
  // Create.
  for (TShapeClass c : abstractClasses)
    EXPECT_EQ(RaisedMessage<EAbstractError>([&] { c->Create(1); }),
              "Cannot create an instance of the abstract class " + c->ClassName());
}

TEST(PersistentTest, AssignGoesThroughAssignOrAssignTo) {
  TSquare square(7);
  TLine line(1);
  line.Assign(&square);
  EXPECT_EQ(line.Size(), 7);

  TLabel from, to;
  from.Caption = "abc";
  to.Assign(&from);
  EXPECT_EQ(to.Caption, "abc");
}

TEST(PersistentTest, UnsupportedAssignRaisesConvertError) {
  TSquare square(2);
  TLine line(5);
  TLabel label;
  struct TCase {
    TPersistent* Dest;
    const TPersistent* Source;
    const char* Message;
  } cases[] = {
      {&square, &line, "Cannot assign a TLine to a TSquare"},
      {&label, &square, "Cannot assign a TSquare to a TLabel"},
      {&square, &label, "Cannot assign a TLabel to a TSquare"},
      {&line, &label, "Cannot assign a TLabel to a TLine"},
      {&square, nullptr, "Cannot assign a nil to a TSquare"},
  };
  for (const auto& c : cases) EXPECT_EQ(RaisedMessage<EConvertError>([&] { c.Dest->Assign(c.Source); }), c.Message);
  // The refused assignments to square must leave its size as it was.
  EXPECT_EQ(square.Size(), 2);
}

}  // namespace
