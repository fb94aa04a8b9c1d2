#pragma once
// A server entry: host, ":", port, "*", description, as the saved server list
// holds them. Nothing in it is escaped, trimmed or validated.
#include <optional>
#include <string>

struct TServerEntry {
  // The text has a host part when it holds a ":" that is not its first character.
  bool HasHost = false;
  std::string Host;  // the text before the first ":"
  std::string Rest;  // the text after it
  // A rest of two or more characters splits at its first "*" (no "*": the
  // description is "Unknown"); a rest of one character is a port alone; an
  // empty rest gives neither.
  std::optional<std::string> Port;
  std::optional<std::string> Description;
};

TServerEntry ReadServerEntry(const std::string& Text);
