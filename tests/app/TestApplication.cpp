#include "TestApplication.h"

#include <gtest/gtest.h>

namespace {

int gArgc = 1;
char gArg0[] = "vantrelix-test";
char* gArgv[] = {gArg0, nullptr};
TTestApplication* gApp = nullptr;

class TAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gApp = new TTestApplication(gArgc, gArgv);
    gApp->SetTitle("Vantrelix");
  }
  void TearDown() override {
    delete gApp;
    gApp = nullptr;
  }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

}  // namespace

TTestApplication& TestApp() { return *gApp; }
