#pragma once
// The Win32 body of ReplaceFile and its seam: the system call that swaps the new file in for
// the old one, which a test replaces to make it fail as the system can.
#include "platform/win32/Win32Api.h"

namespace zk::win32 {

using ReplaceFileCall = BOOL(WINAPI*)(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup,
                                      DWORD flags, LPVOID exclude, LPVOID reserved);
// ::ReplaceFileW; only tests put another call here.
extern ReplaceFileCall replaceFileCall;

}  // namespace zk::win32
