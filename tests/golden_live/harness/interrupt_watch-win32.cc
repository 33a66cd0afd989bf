// Interrupts on Windows: the system calls the console control handler on a
// thread of its own, where the run is asked to stop like anywhere else.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>

#include "harness/interrupt_watch.h"
#include "system/tool_reach.h"

namespace golden_live::harness {

class InterruptWatch::Watcher {
 public:
  explicit Watcher(std::function<void(Interrupt)> on_interrupt)
      : on_interrupt_(std::move(on_interrupt)) {
    active_ = this;
    if (!::SetConsoleCtrlHandler(&Watcher::on_console_event, TRUE)) {
      active_ = nullptr;
      throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                              "SetConsoleCtrlHandler");
    }
  }
  ~Watcher() {
    ::SetConsoleCtrlHandler(&Watcher::on_console_event, FALSE);
    active_ = nullptr;
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

 private:
  // The numbers are those of the POSIX signals each event stands for, so
  // that the exit status reads the same on both: 130 for Ctrl-C.
  static BOOL WINAPI on_console_event(DWORD event) {
    Interrupt interrupt;
    bool ends_the_program = false;
    switch (event) {
      case CTRL_C_EVENT:
        interrupt = {2, "Ctrl-C"};  // SIGINT
        break;
      case CTRL_BREAK_EVENT:
        interrupt = {21, "Ctrl-Break"};  // SIGBREAK
        break;
      case CTRL_CLOSE_EVENT:
      case CTRL_LOGOFF_EVENT:
      case CTRL_SHUTDOWN_EVENT:
        interrupt = {1, "the console's closing"};  // SIGHUP
        ends_the_program = true;
        break;
      default:
        return FALSE;
    }
    Watcher* watcher = active_;
    if (watcher == nullptr) return FALSE;
    // A tool that attached itself to this console can send its events; the
    // user's Ctrl-C, meanwhile, reaches a tool on that console as well, and
    // ends it.
    if (!ends_the_program && console_shared_with_a_tool()) {
      std::fputs(("golden_live: ignored a " + interrupt.name +
                  " while a tool's process was on this console\n")
                     .c_str(),
                 stderr);
      std::fflush(stderr);
      return TRUE;
    }
    watcher->on_interrupt_(interrupt);
    // Windows ends the program as soon as this returns from a close event:
    // wait here instead, while the run stops its tools and removes its
    // sandboxes; the program's own exit then ends this thread.
    if (ends_the_program) ::Sleep(INFINITE);
    return TRUE;
  }

  // The handler has no argument to find the watch by; there is one watch
  // per program.
  static inline std::atomic<Watcher*> active_{nullptr};

  std::function<void(Interrupt)> on_interrupt_;
};

InterruptWatch::InterruptWatch(std::function<void(Interrupt)> on_interrupt)
    : watcher_(std::make_unique<Watcher>(std::move(on_interrupt))) {}

InterruptWatch::~InterruptWatch() = default;

}  // namespace golden_live::harness
