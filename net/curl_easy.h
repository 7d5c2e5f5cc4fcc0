// libcurl's one home in the program: the process-wide initialisation, and
// owners for an easy handle (with an option setter that checks every result)
// and for a header list. The transfer that drives an easy handle under the
// program's limits is CurlTransfer (curl_transfer.h).
//
//   CurlEasy easy;
//   easy.set(CURLOPT_URL, "http://127.0.0.1:8080/");
//   easy.set(CURLOPT_FOLLOWLOCATION, 1L);
//   if (easy.ok()) ...                    // every option took
//
// Internal to the HTTP library: nothing outside net/ sees libcurl.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace pindrel {

// curl_global_init, once for the process; false when it failed.
bool CurlReady();

// An easy handle and the result of every option set on it.
class CurlEasy {
 public:
  CurlEasy();
  explicit operator bool() const { return handle_ != nullptr; }
  CURL* Get() const { return handle_.get(); }

  // Sets one option; false when it (or an earlier one) did not take. Callers
  // set a run of options and ask once, so a version of libcurl that lacks an
  // option fails the transfer instead of running it with a default.
  template <typename Value>
  bool Set(CURLoption option, Value value) {
    ok_ = ok_ && handle_ && curl_easy_setopt(handle_.get(), option, value) == CURLE_OK;
    return ok_;
  }
  bool Ok() const { return ok_; }

 private:
  struct Deleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  std::unique_ptr<CURL, Deleter> handle_;
  bool ok_ = true;
};

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

}  // namespace pindrel
