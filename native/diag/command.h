#pragma once
// Runs a program with an argument vector (never through a shell) and collects its output.

#include <string>
#include <variant>
#include <vector>

namespace mirelle {

struct CommandOutput {
  int status = 0;  // exit code, or -1 when ended by a signal
  std::string out;
  std::string err;
};

struct SpawnError {
  std::string message;
};

// argv[0] is looked up on PATH.
std::variant<CommandOutput, SpawnError> run_command(const std::vector<std::string>& argv);

// Bytes decoded as UTF-8 with invalid sequences replaced by U+FFFD, then trimmed of white space.
std::string decode_trimmed(const std::string& bytes);

}  // namespace mirelle
