#pragma once
// What a later start asks of the copy that already runs for the same settings file: to come
// forward, or to start, stop or toggle one slot. The same small request on every system; the
// running copy checks it before anything happens, and nothing else it might receive changes
// any state.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

class TForm1;

// Numbered as they travel where a request is two numbers (Windows' messages); 0 is none.
enum class RequestKind { ComeForward = 1, Toggle = 2, Start = 3, Stop = 4 };

struct RunningCopyRequest {
  RequestKind kind = RequestKind::ComeForward;
  int slot = 0;  // 1 to 9 for a slot command; 0 to come forward
  bool operator==(const RunningCopyRequest&) const = default;
};

// A request as it travels where it is bytes (Linux's socket): "come-forward", "toggle 3",
// "start 3", "stop 3". Never longer than kMaxRequestBytes.
inline constexpr std::size_t kMaxRequestBytes = 16;
std::string EncodeRequest(const RunningCopyRequest& request);
// The request those bytes spell exactly, or none: any other byte, blank or number is refused.
std::optional<RunningCopyRequest> DecodeRequest(std::string_view bytes);
// The request of the two numbers, or none when they make no request.
std::optional<RunningCopyRequest> RequestFromNumbers(long long kind, long long slot);

// The running copy's answers, as bytes: the request was checked and handed to the board, or
// refused.
inline constexpr std::string_view kRequestTaken = "taken";
inline constexpr std::string_view kRequestRefused = "refused";

// Carries out a slot command on the board, as its hot key (toggle), a left click (start) or a
// right click (stop) would, through the program's error report.
void CarryOutSlotCommand(TForm1& form, const RunningCopyRequest& request);

}  // namespace zk
