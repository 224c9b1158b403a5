#pragma once
// A small HTTP server on 127.0.0.1 that plays the maker's site in tests: it answers each path as
// its handler says and remembers every request it received.
#include <boost/asio.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "site/fetch_child.h"

namespace sitetest {

struct SiteAnswer {
  enum class Mode {
    Whole,    // status and body, then the connection closes
    Trickle,  // sends a header promising a long body, then one byte every 200 ms, forever
  };
  int status = 200;
  std::string body;
  std::string location;  // sent as Location when not empty
  Mode mode = Mode::Whole;
};

struct SeenRequest {
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
};

class LocalSite {
 public:
  using Handler = std::function<SiteAnswer(const std::string& target)>;
  explicit LocalSite(Handler handler);
  ~LocalSite();
  LocalSite(const LocalSite&) = delete;
  LocalSite& operator=(const LocalSite&) = delete;

  // "http://127.0.0.1:<port>/", the site base to hand to the news code.
  std::string base() const;
  // Requests received for `target` (a path such as "/apps/tolvik/ads.json").
  int requestsFor(const std::string& target) const;
  std::vector<SeenRequest> requests() const;

 private:
  struct Session;
  void accept();
  void record(SeenRequest request);

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  mutable std::mutex requestsLock_;
  std::vector<SeenRequest> requests_;
  std::thread thread_;
};

// The built program (beside the test program) as the child that does the site's exchanges.
site::Fetcher builtFetcher();

// An answer with status 200 and `body`.
SiteAnswer ok(std::string body);
// An answer with `status` and a short body.
SiteAnswer status(int code);

}  // namespace sitetest
