#pragma once
// What a later start says when the copy that runs from its folder does not answer its request
// to come forward: the same words on every system.
namespace zk {

inline constexpr const char* kRunningCopyDoesNotAnswer =
    "同じフォルダーのプログラムがすでに起動していますが、応答がありません。";

}  // namespace zk
