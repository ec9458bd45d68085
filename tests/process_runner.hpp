#pragma once

// Runs the built executable as a user would: in a folder of its own, with its standard
// output and standard error captured apart.

#include <map>
#include <string>
#include <vector>

namespace tolven::testing {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// What the process gets as its standard streams. By default standard input is the null
// device, and standard output and standard error are captured.
struct Streams {
  enum class Output {
    kCaptured,
    kClosed,      // no descriptor 1 at all
    kBrokenPipe,  // a pipe whose reader has already gone
  };
  bool closeInput = false;  // no descriptor 0 at all
  Output output = Output::kCaptured;
};

// Runs `command` (program first) in `folder`.
ProcessResult runProcess(const std::vector<std::string>& command, const std::string& folder,
                         Streams streams = {});

// Runs the tool under test with `arguments`. TOLVEN_COMMAND, when set, names the tool
// as a '|'-separated command (for example a launcher and the executable).
ProcessResult runTolven(const std::vector<std::string>& arguments, const std::string& folder,
                        Streams streams = {});

// The command that runs the tool under test, program first.
std::vector<std::string> tolvenCommand();

// The non-empty items of a '|'-separated list (compile definitions cannot carry ';').
std::vector<std::string> splitList(const std::string& list);

// `text` with each "\n" written as the tool's platform writes a text line end.
std::string asText(const std::string& text);

// True when the tool under test is the Windows build (TOLVEN_TARGET=windows), run under wine.
bool testingWindowsBuild();

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Every entry of the folder with its content; large files and non-files by a mark only.
  std::map<std::string, std::string> snapshot() const;

 private:
  std::string path_;
};

}  // namespace tolven::testing
