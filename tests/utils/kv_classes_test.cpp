#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kv_classes.h"

namespace kv {
namespace {

TEST(TScaleMan, CoefficientsFollowResolutionSpeedAndAmplitude) {
  TScaleMan scale(0.005, 254.0);  // 10 pixels per millimetre
  EXPECT_DOUBLE_EQ(scale.GetPixelsPerMM(), 10.0);
  EXPECT_DOUBLE_EQ(scale.GetCountsToPixelsBase(), 0.05);
  EXPECT_DOUBLE_EQ(scale.GetSamplesToPixelsBase(), 0.02);

  scale.InitScaleCoeff(50, 20);
  EXPECT_DOUBLE_EQ(scale.GetPixelsPerSample(), 1.0);  // 50 mm/s = 0.1 mm per sample
  EXPECT_DOUBLE_EQ(scale.GetPixelsPerCount(), 1.0);   // 20 mm/mV x 0.005 mV

  scale.InitByCanvas(508.0);  // a printer: same settings, twice the pixels
  EXPECT_DOUBLE_EQ(scale.GetSpeed(), 50);
  EXPECT_DOUBLE_EQ(scale.GetPixelsPerSample(), 2.0);
  EXPECT_DOUBLE_EQ(scale.GetPixelsPerCount(), 2.0);
}

TEST(TNotifyEvents, CallsEveryOtherSubscriberInOrder) {
  TNotifyEvents events;
  std::string calls;
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(events.Subscribe(&a, [&](const void* s) { calls += s == &b ? "a" : "?"; }), 0);
  EXPECT_EQ(events.Subscribe(&b, [&](const void*) { calls += "b"; }), 1);
  EXPECT_EQ(events.Subscribe(&c, [&](const void*) { calls += "c"; }), 2);
  events.Subscribe(&a, [&](const void*) { calls += "A"; });

  events.NotifySubscribers(&b);  // the sender is not told of its own change
  EXPECT_EQ(calls, "acA");

  calls.clear();
  events.Unsubscribe(&a);  // every subscription of the key
  events.NotifySubscribers(nullptr);
  EXPECT_EQ(calls, "bc");
  EXPECT_EQ(events.Count(), 2);
}

TEST(TNotifyEvents, SubscriberRemovedDuringAPassIsNotCalled) {
  TNotifyEvents events;
  std::string calls;
  int a = 0, b = 0, c = 0;
  events.Subscribe(&a, [&](const void*) {
    calls += "a";
    events.Unsubscribe(&b);
    events.Subscribe(&c, [&](const void*) { calls += "c"; });
  });
  events.Subscribe(&b, [&](const void*) { calls += "b"; });
  events.NotifySubscribers(nullptr);
  EXPECT_EQ(calls, "a");  // b removed, c added for the next pass
}

TEST(TWaitCursorHook, NotificationShowsTheInstalledCursorOnce) {
  int shown = 0, restored = 0;
  TWaitCursorHook::SetFactory([&] {
    ++shown;
    return std::shared_ptr<void>(nullptr, [&](void*) { ++restored; });
  });
  TNotifyEvents events;
  int key = 0;
  events.Subscribe(&key, [&](const void*) { EXPECT_EQ(restored, shown - 1); });  // shown while called
  events.NotifySubscribers(nullptr);
  TWaitCursorHook::SetFactory(nullptr);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(TWaitCursorHook::Show(), nullptr);  // no hook: nothing happens
}

}  // namespace
}  // namespace kv
