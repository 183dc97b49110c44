#pragma once
// System-wide hot keys with RegisterHotKey: WM_HOTKEY reaches the backend's message window.
#include <map>
#include <utility>

#include "platform/HotKeyService.h"

namespace zk {

class Win32HotKeyService : public HotKeyService {
 public:
  Win32HotKeyService();
  ~Win32HotKeyService() override;
  bool RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) override;
  bool UnregisterHotKey(int id) override;

 private:
  // Windows keeps a second registration under an identifier in use beside the first: ours are
  // counted here, so that an identifier holds one combination only.
  std::map<int, std::pair<unsigned, unsigned>> registered_;
};

}  // namespace zk
