#pragma once
// Components with names and an owner. The owner destroys what it owns (newest first) and
// finds an owned component by its name.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

class TComponent {
 public:
  TComponent(TComponent* owner, std::string name);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  TComponent* Owner() const { return owner_; }

  // The owned component of that name (exact match), or nullptr.
  TComponent* FindComponent(std::string_view name) const;
  template <class T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(FindComponent(name));
  }

  // Creates a component owned by this one and returns it; it lives as long as its owner.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = component.get();
    owned_.push_back(std::move(component));
    return raw;
  }

 protected:
  // Destroys the owned components now, newest first (for owners that must tear them down
  // before their own destructor body ends).
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<std::unique_ptr<TComponent>> owned_;
};

}  // namespace zk
