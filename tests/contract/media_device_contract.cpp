// Media devices: what cannot be opened (and that a failed open leaves the device closed),
// calls that do nothing, and ten sounds at once.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "contract/BackendDriver.h"
#include "platform/Exception.h"
#include "platform/MediaDevice.h"

namespace zk::contract {
namespace {

namespace fs = std::filesystem;

// Builds the path of a bundled sample under the source tree's mp3 folder, e.g. Sound(2) gives
// .../mp3/Sound-2.mp3; the cases below use numbers 1 to 9.
std::string Sound(int n) {
  return (fs::path(ZELKIT_SOURCE_DIR) / "mp3" / ("Sound-" + std::to_string(n) + ".mp3")).string();
}

class MediaDeviceContract : public ContractTest {
 protected:
  // Files that no media layer plays, in a folder of their own.
  static void SetUpTestSuite() {
    // mkdtemp rewrites the trailing six X characters in place, so the pattern must be a writable
    // buffer; afterwards it holds the name of the folder it created.
    std::string pattern = (fs::temp_directory_path() / "zk-contract-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // A folder with a sound's extension, so a backend that goes by the name alone still has to
    // look at what is there.
    fs::create_directory(folder_ / "folder.mp3");
    // The temporary stream is written and closed by the end of this statement, before any case
    // runs.
    std::ofstream(folder_ / "text.mp3") << "not a sound, only some text\n";
    // Constructing and destroying a stream leaves a zero-length file.
    std::ofstream{folder_ / "empty.mp3"};
  }
  // Also removes changing.mp3, which a case below creates in this folder.
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  std::unique_ptr<MediaDevice> NewDevice() { return Driver().TheBackend().CreateMediaDevice(); }

  // One folder for the whole suite, set once in SetUpTestSuite and read by every case.
  static inline fs::path folder_;
};

TEST_P(MediaDeviceContract, WhatCannotBePlayedFailsToOpenWithATextAndLeavesTheDeviceClosed) {
  struct Case {
    const char* what;
    fs::path path;
  };
  const Case cases[] = {
      {"a missing file", folder_ / "missing.mp3"},
      {"a folder", folder_ / "folder.mp3"},
      {"a text file", folder_ / "text.mp3"},
      {"an empty file", folder_ / "empty.mp3"},
  };
  std::unique_ptr<MediaDevice> device = NewDevice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an open device, so it shows that a failed open closes the device
    // rather than leaving the previous file open.
    device->Open(Sound(2));
    ASSERT_TRUE(device->IsOpen());
    try {
      device->Open(c.path.string());
      ADD_FAILURE() << "opened " << c.path;
    } catch (const Exception& error) {
      EXPECT_FALSE(error.Message().empty());
    }
    EXPECT_FALSE(device->IsOpen());
    // Play after the failed open must neither throw nor bring back the earlier file.
    EXPECT_NO_THROW(device->Play());
    EXPECT_FALSE(device->IsOpen());
  }
}

// A device may keep what it prepared for a file after Close; reopening must still see the
// file as it is now on disk.
TEST_P(MediaDeviceContract, AFileGoneOrSpoiledAfterCloseFailsAtTheNextOpen) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path&);
  };
  const Case cases[] = {
      {"removed", [](const fs::path& file) { fs::remove(file); }},
      {"replaced by text",
       [](const fs::path& file) {
         fs::remove(file);
         std::ofstream(file) << "not a sound, only some text\n";
       }},
      {"emptied in place", [](const fs::path& file) { std::ofstream(file, std::ios::trunc); }},
  };
  std::unique_ptr<MediaDevice> device = NewDevice();
  const fs::path file = folder_ / "changing.mp3";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // copy_file fails by default when the target exists, so the file of the previous case goes
    // first; on the first pass there is nothing to remove.
    fs::remove(file);
    fs::copy_file(Sound(6), file);
    device->Open(file.string());
    device->Play();
    device->Close();
    // A reopen of the untouched file has to succeed, so the throw below comes from the spoiling
    // alone.
    device->Open(file.string());  // unchanged: opens again
    device->Close();
    c.spoil(file);
    EXPECT_THROW(device->Open(file.string()), Exception);
    EXPECT_FALSE(device->IsOpen());
  }
}

TEST_P(MediaDeviceContract, PlayBeforeOpenDoesNothing) {
  std::unique_ptr<MediaDevice> device = NewDevice();
  EXPECT_FALSE(device->IsOpen());
  EXPECT_NO_THROW(device->Play());
  EXPECT_FALSE(device->IsOpen());
  device->Open(Sound(1));
  EXPECT_TRUE(device->IsOpen());
}

TEST_P(MediaDeviceContract, ClosingTwiceOrBeforeOpeningIsFine) {
  std::unique_ptr<MediaDevice> device = NewDevice();
  EXPECT_NO_THROW(device->Close());
  device->Open(Sound(3));
  device->Play();
  EXPECT_NO_THROW(device->Close());
  EXPECT_FALSE(device->IsOpen());
  EXPECT_NO_THROW(device->Close());
  EXPECT_FALSE(device->IsOpen());
  // And it opens again afterwards.
  device->Open(Sound(3));
  EXPECT_TRUE(device->IsOpen());
}

TEST_P(MediaDeviceContract, OpeningAnOpenDeviceTakesTheNewFile) {
  std::unique_ptr<MediaDevice> device = NewDevice();
  device->Open(Sound(4));
  device->Play();
  device->Open(Sound(5));
  EXPECT_TRUE(device->IsOpen());
  EXPECT_NO_THROW(device->Play());
}

TEST_P(MediaDeviceContract, TenDevicesOpenAndPlayAtOnce) {
  std::vector<std::unique_ptr<MediaDevice>> devices;
  for (int k = 0; k < 10; ++k) {
    devices.push_back(NewDevice());
    // k % 9 + 1 runs 1 to 9 and then gives 1 again for k = 9, so two devices share a file.
    devices.back()->Open(Sound(k % 9 + 1));
  }
  for (auto& device : devices) device->Play();
  // Lets the loop run, or on virtual time advances the clock, while all ten play; playing must not
  // close any of them.
  Driver().Wait(300);
  for (auto& device : devices) EXPECT_TRUE(device->IsOpen());
  for (auto& device : devices) device->Close();
  for (auto& device : devices) EXPECT_FALSE(device->IsOpen());
}

ZELKIT_CONTRACT_CASES(MediaDeviceContract);

}  // namespace
}  // namespace zk::contract
