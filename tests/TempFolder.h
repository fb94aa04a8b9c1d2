#pragma once
// A new, empty folder of its own under the system's temporary folder (or
// under base), on Linux and on Windows alike.
#include <filesystem>
#include <random>
#include <string>

inline std::filesystem::path MakeTempFolder(
    const std::string& prefix,
    const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
  static std::mt19937_64 random{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (;;) {
    std::string name = prefix + "-";
    for (int i = 0; i < 10; ++i) name += kDigits[random() % 36];
    // create_directory answers false for a folder that is there already: try another name.
    if (std::filesystem::create_directory(base / name)) return base / name;
  }
}
