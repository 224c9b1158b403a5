// Windows: the process that holds a loopback socket, from the system's TCP table with owner process
// ids, and its user compared with this program's own. Under Wine that table names a process only
// once it has used the socket itself (Wine keeps sockets in its server until then) and never a
// program of the Unix side; there the user comes from the kernel's own table, as on Linux, and is
// compared with the Unix user Wine runs as.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/peer_account.h"
#include "platform/socket_table.h"
#include "platform/support_windows.h"

namespace platform {
namespace {

// One of the system's TCP tables with the owning process of each row; empty when it can't be had.
std::vector<MIB_TCPROW_OWNER_PID> tcpTable(TCP_TABLE_CLASS kind) {
  std::string buffer;
  DWORD size = 0;
  // The table may grow between asking for its size and reading it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer.resize(size);
    DWORD result = ::GetExtendedTcpTable(size ? buffer.data() : nullptr, &size, FALSE, AF_INET, kind, 0);
    if (result == NO_ERROR) {
      const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
      return std::vector<MIB_TCPROW_OWNER_PID>(table->table, table->table + table->dwNumEntries);
    }
    if (result != ERROR_INSUFFICIENT_BUFFER) break;
  }
  return {};
}

// A port as the table keeps it: in network order, in the low 16 bits.
std::uint16_t rowPort(DWORD port) { return ntohs(static_cast<u_short>(port & 0xFFFF)); }

using windows::Handle;

// The user of a process's token, as the bytes of TOKEN_USER; empty when it can't be had.
std::string tokenUser(HANDLE process) {
  Handle token;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token.value)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token.value, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (!size || !::GetTokenInformation(token.value, TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

PSID sidOf(std::string& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

bool underWine() {
  static const bool wine = [] {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// A file of the Unix side under Wine, named by its Unix path ("\\?\unix" + path): no drive
// letter is looked up, and no folder is searched for another letter case. `path` uses backslashes.
std::string unixFile(const wchar_t* path) {
  Handle file;
  file.value = ::CreateFileW((std::wstring(L"\\\\?\\unix") + path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file.value == INVALID_HANDLE_VALUE) {
    file.value = nullptr;
    return {};
  }
  std::string text;
  char chunk[65536];
  DWORD got = 0;
  while (::ReadFile(file.value, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
  return text;
}

// The effective Unix user this process runs as under Wine.
std::optional<std::uint32_t> ownUnixUser() {
  std::istringstream status(unixFile(L"\\proc\\self\\status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    unsigned long real = 0, effective = 0;
    if (ids >> real >> effective) return static_cast<std::uint32_t>(effective);
  }
  return std::nullopt;
}

// Under Wine: true when the kernel's table gives the socket sought to the Unix user Wine runs as.
bool unixOwnerIsOurs(const socket_table::SoughtSocket& sought) {
  static const std::optional<std::uint32_t> ownUser = ownUnixUser();
  const auto table = [](const char* name) {
    return unixFile((L"\\proc\\net\\" + std::wstring(name, name + std::strlen(name))).c_str());
  };
  const std::optional<std::uint32_t> owner = socket_table::ownerInTables(table, sought);
  return ownUser && owner && *owner == *ownUser;
}

}  // namespace

std::optional<TcpEnds> socketEnds(std::uintptr_t socket) {
  sockaddr_in local{}, remote{};
  int localSize = sizeof local, remoteSize = sizeof remote;
  const SOCKET s = static_cast<SOCKET>(socket);
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET ||
      ::getpeername(s, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0 || remote.sin_family != AF_INET)
    return std::nullopt;
  return TcpEnds{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port), ntohl(remote.sin_addr.s_addr),
                 ntohs(remote.sin_port)};
}

std::optional<std::uint64_t> peerHolder(const TcpEnds& ends) {
  for (const MIB_TCPROW_OWNER_PID& row : tcpTable(TCP_TABLE_OWNER_PID_CONNECTIONS)) {
    // The peer's row has our ends the other way round.
    if (ntohl(row.dwLocalAddr) != ends.remoteAddress || rowPort(row.dwLocalPort) != ends.remotePort ||
        ntohl(row.dwRemoteAddr) != ends.localAddress || rowPort(row.dwRemotePort) != ends.localPort)
      continue;
    // A connection being closed has no process any more (the system gives 0).
    if (row.dwState == MIB_TCP_STATE_TIME_WAIT || row.dwOwningPid == 0) return std::nullopt;
    return row.dwOwningPid;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> listenerHolder(std::uint16_t port) {
  for (const MIB_TCPROW_OWNER_PID& row : tcpTable(TCP_TABLE_OWNER_PID_LISTENER)) {
    const std::uint32_t address = ntohl(row.dwLocalAddr);
    if (rowPort(row.dwLocalPort) != port || (address != INADDR_LOOPBACK && address != INADDR_ANY)) continue;
    if (row.dwOwningPid == 0) return std::nullopt;
    return row.dwOwningPid;
  }
  return std::nullopt;
}

bool holderIsOwnAccount(std::uint64_t holder) {
  static std::string ownUser = tokenUser(::GetCurrentProcess());
  if (ownUser.empty()) return false;
  Handle process;
  process.value = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(holder));
  if (!process.value) return false;
  std::string user = tokenUser(process.value);
  return !user.empty() && ::EqualSid(sidOf(user), sidOf(ownUser));
}

// Under Wine the accounts are the Unix side's users, and Wine's own table, besides being blind to
// them, takes tens of milliseconds: the kernel's table is asked instead.
bool peerIsOwnAccount(std::uintptr_t socket) {
  const std::optional<TcpEnds> ends = socketEnds(socket);
  if (!ends) return false;
  if (underWine()) return unixOwnerIsOurs(socket_table::peerOf(*ends));
  const std::optional<std::uint64_t> holder = peerHolder(*ends);
  return holder && holderIsOwnAccount(*holder);
}

// The process table (or under Wine the Unix text tables) is read for each lookup: always on a worker.
std::optional<bool> peerIsOwnAccountAtOnce(std::uintptr_t) { return std::nullopt; }

bool listenerIsOwnAccount(std::uint16_t port) {
  if (underWine()) return unixOwnerIsOurs(socket_table::listenerOf(port));
  const std::optional<std::uint64_t> holder = listenerHolder(port);
  return holder && holderIsOwnAccount(*holder);
}

}  // namespace platform
