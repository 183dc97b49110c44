// Media players whose body is loaded from a module at the first Open.
#include "platform/posix/ModuleMediaDevice.h"

#include <dlfcn.h>

#include <map>

#include "platform/Exception.h"
#include "platform/posix/SharedObjectCheck.h"

namespace zk {
namespace {

// Loads the module once per process and keeps it: the players it made may live until the
// end, and a media library is not made to be unloaded.
CreateMediaDeviceFunction LoadModule(const std::string& path) {
  static std::map<std::string, CreateMediaDeviceFunction> loaded;
  if (auto found = loaded.find(path); found != loaded.end()) return found->second;
  // A cut-off file would load and then fault at its first call, taking the program with it.
  if (const std::string problem = SharedObjectProblem(path); !problem.empty()) {
    throw Exception(path + ": " + problem);
  }
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* text = ::dlerror();
    throw Exception(text != nullptr ? text : path);
  }
  auto create =
      reinterpret_cast<CreateMediaDeviceFunction>(::dlsym(module, kCreateMediaDeviceSymbol));
  if (create == nullptr) {
    // The loader's text lives only until its next call: copied before the module is let go.
    const char* text = ::dlerror();
    const std::string message = text != nullptr ? text : path;
    ::dlclose(module);
    throw Exception(message);
  }
  loaded.emplace(path, create);
  return create;
}

class ModuleMediaDevice : public MediaDevice {
 public:
  explicit ModuleMediaDevice(std::string modulePath) : modulePath_(std::move(modulePath)) {}

  void Open(const std::string& path) override {
    if (!body_) body_.reset(LoadModule(modulePath_)());
    body_->Open(path);
  }
  void Play() override {
    if (body_) body_->Play();
  }
  void Close() override {
    if (body_) body_->Close();
  }
  bool IsOpen() const override { return body_ && body_->IsOpen(); }

 private:
  std::string modulePath_;
  std::unique_ptr<MediaDevice> body_;
};

}  // namespace

std::unique_ptr<MediaDevice> CreateModuleMediaDevice(std::string modulePath) {
  return std::make_unique<ModuleMediaDevice>(std::move(modulePath));
}

}  // namespace zk
