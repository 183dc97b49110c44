#pragma once
// The Windows headers, for this folder only, without the macros that would rename the
// platform layer's own names (GlobalAddAtom, ReplaceFile, MessageBox, RGB).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: the others build on it.
#include <commctrl.h>
#include <mmsystem.h>

#undef GlobalAddAtom
#undef ReplaceFile
#undef MessageBox
#undef RGB
