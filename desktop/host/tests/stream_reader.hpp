#pragma once
// A page's event stream as a test reads it: on a thread of its own, until
// the host ends it or the reader is destroyed (which hangs up).
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace pexlor::desktop::testing {

// Reads one event stream on a thread of its own until it ends or the test stops it.
struct StreamReader {
    std::mutex mutex;
    std::string received;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::thread thread;
    std::unique_ptr<httplib::Client> client;

    void start(std::string host, int port, httplib::Headers headers, std::string path = "/_pexlor/events") {
        client = std::make_unique<httplib::Client>(host, port);
        client->set_read_timeout(10, 0);
        thread = std::thread([this, headers, path] {
            auto& c = *client;
            c.Get(path, headers, [this](const char* data, std::size_t size) {
                std::lock_guard lock(mutex);
                received.append(data, size);
                return !stop.load();
            });
            ended = true;
        });
    }
    bool wait_for_text(std::string_view text) {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard lock(mutex);
                if (received.find(text) != std::string::npos) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Hangs up at once: an idle stream carries nothing that would end the read.
    ~StreamReader() {
        stop = true;
        if (client) client->stop();
        if (thread.joinable()) thread.join();
    }
};

}  // namespace pexlor::desktop::testing
