// Command groups of nimbrel-kit. Each cmd_*.cpp file registers one group ("packet", "voice",
// ...) at static-initialisation time; main() dispatches on the first argument.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::cli {

struct CommandContext {
  std::vector<std::string> args;  // everything after the group name
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// Returns the process exit status: 0 on success, 1 on any error (reported on ctx.err).
using CommandFn = int (*)(CommandContext& ctx);

struct CommandInfo {
  std::string_view group;
  std::string_view usage;  // one line per sub-command, shown by `nimbrel-kit help`
  CommandFn run;
};

class CommandRegistration {
 public:
  CommandRegistration(std::string_view group, std::string_view usage, CommandFn run);
};

const std::vector<CommandInfo>& registeredCommands();

}  // namespace nimbrel::cli
