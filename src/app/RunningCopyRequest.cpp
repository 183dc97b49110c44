/*
 * Turns requests into the bytes and numbers they travel as, and back again, with kVerbs as the one
 * table of words for both directions. It also carries a checked slot command out on the board.
 * Decoding accepts only what encoding produces. RequestFromNumbers is the shared check of kind and
 * slot range.
 */
#include "app/RunningCopyRequest.h"

#include <array>

#include "core/TimerSlots.h"
#include "platform/Application.h"
#include "ui/Unit1.h"

namespace zk {
namespace {

struct Verb {
  RequestKind kind;
  std::string_view text;
};
constexpr std::array<Verb, 4> kVerbs = {{{RequestKind::ComeForward, "come-forward"},
                                         {RequestKind::Toggle, "toggle"},
                                         {RequestKind::Start, "start"},
                                         {RequestKind::Stop, "stop"}}};

}  // namespace

std::string EncodeRequest(const RunningCopyRequest& request) {
  for (const Verb& verb : kVerbs) {
    if (verb.kind != request.kind) continue;
    // Come-forward travels as its word alone, with no slot.
    if (request.kind == RequestKind::ComeForward) return std::string(verb.text);
    return std::string(verb.text) + " " + std::to_string(request.slot);
  }
  // Only a kind outside kVerbs reaches here.
  return {};
}

std::optional<RunningCopyRequest> DecodeRequest(std::string_view bytes) {
  // Input over the limit is refused before any search.
  if (bytes.size() > kMaxRequestBytes) return std::nullopt;
  const size_t blank = bytes.find(' ');
  // With no blank, npos makes the whole input the word: "stop" alone is found as a verb, then
  // refused below for its missing number.
  const std::string_view word = bytes.substr(0, blank);
  for (const Verb& verb : kVerbs) {
    if (verb.text != word) continue;
    if (verb.kind == RequestKind::ComeForward)
      return blank == std::string_view::npos ? std::optional(RunningCopyRequest{verb.kind, 0})
                                             : std::nullopt;
    // One blank and one digit from 1 to 9, nothing more.
    if (blank == std::string_view::npos || bytes.size() != blank + 2) return std::nullopt;
    // For "toggle 3" the blank is at 6 and the size is 8, which is 6 + 2, so '3' - '0' gives slot
    // 3. A non-digit such as 'x' gives a number outside 1 to 9, which RequestFromNumbers refuses.
    return RequestFromNumbers(static_cast<int>(verb.kind), bytes[blank + 1] - '0');
  }
  return std::nullopt;
}

std::optional<RunningCopyRequest> RequestFromNumbers(long long kind, long long slot) {
  // Come-forward needs slot 0; any other number with it makes no request.
  if (kind == static_cast<int>(RequestKind::ComeForward))
    return slot == 0 ? std::optional(RunningCopyRequest{RequestKind::ComeForward, 0})
                     : std::nullopt;
  // Toggle to Stop need a slot from 1 to kSlotCount; a kind of 0, or 5 and above, makes no
  // request.
  if (kind < static_cast<int>(RequestKind::Toggle) || kind > static_cast<int>(RequestKind::Stop) ||
      slot < 1 || slot > kSlotCount)
    return std::nullopt;
  return RunningCopyRequest{static_cast<RequestKind>(kind), static_cast<int>(slot)};
}

void CarryOutSlotCommand(TForm1& form, const RunningCopyRequest& request) {
  const int n = request.slot;
  // Checked again here, so that a request made without RequestFromNumbers cannot reach a slot
  // outside the board.
  if (n < 1 || n > kSlotCount) return;
  // Each command goes through Application().Dispatch, which the header names as the way through
  // the program's error report.
  Application().Dispatch([&] {
    switch (request.kind) {
      case RequestKind::Toggle:
        form.ToggleSlot(n);
        break;
      case RequestKind::Start:
        form.TryStartTimer(n);
        break;
      case RequestKind::Stop:
        form.StopTimer(n);
        break;
      // Come-forward has slot 0, so it has already been turned away above.
      case RequestKind::ComeForward:
        break;
    }
  });
}

}  // namespace zk
