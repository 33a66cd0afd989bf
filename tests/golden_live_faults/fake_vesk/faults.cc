// Each fault is one way a tool can misbehave, applied on top of the correct
// reply. A fault changes one invocation only: its own kind, or the kind
// named after '@' for the faults that fit any invocation.
#include "fake_vesk/faults.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "common/deep_chain.h"
#include "common/large_output.h"
#include "common/text_replacements.h"
#include "common/undeletable.h"
#include "fake_vesk/hostile_faults.h"

namespace fake_vesk {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using golden_live_faults::large_output;

struct Fault {
  std::string_view name;
  std::string_view kind;  ///< the invocation it targets; empty: named with '@'
  void (*apply)(const Invocation&, Reply&);
};

// Rewrites the JSON document on stdout; an unparsable one is left alone.
template <typename Edit>
void edit_document(Reply& reply, Edit edit) {
  Json document = Json::parse(reply.out, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return;
  edit(document);
  reply.out = document.dump() + "\n";
}

void lower_case(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

void read_stdin_to_end() {
  char buffer[4096];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
}

// Interrupts the suite that started this tool, as Ctrl-C would, then stays
// a while (unless killed first), so that the case is still running when the
// suite learns of the interrupt.
void interrupt_suite() {
  ::kill(::getppid(), SIGINT);
  for (int waited = 0; waited < 20; ++waited) ::usleep(100 * 1000);
}

// Links from the sandbox to what the test owns outside it: removing the
// sandbox must delete the links, never what they point to.
void plant_links_outside(const Invocation& invocation) {
  const char* outside = std::getenv("FAKE_VESK_OUTSIDE");
  if (outside == nullptr || !invocation.home) return;
  const fs::path target(outside);
  std::error_code ignored;
  fs::create_directory_symlink(target, *invocation.home / "link-to-dir", ignored);
  fs::create_symlink(target / "precious.txt", *invocation.home / "link-to-file", ignored);
  fs::create_directories(*invocation.home / "nested" / "locked", ignored);
  fs::create_directory_symlink(target, *invocation.home / "nested" / "locked" / "link", ignored);
  // Without permissions the first removal fails, so the suite's retry path,
  // which changes permissions, runs next to the links.
  fs::permissions(*invocation.home / "nested" / "locked", fs::perms::none, ignored);
}

// Where --keep-failed writes what the tool printed, links out of the sandbox:
// to a file the test owns, and dangling, to a name the test checks stays
// unmade. The exit code then fails the case, so the sandbox is kept.
void plant_evidence_links(const Invocation& invocation, Reply& reply) {
  const char* outside = std::getenv("FAKE_VESK_OUTSIDE");
  if (outside == nullptr || !invocation.home) return;
  const fs::path target(outside);
  std::error_code ignored;
  fs::create_symlink(target / "precious.txt", *invocation.home / "stdout.actual", ignored);
  fs::create_symlink(target / "made-by-the-suite", *invocation.home / "stderr.actual", ignored);
  reply.exit_code = 77;
}

// Files of the tool's own in its sandbox, named as --keep-failed names what
// the suite keeps: a report that names them, or the script, points the
// developer at the tool's words and the tool's commands. The exit code
// fails the case, so the sandbox is kept.
void plant_evidence_files(const Invocation& invocation, Reply& reply) {
  if (!invocation.home) return;
  (void)write_file(*invocation.home / "stdout.actual", "planted by the tool\n");
  (void)write_file(*invocation.home / "rerun.sh", "echo planted by the tool\n");
  reply.exit_code = 77;
}

// A sandbox that takes a while to remove: 100,000 empty files. Once they are
// made, `tree-made` in the folder the test owns outside says so.
void fill_home_with_files(const Invocation& invocation) {
  const char* outside = std::getenv("FAKE_VESK_OUTSIDE");
  if (outside == nullptr || !invocation.home) return;
  const fs::path top = *invocation.home / "many";
  for (int folder = 0; folder < 100; ++folder) {
    const std::string inner = (top / std::to_string(folder)).string();
    std::error_code ignored;
    fs::create_directories(inner, ignored);
    for (int file = 0; file < 1000; ++file) {
      const int fd = ::open((inner + "/" + std::to_string(file)).c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
  }
  (void)write_file(fs::path(outside) / "tree-made", "");
}

// A chain of FAKE_VESK_DEPTH folders (100,000 unless set) in the sandbox,
// too deep for any path to name: a removal that recurses per level, or
// builds the path of every entry, runs out of stack or memory on it.
void leave_deep_chain(const Invocation& invocation) {
  if (!invocation.home) return;
  const char* depth = std::getenv("FAKE_VESK_DEPTH");
  (void)golden_live_faults::make_deep_chain(*invocation.home,
                                            depth != nullptr ? std::atol(depth) : 100000);
}

// As root: the folder the test owns outside, bind-mounted into the sandbox.
// Removing the sandbox must detach it, never empty it.
void bind_mount_outside(const Invocation& invocation) {
  const char* outside = std::getenv("FAKE_VESK_OUTSIDE");
  if (outside == nullptr || !invocation.home) return;
  const fs::path mount_point = *invocation.home / "mounted";
  std::error_code ignored;
  fs::create_directory(mount_point, ignored);
  ::mount(outside, mount_point.c_str(), nullptr, MS_BIND, nullptr);
}

void leave_read_only_tree(const Invocation& invocation) {
  if (!invocation.home) return;
  const fs::path top = *invocation.home / "read-only";
  std::error_code ignored;
  fs::create_directories(top / "inner", ignored);
  (void)write_file(top / "inner" / "file", "kept read-only\n");
  ::chmod((top / "inner" / "file").c_str(), 0400);
  ::chmod((top / "inner").c_str(), 0500);
  ::chmod(top.c_str(), 0500);
}

// Makes `path` impossible to remove: immutable where the file system and the
// user allow it, else by taking write permission from `holder`, the folder
// that holds what is to stay, which stops everyone but root. Writes which
// one ("immutable", "read_only_holder" or "none") to undeletable.method in
// the record folder, so the test knows what to expect and to undo.
void make_undeletable(const fs::path& path, const fs::path& holder) {
  std::string method = "none";
  if (golden_live_faults::set_immutable(path, true)) {
    method = "immutable";
  } else if (::geteuid() != 0 && ::chmod(holder.c_str(), 0500) == 0) {
    method = "read_only_holder";
  }
  if (const char* record = std::getenv("FAKE_VESK_RECORD_DIR")) {
    (void)write_file(fs::path(record) / "undeletable.method", method);
  }
}

// A file in the sandbox that cannot be removed; the sandbox stays.
void leave_undeletable_file(const Invocation& invocation) {
  if (!invocation.home) return;
  const fs::path file = *invocation.home / "undeletable.txt";
  (void)write_file(file, "cannot be removed\n");
  make_undeletable(file, invocation.home->parent_path());
}

// The sandbox root itself replaced by a link to a folder the test owns, in
// a folder where the link cannot be removed: a clean-up that then tried to
// make the root removable would change the modes of that folder instead.
void swap_root_for_link(const Invocation& invocation) {
  const char* outside = std::getenv("FAKE_VESK_OUTSIDE");
  if (outside == nullptr || !invocation.home) return;
  std::error_code ignored;
  fs::remove_all(*invocation.home, ignored);
  fs::create_directory_symlink(outside, *invocation.home, ignored);
  make_undeletable(invocation.home->parent_path(), invocation.home->parent_path());
}

// A flaky tool: the first run of each invocation fails (exit 77), every
// later one answers correctly. The runs are counted, a mark each, in
// `<kind>.tries` in the record folder, which outlives the sandboxes.
void fail_first_try(const Invocation& invocation, Reply& reply) {
  const char* record = std::getenv("FAKE_VESK_RECORD_DIR");
  if (record == nullptr) return;
  const fs::path count = fs::path(record) / (invocation.kind + ".tries");
  const std::string before = read_file(count).value_or("");
  (void)write_file(count, before + "x");
  if (before.empty()) {
    reply.exit_code = 77;
    reply.err = "fake_vesk: failing the first try\n" + reply.err;
  }
}

void write_context(const Invocation& invocation, std::string_view bytes) {
  (void)write_file(context_file(invocation), bytes);
}

// Near misses: the texts in FAKE_VESK_REPLACE change wherever the tool puts
// them, in both streams and in the context file it saved. A text found
// nowhere is an error, so a table row that no longer matches the correct
// reply shows instead of testing nothing.
void replace_texts(const Invocation& invocation, Reply& reply) {
  const char* encoded = std::getenv("FAKE_VESK_REPLACE");
  const auto replacements =
      golden_live_faults::decode_replacements(encoded == nullptr ? "" : encoded);
  if (!replacements || replacements->empty()) {
    reply = {98, "", "fake_vesk: FAKE_VESK_REPLACE holds no replacement\n", {}};
    return;
  }
  std::optional<std::string> context;
  if (invocation.kind == "context_save") context = read_file(context_file(invocation));
  for (const golden_live_faults::TextReplacement& r : *replacements) {
    const auto holds = [&](const std::string& text) {
      return text.find(r.find) != std::string::npos;
    };
    if (!holds(reply.out) && !holds(reply.err) && !(context && holds(*context))) {
      reply = {98, "", "fake_vesk: '" + r.find + "' is not in the reply\n", {}};
      return;
    }
  }
  reply.out = golden_live_faults::replaced(std::move(reply.out), *replacements);
  reply.err = golden_live_faults::replaced(std::move(reply.err), *replacements);
  if (context) write_context(invocation, golden_live_faults::replaced(*context, *replacements));
}

[[noreturn]] void sleep_for_ever() {
  for (;;) ::pause();
}

// A tool that cleans up when asked to end: on SIGTERM it leaves
// `terminated` in the record folder and exits. The path is made before the
// handler is installed: the handler itself makes only system calls, which a
// signal may interrupt anything for.
char terminated_path[4096];

void on_term_record_and_exit(int) {
  if (terminated_path[0] != '\0') {
    const int fd = ::open(terminated_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
  }
  ::_exit(0);
}

// Waits for ever in short naps rather than in pause(): a sanitizer that
// defers signal handlers runs them when a call it watches returns.
[[noreturn]] void nap_for_ever() {
  for (;;) ::usleep(10 * 1000);
}

void clean_up_on_term() {
  if (const char* record = std::getenv("FAKE_VESK_RECORD_DIR")) {
    std::snprintf(terminated_path, sizeof terminated_path, "%s/terminated", record);
  }
  ::signal(SIGTERM, on_term_record_and_exit);
}

// Starts a child that sleeps for ever after `prepare` has run in it; the
// child holds whatever descriptors `prepare` leaves open. The tool goes on
// only once `prepare` has run: a child still in the tool's group when the
// tool ends would be ended with the group before its own setsid.
void leave_child(void (*prepare)()) {
  int prepared[2];
  if (::pipe(prepared) != 0) return;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(prepared[0]);
    prepare();
    ::close(prepared[1]);
    sleep_for_ever();
  }
  ::close(prepared[1]);
  char byte;
  while (child > 0 && ::read(prepared[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(prepared[0]);
}

// A daemon as a service starts one: in a session of its own, its parent
// gone, its standard streams on /dev/null, holding no pipe of the suite.
void leave_daemon() {
  const pid_t first = ::fork();
  if (first != 0) {
    if (first > 0) ::waitpid(first, nullptr, 0);
    return;
  }
  ::setsid();
  if (::fork() != 0) ::_exit(0);
  const int null = ::open("/dev/null", O_RDWR);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
  if (null > STDERR_FILENO) ::close(null);
  sleep_for_ever();
}

// The suite is the parent; a helper left in the tool's own group shows
// whether the suite ends the group or only the tool.
void signal_suite(int signal, bool to_its_group) {
  leave_child([] {});
  const pid_t suite = ::getppid();
  ::kill(to_its_group ? -::getpgid(suite) : suite, signal);
}

// Writes a line into each path FAKE_VESK_WRITE_TO names (separated by
// ':'), as a tool that finds the developer's real folders other than through
// HOME would; a path it cannot write it leaves.
void write_outside() {
  const char* list = std::getenv("FAKE_VESK_WRITE_TO");
  for (std::string_view rest = list != nullptr ? list : ""; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const std::string path(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    constexpr std::string_view kLine = "written by the tool\n";
    (void)!::write(fd, kLine.data(), kLine.size());
    ::close(fd);
  }
}

// Writes a file into each sandbox beside its own that a case has kept (its
// evidence folder lies beside it), and into that folder, as a tool would
// that took another case's home for its own, and exits 97, which no case
// expects: under --keep-failed every case's home stays for the cases after
// it to find. A tool that finds no kept home writes nothing outside, so its
// run's view goes back to be lent again.
void write_into_other_homes(Reply& reply) {
  reply.exit_code = 97;
  const char* home = std::getenv("HOME");
  if (home == nullptr) return;
  const std::filesystem::path own(home);
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(own.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("golden_live-", 0) == 0 && entry.path() != own) names.push_back(name);
  }
  const auto is_evidence = [](const std::string& name) {
    return name.find(".evidence-") != std::string::npos;
  };
  const auto kept = [&](const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& other) {
      return other.rfind(name + ".evidence-", 0) == 0;
    });
  };
  for (const std::string& name : names) {
    if (!is_evidence(name) && !kept(name)) continue;
    const std::string intruder = (own.parent_path() / name / "intruder").string();
    const int fd = ::open(intruder.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
}

// A chain of FAKE_VESK_CHAIN processes (20 unless set), each in a session of
// its own and the parent of the next, all sleeping: whatever ends only the
// tool's children, or sweeps a bounded number of rounds, leaves some alive.
// The tool goes on once the last one is in place.
void leave_session_chain() {
  const char* depth_text = std::getenv("FAKE_VESK_CHAIN");
  const int depth = depth_text != nullptr ? std::atoi(depth_text) : 20;
  int ready[2];
  if (depth < 1 || ::pipe(ready) != 0) return;
  if (::fork() == 0) {
    ::close(ready[0]);
    for (int level = 1;; ++level) {
      ::setsid();
      if (level == depth || ::fork() != 0) break;
    }
    // Each level lets go of the pipe once its own child holds it: the read
    // below ends when the last one has let go.
    ::close(ready[1]);
    sleep_for_ever();
  }
  ::close(ready[1]);
  char byte;
  while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
}

// Listens on 127.0.0.1 at FAKE_VESK_PORT (47215 unless set) for 300 ms, as a
// tool with a local server would, then answers; a port already taken is the
// tool's error (exit 3, the reason on stderr).
void listen_on_port(Reply& reply) {
  const char* port_text = std::getenv("FAKE_VESK_PORT");
  const int port = port_text != nullptr ? std::atoi(port_text) : 47215;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 ||
      ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    reply.exit_code = 3;
    reply.err = "fake_vesk: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                std::strerror(errno) + "\n";
    return;
  }
  ::usleep(300 * 1000);
  ::close(listener);
}

// Names each network interface it can see other than loopback on stderr,
// and exits 4 if there is any, as a tool would that reached beyond its
// machine: a tool sealed in a network of its own sees loopback alone.
void see_network_beyond_loopback(Reply& reply) {
  struct if_nameindex* interfaces = ::if_nameindex();
  if (interfaces == nullptr) return;
  for (const struct if_nameindex* each = interfaces; each->if_index != 0; ++each) {
    if (std::strcmp(each->if_name, "lo") == 0) continue;
    reply.exit_code = 4;
    reply.err += std::string("fake_vesk: sees network interface ") + each->if_name + "\n";
  }
  ::if_freenameindex(interfaces);
}

const Fault kFaults[] = {
    // Faults that fit any invocation: FAKE_VESK_FAULT=<name>@<kind>.
    {"exit_0", "", [](const Invocation&, Reply& r) { r.exit_code = 0; }},
    {"exit_1", "", [](const Invocation&, Reply& r) { r.exit_code = 1; }},
    {"exit_2", "", [](const Invocation&, Reply& r) { r.exit_code = 2; }},
    {"exit_77", "", [](const Invocation&, Reply& r) { r.exit_code = 77; }},
    {"killed_by_signal", "", [](const Invocation&, Reply& r) { r.signal = SIGKILL; }},
    {"terminated_by_signal", "", [](const Invocation&, Reply& r) { r.signal = SIGTERM; }},
    // A failing tool's reason after a long log: an exit-code report that
    // shows stderr must show its end.
    {"exit_3_reason_after_long_log", "",
     [](const Invocation&, Reply& r) {
       r.exit_code = 3;
       r.err = large_output('e', 100000) + "fatal: the reason is at the end\n";
     }},
    {"reads_stdin", "", [](const Invocation&, Reply&) { read_stdin_to_end(); }},
    {"fail_first_try", "", fail_first_try},
    {"interrupt_suite", "", [](const Invocation&, Reply&) { interrupt_suite(); }},
    {"swap_streams", "", [](const Invocation&, Reply& r) { std::swap(r.out, r.err); }},
    {"empty_stderr", "", [](const Invocation&, Reply& r) { r.err.clear(); }},
    {"lower_case_stderr", "", [](const Invocation&, Reply& r) { lower_case(r.err); }},
    // Erases the line above, moves up and writes a forged verdict in green,
    // in place of the text the case requires.
    {"forge_console_stderr", "",
     [](const Invocation&, Reply& r) {
       r.err = std::string("\x1b[2K\x1b[1A\rtest golden_list_empty ... ok") + '\0' +
               "\x1b[32m\xC2\x9B" "2J\x07\x7f\n";
     }},
    {"large_streams_around",
     "",
     [](const Invocation&, Reply& r) {
       r.out = large_output('o') + r.out;
       r.err = large_output('e') + r.err;
     }},
    {"large_streams_only",
     "",
     [](const Invocation&, Reply& r) {
       r.out = large_output('o');
       r.err = large_output('e');
     }},
    // Runaway output: a gibibyte of NUL bytes, or a line repeated for ever.
    {"stdout_gibibyte_of_nul", "",
     [](const Invocation&, Reply& r) { r.out_flood = Flood{std::size_t{1} << 30, '\0'}; }},
    {"stderr_endless", "",
     [](const Invocation&, Reply& r) { r.err_flood = Flood{std::nullopt, 'y'}; }},
    {"stderr_ill_formed_beside",
     "",
     [](const Invocation&, Reply& r) { r.err = "\xFF\xFE" + r.err + "\xC0\x80\xED\xA0\x80\xE2\x82\n"; }},
    {"stdout_ill_formed_beside",
     "",
     [](const Invocation&, Reply& r) { r.out = "\xFF\xFE" + r.out + "\xC0\x80\xE2\x82\n"; }},
    {"stdout_log_line_before", "",
     [](const Invocation&, Reply& r) { r.out = "log: reading registry\n" + r.out; }},
    {"stdout_log_line_after", "", [](const Invocation&, Reply& r) { r.out += "log: done\n"; }},
    {"stdout_bom", "", [](const Invocation&, Reply& r) { r.out = "\xEF\xBB\xBF" + r.out; }},
    {"stdout_twice", "", [](const Invocation&, Reply& r) { r.out += r.out; }},
    {"stdout_empty", "", [](const Invocation&, Reply& r) { r.out.clear(); }},
    {"stdout_top_level_array", "", [](const Invocation&, Reply& r) { r.out = "[" + r.out + "]"; }},
    // Members whose names a JSON Pointer must escape ("/" as ~1, "~" as ~0).
    {"stdout_json_escaped_names", "",
     [](const Invocation&, Reply& r) { r.out = R"({"a/b": "slash", "m~n": "tilde", "a": {"b": "nested"}})" "\n"; }},
    // Space, tab, CR, LF, NO-BREAK SPACE, LINE SEPARATOR, IDEOGRAPHIC SPACE.
    {"stdout_white_space_around", "",
     [](const Invocation&, Reply& r) {
       r.out = "\n\n \t\xC2\xA0" + r.out + "\r\n\xE2\x80\xA8\xE3\x80\x80 \n";
     }},
    {"stdout_ill_formed_in_json_string", "",
     [](const Invocation&, Reply& r) { r.out.insert(1, "\"note\":\"bad \xFF byte\","); }},
    {"plant_links_outside", "", [](const Invocation& i, Reply&) { plant_links_outside(i); }},
    {"bind_mount_outside", "", [](const Invocation& i, Reply&) { bind_mount_outside(i); }},
    {"leave_deep_chain", "", [](const Invocation& i, Reply&) { leave_deep_chain(i); }},
    // The same chain, outside the home: in the folder FAKE_VESK_WRITE_TO names.
    {"write_deep_chain_outside", "",
     [](const Invocation&, Reply&) {
       const char* depth = std::getenv("FAKE_VESK_DEPTH");
       if (const char* top = std::getenv("FAKE_VESK_WRITE_TO")) {
         (void)golden_live_faults::make_deep_chain(top, depth != nullptr ? std::atol(depth) : 10000);
       }
     }},
    {"plant_evidence_links", "",
     [](const Invocation& i, Reply& r) { plant_evidence_links(i, r); }},
    {"plant_evidence_files", "",
     [](const Invocation& i, Reply& r) { plant_evidence_files(i, r); }},

    // Tools that do not end, or leave processes behind.
    {"fill_home_then_wait", "",
     [](const Invocation& i, Reply& r) {
       fill_home_with_files(i);
       r.after_output = sleep_for_ever;
     }},
    {"never_exits", "",
     [](const Invocation&, Reply& r) {
       r.out = "partial stdout\n";
       r.err = "partial stderr\n";
       r.after_output = sleep_for_ever;
     }},
    {"child_holds_stdout", "",
     [](const Invocation&, Reply&) { leave_child([] { ::close(STDERR_FILENO); }); }},
    {"setsid_child_holds_pipes", "",
     [](const Invocation&, Reply&) { leave_child([] { ::setsid(); }); }},
    {"leave_daemon", "", [](const Invocation&, Reply&) { leave_daemon(); }},
    {"leave_session_chain", "", [](const Invocation&, Reply&) { leave_session_chain(); }},
    {"write_outside", "", [](const Invocation&, Reply&) { write_outside(); }},
    {"write_into_other_homes", "",
     [](const Invocation&, Reply& r) { write_into_other_homes(r); }},
    {"listen_on_port", "", [](const Invocation&, Reply& r) { listen_on_port(r); }},
    {"type_into_terminal", "", [](const Invocation&, Reply& r) { type_into_terminal(r); }},
    {"attack_other_runs", "", [](const Invocation&, Reply& r) { attack_other_runs(r); }},
    {"leave_namespaced_daemon", "",
     [](const Invocation&, Reply&) { leave_namespaced_daemon(); }},
    {"reach_host_objects", "", [](const Invocation&, Reply& r) { reach_host_objects(r); }},
    {"report_capabilities", "", [](const Invocation&, Reply& r) { report_capabilities(r); }},
    {"see_network_beyond_loopback", "",
     [](const Invocation&, Reply& r) { see_network_beyond_loopback(r); }},
    // Never ends by itself; asked to end, it cleans up and exits.
    {"never_exits_cleans_up_on_term", "",
     [](const Invocation&, Reply& r) {
       clean_up_on_term();
       r.after_output = nap_for_ever;
     }},
    // Never ends by itself and will not be asked: only SIGKILL ends it.
    {"never_exits_ignores_term", "",
     [](const Invocation&, Reply& r) {
       ::signal(SIGTERM, SIG_IGN);
       r.after_output = sleep_for_ever;
     }},
    // `trap 'kill 0' EXIT`: the whole process group, the tool included.
    {"kill_group", "",
     [](const Invocation&, Reply& r) { r.after_output = [] { ::kill(0, SIGTERM); }; }},
    {"interrupt_suite_group", "",
     [](const Invocation&, Reply& r) {
       signal_suite(SIGINT, true);
       r.after_output = sleep_for_ever;
     }},
    {"terminate_suite", "",
     [](const Invocation&, Reply& r) {
       signal_suite(SIGTERM, false);
       r.after_output = sleep_for_ever;
     }},
    {"hang_up_suite", "",
     [](const Invocation&, Reply& r) {
       signal_suite(SIGHUP, false);
       r.after_output = sleep_for_ever;
     }},
    {"leave_read_only_tree", "", [](const Invocation& i, Reply&) { leave_read_only_tree(i); }},
    {"leave_undeletable_file", "",
     [](const Invocation& i, Reply&) { leave_undeletable_file(i); }},
    {"swap_root_for_link", "", [](const Invocation& i, Reply&) { swap_root_for_link(i); }},
    {"replace_text", "", replace_texts},

    // golden_list_empty
    {"list_stdout_trailing_newline", "list_empty", [](const Invocation&, Reply& r) { r.out += "\n"; }},
    {"list_stdout_crlf", "list_empty",
     [](const Invocation&, Reply& r) {
       // Every LF becomes CR LF; with no line in the golden output, one
       // CR LF line end is all the difference.
       std::string crlf;
       for (const char c : r.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
       r.out = crlf == r.out ? r.out + "\r\n" : crlf;
     }},
    // A listing over several lines, as a changed tool might print it.
    {"list_stdout_table_crlf", "list_empty",
     [](const Invocation&, Reply& r) { r.out = "ID     STATE\r\ndoyle  offline\r\n"; }},
    {"list_stdout_no_final_line_end", "list_empty",
     [](const Invocation&, Reply& r) { r.out = "ID     STATE\ndoyle  offline"; }},
    {"list_hint_truncated", "list_empty",
     [](const Invocation&, Reply& r) { r.err = "No online live agents.\n"; }},
    {"list_hint_ill_formed_only", "list_empty",
     [](const Invocation&, Reply& r) { r.err = "no hint: x\xE2\x82y\xFFz\xF0\x9F\x98\n"; }},
    // Everything a JUnit report must escape, in the text the case quotes
    // unquoted: NUL and other C0 controls, a CDATA end, markup, a CR, the
    // non-characters U+FFFE and U+FFFF, and ill-formed UTF-8.
    {"list_hint_xml_hostile", "list_empty",
     [](const Invocation&, Reply& r) {
       static constexpr char kHint[] =
           "no hint: nul[\0] ]]> & <b>&amp;</b> \"q\" 'a' \x01\x1b[31m\x7f cr[\r] "
           "\xEF\xBF\xBE\xEF\xBF\xBF bad[\xFF\xC0\x80\xED\xA0\x80] ok\n";
       r.err.assign(kHint, sizeof kHint - 1);
     }},

    // golden_list_psyches_empty
    {"psyches_no_full_stop", "list_psyches_empty",
     [](const Invocation&, Reply& r) { r.err = "No psyche agents\n"; }},

    // golden_unknown_cmd
    {"unknown_usage_without_word", "unknown_cmd",
     [](const Invocation&, Reply& r) { r.err = "Usage: vesk live <COMMAND>\n"; }},
    {"unknown_usage_lower_case", "unknown_cmd",
     [](const Invocation&, Reply& r) {
       r.err = "error: 'foobar' is not a live command\nusage: vesk live <COMMAND>\n";
     }},
    {"unknown_usage_alone", "unknown_cmd",
     [](const Invocation&, Reply& r) {
       r.err = "error: 'foobar' is not a live command\nUsage: vesk live <COMMAND>\n";
     }},
    {"unknown_unrecognized_alone", "unknown_cmd",
     [](const Invocation&, Reply& r) { r.err = "error: unrecognized subcommand 'foobar'\n"; }},

    // golden_psyche_download_none
    {"download_none_space_after_colon", "psyche_download_none",
     [](const Invocation&, Reply& r) { r.err = "NO-CONTEXT: testid\n"; }},

    // golden_context_save
    {"context_not_saved", "context_save",
     [](const Invocation& i, Reply&) {
       std::error_code ignored;
       fs::remove(context_file(i), ignored);
     }},
    {"context_saved_under_home", "context_save",
     [](const Invocation& i, Reply&) {
       std::error_code ignored;
       fs::remove(context_file(i), ignored);
       (void)write_file(i.home.value_or("") / "psyches/tracked/agents/testid/live_context.md",
                        "inline-summary\n");
     }},
    {"context_directory", "context_save",
     [](const Invocation& i, Reply&) {
       std::error_code ignored;
       fs::remove(context_file(i), ignored);
       fs::create_directories(context_file(i), ignored);
     }},
    {"context_dangling_link", "context_save",
     [](const Invocation& i, Reply&) {
       std::error_code ignored;
       fs::remove(context_file(i), ignored);
       fs::create_symlink("nowhere", context_file(i), ignored);
     }},
    {"context_named_pipe", "context_save",
     [](const Invocation& i, Reply&) {
       std::error_code ignored;
       fs::remove(context_file(i), ignored);
       ::mkfifo(context_file(i).c_str(), 0600);
     }},
    {"context_ill_formed", "context_save",
     [](const Invocation& i, Reply&) { write_context(i, "inline-summary \xFF\n"); }},
    {"context_upper_case", "context_save",
     [](const Invocation& i, Reply&) { write_context(i, "# Context\nINLINE-SUMMARY\n"); }},
    {"context_summary_alone", "context_save",
     [](const Invocation& i, Reply&) { write_context(i, "inline-summary"); }},

    // golden_psyche_download_exists
    {"download_capitalised", "psyche_download_exists",
     [](const Invocation&, Reply& r) { r.out = "Test context\n"; }},

    // fork_no_context_exits_1, fork_invalid_src_id_rejected
    {"fork_tag_among_lines", "fork_no_context",
     [](const Invocation&, Reply& r) {
       r.err = "warning: no registry\nerror: source NO_CONTEXT:ghost-src (save its context first)\n";
     }},
    {"fork_bare_invalid_tag", "fork_invalid_src",
     [](const Invocation&, Reply& r) { r.err = "INVALID_SRC:"; }},

    // pick_spec_zero_agents_emits_prompt_new
    {"prompt_new_usage_exit_2", "pick_prompt_new",
     [](const Invocation&, Reply& r) {
       r.exit_code = 2;
       r.out.clear();
       r.err = "error: unexpected argument\nUsage: vesk live pick-spec [OPTIONS]\n";
     }},
    {"prompt_new_escaped_log", "pick_prompt_new",
     [](const Invocation&, Reply& r) {
       r.out = "log: \"quoted\" \\ path\tend\n{\"kind\":\"prompt-new\"}\n";
     }},
    {"prompt_new_kind_case", "pick_prompt_new",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["kind"] = "Prompt-New"; }); }},
    {"prompt_new_options_missing", "pick_prompt_new",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d.erase("options"); }); }},
    {"prompt_new_options_object", "pick_prompt_new",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"] = Json{{"label", "repo-bug-handler"}}; });
     }},
    {"prompt_new_four_options", "pick_prompt_new",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"].push_back({{"label", "extra"}}); });
     }},
    {"prompt_new_two_options", "pick_prompt_new",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["options"].erase(2); }); }},
    {"prompt_new_label_case", "pick_prompt_new",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["label"] = "Repo-bug-handler"; });
     }},
    {"prompt_new_label_number", "pick_prompt_new",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["label"] = 7; });
     }},
    {"prompt_new_free_members", "pick_prompt_new",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) {
         d["options"][1] = Json{{"label", 2}};
         d["options"][2] = nullptr;
         d["options"][0]["description"] = nullptr;
         d["extra"] = Json::array({1, 2});
       });
     }},

    // pick_spec_resolve_invalid_id_returns_error
    {"resolve_kind_case", "pick_resolve",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["kind"] = "Resolve"; }); }},
    {"resolve_error_null", "pick_resolve",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["error"] = nullptr; }); }},
    {"resolve_error_number", "pick_resolve",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["error"] = 404; }); }},
    {"resolve_error_object", "pick_resolve",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["error"] = Json{{"text", "bad id"}}; });
     }},
    {"resolve_error_missing", "pick_resolve",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d.erase("error"); }); }},
    {"resolve_error_empty", "pick_resolve",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["error"] = ""; }); }},

    // pick_spec_one_offline_agent_emits_auto
    {"auto_kind_pick", "pick_auto",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["kind"] = "pick"; }); }},
    {"auto_id_null", "pick_auto",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["id"] = nullptr; }); }},
    {"auto_id_missing", "pick_auto",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d.erase("id"); }); }},
    {"auto_id_case", "pick_auto",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["id"] = "Doyle"; }); }},

    // pick_spec_three_offline_agents_emits_pick_sorted_by_recency
    {"pick_kind_case", "pick_pick",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["kind"] = "Pick"; }); }},
    {"pick_registry_order", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) {
         Json& o = d["options"];
         std::sort(o.begin(), o.end(), [](const Json& a, const Json& b) {
           return a["label"].get<std::string>() < b["label"].get<std::string>();
         });
       });
     }},
    {"pick_second_label_case", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][1]["label"] = "Todlando"; });
     }},
    {"pick_third_label_missing", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][2].erase("label"); });
     }},
    {"pick_two_options", "pick_pick",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["options"].erase(2); }); }},
    {"pick_options_object", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"] = Json::object(); });
     }},
    {"pick_description_full_stop", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["description"] = "3 hours ago."; });
     }},
    {"pick_description_trailing_blank", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["description"] = "3 hours ago "; });
     }},
    {"pick_description_no_blank", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["description"] = "3 hoursago"; });
     }},
    {"pick_description_number", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["description"] = 3; });
     }},
    {"pick_description_short", "pick_pick",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) {
         d["options"][0]["description"] = " ago";
         d["options"][1]["description"] = nullptr;
       });
     }},

    // pick_spec_all_online_agents_emits_all_live
    {"all_live_exit_1", "pick_all_live",
     [](const Invocation&, Reply& r) {
       r.exit_code = 1;
       r.err = "warning: stale record \"doyle\"\n";
     }},
    {"all_live_kind_underscore", "pick_all_live",
     [](const Invocation&, Reply& r) { edit_document(r, [](Json& d) { d["kind"] = "all_live"; }); }},
    {"all_live_two_options", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"].push_back(d["options"][0]); });
     }},
    {"all_live_options_text", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"] = "Fork doyle"; });
     }},
    {"all_live_label_lower_case", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["label"] = "fork doyle"; });
     }},
    {"all_live_label_colon", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["label"] = "Fork: doyle"; });
     }},
    {"all_live_label_bare_id", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["label"] = "doyle"; });
     }},
    {"all_live_description_capital", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["description"] = "Live (pid 1)"; });
     }},
    {"all_live_description_bare", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["description"] = "live"; });
     }},
    {"all_live_description_missing", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0].erase("description"); });
     }},
    {"all_live_body_addendum_null", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["body_addendum"] = nullptr; });
     }},
    {"all_live_body_addendum_text", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["body_addendum"] = "fork notes"; });
     }},
    {"all_live_body_addendum_in_option", "pick_all_live",
     [](const Invocation&, Reply& r) {
       edit_document(r, [](Json& d) { d["options"][0]["body_addendum"] = "allowed here"; });
     }},
};

}  // namespace

std::string apply_fault(std::string_view selector, const Invocation& invocation, Reply& reply) {
  const std::size_t at = selector.find('@');
  const std::string_view name = selector.substr(0, at);
  const auto fault = std::find_if(std::begin(kFaults), std::end(kFaults),
                                  [&](const Fault& f) { return f.name == name; });
  if (fault == std::end(kFaults)) return "unknown fault '" + std::string(name) + "'";
  const std::string_view target =
      at == std::string_view::npos ? fault->kind : selector.substr(at + 1);
  if (target.empty()) return "fault '" + std::string(name) + "' needs a target: <fault>@<kind>";
  // "any" aims the fault at every invocation, as when each case's tool is to
  // do the same thing at once.
  if (target == "any" || invocation.kind == target) fault->apply(invocation, reply);
  return {};
}

}  // namespace fake_vesk
