/*
 * Turns a control into a list of named values and back, using the one DefineRVProperties method of
 * the control for both directions. Writing hands it a filer that appends each named value; reading
 * looks the class up in a process-wide registry, creates the control and hands it a filer that
 * fetches the values by name. The registry is shared between threads, so registering and finding
 * both take its lock.
 */
#include "platform/richview/RVControls.h"

#include <mutex>
#include <vector>

#include "platform/rtl/Unicode.h"

namespace {

std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}

// Does not lock by itself: the caller holds RegistryLock for as long as it uses the list. Being a
// local static, the list exists at first use, even when that is another file's static
// initialisation.
std::vector<TRVControlClass>& Registry() {
  static std::vector<TRVControlClass> classes;
  return classes;
}

// Collects what a control's filer names, in order.
class TValueWriter : public TRVFiler {
public:
  TRVStoredValues Values;
  bool Reading() const override { return false; }
  void DefineInteger(const AnsiString& Name, Integer& Value) override {
    Values.push_back({Name, TRVStoredValue::svInteger, Value, {}, {}});
  }
  void DefineBoolean(const AnsiString& Name, bool& Value) override {
    Values.push_back({Name, TRVStoredValue::svBoolean, Value ? 1 : 0, {}, {}});
  }
  void DefineString(const AnsiString& Name, AnsiString& Value) override {
    Values.push_back({Name, TRVStoredValue::svString, 0, Value, {}});
  }
  void DefineWideString(const AnsiString& Name, WideString& Value) override {
    Values.push_back({Name, TRVStoredValue::svWideString, 0, {}, Value});
  }
  void DefineBinaryProperty(const AnsiString& Name, const std::function<void(TStream&)>&,
                            const std::function<void(TStream&)>& Write) override {
    TMemoryStream m;
    // Without a Write function the property is still stored, with no bytes.
    if (Write) Write(m);
    Values.push_back({Name, TRVStoredValue::svBinary, 0,
                      AnsiString(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size())), {}});
  }
};

// Hands stored values to a control's filer by name; values the control
// does not name, or of another kind, are passed over.
class TValueReader : public TRVFiler {
public:
  explicit TValueReader(const TRVStoredValues& AValues) : FValues(AValues) {}
  bool Reading() const override { return true; }
  void DefineInteger(const AnsiString& Name, Integer& Value) override {
    if (auto* v = Find(Name, TRVStoredValue::svInteger)) Value = v->IntValue;
  }
  void DefineBoolean(const AnsiString& Name, bool& Value) override {
    if (auto* v = Find(Name, TRVStoredValue::svBoolean)) Value = v->IntValue != 0;
  }
  void DefineString(const AnsiString& Name, AnsiString& Value) override {
    if (auto* v = Find(Name, TRVStoredValue::svString)) Value = v->Bytes;
  }
  void DefineWideString(const AnsiString& Name, WideString& Value) override {
    if (auto* v = Find(Name, TRVStoredValue::svWideString)) Value = v->Wide;
  }
  void DefineBinaryProperty(const AnsiString& Name, const std::function<void(TStream&)>& Read,
                            const std::function<void(TStream&)>&) override {
    if (auto* v = Find(Name, TRVStoredValue::svBinary); v && Read) {
      TMemoryStream m;
      if (!v->Bytes.empty()) m.WriteBuffer(v->Bytes.data(), static_cast<Int64>(v->Bytes.size()));
      // Writing left the position at the end, where Read would find nothing.
      m.SetPosition(0);
      Read(m);
    }
  }

private:
  // Name and kind must both match, and the first of several equal names wins. On nullptr the
  // callers leave the control's variable alone, so a value absent from the list keeps what the
  // control had after its creation.
  const TRVStoredValue* Find(const AnsiString& Name, TRVStoredValue::TKind Kind) const {
    for (const auto& v : FValues)
      if (v.Kind == Kind && AnsiSameText(v.Name, Name)) return &v;
    return nullptr;
  }
  const TRVStoredValues& FValues;
};

}  // namespace

void RegisterClasses(std::initializer_list<TRVControlClass> Classes) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  for (TRVControlClass c : Classes) {
    bool known = false;
    // Classes are compared by pointer, not by name; of two classes with one name, the lookup
    // returns the one registered first.
    for (TRVControlClass k : Registry()) known = known || k == c;
    if (!known) Registry().push_back(c);
  }
}

TRVControlClass FindRVControlClass(const AnsiString& ClassName) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  for (TRVControlClass c : Registry())
    if (AnsiSameText(c->ClassName(), ClassName)) return c;
  return nullptr;
}

TRVStoredValues RVWriteControlValues(TComponent& Control) {
  TValueWriter writer;
  if (auto* s = dynamic_cast<IRVStreamedControl*>(&Control)) s->DefineRVProperties(writer);
  // A member is not moved implicitly on return; without std::move the list would be copied.
  return std::move(writer.Values);
}

std::unique_ptr<TComponent> RVCreateControl(const AnsiString& ClassName, const TRVStoredValues& Values) {
  TRVControlClass cls = FindRVControlClass(ClassName);
  if (!cls) return nullptr;
  // Created without an owner, so the returned pointer alone is responsible for freeing it. A
  // control that is not an IRVStreamedControl comes back as created, with the values ignored.
  std::unique_ptr<TComponent> control = cls->Create(nullptr);
  if (auto* s = dynamic_cast<IRVStreamedControl*>(control.get())) {
    TValueReader reader(Values);
    s->DefineRVProperties(reader);
    s->RVLoaded();
  }
  return control;
}
