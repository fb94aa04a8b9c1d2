#pragma once
// One Vantrelix per settings folder. What decides is an exclusive lock on the
// settings folder itself (flock on the open folder), so it lives with the
// file it protects: it needs no file of its own (a read-only folder locks
// too), a link to the folder or a new copy of Vantrel.ini put there by an
// editor is the same folder, and no runtime folder (missing, or taken by
// someone else) can lead past it. The first instance also listens on a local
// socket in a private runtime folder of the user's, named after the folder's
// real path; a second one finds the lock held, asks the first through that
// socket to bring its panel forward, and ends without touching anything.
#include <QPointer>
#include <QSocketNotifier>
#include <functional>
#include <string>
#include <vector>

class TSingleInstance {
 public:
  enum TRole {
    First,       // this process holds the folder's lock
    Second,      // another instance holds it and was asked to show its panel
    SecondMute,  // another instance holds it and did not answer in time
    Unlocked,    // the lock could not be had for another reason (Why)
  };

  // Folder is the settings folder. SocketDirs are the runtime folders the
  // first instance's socket may be in: it listens in the first one, a
  // second instance asks in each (the runtime folder can change between two
  // starts). A second instance waits at most TimeoutMs for the first one's
  // answer; if the first one ends meanwhile, this one becomes the first.
  TSingleInstance(const std::string& Folder, std::vector<std::string> SocketDirs, int TimeoutMs = 5000);
  // With the user's runtime folders (DefaultSocketDirs).
  explicit TSingleInstance(const std::string& Folder);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  TRole Role() const { return FRole; }
  // Unlocked: why the lock could not be had.
  const std::string& Why() const { return FWhy; }
  // The first instance: OnShow runs from the event loop each time another
  // instance asks. False when the socket could not be set up (no runtime
  // folder): the instance is alone all the same.
  bool Listen(std::function<void()> OnShow);

  // The key a folder's socket is named after (from its real path).
  static std::string Key(const std::string& Folder);
  // The private runtime folders of the user's, each created 0700 when
  // missing: $XDG_RUNTIME_DIR/vantrelix when XDG_RUNTIME_DIR is a private
  // folder of the user's, then vantrelix-UID in $TMPDIR (or /tmp). A folder
  // that is anything else (another user's) is left out.
  static std::vector<std::string> DefaultSocketDirs();
  // The first of them; empty when there is none.
  static std::string DefaultRuntimeDir();

 private:
  bool TryLock();
  bool AskFirst() const;
  void Accept();

  std::vector<std::string> FSocketPaths;
  std::string FListenPath, FWhy;
  int FLock = -1;
  int FServer = -1;
  TRole FRole = Unlocked;
  std::function<void()> FOnShow;
  QPointer<QSocketNotifier> FNotifier;
};
