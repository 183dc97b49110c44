/*
 * Parses the arguments after the program's name into a CommandLine: --help alone, or at most one
 * option from kOptions followed by a one-digit slot number. The first fault found ends the parse
 * with a one-line complaint in Japanese. UsageText gives the matching help.
 */
#include "app/CommandLine.h"

#include <array>
#include <string_view>

namespace zk {
namespace {

struct Option {
  std::string_view name;
  RequestKind kind;
};
constexpr std::array<Option, 3> kOptions = {{{"--toggle", RequestKind::Toggle},
                                             {"--start", RequestKind::Start},
                                             {"--stop", RequestKind::Stop}}};

CommandLine Refused(std::string complaint) {
  CommandLine refused;
  refused.action = CommandLine::Action::Refuse;
  refused.complaint = std::move(complaint);
  return refused;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // --help counts only as the sole argument; beside anything else it is an unknown argument and is
  // refused.
  if (arguments.size() == 1 && arguments[0] == "--help") {
    line.action = CommandLine::Action::Help;
    return line;
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (argument == o.name) option = &o;
    if (!option) return Refused("不明な引数です: " + argument);
    // A second option is refused even when it names the same slot: "--start 3 --stop 3" fails
    // here.
    if (line.slotCommand) return Refused("操作は1つだけ指定してください。");
    if (i + 1 == arguments.size()) return Refused(argument + " のあとにタイマー番号がありません。");
    // ++i uses up the number, so the loop goes on with the argument after it.
    const std::string& number = arguments[++i];
    // One digit from 1 to 9 only: "10", "03" and "0" are all refused.
    if (number.size() != 1 || number[0] < '1' || number[0] > '9')
      return Refused("タイマー番号は1から9で指定してください: " + number);
    line.slotCommand = RunningCopyRequest{option->kind, number[0] - '0'};
  }
  // With no arguments the line is a plain Run with no slot command.
  return line;
}

std::string UsageText(const std::string& programName) {
  return "使い方: " + programName +
         " [--toggle N | --start N | --stop N]\n"
         "  --toggle N  タイマーNが停止中なら開始し、実行中なら停止します。\n"
         "  --start N   タイマーNを開始します(実行中なら最初から)。\n"
         "  --stop N    タイマーNを停止します。\n"
         "  --help      この説明を表示します。\n"
         "Nは1から9のタイマー番号です。操作は同じ設定ファイルで起動中の" +
         programName +
         "に伝わります。\n"
         "起動していなければ、--start と --toggle は起動してから操作し、--stop は何もしません。\n";
}

}  // namespace zk
