#include "XSession.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "ScreenPicture.h"
#include "WindowPixels.h"
#include "support/CommandWithDeadline.h"
#include "support/TempFolder.h"

namespace Rivaze::testing {

using namespace std::chrono_literals;

namespace {

// Far more than any of these takes on a busy machine (typing a long path
// takes seconds), and far less than a test's own limit.
constexpr auto kCommandLimit = 30s;
// How long the focus and a moved window may take to arrive.
constexpr auto kSettleLimit = 10s;

std::string Run(const std::string& command) {
  return RunShellWithDeadline(command, kCommandLimit).output;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(interval);
  }
  return done();
}

XSession::XSession(int dotsPerInch, int width, int height, const std::string& logFile) {
  // -displayfd picks a free display number and writes it to the pipe.
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("no pipe for Xvfb");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                               "0", screen, "-dpi", std::to_string(dotsPerInch), "-nolisten", "tcp",
                               "-noreset"},
      logFile);
  ::close(fds[1]);
  const auto number = LineReader(fds[0], "Xvfb (its display number)").ReadLine(kCommandLimit);
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start; see " + logFile);
  display_ = ":" + *number;
  // The work area a desktop announces: without it the framework ignores the
  // screen's own scale. The server keeps it (-noreset) between clients.
  Run("DISPLAY=" + display_ + " xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, " +
      std::to_string(width) + ", " + std::to_string(height) + "'");
}

XSession::~XSession() = default;

std::string XSession::X(const std::string& arguments) const {
  // A command that waits long shows in the test's output: such waits are
  // what make a step miss its limits.
  const auto start = std::chrono::steady_clock::now();
  auto output = Run("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (took > 2s)
    std::fprintf(stderr, "xdotool %s took %lld ms\n", arguments.c_str(),
                 static_cast<long long>(took.count()));
  return output;
}

std::string XSession::MoveTo(int x, int y) const {
  // `mousemove --sync` waits until the pointer has moved, and for 15 s when
  // it is already there: then it goes without waiting.
  const auto at = X("getmouselocation --shell");
  const bool there = at.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
                     at.find("Y=" + std::to_string(y) + "\n") != std::string::npos;
  return std::string(there ? "mousemove " : "mousemove --sync ") + std::to_string(x) + " " +
         std::to_string(y);
}

std::vector<std::string> XSession::Windows(int pid, const std::string& name,
                                           std::chrono::milliseconds limit) const {
  const auto search = [&] {
    std::vector<std::string> ids;
    std::istringstream lines(
        X("search --all --pid " + std::to_string(pid) + " --onlyvisible --name '" + name + "'"));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) ids.push_back(line);
    return ids;
  };
  std::vector<std::string> found;
  WaitUntil(
      [&] {
        if (search().empty()) return false;
        std::this_thread::sleep_for(500ms);
        found = search();
        return !found.empty();
      },
      limit);
  return found;
}

std::string XSession::WindowName(const std::string& window) const {
  auto name = X("getwindowname " + window);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

WindowGeometry XSession::Geometry(const std::string& window) const {
  WindowGeometry geometry;
  std::istringstream lines(X("getwindowgeometry --shell " + window));
  for (std::string line; std::getline(lines, line);) {
    const auto value = [&] { return std::stoi(line.substr(line.find('=') + 1)); };
    if (line.rfind("X=", 0) == 0) geometry.x = value();
    if (line.rfind("Y=", 0) == 0) geometry.y = value();
    if (line.rfind("WIDTH=", 0) == 0) geometry.width = value();
    if (line.rfind("HEIGHT=", 0) == 0) geometry.height = value();
  }
  return geometry;
}

std::string XSession::FocusedWindow() const { return FirstLine(X("getwindowfocus -f")); }

bool XSession::Focus(const std::string& window) const {
  // `windowfocus --sync` waits for the focus to arrive, forever when the
  // window is being made again or the focus is held elsewhere: ask, and
  // look, again and again for a bounded time.
  std::string holder;
  const bool focused = WaitUntil(
      [&] {
        holder = FocusedWindow();
        if (holder == window) return true;
        X("windowfocus " + window);
        return false;
      },
      kSettleLimit, 200ms);
  if (!focused)
    std::fprintf(stderr, "the keyboard focus did not reach window %s within %lld s; %s holds it\n",
                 window.c_str(), static_cast<long long>(kSettleLimit.count()), holder.c_str());
  return focused;
}

bool XSession::Move(const std::string& window, int x, int y) const {
  // `windowmove --sync` waits for the window to move, forever when it stands
  // there already: move, and look, for a bounded time.
  const std::string place = std::to_string(x) + " " + std::to_string(y);
  WindowGeometry at;
  const bool moved = WaitUntil(
      [&] {
        at = Geometry(window);
        if (at.x == x && at.y == y) return true;
        X("windowmove " + window + " " + place);
        return false;
      },
      kSettleLimit, 200ms);
  if (!moved)
    std::fprintf(stderr, "window %s did not move to %s within %lld s; it stands at %d %d\n",
                 window.c_str(), place.c_str(), static_cast<long long>(kSettleLimit.count()), at.x,
                 at.y);
  return moved;
}

void XSession::Key(const std::string& window, const std::string& keys) const {
  Focus(window);
  X("key --clearmodifiers --delay 80 " + keys);
}

void XSession::Hold(const std::string& window, const std::string& key,
                    std::chrono::milliseconds held) const {
  Focus(window);
  X("keydown --clearmodifiers " + key + " sleep " + std::to_string(held.count() / 1000.0) +
    " keyup " + key);
}

void XSession::Type(const std::string& window, const std::string& text) const {
  Focus(window);
  X("type --clearmodifiers --delay 40 '" + text + "'");
}

void XSession::Click(int x, int y, int button, const std::string& held) const {
  const std::string down = held.empty() ? "" : " keydown " + held;
  const std::string up = held.empty() ? "" : " keyup " + held;
  X(MoveTo(x, y) + down + " sleep 0.1 click " + std::to_string(button) + up);
}

void XSession::DoubleClick(int x, int y) const {
  X(MoveTo(x, y) + " sleep 0.1 click --repeat 2 --delay 80 1");
}

void XSession::Drag(int fromX, int fromY, int toX, int toY) const {
  // In small steps, as a hand moves: the framework starts a drag only after
  // the mouse has moved a few pixels with the button down. A step that
  // stays where the one before it was would wait for nothing.
  std::string steps = MoveTo(fromX, fromY) + " sleep 0.1 mousedown 1";
  int lastX = fromX, lastY = fromY;
  for (int i = 1; i <= 10; ++i) {
    const int x = fromX + (toX - fromX) * i / 10;
    const int y = fromY + (toY - fromY) * i / 10;
    if (x == lastX && y == lastY) continue;
    steps += " sleep 0.05 mousemove --sync " + std::to_string(x) + " " + std::to_string(y);
    lastX = x;
    lastY = y;
  }
  X(steps + " sleep 0.2 mouseup 1");
}

bool XSession::Screenshot(const std::string& file) const {
  // Read again until two reads in a row are the same byte for byte: the
  // screen has been repainted and nothing moves any more. The reads come
  // over a connection of our own through shared memory, and only the last is
  // encoded: at 2x, a spawned image tool taking every read and encoding the
  // last took a third of the session's processor time.
  WindowPixels screen(display_);
  if (!screen.Ok()) return false;
  std::string last(screen.Read());
  WaitUntil(
      [&] {
        const auto now = screen.Read();
        const bool same = !now.empty() && now == last;
        last.assign(now.data(), now.size());
        return same;
      },
      10s, 300ms);
  const ScreenPicture picture(last, screen.PixelLayout());
  return picture.WritePng(file) && picture.HasColours(8);
}

}  // namespace Rivaze::testing
