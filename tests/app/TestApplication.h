#pragma once
// The application object the tests run in: error boxes are recorded instead
// of waiting for someone to press OK.
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Application.h"

class TTestApplication : public TApplication {
 public:
  using TApplication::TApplication;
  struct TBox {
    std::string Title, Text;
  };
  std::vector<TBox> Boxes;
  // Runs while a box is "open", as a real box's own event loop would.
  std::function<void()> WhileBoxOpen;
  void ResetTerminated() { FTerminated = false; }

 protected:
  void ShowErrorBox(const std::string& Title, const std::string& Text) override {
    Boxes.push_back({Title, Text});
    if (WhileBoxOpen) WhileBoxOpen();
  }
};

// The one instance, made before the first test and freed after the last.
TTestApplication& TestApp();
