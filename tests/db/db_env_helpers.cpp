// Ends the database engine inside the test program in order once every test has run.
#include <gtest/gtest.h>

#include "fbClient.h"

namespace {

class TEngineShutdown : public ::testing::Environment {
 public:
  void TearDown() override { kv::fb::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const gEngineShutdown =
    ::testing::AddGlobalTestEnvironment(new TEngineShutdown);

}  // namespace
