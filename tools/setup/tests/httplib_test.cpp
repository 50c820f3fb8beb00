// cpp-httplib's server and client over loopback, in both builds (the Windows
// one from the whole header, over Winsock).
#include <httplib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace httplib_test {
namespace {

TEST(Httplib, ServesLoopbackRequests) {
  httplib::Server server;
  server.Get("/ping", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("pong", "text/plain");
  });
  server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.body, request.get_header_value("Content-Type").c_str());
  });
  // The system picks a free port, so the test cannot clash with one in use; a failed bind gives no
  // positive number.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });  // the socket already listens

  httplib::Client client("127.0.0.1", port);
  // More than a single IP packet can carry, so both sides must put the body together from several
  // reads.
  const std::string body(100'000, 'b');
  const auto ping = client.Get("/ping");
  const auto echo = client.Post("/echo", body, "application/json");
  const auto missing = client.Get("/nothing");
  // Stop and join come before the assertions: a failed ASSERT returns at once, and destroying a
  // thread still joinable would end the whole test program.
  server.stop();
  serving.join();

  ASSERT_TRUE(ping) << httplib::to_string(ping.error());
  EXPECT_EQ(ping->status, 200);
  EXPECT_EQ(ping->body, "pong");
  ASSERT_TRUE(echo) << httplib::to_string(echo.error());
  EXPECT_EQ(echo->body, body);
  EXPECT_EQ(echo->get_header_value("Content-Type"), "application/json");
  // A 404 is still an answer, so the result holds a response; it is empty only when the request
  // itself fails.
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

}  // namespace
}  // namespace httplib_test
