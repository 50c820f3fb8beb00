/*
 * Checks the channel's order, closing and timed receive, then the exact wording of system error
 * texts. The channel tests move senders and receivers into short scopes to end their lives at a
 * chosen point, and one sends from a second thread while the first waits.
 */
#include "system/common/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "system/common/named_thread.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::system {
namespace channel_test {
namespace {

using namespace std::chrono_literals;

TEST(Channel, KeepsOrderAcrossSendersAndClosesWithEitherSide) {
    auto [sender, receiver] = make_channel<int>();
    // A copy feeds the same queue, so both senders have to go before the channel counts as closed.
    Sender<int> second = sender;
    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(second.send(2));
    EXPECT_EQ(receiver.try_recv(), 1);
    EXPECT_EQ(receiver.try_recv(), 2);
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
    // A deadline receive on an empty open channel times out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver.recv_until(start + 20ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    // Values sent before the senders went stay receivable; then recv returns at once.
    sender.send(3);
    { auto gone = std::move(sender); }
    { auto gone = std::move(second); }
    // The queued 3 comes out first; only the next recv reports the closed channel.
    EXPECT_EQ(receiver.recv(), 3);
    EXPECT_EQ(receiver.recv(), std::nullopt);

    auto [orphan, dropped] = make_channel<int>();
    { auto gone = std::move(dropped); }
    EXPECT_FALSE(orphan.send(4)) << "the receiver is gone";
}

TEST(Channel, DeadlineReceiveWakesOnASendFromAnotherThread) {
    auto [sender, receiver] = make_channel<std::string>();
    // The thread gets its own copy of the sender, so the channel stays open after the thread ends.
    auto thread = NamedThread::spawn("pexlor-test", kDefaultThreadStack, [s = sender] { s.send("hello"); });
    ASSERT_TRUE(thread);
    // Ten seconds is an upper limit; the send should end the wait well before it.
    EXPECT_EQ(receiver.recv_until(std::chrono::steady_clock::now() + 10s), "hello");
    thread->join();
    EXPECT_FALSE(thread->joinable());
}

TEST(SystemErrorText, StepMessageAndCode) {
    // The line break at the end of the message is trimmed, and code 5 is put into 0x80070000,
    // giving 0x80070005. An empty message leaves just the step and the code.
    EXPECT_EQ(format_system_error("CreateWindowExW", "Access is denied.\r\n", hresult_from_win32(5)),
              "CreateWindowExW: Access is denied. (0x80070005)");
    EXPECT_EQ(format_system_error("UpdateLayeredWindow", "", 0x80004005u), "UpdateLayeredWindow: 0x80004005");
    EXPECT_EQ(hresult_from_win32(0x12345678u), 0x80075678u) << "only the low 16 bits of the code";
    EXPECT_EQ(format_os_error("Not enough memory resources are available", 8),
              "Not enough memory resources are available (os error 8)");
}

}  // namespace
}  // namespace channel_test
}  // namespace pexlor::system
