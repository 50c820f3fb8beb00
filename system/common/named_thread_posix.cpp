// Native build: pthreads. The Windows build uses win32/named_thread.cpp.
#ifndef _WIN32
#include <pthread.h>

#include <cstring>

#include "system/common/named_thread.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::system {

// A pthread_t has no value that means none, so the presence of the Impl carries the state: it
// exists only while the thread is neither joined nor detached.
struct NamedThread::Impl {
    pthread_t thread{};
};

namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

// Takes the Start over from spawn, so the name and the body are freed on this thread once the body
// has returned.
void* thread_main(void* raw) {
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    // Linux allows 15 bytes of name.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

}  // namespace

NamedThread::NamedThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedThread::NamedThread(NamedThread&&) noexcept = default;
NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    // Without this check a self-move would detach the thread and leave its handle looking
    // joinable.
    if (this != &other) {
        // Dropping a pthread_t releases nothing, so the thread held until now is detached before
        // its Impl is replaced.
        if (impl_) pthread_detach(impl_->thread);
        impl_ = std::move(other.impl_);
    }
    return *this;
}
NamedThread::~NamedThread() {
    if (impl_) pthread_detach(impl_->thread);
}

std::expected<NamedThread, std::string> NamedThread::spawn(std::string name, std::size_t stack_reservation,
                                                           std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_reservation);
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
    auto impl = std::make_unique<Impl>();
    // The new thread may run, and even free the Start, before this call returns. On success
    // nothing may touch or free it here before the release below.
    const int error = pthread_create(&impl->thread, &attributes, thread_main, start.get());
    pthread_attr_destroy(&attributes);
    // pthread_create returns its error number instead of setting errno. The Start is still owned
    // here and is freed on return.
    if (error != 0) return std::unexpected(format_os_error(std::strerror(error), error));
    start.release();  // the thread owns it now
    return NamedThread(std::move(impl));
}

void NamedThread::join() {
    if (!impl_) return;
    pthread_join(impl_->thread, nullptr);
    // Clearing the Impl keeps the destructor from detaching a thread that is already joined.
    impl_.reset();
}

}  // namespace pexlor::system
#endif
