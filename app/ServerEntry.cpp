#include "app/ServerEntry.h"

TServerEntry ReadServerEntry(const std::string& Text) {
  TServerEntry entry;
  const auto colon = Text.find(':');
  if (colon == std::string::npos || colon == 0) return entry;
  entry.HasHost = true;
  entry.Host = Text.substr(0, colon);
  entry.Rest = Text.substr(colon + 1);
  if (entry.Rest.size() == 1) {
    entry.Port = entry.Rest;  // even a lone "*" is the port
  } else if (entry.Rest.size() >= 2) {
    const auto star = entry.Rest.find('*');
    if (star == std::string::npos) {
      entry.Port = entry.Rest;
      entry.Description = "Unknown";
    } else {
      entry.Port = entry.Rest.substr(0, star);
      entry.Description = entry.Rest.substr(star + 1);
    }
  }
  return entry;
}
