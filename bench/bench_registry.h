#pragma once
// Names of the benchmarks (each prefixed with the book size and "/") and the
// way they are registered with Google Benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace bench {

struct SizeFixture;

inline constexpr char kParseContacts[] = "parse/ParseContacts";
inline constexpr char kPugiLoad[] = "parse/pugixml_load_buffer";
inline constexpr char kDownload[] = "download/Download";
inline constexpr char kCurlGetParse[] = "download/libcurl_get+pugixml_parse";
inline constexpr char kWriteChanges[] = "writer/WriteChangeDocument+SerializeXml";
inline constexpr char kPugiSave[] = "writer/pugixml_save";
// The journal of 1,000 pending changes (850 changed contacts with their
// base, 100 deleted, 50 new) in a book of n: encoded and written to its file
// (atomically, synced), encoded only, and the change document of the same
// changes built and serialised.
inline constexpr char kJournalWrite[] = "journal/write_1000_pending";
inline constexpr char kJournalEncode[] = "journal/encode_1000_pending";
inline constexpr char kJournalChangeDoc[] = "journal/WriteChangeDocument+SerializeXml_1000_pending";
// vCard: every contact of the book written as vCard 3.0 (into memory), and
// the same cards read and added to an empty book; divided by the change
// document with every contact (kWriteChanges) and by ParseContacts.
inline constexpr char kVCardExport[] = "vcard/WriteVCards_3.0";
inline constexpr char kVCardImport[] = "vcard/ReadVCards+AddVCards";
// Finding the contacts that look like one person in the book as downloaded,
// divided by ParseContacts of the same book; and its time at the largest
// size against the smallest (near-linear: 4 times the contacts, at most 5
// times the time).
inline constexpr char kFindDuplicates[] = "tidy/FindDuplicates";
// A store of 1,000 pending changes (the journal's mix) in a book of n with
// the check before it (download into a book of its own, merge, the merged
// book taken over, StoreChanges), against a download and the same store
// without the check.
inline constexpr char kStoreChecked[] = "store/check+merge+StoreChanges_1000_pending";
inline constexpr char kStoreUnchecked[] = "store/Download+StoreChanges_1000_pending";
// The merge alone (PlanAndApplyMerge), n/25 pending changes in a book
// of n, at n and at n/10.
inline constexpr char kMergeFull[] = "merge/PlanAndApplyMerge_full";
inline constexpr char kMergeTenth[] = "merge/PlanAndApplyMerge_tenth";
inline constexpr char kApplyFull[] = "apply/ApplyChangeResults_full";
inline constexpr char kApplyTenth[] = "apply/ApplyChangeResults_tenth";
inline constexpr char kHttpPut[] = "upload/StoreChanges_PUT";
inline constexpr char kHttpGet[] = "upload/GET_same_size";
inline constexpr char kStoreChanges[] = "upload/StoreChanges_end_to_end";
inline constexpr char kFillContacts[] = "window/FillContacts+paint";
inline constexpr char kBareView[] = "window/QListView+paint";
// The bare view given the same names sorted as the list sorts them (their
// QCollator keys computed and std::sort), every time: what filling a sorted
// list costs when nothing is kept from the last fill.
inline constexpr char kBareViewSorted[] = "window/QListView_names_sorted+paint";
// One keystroke in the main window's search field (the first letter, with
// every contact in the list) and the list painted, against a
// QSortFilterProxyModel over the display names alone given the same letter
// as a fixed string, its view painted.
inline constexpr char kSearchKeystroke[] = "filter/search_keystroke+paint";
inline constexpr char kProxyFilter[] = "filter/QSortFilterProxyModel_fixed_string+paint";
// The contact list's sort by name with the user's collation, from lines
// whose display names are built but have no collation key yet, against
// std::sort of the same display names by their QCollator sort keys, each key
// computed once. Both include computing the keys.
inline constexpr char kCollatedSort[] = "sort/contact_list_by_name";
inline constexpr char kCollatorKeySort[] = "sort/std_sort_QCollatorSortKey";
// Download on the paced link (50 Mbit/s, 40 ms), from a service that
// compresses and from one that does not; the link's limit for the compressed
// bytes is not a benchmark but is filed under this name, so that a figure can
// divide by it.
inline constexpr char kPacedDownload[] = "paced/Download_gzip";
inline constexpr char kPacedDownloadPlain[] = "paced/Download_uncompressed";
inline constexpr char kPacedLimit[] = "paced/link_limit";
// The window's event loop: its longest stall while idle, during a Connect
// (download and filling the lists) and during a store of every contact; and
// the time from Cancel to the end of a download on the paced link, service
// not compressing. Their times are the stall or the wait, not the iteration's.
inline constexpr char kStallIdle[] = "loop/longest_stall_idle";
inline constexpr char kStallConnect[] = "loop/longest_stall_Connect";
inline constexpr char kStallStore[] = "loop/longest_stall_StoreChanges";
inline constexpr char kCancelToEnd[] = "loop/Cancel_to_command_end";

// Every benchmark runs one iteration per repetition and records wall-clock
// time and the CPU time of the whole process (server threads included); the
// figures take the fastest repetition, of wall-clock time unless told otherwise.
struct BenchPlan {
  int repetitions = 5;
  void add(const std::string& name, std::function<void(benchmark::State&)> body) const {
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
  }
  // The same, timed by the body (SetIterationTime) rather than the clock.
  void addManual(const std::string& name, std::function<void(benchmark::State&)> body,
                 int maxRepetitions) const {
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->Iterations(1)
        ->Repetitions(std::min(repetitions, maxRepetitions))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
};

// Reports the first error of a run (Google Benchmark takes only one).
inline void Fail(benchmark::State& state, const char* message) {
  if (!state.error_occurred()) state.SkipWithError(message);
}

void RegisterClientBenchmarks(SizeFixture& fixture, const BenchPlan& plan);

// The window benchmarks need state that lives as long as the run of one size
// (the window, a bare list view); the returned object holds it.
struct UiBenchState;
std::shared_ptr<UiBenchState> RegisterUiBenchmarks(SizeFixture& fixture, const BenchPlan& plan);

}  // namespace bench
