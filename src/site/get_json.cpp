#include "site/get_json.h"

#include "platform/http.h"

namespace site {

tolvik::Result<std::string> getBody(const std::string& address) {
  return platform::httpGet(address, fetchTimeLimitMs, maxDocumentBytes);
}

}  // namespace site
