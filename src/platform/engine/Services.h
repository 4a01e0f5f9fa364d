#pragma once
// One value per type, made on first use, for the code running on the engine: the engine keeps
// the values that outlive scenes, each scene those that go with it. The engine knows nothing
// of what is kept.

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace rl::engine {

class Services {
 public:
  // The kept T; a default one is made the first time it is asked for.
  template <typename T>
  T& slot() const {
    std::shared_ptr<void>& p = items_[std::type_index(typeid(T))];
    if (!p) p = std::make_shared<T>();
    return *static_cast<T*>(p.get());
  }
  // Keeps a T that its owner holds (and keeps alive longer than this).
  template <typename T>
  void bind(T& value) {
    items_[std::type_index(typeid(T))] = std::shared_ptr<void>(&value, [](void*) {});
  }

 private:
  mutable std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

}  // namespace rl::engine
