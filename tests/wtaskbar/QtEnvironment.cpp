// One QApplication for the whole test program: forms, icons and menus need it.
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { FApp = std::make_unique<QApplication>(FArgc, FArgv); }
  void TearDown() override { FApp.reset(); }

 private:
  int FArgc = 1;
  char FName[16] = "test";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};

// gtest owns the environment.
[[maybe_unused]] const ::testing::Environment* const Env =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
