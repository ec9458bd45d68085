// Distributed builds: every form built through distcc and icecream daemons on this machine,
// each standing in for a node that cannot see the build folder. The C forms compile on the
// node (its log says so, else the test would prove nothing); the assembler form's snapshot
// is not there, so the node fails loudly and the client compiles it again locally; and a
// node that holds other bytes under the build folder's path never puts them in the program.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// The sources a node compiles, by file name: the C forms (and main.c), and the two
// assembler-form sources, whose snapshots the node has no way to reach.
const std::vector<std::string> kCSources = {"main.c", "a_bin.c",  "s_bin.c", "web.0.c",
                                            "web.c",  "sweb.0.c", "sweb.c",  "aweb.c"};
const std::vector<std::string> kAssemblerSources = {"b_bin.c", "aweb.0.c"};
const std::string kExpected =
    "array bytes|string bytes|assembler bytes|bundled x|bundled y|bundled z";

// Every form, and a bundle of each, in one program that writes all their bytes.
void writeProject(const TempFolder& work, const std::string& folder) {
  fs::create_directories(work.file(folder + "/web"));
  work.write(folder + "/a.bin", "array bytes");
  work.write(folder + "/s.bin", "string bytes");
  work.write(folder + "/b.bin", "assembler bytes");
  work.write(folder + "/web/x.txt", "bundled x");
  work.write(folder + "/web/y.txt", "bundled y");
  work.write(folder + "/web/z.txt", "bundled z");
  work.write(folder + "/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(distributed C)\n"
             "find_package(tolven REQUIRED)\n"
             "add_executable(app main.c)\n"
             "tolven_embed(app a.bin)\ntolven_embed(app s.bin STRING)\n"
             "tolven_embed(app b.bin ASSEMBLER)\n"
             "tolven_bundle(app web BASE web FILES web/x.txt)\n"
             "tolven_bundle(app sweb STRING BASE web FILES web/y.txt)\n"
             "tolven_bundle(app aweb ASSEMBLER BASE web FILES web/z.txt)\n");
  work.write(folder + "/main.c",
             "#include <stdio.h>\n#include \"a_bin.h\"\n#include \"s_bin.h\"\n"
             "#include \"b_bin.h\"\n#include \"web.h\"\n#include \"sweb.h\"\n"
             "#include \"aweb.h\"\n"
             "static void put(const void *data, unsigned long size, const char *end) {\n"
             "  fwrite(data, 1, size, stdout);\n  fputs(end, stdout);\n}\n"
             "int main(void) {\n"
             "  put(a_bin, a_bin_size, \"|\");\n  put(s_bin, s_bin_size, \"|\");\n"
             "  put(b_bin, b_bin_size, \"|\");\n"
             "  const struct tolven_resource *x = web_find(\"x.txt\");\n"
             "  const struct tolven_resource *y = sweb_find(\"y.txt\");\n"
             "  const struct tolven_resource *z = aweb_find(\"z.txt\");\n"
             "  if (!x || !y || !z) return 1;\n"
             "  put(x->data, x->size, \"|\");\n  put(y->data, y->size, \"|\");\n"
             "  put(z->data, z->size, \"\");\n"
             "  return 0;\n}\n");
}

// A TCP port nobody listens on now (the daemon takes it a moment later).
int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// True when this process may make mount and process namespaces (root, and a container
// that allows it).
bool namespacesWork() {
  return runProcess({"unshare", "--mount", "--pid", "--fork", "--propagation", "private", "true"},
                    ".")
             .status == 0;
}

// Daemons started in the background by one shell script, in namespaces of their own: a
// private mount namespace, where the script may bind the test's folders over the paths it
// names, and a process namespace, whose first process is the shell. /dev/null is a file of
// the test's in there, as the daemons open it for writing. The destructor kills the shell,
// which ends every process of the namespace, however they changed their user or group.
class Daemons {
 public:
  Daemons(const TempFolder& work, const std::string& script) {
    work.write("daemons.sh", script);
    work.write("daemons.null", "");
    work.write("daemons.out", "");
    const std::string wrapper = "mount --bind \"$1\" /dev/null || exit 1\n. \"$2\"\nwait\n";
    work.write("daemons-wrapper.sh", wrapper);
    const std::vector<std::string> command = {"unshare",
                                              "--mount",
                                              "--pid",
                                              "--fork",
                                              "--kill-child",
                                              "--propagation",
                                              "private",
                                              "sh",
                                              work.file("daemons-wrapper.sh"),
                                              work.file("daemons.null"),
                                              work.file("daemons.sh")};
    const std::string output = work.file("daemons.out");
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      // A test that dies takes unshare with it, and --kill-child the namespace.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int out = open(output.c_str(), O_WRONLY | O_APPEND);
      const int in = open(output.c_str(), O_RDONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      if (chdir(work.path().c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Daemons() {
    if (pid_ <= 0) return;
    // The shell is unshare's one child: killed first, it ends the namespace whatever became
    // of unshare (which --kill-child would have ended it through too).
    std::istringstream children(
        readFile("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children"));
    for (pid_t child; children >> child;) kill(child, SIGKILL);
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Daemons(const Daemons&) = delete;
  Daemons& operator=(const Daemons&) = delete;

 private:
  pid_t pid_ = -1;
};

// Waits up to a minute for every one of `marks` to appear in the file at `path`.
bool waitFor(const std::string& path, const std::vector<std::string>& marks) {
  for (int tries = 0; tries < 600; ++tries) {
    const std::string text = readFile(path);
    bool all = true;
    for (const std::string& mark : marks) all = all && text.find(mark) != std::string::npos;
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The verdict distccd's log gives each source it compiled, by file name: "COMPILE_OK",
// "COMPILE_ERROR", and so on.
std::map<std::string, std::string> distccVerdicts(const std::string& log) {
  std::map<std::string, std::string> verdicts;
  const std::regex line(R"(\(dcc_job_summary\) client: \S+ (\w+) .* (\S+)$)");
  std::istringstream lines(log);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (std::regex_search(text, match, line)) {
      verdicts[fs::path(match[2].str()).filename().string()] = match[1].str();
    }
  }
  return verdicts;
}

// Overwrites every snapshot under `folder` with as many other bytes: what a node would hold
// at the same path in a build of other data.
void plantOtherBytes(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".bin") continue;
    const std::string path = entry.path().string();
    if (path.find("/tolven_embed/") == std::string::npos &&
        path.find("/tolven_bundle/") == std::string::npos) {
      continue;
    }
    const std::string other(fs::file_size(entry.path()), 'Z');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
  }
}

struct DistccNode {
  std::string label;
  bool planted;     // the node holds other bytes at the build folder's path
  bool localRetry;  // distcc compiles locally again what failed on the node
};

void PrintTo(const DistccNode& node, std::ostream* out) { *out << node.label; }

class EmbedDistributedDistccTest : public ::testing::TestWithParam<DistccNode> {};

TEST_P(EmbedDistributedDistccTest, TheCFormsCompileOnTheNodeAndNoFormReadsWrongBytes) {
  const DistccNode& node = GetParam();
  if (!have("distcc") || !have("distccd")) {
    GTEST_SKIP() << "needs distcc and distccd (the Debian package distcc; .ci/run installs it)";
  }
  if (!have("ninja")) GTEST_SKIP() << "needs ninja";
  if (!namespacesWork()) GTEST_SKIP() << "needs mount and process namespaces (unshare, as root)";
  TempFolder work;
  writeProject(work, "project");
  // distccd runs as its own user, which compiles in (and logs to) a folder it can write.
  fs::create_directories(work.file("node"));
  fs::permissions(work.file("node"), fs::perms::all);
  fs::create_directories(work.file("client"));
  const int port = freePort();
  std::vector<std::string> client = {"env", "DISTCC_HOSTS=127.0.0.1:" + std::to_string(port),
                                     "DISTCC_DIR=" + work.file("client"),
                                     "DISTCC_BACKOFF_PERIOD=0"};
  if (!node.localRetry) client.push_back("DISTCC_SKIP_LOCAL_RETRY=1");
  auto build = [&](std::vector<std::string> command, const std::vector<std::string>& hosts) {
    command.insert(command.begin(), hosts.begin(), hosts.end());
    return runProcess(command, work.path());
  };
  ASSERT_EQ(build({CMAKE_COMMAND, "-S", "project", "-B", "build", "-G", "Ninja", installed->path(),
                   "-DCMAKE_C_COMPILER_LAUNCHER=distcc"},
                  client)
                .status,
            0);

  // The node's user reaches its folder through the test's, which opens to it for that
  // (to pass through, not to list); the node sees the build folder's path as empty, or
  // holding a build of other data.
  fs::permissions(work.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directories(work.file("empty"));
  std::string seen = work.file("empty");
  if (node.planted) {
    // The other build is made here first (distcc runs a "localhost" job itself), copied,
    // and its snapshots rewritten with as many other bytes.
    const ProcessResult local =
        build({CMAKE_COMMAND, "--build", "build"},
              {"env", "DISTCC_HOSTS=localhost", "DISTCC_DIR=" + work.file("client")});
    ASSERT_EQ(local.status, 0) << local.out << local.err;
    ASSERT_EQ(runProcess({work.file("build/app")}, work.path()).out, kExpected);
    fs::copy(work.file("build"), work.file("planted"), fs::copy_options::recursive);
    plantOtherBytes(work.file("planted"));
    ASSERT_EQ(
        runProcess({CMAKE_COMMAND, "--build", "build", "--target", "clean"}, work.path()).status,
        0);
    seen = work.file("planted");
  }
  const std::string mounts = "mount --bind '" + seen + "' '" + work.file("build") +
                             "' && mount --bind '" + work.file("empty") + "' '" +
                             work.file("project") + "' || exit 1\n";
  Daemons daemons(work, mounts + "TMPDIR='" + work.file("node") +
                            "' distccd --daemon --no-detach --allow 127.0.0.1 --listen "
                            "127.0.0.1 --port " +
                            std::to_string(port) + " --jobs 4 --log-level debug --log-file '" +
                            work.file("node/distccd.log") + "' &\n");
  ASSERT_TRUE(waitFor(work.file("node/distccd.log"), {"listening on"}))
      << readFile(work.file("daemons.out")) << readFile(work.file("node/distccd.log"));

  // -k 0: every source is tried, whatever fails.
  const ProcessResult result = build({CMAKE_COMMAND, "--build", "build", "--", "-k", "0"}, client);
  const std::string log = readFile(work.file("node/distccd.log"));
  const std::map<std::string, std::string> verdicts = distccVerdicts(log);
  for (const std::string& source : kCSources) {
    EXPECT_EQ(verdicts.count(source) ? verdicts.at(source) : "not sent", "COMPILE_OK") << source;
  }
  // The node cannot open the snapshot: it fails, whatever it holds at the build's path.
  for (const std::string& source : kAssemblerSources) {
    EXPECT_EQ(verdicts.count(source) ? verdicts.at(source) : "not sent", "COMPILE_ERROR") << source;
  }
  if (node.localRetry) {
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(runProcess({work.file("build/app")}, work.path()).out, kExpected);
  } else {
    // Refused, where the node's failure is the last word: the assembler names the snapshot.
    EXPECT_NE(result.status, 0) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find("b_bin."), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(work.file("build/app")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, EmbedDistributedDistccTest,
    ::testing::Values(DistccNode{"node without the build folder", false, true},
                      DistccNode{"node without the build folder no local retry", false, false},
                      DistccNode{"node with other bytes at the build folder", true, true},
                      DistccNode{"node with other bytes at the build folder no local retry", true,
                                 false}),
    [](const ::testing::TestParamInfo<DistccNode>& info) { return testNameOf(info.param.label); });

// What icecream's remote daemon says of each job, by file name: the compiler's exit code.
std::map<std::string, std::string> icecreamVerdicts(const std::string& log) {
  std::map<std::string, std::string> fileOfJob;
  std::map<std::string, std::string> verdicts;
  const std::regex job(R"(^\[(\d+)\] .*: remote compile for file (\S+))");
  const std::regex end(
      R"(^\[(\d+)\] .*: Remote compilation (?:completed|exited) with exit code (\d+))");
  std::istringstream lines(log);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (std::regex_search(text, match, job)) {
      fileOfJob[match[1].str()] = fs::path(match[2].str()).filename().string();
    } else if (std::regex_search(text, match, end) && fileOfJob.count(match[1].str())) {
      verdicts[fileOfJob[match[1].str()]] = "exit code " + match[2].str();
    }
  }
  return verdicts;
}

// icecream: a scheduler, the client's daemon (which compiles nothing for others) and a node,
// all on this machine; the client prefers the node and is told to send it every job. The
// node compiles in a chroot of the environment the client sends, so it never sees the build
// folder. The assembler sources fail there and icecc compiles them again locally.
TEST(EmbedDistributedIcecreamTest, TheCFormsCompileOnTheNodeAndTheAssemblerFormLocally) {
  if (!have("icecc") || !have("iceccd") || !have("icecc-scheduler")) {
    GTEST_SKIP() << "needs icecc, iceccd and icecc-scheduler (the Debian package icecc; "
                    ".ci/run installs it)";
  }
  if (!have("ninja")) GTEST_SKIP() << "needs ninja";
  if (!namespacesWork()) GTEST_SKIP() << "needs mount and process namespaces (unshare, as root)";
  const passwd* user = getpwnam("icecc");
  if (!user) GTEST_SKIP() << "needs the user icecc, which the package makes";
  TempFolder work;
  writeProject(work, "project");
  // The daemons run as icecc: their logs and sockets go in a folder it can write, each
  // daemon's environments in a folder it owns, and the folders they make in /run in one of
  // the test's, bound over /run in their namespace.
  fs::permissions(work.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  for (const char* folder : {"logs", "run", "client-envs", "node-envs", "tmp"}) {
    fs::create_directories(work.file(folder));
  }
  fs::permissions(work.file("logs"), fs::perms::all);
  for (const char* folder : {"client-envs", "node-envs"}) {
    ASSERT_EQ(chown(work.file(folder).c_str(), user->pw_uid, user->pw_gid), 0) << folder;
  }
  // The compiler environment the client sends the node, written to the working folder. The
  // script that makes it works in a folder of /tmp and writes to /dev/null: in a mount
  // namespace of its own, both are the test's, and the test's folder is seen through the
  // test's /tmp at its own path.
  work.write("native.null", "");
  const ProcessResult native = runProcess(
      {"unshare", "--mount", "--propagation", "private", "sh", "-c",
       "mount --bind \"$1\" /dev/null && mkdir -p \"$2/${3##*/}\" && "
       "mount --bind \"$3\" \"$2/${3##*/}\" && mount --rbind \"$2\" /tmp && cd \"$3\" && "
       "exec icecc --build-native",
       "sh", work.file("native.null"), work.file("tmp"), work.path()},
      work.path());
  ASSERT_EQ(native.status, 0) << native.out << native.err;
  std::string environment;
  for (const auto& entry : fs::directory_iterator(work.path())) {
    if (entry.path().string().size() > 7 &&
        entry.path().string().substr(entry.path().string().size() - 7) == ".tar.gz") {
      environment = entry.path().string();
    }
  }
  ASSERT_FALSE(environment.empty()) << native.out << native.err;

  // The scheduler takes its port and the next (ICECC_TEST_SCHEDULER_PORTS).
  const std::string scheduler = std::to_string(freePort());
  const std::string logs = work.file("logs");
  const std::string net = "tolven" + std::to_string(getpid());
  Daemons daemons(work, "mount --bind '" + work.file("run") +
                            "' /run || exit 1\n"
                            "export ICECC_TEST_SCHEDULER_PORTS=1\n"
                            "icecc-scheduler -p " +
                            scheduler + " -n " + net + " -l '" + logs +
                            "/scheduler.log' -v &\n"
                            "ICECC_TEST_SOCKET='" +
                            logs + "/node.socket' iceccd -s 127.0.0.1:" + scheduler + " -n " + net +
                            " -N node -m 4 -p " + std::to_string(freePort()) + " -b '" +
                            work.file("node-envs") + "' -l '" + logs +
                            "/node.log' -vvv &\n"
                            "ICECC_TEST_SOCKET='" +
                            logs + "/client.socket' iceccd --no-remote -s 127.0.0.1:" + scheduler +
                            " -n " + net + " -N client -m 4 -p " + std::to_string(freePort()) +
                            " -b '" + work.file("client-envs") + "' -l '" + logs +
                            "/client.log' -vvv &\n");
  ASSERT_TRUE(waitFor(logs + "/node.log", {"Connected to scheduler"}) &&
              waitFor(logs + "/client.log", {"Connected to scheduler"}))
      << readFile(work.file("daemons.out")) << readFile(logs + "/node.log")
      << readFile(logs + "/client.log");

  const std::vector<std::string> client = {"env",
                                           "ICECC_TEST_SOCKET=" + logs + "/client.socket",
                                           "ICECC_TEST_REMOTEBUILD=1",
                                           "ICECC_PREFERRED_HOST=node",
                                           "ICECC_VERSION=" + environment,
                                           "TMPDIR=" + work.file("tmp")};
  auto build = [&](std::vector<std::string> command) {
    command.insert(command.begin(), client.begin(), client.end());
    return runProcess(command, work.path());
  };
  const ProcessResult configure =
      build({CMAKE_COMMAND, "-S", "project", "-B", "build", "-G", "Ninja", installed->path(),
             "-DCMAKE_C_COMPILER_LAUNCHER=icecc"});
  ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
  const ProcessResult result = build({CMAKE_COMMAND, "--build", "build"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(runProcess({work.file("build/app")}, work.path()).out, kExpected);

  const std::map<std::string, std::string> verdicts =
      icecreamVerdicts(readFile(logs + "/node.log"));
  for (const std::string& source : kCSources) {
    EXPECT_EQ(verdicts.count(source) ? verdicts.at(source) : "not sent", "exit code 0") << source;
  }
  for (const std::string& source : kAssemblerSources) {
    EXPECT_NE(verdicts.count(source) ? verdicts.at(source) : "not sent", "exit code 0") << source;
    EXPECT_TRUE(verdicts.count(source)) << source << " was not sent to the node";
  }
}

}  // namespace
}  // namespace tolven::testing
