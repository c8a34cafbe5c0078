#include <map>

#include "delivery/code_message.h"
#include "delivery/curl_easy.h"

namespace mirelle::delivery {

namespace {
// Keeps the first 200 bytes for the error message: with 150 held, a block of 100 adds 50. It still
// reports the whole block as taken, because libcurl aborts the transfer on a smaller count.
size_t keep_some(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (out->size() < 200) out->append(data, std::min(size * n, 200 - out->size()));
  return size * n;
}

// One HTTP POST per code to a text-message gateway, its body built from a template. Another
// gateway with another request shape fits by its template, content type and auth header.
class SmsGatewayChannel : public CodeChannel {
 public:
  explicit SmsGatewayChannel(SmsSettings s) : s_(std::move(s)) {}

  void deliver(const auth::IssuedCode& c) override {
    // A template made for a provider's code message (only {code}) would send a notice as a code
    // message with no code in it; such a notice is not sent, and the log says why.
    if (c.purpose == "notice" && s_.body_template.find("{text}") == std::string::npos)
      throw DeliveryFailed("the gateway template has no {text}, which an account notice needs");
    std::map<std::string, std::string> values{{"phone", c.target},
                                              {"code", c.code},
                                              {"purpose", c.purpose},
                                              {"minutes", std::to_string((c.valid_for + 59'999) / 60'000)},
                                              {"text", sms_text(c)}};
    std::string body = fill_template(s_.body_template, values, body_kind_for(s_.content_type));

    CurlHandle h = bounded_handle();
    CURL* e = h.get();
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_URL, s_.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    CurlList headers(curl_slist_append(nullptr, ("Content-Type: " + s_.content_type).c_str()));
    if (!s_.auth_header.empty()) curl_slist_append(headers.get(), s_.auth_header.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    std::string answer;
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, keep_some);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &answer);
    CURLcode rc = curl_easy_perform(e);
    if (rc != CURLE_OK) throw DeliveryFailed(curl_failure(rc, error));
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) throw DeliveryFailed("gateway answered HTTP " + std::to_string(status) + ": " + answer);
  }

  std::string description() const override {
    // Shows only the scheme and host; the path, query and auth header value stay out of the
    // start-up line.
    return "text messages through the gateway at " + url_scheme(s_.url) + "://" + url_host(s_.url) +
           (s_.auth_header.empty() ? " (no auth header)" : " (with auth header)");
  }

 private:
  SmsSettings s_;
};
}  // namespace

std::unique_ptr<CodeChannel> sms_gateway_channel(SmsSettings s) {
  return std::make_unique<SmsGatewayChannel>(std::move(s));
}

}  // namespace mirelle::delivery
