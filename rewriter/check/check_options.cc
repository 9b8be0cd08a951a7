/*
 * Turns regprune-check's arguments into CheckOptions and builds its help text. ParseCheckOptions
 * starts from the default suffixes and reads arguments through common::OptionReader with the
 * kOptionDefinitions table. It maps the reader's error kinds to Error results and passes each
 * recognised option to TakeOption, which sets fields and checks values with ParseSuffixes and
 * ParseJobs. After reading, help or version returns at once; otherwise conflicting output modes
 * are rejected, the first operand becomes the rule file and the rest become paths.
 */
#include "check_options.h"

#include <utility>

#include "option_reader.h"
#include "source_suffixes.h"
#include "usage_words.h"

namespace regprune::check {
namespace {

using common::Backquoted;

// "cu,.h" gives ".cu" and ".h"; an empty item is an error.
Result<std::vector<std::string>> ParseSuffixes(std::string_view list) {
  std::vector<std::string> suffixes;
  for (;;) {
    // For the last item find gives npos, and substr(0, npos) takes the rest of the list.
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // Catches "cu,,h", a trailing comma as in "cu," and an empty list, as well as a lone dot.
    if (item.empty() || item == ".") {
      return Error{"--suffixes wants a comma-separated list of file endings such as .cu,.h"};
    }
    // "cu" becomes ".cu" while ".h" is kept as it is, so "cu,.h" gives the same as ".cu,.h".
    suffixes.push_back(item.starts_with('.') ? std::string(item) : "." + std::string(item));
    if (comma == std::string_view::npos) return suffixes;
    list.remove_prefix(comma + 1);
  }
}

// A count of jobs: a whole number from 1.
Result<unsigned> ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  for (char c : text) {
    // A non-digit resets jobs to 0 so it falls into the error below, and so does an empty text.
    // The bound is checked before each multiply: "1000009" passes (100000 is not over the bound),
    // but "1000010" fails at its last digit (100001 is). The value therefore never comes near
    // overflowing unsigned.
    if (c < '0' || c > '9' || jobs > 100000) {
      jobs = 0;
      break;
    }
    jobs = jobs * 10 + static_cast<unsigned>(c - '0');
  }
  // "0" and "00" end up here too, since only counts from 1 are accepted.
  if (jobs == 0) return Error{"--jobs wants a number of threads from 1, not " + Backquoted(text)};
  return jobs;
}

}  // namespace

const char kCheckUsage[] = "usage: regprune-check [OPTION...] [RULES [PATH...]]\n";

std::string CheckHelp() {
  std::string suffixes;
  // Joins the defaults with commas in the same form --suffixes takes, e.g. ".cu" and ".h" give
  // ".cu,.h".
  for (const std::string& suffix : files::DefaultSuffixes()) {
    suffixes += suffixes.empty() ? "" : ",";
    suffixes += suffix;
  }
  return std::string(kCheckUsage) +
         "Shows what regprune would find wrong in the rule file RULES and what it\n"
         "would cut from each PATH; a directory is walked for source files.\n"
         "\n"
         "  --json              the report as one JSON object\n"
         "  --diff              the changes as a unified diff on standard output, as\n"
         "                      git diff prints it; the report goes to standard error\n"
         "  --name-only         only the paths of the files that would change, one a\n"
         "                      line, on standard output; the report goes to\n"
         "                      standard error\n"
         "  --color[=WHEN]      colour the diff: auto (on a terminal, the default),\n"
         "                      always or never; NO_COLOR turns auto off\n"
         "  --no-pager          on a terminal, --diff goes through PAGER (less -FRX\n"
         "                      by default), as git diff does; this writes it there\n"
         "                      directly\n"
         "  --write             rewrite every file that would change, in place, as\n"
         "                      regprune does; nothing is written when an expression\n"
         "                      does not compile\n"
         "  --exit-code         exit 1 when any file would change, 0 when none, 2 for\n"
         "                      an error or a rule that cuts nothing\n"
         "  --suffixes=LIST     the endings of the files taken from a directory (and,\n"
         "                      given, from a --files0-from list), comma-separated;\n"
         "                      by default\n"
         "                      " +
         suffixes +
         "\n"
         "  --no-ignore         walk every file of a directory, also those git would\n"
         "                      leave out\n"
         "  -j, --jobs=N        check N files at a time; by default one per processor\n"
         "                      the process may run on; the output is the same\n"
         "  --files0-from=FILE  take the NUL-separated paths in FILE (- for standard\n"
         "                      input) instead of PATH arguments\n"
         "  -h, --help          show this help\n"
         "      --version       show the version\n"
         "  --                  every later argument is RULES or a PATH\n"
         "\n"
         "Without RULES, the rule file is the one regprune would use: RIVO_PATH/bin/\n"
         "conf_regex.yaml or VELA_PATH/tools/tidegate/bin/conf_regex.yaml.\n"
         "A directory is walked in sorted order; hidden files and directories and\n"
         "symbolic links are passed over, and so are the links of a --files0-from\n"
         "list and the rule file itself; a PATH named is always taken, a link by\n"
         "the path of its target. In a git work tree a directory gives the files\n"
         "git takes (git ls-files -co --exclude-standard): what .gitignore leaves\n"
         "out is left out; where git refuses to list it, nothing is checked.\n"
         "--diff names files from the top of the work tree, as git diff does; the\n"
         "report and --name-only name them from the current directory.\n"
         "A rule that selects nothing in any file checked is warned of; that\n"
         "warning alone does not change the exit status.\n"
         "\n"
         "Exit status: 0 when the rule file has no error or warning and every file\n"
         "could be checked (and written), whether or not files would change; 1 when\n"
         "the rule file has an error or a warning or a file could not be checked or\n"
         "written; 2 for a usage error, a rule file that cannot be read, a work\n"
         "tree git refuses to list, a report that cannot be written, or (with\n"
         "--write) a rule file that does not decode or whose expressions do not\n"
         "all compile.\n"
         "With --exit-code: 0 when no file would change, 1 when any would, 2 for\n"
         "any error, a file that could not be checked or written, or a rule that\n"
         "cuts nothing (a key ignored in a rule, such as a misspelt group_remove; a\n"
         "rule without removal expressions; a removal expression without a\n"
         "capturing group).\n";
}


namespace {

// Spellings that mean the same option share one id (-h and --help, --color and --colour, -j and
// --jobs), so TakeOption handles each meaning once.
enum OptionId {
  kJson,
  kDiff,
  kWrite,
  kExitCode,
  kNameOnly,
  kNoIgnore,
  kHelp,
  kVersion,
  kColor,
  kSuffixes,
  kJobs,
  kFiles0From,
  kNoPager,
};

using common::OptionValue;
// kAfterEquals options may come without a value, which TakeOption handles. TakeOption dereferences
// the value of every kRequired option, relying on the reader to report kMissingValue instead of
// returning one without it.
constexpr common::OptionDefinition kOptionDefinitions[] = {
    {"--json", kJson},
    {"--diff", kDiff},
    {"--write", kWrite},
    {"--exit-code", kExitCode},
    {"--name-only", kNameOnly},
    {"--no-ignore", kNoIgnore},
    {"-h", kHelp},
    {"--help", kHelp},
    {"--version", kVersion},
    {"--color", kColor, OptionValue::kAfterEquals},
    {"--colour", kColor, OptionValue::kAfterEquals},
    {"--suffixes", kSuffixes, OptionValue::kRequired},
    {"-j", kJobs, OptionValue::kRequired},
    {"--jobs", kJobs, OptionValue::kRequired},
    {"--files0-from", kFiles0From, OptionValue::kRequired},
    {"--no-pager", kNoPager},
};

// Sets what one option read asks for.
Result<Done> TakeOption(const common::CommandLineItem& item, CheckOptions& options) {
  // Options may repeat, and a later one overwrites the field an earlier one set.
  switch (item.id) {
    case kJson: options.json = true; break;
    case kDiff: options.diff = true; break;
    case kWrite: options.write = true; break;
    case kExitCode: options.exit_code = true; break;
    case kNameOnly: options.name_only = true; break;
    case kNoIgnore: options.no_ignore = true; break;
    case kHelp: options.help = true; break;
    case kVersion: options.version = true; break;
    case kColor: {
      // A bare --color means always, not auto.
      const std::string_view when = item.value.value_or("always");
      if (when == "auto") {
        options.color = ColorChoice::kAuto;
      } else if (when == "always") {
        options.color = ColorChoice::kAlways;
      } else if (when == "never") {
        options.color = ColorChoice::kNever;
      } else {
        return Error{"--color is auto, always or never, not " + Backquoted(when)};
      }
      break;
    }
    case kSuffixes: {
      auto suffixes = ParseSuffixes(*item.value);
      if (!suffixes.ok()) return suffixes.error();
      // A given list replaces the defaults set in ParseCheckOptions rather than adding to them,
      // and suffixes_given records that a list was given.
      options.suffixes = std::move(suffixes.value());
      options.suffixes_given = true;
      break;
    }
    case kJobs: {
      auto jobs = ParseJobs(*item.value);
      if (!jobs.ok()) return jobs.error();
      options.jobs = jobs.value();
      break;
    }
    case kFiles0From: options.files0_from = std::string(*item.value); break;
    case kNoPager: options.no_pager = true; break;
  }
  return Done{};
}

}  // namespace

Result<CheckOptions> ParseCheckOptions(common::ProgramArguments arguments) {
  using Kind = common::CommandLineItem::Kind;
  CheckOptions options;
  // The defaults are set before any option is read, so --suffixes can replace them wholesale.
  options.suffixes = files::DefaultSuffixes();
  std::vector<std::string> positional;
  common::OptionReader reader(arguments, kOptionDefinitions);
  while (std::optional<common::CommandLineItem> item = reader.Next()) {
    switch (item->kind) {
      // Operands are kept in their order, and continue skips TakeOption for them.
      case Kind::kOperand: positional.emplace_back(item->argument); continue;
      case Kind::kUnknownOption: return Error{common::UnknownOption(item->argument)};
      case Kind::kMissingValue: return Error{common::OptionNeedsValue(item->name)};
      case Kind::kUnwantedValue: return Error{common::OptionTakesNoValue(item->name)};
      case Kind::kOption: break;
    }
    // The first bad option value stops parsing, so later arguments are never read.
    if (auto taken = TakeOption(*item, options); !taken.ok()) return taken.error();
  }
  // Help and version skip the conflict and operand checks, so "--help --json --diff" still
  // succeeds.
  if (options.help || options.version) return options;
  // With --json, --diff and --name-only all given, this message is the one reported.
  if (options.json && options.diff) return Error{"--diff and --json cannot be combined"};
  if (options.name_only && (options.json || options.diff)) {
    return Error{std::string("--name-only and ") + (options.json ? "--json" : "--diff") +
                 " cannot be combined"};
  }
  // For "rules.yaml src lib", rules is "rules.yaml" and paths is {"src", "lib"}.
  if (!positional.empty()) {
    options.rules = std::move(positional.front());
    options.paths.assign(std::make_move_iterator(positional.begin() + 1),
                         std::make_move_iterator(positional.end()));
  }
  // Only PATH operands conflict with --files0-from; a RULES operand alone is still allowed beside
  // it.
  if (options.files0_from && !options.paths.empty()) {
    return Error{"PATH arguments cannot be combined with --files0-from"};
  }
  return options;
}

}  // namespace regprune::check
