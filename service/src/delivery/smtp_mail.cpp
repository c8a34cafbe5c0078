/*
 * Mails an issued code to its target through libcurl. deliver composes the message, sets up one
 * handle for the transfer and lets libcurl pull the text through read_message; a result other than
 * CURLE_OK becomes a DeliveryFailed exception. The error buffer, the recipient list and the Reader
 * live on deliver's stack, and the handle keeps only their addresses, so they must last until
 * curl_easy_perform returns.
 */
#include <sodium.h>

#include <chrono>
#include <cstring>

#include "delivery/code_message.h"
#include "delivery/curl_easy.h"
#include "util/ids.h"

namespace mirelle::delivery {

namespace {
struct Reader {
  const std::string& text;
  size_t at = 0;
};

// Copies no more than what is left of the text; once that is used up it returns 0, which libcurl
// takes as the end of the mail.
size_t read_message(char* buf, size_t size, size_t n, void* user) {
  auto* r = static_cast<Reader*>(user);
  size_t len = std::min(size * n, r->text.size() - r->at);
  std::memcpy(buf, r->text.data() + r->at, len);
  r->at += len;
  return len;
}

std::string domain_of(const std::string& address) {
  auto at = address.rfind('@');
  return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

class SmtpChannel : public CodeChannel {
 public:
  explicit SmtpChannel(SmtpSettings s) : s_(std::move(s)) {}

  void deliver(const auth::IssuedCode& c) override {
    auto now = std::chrono::system_clock::now();
    long long secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // substr(5) cuts the five characters of "code-" off the new id, and the sender's domain goes
    // after the @.
    std::string message =
        compose_mail(c, {s_.from, rfc5322_date(secs), new_id("code-").substr(5) + "@" + domain_of(s_.from)});

    CurlHandle h = bounded_handle();
    CURL* e = h.get();
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_URL, s_.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // A plain connection is accepted only to a server on this machine; anywhere else the mail
    // goes out encrypted or not at all.
    curl_easy_setopt(e, CURLOPT_USE_SSL, loopback_host(url_host(s_.url)) ? CURLUSESSL_TRY : CURLUSESSL_ALL);
    if (!s_.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, s_.ca_file.c_str());
    if (!s_.user.empty()) {
      curl_easy_setopt(e, CURLOPT_USERNAME, s_.user.c_str());
      curl_easy_setopt(e, CURLOPT_PASSWORD, s_.password.c_str());
    }
    std::string mail_from = "<" + s_.from + ">";
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, mail_from.c_str());
    // libcurl copies string options but not this list, so rcpt has to outlive the transfer.
    CurlList rcpt(curl_slist_append(nullptr, ("<" + c.target + ">").c_str()));
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt.get());
    Reader reader{message};
    curl_easy_setopt(e, CURLOPT_READFUNCTION, read_message);
    curl_easy_setopt(e, CURLOPT_READDATA, &reader);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    CURLcode rc = curl_easy_perform(e);
    if (rc != CURLE_OK) throw DeliveryFailed(curl_failure(rc, error));
  }

  std::string description() const override {
    // Keep in step with CURLOPT_USE_SSL in deliver: CURLUSESSL_TRY is "if offered", CURLUSESSL_ALL
    // is plain "STARTTLS".
    std::string how = url_scheme(s_.url) == "smtps" ? "TLS" : loopback_host(url_host(s_.url)) ? "STARTTLS if offered" : "STARTTLS";
    return "e-mail over SMTP " + url_host(s_.url) + " (" + how + ", from " + s_.from +
           (s_.user.empty() ? ", no login" : ", login " + s_.user) + ")";
  }

 private:
  SmtpSettings s_;
};
}  // namespace

std::unique_ptr<CodeChannel> smtp_channel(SmtpSettings s) { return std::make_unique<SmtpChannel>(std::move(s)); }

}  // namespace mirelle::delivery
