#include "app/SaveOnUnexpectedExit.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/Application.h"
#include "ui/Unit1.h"

namespace zk {
namespace {

TForm1* armedForm = nullptr;
std::thread::id formThread;

void SaveBeforeTheProcessEnds() {
  TForm1* form = std::exchange(armedForm, nullptr);
  // Another thread's exit() would race the form's own thread: leave the file alone then.
  if (!form || std::this_thread::get_id() != formThread || !form->settingsLoaded) return;
  try {
    form->SaveSettings();
  } catch (const std::exception& e) {
    // No display is left for the error report.
    std::fprintf(stderr, "%s\n", ErrorReportText(e.what()).c_str());
  }
}

}  // namespace

SaveOnUnexpectedExit::SaveOnUnexpectedExit(TForm1& form) {
  static const bool registered = std::atexit(SaveBeforeTheProcessEnds) == 0;
  if (!registered) return;
  formThread = std::this_thread::get_id();
  armedForm = &form;
}

SaveOnUnexpectedExit::~SaveOnUnexpectedExit() {
  armedForm = nullptr;
}

}  // namespace zk
