#pragma once

#include <string>
#include <string_view>

namespace tolven {

// Where every message, the usage text and the progress bar go. Written as text:
// each "\n" becomes the platform's line end on the way out.
class Console {
 public:
  virtual ~Console() = default;
  virtual void write(std::string_view text) = 0;
  virtual void flush() = 0;
};

// The process's standard output. Text is held until flush(), and a write that fails
// is dropped: whether anyone reads the console never changes the conversion.
class StandardOutputConsole final : public Console {
 public:
  StandardOutputConsole() = default;
  StandardOutputConsole(const StandardOutputConsole&) = delete;
  StandardOutputConsole& operator=(const StandardOutputConsole&) = delete;
  ~StandardOutputConsole() override { flush(); }

  void write(std::string_view text) override { pending_.append(text); }
  void flush() override;

 private:
  std::string pending_;
};

}  // namespace tolven
