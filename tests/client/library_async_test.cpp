/*
 * Tests the remote sound library's asynchronous calls against an emulated instrument: each call is
 * started with a completion callback, then the test waits and checks how many completions came,
 * their success flag, the thread they ran on, and what was written to the outputs. Calls records
 * completions under a mutex and lets the test wait with time limits; Outputs starts every field at
 * a value no answer gives, so untouched outputs show. Each AsyncCase pairs a service method name
 * with a start function, whether it succeeds on a working instrument, and its checks. The fixture
 * connects in SetUp and releases the library before disconnecting in TearDown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "ClientTestSupport.h"
#include "EmulatedInstrument.h"
#include "InMemoryFileSystem.h"
#include "client/ConnectResult.h"
#include "client/RemoteSoundLibrary.h"
#include "client/STGClient.h"

namespace Rivaze::testing {
namespace {

using Library = RemoteSoundLibrary;

// Counts the completions of one call and keeps the success it was given.
class Calls {
 public:
  // Keeps the count, the latest flag and the completing thread, then wakes Wait; the thread id
  // lets a test check that completion came off the caller's thread.
  void Done(bool success) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    ok_ = success;
    thread_ = std::this_thread::get_id();
    changed_.notify_all();
  }
  // Waits for the first completion, then a little for a second one that
  // must not come; the number of completions.
  int Wait() {
    // Up to 5 seconds for the first completion, then 50 ms more so a duplicate shows as 2; if
    // nothing comes the count returned is 0.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return count_ > 0; });
    changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return count_ > 1; });
    return count_;
  }
  bool Ok() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ok_;
  }
  std::thread::id Thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
  bool ok_ = false;
  std::thread::id thread_;
};

// What the calls write to, set to values no answer gives.
struct Outputs {
  Poco::Path importedPath;
  SoundLibraryBase::ImportResult imported;
  std::int32_t exported = -1;
  RowIdSet echoedIds;
  std::size_t echoedLists = 99;
  SoundLibraryBase::UpdateProgramInPerformanceResult updated{{}};
  // {1, 2} counts one row, as the failing conversion check expects, so a failed call is seen to
  // leave the set as given.
  RowIdSet converted{1, 2};
  std::string report = "untouched";
  // One placeholder entry; its size stays 1 whether the listing succeeds or fails.
  std::vector<std::pair<Poco::UUID, std::string>> samples{{Poco::UUID(), "kept"}};
  std::map<Poco::UUID, Poco::UUID> table;
  std::string log = "untouched";
};

struct AsyncCase {
  std::string method;
  std::function<void(Library&, Outputs&, Calls&)> start;
  bool answersOk;  // with the instrument working
  std::function<void(const Outputs&, bool ok)> expect;
};

class AsyncCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    instrument.Start();
    Connect(client);
  }
  void TearDown() override {
    // The library is released before the client disconnects.
    library.reset();
    client.Disconnect();
  }
  void Connect(Client& c) {
    UseQuickLiveness(c);
    ASSERT_EQ(
        c.Connect("rerur Sound Librarian", "1.3.0", "127.0.0.1", instrument.RequestPort(), ""),
        ConnectResult::kConnected);
    // dynamic_pointer_cast gives null when the client's library is not the remote kind, and the
    // assertion then stops the test.
    library = std::dynamic_pointer_cast<Library>(c.GetSoundLibrary());
    ASSERT_NE(library, nullptr);
  }

  std::vector<AsyncCase> Cases() {
    // row5 names one performance row for the single-row sets; /In gets one program file, which
    // import counts, and a text file, which it lists as skipped.
    const std::int64_t row5 = instrument.RowIdOfSlot(5);
    instrument.Files().Write("/In/001 Program.vlrprogram", 0, instrument.ProgramBuffers()[0]);
    instrument.Files().Write("/In/readme.txt", 0, "not a program");
    // The start lambdas capture outputs and calls by reference; both live in the test loop until
    // the completion has been waited for.
    return {
        {"ImportFolder",
         [](Library& l, Outputs& o, Calls& c) {
           SoundLibraryBase::ImportOptions options;
           options.path = Poco::Path("/In");
           l.ImportFolder(options, [&](bool ok, const Poco::Path& path,
                                       const SoundLibraryBase::ImportResult& result) {
             o.importedPath = path;
             o.imported = result;
             c.Done(ok);
           });
         },
         true,
         [](const Outputs& o, bool ok) {
           EXPECT_EQ(o.importedPath.toString(Poco::Path::PATH_UNIX), "/In");
           EXPECT_EQ(o.imported.num_files_imported, ok ? 1 : 0);
           EXPECT_EQ(o.imported.imported_records.size(), ok ? 1u : 0u);
           EXPECT_EQ(o.imported.skipped_files,
                     ok ? std::vector<std::string>{"/In/readme.txt"} : std::vector<std::string>{});
         }},
        {"ExportAll",
         [](Library& l, Outputs& o, Calls& c) {
           l.ExportAll(Poco::Path("/Export"), [&](bool ok, std::int32_t count) {
             o.exported = count;
             c.Done(ok);
           });
         },
         true, [](const Outputs& o, bool ok) { EXPECT_EQ(o.exported, ok ? 500 : 0); }},
        {"ExportLibrary",
         [=](Library& l, Outputs& o, Calls& c) {
           Library::ExportDestination destination;
           destination.path = Poco::Path("/Library");
           destination.write_object_info_only = true;
           l.ExportLibrary(RowIdSet(row5, row5 + 1), destination,
                           [&](bool ok, const RowIdSet& ids, std::int32_t count) {
                             o.echoedIds = ids;
                             o.exported = count;
                             c.Done(ok);
                           });
         },
         true,
         [=](const Outputs& o, bool ok) {
           EXPECT_EQ(o.echoedIds, RowIdSet(row5, row5 + 1));
           EXPECT_EQ(o.exported, ok ? 1 : 0);
         }},
        {"ExportSoundList",
         [](Library& l, Outputs& o, Calls& c) {
           l.ExportSoundList({}, Poco::Path("/Lists"),
                             [&](bool ok, const std::vector<boost::intrusive_ptr<Object>>& lists,
                                 std::int32_t count) {
                               o.echoedLists = lists.size();
                               o.exported = count;
                               c.Done(ok);
                             });
         },
         true,
         [](const Outputs& o, bool) {
           EXPECT_EQ(o.echoedLists, 0u);
           EXPECT_EQ(o.exported, 0);
         }},
        {"ExportSoundListBundle",
         [](Library& l, Outputs& o, Calls& c) {
           // A null sound list gives a failed completion even with the instrument working, so
           // answersOk is false for this case.
           l.ExportSoundListBundle(
               nullptr, Poco::Path("/Bundle.vlrlib"),
               [&](bool ok, const boost::intrusive_ptr<Object>&, std::int32_t count) {
                 o.exported = count;
                 c.Done(ok);
               });
         },
         false,  // the instrument has no sound list to bundle
         [](const Outputs& o, bool) { EXPECT_EQ(o.exported, 0); }},
        {"UpdateProgramInPerformance",
         [=](Library& l, Outputs& o, Calls& c) {
           l.UpdateProgramInPerformance(
               RowIdSet(row5, row5 + 1), true,
               [&](bool ok, const SoundLibraryBase::UpdateProgramInPerformanceResult& result) {
                 o.updated = result;
                 c.Done(ok);
               });
         },
         true,
         [=](const Outputs& o, bool ok) {
           ASSERT_EQ(o.updated.size(), ok ? 1u : 0u);
           if (ok) {
             EXPECT_EQ(o.updated[0].performance_row_id, row5);
             EXPECT_EQ(o.updated[0].new_program_names.size(), 1u);
           }
         }},
        {"PerformSoundConversionTasks",
         [](Library& l, Outputs& o, Calls& c) {
           // On success the set is replaced by the 500 converted rows; on failure it keeps its one
           // row.
           l.PerformSoundConversionTasks(Library::ConversionType::kUpdateDerivedObjects,
                                         &o.converted, [&](bool ok, RowIdSet*) { c.Done(ok); });
         },
         true,
         [](const Outputs& o, bool ok) { EXPECT_EQ(o.converted.GetCount(), ok ? 500u : 1u); }},
        {"GenerateReport",
         [](Library& l, Outputs& o, Calls& c) {
           l.GenerateReport(3, &o.report, [&](bool ok, std::string*) { c.Done(ok); });
         },
         true,
         [](const Outputs& o, bool ok) {
           EXPECT_EQ(o.report, ok ? "Report 3: 500 programs" : "untouched");
         }},
        {"GetCollectionMultiSampleList",
         [](Library& l, Outputs& o, Calls& c) {
           l.GetCollectionMultiSampleList({"Vuzu"}, &o.samples,
                                          [&](bool ok, auto*) { c.Done(ok); });
         },
         true, [](const Outputs& o, bool) { EXPECT_EQ(o.samples.size(), 1u); }},
        {"GetMultiSampleRemapTable",
         [](Library& l, Outputs& o, Calls& c) {
           l.GetMultiSampleRemapTable({{Poco::UUID(), "a"}}, {"User"}, &o.table, &o.log,
                                      [&](bool ok, auto*, std::string*) { c.Done(ok); });
         },
         true,
         [](const Outputs& o, bool ok) {
           EXPECT_EQ(o.log, ok ? "No multi-samples to remap" : "untouched");
         }},
        {"RemapMultiSampleReferences",
         [](Library& l, Outputs& o, Calls& c) {
           // The call returns 0 at once, and its result arrives later through the callback.
           EXPECT_EQ(l.RemapMultiSampleReferencesAsync({}, {"User"}, &o.log,
                                                       [&](bool ok, std::string*) { c.Done(ok); }),
                     0);
         },
         true,
         [](const Outputs& o, bool ok) {
           EXPECT_EQ(o.log, ok ? "No multi-sample references changed" : "untouched");
         }},
    };
  }

  Emulator::Instrument instrument;
  STGClient client;
  std::shared_ptr<Library> library;
};

// Each call completes exactly once, off the calling thread, with its result;
// answered with an error result it completes once with false and leaves the
// caller's outputs as they were.
TEST_F(AsyncCalls, EveryCallCompletesOnceWithItsResultOrItsError) {
  for (const AsyncCase& c : Cases()) {
    // Each case runs with the instrument working and then with its method failing; success is
    // expected only when the case succeeds on a working instrument and the method is not failing.
    for (const bool failing : {false, true}) {
      instrument.SetMethodFailing("SoundLibraryService." + c.method, failing);
      Outputs outputs;
      Calls calls;
      c.start(*library, outputs, calls);
      ASSERT_EQ(calls.Wait(), 1) << c.method << (failing ? " failing" : "");
      const bool expectOk = c.answersOk && !failing;
      EXPECT_EQ(calls.Ok(), expectOk) << c.method << (failing ? " failing" : "");
      EXPECT_NE(calls.Thread(), std::this_thread::get_id()) << c.method;
      c.expect(outputs, expectOk);
      instrument.SetMethodFailing("SoundLibraryService." + c.method, false);
    }
  }
}

// All 500 programs are exported to the instrument's storage, and importing that folder must bring
// back the same 500.
TEST_F(AsyncCalls, ExportedProgramsImportBackFromTheInstrumentsStorage) {
  Calls exported;
  library->ExportAll(Poco::Path("/Backup"), [&](bool ok, std::int32_t) { exported.Done(ok); });
  ASSERT_EQ(exported.Wait(), 1);
  ASSERT_TRUE(exported.Ok());
  EXPECT_EQ(instrument.Files().FilesIn("/Backup").size(), 500u);
  Calls imported;
  std::int32_t count = 0;
  SoundLibraryBase::ImportOptions options;
  options.path = Poco::Path("/Backup");
  library->ImportFolder(
      options, [&](bool ok, const Poco::Path&, const SoundLibraryBase::ImportResult& result) {
        count = result.num_files_imported;
        imported.Done(ok);
      });
  ASSERT_EQ(imported.Wait(), 1);
  EXPECT_TRUE(imported.Ok());
  EXPECT_EQ(count, 500);
}

// A call the instrument never answers ends, once and as failed, when the
// connection's transport goes with its client.
TEST_F(AsyncCalls, ACallLeftPendingEndsOnceWithItsClient) {
  // Connect also points the fixture's library at the second client, so it is copied and the
  // fixture's copy cleared; after the instrument dies the report request stays unanswered until
  // the library and its client are released, which must complete it once, as failed, with the
  // report untouched.
  auto other = std::make_unique<STGClient>();
  ASSERT_NO_FATAL_FAILURE(Connect(*other));
  auto otherLibrary = library;
  library.reset();
  instrument.Die();
  Calls calls;
  std::string report = "untouched";
  otherLibrary->GenerateReport(1, &report, [&](bool ok, std::string*) { calls.Done(ok); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  otherLibrary.reset();
  other.reset();
  ASSERT_EQ(calls.Wait(), 1);
  EXPECT_FALSE(calls.Ok());
  EXPECT_EQ(report, "untouched");
}

}  // namespace
}  // namespace Rivaze::testing
