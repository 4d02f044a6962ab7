#pragma once

// A client with the full proxies connected to an emulated instrument on
// 127.0.0.1.

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/RemoteParameterDescriptor.h"
#include "client/RemoteProxy.h"
#include "client/RemoteProxyFactory.h"
#include "client/STGClient.h"

namespace Rivaze::testing {

class ProxyFixture : public ::testing::Test {
 protected:
  explicit ProxyFixture(Emulator::Instrument::Options options = {}) : instrument(options) {}

  void SetUp() override {
    instrument.Start();
    UseQuickLiveness(client);
    client.SetProxyFactory(std::make_shared<RemoteProxyFactory>());
    ASSERT_EQ(
        client.Connect("rerur Sound Librarian", "1.3.0", "127.0.0.1", instrument.RequestPort(), ""),
        ConnectResult::kConnected);
    // The proxies hear of every change the instrument makes, the echoes of
    // their own requests included.
    ASSERT_TRUE(AwaitNotificationStream(client, instrument));
  }

  void TearDown() override {
    kept.clear();
    client.Disconnect();
    instrument.Stop();
  }

  // Null when there is no such proxy: check it before use.
  RemoteProxy* Proxy(const std::string& path) {
    boost::intrusive_ptr<Object> object = client.GetObjectByPath(path);
    kept.push_back(object);
    return dynamic_cast<RemoteProxy*>(object.get());
  }
  // For use in place: a missing proxy fails the test (by an exception the
  // test runner reports) instead of crashing the whole test program.
  RemoteProxy& Required(const std::string& path) {
    RemoteProxy* proxy = Proxy(path);
    if (proxy == nullptr) throw std::runtime_error("no proxy for " + path);
    return *proxy;
  }

  // A synchronous request behind every request sent before it has been
  // answered is no guarantee of order; waiting for a count is.
  bool SetValueRequestsReach(int count) {
    if (!Eventually([&] { return instrument.CountRequests("ObjectService.SetValue") >= count; },
                    3000)) {
      return false;
    }
    // Give a stray extra request the time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return instrument.CountRequests("ObjectService.SetValue") == count;
  }

  Emulator::Instrument instrument;
  STGClient client;
  std::vector<boost::intrusive_ptr<Object>> kept;
};

inline ParameterValue Int(std::int32_t v) { return ParameterValue::FromInt32(v); }

inline RiraDarazireZirarir::Value IntMessage(std::int32_t v) {
  RiraDarazireZirarir::Value value;
  value.set_int_value(v);
  return value;
}

}  // namespace Rivaze::testing
