// `sorvex extract` of a folder of movies (the corpus and eight copies of the demo movie, whose
// ten-second tune makes most of the work) into WAV sounds and BMP pictures, with --jobs 1 and
// --jobs 2 in the same run. Wall-clock time per run, and the CPU time the program used
// (children's user + system time), since other work on the machine stretches wall time but not
// CPU time. Prints the speed-up at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kDemoCopies = 8;

fs::path movie_folder() {
  static fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / "sorvex_extract_bench" / "movies";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(fs::path(SORVEX_CORPUS_DIR) / "swf"))
      if (entry.path().extension() == ".swf") fs::copy_file(entry.path(), dir / entry.path().filename());
    for (int i = 0; i < kDemoCopies; ++i)
      fs::copy_file(fs::path(SORVEX_BIN_DIR) / "demo.swf", dir / ("demo" + std::to_string(i) + ".swf"));
    return dir;
  }();
  return folder;
}

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::map<int, std::pair<double, double>> best;  // jobs -> (wall, cpu) of the fastest run

void BM_Extract(benchmark::State& state) {
  int jobs = static_cast<int>(state.range(0));
  fs::path out = movie_folder().parent_path() / ("out" + std::to_string(jobs));
  std::string command = std::string(SORVEX_BIN_DIR) + "/sorvex extract '" + movie_folder().string() + "' --out '" +
                        out.string() + "' --sounds wav --images bmp --force --jobs " + std::to_string(jobs) +
                        " > /dev/null 2>&1";
  double cpu_total = 0;
  for (auto _ : state) {
    double cpu_before = children_cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = children_cpu_seconds() - cpu_before;
    // The corpus holds pictures the decoder refuses: exit status 2 is the expected result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) state.SkipWithError("sorvex extract failed");
    state.SetIterationTime(wall);
    cpu_total += cpu;
    auto& [best_wall, best_cpu] = best[jobs];
    if (best_wall == 0 || wall < best_wall) best_wall = wall, best_cpu = cpu;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu_total, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Extract)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (best.count(1) && best.count(2))
    std::printf("--jobs 2 vs --jobs 1 (fastest runs): %.2f x faster in wall time; CPU time %.2f s vs %.2f s\n",
                best[1].first / best[2].first, best[2].second, best[1].second);
  benchmark::Shutdown();
  fs::remove_all(movie_folder().parent_path());
  return 0;
}
