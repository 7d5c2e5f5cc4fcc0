// CurlReady and CurlEasy: see curl_easy.h.
#include "net/curl_easy.h"

namespace pindrel {

bool CurlReady() {
  // curl_global_init is not thread-safe; a function-local static runs it once.
  static const bool kReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return kReady;
}

CurlEasy::CurlEasy() : handle_(CurlReady() ? curl_easy_init() : nullptr) {}

}  // namespace pindrel
