#pragma once
// A control panel whose settings file the test writes and reads, with the
// creation handler run as the application runs it and a way to start the
// next run of the program in the same directory.
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "PanelFixture.h"

// The file's lines, each followed by CR LF.
inline std::string Lines(std::initializer_list<std::string> Lines) {
  std::string text;
  for (const std::string& line : Lines) text += line + "\r\n";
  return text;
}

// What Exit leaves on a first run with nothing changed.
inline const std::string kFirstRunFile =
    Lines({"[Main]", "ServerName=Server Description", "ServiceBind=127.0.0.1", "Port=6657",
           "Server=Pick Another Server", "Systemstart=NO", "Autostart=NO", "[End]"});

class SettingsTest : public PanelTest {
 protected:
  static void WriteFile(const std::string& Text) {
    std::ofstream("Vantrel.ini", std::ios::binary) << Text;
  }
  static std::string ReadFile() {
    std::ifstream in("Vantrel.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The creation handler as the application runs it: a failure that leaves
  // it goes to the error box.
  static void Create() { DispatchEvent([] { Form1->FormCreate(Form1); }); }

  // A new run of the program in the same directory: a fresh engine and form.
  void NextRun() {
    delete Form1;
    TheIniEngine() = TIniEngine();
    FirstActivation = true;
    TimerAction = 0;
    TestApp().ResetTerminated();
    Form1 = new TForm1(&TestApp(), &Area, &Process);
    Create();
  }

  static std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (int i = 0; i < Form1->ComboBox1.ItemCount(); ++i) items.push_back(Form1->ComboBox1.Item(i));
    return items;
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : TestApp().Boxes) texts.push_back(box.Text);
    return texts;
  }
  // The panel's six keyed fields and the local port, as the user sees them.
  struct TFields {
    bool Autostart, Systemstart;
    std::string Server, Port, ServiceBind, ServerName, LocalPort;
    bool operator==(const TFields&) const = default;
    friend void PrintTo(const TFields& F, std::ostream* Out) {
      *Out << "{" << F.Autostart << ", " << F.Systemstart << ", \"" << F.Server << "\", \"" << F.Port
           << "\", \"" << F.ServiceBind << "\", \"" << F.ServerName << "\", \"" << F.LocalPort << "\"}";
    }
  };
  static TFields Fields() {
    return {Form1->CheckBox1.Checked(), Form1->CheckBox2.Checked(), Form1->ComboBox1.Text(),
            Form1->Edit3.Text(),        Form1->Edit2.Text(),        Form1->Edit1.Text(),
            Form1->Edit4.Text()};
  }
  const TFields Initial{false, false, "Pick Another Server", "6657", "127.0.0.1", "Server Description",
                        "6667"};
};
