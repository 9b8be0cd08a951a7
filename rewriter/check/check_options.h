// The command line of regprune-check, read into values.
//
//   Result<CheckOptions> options = ParseCheckOptions(ArgumentsOf(argc, argv));
//
// Options may stand anywhere before "--"; every argument after it, and every
// argument that does not start with '-' (or is "-" alone), is RULES and then
// a PATH.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_streams.h"
#include "result.h"

namespace regprune::check {

enum class ColorChoice { kAuto, kAlways, kNever };

struct CheckOptions {
  bool json = false;
  bool diff = false;
  bool write = false;
  bool exit_code = false;
  /// Only the paths of the files that would change, on standard output.
  bool name_only = false;
  /// Walk every file, whatever git would leave out.
  bool no_ignore = false;
  bool help = false;
  bool version = false;
  ColorChoice color = ColorChoice::kAuto;
  /// Never page --diff, even on a terminal.
  bool no_pager = false;
  /// The endings of the files a directory's walk takes, each with its dot.
  std::vector<std::string> suffixes;
  /// --suffixes was given: a --files0-from list is filtered by them too.
  bool suffixes_given = false;
  /// Threads checking files; nothing for one per processor the process may
  /// run on.
  std::optional<unsigned> jobs;
  /// The file of NUL-separated paths; "-" for standard input.
  std::optional<std::string> files0_from;
  std::optional<std::string> rules;
  std::vector<std::string> paths;
};

/// Reads the arguments after the program's name. An error's text names the
/// option or the conflict ("unknown option `--jsn`").
Result<CheckOptions> ParseCheckOptions(common::ProgramArguments arguments);

/// The one line of usage, and the whole help.
extern const char kCheckUsage[];
std::string CheckHelp();

}  // namespace regprune::check
