#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace Rivaze::testing {

// The lines of a text file; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

// Waits until `done` holds, looking again every `interval`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval = std::chrono::milliseconds(100));

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// A private X server (Xvfb at the given dots per inch, a desktop's work area
// set) and what a person does on it, through xdotool.
class XSession {
 public:
  XSession(int dotsPerInch, int width, int height, const std::string& logFile);
  ~XSession();

  const std::string& Display() const { return display_; }

  // Visible windows of the process whose name matches the extended regular
  // expression, once they have stayed for a moment (the framework makes a
  // window again as it settles).
  std::vector<std::string> Windows(int pid, const std::string& name,
                                   std::chrono::milliseconds limit) const;
  std::string WindowName(const std::string& window) const;
  WindowGeometry Geometry(const std::string& window) const;

  // Gives the window the keyboard focus and waits until it has it; false
  // (and said on standard error) when it did not within a few seconds.
  bool Focus(const std::string& window) const;
  // The window holding the keyboard focus.
  std::string FocusedWindow() const;
  // Moves the window and waits until it stands there; false (and said on
  // standard error) when it did not within a few seconds.
  bool Move(const std::string& window, int x, int y) const;
  void Key(const std::string& window, const std::string& keys) const;
  // Holds `key` down for `held`, as a person leaning on it: the server
  // repeats it meanwhile.
  void Hold(const std::string& window, const std::string& key,
            std::chrono::milliseconds held) const;
  void Type(const std::string& window, const std::string& text) const;
  // `held` names keys held down over the click, such as "shift".
  void Click(int x, int y, int button = 1, const std::string& held = "") const;
  void DoubleClick(int x, int y) const;
  void Drag(int fromX, int fromY, int toX, int toY) const;

  // The whole screen into `file` once it has stopped changing; false when it
  // could not be taken or shows hardly any colours (a blank screen).
  bool Screenshot(const std::string& file) const;

 private:
  std::string X(const std::string& arguments) const;
  // The xdotool command that puts the pointer at the place.
  std::string MoveTo(int x, int y) const;
  std::string display_;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace Rivaze::testing
