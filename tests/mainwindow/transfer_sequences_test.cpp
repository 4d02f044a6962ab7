// The sequences of transfers: Receive All Data, Send All Data and the
// automatic read after connecting, against the emulated instrument; their
// order, the overlay kept up across their steps, and what becomes of a
// sequence whose instrument dies or is replaced on the way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MainComponentFixture.h"
#include "When.h"
#include "products/GlobalSettingsFields.h"
#include "products/ProgramFixtures.h"
#include "support/JuceEnvironment.h"

namespace Rivaze::Rerur {
namespace {

const auto* const kJuce = ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

using testing::Enabled;
using testing::MainComponent;
using testing::When;

// Where each kind of request first and last shows in the instrument's log.
struct Span {
  int first = -1;
  int last = -1;
};
Span Find(const std::vector<std::string>& log, const std::string& request) {
  Span span;
  for (int i = 0; i < static_cast<int>(log.size()); ++i) {
    if (log[static_cast<std::size_t>(i)] != request) continue;
    if (span.first < 0) span.first = i;
    span.last = i;
  }
  return span;
}

// Every time the component is shown or hidden.
class VisibilityLog : private juce::ComponentListener {
 public:
  explicit VisibilityLog(juce::Component& component) : component_(component) {
    component_.addComponentListener(this);
  }
  ~VisibilityLog() override { component_.removeComponentListener(this); }
  juce::StringArray changes;

 private:
  void componentVisibilityChanged(juce::Component& component) override {
    changes.add(component.isVisible() ? "shown" : "hidden");
  }
  juce::Component& component_;
};

TEST_F(MainComponent, SendAllDataAsksOnceThenSendsProgramsFavoritesAndSettingsInOrder) {
  answer = false;
  main->SendAllData();
  EXPECT_EQ(questions, juce::StringArray("Write Operation"));
  EXPECT_TRUE(instrument.RequestLog().empty() ||
              Find(instrument.RequestLog(), "ObjectService.ReadFromBuffer").first < 0);
  // After Cancel a single send asks again.
  main->OnSendFavorites();
  EXPECT_EQ(questions.size(), 2);

  questions.clear();
  answer = true;
  instrument.ClearLog();
  main->SendAllData();
  EXPECT_EQ(questions, juce::StringArray("Write Operation"));
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  EXPECT_FALSE(main->IsOverlayShown());
  const auto log = instrument.RequestLog();
  const auto imports = Find(log, "SoundLibraryService.ImportFromBuffer");
  const auto reload = Find(log, "ObjectService.CopyFromDatabase");
  const auto writes = Find(log, "ObjectService.ReadFromBuffer");
  const auto reads = Find(log, "ObjectService.WriteToBuffer");
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 500);
  EXPECT_EQ(instrument.CountRequests("ObjectService.ReadFromBuffer"), 3);  // favorites, 2 settings
  EXPECT_LT(imports.last, reload.first);
  EXPECT_LT(reload.last, writes.first);
  EXPECT_LT(writes.first, reads.first) << "the favorites before the settings are read";
  EXPECT_EQ(instrument.Favorites().SerializeAsString(),
            main->GetFooter().GetFavorites().SerializeAsString());

  // Later single sends ask again.
  questions.clear();
  main->OnSendFavorites();
  EXPECT_EQ(questions, juce::StringArray("Write Operation"));
}

TEST_F(MainComponent, ReceiveAllDataFillsLibraryFavoritesAndSettingsInOrder) {
  instrument.ClearLog();
  main->ReceiveAllData();
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  EXPECT_FALSE(main->IsOverlayShown());
  EXPECT_EQ(LibraryBytes(), InstrumentPrograms().SerializeAsString());
  EXPECT_EQ(main->GetFooter().GetFavorites().SerializeAsString(),
            instrument.Favorites().SerializeAsString());
  const auto log = instrument.RequestLog();
  const auto exports = Find(log, "SoundLibraryService.ExportToBuffer");
  const auto reads = Find(log, "ObjectService.WriteToBuffer");
  EXPECT_LT(exports.last, reads.first);
  EXPECT_EQ(instrument.CountRequests("ObjectService.WriteToBuffer"), 3);
}

// OK on the question after connecting receives the programs, the global
// settings and the favorites, behind one overlay from the first request to
// the last.
TEST_F(MainComponent, TheAutomaticReadReceivesEverythingBehindOneOverlay) {
  ASSERT_TRUE(main->GetFooter().SetFavorites(Velorin::testing::Favorites(100)));
  SetGlobalSettingValue(main->GetGlobalComponent().GetSettings(), 0, 33);
  VisibilityLog overlay(main->GetCommunicationOverlay());
  instrument.ClearLog();
  main->OnConnectionStateChanged();
  EXPECT_EQ(questions, juce::StringArray("Receive All Data"));
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  EXPECT_EQ(overlay.changes, juce::StringArray({"shown", "hidden"}));
  EXPECT_FALSE(main->IsOverlayShown());
  EXPECT_FALSE(context.busy);

  EXPECT_EQ(LibraryBytes(), InstrumentPrograms().SerializeAsString());
  EXPECT_EQ(main->GetFooter().GetFavorites().SerializeAsString(),
            instrument.Favorites().SerializeAsString());
  const auto log = instrument.RequestLog();
  EXPECT_LT(Find(log, "SoundLibraryService.ExportToBuffer").last,
            Find(log, "ObjectService.WriteToBuffer").first);
  EXPECT_EQ(instrument.CountRequests("ObjectService.WriteToBuffer"), 3);
  // The settings are the instrument's: receiving them once more changes
  // nothing.
  const auto settings = main->GetGlobalComponent().GetSettings().SerializeAsString();
  main->ReceiveGlobalSettings();
  EXPECT_EQ(main->GetGlobalComponent().GetSettings().SerializeAsString(), settings);
  EXPECT_NE(GetGlobalSettingValue(main->GetGlobalComponent().GetSettings(), 0), 33);
}

// The two receiving sequences differ in their order; a step that fails for
// its own reason does not keep the next ones from running.
TEST_F(MainComponent, EachSequenceTakesItsStepsInItsOrderAndGoesOnAfterAFailure) {
  ASSERT_TRUE(instrument.SetObjectHidden("|Velorin|Set List", true));
  ASSERT_TRUE(instrument.SetObjectHidden("|System Preferences", true));
  const struct {
    const char* name;
    std::function<void()> run;
    juce::StringArray errors;
  } cases[] = {
      {"Receive All Data",
       [this] { main->ReceiveAllData(); },
       {"Cannot access favorite data", "Cannot receive the global settings"}},
      {"the automatic read",
       [this] { main->OnAutoReadConfirmed(); },
       {"Cannot receive the global settings", "Cannot access favorite data"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    main->GetLibrary().GetBundle().mutable_item(7)->mutable_info()->set_name("Local");
    errors.clear();
    VisibilityLog overlay(main->GetCommunicationOverlay());
    c.run();
    EXPECT_EQ(errors, c.errors) << errors.joinIntoString("; ");
    EXPECT_EQ(LibraryBytes(), InstrumentPrograms().SerializeAsString());
    EXPECT_EQ(overlay.changes, juce::StringArray({"shown", "hidden"}));
  }
}

// The instrument dies during a sequence's first step: that step fails, the
// rest is not tried, and the loss is said once.
class SequenceOnADyingInstrument : public MainComponent {
 protected:
  void RunWhileTheInstrumentDies(const std::string& method, const std::function<void()>& run) {
    // The instrument dies once it has served a few of the step's requests;
    // the application hears of the loss once the client has seen it.
    When dies([&] { return instrument.CountRequests(method) >= 20; }, [&] { instrument.Die(); });
    When lost([&] { return dies.happened && !context.client->IsConnected(); },
              [&] {
                context.connected = false;
                main->OnDisconnected();
              });
    run();
    EXPECT_TRUE(dies.happened) << "the instrument died before the sequence ended";
    EXPECT_FALSE(main->IsOverlayShown());
    EXPECT_FALSE(context.busy);
    EXPECT_FALSE(main->GetHost().IsBusy());
  }
};

TEST_F(SequenceOnADyingInstrument, SendAllDataSaysTheFailedSendOnce) {
  RunWhileTheInstrumentDies("SoundLibraryService.ImportFromBuffer",
                            [this] { main->SendAllData(); });
  EXPECT_EQ(errors, juce::StringArray("Failed to send programs")) << errors.joinIntoString("; ");
}

TEST_F(SequenceOnADyingInstrument, ReceiveAllDataSaysTheFailedReceiveOnceAndKeepsTheLibrary) {
  const auto before = LibraryBytes();
  const auto favorites = main->GetFooter().GetFavorites().SerializeAsString();
  RunWhileTheInstrumentDies("SoundLibraryService.ExportToBuffer",
                            [this] { main->ReceiveAllData(); });
  EXPECT_EQ(errors, juce::StringArray("Failed to receive programs")) << errors.joinIntoString("; ");
  EXPECT_EQ(LibraryBytes(), before);
  EXPECT_EQ(main->GetFooter().GetFavorites().SerializeAsString(), favorites);
}

// The instrument is replaced while Receive All Data receives the programs
// (the application says the old connection was lost and a new one made).
// Nothing of either goes into the library: the programs step fails, the
// favorites and settings are not read from the new one, and the commands
// stay off until the sequence is over, whoever clears the busy flag.
TEST_F(MainComponent, ABatchNeverContinuesOnAnotherConnection) {
  answer = false;  // the new connection's question
  const auto before = LibraryBytes();
  instrument.DelayNthExport(100, 800);
  bool commandsOffAfterTheSwitch = false;
  When replaced(
      [&] { return instrument.CountRequests("SoundLibraryService.ExportToBuffer") >= 100; },
      [&] {
        main->OnDisconnected();
        main->OnConnectionStateChanged();
        // The connection logic clears the flag once it is connected.
        context.busy = false;
        commandsOffAfterTheSwitch = !Enabled(*main, 37) && !Enabled(*main, 47);
      });
  instrument.ClearLog();
  main->ReceiveAllData();
  EXPECT_TRUE(replaced.happened);
  EXPECT_TRUE(commandsOffAfterTheSwitch);
  EXPECT_EQ(errors, juce::StringArray("Failed to receive programs")) << errors.joinIntoString("; ");
  EXPECT_EQ(questions, juce::StringArray("Receive All Data"));
  EXPECT_EQ(LibraryBytes(), before);
  EXPECT_EQ(instrument.CountRequests("ObjectService.WriteToBuffer"), 0)
      << "favorites or settings read after the connection changed";
  EXPECT_FALSE(main->IsOverlayShown());
  EXPECT_TRUE(Enabled(*main, 37));
}

}  // namespace
}  // namespace Rivaze::Rerur
