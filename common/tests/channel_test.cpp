/*
 * Checks a channel's order of delivery and what each end sees once the other is gone.
 */
#include "common/channel.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using tessomar_common::make_channel;

TEST(Channel, DeliversInOrderAndClosesWhenEverySenderIsGone) {
  auto [tx, rx] = make_channel<int>();
  auto second = tx;
  // The thread takes over the first sender, so after the join only `second` keeps the channel
  // open.
  std::thread producer([tx = std::move(tx)] {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tx.send(i));
  });
  producer.join();
  EXPECT_EQ(rx.recv(), 0);
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_FALSE(rx.recv_timeout(20ms));  // the second sender still lives
  second.release();
  EXPECT_FALSE(rx.recv());
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

}  // namespace
