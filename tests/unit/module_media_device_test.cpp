// A player whose body is a module that cannot be loaded fails each Open with a text and stays
// harmless: the loader's text, or, for a file that is not a whole shared object for this
// machine (an interrupted copy or update), a text of its own given before anything is loaded.
// The working module is exercised by the contract and sound tests.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/posix/ModuleMediaDevice.h"
#include "platform/posix/SharedObjectCheck.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSound = ZELKIT_SOURCE_DIR "/mp3/Sound-1.mp3";
constexpr const char* kCutOff = "ファイルが途中で切れています";

// Fails every Open of a device on `module`, twice (the next Open tries again), and returns
// the texts.
std::vector<std::string> FailedOpens(const std::string& module) {
  std::vector<std::string> texts;
  auto device = zk::CreateModuleMediaDevice(module);
  device->Play();  // nothing open yet: no effect, no load
  device->Close();
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      device->Open(kSound);
      ADD_FAILURE() << "Open did not fail";
    } catch (const zk::Exception& error) {
      texts.push_back(error.Message());
    }
    EXPECT_FALSE(device->IsOpen());
  }
  device->Play();
  device->Close();
  return texts;
}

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
    for (const std::string& text : FailedOpens(c.path)) {
      EXPECT_NE(text.find(c.expectedInText), std::string::npos) << text;
    }
  }
  fs::remove(notAModule);
}

// The shared object the cases cut: the sound module where this tree builds it, else the C
// library this test runs on (a shared object for this machine either way).
std::string WholeSharedObject() {
  const fs::path module = fs::path(ZELKIT_BINARY_DIR) / "Zelkit" / "lib" / "zelkit-gst.so";
  if (fs::exists(module)) return module.string();
  Dl_info info{};
  EXPECT_NE(::dladdr(reinterpret_cast<const void*>(&::fopen), &info), 0);
  return info.dli_fname;
}

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where each loadable segment ends in the file (its offset plus its size in the file), as
// readelf lists them.
std::vector<std::uint64_t> LoadableEnds(const std::string& path) {
  std::vector<std::uint64_t> ends;
  const std::string command = "readelf -lW '" + path + "'";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return ends;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::istringstream fields(line);
    std::string type, offset, address, physical, fileSize;
    if (fields >> type >> offset >> address >> physical >> fileSize && type == "LOAD") {
      ends.push_back(std::stoull(offset, nullptr, 16) + std::stoull(fileSize, nullptr, 16));
    }
  }
  ::pclose(out);
  return ends;
}

struct Cut {
  std::string what;
  std::vector<char> bytes;
  const char* expectedInText;  // null: a whole shared object, which the check lets through
};

// The loader reads a module's segments only when they are first touched: a file cut anywhere
// before the end of its last loadable segment loads and then takes the program down with
// SIGBUS (4,096 bytes is what an interrupted copy of the sound module left). Each such size
// must fail the Open with a text instead, as must a shared object of another machine; what
// lies after the loadable segments (section headers, symbols) is not needed to load.
TEST(ModuleMediaDeviceTest, AModuleCutShortOrForAnotherMachineFailsOpenWithAClearText) {
  const std::string whole = WholeSharedObject();
  const std::vector<char> bytes = Bytes(whole);
  const std::vector<std::uint64_t> ends = LoadableEnds(whole);
  ASSERT_GE(ends.size(), 2u) << "readelf found no loadable segments in " << whole;
  std::uint64_t lastEnd = 0;
  for (std::uint64_t end : ends) lastEnd = std::max(lastEnd, end);
  ASSERT_LE(lastEnd, bytes.size());
  const auto firstBytes = [&](std::uint64_t size) {
    return std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  };

  std::vector<Cut> cuts = {
      {"empty", {}, "共有ライブラリではありません"},
      {"the ELF mark only", firstBytes(SELFMAG), kCutOff},
      {"the ELF header less its last byte", firstBytes(sizeof(Elf64_Ehdr) - 1), kCutOff},
      {"the ELF header without the program headers", firstBytes(sizeof(Elf64_Ehdr)), kCutOff},
      {"4,096 bytes", firstBytes(4096), kCutOff},
      {"half of what is loaded", firstBytes(lastEnd / 2), kCutOff},
      {"every loadable segment but the last byte of the last", firstBytes(lastEnd - 1), kCutOff},
      {"every loadable segment and nothing after them", firstBytes(lastEnd), nullptr},
      {"whole", bytes, nullptr},
  };
  for (std::size_t k = 0; k < ends.size(); ++k) {
    if (ends[k] < lastEnd) {
      cuts.push_back({"loadable segment " + std::to_string(k) + " less its last byte",
                      firstBytes(ends[k] - 1), kCutOff});
    }
  }
  std::vector<char> otherClass = bytes;
  otherClass[EI_CLASS] = otherClass[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
  cuts.push_back(
      {"another class", otherClass, "このコンピューター用の共有ライブラリではありません"});
  std::vector<char> otherMachine = bytes;
  const std::uint16_t machine = static_cast<std::uint8_t>(bytes[18]) | bytes[19] << 8;
  const std::uint16_t foreign = machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
  otherMachine[18] = static_cast<char>(foreign & 0xFF);
  otherMachine[19] = static_cast<char>(foreign >> 8);
  cuts.push_back(
      {"another machine", otherMachine, "このコンピューター用の共有ライブラリではありません"});

  const fs::path folder =
      fs::temp_directory_path() / ("zk-cut-module-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  int n = 0;
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what + " (" + std::to_string(cut.bytes.size()) + " bytes)");
    // A file name of its own per case: a module that loaded once stays loaded for its path.
    const fs::path copy = folder / ("zelkit-gst-" + std::to_string(++n) + ".so");
    std::ofstream(copy, std::ios::binary).write(cut.bytes.data(), cut.bytes.size());
    const std::string problem = zk::SharedObjectProblem(copy.string());
    if (cut.expectedInText == nullptr) {
      EXPECT_EQ(problem, "");
      continue;
    }
    EXPECT_NE(problem.find(cut.expectedInText), std::string::npos) << problem;
    for (const std::string& text : FailedOpens(copy.string())) {
      EXPECT_EQ(text, copy.string() + ": " + problem);
    }
  }
  fs::remove_all(folder);
}

}  // namespace
