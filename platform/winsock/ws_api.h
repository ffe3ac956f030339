// The socket library as a caller sees it: the library opened by name through the loader and its
// entries looked up by name. Used by the bridge library, the relay, the launcher tools and tests.
#pragma once
#include <string>

#include "platform/winsock/ws_types.h"

namespace pf {
struct Module;
}

namespace ws {

struct Api {
  pf::Module* module = nullptr;
  AcceptFn accept = nullptr;
  BindFn bind = nullptr;
  CloseSocketFn closesocket = nullptr;
  ConnectFn connect = nullptr;
  GetPeerNameFn getpeername = nullptr;
  GetSockNameFn getsockname = nullptr;
  GetSockOptFn getsockopt = nullptr;
  HtonlFn htonl = nullptr;
  HtonsFn htons = nullptr;
  InetAddrFn inet_addr = nullptr;
  InetNtoaFn inet_ntoa = nullptr;
  IoctlSocketFn ioctlsocket = nullptr;
  ListenFn listen = nullptr;
  HtonlFn ntohl = nullptr;
  HtonsFn ntohs = nullptr;
  RecvFn recv = nullptr;
  RecvFromFn recvfrom = nullptr;
  SelectFn select = nullptr;
  SendFn send = nullptr;
  SendToFn sendto = nullptr;
  SetSockOptFn setsockopt = nullptr;
  ShutdownFn shutdown = nullptr;
  SocketFn socket = nullptr;
  GetHostByNameFn gethostbyname = nullptr;
  GetHostNameFn gethostname = nullptr;
  GetLastErrorFn WSAGetLastError = nullptr;
  SetLastErrorFn WSASetLastError = nullptr;
  StartupFn WSAStartup = nullptr;
  CleanupFn WSACleanup = nullptr;
  FdIsSetFn WSAFDIsSet = nullptr;
  WsaRecvFromFn WSARecvFrom = nullptr;
};

// Opens the library by name ("wsock32.dll": the program's folder first, then the system folder)
// and looks up every entry above. False, with the module closed, when the library or any entry
// is missing; error then names what failed.
bool api_Open(Api& api, const char* moduleName, std::string* error = nullptr);
// Same from an exact path.
bool api_OpenPath(Api& api, const std::string& path, std::string* error = nullptr);
void api_Close(Api& api);

// Helpers over an opened library.
SockAddrIn api_Addr(const Api& api, const char* dotted, uint16_t port);  // port in host order
// Waits up to timeoutMs for the socket to be readable; true when it is.
bool api_WaitReadable(const Api& api, Socket s, int timeoutMs);

}  // namespace ws
