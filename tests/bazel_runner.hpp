#pragma once

// Debian's bazel (bazel-bootstrap) as the tests run it: offline, in the test's folder.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace tolven::testing {

// The bazel of one test: one output root in the test's folder (nothing in ~/.cache), no rc
// file but the system's (Debian's names the install base), the stand-ins of bazel/offline/
// for the repositories it would download, and every server it started shut down at the
// end, whatever failed.
class Bazel {
 public:
  explicit Bazel(const TempFolder& work) : work_(work) {
    std::filesystem::create_directories(work.file("tmp"));
  }
  ~Bazel() {
    for (const std::string& workspace : workspaces_) run(workspace, {"shutdown"});
  }
  Bazel(const Bazel&) = delete;
  Bazel& operator=(const Bazel&) = delete;

  ProcessResult run(const std::string& workspace, const std::vector<std::string>& arguments) {
    workspaces_.insert(workspace);
    std::vector<std::string> command = {"env", "TMPDIR=" + work_.file("tmp"), "bazel"};
    command.insert(command.end(), kStartup.begin(), kStartup.end());
    command.push_back("--output_user_root=" + work_.file("bazel-root"));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProcess(command, workspace);
  }

  // `script` run by sh in `workspace`, where `bazel COMMAND ...` is this bazel, given the
  // machine's share of processes (--jobs=6) and no kept sandboxes after the command (one
  // that builds).
  ProcessResult shell(const std::string& workspace, const std::string& script) {
    workspaces_.insert(workspace);
    std::string startup;
    for (const std::string& option : kStartup) startup += " " + option;
    const std::string function =
        "bazel() { c=$1; shift; command bazel" + startup +
        " --output_user_root=\"$ROOT\" \"$c\" --jobs=6 --nosandbox_debug \"$@\"; }\n";
    return runProcess({"env", "TMPDIR=" + work_.file("tmp"), "ROOT=" + work_.file("bazel-root"),
                       "sh", "-c", function + script},
                      workspace);
  }

  // `bazel build` of `targets` with `flags`, without the tracing of every sandboxed process
  // that Debian's system rc file turns on (it keeps each sandbox too).
  ProcessResult build(const std::string& workspace, const std::vector<std::string>& flags,
                      const std::vector<std::string>& targets = {"//app"}) {
    const std::string offline = std::string(TOLVEN_SOURCE_DIR) + "/bazel/offline/";
    std::vector<std::string> arguments = {
        "build",
        "--override_repository=rules_cc=" + offline + "rules_cc",
        "--override_repository=rules_java=" + offline + "rules_java",
        "--jobs=6",
        "--color=no",
        "--curses=no",
        "--nosandbox_debug"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    arguments.push_back("--");
    arguments.insert(arguments.end(), targets.begin(), targets.end());
    return run(workspace, arguments);
  }

 private:
  // No rc file but the system's, and a server that ends itself if a test could not.
  inline static const std::vector<std::string> kStartup = {"--nohome_rc", "--noworkspace_rc",
                                                           "--max_idle_secs=300"};
  const TempFolder& work_;
  std::set<std::string> workspaces_;
};

}  // namespace tolven::testing
