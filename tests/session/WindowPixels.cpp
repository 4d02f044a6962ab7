/*
 * Keeps one X connection with a shared-memory image the size of the area read, fills it on each
 * Read, and sends pointer and button events through XTest. When any setup step fails, Connection
 * stops with no image: Ok is then false and reads return empty, while input calls need only the
 * display. Each call that may wait for the server runs under a Watching, so a server that stops
 * answering ends the program instead of hanging it.
 */
#include "WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/BoundedWaits.h"

namespace Rivaze::testing {

namespace {

// Xlib waits for the server's answer to a request without a limit. This
// watches the requests made while a Watching lives, and ends the program,
// naming the server, when one is still unanswered after the limit. Arming
// it costs an atomic store, so a benchmark's reads every millisecond are
// not slowed; the watch looks once a second.
class AnswerWatch {
 public:
  // thread_ is the last member, so the mutex, condition variable, flag and mark that Run uses
  // exist before it starts.
  AnswerWatch() : thread_([this] { Run(); }) {}
  ~AnswerWatch() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    woken_.notify_one();
    thread_.join();
  }
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  class Watching {
   public:
    explicit Watching(AnswerWatch& watch) : watch_(watch) {
      // The mark is the steady clock's count when the request starts; kNone, zero, means nothing
      // is pending.
      watch_.since_.store(Clock::now().time_since_epoch().count());
    }
    // The end of any Watching clears the mark, including a mark that an enclosing Watching set.
    ~Watching() { watch_.since_.store(kNone); }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

   private:
    AnswerWatch& watch_;
  };

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::rep kNone = 0;

  void Run() {
    std::unique_lock lock(mutex_);
    // wait_for returns true only once ending_ is set; each one-second timeout returns false
    // instead and runs one check.
    while (!woken_.wait_for(lock, std::chrono::seconds(1), [this] { return ending_; })) {
      const Clock::rep since = since_.load();
      // A request that started at t is reported once now − t passes kWaitLimit, so it is caught
      // within a second after the limit.
      if (since != kNone && Clock::now() - Clock::time_point(Clock::duration(since)) > kWaitLimit)
        GiveUp("the X server did not answer", kWaitLimit);
    }
  }

  std::atomic<Clock::rep> since_{kNone};
  std::mutex mutex_;
  std::condition_variable woken_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace

struct WindowPixels::Connection {
  // First, so that it watches everything below, the connection's end
  // included.
  AnswerWatch watch;
  Display* display = nullptr;
  Window window = 0;
  Area area;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};

  Connection(const std::string& name, Window w, Area a) : window(w), area(a) {
    const AnswerWatch::Watching watching(watch);
    display = XOpenDisplay(name.c_str());
    // Each early return leaves image null, which is what Ok tests; a display already opened stays
    // for input calls and is closed by the destructor.
    if (display == nullptr || !XShmQueryExtension(display)) return;
    if (window == None) {
      // The whole screen.
      const int screen = DefaultScreen(display);
      window = RootWindow(display, screen);
      area = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return;
    image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                            ZPixmap, nullptr, &segment, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height));
    if (image == nullptr) return;
    segment.shmid =
        shmget(IPC_PRIVATE,
               static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height),
               IPC_CREAT | 0600);
    if (segment.shmid < 0) {
      Release();
      return;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    // Marked for removal now, so it goes with this process whatever happens.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    // shmat reports failure as (char*)-1; the address is then nulled so Release does not detach
    // what was never attached.
    if (segment.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment)) {
      segment.shmaddr = nullptr;
      Release();
      return;
    }
    XSync(display, False);
  }

  void Release() {
    const AnswerWatch::Watching watching(watch);
    if (image != nullptr) {
      if (segment.shmaddr != nullptr) {
        // The server detaches first, and XSync waits for that, before this process drops its own
        // mapping.
        XShmDetach(display, &segment);
        XSync(display, False);
        shmdt(segment.shmaddr);
      }
      // Clearing data keeps XDestroyImage from freeing the shared memory itself.
      image->data = nullptr;
      XDestroyImage(image);
      image = nullptr;
    }
  }

  ~Connection() {
    Release();
    const AnswerWatch::Watching watching(watch);
    if (display != nullptr) XCloseDisplay(display);
  }
};

namespace {

// A window that changed size or went away makes the read fail instead of
// ending the process.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

WindowPixels::WindowPixels(const std::string& display, const std::string& window, Area area)
    : x_(std::make_unique<Connection>(display, std::stoul(window), area)) {
  // Xlib's error handler is process-wide, so it covers every connection, not only this one.
  XSetErrorHandler(IgnoreErrors);
}

WindowPixels::WindowPixels(const std::string& display)
    : x_(std::make_unique<Connection>(display, None, Area{})) {
  XSetErrorHandler(IgnoreErrors);
}

WindowPixels::~WindowPixels() = default;

bool WindowPixels::Ok() const { return x_->image != nullptr; }

WindowPixels::Layout WindowPixels::PixelLayout() const {
  if (!Ok()) return {};
  const XImage& image = *x_->image;
  return {image.width,    image.height,     image.bytes_per_line, image.bits_per_pixel,
          image.red_mask, image.green_mask, image.blue_mask};
}

std::string_view WindowPixels::Read() {
  const AnswerWatch::Watching watching(x_->watch);
  // The server writes straight into the shared segment from (area.x, area.y) of the window; the
  // view returned is that segment, so the next Read overwrites it.
  if (!Ok() || !XShmGetImage(x_->display, x_->window, x_->image, x_->area.x, x_->area.y, AllPlanes))
    return {};
  return {x_->image->data,
          static_cast<size_t>(x_->image->bytes_per_line) * static_cast<size_t>(x_->image->height)};
}

void WindowPixels::MoveTo(int x, int y) {
  const AnswerWatch::Watching watching(x_->watch);
  if (x_->display == nullptr) return;
  int rootX = 0, rootY = 0;
  Window child = 0;
  // XTest motion takes root coordinates, so the window point is translated first; screen -1 means
  // the pointer's current screen.
  XTranslateCoordinates(x_->display, x_->window, DefaultRootWindow(x_->display), x, y, &rootX,
                        &rootY, &child);
  XTestFakeMotionEvent(x_->display, -1, rootX, rootY, CurrentTime);
  XSync(x_->display, False);
}

void WindowPixels::Press() {
  const AnswerWatch::Watching watching(x_->watch);
  if (x_->display == nullptr) return;
  XTestFakeButtonEvent(x_->display, 1, True, CurrentTime);
  XSync(x_->display, False);
}

void WindowPixels::ReleaseAndMoveBy(int dx, int dy) {
  const AnswerWatch::Watching watching(x_->watch);
  if (x_->display == nullptr) return;
  XTestFakeButtonEvent(x_->display, 1, False, CurrentTime);
  XTestFakeRelativeMotionEvent(x_->display, dx, dy, CurrentTime);
  // XFlush only sends the two events and, unlike MoveTo and Press, does not wait for the server to
  // process them.
  XFlush(x_->display);
}

}  // namespace Rivaze::testing
