/*
 * Keeps the table of command groups, picks the one named by the first argument and writes usage
 * text and error messages. CommandRegistration objects fill the table during static
 * initialisation, and runCommandLine() reads it once main is running. It answers version and help
 * requests itself; otherwise it hands the group a CommandContext holding the streams and the names
 * that fail() and usageError() put into messages.
 */
#include "command_registry.h"

#include <algorithm>
#include <iostream>

namespace nimbrel::cli {

namespace {

// A function-local static is built on first use, so registrations in different source files work
// in whatever order their initialisers run.
std::vector<CommandInfo>& registry() {
  static std::vector<CommandInfo> commands;
  return commands;
}

// Calls `line` for each line of a usage text, with whether it is a note.
template <class Fn>
void forEachUsageLine(std::string_view usage, Fn&& line) {
  // A usage text that ends in a line feed leaves an empty view, which ends the loop without an
  // extra blank line.
  while (!usage.empty()) {
    const auto nl = usage.find('\n');
    const std::string_view text = usage.substr(0, nl);
    line(text, text.starts_with(' '));
    if (nl == std::string_view::npos) break;
    usage.remove_prefix(nl + 1);
  }
}

void printCommandList(std::ostream& out, std::string_view program, std::string_view synopsis) {
  // This is a copy, so sorting it leaves the registry alone. Sorting makes the list independent of
  // the order in which source files registered.
  auto commands = registeredCommands();
  std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.group < b.group; });
  if (synopsis.empty()) {
    out << "usage: " << program << " <command> [arguments]\n";
  } else {
    out << synopsis;
  }
  out << "\ncommands:\n";
  for (const auto& c : commands) {
    forEachUsageLine(c.usage, [&](std::string_view text, bool note) {
      if (note) {
        out << "  " << text << '\n';
      } else {
        out << "  " << program << ' ' << c.group << ' ' << text << '\n';
      }
    });
  }
}

// The pointer refers to an element of the registry and stays valid only while no further command
// is registered.
const CommandInfo* findCommand(std::string_view group) {
  for (const auto& c : registeredCommands()) {
    if (c.group == group) return &c;
  }
  return nullptr;
}

}  // namespace

CommandRegistration::CommandRegistration(std::string_view group, std::string_view usage, CommandFn run) {
  registry().push_back({group, usage, run});
}

const std::vector<CommandInfo>& registeredCommands() {
  return registry();
}

std::ostream& CommandContext::report() const {
  err << program << ' ' << group;
  if (!subcommand.empty()) err << ' ' << subcommand;
  return err << ": ";
}

int CommandContext::fail(std::string_view message) const {
  report() << message << '\n';
  return 1;
}

int CommandContext::usageError(std::string_view message) const {
  if (!message.empty()) fail(message);
  // The run function is null because printGroupUsage() reads just the group and the usage.
  printGroupUsage(err, program, {group, usage, nullptr});
  return 1;
}

void printGroupUsage(std::ostream& to, std::string_view program, const CommandInfo& command) {
  bool first = true;
  forEachUsageLine(command.usage, [&](std::string_view text, bool note) {
    if (note) {
      to << text << '\n';
      return;
    }
    // The seven spaces match the width of "usage: ". Notes leave `first` unchanged, so the prefix
    // goes to the first command line even when a note precedes it.
    to << (first ? "usage: " : "       ") << program << ' ' << command.group << ' ' << text << '\n';
    first = false;
  });
}

int runCommandLine(std::string_view program, int argc, char** argv, std::string_view synopsis,
                   std::string_view version) {
  // Has to come before the first input or output on the standard streams to take effect reliably.
  std::ios::sync_with_stdio(false);
  // With argc 0 both iterators equal argv, giving an empty list instead of a range that starts
  // past its end.
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  if (words.empty()) {
    printCommandList(std::cerr, program, synopsis);
    return 1;
  }
  const std::string& group = words.front();
  // Without a version text, "--version" falls through and is reported as an unknown command.
  if (group == "--version" && !version.empty()) {
    std::cout << program << ' ' << version << '\n';
    return 0;
  }
  if (group == "help" || group == "--help") {
    // An unknown group after "help", or more than one word, falls back to the full list, still
    // with status 0.
    if (words.size() == 2) {
      if (const CommandInfo* command = findCommand(words[1])) {
        printGroupUsage(std::cout, program, *command);
        return 0;
      }
    }
    printCommandList(std::cout, program, synopsis);
    return 0;
  }
  const CommandInfo* command = findCommand(group);
  if (!command) {
    std::cerr << program << ": unknown command \"" << group << "\"\n";
    printCommandList(std::cerr, program, synopsis);
    return 1;
  }
  const std::vector<std::string> args(words.begin() + 1, words.end());
  // Matches "--help" anywhere among the arguments, even where it would be an option's value, so a
  // group's run function never sees that word.
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    printGroupUsage(std::cout, program, *command);
    return 0;
  }
  CommandContext ctx{args, std::cin, std::cout, std::cerr, program, command->group, command->usage, {}};
  const int status = command->run(ctx);
  std::cout.flush();
  return status;
}

}  // namespace nimbrel::cli
