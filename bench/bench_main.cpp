// pellucard_bench: runs the benchmarks for each book size and prints the
// figures, each a ratio of two times measured in the same run, with its target.
//
//   pellucard_bench [--sizes=25000,100000] [--repetitions=N] [--cpu-time] [--run-only]
//                   [benchmark flags]
//
// Exit status: 0 when every figure is reached, 1 when some figure is missed,
// 2 when a step failed. With --run-only a missed figure counts as reached:
// the run only shows that every step works (the test suite runs the
// benchmarks that way, small and under the sanitizers, where times mean
// nothing).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <malloc.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifdef PELLUCARD_BENCH_UI
#include <QApplication>
#endif

#include "bench_fixture.h"
#include "bench_registry.h"

namespace bench {
namespace {

// ---------------------------------------------------------------- results

// Which time the figures divide: wall-clock (the default) or process CPU
// time (steadier on a busy machine, but blind to waiting).
bool gUseCpuTime = false;

double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

struct Sample {
  std::vector<double> seconds;     // wall-clock, one per repetition
  std::vector<double> cpuSeconds;  // process CPU time, one per repetition
  std::string error;
  double best() const { return fastest(gUseCpuTime ? cpuSeconds : seconds); }
  double median() const {
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  bool usable() const { return error.empty() && !seconds.empty(); }
};

// Collects every repetition and prints one line per benchmark.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  std::map<std::string, Sample> samples;

  bool ReportContext(const Context& context) override {
    if (!contextShown_) {
      std::printf(
          "%d CPUs at %.0f MHz; every benchmark: 1 iteration per repetition, wall-clock "
          "time, repetitions interleaved at random\n",
          context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6);
      contextShown_ = true;
    }
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<std::string> names;
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      Sample& sample = samples[name];
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      if (run.error_occurred) {
        sample.error = run.error_message;
        continue;
      }
      if (run.iterations > 0) {
        sample.seconds.push_back(run.real_accumulated_time / double(run.iterations));
        // A stall or a wait (timed by the benchmark) has no CPU time of its own.
        sample.cpuSeconds.push_back((name.find("/loop/") != std::string::npos
                                         ? run.real_accumulated_time
                                         : run.cpu_accumulated_time) /
                                    double(run.iterations));
      }
    }
    for (const std::string& name : names) {
      const Sample& sample = samples[name];
      if (!sample.usable())
        std::printf("  %-50s FAILED: %s\n", name.c_str(), sample.error.c_str());
      else
        std::printf("  %-50s best %8.1f ms  median %8.1f ms  best CPU %8.1f ms  (%zu runs)\n",
                    name.c_str(), fastest(sample.seconds) * 1e3, sample.median() * 1e3,
                    fastest(sample.cpuSeconds) * 1e3, sample.seconds.size());
    }
    std::fflush(stdout);
  }

 private:
  bool contextShown_ = false;
};

struct MemorySample {
  bool ok = false;
  std::string error;
  double bodyMb = 0;
  double peakMb = 0;
  double beforeMb = 0;
};

struct SizeResult {
  int contacts = 0;
  int tenth = 0;
  double bodyMb = 0;
  double changeMb = 0;
  double generateSeconds = 0;
  long expectContinue = 0;
  MemorySample memory;
  // The paced link: its limit for the compressed download, the gzip-coded
  // bytes of both bodies, and connections and GETs the paced servers saw.
  double pacedLimitSeconds = 0;
  double pacedCodedMb = 0;
  long pacedConnections = 0;
  long pacedGets = 0;
};

constexpr double kMb = 1024.0 * 1024.0;

MemorySample measureDownloadMemory(const SizeFixture& fixture) {
  MemorySample sample;
  sample.bodyMb = double(fixture.contactsBody.size()) / kMb;
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pellucard_bench_rss"),
              {QString::fromLatin1(fixture.server.hostAndPort()), QString::fromLatin1(kUserGuid)});
  if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
      child.exitCode() != 0) {
    sample.error = (child.errorString() + QStringLiteral(": ") +
                    QString::fromLocal8Bit(child.readAllStandardError()).trimmed())
                       .toStdString();
    return sample;
  }
  const QByteArray output = child.readAllStandardOutput();
  long before = 0, peak = 0;
  int contacts = 0;
  if (std::sscanf(output.constData(), "rss_before_kb=%ld peak_kb=%ld contacts=%d", &before, &peak,
                  &contacts) != 3 ||
      contacts != fixture.contacts) {
    sample.error = "unexpected output: " + output.trimmed().toStdString();
    return sample;
  }
  sample.ok = true;
  sample.beforeMb = double(before) / 1024.0;
  sample.peakMb = double(peak) / 1024.0;
  return sample;
}

// ---------------------------------------------------------------- figures

struct Figure {
  const char* label;
  const char* numerator;
  const char* denominator;
  double limit;
  const char* target;
};

const Figure kFigures[] = {
    {"ParseContacts / pugixml load_buffer", kParseContacts, kPugiLoad, 2.0, "<= 2.0"},
    {"Download / (libcurl GET + pugixml parse)", kDownload, kCurlGetParse, 1.5, "<= 1.5"},
    {"WriteChangeDocument+SerializeXml / pugixml save", kWriteChanges, kPugiSave, 3.0, "<= 3.0"},
    {"vCard export / WriteChangeDocument+SerializeXml", kVCardExport, kWriteChanges, 2.0, "<= 2.0"},
    {"vCard import / ParseContacts", kVCardImport, kParseContacts, 2.0, "<= 2.0"},
    {"FindDuplicates / ParseContacts", kFindDuplicates, kParseContacts, 2.0, "<= 2.0"},
    {"ApplyChangeResults at n / at n/10", kApplyFull, kApplyTenth, 12.0, "<= 12"},
    {"Journal write, 1,000 pending / change document", kJournalWrite, kJournalChangeDoc, 2.0,
     "<= 2.0"},
    {"  the journal encoded, not written", kJournalEncode, kJournalChangeDoc,
     std::numeric_limits<double>::infinity(), "none"},
    {"StoreChanges PUT / GET of the same size", kHttpPut, kHttpGet, 1.5, "<= 1.5"},
    {"Store, 1,000 pending: with check / download+store", kStoreChecked, kStoreUnchecked, 1.15,
     "<= 1.15"},
    {"Merge at n / at n/10", kMergeFull, kMergeTenth, 12.0, "<= 12"},
    {"FillContacts+paint / bare QListView+paint", kFillContacts, kBareView, 2.5, "<= 2.5"},
    {"  the same / bare QListView, names sorted each time", kFillContacts, kBareViewSorted,
     std::numeric_limits<double>::infinity(), "none"},
    {"Search keystroke+paint / proxy filter+paint", kSearchKeystroke, kProxyFilter, 1.5, "<= 1.5"},
    {"Sort by name / std::sort of QCollator keys", kCollatedSort, kCollatorKeySort, 1.5, "<= 1.5"},
    {"Download on 50 Mbit/s, 40 ms / link limit", kPacedDownload, kPacedLimit, 1.3, "<= 1.3"},
    {"  the same, service not compressing", kPacedDownloadPlain, kPacedLimit,
     std::numeric_limits<double>::infinity(), "none"},
    {"Longest loop stall: Connect / idle", kStallConnect, kStallIdle, 3.0, "<= 3"},
    {"Longest loop stall: Store changes / idle", kStallStore, kStallIdle, 3.0, "<= 3"},
};

// The longest wait from Cancel to the command's end, in milliseconds: the
// slowest repetition, since a user meets any of them.
constexpr double kCancelLimitMs = 200;

// The figure from the fastest repetitions, by wall-clock or by CPU time.
std::optional<double> ratio(const std::map<std::string, Sample>& samples, int contacts,
                            const char* numerator, const char* denominator, bool cpu) {
  const std::string prefix = std::to_string(contacts) + "/";
  const auto a = samples.find(prefix + numerator);
  const auto b = samples.find(prefix + denominator);
  if (a == samples.end() || b == samples.end() || !a->second.usable() || !b->second.usable())
    return std::nullopt;
  return cpu ? fastest(a->second.cpuSeconds) / fastest(b->second.cpuSeconds)
             : fastest(a->second.seconds) / fastest(b->second.seconds);
}

std::string withThousands(int value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Prints the table; returns the exit status.
int printFigures(const std::map<std::string, Sample>& samples,
                 const std::vector<SizeResult>& sizes) {
  bool missed = false, failed = false;
  std::printf("\n%-48s %-8s", "figure", "target");
  for (const SizeResult& size : sizes)
    std::printf(
        " %-22s",
        (withThousands(size.contacts) + (gUseCpuTime ? " cpu (wall)" : " wall (cpu)")).c_str());
  if (sizes.size() > 1) std::printf("  %s", "last/first <= 2");
  std::printf("\n");

  // One cell per size: the figure that decides (wall-clock unless --cpu-time),
  // the other time's figure in parentheses, and the verdict.
  auto verdictCell = [&](std::optional<double> value, std::optional<double> other, bool reached) {
    char cell[40];
    if (!value) {  // failed or filtered out; failures are listed below the table
      std::snprintf(cell, sizeof cell, "%22s", "n/a");
    } else {
      if (!reached) missed = true;
      char second[16] = "";
      if (other) std::snprintf(second, sizeof second, "(%.2f)", *other);
      std::snprintf(cell, sizeof cell, "%8.2f %-8s %-4s", *value, second, reached ? "ok" : "MISS");
    }
    std::printf(" %s", cell);
  };
  auto scalingCell = [&](std::optional<double> first, std::optional<double> last) {
    if (sizes.size() < 2) return;
    if (!first || !last) {
      std::printf("  %s", "-");
      return;
    }
    const bool reached = *last <= 2.0 * *first;
    if (!reached) missed = true;
    std::printf("  %.2f %s", *last / *first, reached ? "ok" : "MISS");
  };

  for (const Figure& figure : kFigures) {
    std::printf("%-48s %-8s", figure.label, figure.target);
    std::vector<std::optional<double>> values;
    for (const SizeResult& size : sizes) {
      values.push_back(
          ratio(samples, size.contacts, figure.numerator, figure.denominator, gUseCpuTime));
      const auto other =
          ratio(samples, size.contacts, figure.numerator, figure.denominator, !gUseCpuTime);
      verdictCell(values.back(), other, values.back() && *values.back() <= figure.limit);
    }
    scalingCell(values.front(), values.back());
    std::printf("\n");
  }

  // Finding duplicates must stay near-linear: at the largest size against the
  // smallest, at most 1.25 times the ratio of the sizes (5 for 100,000 / 25,000).
  if (sizes.size() > 1) {
    const double allowed = 1.25 * double(sizes.back().contacts) / double(sizes.front().contacts);
    char target[16];
    std::snprintf(target, sizeof target, "<= %.1f", allowed);
    std::printf("%-48s %-8s", "FindDuplicates at the largest / the smallest size", target);
    auto best = [&](int contacts) -> std::optional<double> {
      const auto found = samples.find(std::to_string(contacts) + "/" + kFindDuplicates);
      if (found == samples.end() || !found->second.usable()) return std::nullopt;
      return found->second.best();
    };
    const auto first = best(sizes.front().contacts);
    const auto last = best(sizes.back().contacts);
    if (first && last && *first > 0)
      verdictCell(*last / *first, std::nullopt, *last / *first <= allowed);
    else
      verdictCell(std::nullopt, std::nullopt, false);
    std::printf("\n");
  }

  // Peak memory: the value shown is peak / body; the target is peak <= 4 x body + 60 MB.
  std::printf("%-48s %-8s", "Download peak RSS / contact body size", "<=4x+60M");
  std::vector<std::optional<double>> memory;
  for (const SizeResult& size : sizes) {
    if (!size.memory.ok) {
      failed = true;
      memory.push_back(std::nullopt);
      verdictCell(std::nullopt, std::nullopt, false);
      continue;
    }
    memory.push_back(size.memory.peakMb / size.memory.bodyMb);
    verdictCell(memory.back(), std::nullopt, size.memory.peakMb <= 4 * size.memory.bodyMb + 60);
  }
  scalingCell(memory.front(), memory.back());
  std::printf("\n");

  // A keystroke must stay well under a frame: its time, besides the ratio.
  std::printf("%-48s %-8s", "Search keystroke+paint (fastest, ms)", "time");
  for (const SizeResult& size : sizes) {
    const auto found = samples.find(std::to_string(size.contacts) + "/" + kSearchKeystroke);
    char cell[40];
    if (found == samples.end() || !found->second.usable())
      std::snprintf(cell, sizeof cell, "%22s", "n/a");
    else
      std::snprintf(cell, sizeof cell, "%8.2f %-13s", fastest(found->second.seconds) * 1e3, "");
    std::printf(" %s", cell);
  }
  std::printf("\n");

  std::printf("%-48s %-8s", "Cancel to the command's end (slowest, ms)", "<=200ms");
  for (const SizeResult& size : sizes) {
    const auto found = samples.find(std::to_string(size.contacts) + "/" + kCancelToEnd);
    if (found == samples.end() || !found->second.usable()) {
      verdictCell(std::nullopt, std::nullopt, false);
      continue;
    }
    const std::vector<double>& waits = found->second.seconds;
    const double slowestMs = *std::max_element(waits.begin(), waits.end()) * 1e3;
    verdictCell(slowestMs, fastest(waits) * 1e3, slowestMs <= kCancelLimitMs);
  }
  std::printf("\n");

  std::printf(
      "\nFigures divide the fastest repetition of each benchmark by the fastest of its baseline; "
      "the verdict uses %s, the figure in parentheses the %s (for Cancel: the fastest "
      "repetition; loop stalls have no CPU time of their own).\n",
      gUseCpuTime ? "process CPU time" : "wall-clock time",
      gUseCpuTime ? "wall-clock time" : "process CPU time");
  for (const SizeResult& size : sizes) {
    std::printf(
        "%s contacts: contact body %.1f MB, change document %.1f MB, books generated in "
        "%.1f s, n/10 = %s",
        withThousands(size.contacts).c_str(), size.bodyMb, size.changeMb, size.generateSeconds,
        withThousands(size.tenth).c_str());
    if (size.memory.ok)
      std::printf("; download peak RSS %.0f MB (process before download %.0f MB, limit %.0f MB)",
                  size.memory.peakMb, size.memory.beforeMb, 4 * size.memory.bodyMb + 60);
    else
      std::printf("; memory run failed: %s", size.memory.error.c_str());
    std::printf("; PUT requests with \"Expect: 100-continue\": %ld\n", size.expectContinue);
    if (size.pacedLimitSeconds > 0)
      std::printf(
          "  paced link 50 Mbit/s, 40 ms: limit %.0f ms (%.2f MB gzip-coded / bandwidth + %d round "
          "trips); %ld connections for %ld GETs\n",
          size.pacedLimitSeconds * 1e3, size.pacedCodedMb, kPacedRoundTrips, size.pacedConnections,
          size.pacedGets);
    if (size.expectContinue > 0) missed = true;
  }
  for (const auto& [name, sample] : samples)
    if (!sample.usable()) {
      failed = true;
      std::printf("FAILED %s: %s\n", name.c_str(), sample.error.c_str());
    }
  return failed ? 2 : missed ? 1 : 0;
}

std::vector<int> parseSizes(const std::string& text) {
  std::vector<int> sizes;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    if (!item.empty()) sizes.push_back(std::stoi(item));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return sizes;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Memory freed by one repetition stays in the process for the next, on
  // both sides of every figure. With glibc's defaults whether a freed block
  // is kept or handed back depends on what ran before (its thresholds adapt
  // to the blocks freed), so the same parse paid the kernel's page faults for
  // its whole document in one run and not in the next (83 against 200 ms).
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc accepts

  // Our own options first; the rest goes to Google Benchmark.
  std::vector<int> sizes = {25000, 100000};
  int repetitions = 0;  // 0: by size
  bool interleavingGiven = false;
  bool runOnly = false;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--sizes=", 0) == 0)
      sizes = parseSizes(arg.substr(8));
    else if (arg.rfind("--repetitions=", 0) == 0)
      repetitions = std::stoi(arg.substr(14));
    else if (arg == "--cpu-time")
      gUseCpuTime = true;
    else if (arg == "--run-only")
      runOnly = true;
    else {
      if (arg.rfind("--benchmark_enable_random_interleaving", 0) == 0) interleavingGiven = true;
      rest.push_back(argv[i]);
    }
  }
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!interleavingGiven) rest.push_back(interleave);
  int restCount = int(rest.size());
  rest.push_back(nullptr);
  if (sizes.empty()) {
    std::fprintf(stderr, "no sizes given\n");
    return 2;
  }

#ifdef PELLUCARD_BENCH_UI
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

  CollectingReporter reporter;
  std::vector<SizeResult> results;
  for (const int contacts : sizes) {
    SizeResult result;
    result.contacts = contacts;
    std::printf("\n== %s contacts\n", withThousands(contacts).c_str());
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<SizeFixture> fixture;
    try {
      fixture = std::make_unique<SizeFixture>(contacts);
    } catch (const std::exception& error) {
      std::printf("  preparing the books failed: %s\n", error.what());
      result.memory.error = "no book";
      reporter.samples[std::to_string(contacts) + "/setup"].error = error.what();
      results.push_back(result);
      continue;
    }
    result.tenth = fixture->tenth;
    result.generateSeconds = double(clock.elapsed()) / 1000.0;
    result.bodyMb = double(fixture->contactsBody.size()) / kMb;
    result.changeMb = double(fixture->changeBody.size()) / kMb;

    BenchPlan plan;
    // The machine may be shared: the fastest of more repetitions is the
    // better estimate of each step's own time, for a figure and its baseline
    // alike (9 and 3 let one busy minute swing a figure by a third).
    plan.repetitions = repetitions > 0 ? repetitions : contacts <= 30000 ? 15 : 5;
    RegisterClientBenchmarks(*fixture, plan);
#ifdef PELLUCARD_BENCH_UI
    std::shared_ptr<UiBenchState> ui;
    try {
      ui = RegisterUiBenchmarks(*fixture, plan);
    } catch (const std::exception& error) {
      reporter.samples[std::to_string(contacts) + "/" + kFillContacts].error = error.what();
    }
#endif
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
#ifdef PELLUCARD_BENCH_UI
    ui.reset();
#endif
    result.expectContinue = fixture->server.expectContinueRequests();
    if (fixture->pacedServer) {
      // The limit goes in as a sample of its own, so that a figure divides by it.
      const double limit = fixture->pacedLimitSeconds;
      reporter.samples[std::to_string(contacts) + "/" + kPacedLimit] = Sample{{limit}, {limit}, ""};
      result.pacedLimitSeconds = limit;
      result.pacedCodedMb = double(fixture->pacedServer->servedBytes(fixture->categoriesPath()) +
                                   fixture->pacedServer->servedBytes(fixture->contactsPath())) /
                            kMb;
      result.pacedConnections =
          fixture->pacedServer->connections() + fixture->pacedPlainServer->connections();
      result.pacedGets = fixture->pacedServer->gets() + fixture->pacedPlainServer->gets();
    }
    result.memory = measureDownloadMemory(*fixture);
    results.push_back(result);
  }
  benchmark::Shutdown();
  const int status = printFigures(reporter.samples, results);
  curl_global_cleanup();
  return runOnly && status == 1 ? 0 : status;
}
