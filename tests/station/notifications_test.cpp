// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "station/notifications.h"

namespace qv::station {
namespace {

TEST(Notifications, PostingOperationsBuildTheirRecords) {
    NotificationQueue queue;
    postSlotLogLine(queue, 2, "Erase Done");
    postSlotStatus(queue, 7, "");
    postSlotProgress(queue, 1, 0x1FF);
    postMessageLine(queue, "bad", LineKind::kAlert);
    postMessageBox(queue, "Find Device Fail");

    auto line = queue.tryPop();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->id, WindowMessage::kMessageLine);
    EXPECT_EQ(std::get<MessageLine>(line->payload).text, "Device03: Erase Done");
    EXPECT_EQ(std::get<MessageLine>(line->payload).kind, LineKind::kOrdinary);

    auto status = queue.tryPop();
    EXPECT_EQ(status->id, WindowMessage::kSlotStatus);
    EXPECT_EQ(std::get<SlotText>(status->payload).slot, 7);
    EXPECT_EQ(std::get<SlotText>(status->payload).text, "");

    auto progress = queue.tryPop();
    EXPECT_EQ(std::get<SlotProgress>(progress->payload).value, 0xFF);  // low 8 bits only

    auto alert = queue.tryPop();
    EXPECT_EQ(std::get<MessageLine>(alert->payload).kind, LineKind::kAlert);
    auto box = queue.tryPop();
    EXPECT_EQ(box->id, WindowMessage::kMessageBox);
    EXPECT_FALSE(queue.tryPop());
}

TEST(Notifications, NumbersMatchTheWindowMessages) {
    EXPECT_EQ(static_cast<std::uint32_t>(WindowMessage::kAutorunSetup), 0x404u);
    EXPECT_EQ(static_cast<std::uint32_t>(WindowMessage::kChipCode), 0x481u);
    EXPECT_EQ(static_cast<std::uint32_t>(WindowMessage::kMessageBox), 0x52Cu);
    EXPECT_STREQ(windowMessageName(WindowMessage::kSlotProgress), "UM_SLOT_PROGRESS");
}

TEST(Notifications, EightThreadsArriveCompleteAndInOrderPerThread) {
    NotificationQueue queue;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < kPerThread; ++i) {
                postSlotStatus(queue, t, std::to_string(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int> next(8, 0);
    int total = 0;
    for (Notification& n : queue.drain()) {
        const SlotText& record = std::get<SlotText>(n.payload);
        // Threads may interleave freely, so the count is kept per slot: each thread posts 0, 1, 2
        // and so on, and its next text must equal the number of records already seen from it.
        EXPECT_EQ(std::stoi(record.text), next[record.slot]);
        ++next[record.slot];
        ++total;
    }
    EXPECT_EQ(total, 8 * kPerThread);
}

TEST(Notifications, WaitPopSeesAPostFromAnotherThread) {
    NotificationQueue queue;
    int wakeups = 0;
    queue.setWakeup([&wakeups] { ++wakeups; });
    std::thread poster([&queue] { postSimple(queue, WindowMessage::kRunFinished); });
    auto got = queue.waitPop(5000);
    poster.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, WindowMessage::kRunFinished);
    EXPECT_EQ(wakeups, 1);
    EXPECT_FALSE(queue.waitPop(1));
}

TEST(Notifications, WaitForWorkEndsOnAPostOrAWakeAndPopsNothing) {
    NotificationQueue queue;
    EXPECT_FALSE(queue.waitForWork(1));
    std::thread poster([&queue] { postSimple(queue, WindowMessage::kRunFinished); });
    EXPECT_TRUE(queue.waitForWork(5000));
    poster.join();
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_TRUE(queue.waitForWork(5000));  // still queued
    queue.drain();

    std::thread waker([&queue] { queue.wake(); });
    EXPECT_TRUE(queue.waitForWork(5000));
    waker.join();
    EXPECT_FALSE(queue.waitForWork(1));  // one wake ends one wait
}

}  // namespace
}  // namespace qv::station
