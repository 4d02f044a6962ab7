#pragma once

// A client connected to an emulated instrument on 127.0.0.1, with the
// instrument's sound library: the fixture of the transfer tests.

#include <gtest/gtest.h>

#include <memory>

#include "ClientTestSupport.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"
#include "model/SoundLibraryBase.h"

namespace Rivaze::testing {

class ConnectedInstrument : public ::testing::Test {
 protected:
  ConnectedInstrument() = default;
  explicit ConnectedInstrument(Emulator::Instrument::Options options) : instrument(options) {}

  void SetUp() override {
    instrument.Start();
    UseQuickLiveness(client);
    // Its orderly end waits for the instrument to let the client go.
    KeepTheInstrumentHeard(client);
    ASSERT_EQ(
        client.Connect("rerur Sound Librarian", "1.3.0", "127.0.0.1", instrument.RequestPort(), ""),
        ConnectResult::kConnected);
    library = client.GetSoundLibrary();
    ASSERT_NE(library, nullptr);
    // The library and its views hear of the programs the instrument changes.
    ASSERT_TRUE(AwaitNotificationStream(client, instrument));
  }
  void TearDown() override {
    library.reset();
    client.Disconnect();
  }

  Emulator::Instrument instrument;
  STGClient client;
  std::shared_ptr<SoundLibraryBase> library;
};

}  // namespace Rivaze::testing
