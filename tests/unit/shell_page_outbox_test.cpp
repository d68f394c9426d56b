// A page's outbox: what the host sent a page, in order, handed over a batch at a time and bounded by bytes, with
// senders that wait for room and a close that releases them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/page_outbox.hpp"

using ortavo::shell::PageDelivery;
using ortavo::shell::PageOutbox;

namespace {

PageDelivery message(std::string text) { return {{}, std::move(text)}; }

std::vector<std::string> texts(const std::vector<PageDelivery>& batch) {
  std::vector<std::string> out;
  for (const auto& delivery : batch) out.push_back(delivery.text);
  return out;
}

}  // namespace

TEST(ShellPageOutbox, OneFlushIsDueAtATimeAndABatchTakesAllThatWaitsInOrder) {
  PageOutbox outbox(1000);
  EXPECT_EQ(outbox.push(message("a")), PageOutbox::Pushed::flush);
  EXPECT_EQ(outbox.push(message("b")), PageOutbox::Pushed::queued) << "a flush is already scheduled";
  EXPECT_EQ(texts(outbox.take_batch()), (std::vector<std::string>{"a", "b"}));

  // A second batch may travel while the page works on the first; what comes after those waits behind them.
  EXPECT_EQ(outbox.push(message("c")), PageOutbox::Pushed::flush);
  EXPECT_EQ(outbox.push(message("d")), PageOutbox::Pushed::queued);
  EXPECT_EQ(texts(outbox.take_batch()), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(outbox.push(message("e")), PageOutbox::Pushed::queued);
  EXPECT_TRUE(outbox.take_batch().empty());
  EXPECT_EQ(outbox.held_bytes(), 5u);
  EXPECT_TRUE(outbox.batch_taken()) << "more is queued: flush now";
  EXPECT_EQ(texts(outbox.take_batch()), (std::vector<std::string>{"e"}));
  EXPECT_FALSE(outbox.batch_taken());
  EXPECT_FALSE(outbox.batch_taken());
  EXPECT_EQ(outbox.held_bytes(), 0u);

  // Idle again: the next push asks for a flush; a flush that finds nothing leaves the outbox idle.
  EXPECT_EQ(outbox.push(message("f")), PageOutbox::Pushed::flush);
  EXPECT_EQ(texts(outbox.take_batch()), (std::vector<std::string>{"f"}));
  EXPECT_FALSE(outbox.batch_taken());
  EXPECT_TRUE(outbox.take_batch().empty());
  EXPECT_EQ(outbox.push(message("g")), PageOutbox::Pushed::flush);
}

// The page gets only the events it listens for: what it does not want never counts as on its way, and a batch
// it wants none of must not stand in for an older batch still travelling.
TEST(ShellPageOutbox, OnlyWhatThePageWantsIsOnItsWay) {
  PageOutbox outbox(1000);
  auto wants_no_events = [](const PageDelivery& delivery) { return delivery.event.empty(); };
  outbox.push(message("aaaa"));
  EXPECT_EQ(texts(outbox.take_batch(wants_no_events)), (std::vector<std::string>{"aaaa"}));
  EXPECT_EQ(outbox.push({"tick", "bb"}), PageOutbox::Pushed::flush);
  EXPECT_TRUE(outbox.take_batch(wants_no_events).empty()) << "filtered out whole";
  EXPECT_EQ(outbox.held_bytes(), 4u) << "the first batch alone is on its way";

  outbox.push({"tick", "ccc"});
  outbox.push(message("dd"));
  EXPECT_EQ(texts(outbox.take_batch(wants_no_events)), (std::vector<std::string>{"dd"}));
  EXPECT_EQ(outbox.held_bytes(), 6u) << "what travels, not what was dropped";
  outbox.push(message("e"));
  EXPECT_TRUE(outbox.take_batch().empty()) << "two batches are on their way";
  EXPECT_TRUE(outbox.batch_taken());
  EXPECT_EQ(outbox.held_bytes(), 3u);
  EXPECT_EQ(texts(outbox.take_batch(wants_no_events)), (std::vector<std::string>{"e"}));
  EXPECT_FALSE(outbox.batch_taken());
  EXPECT_FALSE(outbox.batch_taken());
  EXPECT_EQ(outbox.held_bytes(), 0u);
}

TEST(ShellPageOutbox, SendersWaitForRoomWhileWhatWaitsReachesTheBound) {
  PageOutbox outbox(10);
  int woken = 0;
  outbox.when_room([&] { ++woken; });
  EXPECT_EQ(woken, 1) << "room now: called at once";

  // A delivery past the bound is still taken; the bound holds back only the next send.
  outbox.push(message("123456"));
  outbox.push(message("789012"));
  EXPECT_FALSE(outbox.has_room());
  outbox.when_room([&] { ++woken; });
  outbox.when_room([&] { ++woken; });
  EXPECT_EQ(woken, 1);

  // Taking the batch makes the room, even before the page has run it: the next batch fills meanwhile.
  EXPECT_EQ(outbox.take_batch().size(), 2u);
  EXPECT_EQ(woken, 3);
  EXPECT_TRUE(outbox.has_room());
  outbox.push(message("abcdefghij"));
  EXPECT_FALSE(outbox.has_room());
  EXPECT_EQ(outbox.held_bytes(), 22u) << "at most the bound and one delivery waits, beside the batches on their way";
}

TEST(ShellPageOutbox, AGonePageDropsWhatItHeldAndReleasesItsSenders) {
  PageOutbox outbox(4);
  outbox.push(message("queued"));
  bool woken = false;
  outbox.when_room([&] { woken = true; });
  outbox.close();
  EXPECT_TRUE(woken);
  EXPECT_TRUE(outbox.is_closed());
  EXPECT_TRUE(outbox.has_room()) << "nobody waits for a page that is gone";
  EXPECT_EQ(outbox.held_bytes(), 0u);
  EXPECT_EQ(outbox.push(message("late")), PageOutbox::Pushed::closed);
  EXPECT_TRUE(outbox.take_batch().empty());
  bool at_once = false;
  outbox.when_room([&] { at_once = true; });
  EXPECT_TRUE(at_once);
}

// Senders on several threads against a taker that drains as the main thread does: every delivery arrives once,
// each sender's in its own order, and no sender ever runs more than one delivery past the bound.
TEST(ShellPageOutbox, ConcurrentSendersLoseNothingAndKeepTheirOrder) {
  constexpr int senders = 4, each = 2000;
  constexpr std::size_t bound = 64;
  PageOutbox outbox(bound);
  std::atomic<std::size_t> most_held = 0;
  std::vector<std::thread> threads;
  for (int s = 0; s < senders; ++s) {
    threads.emplace_back([&, s] {
      for (int n = 0; n < each; ++n) {
        while (!outbox.has_room()) {
          std::atomic<bool> ready = false;
          outbox.when_room([&] { ready = true; });
          while (!ready) std::this_thread::yield();
        }
        outbox.push(message(std::to_string(s) + ":" + std::to_string(n)));
      }
    });
  }
  std::vector<int> next(senders, 0);
  int received = 0;
  bool in_order = true;
  while (received < senders * each) {
    auto batch = outbox.take_batch();
    most_held = std::max<std::size_t>(most_held, outbox.held_bytes());
    for (const auto& delivery : batch) {
      const auto colon = delivery.text.find(':');
      const int s = std::stoi(delivery.text.substr(0, colon)), n = std::stoi(delivery.text.substr(colon + 1));
      in_order = in_order && n == next[s];
      next[s] = n + 1;
      ++received;
    }
    outbox.batch_taken();
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(received, senders * each);
  // Each sender may add one delivery past the bound after its room check (a delivery here is under 10 bytes),
  // both to what waits and to each batch on its way, which was waiting before.
  EXPECT_LE(most_held.load(), (1 + PageOutbox::batches_on_way) * (bound + senders * 10));
}
