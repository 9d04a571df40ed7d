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
    if (const auto* shape = dynamic_cast<const TShape*>(Source)) {
      FSize = shape->Size();
      return;
    }
    TShape::Assign(Source);
  }
};

// A class without a virtual constructor of its own.
class TLabel : public TPersistent {
  VX_CLASS(TLabel, TPersistent)
  AnsiString Caption;

protected:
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

TEST(PersistentTest, AbstractClassCannotBeCreated) {
  TShapeClass shapeClass = TShape::StaticClass();
  EXPECT_THROW(shapeClass->Create(1), EAbstractError);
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
  EXPECT_EQ(square.Size(), 2);
}

}  // namespace
