#pragma once
// The program's command line, the same on every system: nothing (a start of the board),
// --toggle N, --start N or --stop N (a slot command for the running copy), or --help.
#include <optional>
#include <string>
#include <vector>

#include "app/RunningCopyRequest.h"

namespace zk {

struct CommandLine {
  enum class Action { Run, Help, Refuse };
  Action action = Action::Run;
  // Run: the slot command asked for, if any.
  std::optional<RunningCopyRequest> slotCommand;
  // Refuse: what was wrong, one line.
  std::string complaint;
};

// Reads the arguments after the program's name. Exactly one command with one slot number from
// 1 to 9 written as one digit, or --help alone; anything else is refused.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// How to use the command line, for the program called `programName`; ends with a line break.
std::string UsageText(const std::string& programName);

// What the program ends with.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNotTaken = 1;  // a running copy did not take the slot command
inline constexpr int kExitUsage = 2;

}  // namespace zk
