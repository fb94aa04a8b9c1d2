#pragma once
// One Vantrelix per settings folder. The first instance started in a folder
// holds a lock named after the folder and listens on a local socket beside
// it; a second one in the same folder finds the lock held, asks the first
// to bring its panel forward, and ends without touching anything. Folders
// are told apart by their real path, so a link to a folder is that folder.
// The lock and the socket live in a private runtime folder of the user's.
#include <QPointer>
#include <QSocketNotifier>
#include <functional>
#include <string>

class TSingleInstance {
 public:
  enum TRole {
    Alone,       // no lock could be had (no runtime folder): run as if first
    First,       // this process holds the folder's lock
    Second,      // another instance holds it and was asked to show its panel
    SecondMute,  // another instance holds it and did not answer in time
  };

  // Folder is the settings folder; RuntimeDir holds the locks (empty: the
  // user's runtime folder). A second instance waits at most TimeoutMs for
  // the first one's answer; if the first one ends meanwhile, this one
  // becomes the first.
  explicit TSingleInstance(const std::string& Folder, std::string RuntimeDir = {},
                           int TimeoutMs = 5000);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  TRole Role() const { return FRole; }
  // The first instance: OnShow runs from the event loop each time another
  // instance asks. False when the socket could not be set up.
  bool Listen(std::function<void()> OnShow);

  // The key a folder's lock and socket are named after (from its real path).
  static std::string Key(const std::string& Folder);
  // $XDG_RUNTIME_DIR/vantrelix when XDG_RUNTIME_DIR is a private folder of
  // the user's, else /tmp/vantrelix-UID; created 0700. Empty when neither
  // can be had safely.
  static std::string DefaultRuntimeDir();

 private:
  bool TryLock();
  bool AskFirst();
  void Accept();

  std::string FLockPath, FSocketPath;
  int FLock = -1;
  int FServer = -1;
  TRole FRole = Alone;
  std::function<void()> FOnShow;
  QPointer<QSocketNotifier> FNotifier;
};
