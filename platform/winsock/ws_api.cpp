// Opening the socket library by name and looking up its entries.
#include "platform/winsock/ws_api.h"

#include <chrono>
#include <cstring>

#include "platform/loader/loader.h"

namespace ws {
namespace {
// Binds the socket library at run time: a module is opened through the loader, then its entries
// are looked up by name into the caller's Api table. Both open functions first close what the
// table held, then share one fill step that succeeds only with the full set of entries. A failed
// fill closes the module again, so a table is either complete or empty. The helpers at the end
// call through the table and need an open one.
template <typename F>
bool Get(pf::Module* m, const char* name, F& out, std::string* missing) {
  out = reinterpret_cast<F>(pf::ldr_Entry(m, name));
  if (!out && missing && missing->empty()) *missing = name;
  return out != nullptr;
}

// The &= form does not short-circuit, so lookups go on after a failure, while missing keeps just
// the first absent name for the error text.
bool Fill(Api& a, std::string* error) {
  std::string missing;
  pf::Module* m = a.module;
  bool ok = true;
  ok &= Get(m, "accept", a.accept, &missing);
  ok &= Get(m, "bind", a.bind, &missing);
  ok &= Get(m, "closesocket", a.closesocket, &missing);
  ok &= Get(m, "connect", a.connect, &missing);
  ok &= Get(m, "getpeername", a.getpeername, &missing);
  ok &= Get(m, "getsockname", a.getsockname, &missing);
  ok &= Get(m, "getsockopt", a.getsockopt, &missing);
  ok &= Get(m, "htonl", a.htonl, &missing);
  ok &= Get(m, "htons", a.htons, &missing);
  ok &= Get(m, "inet_addr", a.inet_addr, &missing);
  ok &= Get(m, "inet_ntoa", a.inet_ntoa, &missing);
  ok &= Get(m, "ioctlsocket", a.ioctlsocket, &missing);
  ok &= Get(m, "listen", a.listen, &missing);
  ok &= Get(m, "ntohl", a.ntohl, &missing);
  ok &= Get(m, "ntohs", a.ntohs, &missing);
  ok &= Get(m, "recv", a.recv, &missing);
  ok &= Get(m, "recvfrom", a.recvfrom, &missing);
  ok &= Get(m, "select", a.select, &missing);
  ok &= Get(m, "send", a.send, &missing);
  ok &= Get(m, "sendto", a.sendto, &missing);
  ok &= Get(m, "setsockopt", a.setsockopt, &missing);
  ok &= Get(m, "shutdown", a.shutdown, &missing);
  ok &= Get(m, "socket", a.socket, &missing);
  ok &= Get(m, "gethostbyname", a.gethostbyname, &missing);
  ok &= Get(m, "gethostname", a.gethostname, &missing);
  ok &= Get(m, "WSAGetLastError", a.WSAGetLastError, &missing);
  ok &= Get(m, "WSASetLastError", a.WSASetLastError, &missing);
  ok &= Get(m, "WSAStartup", a.WSAStartup, &missing);
  ok &= Get(m, "WSACleanup", a.WSACleanup, &missing);
  ok &= Get(m, "__WSAFDIsSet", a.WSAFDIsSet, &missing);
  ok &= Get(m, "WSARecvFrom", a.WSARecvFrom, &missing);
  if (!ok) {
    if (error) *error = "socket library lacks " + missing;
    api_Close(a);
  }
  return ok;
}
}  // namespace

bool api_Open(Api& api, const char* moduleName, std::string* error) {
  // Closing reads api.module, so the caller must pass an initialised Api, either fresh or
  // previously opened.
  api_Close(api);
  api.module = pf::ldr_Open(moduleName);
  if (!api.module) {
    if (error) *error = std::string("cannot load ") + moduleName;
    return false;
  }
  return Fill(api, error);
}

bool api_OpenPath(Api& api, const std::string& path, std::string* error) {
  api_Close(api);
  api.module = pf::ldr_OpenPath(path);
  if (!api.module) {
    if (error) *error = "cannot load " + path;
    return false;
  }
  return Fill(api, error);
}

void api_Close(Api& api) {
  if (api.module) pf::ldr_Close(api.module);
  // Resetting the table drops pointers into the closed module and makes a second close harmless.
  api = Api{};
}

SockAddrIn api_Addr(const Api& api, const char* dotted, uint16_t port) {
  SockAddrIn a{};
  a.family = kAfInet;
  a.port = api.htons(port);
  // Text that does not parse gives kInaddrNone, the same value as the broadcast address.
  a.addr = api.inet_addr(dotted);
  return a;
}

bool api_WaitReadable(const Api& api, Socket s, int timeoutMs) {
  FdSet set{};
  set.count = 1;
  set.array[0] = s;
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  Timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Timeout (0) and failure (-1) both come back as false.
  return api.select(0, &set, nullptr, nullptr, &tv) > 0;
}

}  // namespace ws
