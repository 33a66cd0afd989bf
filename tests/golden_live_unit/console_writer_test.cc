// The console report's writer: texts at once without a status line; with
// one, a thread of its own that keeps the line below the texts, redraws it
// at most once a period and erases it before the end.
#include "harness/console_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <regex>
#include <streambuf>
#include <string>
#include <thread>

#include "test_support/status_line_text.h"

namespace golden_live::harness {
namespace {

using namespace std::chrono_literals;

using test_support::kEraseLine;
using test_support::status_line_draws;
using test_support::without_status_line;

// What is written to it, readable from another thread while the writer's
// thread writes: nothing is buffered on the way.
class SharedBuffer : public std::streambuf {
 public:
  std::string text() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  /// Waits up to 10 seconds for `part` to be written; whether it was.
  bool wait_for(const std::string& part) const {
    for (const auto give_up = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(2ms)) {
      if (text().find(part) != std::string::npos) return true;
    }
    return false;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    std::lock_guard lock(mutex_);
    bytes_.push_back(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    std::lock_guard lock(mutex_);
    bytes_.append(data, static_cast<std::size_t>(size));
    return size;
  }

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
};

StatusLine status_line(std::size_t columns, std::chrono::milliseconds period) {
  StatusLine line;
  line.columns = [columns] { return std::optional<std::size_t>(columns); };
  line.period = period;
  return line;
}

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Both streams on one buffer, as on one terminal. The line counts the cases
// and names those running past the threshold, longest first; every text
// goes above it, the error stream's in its place among the report's; every
// draw is erased before anything else is written, the last one before the
// end; and what is written after the end goes out at once.
TEST(ConsoleWriterStatusLine, TextsScrollAboveItAndItIsErasedAtTheEnd) {
  SharedBuffer screen;
  std::ostream out(&screen), err(&screen);
  ConsoleWriter writer(out, err, status_line(100, 5ms), 30ms);
  writer.write("running 2 tests\n");
  EXPECT_EQ(screen.text(), "running 2 tests\n") << "before the run, at once";
  writer.run_started(2);
  writer.case_started("a_slow");
  writer.case_started("b_quick");
  EXPECT_TRUE(
      screen.wait_for("[ 0/2 ]  2 running  0 failed  0:00  slow: a_slow 0:00, b_quick 0:00\r"))
      << screen.text();
  writer.case_ended("b_quick", true);
  writer.write("test b_quick ... FAILED\n", "warning: b_quick: a sandbox was left\n");
  EXPECT_TRUE(screen.wait_for("[ 1/2 ]  1 running  1 failed  0:00  slow: a_slow 0:00\r"))
      << screen.text();
  writer.case_ended("a_slow", false);
  writer.write("test a_slow ... ok\n");
  writer.finish();
  writer.write("result: 1 passed, 1 failed\n");

  const std::string text = screen.text();
  EXPECT_EQ(without_status_line(text),
            "running 2 tests\ntest b_quick ... FAILED\nwarning: b_quick: a sandbox was left\n"
            "test a_slow ... ok\nresult: 1 passed, 1 failed\n")
      << text;
  EXPECT_GT(status_line_draws(text), 0u);
  for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    EXPECT_EQ(text.substr(at + 1, kEraseLine.size()), kEraseLine)
        << "not erased at byte " << at << ":\n"
        << text;
  }
  EXPECT_EQ(text.find("[ 2/2 ]"), std::string::npos) << "drawn once the run was over:\n" << text;
  EXPECT_EQ(writer.write_error(), "");
}

// Many texts in a short time: they go out together, and the line is drawn
// at most once a period; never wider than the terminal less one column.
TEST(ConsoleWriterStatusLine, RedrawnAtMostOnceAPeriodAndCutToTheTerminal) {
  SharedBuffer screen;
  std::ostream out(&screen), err(&screen);
  ConsoleWriter writer(out, err, status_line(20, 50ms), 1h);
  const auto start = std::chrono::steady_clock::now();
  writer.run_started(300);
  for (int i = 0; i < 300; ++i) {
    const std::string name = "case_" + std::to_string(i);
    writer.case_started(name);
    std::this_thread::sleep_for(2ms);
    writer.case_ended(name, false);
    writer.write("test " + name + " ... ok\n");
  }
  writer.finish();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string text = screen.text();
  const std::size_t draws = status_line_draws(text);
  EXPECT_GE(draws, 2u) << text;
  EXPECT_LE(draws, static_cast<std::size_t>(elapsed / 50ms) + 2) << text;
  EXPECT_EQ(count_of(without_status_line(text), " ... ok\n"), 300u);
  for (std::sregex_iterator at(text.begin(), text.end(), test_support::status_line_draw()), end;
       at != end; ++at) {
    EXPECT_EQ(at->str().size(), 20u) << at->str();  // 19 columns and the carriage return
  }
}

// Without a status line every text goes out at once, whole, with no escape,
// before the run, during it and after it.
TEST(ConsoleWriterWithoutStatusLine, WritesAtOnceAndPlain) {
  SharedBuffer screen;
  std::ostream out(&screen), err(&screen);
  ConsoleWriter writer(out, err, std::nullopt, 1ms);
  writer.write("running 1 test\n");
  writer.run_started(1);
  writer.case_started("a");
  std::this_thread::sleep_for(20ms);
  writer.write("test a ... FAILED\n", "warning: a: left\n");
  EXPECT_EQ(screen.text(), "running 1 test\ntest a ... FAILED\nwarning: a: left\n");
  writer.case_ended("a", true);
  writer.finish();
  writer.write("result\n");
  EXPECT_EQ(screen.text(), "running 1 test\ntest a ... FAILED\nwarning: a: left\nresult\n");
}

// A stream buffer that fails every write, like a pipe whose reader has gone.
class ClosedBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

// A report that cannot be written says so, whichever thread wrote it.
TEST(ConsoleWriter, AFailedWriteIsKept) {
  for (const bool with_line : {false, true}) {
    ClosedBuffer closed;
    std::ostream out(&closed), err(&closed);
    ConsoleWriter writer(out, err, with_line ? std::optional(status_line(80, 5ms)) : std::nullopt,
                         1h);
    writer.run_started(1);
    writer.write("test a ... ok\n");
    writer.finish();
    EXPECT_EQ(writer.write_error().rfind("cannot write the report", 0), 0u)
        << (with_line ? "with" : "without") << " a status line: " << writer.write_error();
  }
}

}  // namespace
}  // namespace golden_live::harness
