// A player whose body is a module that cannot be loaded fails each Open with the loader's
// text and stays harmless; the working module is exercised by the contract and sound tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/Exception.h"
#include "platform/posix/ModuleMediaDevice.h"

namespace fs = std::filesystem;

namespace {

struct BrokenModule {
  const char* what;
  std::string path;
  std::string expectedInText;
};

TEST(ModuleMediaDeviceTest, AModuleThatCannotBeLoadedFailsEveryOpenWithTheLoadersText) {
  const fs::path notAModule = fs::temp_directory_path() / "zk-not-a-module.so";
  std::ofstream(notAModule) << "not a shared object\n";
  const BrokenModule cases[] = {
      {"missing", "/nonexistent/lib/zelkit-gst.so", "/nonexistent/lib/zelkit-gst.so"},
      {"not a shared object", notAModule.string(), notAModule.string()},
      // A real library without the player entry.
      {"no entry", "libm.so.6", zk::kCreateMediaDeviceSymbol},
  };
  for (const BrokenModule& c : cases) {
    SCOPED_TRACE(c.what);
    auto device = zk::CreateModuleMediaDevice(c.path);
    device->Play();  // nothing open yet: no effect, no load
    device->Close();
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        device->Open(ZELKIT_SOURCE_DIR "/mp3/Sound-1.mp3");
        ADD_FAILURE() << "Open did not fail";
      } catch (const zk::Exception& error) {
        EXPECT_NE(error.Message().find(c.expectedInText), std::string::npos) << error.Message();
      }
      EXPECT_FALSE(device->IsOpen());
    }
    device->Play();
    device->Close();
  }
  fs::remove(notAModule);
}

}  // namespace
