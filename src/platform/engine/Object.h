#pragma once
// Base of everything that lives in a scene, and the handle that can never dangle.

#include <cstdint>
#include <memory>

namespace rl::engine {

class Object {
 public:
  Object() : cell_(std::make_shared<Object*>(this)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { *cell_ = nullptr; }

  // The shared cell a Ref reads; it turns empty when this object is destroyed.
  const std::shared_ptr<Object*>& lifeCell() const { return cell_; }

 private:
  std::shared_ptr<Object*> cell_;
};

// A reference to a scene object or component that reads as empty once the object is gone
// (its scene unloaded, or it was destroyed); it never dangles.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* obj) {  // NOLINT: implicit by design, like a pointer
    if (obj) cell_ = static_cast<const Object*>(obj)->lifeCell();
  }
  template <typename U>
  Ref(const Ref<U>& other) : cell_(other.cell()) {
    static_assert(std::is_base_of_v<T, U> || std::is_base_of_v<U, T>);
  }

  T* get() const {
    if (!cell_ || !*cell_) return nullptr;
    return static_cast<T*>(*cell_);
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  void reset() { cell_.reset(); }

  const std::shared_ptr<Object*>& cell() const { return cell_; }

 private:
  std::shared_ptr<Object*> cell_;
};

}  // namespace rl::engine
