/*
 * Encodes through Boost.Beast's own encoder into a string sized beforehand, then cut to the length
 * written.
 */
#include "common/base64.h"

#include <boost/beast/core/detail/base64.hpp>

namespace tolvik {

std::string base64Encode(std::string_view bytes) {
  namespace b64 = boost::beast::detail::base64;
  std::string out(b64::encoded_size(bytes.size()), '\0');
  out.resize(b64::encode(out.data(), bytes.data(), bytes.size()));
  return out;
}

}  // namespace tolvik
