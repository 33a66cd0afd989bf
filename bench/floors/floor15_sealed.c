/* A reference floor of the suite's performance targets (docs/performance.md, figures 6 and 7): bench/run.sh times the sealed suite against it. */
/* floor15_sealed VESK [THREADS] [net|ns|view]: the sealed floor. The same fifteen invocations as floor15.c,
 * each in a fresh sandbox home with its fixtures, THREADS at a time, output discarded, no checks, but
 * sealed the cheapest way: the process enters one user namespace for the whole run (before any thread
 * starts), and each run's child is cloned straight into a new mount namespace (CLONE_NEWNS, and with
 * "net", the default, also CLONE_NEWNET), where it makes every mount read-only with one
 * mount_setattr(AT_RECURSIVE, MOUNT_ATTR_RDONLY), binds its sandbox home over itself writable, and
 * execs the tool. No overlays, no PID namespace, no capture of writes outside the home.
 * "view": the cheapest found. Each worker thread makes its view once (unshare CLONE_FS|CLONE_NEWNS|
 * CLONE_NEWNET, every mount read-only), and per run only binds the home writable there, spawns the tool
 * (posix_spawn: the child inherits the thread's mount and network namespace), and unmounts the home;
 * the sandbox is made and removed in the original mount namespace (setns between the two). 
 * Build: gcc -O2 -pthread -Wall -o floor15_sealed floor15_sealed.c   (Linux >= 5.12) */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/mount.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
extern char **environ;
static const char *vesk;
static int clone_flags = CLONE_NEWNS | CLONE_NEWNET;
static int view_mode; /* "view" */
static int keep_stderr; /* FLOOR_DEBUG=1: the tool's stderr is left on ours, to check the seal */
static const char *jobs[15][4] = {
  {"list"}, {"list-psyches"}, {"foobar"}, {"pulse-wait", "10"}, {"psyche-download", "testid"},
  {"clear-psyche", "testid"}, {"context-save", "testid", "inline-summary"}, {"@exists"},
  {"fork", "ghost-src", "ghost-new"}, {"fork", "../etc/passwd", "safe-new"}, {"pick-spec"},
  {"pick-spec", "--resolve", "../etc/passwd"}, {"@auto"}, {"@three"}, {"@live"}};
static int next_job, total_jobs = 15; /* FLOOR_JOBS=M: M runs, cycling through the fifteen */
static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static void put(const char *path, const char *text) { int fd = open(path, O_WRONLY|O_CREAT|O_TRUNC, 0644); if (fd >= 0) { if (write(fd, text, strlen(text)) < 0) {} close(fd); } }
static void ago(char *out, long secs) { time_t t = time(0) - secs; struct tm tm; gmtime_r(&t, &tm); strftime(out, 32, "%Y-%m-%dT%H:%M:%SZ", &tm); }
static int rm1(const char *p, const struct stat *s, int f, struct FTW *w) { (void)s; (void)f; (void)w; return remove(p); }
static int setattr(const char *path, unsigned flags, unsigned long long set, unsigned long long clr) {
  struct mount_attr a = {.attr_set = set, .attr_clr = clr};
  return (int)syscall(SYS_mount_setattr, AT_FDCWD, path, flags, &a, sizeof a);
}
struct child { const char *home, *repo; char **argv, **envp; };
/* Runs in the cloned child (shares the parent's memory, CLONE_VFORK): only system calls. */
static int child_main(void *u) {
  struct child *c = u;
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0); dup2(null, 1); if (!keep_stderr) dup2(null, 2);
  if (mount(c->home, c->home, 0, MS_BIND, 0) != 0) _exit(120);            /* the home, a mount of its own */
  if (setattr("/", AT_RECURSIVE, MOUNT_ATTR_RDONLY, 0) != 0) _exit(121);   /* every mount read-only */
  if (setattr(c->home, 0, 0, MOUNT_ATTR_RDONLY) != 0) _exit(122);          /* but the home */
  if (chdir(c->repo) != 0) _exit(123);
  execve(vesk, c->argv, c->envp);
  _exit(127);
}
static int original_mnt = -1;                 /* the run's writable mount namespace */
static __thread int view_fd = -1;             /* this thread's view */
static void make_view(void) {
  if (unshare(CLONE_FS | CLONE_NEWNS | CLONE_NEWNET) != 0) { perror("unshare(view)"); exit(1); }
  if (setattr("/", AT_RECURSIVE, MOUNT_ATTR_RDONLY, 0) != 0) { perror("mount_setattr(/)"); exit(1); }
  view_fd = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (view_fd < 0 || setns(original_mnt, CLONE_NEWNS) != 0) { perror("setns(original)"); exit(1); }
}
static void run_in_view(const char *home, const char *repo, char **argv, char **envp) {
  if (setns(view_fd, CLONE_NEWNS) != 0) { perror("setns(view)"); exit(1); }
  if (mount(home, home, 0, MS_BIND, 0) != 0 || setattr(home, 0, 0, MOUNT_ATTR_RDONLY) != 0) { perror("bind home"); exit(1); }
  posix_spawn_file_actions_t fa; posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (!keep_stderr) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, repo);
  pid_t pid; if (posix_spawn(&pid, vesk, &fa, 0, argv, envp) == 0) { int st; waitpid(pid, &st, 0); }
  posix_spawn_file_actions_destroy(&fa);
  if (umount2(home, MNT_DETACH) != 0) perror("umount home");
  if (setns(original_mnt, CLONE_NEWNS) != 0) { perror("setns(original)"); exit(1); }
}
static void run(int j) {
  char home[] = "/tmp/floor15s.XXXXXX"; if (!mkdtemp(home)) return;
  char p[512], q[512], text[1024], env[3][600], repo[512];
  snprintf(p, sizeof p, "%s/.claude", home); mkdir(p, 0755);
  snprintf(p, sizeof p, "%s/.claude/settings.json", home);
  snprintf(text, sizeof text, "{\"env\":{\"VESK\":\"%s\",\"LIVE\":\"%s live\"},\"hooks\":{}}", vesk, vesk); put(p, text);
  snprintf(repo, sizeof repo, "%s/repo", home); mkdir(repo, 0755);
  const char *argv[6] = {vesk, "live", jobs[j][0], jobs[j][1], jobs[j][2], 0};
  const char *one = "{\"version\":2,\"ids\":[{\"id\":\"doyle\",\"last_active\":\"2026-05-10T14:00:00Z\"}],\"last_used\":\"doyle\"}";
  if (jobs[j][0][0] == '@') {
    argv[2] = "pick-spec"; argv[3] = 0;
    snprintf(p, sizeof p, "%s/repo/.claude", home); mkdir(p, 0755);
    snprintf(p, sizeof p, "%s/repo/.claude/LIVE_AGENT_IDS.json", home);
    if (!strcmp(jobs[j][0], "@exists")) {
      argv[2] = "psyche-download"; argv[3] = "testid";
      snprintf(q, sizeof q, "%s/.qel", home); mkdir(q, 0755); strcat(q, "/psyches"); mkdir(q, 0755); strcat(q, "/tracked"); mkdir(q, 0755);
      strcat(q, "/agents"); mkdir(q, 0755); strcat(q, "/testid"); mkdir(q, 0755); strcat(q, "/live_context.md"); put(q, "test context");
    } else if (!strcmp(jobs[j][0], "@three")) {
      char a[32], b[32], c[32]; ago(a, 5 * 86400); ago(b, 3 * 3600); ago(c, 86400);
      snprintf(text, sizeof text, "{\"version\":2,\"ids\":[{\"id\":\"deployah\",\"last_active\":\"%s\"},{\"id\":\"doyle\",\"last_active\":\"%s\"},{\"id\":\"todlando\",\"last_active\":\"%s\"}],\"last_used\":\"doyle\"}", a, b, c);
      put(p, text);
    } else {
      put(p, one);
      if (!strcmp(jobs[j][0], "@live")) {
        snprintf(q, sizeof q, "%s/.qel", home); mkdir(q, 0755); strcat(q, "/veskery"); mkdir(q, 0755); strcat(q, "/doyle"); mkdir(q, 0755);
        snprintf(p, sizeof p, "%s/ready", q); put(p, "");
        snprintf(p, sizeof p, "%s/info.json", q);
        snprintf(text, sizeof text, "{\"vesk_id\":\"doyle\",\"started\":\"2026-05-10T14:00:00Z\",\"mode\":\"test\",\"pid\":%d,\"session_id\":\"sess-1\",\"state\":\"live\",\"parent_pid\":null,\"parent_id\":null,\"agent_id\":null,\"cwd\":null}", getpid());
        put(p, text);
      }
    }
  }
  int n = 0; while (environ[n]) n++;
  char **envp = calloc(n + 4, sizeof *envp); int k = 0;
  for (int i = 0; i < n; i++) if (strncmp(environ[i], "HOME=", 5) && strncmp(environ[i], "USERPROFILE=", 12) && strncmp(environ[i], "QEL_HOME=", 9)) envp[k++] = environ[i];
  snprintf(env[0], 600, "HOME=%s", home); snprintf(env[1], 600, "USERPROFILE=%s", home); snprintf(env[2], 600, "QEL_HOME=%s/.qel", home);
  envp[k++] = env[0]; envp[k++] = env[1]; envp[k++] = env[2];
  if (view_mode) { run_in_view(home, repo, (char **)argv, envp); free(envp); goto removal; }
  struct child c = {home, repo, (char **)argv, envp};
  size_t stack_size = 64 * 1024; char *stack = malloc(stack_size);
  pid_t pid = clone(child_main, stack + stack_size, CLONE_VM | CLONE_VFORK | clone_flags | SIGCHLD, &c);
  if (pid > 0) { int st; waitpid(pid, &st, 0); if (WIFEXITED(st) && WEXITSTATUS(st) >= 120) fprintf(stderr, "floor15_sealed: child setup failed (%d)\n", WEXITSTATUS(st)); }
  else perror("clone");
  free(stack); free(envp);
removal:
  nftw(home, rm1, 16, FTW_DEPTH | FTW_PHYS);
}
static void *worker(void *u) { (void)u; if (view_mode) make_view(); for (;;) { pthread_mutex_lock(&mu); int j = next_job++; pthread_mutex_unlock(&mu); if (j >= total_jobs) return 0; run(j % 15); } }
static void put_map(const char *file, const char *text) { int fd = open(file, O_WRONLY); if (fd < 0 || write(fd, text, strlen(text)) < 0) { perror(file); exit(1); } close(fd); }
int main(int argc, char **argv) {
  if (argc < 2) { fprintf(stderr, "usage: floor15_sealed VESK [THREADS] [ns|net]\n"); return 2; }
  vesk = argv[1]; int t = argc > 2 ? atoi(argv[2]) : 2; pthread_t th[64];
  keep_stderr = getenv("FLOOR_DEBUG") != 0;
  if (getenv("FLOOR_JOBS")) total_jobs = atoi(getenv("FLOOR_JOBS"));
  if (argc > 3 && !strcmp(argv[3], "ns")) clone_flags = CLONE_NEWNS;
  if (argc > 3 && !strcmp(argv[3], "view")) view_mode = 1;
  uid_t uid = getuid(); gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER) != 0) { perror("unshare(CLONE_NEWUSER)"); return 1; }   /* one for the run */
  char map[64];
  snprintf(map, sizeof map, "%u %u 1\n", (unsigned)uid, (unsigned)uid); put_map("/proc/self/uid_map", map);
  put_map("/proc/self/setgroups", "deny");
  snprintf(map, sizeof map, "%u %u 1\n", (unsigned)gid, (unsigned)gid); put_map("/proc/self/gid_map", map);
  /* In view mode the run also gets a writable mount namespace of its own, owned by its user namespace,
   * so that threads may setns between it and their views. */
  if (view_mode && unshare(CLONE_NEWNS) != 0) { perror("unshare(CLONE_NEWNS)"); return 1; }
  original_mnt = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  for (int i = 0; i < t; i++) pthread_create(&th[i], 0, worker, 0);
  for (int i = 0; i < t; i++) pthread_join(th[i], 0);
  return 0;
}
