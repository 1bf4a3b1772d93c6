// Entry point of the benchmark programs. Runs the benchmarks as Google Benchmark does, then
// prints, for every case measured through our code ("<case>/store"), its time against its twins
// that do the same work through the raw engine API ("<case>/raw_per_call", which prepares every
// statement on each call as the store does, and "<case>/raw_prepared", which prepares once).
//
// With repetitions, each case is compared twice: by the median of its repetitions, and by its
// fastest repetition. On a machine whose speed changes in phases (a shared virtual machine),
// the median of a case moves with the share of its repetitions that fell into a slow phase,
// while the fastest repetition of each case was measured in a fast one.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // The console shows the aggregates of a repeated case, not each of its repetitions.
    std::vector<Run> shown;
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
    }
    ConsoleReporter::ReportRuns(shown);

    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // Times come in each benchmark's own unit; the table compares them in nanoseconds.
      const double nanos =
          run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      Times& times = times_[run.run_name.str()];
      if (run.run_type == Run::RT_Iteration) {
        times.fastest = std::min(times.fastest, nanos);
        if (run.repetitions <= 1) times.median = nanos;
      } else if (run.aggregate_name == "median") {
        times.median = nanos;
      }
    }
  }

  void PrintRatios() const {
    bool header = false;
    for (const auto& [name, times] : times_) {
      const auto slash = name.find("/store");
      if (slash == std::string::npos) continue;
      const std::string prefix = name.substr(0, slash);
      const std::string suffix = name.substr(slash + 6);  // e.g. "/1000" for a sized case
      const std::string per_call = prefix + "/raw_per_call" + suffix;
      const std::string prepared = prefix + "/raw_prepared" + suffix;
      if (!header) {
        std::printf("\n%-30s %13s %13s %17s %17s\n", "case", "store median", "store fastest",
                    "vs per-call", "vs prepared");
        std::printf("%-30s %13s %13s %17s %17s\n", "", "(ns)", "(ns)", "median / fastest",
                    "median / fastest");
        header = true;
      }
      std::printf("%-30s %13.0f %13.0f %17s %17s\n", (prefix + suffix).c_str(), times.median,
                  times.fastest, ratios(times, per_call).c_str(), ratios(times, prepared).c_str());
    }
  }

 private:
  struct Times {
    double median = 0;
    double fastest = std::numeric_limits<double>::infinity();
  };

  std::string ratios(const Times& store, const std::string& twin) const {
    const auto it = times_.find(twin);
    if (it == times_.end() || it->second.median <= 0 || it->second.fastest <= 0) return "-";
    char text[48];
    std::snprintf(text, sizeof text, "%.2fx / %.2fx", store.median / it->second.median,
                  store.fastest / it->second.fastest);
    return text;
  }

  std::map<std::string, Times> times_;
};

// This reporter replaces the library's own, which would have settled colour from
// --benchmark_color: colour on a terminal unless the flag says false, none into a pipe or file.
benchmark::ConsoleReporter::OutputOptions output_options(int argc, char** argv) {
  bool color = isatty(STDOUT_FILENO) != 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--benchmark_color=false") color = false;
    if (arg == "--benchmark_color=true") color = true;
  }
  return color ? benchmark::ConsoleReporter::OO_ColorTabular
               : benchmark::ConsoleReporter::OO_Tabular;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = output_options(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
