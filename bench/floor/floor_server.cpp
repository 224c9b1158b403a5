// The floor of a local server's start: a minimal static C++ program that listens on Tolvik's port,
// answers one request and ends. bench/server_bench.sh times and weighs Tolvik against it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

int main() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(47955);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) return 1;
  const int client = accept(listener, nullptr, nullptr);
  if (client < 0) return 1;
  std::string request;
  char chunk[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = read(client, chunk, sizeof chunk);
    if (got <= 0) return 0;
    request.append(chunk, static_cast<std::size_t>(got));
  }
  const std::string_view page = "<!doctype html><title>floor</title>";
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                            std::to_string(page.size()) + "\r\n\r\n" + std::string(page);
  return write(client, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()) ? 0 : 1;
}
