/*
 * Turns a captcha result into a go-ahead or an ApiError by way of one of two verifiers. One only
 * looks whether both fields are filled; the other posts them to a configured URL and reads the
 * verdict from the HTTP status and the JSON answer. A caller gets its verifier from a factory at
 * the bottom and hands it to the gate at the top.
 */
#include "auth/captcha.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "api/errors.h"

namespace mirelle::auth {

// Returning normally is the go-ahead, so every verdict but pass has to throw: a new enum value
// without its own case would drop out of the switch and count as a pass.
void require_passed_captcha(CaptchaVerifier& verifier, const CaptchaResult& r) {
  if (r.ticket.empty() || r.randstr.empty()) throw ApiError(400, "请先完成安全验证");
  switch (verifier.check(r)) {
    case CaptchaVerdict::pass: return;
    case CaptchaVerdict::fail: throw ApiError(400, "安全验证没通过，请再试一次");
    case CaptchaVerdict::unavailable: throw ApiError(503, "暂时无法完成安全验证，请稍后再试");
  }
}

namespace {
class PresenceOnly : public CaptchaVerifier {
 public:
  CaptchaVerdict check(const CaptchaResult& r) override {
    return r.ticket.empty() || r.randstr.empty() ? CaptchaVerdict::fail : CaptchaVerdict::pass;
  }
  bool asks_vendor() const override { return false; }
  std::string description() const override { return "presence of a ticket only (not checked with the vendor)"; }
};

size_t collect(char* data, size_t size, size_t n, void* out) {
  auto* s = static_cast<std::string*>(out);
  // Returning anything but size * n makes libcurl abort with a write error, which check then
  // reports as unavailable.
  if (s->size() + size * n > 64 * 1024) return 0;  // a checker's answer is a few bytes
  s->append(data, size * n);
  return size * n;
}

bool loopback_url(const std::string& url) {
  // Each prefix ends in ':' or '/', so a longer host name such as localhost.example does not
  // match.
  for (const char* p : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/", "http://[::1]:", "http://[::1]/"})
    if (url.rfind(p, 0) == 0) return true;
  return false;
}

class Relay : public CaptchaVerifier {
 public:
  Relay(std::string url, std::string app_id) : url_(std::move(url)), app_id_(std::move(app_id)) {
    if (url_.rfind("https://", 0) != 0 && !loopback_url(url_))
      throw std::runtime_error("ZORV_CAPTCHA_VERIFY_URL must be https:// (plain http:// only on loopback)");
  }

  CaptchaVerdict check(const CaptchaResult& r) override {
    if (r.ticket.empty() || r.randstr.empty()) return CaptchaVerdict::fail;
    std::string body =
        nlohmann::json{{"appId", app_id_}, {"ticket", r.ticket}, {"randstr", r.randstr}, {"userIp", r.client}}.dump();
    std::string answer;
    long status = 0;
    CURL* c = curl_easy_init();
    if (!c) return CaptchaVerdict::unavailable;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    // libcurl keeps pointers to this list and to the body, not copies, so both must live until the
    // transfer is over.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
    // Following a redirect would carry the ticket to a URL the constructor never checked; a 302
    // comes back as it is and counts as a fail below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK || status >= 500 || status < 200) return CaptchaVerdict::unavailable;
    if (status >= 300) return CaptchaVerdict::fail;
    // With exceptions off, bad JSON gives a discarded value, which is not an object, so a 200 with
    // an empty body fails.
    auto j = nlohmann::json::parse(answer, nullptr, false);
    return j.is_object() && j.value("ok", false) == true ? CaptchaVerdict::pass : CaptchaVerdict::fail;
  }
  bool asks_vendor() const override { return true; }
  std::string description() const override { return "checked with the vendor through ZORV_CAPTCHA_VERIFY_URL"; }

 private:
  std::string url_, app_id_;
};
}  // namespace

std::unique_ptr<CaptchaVerifier> presence_only_captcha() { return std::make_unique<PresenceOnly>(); }

std::unique_ptr<CaptchaVerifier> relay_captcha(const std::string& url, const std::string& app_id) {
  return std::make_unique<Relay>(url, app_id);
}

}  // namespace mirelle::auth
