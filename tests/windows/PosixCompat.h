// The few POSIX calls that the shared tests use and Windows' C runtime lacks, for the test
// programs of the Windows build (the build puts this file in front of each of their sources).
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

// Makes a folder from a template ending in XXXXXX, as POSIX mkdtemp does.
inline char* mkdtemp(char* pattern) {
  const size_t length = strlen(pattern) + 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char* candidate = static_cast<char*>(malloc(length));
    memcpy(candidate, pattern, length);
    const bool named = _mktemp_s(candidate, length) == 0;
    const bool made = named && _mkdir(candidate) == 0;
    if (made) memcpy(pattern, candidate, length);
    free(candidate);
    if (made) return pattern;
  }
  return nullptr;
}
#endif
