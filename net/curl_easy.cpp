// curl_ready and CurlEasy: see curl_easy.h.
#include "net/curl_easy.h"

namespace pindrel {

bool curl_ready() {
  // curl_global_init is not thread-safe; a function-local static runs it once.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

CurlEasy::CurlEasy() : handle_(curl_ready() ? curl_easy_init() : nullptr) {}

}  // namespace pindrel
