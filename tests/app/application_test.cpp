// The top-level error handler and the exit signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <stdexcept>

#include "TestApplication.h"
#include "app/ExitSignals.h"
#include "platform/vcl/Forms.h"

TEST(ErrorBoxText, FullStopUnlessEmptyOrEndingAtOrBelowIt) {
  const struct {
    const char* Message;
    const char* Shown;
  } cases[] = {
      {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
      {"Done.", "Done."},
      {"", ""},
      {"Why?", "Why?."},          // "?" is above "."
      {"Careful!", "Careful!"},   // "!" is below "."
      {"(x)", "(x)"},             // ")" is below "."
      {"a-", "a-"},               // "-" is below "."
      {"a/", "a/."},              // "/" is just above "."
      {"k\xF6z\xFCl", "k\xF6z\xFCl."},  // a high byte counts as above
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.Message), c.Shown) << c.Message;
}

TEST(ErrorHandler, FailureLeavingAnEventIsShownAndTheLoopGoesOn) {
  TestApp().Boxes.clear();
  bool after = false, next = false;
  DispatchEvent([&] {
    throw std::runtime_error("broken");
    after = true;
  });
  EXPECT_FALSE(after);  // the rest of the handler is not done
  ASSERT_EQ(TestApp().Boxes.size(), 1u);
  EXPECT_EQ(TestApp().Boxes[0].Title, "Vantrelix");
  EXPECT_EQ(TestApp().Boxes[0].Text, "broken.");

  // A failure in a Qt event (here a timer) is caught by the same handler.
  QTimer::singleShot(0, [] { throw std::logic_error(""); });
  QTimer::singleShot(0, [&] { next = true; });
  QElapsedTimer clock;
  clock.start();
  while ((!next || TestApp().Boxes.size() < 2) && clock.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_TRUE(next);
  ASSERT_EQ(TestApp().Boxes.size(), 2u);
  EXPECT_EQ(TestApp().Boxes[1].Text, "");
}

// A failure while its box is open (here from inside the box's event loop)
// adds no box of its own; once the box is closed the next failure shows.
TEST(ErrorHandler, AFailureWhileABoxIsOpenIsDropped) {
  TestApp().Boxes.clear();
  int opened = 0;
  TestApp().WhileBoxOpen = [&] {
    if (opened++ == 0) DispatchEvent([] { throw std::runtime_error("second"); });
  };
  DispatchEvent([] { throw std::runtime_error("first"); });
  TestApp().WhileBoxOpen = nullptr;
  ASSERT_EQ(TestApp().Boxes.size(), 1u);
  EXPECT_EQ(TestApp().Boxes[0].Text, "first.");
  EXPECT_FALSE(TestApp().ErrorBoxBusy());
  DispatchEvent([] { throw std::runtime_error("third"); });
  ASSERT_EQ(TestApp().Boxes.size(), 2u);
  EXPECT_EQ(TestApp().Boxes[1].Text, "third.");
}

TEST(ExitSignals, EachSignalRunsTheHandlerInTheEventLoop) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int calls = 0;
    TExitSignals watch([&] { ++calls; });
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(calls, 0);  // not inside the signal handler
    QElapsedTimer clock;
    clock.start();
    while (calls == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, 1) << signal;
  }
  // The default handling is back afterwards.
  struct sigaction now = {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

namespace {

struct TFailingForm : vcl::TForm {
  using vcl::TForm::TForm;
  bool After = false;
  void FormCreate(vcl::TComponent*) {
    throw std::runtime_error("'abc' is not a valid integer value");
    After = true;
  }
};

}  // namespace

TEST(ErrorHandler, FailureLeavingFormCreateIsShownAndCreationGoesOn) {
  TestApp().Boxes.clear();
  TFailingForm* form = nullptr;
  TestApp().CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->After);
  EXPECT_EQ(form->Owner(), &TestApp());
  ASSERT_EQ(TestApp().Boxes.size(), 1u);
  EXPECT_EQ(TestApp().Boxes[0].Text, "'abc' is not a valid integer value.");
  delete form;
}
