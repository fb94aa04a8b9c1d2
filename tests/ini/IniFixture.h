#pragma once
// A settings file in a fresh temporary directory, and an engine on it whose
// file steps all pass through a fault injector (idle unless a test arms it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "ini/ini.h"
#include "platform/file/FaultInjectingFile.h"
#include "tests/TempFolder.h"

// Each line followed by CR LF.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct Lookup {
  int status;
  std::string value;
  bool operator==(const Lookup&) const = default;
};

inline void PrintTo(const Lookup& l, std::ostream* os) {
  *os << "{" << l.status << ", \"" << l.value << "\"}";
}

class IniFixture : public ::testing::Test {
 protected:
  IniFixture() {
    dir_ = MakeTempFolder("ini-test");
    NewEngine();
  }
  ~IniFixture() override {
    engine_.reset();  // Windows removes no folder while a file in it is open
    std::filesystem::remove_all(dir_);
  }

  // A fresh engine (and injector) over the real file system.
  void NewEngine() {
    auto faults = std::make_unique<platform::FaultInjectingFile>(
        platform::NewSystemFile());
    faults_ = faults.get();
    engine_ = std::make_unique<TIniEngine>(std::move(faults));
  }

  std::string Path(const std::string& name = "Vantrel.ini") const { return (dir_ / name).string(); }

  void Put(const std::string& bytes, const std::string& name = "Vantrel.ini") const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  std::string Contents(const std::string& name = "Vantrel.ini") const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  int Open(const std::string& name = "Vantrel.ini") {
    uint8_t status = 77;
    engine_->IniOpen(Path(name), status);
    return status;
  }

  // The file holding bytes, opened.
  void OpenWith(const std::string& bytes) {
    Put(bytes);
    ASSERT_EQ(Open(), 0);
  }

  Lookup Get(const std::string& key) {
    Lookup result{77, "unset"};
    uint8_t status = 77;
    engine_->IniRead(key, result.value, status);
    result.status = status;
    return result;
  }

  int Set(const std::string& key, const std::string& value, uint8_t status = 77) {
    engine_->IniWrite(key, value, status);
    return status;
  }

  std::filesystem::path dir_;
  platform::FaultInjectingFile* faults_ = nullptr;
  std::unique_ptr<TIniEngine> engine_;
};
