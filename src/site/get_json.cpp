#include "site/get_json.h"

#include "platform/http.h"

namespace site {

tolvik::Result<std::string> getBody(const std::string& address, long timeLimitMs) {
  return platform::httpGet(address, timeLimitMs, maxDocumentBytes);
}

}  // namespace site
