#pragma once
// Registry of the top-level windows of every program of the device session,
// and delivery of messages posted to a window of another program.
//
// The ui layer owns windows; this registry only records what the ui layer
// reports about its top-level windows (class, title, visible and minimised
// state) so that any program can enumerate them, find one by class and title,
// learn its owning process and post it a message.
//
// Handles: AllocateHandle() hands out window handles that are unique across
// all processes of the session (blocks are reserved from a session-wide
// counter), so a handle passed to another program names the same window
// there. 0 is never a valid handle. The ui layer may use it for child windows
// as well.
//
// Posting: Post() looks the window up; a window of this registry is handed to
// the message sink directly, a window of another process is sent as one
// datagram to that process's mailbox (a Unix datagram socket in the session
// directory), whose receiver thread hands it to that process's sink. The sink
// is the ui layer's thread-safe "put into my queue" function; install it with
// SetMessageSink() before registering windows (messages that arrive earlier
// are kept, up to a limit, and handed over when the sink is installed). Post
// never blocks: a full mailbox or a gone owner makes it return false. Only
// posting crosses processes; there is no cross-process send-and-wait.
//
// Liveness: each participant holds a lock file for its lifetime; windows of a
// participant whose lock is no longer held (it ended or crashed) are ignored
// by every query and pruned by the next change, and once its process is
// gone its lock and mailbox files are removed. Another program may remove
// or replace a live participant's lock file (a cleaner of old files): the
// participant puts its file back at once, and meanwhile the others tell
// that it lives by the pidfd each watches it through, or else by its
// mailbox (bound for as long as it lives), so a running program is not
// taken for ended.
//
// Activation: RequestActivation() asks the owner of a window to bring it to
// the front (or to minimise it); the owner's activation sink, installed by its
// ui layer, does that. A program uses it to show another program's window,
// for example the running copy found at a second start.
//
// Keys: RequestKey() hands a hardware key event (down or up) to the owner of
// a window in the same way; the owner's key sink, installed by its ui layer,
// delivers it to the focused control of that window's thread.
//
// Front: the participant that owns the first visible window of the list is
// in front of the session: its windows take the hardware keys, and its
// desktop window is the one shown. FrontWindow() is the one answer to which
// window that is. A change that hands the front to another participant
// tells the one that had it and the one that has it now through their front
// sinks (a participant's own change reaches its sink directly, after the
// change), so that a desktop window can follow: shown and raised in front,
// hidden or iconified behind. A participant that ends in front, in any way
// (a crash, a kill), hands the front on too: every participant watches the
// others listed (a pidfd each) and the first to see one end drops its
// windows and tells whom the front reaches. When the participant in front
// ends or leaves, and the change that finds it gone does not move the front
// by itself (a window of its own shown or raised), the program behind it is
// also asked (through its activation sink) to bring forward its window that
// was minimised (not one merely hidden), so that it comes back rather than
// leaving the desktop empty.
//
// Between windows: a program goes from one of its windows to the next within
// one action (a dialog ends, the next one shows). Where the participant keeps
// its front between windows (KeepFrontBetweenWindows), its last shown window
// hidden or withdrawn stays listed as shown until another of its windows is
// shown or it settles (Settle(): its user-interface thread waits for input
// again), so the front does not pass to another program and back in between.
// A window kept after it was withdrawn only holds the front: no query finds
// it and nothing is posted to it; a key sent to it reaches its program's key
// sink with handle 0 (for whatever window of it takes keys next).
//
// Enumeration order: most recently raised first; Add() puts a new window in
// front, Raise() moves a window to the front (the ui layer calls it when it
// activates a top-level window). Raising a window that no other
// participant's window precedes changes and writes nothing: the order among
// one participant's own windows in front is its ui layer's business.
//
// Changes take the session's list lock for a bounded time (FileLock's
// default wait): while another program keeps it (stopped, hung), a change
// fails and the caller goes on. Such waits do not add up: once one ran out,
// later changes try once without waiting until the lock is had again, since
// what they would have changed is not lost (Repair): a window added or
// raised meanwhile keeps its claim to the front until a change lists it so.
//
// Repair: each participant keeps what it has told about its windows. When
// its windows are missing from the list or stand wrong in it (another
// program wrote over or removed the list, a change failed while the lock was
// held or the list could not be written), or the list cannot be read, the
// participant lists them again: at its next change, or from its receiver
// thread, which watches the list and retries a failed change every half
// second until it is made (a look now and then, never a busy loop). A list
// larger than 1 MiB or of more than 1024 records is damaged and not read (a
// real one holds a few windows of a few programs, some kilobytes).
//
// All methods are thread-safe. One process normally uses Instance(); tests may
// create further registries on a directory of their own, each acting as a
// separate participant.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Event.h"
#include "platform/base/Strings.h"
#include "platform/device/FileLock.h"

namespace platform {

using WindowHandle = std::uint32_t;

struct WindowEntry {
  WindowHandle handle = 0;
  WString className;
  WString title;
  bool visible = false;
  bool minimised = false;  // hidden by a minimise (not merely hidden): the one asked forward
  // Filled by the registry:
  bool withdrawn = false;  // gone, listed as shown only to keep its program in front
  pid_t pid = 0;           // owning process
  std::string modulePath;  // executable of the owning process (host path)
};

struct PostedMessage {
  WindowHandle window = 0;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

class WindowRegistry {
 public:
  using Sink = std::function<void(const PostedMessage&)>;
  using ActivationSink = std::function<void(WindowHandle, bool minimise)>;
  using KeySink = std::function<void(WindowHandle, uint32_t key, bool up)>;
  using FrontSink = std::function<void()>;

  // The process's registry on the session directory (created on first use).
  static WindowRegistry& Instance();

  // A registry on `sessionDir` (which must exist, mode 0700).
  explicit WindowRegistry(std::string sessionDir);
  ~WindowRegistry();  // stops the receiver, withdraws this participant's windows
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;

  // False when the session could not be joined (reason in Error()).
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }

  WindowHandle AllocateHandle();

  // Records a top-level window of this process (handle from AllocateHandle);
  // pid and module path are filled in. Replaces an entry of the same handle.
  // These five change this participant's own windows only.
  bool Add(const WindowEntry& entry);
  bool SetTitle(WindowHandle handle, WStringView title);
  bool SetState(WindowHandle handle, bool visible, bool minimised);
  bool Raise(WindowHandle handle);
  bool Remove(WindowHandle handle);

  // Windows of live participants, in enumeration order (none that was
  // withdrawn, even while it keeps its program in front).
  std::vector<WindowEntry> List();
  std::optional<WindowEntry> Find(WindowHandle handle);
  // First window whose class and title equal the given ones exactly.
  std::optional<WindowEntry> FindByClassTitle(WStringView className, WStringView title);

  // Posts a message to any registered window. False when the window is not
  // registered, its owner is gone or its mailbox is full.
  bool Post(WindowHandle handle, uint32_t message, uint64_t wParam, int64_t lParam);

  // Installs (or with an empty function removes) the sink. When this returns,
  // no call of the previous sink is running. The sink must not call
  // SetMessageSink itself.
  void SetMessageSink(Sink sink);

  // Asks the owner of any registered window to activate (bring to the front)
  // or minimise it. False when the window is unknown or its owner is gone.
  bool RequestActivation(WindowHandle handle, bool minimise);
  // Receives activation requests for this participant's windows (requests
  // arriving while none is installed are dropped). Same rules as the sink.
  void SetActivationSink(ActivationSink sink);

  // Hands a key event to the owner of any registered window, or of the
  // window in front (FrontWindow) while it is kept there after it was
  // withdrawn. False when the window is unknown or its owner is gone.
  bool RequestKey(WindowHandle handle, uint32_t key, bool up);
  // Receives key events for this participant's windows (dropped while none
  // is installed); handle 0 for a window withdrawn meanwhile. Same rules as
  // the sink.
  void SetKeySink(KeySink sink);

  // The window in front of the session: the first visible window of a live
  // participant; none when no participant shows one.
  std::optional<WindowEntry> FrontWindow();
  // Whether this participant owns the window in front.
  bool OwnsFront();
  // Called, on the receiver thread or after this participant's own change,
  // when the front may have moved to or away from this participant; it asks
  // OwnsFront() for the answer. Same rules as the sink.
  void SetFrontSink(FrontSink sink);

  // From now on (or, with false, no longer), this participant's last shown
  // window hidden or withdrawn stays listed as shown until another of its
  // windows is shown or Settle() is called. Off by default: a participant
  // without a user-interface thread that settles lists every change at once.
  void KeepFrontBetweenWindows(bool keep);
  // Lists what was kept back by KeepFrontBetweenWindows (the front may move
  // now). Cheap when nothing was.
  void Settle();
  // Withdraws every window of this participant for good, at once: a program
  // that was told to end leaves the session before it has closed its windows.
  // Windows it adds or changes afterwards are not listed.
  void Leave();

 private:
  struct Owner {
    pid_t pid;
    uint64_t token;
    bool operator==(const Owner&) const = default;
  };
  struct Record;
  // What this participant holds about its windows, taken at once for a change.
  struct Own {
    std::map<WindowHandle, WindowEntry> windows;  // as the list is to say them
    // Windows added or raised whose place in front is not yet written, oldest
    // first, each with its number in toFront_.
    std::vector<std::pair<uint64_t, WindowHandle>> toFront;
  };
  // What a change did.
  struct ChangeResult {
    bool made = false;    // the list says what this participant holds (written, or nothing to write)
    bool edited = false;  // the edit changed something, and the list was written
  };
  // Another participant as this one's receiver watches it.
  struct Watch {
    Owner owner;
    int pidfd;
    bool ended;  // its pidfd polled readable
  };

  bool Join();
  // Takes a fresh liveness lock under a temporary name and renames it into
  // place, so nobody sees the file before it is locked (and takes it for an
  // ended participant's).
  bool PublishLockFile(std::string* error);
  // Puts this participant's liveness lock file back where another program
  // removed or replaced it. False when it could not be.
  bool KeepLockFile();
  std::string OwnerName(pid_t pid, uint64_t token) const;
  bool OwnerAlive(const Owner& owner) const;
  // Whether the participant's process is gone for sure (its files may go).
  bool OwnerGone(const Owner& owner) const;
  // Removes the records of ended participants (each is asked once) and
  // returns those participants.
  std::vector<Owner> DropDeadOwners(std::vector<Record>& records) const;
  bool ReadRecords(std::vector<Record>& out) const;
  // Makes the records say what `own` holds about this participant's windows:
  // missing ones listed again (at the end), changed ones corrected,
  // withdrawn ones dropped, and those added or raised meanwhile moved to the
  // front. True when anything changed.
  bool Reconcile(std::vector<Record>& records, const Own& own) const;
  Own TakeOwn() const;
  // What the list is to say of this participant's windows: own_, with the
  // windows kept between two windows (lingering_) listed as shown. Called
  // with ownMutex_ held.
  std::map<WindowHandle, WindowEntry> PublishedLocked() const;
  // Keeps `before`, a window as it was listed before it was hidden or
  // withdrawn, as shown when it was this participant's last shown window.
  // Called with ownMutex_ held, after own_ changed.
  void KeepBetweenWindowsLocked(const WindowEntry& before);
  // Lets go of what was kept between windows. Called with ownMutex_ held.
  void ClearKeptLocked();
  // Whether `handle` is a window of this participant kept in front after it
  // was withdrawn, now or lately. Called with ownMutex_ held.
  bool KeptLocked(WindowHandle handle) const;
  // Claims the front for `handle` until a change lists it there. Called with
  // ownMutex_ held.
  void ClaimFrontLocked(WindowHandle handle);
  // Edits the list under its lock (waiting for it up to `wait`) together
  // with Reconcile, and writes it when either changed something or an ended
  // participant was dropped.
  ChangeResult Change(const std::function<bool(std::vector<Record>&)>& edit,
                      std::chrono::milliseconds wait = FileLock::kDefaultWait);
  // A change that edits nothing: drops ended participants and puts this
  // participant's windows right. False when it could not be made.
  bool SyncList(std::chrono::milliseconds wait = FileLock::kDefaultWait);
  // Changes a window of this participant, in own_ and in the list.
  bool UpdateOwn(WindowHandle handle, const std::function<void(WindowEntry&)>& update);
  // The records of live participants; windows kept only to hold the front
  // (withdrawn) too when asked.
  std::vector<Record> LiveRecords(bool withdrawnToo = false);
  bool Send(WindowHandle handle, uint32_t kind, uint32_t message, uint64_t wParam, int64_t lParam);
  bool SendTo(const Owner& owner, WindowHandle handle, uint32_t kind, uint32_t message, uint64_t wParam,
              int64_t lParam);
  void DeliverFront();
  void Deliver(const PostedMessage& message);
  void DeliverActivation(WindowHandle handle, bool minimise);
  void DeliverKey(WindowHandle handle, uint32_t key, bool up);
  // Receiver: one look at the list. Puts this participant's lock file and
  // windows right, watches the other participants listed and drops those
  // that ended. False when a change was due and could not be made; with
  // `pollListed` set when some participant listed has no pidfd to watch.
  bool LookAtList(bool& pollListed);
  // Watches the participants listed in `records` other than this one and
  // drops the watches of those no longer listed. True when one listed ended;
  // `unwatched` set when one lives that no pidfd can watch.
  bool WatchListed(const std::vector<Record>& records, bool& unwatched);
  void ReceiveLoop();

  std::string dir_;
  bool ok_ = false;
  std::string error_;
  pid_t pid_ = 0;
  uint64_t token_ = 0;
  std::string modulePath_;
  FileLock alive_;                        // held for this participant's lifetime (receiver thread after Join)
  int mailbox_ = -1;                      // bound datagram socket
  Event stop_{Event::ResetMode::Manual};  // ends the receiver
  std::thread receiver_;

  std::mutex handleMutex_;
  WindowHandle nextHandle_ = 0;
  WindowHandle handleLimit_ = 0;

  mutable std::mutex ownMutex_;
  std::map<WindowHandle, WindowEntry> own_;                 // this participant's windows as it listed them
  bool keepBetween_ = false;                                // guarded by ownMutex_
  bool left_ = false;                                       // guarded by ownMutex_
  std::map<WindowHandle, WindowEntry> lingering_;           // guarded by ownMutex_: kept shown between windows
  std::deque<WindowHandle> withdrawnKept_;                  // guarded by ownMutex_: those withdrawn, lately
  std::atomic<bool> lingeringAny_{false};                   // !lingering_.empty(), read without the mutex
  std::vector<std::pair<uint64_t, WindowHandle>> toFront_;  // guarded by ownMutex_ (Own::toFront)
  uint64_t toFrontCount_ = 0;                               // guarded by ownMutex_
  std::atomic<bool> repairDue_{false};                      // a change could not be made
  std::atomic<bool> listLockSlow_{false};                   // the last wait for the list's lock ran out
  Event wake_{Event::ResetMode::Manual};                    // set with repairDue_, for the receiver

  mutable std::mutex watchMutex_;
  std::vector<Watch> watches_;  // guarded by watchMutex_; kept by the receiver

  std::mutex sinkMutex_;  // held during every call of the sink
  Sink sink_;
  std::deque<PostedMessage> early_;
  ActivationSink activationSink_;  // guarded by sinkMutex_
  KeySink keySink_;                // guarded by sinkMutex_
  FrontSink frontSink_;            // guarded by sinkMutex_
};

}  // namespace platform
