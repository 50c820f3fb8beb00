// The Windows update tests' other process:
//   --serve FOLDER   cpp-httplib on 127.0.0.1: FOLDER's files with
//                    Content-Length, /chunked/<file> without it, /status/<n>
//                    answering n, /accept echoing the Accept header,
//                    /redirect?to=URL a 302 there, /drip/<file> a byte every
//                    50 ms, /short/<file> a third of it and the connection
//                    closed, /stall/<file> a third and 3 s of nothing
//                    (all with the whole Content-Length); the port
//                    goes to FOLDER\port once it listens.
//   --touch FILE     writes FILE (a program the shell started with parameters).
//   /PASSIVE         an installer in passive mode: writes its arguments to
//                    the file PEXLOR_TEST_INSTALL_MARKER names.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    const auto temporary = path.string() + ".tmp";
    std::ofstream(temporary, std::ios::binary) << text;
    std::filesystem::rename(temporary, path);
}

int serve(const std::filesystem::path& folder) {
    httplib::Server server;
    server.Get("/accept", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_header_value("Accept"), "text/plain");
    });
    server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
    });
    server.Get(R"(/chunked/(.+))", [folder](const httplib::Request& request, httplib::Response& response) {
        auto body = std::make_shared<std::string>(read_file(folder / request.matches[1].str()));
        response.set_chunked_content_provider("application/octet-stream",
                                              [body](std::size_t offset, httplib::DataSink& sink) {
                                                  if (offset < body->size()) {
                                                      const auto part = std::min<std::size_t>(body->size() - offset, 65536);
                                                      sink.write(body->data() + offset, part);
                                                  } else {
                                                      sink.done();
                                                  }
                                                  return true;
                                              });
    });
    server.Get("/redirect", [](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect(request.get_param_value("to"), 302);
    });
    // The whole length announced, then one byte every 50 ms until the client leaves.
    server.Get(R"(/drip/(.+))", [folder](const httplib::Request& request, httplib::Response& response) {
        auto body = std::make_shared<std::string>(read_file(folder / request.matches[1].str()));
        response.set_content_provider(body->size(), "application/octet-stream",
                                      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                          return sink.write(body->data() + offset, 1);
                                      });
    });
    // The whole length announced, a third of it sent, then the connection closed.
    server.Get(R"(/short/(.+))", [folder](const httplib::Request& request, httplib::Response& response) {
        auto body = std::make_shared<std::string>(read_file(folder / request.matches[1].str()));
        response.set_content_provider(body->size(), "application/octet-stream",
                                      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset >= body->size() / 3) return false;
                                          return sink.write(body->data(), body->size() / 3);
                                      });
    });
    // The whole length announced, a third of it sent, then nothing for 3 s before the close.
    server.Get(R"(/stall/(.+))", [folder](const httplib::Request& request, httplib::Response& response) {
        auto body = std::make_shared<std::string>(read_file(folder / request.matches[1].str()));
        response.set_content_provider(body->size(), "application/octet-stream",
                                      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset == 0) return sink.write(body->data(), body->size() / 3);
                                          std::this_thread::sleep_for(std::chrono::seconds(3));
                                          return false;
                                      });
    });
    server.Get(R"(/(.+))", [folder](const httplib::Request& request, httplib::Response& response) {
        const auto path = folder / request.matches[1].str();
        if (!std::filesystem::is_regular_file(path)) {
            response.status = 404;
            return;
        }
        response.set_content(read_file(path), "application/octet-stream");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    write_file(folder / "port", std::to_string(port));
    return server.listen_after_bind() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--serve") return serve(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--touch") {
        write_file(argv[2], "started");
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "/PASSIVE") {
        const char* marker = std::getenv("PEXLOR_TEST_INSTALL_MARKER");
        if (marker == nullptr) return 3;
        std::string arguments;
        for (int i = 1; i < argc; ++i) arguments += std::string(i > 1 ? " " : "") + argv[i];
        write_file(marker, arguments);
        return 0;
    }
    return 2;
}
