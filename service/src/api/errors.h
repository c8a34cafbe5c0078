// Every refusal travels as an ApiError and leaves the service as {"error": "...", "needVerify"?}.
#pragma once
#include <stdexcept>
#include <string>

namespace mirelle {

struct ApiError : std::runtime_error {
  int status;
  bool need_verify;
  long retry_after_s = 0;  // sent as Retry-After (a 429, 503 or 507)
  ApiError(int status, const std::string& message, bool need_verify = false)
      : std::runtime_error(message), status(status), need_verify(need_verify) {}
  static ApiError too_many(const std::string& message, long retry_after_s) {
    ApiError e(429, message);
    e.retry_after_s = retry_after_s;
    return e;
  }
  static ApiError unavailable(const std::string& message, long retry_after_s) {
    ApiError e(503, message);
    e.retry_after_s = retry_after_s;
    return e;
  }
};

// The texts the client shows as they stand.
namespace msg {
inline constexpr const char* kBadJson = "请求格式不对";
inline constexpr const char* kTooDeep = "请求内容嵌套太深";
inline constexpr const char* kTooLarge = "内容太大了，请缩短后再试";
inline constexpr const char* kNotFound = "找不到请求的内容";
inline constexpr const char* kNoAuth = "请先登录";
inline constexpr const char* kInternal = "服务出了点问题，请稍后再试";
inline constexpr const char* kBadHost = "请求来源不被允许";
inline constexpr const char* kNeedVerify = "为了账号安全，请先验证身份";
inline constexpr const char* kTooManyConnections = "连接太多了，请稍后再试";
inline constexpr const char* kDiskFull = "服务器的存储空间满了，这次没有保存，请稍后再试";
inline constexpr const char* kDatabaseDown = "数据库暂时连不上，请稍后再试";
inline constexpr const char* kNotJson = "请求内容应为 JSON（content-type: application/json）";
}  // namespace msg

}  // namespace mirelle
