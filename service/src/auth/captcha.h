// Checking a captcha result before a phone code is sent. The vendor's answer is what makes a ticket
// worth anything; a verifier that cannot ask the vendor says so, so the start-up log can warn.
#pragma once
#include <memory>
#include <string>

namespace mirelle::auth {

struct CaptchaResult {
  std::string ticket, randstr;
  std::string client;  // the client's address, which vendors weigh in
};

enum class CaptchaVerdict { pass, fail, unavailable };

class CaptchaVerifier {
 public:
  virtual ~CaptchaVerifier() = default;
  virtual CaptchaVerdict check(const CaptchaResult& r) = 0;
  virtual bool asks_vendor() const = 0;
  virtual std::string description() const = 0;  // for the start-up log; names no secret
};

// A phone code is sent only for a result the verifier passes: ApiError 400 for a missing or failed
// result, 503 while the verifier cannot say.
void require_passed_captcha(CaptchaVerifier& verifier, const CaptchaResult& r);

// Only sees that a result is there. Anyone can make one up, so the service warns at start.
std::unique_ptr<CaptchaVerifier> presence_only_captcha();

// Asks a checker of the operator's (a small relay that holds the vendor's secret key and calls
// the vendor) over HTTPS, or plain HTTP on loopback: POST {"appId","ticket","randstr","userIp"}
// as JSON; a 2xx answer whose JSON has "ok": true passes, another 2xx or a 4xx fails, anything
// else (no answer in 5 s, 5xx) is unavailable. Throws std::runtime_error for an unusable URL.
std::unique_ptr<CaptchaVerifier> relay_captcha(const std::string& url, const std::string& app_id);

}  // namespace mirelle::auth
