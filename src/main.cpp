/*
 * Prepares the process before the tool opens any file, then ends with the tool's own status.
 */
#include "console.hpp"
#include "convert/file_system.hpp"
#include "startup.hpp"
#include "tool.hpp"

int main(int argc, char** argv) {
  using namespace tolven;
  if (!prepareProcess()) return static_cast<int>(ExitStatus::kError);
  StandardOutputConsole console;
  RealFileSystem disk;
  return static_cast<int>(runTool(argc, argv, console, disk));
}
