// The site's certificate is checked: a server with a self-signed certificate is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "site/get_json.h"
#include "site/local_site.h"

namespace site {
namespace {

namespace fs = std::filesystem;

// Serves one TLS connection on a free port of 127.0.0.1, printing the port first.
constexpr const char* oneConnectionServer = R"(import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(20)
print(listener.getsockname()[1], flush=True)
try:
    connection, _ = listener.accept()
    connection.settimeout(20)
    tls = context.wrap_socket(connection, server_side=True)
    tls.recv(1)
    tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
except Exception:
    pass
)";

TEST(SiteCertificate, SelfSignedServerIsRefused) {
  // The process id keeps the folders of test programs running at the same time apart.
  const fs::path folder = fs::temp_directory_path() / ("tolvik-site-tls-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string cert = (folder / "cert.pem").string(), key = (folder / "key.pem").string();
  const std::string makeCert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                               "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                               "' >/dev/null 2>&1";
  if (std::system(makeCert.c_str()) != 0) GTEST_SKIP() << "openssl is not available";
  std::ofstream(folder / "server.py") << oneConnectionServer;

  const std::string serve = "python3 '" + (folder / "server.py").string() + "' '" + cert + "' '" + key + "'";
  // pclose waits for the server to exit, also when an assertion returns early. The script's
  // 20-second timeouts bound that wait if nobody connects.
  std::unique_ptr<FILE, int (*)(FILE*)> server(popen(serve.c_str(), "r"), &pclose);
  ASSERT_TRUE(server);
  char line[32] = {};
  // This blocks until the port is printed, which happens after listen(), so the fetch can't arrive
  // too early. End of file with no line means that the script never got that far.
  if (!std::fgets(line, sizeof line, server.get())) GTEST_SKIP() << "python3 is not available";
  const int port = std::atoi(line);
  ASSERT_GT(port, 0);

  const auto body = getBody(sitetest::builtFetcher(), "https://127.0.0.1:" + std::to_string(port) + "/apps/tolvik/version.json");
  ASSERT_FALSE(body.ok());
  // The exact text tells a refused certificate from other failures, such as a refused connection
  // or a timeout.
  EXPECT_EQ(body.failure().message, "SSL peer certificate or SSH remote key was not OK");
  server.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace site
