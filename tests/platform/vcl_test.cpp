#include <QApplication>
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

using namespace vcl;

namespace {

// Records the removal notices it hears and when it is freed.
struct Listener : TComponent {
  Listener(TComponent* owner, std::vector<std::string>& log, std::string name)
      : TComponent(owner), log_(log) { SetName(name); }
  ~Listener() override { log_.push_back("free " + Name()); }
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove) log_.push_back(Name() + " heard " + c->Name());
  }
  std::vector<std::string>& log_;
};

}  // namespace

TEST(TComponent, FreeingOneTellsItsSiblings) {
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* a = new Listener(&owner, log, "a");
  new Listener(&owner, log, "b");
  EXPECT_EQ(owner.ComponentCount(), 2);
  delete a;
  EXPECT_EQ(log, (std::vector<std::string>{"free a", "b heard a"}));
  EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST(TComponent, OwnerFreesLastFirstWithoutNotices) {
  std::vector<std::string> log;
  {
    TComponent owner(nullptr);
    new Listener(&owner, log, "a");
    new Listener(&owner, log, "b");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"free b", "free a"}));
}

TEST(TForm, ComponentsGoBeforeTheWindow) {
  int argc = 0;
  QApplication app(argc, nullptr);
  struct Probe : TComponent {
    Probe(TForm* f, bool& ok) : TComponent(f), form(f), ok_(ok) {}
    ~Probe() override { ok_ = form->Handle() != nullptr; }
    TForm* form;
    bool& ok_;
  };
  bool windowAlive = false;
  {
    TForm form(nullptr);
    new Probe(&form, windowAlive);
  }
  EXPECT_TRUE(windowAlive);

  TPopupMenu menu(nullptr);
  int clicks = 0;
  menu.Add("&Start", [&](TComponent* s) { clicks += s == &menu; });
  menu.Add("E&xit", nullptr);
  menu.SetVisible(1, false);
  menu.Click(0);
  menu.Click(1);  // unset: nothing happens
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(menu.Count(), 2);
  EXPECT_FALSE(menu.Visible(1));
  EXPECT_EQ(menu.Caption(0), "&Start");
}
