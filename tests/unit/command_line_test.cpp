// The command line and the requests that travel to the running copy: what is taken, and that
// everything else is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/RunningCopyRequest.h"

namespace zk {
namespace {

using Action = CommandLine::Action;

// Each case gives the arguments without the program's own name (a lone "3" is refused, not skipped
// as a name), the action expected and the slot command expected. Only Run with one of toggle,
// start or stop carries a command; a plain run, help and every refusal carry none.
TEST(CommandLine, TakesOneCommandWithOneSlotOrHelpAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::optional<RunningCopyRequest> command;
  };
  // By these cases a slot is one ASCII digit from 1 to 9: "10", "03", "+3", " 3" and the
  // full-width digit are all refused. Options are matched with their case, take no "=" form, and a
  // command or --help must stand alone.
  const Case kCases[] = {
      {{}, Action::Run, std::nullopt},
      {{"--toggle", "3"}, Action::Run, RunningCopyRequest{RequestKind::Toggle, 3}},
      {{"--start", "1"}, Action::Run, RunningCopyRequest{RequestKind::Start, 1}},
      {{"--stop", "9"}, Action::Run, RunningCopyRequest{RequestKind::Stop, 9}},
      {{"--help"}, Action::Help, std::nullopt},
      // An unknown option, or one of another program.
      {{"--pause", "3"}, Action::Refuse, std::nullopt},
      {{"-platform", "offscreen"}, Action::Refuse, std::nullopt},
      {{"3"}, Action::Refuse, std::nullopt},
      {{"--toggle=3"}, Action::Refuse, std::nullopt},
      {{"--TOGGLE", "3"}, Action::Refuse, std::nullopt},
      // A slot outside 1 to 9, or not a number.
      {{"--toggle", "0"}, Action::Refuse, std::nullopt},
      {{"--toggle", "10"}, Action::Refuse, std::nullopt},
      {{"--toggle", "-1"}, Action::Refuse, std::nullopt},
      {{"--toggle", "03"}, Action::Refuse, std::nullopt},
      {{"--toggle", "+3"}, Action::Refuse, std::nullopt},
      {{"--toggle", " 3"}, Action::Refuse, std::nullopt},
      {{"--toggle", "x"}, Action::Refuse, std::nullopt},
      {{"--toggle", "３"}, Action::Refuse, std::nullopt},
      {{"--toggle", ""}, Action::Refuse, std::nullopt},
      // A missing number.
      {{"--stop"}, Action::Refuse, std::nullopt},
      {{"--toggle", "--start", "3"}, Action::Refuse, std::nullopt},
      // More than one command, or anything after one.
      {{"--start", "3", "--stop", "3"}, Action::Refuse, std::nullopt},
      {{"--toggle", "3", "--toggle", "3"}, Action::Refuse, std::nullopt},
      {{"--toggle", "3", "4"}, Action::Refuse, std::nullopt},
      {{"--help", "--toggle", "3"}, Action::Refuse, std::nullopt},
      {{"--toggle", "3", "--help"}, Action::Refuse, std::nullopt},
  };
  for (const Case& c : kCases) {
    std::string line;
    // Each argument goes in brackets for the trace, so that an empty argument or one with a space,
    // such as "" or " 3", stays visible in a failure message.
    for (const std::string& a : c.arguments) line += "[" + a + "]";
    SCOPED_TRACE(line);
    const CommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.slotCommand, c.command);
    // A complaint text comes with each refusal and only with a refusal: empty for Run and Help,
    // non-empty for Refuse.
    EXPECT_EQ(parsed.complaint.empty(), c.action != Action::Refuse);
  }
}

TEST(CommandLine, UsageNamesTheProgramAndEveryOption) {
  const std::string usage = UsageText("Kitchen.exe");
  // rfind with position 0 looks for the prefix only at the start, so a result of 0 means the usage
  // begins with the label, the program name as given, and a space.
  EXPECT_EQ(usage.rfind("使い方: Kitchen.exe ", 0), 0u);
  for (const char* option : {"--toggle N", "--start N", "--stop N", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(usage.back(), '\n');
}

// The round trip covers 28 requests: come-forward with slot 0, and each of the three slotted kinds
// with slots 1 to 9. Each encoding must fit in kMaxRequestBytes, and both decoding and building
// from the kind's number and the slot must give the same request back.
TEST(RunningCopyRequest, EveryRequestTravelsAndComesBackTheSame) {
  std::vector<RunningCopyRequest> all = {{RequestKind::ComeForward, 0}};
  for (const RequestKind kind : {RequestKind::Toggle, RequestKind::Start, RequestKind::Stop})
    for (int slot = 1; slot <= 9; ++slot) all.push_back({kind, slot});
  for (const RunningCopyRequest& request : all) {
    const std::string bytes = EncodeRequest(request);
    SCOPED_TRACE(bytes);
    EXPECT_LE(bytes.size(), kMaxRequestBytes);
    EXPECT_EQ(DecodeRequest(bytes), request);
    EXPECT_EQ(RequestFromNumbers(static_cast<int>(request.kind), request.slot), request);
  }
}

// Decoding takes only an exact request: no case folding, no extra, leading or trailing space or
// tab, no newline or NUL at the end, and no slot after come-forward.
TEST(RunningCopyRequest, AnythingButAnExactRequestIsRefused) {
  const std::string kRefused[] = {"",
                                  "toggle",
                                  "toggle ",
                                  "toggle 0",
                                  "toggle 10",
                                  "toggle  3",
                                  "toggle 3 ",
                                  " toggle 3",
                                  "toggle\t3",
                                  "Toggle 3",
                                  "toggle 3\n",
                                  std::string("toggle 3\0", 9),
                                  "come-forward ",
                                  "come-forward 1",
                                  "come forward",
                                  "quit",
                                  "toggle 3 toggle 4",
                                  std::string(200, 'x')};
  for (const std::string& bytes : kRefused) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(DecodeRequest(bytes), std::nullopt);
  }
  // The last two pairs hold values wider than 32 bits, which must be refused as they are; cut to
  // 32 bits, (1ll << 32) + 2 would read as plain 2.
  const long long kNumbers[][2] = {{0, 0},  {1, 1},         {2, 0},
                                   {2, 10}, {4, -1},        {5, 3},
                                   {-1, 3}, {2, 1ll << 33}, {(1ll << 32) + 2, 3}};
  for (const auto& numbers : kNumbers) {
    SCOPED_TRACE(std::to_string(numbers[0]) + " " + std::to_string(numbers[1]));
    EXPECT_EQ(RequestFromNumbers(numbers[0], numbers[1]), std::nullopt);
  }
}

}  // namespace
}  // namespace zk
