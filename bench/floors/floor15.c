/* A reference floor of the suite's performance targets (docs/performance.md, figures 1 and 6): bench/run.sh times the suite against it. */
/* floor15 VESK [THREADS]: the least work the suite's job can take — the fifteen tool invocations, each in a
 * fresh sandbox home with its fixtures, THREADS at a time, output discarded, no checks — timed as a whole
 * process against the suite. FLOOR_JOBS=M runs M invocations, cycling through the fifteen.
 * Build: gcc -O2 -pthread -Wall -o floor15 floor15.c */
#define _GNU_SOURCE
#include <fcntl.h>
#include <ftw.h>
#include <pthread.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
/* Worker threads draw job numbers from one counter, and each number becomes a self-contained run:
   a temporary home is filled with fixtures, the tool is spawned with its environment pointing
   there, and the home is deleted once the tool has exited. Job words starting with '@' select a
   fixture and are swapped for a real subcommand. The tool path and job total are set before the
   threads start and only read afterwards, so the counter alone needs the mutex. */
extern char **environ;
static const char *vesk;
/* Unfilled slots are null, so run() can copy three words blindly and the argument list still ends
   in the right place: {"list"} gives vesk, live, list, null. */
static const char *jobs[15][4] = {
  {"list"}, {"list-psyches"}, {"foobar"}, {"pulse-wait", "10"}, {"psyche-download", "testid"},
  {"clear-psyche", "testid"}, {"context-save", "testid", "inline-summary"}, {"@exists"},
  {"fork", "ghost-src", "ghost-new"}, {"fork", "../etc/passwd", "safe-new"}, {"pick-spec"},
  {"pick-spec", "--resolve", "../etc/passwd"}, {"@auto"}, {"@three"}, {"@live"}};
static int next_job, total_jobs = 15; /* FLOOR_JOBS=M: M runs, cycling through the fifteen */
static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static void put(const char *path, const char *text) { int fd = open(path, O_WRONLY|O_CREAT|O_TRUNC, 0644); if (fd >= 0) { write(fd, text, strlen(text)); close(fd); } }
static void ago(char *out, long secs) { time_t t = time(0) - secs; struct tm tm; gmtime_r(&t, &tm); strftime(out, 32, "%Y-%m-%dT%H:%M:%SZ", &tm); }
/* A nonzero result from remove() stops the nftw walk. */
static int rm1(const char *p, const struct stat *s, int f, struct FTW *w) { (void)s; (void)f; (void)w; return remove(p); }
static void run(int j) {
  char home[] = "/tmp/floor15.XXXXXX"; if (!mkdtemp(home)) return;
  char p[512], q[512], text[1024], env[3][600];
  snprintf(p, sizeof p, "%s/.claude", home); mkdir(p, 0755);
  snprintf(p, sizeof p, "%s/.claude/settings.json", home);
  snprintf(text, sizeof text, "{\"env\":{\"VESK\":\"%s\",\"LIVE\":\"%s live\"},\"hooks\":{}}", vesk, vesk); put(p, text);
  snprintf(p, sizeof p, "%s/repo", home); mkdir(p, 0755);
  const char *argv[6] = {vesk, "live", jobs[j][0], jobs[j][1], jobs[j][2], 0};
  const char *one = "{\"version\":2,\"ids\":[{\"id\":\"doyle\",\"last_active\":\"2026-05-10T14:00:00Z\"}],\"last_used\":\"doyle\"}";
  if (jobs[j][0][0] == '@') {
    argv[2] = "pick-spec"; argv[3] = 0;
    snprintf(p, sizeof p, "%s/repo/.claude", home); mkdir(p, 0755);
    snprintf(p, sizeof p, "%s/repo/.claude/LIVE_AGENT_IDS.json", home);
    if (!strcmp(jobs[j][0], "@exists")) {
      argv[2] = "psyche-download"; argv[3] = "testid";
      /* mkdir makes one level at a time, so q grows by one component per call. */
      snprintf(q, sizeof q, "%s/.qel", home); mkdir(q, 0755); strcat(q, "/psyches"); mkdir(q, 0755); strcat(q, "/tracked"); mkdir(q, 0755);
      strcat(q, "/agents"); mkdir(q, 0755); strcat(q, "/testid"); mkdir(q, 0755); strcat(q, "/live_context.md"); put(q, "test context");
    } else if (!strcmp(jobs[j][0], "@three")) {
      /* Ages are relative to now: 5 days, 3 hours and 1 day, which makes doyle the most recent, in
         agreement with last_used. */
      char a[32], b[32], c[32]; ago(a, 5 * 86400); ago(b, 3 * 3600); ago(c, 86400);
      snprintf(text, sizeof text, "{\"version\":2,\"ids\":[{\"id\":\"deployah\",\"last_active\":\"%s\"},{\"id\":\"doyle\",\"last_active\":\"%s\"},{\"id\":\"todlando\",\"last_active\":\"%s\"}],\"last_used\":\"doyle\"}", a, b, c);
      put(p, text);
    } else {
      put(p, one);
      if (!strcmp(jobs[j][0], "@live")) {
        snprintf(q, sizeof q, "%s/.qel", home); mkdir(q, 0755); strcat(q, "/veskery"); mkdir(q, 0755); strcat(q, "/doyle"); mkdir(q, 0755);
        snprintf(p, sizeof p, "%s/ready", q); put(p, "");
        snprintf(p, sizeof p, "%s/info.json", q);
        /* The pid is this process's own, so the record names a process that is alive while the
           tool runs. */
        snprintf(text, sizeof text, "{\"vesk_id\":\"doyle\",\"started\":\"2026-05-10T14:00:00Z\",\"mode\":\"test\",\"pid\":%d,\"session_id\":\"sess-1\",\"state\":\"live\",\"parent_pid\":null,\"parent_id\":null,\"agent_id\":null,\"cwd\":null}", getpid());
        put(p, text);
      }
    }
  }
  int n = 0; while (environ[n]) n++;
  /* Room for every inherited entry, the three replacements and the terminating null, which calloc
     supplies. */
  char **envp = calloc(n + 4, sizeof *envp); int k = 0;
  /* The compared lengths include the '=', so a variable such as HOMEPAGE is kept. */
  for (int i = 0; i < n; i++) if (strncmp(environ[i], "HOME=", 5) && strncmp(environ[i], "USERPROFILE=", 12) && strncmp(environ[i], "QEL_HOME=", 9)) envp[k++] = environ[i];
  snprintf(env[0], 600, "HOME=%s", home); snprintf(env[1], 600, "USERPROFILE=%s", home); snprintf(env[2], 600, "QEL_HOME=%s/.qel", home);
  envp[k++] = env[0]; envp[k++] = env[1]; envp[k++] = env[2];
  posix_spawn_file_actions_t fa; posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  /* The directory changes in the child only; the threads here share one working directory. */
  snprintf(p, sizeof p, "%s/repo", home); posix_spawn_file_actions_addchdir_np(&fa, p);
  pid_t pid; if (posix_spawn(&pid, vesk, &fa, 0, (char **)argv, envp) == 0) { int st; waitpid(pid, &st, 0); }
  posix_spawn_file_actions_destroy(&fa); free(envp);
  /* FTW_DEPTH visits contents before their directory, which must be empty to be removed; FTW_PHYS
     deletes symbolic links without following them. */
  nftw(home, rm1, 16, FTW_DEPTH | FTW_PHYS);
}
/* Only drawing the number is locked, so runs overlap. With FLOOR_JOBS=20, number 17 runs entry 2,
   foobar. */
static void *worker(void *u) { (void)u; for (;;) { pthread_mutex_lock(&mu); int j = next_job++; pthread_mutex_unlock(&mu); if (j >= total_jobs) return 0; run(j % 15); } }
int main(int argc, char **argv) {
  if (argc < 2) { fprintf(stderr, "usage: floor15 VESK [THREADS]\n"); return 2; }
  if (getenv("FLOOR_JOBS")) total_jobs = atoi(getenv("FLOOR_JOBS"));
  vesk = argv[1]; int t = argc > 2 ? atoi(argv[2]) : 2; pthread_t th[64];
  for (int i = 0; i < t; i++) pthread_create(&th[i], 0, worker, 0);
  /* Returning from main would end the process and cut off workers still running. */
  for (int i = 0; i < t; i++) pthread_join(th[i], 0);
  return 0;
}
