#pragma once
#include <cstdio>

namespace tarex {

// The program's command-line switch that switches the maker's service account on: it asks for the
// new password twice on the terminal, without echo, and keeps only its hash in the owner-only
// settings file. Until it has run, the service account is refused like any wrong login.
inline constexpr const char* kServicePasswordSwitch = "--set-service-password";

// Runs the switch: prompts on `out`, reads the two entries from `in` (echo switched off while it is
// a terminal), reports on `out` or `err`. Returns the program's exit code: 0 once the hash is stored,
// 1 when nothing was stored (the entries differ, are not eight letters, or the file cannot be written).
int runServicePasswordSwitch(std::FILE* in, std::FILE* out, std::FILE* err);

} // namespace tarex
