#pragma once
// HTTP messages as the front door sees them: the request parser with its limits, the request
// record made of its headers and body, and the reply made of a route's Reply. Shared by the
// server and by `answerBytes`, which takes one exchange through the front door without a socket.
#include <algorithm>
#include <array>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/routes.h"
#include "shell/server_limits.h"

namespace tolvik {

namespace http = boost::beast::http;

// A request body that keeps at most `limit` bytes and notes whether more came. The limit is
// set once the front door has admitted the request: 0 until then, so nothing is kept early.
struct CappedBody {
  struct value_type {
    std::string data;
    std::size_t limit = 0;
    bool tooLarge = false;
  };

  struct reader {
    value_type& body;
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& b) : body(b) {}

    void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) { ec = {}; }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      ec = {};
      std::size_t total = 0;
      for (const auto b : boost::beast::buffers_range_ref(buffers)) {
        const std::size_t room = body.limit - std::min(body.limit, body.data.size());
        const std::size_t keep = std::min(room, b.size());
        body.data.append(static_cast<const char*>(b.data()), keep);
        if (keep < b.size()) body.tooLarge = true;
        total += b.size();
      }
      return total;
    }

    void finish(boost::beast::error_code& ec) { ec = {}; }
  };
};

// A reply body of a text between two built-in texts (empty for most replies), written as one
// gather of the three, so the built-in ones are never copied.
struct ReplyBody {
  struct value_type {
    std::string_view before;
    std::string text;
    std::string_view after;
  };

  static std::uint64_t size(const value_type& body) { return body.before.size() + body.text.size() + body.after.size(); }

  struct writer {
    using const_buffers_type = std::array<boost::asio::const_buffer, 3>;
    const value_type& body;
    bool given = false;

    template <bool isRequest, class Fields>
    writer(const http::header<isRequest, Fields>&, const value_type& b) : body(b) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      if (given) return boost::none;
      given = true;
      return {{const_buffers_type{boost::asio::buffer(body.before.data(), body.before.size()),
                                  boost::asio::buffer(body.text.data(), body.text.size()),
                                  boost::asio::buffer(body.after.data(), body.after.size())},
               false}};
    }
  };
};

using RequestParser = http::request_parser<CappedBody>;
using Response = http::response<ReplyBody>;

// Prepares a fresh parser for the next request, its request line and headers at most `headerBytes`.
void limitParser(RequestParser& parser, std::size_t headerBytes);

// The request record of the headers alone (the body still empty).
Request requestHead(const http::request<CappedBody>& message);

// After admission: keeps up to `bodyBytes` of the body when the route reads it, none otherwise.
void admitBody(RequestParser& parser, const Admission& admission, std::size_t bodyBytes);

// The whole request record; moves the body out of the message.
Request takeRequest(http::request<CappedBody>& message);

Response toResponse(Reply reply, unsigned version, bool keepAlive);

// One or more requests in `raw`, taken through the front door as the server takes them, and the
// bytes of the replies. Stops after a refusal (the server closes the connection then), at bytes
// that are no HTTP request, and at the end of `raw`. What a reply asks for once it is sent (the end
// of the process after /api/quit) is not done: no server runs here.
std::string answerBytes(const FrontDoor& door, std::string_view raw, std::size_t bodyBytes);

}  // namespace tolvik
