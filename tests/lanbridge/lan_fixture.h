// Shared helpers of the LAN tests: temporary folders (removed at exit), a raw UDP peer, a test clock for the link,
// and the relay and helper programs started as simulated hosts of the loopback network.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/launcher/user.h"
#include "platform/winsock/ws_api.h"

namespace lantest {

std::filesystem::path MakeTempDir(const std::string& tag);
std::string LanDir();     // the folder of the bridge, interposer, relay and helper programs
std::string SystemDir();  // the platform folder of the socket library

// The socket library, opened and started once for the test process.
const ws::Api& Sockets();

// A plain UDP socket on the test's loopback.
struct RawPeer {
  ws::Socket s = ws::kInvalidSocket;
  uint16_t port = 0;  // host order
  explicit RawPeer(uint16_t bindPort = 0, const char* addr = "127.0.0.1");
  ~RawPeer();
  bool Ok() const { return s != ws::kInvalidSocket; }
  void SendTo(const std::vector<uint8_t>& bytes, uint16_t toPort, const char* addr = "127.0.0.1");
  // One datagram within timeoutMs; empty when none came.
  std::vector<uint8_t> Receive(int timeoutMs, ws::SockAddrIn* from = nullptr);
};

// The link layer's clock in tests: starts at 1,000,000 ms and moves only when told.
void UseTestClock();
void AdvanceClock(int64_t ms);

// A program started for a test, ended when the object goes.
struct Program {
  pf::ChildProcess child;
  std::string outPath;
  Program(const std::vector<std::string>& argv, int host, const std::string& outPath,
          const std::vector<std::string>& env = {}, const std::string& cwd = {});
  ~Program();
  // Waits for the program to end; its exit code, or -1 on time-out.
  int Wait(int timeoutMs);
  std::string Output() const;
};

// The relay as simulated host `host`, on the port given (0: any free one) with the options given;
// its port once it listens (0 when it does not start).
struct Relay {
  Program program;
  uint16_t port = 0;
  std::string host;  // its name on the loopback network
  explicit Relay(int host, const std::filesystem::path& dir, uint16_t onPort = 0,
                 const std::vector<std::string>& options = {});
};

std::string HostName(int host);  // "qv5host-N"
std::string ReadFile(const std::filesystem::path& p);

}  // namespace lantest
