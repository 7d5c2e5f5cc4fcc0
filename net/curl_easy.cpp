// CurlReady and CurlEasy: see curl_easy.h.
#include "net/curl_easy.h"

namespace pindrel {

bool CurlReady() {
  // curl_global_init is not thread-safe; a function-local static runs it once.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

CurlEasy::CurlEasy() : handle_(CurlReady() ? curl_easy_init() : nullptr) {}

}  // namespace pindrel
