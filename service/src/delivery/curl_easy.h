// A libcurl easy handle that cleans up after itself, with the settings every code channel shares.
#pragma once
#include <curl/curl.h>

#include <memory>
#include <string>

#include "delivery/channels.h"

namespace mirelle::delivery {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlList = std::unique_ptr<curl_slist, SlistDeleter>;

inline CurlHandle bounded_handle() {
  CurlHandle h(curl_easy_init());
  if (!h) throw DeliveryFailed("libcurl could not start a transfer");
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);  // many threads; no SIGALRM for timeouts
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
  return h;
}

inline std::string curl_failure(CURLcode rc, const char* detail) {
  std::string why = curl_easy_strerror(rc);
  if (detail && *detail) why += std::string(": ") + detail;
  return why;
}

}  // namespace mirelle::delivery
