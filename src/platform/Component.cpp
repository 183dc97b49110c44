/*
 * Owned components sit in creation order; popping from the back destroys the newest first.
 */
#include "platform/Component.h"

namespace zk {

TComponent::TComponent(TComponent* owner, std::string name)
    : owner_(owner), name_(std::move(name)) {}

TComponent::~TComponent() {
  DestroyComponents();
}

void TComponent::DestroyComponents() {
  while (!owned_.empty()) owned_.pop_back();
}

// With duplicate names, the earliest-made match is returned.
TComponent* TComponent::FindComponent(std::string_view name) const {
  for (const auto& c : owned_)
    if (c->Name() == name) return c.get();
  return nullptr;
}

}  // namespace zk
