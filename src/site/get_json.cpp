/*
 * Fetches the body through fetchInChild, passing its failure on unchanged.
 */
#include "site/get_json.h"

namespace site {

tolvik::Result<std::string> getBody(const Fetcher& fetcher, const std::string& address) {
  return fetchInChild(fetcher, address);
}

}  // namespace site
