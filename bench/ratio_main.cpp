// Entry point of the benchmark programs. Runs the benchmarks as Google Benchmark does, then
// prints, for every case measured through our code ("<case>/store"), its time against its twins
// that do the same work through the raw engine API ("<case>/raw_per_call", which prepares every
// statement on each call as the store does, and "<case>/raw_prepared", which prepares once).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, the median stands for the case; without, the single run does.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      // Times come in each benchmark's own unit; the table compares them in nanoseconds.
      nanos_per_iteration_[run.run_name.str()] =
          run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }

  void PrintRatios() const {
    bool header = false;
    for (const auto& [name, time] : nanos_per_iteration_) {
      const auto slash = name.find("/store");
      if (slash == std::string::npos) continue;
      const std::string prefix = name.substr(0, slash);
      const std::string suffix = name.substr(slash + 6);  // e.g. "/1000" for a sized case
      if (!header) {
        std::printf("\n%-44s %14s %14s %14s\n", "case", "store (ns)", "vs per-call", "vs prepared");
        header = true;
      }
      std::printf("%-44s %14.0f %14s %14s\n", (prefix + suffix).c_str(), time,
                  ratio(time, prefix + "/raw_per_call" + suffix).c_str(),
                  ratio(time, prefix + "/raw_prepared" + suffix).c_str());
    }
  }

 private:
  std::string ratio(double time, const std::string& twin) const {
    const auto it = nanos_per_iteration_.find(twin);
    if (it == nanos_per_iteration_.end() || it->second <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", time / it->second);
    return text;
  }

  std::map<std::string, double> nanos_per_iteration_;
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
