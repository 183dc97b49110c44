// The entry of the sound module (lib/zelkit-gst.so beside the executable), which the program
// loads at its first sound.
#include "platform/gst/GstMediaDevice.h"

extern "C" __attribute__((visibility("default"))) zk::MediaDevice* ZelkitCreateMediaDevice() {
  return new zk::GstMediaDevice();
}
