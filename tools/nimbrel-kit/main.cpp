// nimbrel-kit: the kit's operations for scripts and for people building other apps on the kit.
// Output is compact JSON on stdout; errors go to stderr with exit status 1.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "command_registry.h"

namespace nimbrel::cli {

namespace {
std::vector<CommandInfo>& registry() {
  static std::vector<CommandInfo> commands;
  return commands;
}
}  // namespace

CommandRegistration::CommandRegistration(std::string_view group, std::string_view usage, CommandFn run) {
  registry().push_back({group, usage, run});
}

const std::vector<CommandInfo>& registeredCommands() { return registry(); }

}  // namespace nimbrel::cli

namespace {

void printUsage(std::ostream& out) {
  auto commands = nimbrel::cli::registeredCommands();
  std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.group < b.group; });
  out << "usage: nimbrel-kit <command> [arguments]\n\ncommands:\n";
  for (const auto& c : commands) {
    std::string_view usage = c.usage;
    while (!usage.empty()) {
      const auto nl = usage.find('\n');
      out << "  nimbrel-kit " << c.group << ' ' << usage.substr(0, nl) << '\n';
      if (nl == std::string_view::npos) break;
      usage.remove_prefix(nl + 1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help") {
    printUsage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 1 : 0;
  }
  const std::string group = argv[1];
  for (const auto& c : nimbrel::cli::registeredCommands()) {
    if (c.group == group) {
      nimbrel::cli::CommandContext ctx{std::vector<std::string>(argv + 2, argv + argc), std::cin, std::cout,
                                       std::cerr};
      const int status = c.run(ctx);
      std::cout.flush();
      return status;
    }
  }
  std::cerr << "nimbrel-kit: unknown command \"" << group << "\"\n";
  printUsage(std::cerr);
  return 1;
}
