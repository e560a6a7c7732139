// Second process for the device-session tests. It takes one command from its
// arguments, reports on stdout line by line and ends when its stdin closes
// (or crashes on purpose when told to).
//
//   shm <name> <utf8 text|-> [hold]  open 512 bytes; print "created=<0|1>" and the text found;
//                                 write the text unless "-"; with hold, take the content
//                                 lock and print "locked"; print "ready"
//   msgid <name>...               print each registered id in hex
//   hold <path>                   lock the file exclusively, print "locked" (a
//                                 holder the test may stop with SIGSTOP)
//   lock <module path> [crash]    print "held" or "busy"; with crash, abort while holding
//   window <class> <title>        register a window; print "handle=<h>", then one line
//                                 "msg <h> <message> <wParam> <lParam>" per message posted to it;
//                                 stdin lines "post <h> <message> <wParam> <lParam>" post to others,
//                                 "activate <h> <0|1>" asks for activation (1: minimise),
//                                 "alloc" prints a newly allocated handle; activation requests
//                                 for its window print "activate <h> front|minimise"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/device/InstanceLock.h"
#include "platform/device/MessageIds.h"
#include "platform/device/SharedMemory.h"
#include "platform/device/WindowRegistry.h"

using namespace platform;

namespace {

std::mutex outMutex;

void Say(const std::string& line) {
  std::lock_guard<std::mutex> guard(outMutex);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void WaitForStdinEnd() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

int Shm(int argc, char** argv) {
  if (argc < 4) return 2;
  SharedMemory shm;
  std::string error;
  if (!shm.Open(Utf8ToWide(argv[2]), 512, &error)) {
    Say("error " + error);
    return 1;
  }
  Say(std::string("created=") + (shm.CreatedNew() ? "1" : "0"));
  std::vector<uint8_t> block(shm.Size());
  if (!shm.Read(block.data())) {
    Say("error cannot read");
    return 1;
  }
  WString found;
  for (size_t i = 0; i + 1 < block.size(); i += 2) {
    char16_t c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
    if (c == 0) break;
    found += c;
  }
  Say("found=" + WideToUtf8(found));
  if (std::strcmp(argv[3], "-") != 0) {
    WString text = Utf8ToWide(argv[3]);
    std::fill(block.begin(), block.end(), 0);
    for (size_t i = 0; i < text.size() && 2 * i + 1 < block.size() - 2; ++i) {
      block[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
      block[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    if (!shm.Write(block.data())) {
      Say("error cannot write");
      return 1;
    }
  }
  FileLock content;
  if (argc > 4 && std::strcmp(argv[4], "hold") == 0 && shm.LockContent(content)) Say("locked");
  Say("ready");
  WaitForStdinEnd();
  return 0;
}

int MsgId(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%X", RegisterMessageName(Utf8ToWide(argv[i])));
    Say(buf);
  }
  return 0;
}

int Lock(int argc, char** argv) {
  if (argc < 3) return 2;
  InstanceLock lock;
  bool held = lock.Acquire(Utf8ToWide(argv[2]));
  Say(held ? "held" : (lock.HeldElsewhere() ? "busy" : "error"));
  if (argc > 3 && std::strcmp(argv[3], "crash") == 0) std::abort();
  WaitForStdinEnd();
  return 0;
}

int Hold(int argc, char** argv) {
  if (argc < 3) return 2;
  FileLock lock;
  std::string error;
  Say(lock.Lock(argv[2], FileLock::Mode::Exclusive, &error) ? "locked" : "error " + error);
  WaitForStdinEnd();
  return 0;
}

int Window(int argc, char** argv) {
  if (argc < 4) return 2;
  WindowRegistry& registry = WindowRegistry::Instance();
  if (!registry.Ok()) {
    Say("error " + registry.Error());
    return 1;
  }
  registry.SetMessageSink([](const PostedMessage& m) {
    Say("msg " + std::to_string(m.window) + " " + std::to_string(m.message) + " " + std::to_string(m.wParam) + " " +
        std::to_string(m.lParam));
  });
  registry.SetActivationSink([](WindowHandle h, bool minimise) {
    Say("activate " + std::to_string(h) + (minimise ? " minimise" : " front"));
  });
  WindowEntry entry;
  entry.handle = registry.AllocateHandle();
  entry.className = Utf8ToWide(argv[2]);
  entry.title = Utf8ToWide(argv[3]);
  entry.visible = true;
  if (!registry.Add(entry)) {
    Say("error add");
    return 1;
  }
  Say("handle=" + std::to_string(entry.handle));
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "post") {
      WindowHandle h;
      uint32_t message;
      uint64_t w;
      int64_t l;
      in >> h >> message >> w >> l;
      Say(registry.Post(h, message, w, l) ? "posted" : "not posted");
    } else if (cmd == "activate") {
      WindowHandle h;
      int minimise;
      in >> h >> minimise;
      Say(registry.RequestActivation(h, minimise != 0) ? "requested" : "not requested");
    } else if (cmd == "alloc") {
      Say("handle=" + std::to_string(registry.AllocateHandle()));
    }
  }
  registry.SetMessageSink(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  if (cmd == "shm") return Shm(argc, argv);
  if (cmd == "msgid") return MsgId(argc, argv);
  if (cmd == "lock") return Lock(argc, argv);
  if (cmd == "window") return Window(argc, argv);
  if (cmd == "hold") return Hold(argc, argv);
  return 2;
}
