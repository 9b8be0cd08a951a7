// What a program is run with and writes to, the same for every program of
// the toolkit: its arguments as views, and its standard output and error as
// sinks. A sink tells which terminal, if any, is behind it, since a
// progress line and colours are for a person at a terminal only.
//
//   DescriptorSink output(STDOUT_FILENO), error(STDERR_FILENO);
//   int status = RunSomething(ArgumentsOf(argc, argv), ..., {output, error});
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace common {

/// The arguments after the program's name.
using ProgramArguments = std::span<const std::string_view>;

/// The arguments of main() after the program's name; they live as long as
/// the process.
std::vector<std::string_view> ArgumentsOf(int argc, const char* const* argv);

/// Where a program's output goes.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  /// Writes all of `bytes`: 0, or the errno of the failure.
  virtual int Write(std::string_view bytes) = 0;
  /// The device of the terminal behind the sink, where it is one.
  virtual std::optional<dev_t> Terminal() const = 0;
};

/// A sink on an open file descriptor, which it does not own.
class DescriptorSink final : public OutputSink {
 public:
  explicit DescriptorSink(int fd);
  int Write(std::string_view bytes) override;
  std::optional<dev_t> Terminal() const override { return terminal_; }

 private:
  int fd_;
  std::optional<dev_t> terminal_;
};

/// A program's standard output and standard error.
struct Streams {
  OutputSink& output;
  OutputSink& error;
};

/// Whether both sinks are the same terminal.
bool SameTerminal(const OutputSink& one, const OutputSink& other);

}  // namespace common
