#pragma once
// The calling window's busy mark while a dialog or the clipboard works for
// it: set for the mark's lifetime, cleared whatever the outcome.

#include <string>
#include <utility>

#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/windows.hpp"

namespace pilvar::desktop::commands {

class Busy final {
 public:
  Busy(AppState& state, std::string label) : state_(state), label_(std::move(label)) { mark(true); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  ~Busy() { mark(false); }

 private:
  void mark(bool busy) {
    auto table = state_.windows.lock();
    if (windows::Slot* slot = table->find(label_)) slot->busy = busy;
  }

  AppState& state_;
  std::string label_;
};

}  // namespace pilvar::desktop::commands
