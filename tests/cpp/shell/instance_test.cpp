// The handshake's two requests against a scripted peer on a loopback port: what they send, what
// the probe reads from the reply, and the one time limit over the whole exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/identity.h"
#include "shell/instance.h"
#include "shell/loopback_client.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Serves one connection on a system-chosen loopback port: reads the request (headers, then a body
// of its Content-Length), sends `pieces` with `pause` before each but the first, and closes,
// or, with `holdOpen`, keeps the connection until the test ends.
class ScriptedPeer {
 public:
  ScriptedPeer(std::vector<std::string> pieces, std::chrono::milliseconds pause = 0ms, bool holdOpen = false)
      : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    thread_ = std::thread([this, pieces = std::move(pieces), pause, holdOpen] {
      boost::system::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      std::string data;
      char buffer[4096];
      std::size_t headerEnd;
      while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) return;
        data.append(buffer, n);
      }
      std::size_t length = 0;
      if (const std::size_t at = data.find("Content-Length: "); at != std::string::npos && at < headerEnd)
        length = std::stoul(data.substr(at + 16));
      while (data.size() < headerEnd + 4 + length) {
        const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) return;
        data.append(buffer, n);
      }
      request_ = data;
      for (std::size_t i = 0; i < pieces.size() && !stop_; ++i) {
        if (i > 0) std::this_thread::sleep_for(pause);
        asio::write(socket, asio::buffer(pieces[i]), ec);
        if (ec) return;
      }
      while (holdOpen && !stop_) std::this_thread::sleep_for(20ms);
    });
  }
  ~ScriptedPeer() {
    stop_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  // The request as it arrived; read it after the call under test has returned.
  const std::string& request() const { return request_; }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::string request_;
  std::atomic<bool> stop_{false};
};

std::string reply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const std::string ourPage =
    "<html data-app=\"VorlenTolvik\" data-version=\"1.2.3\">\n<script>\nvar TOKEN = \"00ff\";\n</script></html>";

TEST(Handshake, ProbeSendsAPlainGetAndReadsTheMarksWhateverTheStatus) {
  ScriptedPeer peer({"HTTP/1.1 500 Oops\r\nContent-Length: " + std::to_string(ourPage.size()) + "\r\n\r\n" + ourPage});
  const tolvik::Probe probe = tolvik::running(peer.address());
  EXPECT_TRUE(probe.ours);
  EXPECT_EQ(probe.version, "1.2.3");
  EXPECT_EQ(probe.token, "00ff");
  EXPECT_THAT(peer.request(), StartsWith("GET / HTTP/1.1\r\n"));
  EXPECT_THAT(peer.request(), HasSubstr("\r\nHost: " + peer.address() + "\r\n"));
}

TEST(Handshake, ProbeReadsEightMebibytesAndNoMore) {
  const std::size_t limit = 8 * 1024 * 1024;
  std::string page = "<html data-app=\"VorlenTolvik\" data-version=\"1.2.3\">";
  page += std::string(limit - page.size() - 12, ' ');
  page += "var TOKEN = \"00ff\"";  // begins inside the limit, ends beyond it
  page += std::string(1024 * 1024, ' ');
  {
    ScriptedPeer peer({reply(page)}, 0ms, true);
    const tolvik::Probe probe = tolvik::running(peer.address());
    EXPECT_TRUE(probe.ours);
    EXPECT_EQ(probe.version, "1.2.3");
    EXPECT_EQ(probe.token, "");
  }
  // The read stops at the limit rather than waiting on a peer that sends more and never closes:
  // with a limit far above the transfer's own time, only an early stop returns this soon.
  ScriptedPeer peer({reply(page)}, 0ms, true);
  tolvik::LoopbackRequest get;
  get.address = peer.address();
  const auto started = Clock::now();
  const tolvik::LoopbackReply got = tolvik::exchangeLoopback(get, 60s, limit);
  EXPECT_LT(Clock::now() - started, 30s);
  EXPECT_TRUE(got.answered);
  EXPECT_EQ(got.body.size(), limit);
}

TEST(Handshake, ProbeGivesFalseForNoAnswerOrAnotherProgram) {
  {
    tcp::endpoint unused;
    {
      asio::io_context io;
      tcp::acceptor closed(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
      unused = closed.local_endpoint();
    }
    const tolvik::Probe probe = tolvik::running("127.0.0.1:" + std::to_string(unused.port()));
    EXPECT_FALSE(probe.ours);
  }
  {
    ScriptedPeer peer({"SSH-2.0-OpenSSH_9.2\r\n"});
    EXPECT_FALSE(tolvik::running(peer.address()).ours);
  }
  {
    ScriptedPeer peer({reply("<html data-app=\"VorlenTolvikX\">var TOKEN = \"00ff\"")});
    const tolvik::Probe probe = tolvik::running(peer.address());
    EXPECT_FALSE(probe.ours);
    EXPECT_EQ(probe.token, "");
  }
}

// A shorter limit than the program's, so the test does not wait three seconds a time.
constexpr auto testLimit = 1200ms;

TEST(Handshake, TheLimitIsThreeSeconds) { EXPECT_EQ(tolvik::handshakeLimit, 3000ms); }

TEST(Handshake, TheLimitCoversTheWholeExchangeNotEachRead) {
  // Header bytes arrive every 200 ms: no single read waits long, the whole takes too long.
  std::vector<std::string> slowHeader;
  for (char c : std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")) slowHeader.push_back(std::string(1, c));
  {
    ScriptedPeer peer(slowHeader, 200ms, true);
    const auto started = Clock::now();
    EXPECT_FALSE(tolvik::running(peer.address(), testLimit).ours);
    const auto took = Clock::now() - started;
    EXPECT_GE(took, testLimit - 100ms);
    EXPECT_LT(took, testLimit + 1000ms);
  }
  // A body cut off by the limit is read as far as it came.
  {
    ScriptedPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", ourPage, "x", "x", "x", "x", "x", "x", "x", "x"},
                      200ms, true);
    const auto started = Clock::now();
    const tolvik::Probe probe = tolvik::running(peer.address(), testLimit);
    const auto took = Clock::now() - started;
    EXPECT_GE(took, testLimit - 100ms);
    EXPECT_LT(took, testLimit + 1000ms);
    EXPECT_TRUE(probe.ours);
    EXPECT_EQ(probe.token, "00ff");
  }
}

TEST(Handshake, AskToQuitPostsTwoCharactersWithTheTokenAndNoContentType) {
  ScriptedPeer peer({reply("{\"ok\":true}\n")});
  tolvik::askToQuit(peer.address(), "abc123");
  const std::string& request = peer.request();
  EXPECT_THAT(request, StartsWith("POST /api/quit HTTP/1.1\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nHost: " + peer.address() + "\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nX-Token: abc123\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nContent-Length: 2\r\n"));
  std::string lower = request;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_THAT(lower, Not(HasSubstr("content-type")));
  EXPECT_THAT(request, testing::EndsWith("\r\n\r\n{}"));
}

TEST(Handshake, AskToQuitGivesUpAtTheLimit) {
  ScriptedPeer peer({}, 0ms, true);  // reads the request, never answers
  const auto started = Clock::now();
  tolvik::askToQuit(peer.address(), "abc123", testLimit);
  const auto took = Clock::now() - started;
  EXPECT_GE(took, testLimit - 100ms);
  EXPECT_LT(took, testLimit + 1000ms);
}

}  // namespace
