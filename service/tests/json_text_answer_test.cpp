// Kept JSON text sent from where it lies: the client receives exactly those bytes, with their
// length announced, for whole reads, ranges and HEAD alike.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "api/http_server.h"

using namespace mirelle;

namespace {

class JsonTextAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Large enough to leave in many TCP segments, with multi-byte characters across the middle.
    std::string body = "[";
    for (int i = 0; i < 20000; i++) body += std::string(i ? "," : "") + "{\"n\":" + std::to_string(i) + ",\"t\":\"第" + std::to_string(i) + "条\"}";
    body += "]";
    text = std::make_shared<const std::string>(std::move(body));
    server.Get("/list", [this](const httplib::Request&, httplib::Response& res) { send_json_text(res, text); });
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  void TearDown() override {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  std::shared_ptr<const std::string> text;
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

TEST_F(JsonTextAnswer, TheWholeTextArrivesWithItsLength) {
  httplib::Client client("127.0.0.1", port);
  for (int round = 0; round < 2; round++) {  // the second over the same kept connection
    auto res = client.Get("/list");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(text->size()));
    EXPECT_FALSE(res->has_header("Transfer-Encoding"));
    EXPECT_EQ(res->body, *text);
  }
}

TEST_F(JsonTextAnswer, RangesAndHeadReadTheSameText) {
  httplib::Client client("127.0.0.1", port);
  struct Case {
    std::string range;
    size_t from, length;
  } cases[] = {
      {"bytes=0-0", 0, 1},
      {"bytes=100-4099", 100, 4000},
      {"bytes=-10", text->size() - 10, 10},
      {"bytes=" + std::to_string(text->size() - 5) + "-", text->size() - 5, 5},
  };
  for (const auto& c : cases) {
    auto res = client.Get("/list", {{"Range", c.range}});
    ASSERT_TRUE(res) << c.range;
    EXPECT_EQ(res->status, 206) << c.range;
    EXPECT_EQ(res->body, text->substr(c.from, c.length)) << c.range;
  }
  auto head = client.Head("/list");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(text->size()));
  EXPECT_TRUE(head->body.empty());
}

}  // namespace
