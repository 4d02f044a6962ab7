/*
 * Starts the emulated instrument, connects a real client to it on the loopback port with quick
 * liveness checks, and only then builds the main component over that connected context. Tests read
 * the instrument's own state through `InstrumentPrograms` and `InstrumentPlays`, and what the
 * component holds through `LibraryBytes`.
 */
#pragma once

// The main component over a context whose client talks to the emulated
// instrument on 127.0.0.1; the question boxes are answered by `answer`,
// errors collected.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ClientTestSupport.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/RemoteProxyFactory.h"
#include "mainwindow/LibrarianMainComponent.h"
#include "products/SlotUuid.h"
#include "products/TransferBuffers.h"

namespace Rivaze::Rerur::testing {

using Bundle = ProgramListModel::Bundle;

class MainComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    instrument.Start();
    context.client = std::make_unique<STGClient>();
    context.client->SetProxyFactory(std::make_shared<RemoteProxyFactory>());
    Rivaze::testing::UseQuickLiveness(*context.client);
    // A failed connect ends the test here, before any main component exists; `context.connected`
    // is set by hand only after success.
    ASSERT_EQ(context.client->Connect("rerur Sound Librarian", "1.3.0", "127.0.0.1",
                                      instrument.RequestPort(), ""),
              ConnectResult::kConnected);
    context.connected = true;
    main = std::make_unique<LibrarianMainComponent>(&context, juce::String());
    main->GetHost().answerHook = [this](const juce::String& title) {
      questions.add(title);
      return answer;
    };
    main->GetHost().errorHook = [this](const juce::String& message) { errors.add(message); };
  }
  void TearDown() override {
    // The component is destroyed before the client it works through disconnects.
    main.reset();
    context.client->Disconnect();
  }

  Bundle InstrumentPrograms() {
    Bundle bundle;
    // The conversion's returned list is expected to be empty, so any buffer it could not turn into
    // a program fails the test, yet the bundle is still returned.
    EXPECT_TRUE(Velorin::BuffersToBundle(instrument.ProgramBuffers(), bundle).empty());
    return bundle;
  }
  // The selection is sent without waiting for an answer: give it time.
  bool InstrumentPlays(int slot) {
    // Polls up to 200 times, 10 ms apart (about 2 seconds), and returns true as soon as the
    // selected row id matches the slot's row.
    for (int i = 0; i < 200; ++i) {
      const auto selected = instrument.ObjectValue("|Current Performance|Select");
      if (selected && selected->int_64_value() == instrument.RowIdOfSlot(slot)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string LibraryBytes() { return main->GetLibrary().GetBundle().SerializeAsString(); }

  Emulator::Instrument instrument;
  RerurApplicationContext context;
  std::unique_ptr<LibrarianMainComponent> main;
  bool answer = true;
  juce::StringArray questions;
  juce::StringArray errors;
};

// Whether the command is enabled right now.
inline bool Enabled(LibrarianMainComponent& main, int id) {
  juce::ApplicationCommandInfo info(id);
  main.getCommandInfo(id, info);
  // Enabled unless `getCommandInfo` sets the isDisabled flag.
  return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

}  // namespace Rivaze::Rerur::testing
