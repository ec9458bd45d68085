/*
 * Starts a program in a given folder with chosen standard streams, collects what it prints and
 * returns its exit status; around that it provides the tool's command line and a temporary folder
 * for a test. runTolven puts its arguments after the words of tolvenCommand and hands the whole to
 * runProcess, which redirects the streams in a forked child and reads both pipes in the parent
 * before it waits. The TOLVEN_ environment variables are read again at each call, so the same test
 * program can be pointed at another tool. TempFolder ties its folder's life to the object's.
 */
#include "process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tolven::testing {

ProcessResult runProcess(const std::vector<std::string>& command, const std::string& folder,
                         Streams streams) {
  using Output = Streams::Output;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  if (streams.output == Output::kBrokenPipe) {
    close(out[0]);  // every write to out[1] now fails with EPIPE (or SIGPIPE)
    out[0] = -1;
  }
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    // The child starts with SIGPIPE and SIGXFSZ at their defaults, as from a shell, so
    // that a program which does not handle them dies of them here too.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(devnull);
    close(out[1]);
    close(err[1]);
    if (out[0] >= 0) close(out[0]);
    close(err[0]);
    // These closings come after the dup2 calls because a descriptor closed earlier would be free
    // for open() to hand out again under the same number.
    if (streams.closeInput) close(0);
    if (streams.output == Output::kClosed) close(1);
    // _exit skips the exit handlers and buffered output copied from the parent. Callers see status
    // 126 for a folder that cannot be entered and 127 for a program that cannot be started.
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent has to give up its own write ends, or the reads below would not see the end of the
  // output.
  close(out[1]);
  close(err[1]);
  ProcessResult result;
  // poll ignores a negative descriptor, so the -1 left by kBrokenPipe, and later by a finished
  // stream, needs no special case.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = out[0] >= 0 ? 2 : 1;
  char buffer[65536];
  // Both pipes are served together: a child blocked on a full pipe for one stream would hang if
  // the parent were waiting on the other.
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A pipe whose writer has gone may report POLLHUP without POLLIN, and it still has to be
      // read once to reach its end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Death by a signal is reported as -1, which no normal exit status can equal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// An empty TOLVEN_COMMAND counts as unset. "wine|tool.exe" gives two words; unlike in splitList,
// an empty item between two bars is kept.
std::vector<std::string> tolvenCommand() {
  std::vector<std::string> command;
  const char* configured = std::getenv("TOLVEN_COMMAND");
  std::stringstream words(configured && *configured ? configured : TOLVEN_EXECUTABLE);
  for (std::string word; std::getline(words, word, '|');) command.push_back(word);
  return command;
}

ProcessResult runTolven(const std::vector<std::string>& arguments, const std::string& folder,
                        Streams streams) {
  std::vector<std::string> command = tolvenCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProcess(command, folder, streams);
}

std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream words(list);
  for (std::string word; std::getline(words, word, '|');) {
    if (!word.empty()) items.push_back(word);
  }
  return items;
}

// Each "\n" gains a "\r", even one that already has it: "\r\n" becomes "\r\r\n".
std::string asText(const std::string& text) {
  const char* lineEnd = std::getenv("TOLVEN_LINE_END");
  if (!lineEnd || std::string(lineEnd) != "crlf") return text;
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

bool testingWindowsBuild() {
  const char* target = std::getenv("TOLVEN_TARGET");
  return target && std::string(target) == "windows";
}

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X characters in place, so it needs this writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "tolven-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Make everything removable again, whatever a test did to the permissions. A link is
  // left as it is: changing the mode through it would change its target, which may be
  // outside the folder (a build tool's links to the sources).
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_symlink(ignored)) continue;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream(file(name), std::ios::binary) << content;
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempFolder::exists(const std::string& name) const {
  struct stat info;
  return lstat(file(name).c_str(), &info) == 0;
}

// Lists the folder's direct entries and does not descend, so a change inside a subfolder does not
// show.
std::map<std::string, std::string> TempFolder::snapshot() const {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    std::string name = entry.path().filename().string();
    // is_regular_file follows links, so a link to a file has to be ruled out separately.
    if (!entry.is_regular_file() || entry.is_symlink()) {
      entries[name] = "<not a file>";
    } else if (entry.file_size() > (std::uintmax_t{16} << 20)) {
      std::string& mark = entries[name];  // e.g. sparse files
      mark = std::to_string(entry.file_size());
      mark += " bytes, not read";
    } else {
      entries[name] = read(name);
    }
  }
  return entries;
}

}  // namespace tolven::testing
