#pragma once
// Files the system hands over with the program (GApplication's "open"):
// those that come before the setup step is ready are held, and opened with
// the launch arguments as one selection; later ones go straight to the
// intake.

#include <mutex>
#include <variant>

#include "pilvar/desktop/intake.hpp"

namespace pilvar::desktop {

class App;

namespace opened {

// Waiting (nothing yet), Held (paths in arrival order) or Forwarding (the
// setup step took the held paths; it never goes back).
class Held final {
 public:
  // Holds the paths, or hands them to the intake once forwarding. An
  // empty list changes nothing.
  void deliver(App& app, Paths paths);
  // The held paths (none when nothing was held); forwarding from now on.
  Paths take();
  bool forwarding() const;

 private:
  struct Waiting {};
  struct Forwarding {};
  mutable std::mutex mutex_;
  std::variant<Waiting, Paths, Forwarding> state_;
};

// The process's held paths.
Held& held();

// `held().deliver`: the system's files, held or handed to the intake.
void deliver(App& app, Paths paths);
// `held().take`: called once by the setup step.
Paths take_held();

// Whether the system started the program to open documents; never on
// Linux, where the launch kind is unknown. Logs the kind.
bool is_document_launch();

}  // namespace opened
}  // namespace pilvar::desktop
