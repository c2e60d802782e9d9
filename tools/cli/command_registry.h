// Command groups of a command-line program (nimbrel-kit, and cragline3d's own commands). Each
// command file registers one group ("packet", "voice", ...) at static-initialisation time;
// runCommandLine() dispatches on the first argument, and shows each group's usage for --help and
// for a bad command line, from the one text the group registered.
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
  std::string_view program = "nimbrel-kit";
  std::string_view group;
  std::string_view usage;  // the group's registered usage
  // A sub-command that the messages name after the group ("ledger save: ..."), once chosen.
  std::string_view subcommand;

  // Writes "<program> <group>[ <subcommand>]: " on err and returns err, for a message that
  // does not end the command (a warning).
  std::ostream& report() const;
  // Writes "<program> <group>[ <subcommand>]: <message>" and a line feed on err; returns 1,
  // the exit status of a failed command.
  int fail(std::string_view message) const;
  // A command line the group cannot run: the message as fail() writes it (when there is one),
  // then the group's usage. Returns 1.
  int usageError(std::string_view message = {}) const;
};

// Returns the process exit status: 0 on success, 1 on any error (reported on ctx.err).
using CommandFn = int (*)(CommandContext& ctx);

struct CommandInfo {
  std::string_view group;
  // One line per sub-command, each optionally followed by three spaces and what it does; lines
  // that start with a space are notes shown under them.
  std::string_view usage;
  CommandFn run;
};

class CommandRegistration {
 public:
  CommandRegistration(std::string_view group, std::string_view usage, CommandFn run);
};

const std::vector<CommandInfo>& registeredCommands();

// Writes the usage of one group: "usage: <program> <group> <line>" for its first line, the
// further lines aligned under it, notes as they are.
void printGroupUsage(std::ostream& to, std::string_view program, const CommandInfo& command);

// Runs `<program> <group> [arguments]` with the registered commands:
// - no group: the list of commands on stderr, status 1;
// - "help" or "--help": the list on stdout, status 0; "help GROUP": that group's usage;
// - "--help" among a group's arguments: the group's usage on stdout, status 0;
// - "--version" (when `version` is given): "<program> <version>" on stdout, status 0;
// - an unknown group: a message and the list on stderr, status 1.
// `synopsis` heads the list of commands (default "usage: <program> <command> [arguments]").
int runCommandLine(std::string_view program, int argc, char** argv, std::string_view synopsis = {},
                   std::string_view version = {});

}  // namespace nimbrel::cli
