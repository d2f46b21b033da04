/*
 * Runs `sorvex extract`: it parses the options, finds the movies and makes the output directory,
 * then extracts the movies on several threads and prints a summary. Workers take positions from
 * one atomic counter over a list sorted by file size. Each writes only its own movie's report
 * slot, so the reports stay in input order without a lock; only the progress bar is shared and
 * locked. Exit status is 1 for usage errors and 3 when the output directory cannot be made. It is
 * 2 when no movie is found, the component cannot be bound or anything fails.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <thread>

#include "image/image_export.h"
#include "platform/paths.h"
#include "tool/batch_extraction.h"
#include "tool/headless.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtractUsage =
    "usage: sorvex extract MOVIE_OR_DIR... --out DIR [--sounds wav|mp3|none] "
    "[--images bmp|bmp8|jpg|gif|png|none] [--jobs N] [--force]\n";

struct ExtractArguments {
  std::vector<fs::path> inputs;
  fs::path out;
  // The defaults are MP3 sounds, 24-bit BMP pictures with the extension "bmp", and existing files
  // kept.
  ExtractOptions options{JobMode::Mp3, kExportBmp24, "bmp", false};
  // hardware_concurrency may return 0, hence at least one job.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
};

bool usage_error(const std::string& what) {
  std::fprintf(stderr, "%s\n%s", what.c_str(), kExtractUsage);
  return false;
}

bool parse_sounds(std::string_view value, ExtractOptions& options) {
  if (value == "none") options.sounds.reset();
  else if (value == "wav") options.sounds = JobMode::Wav;
  else if (value == "mp3") options.sounds = JobMode::Mp3;
  else return false;
  return true;
}

bool parse_images(std::string_view value, ExtractOptions& options) {
  if (value == "none") {
    options.image_mode.reset();
    return true;
  }
  std::string name(value);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  options.image_mode = image_export_mode(name);
  // "bmp8" still writes .bmp files and "jpeg" maps to .jpg; any other name is its own extension,
  // so "PNG" gives "png". An unknown name also sets the extension, but the false return ends the
  // parse.
  options.image_extension = name == "bmp8" ? "bmp" : name == "jpeg" ? "jpg" : name;
  return options.image_mode.has_value();
}

bool parse_extract_arguments(std::span<char*> args, ExtractArguments& parsed) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--force") {
      parsed.options.force = true;
      continue;
    }
    // Anything other than --force and the four valued options is an unknown option if it starts
    // with "--", otherwise an input path, so inputs and options may come in any order.
    if (arg != "--out" && arg != "--sounds" && arg != "--images" && arg != "--jobs") {
      if (arg.starts_with("--")) return usage_error("unknown option " + std::string(arg));
      parsed.inputs.emplace_back(arg);
      continue;
    }
    // A valued option that is the last argument has no value to take.
    if (i + 1 == args.size()) return usage_error(std::string(arg) + " needs a value");
    std::string_view value = args[++i];
    if (arg == "--out") {
      parsed.out = value;
    } else if (arg == "--sounds") {
      if (!parse_sounds(value, parsed.options)) return usage_error("--sounds takes wav, mp3 or none");
    } else if (arg == "--images") {
      if (!parse_images(value, parsed.options))
        return usage_error("--images takes bmp, bmp8, jpg, gif, png or none; " + std::string(value) +
                           " is not a picture format this program writes");
    } else {
      // from_chars must use up the whole value, so "4x" and "" are rejected as well as 0; a
      // repeated option overrides the earlier one.
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed.jobs);
      if (error != std::errc() || end != value.data() + value.size() || parsed.jobs < 1)
        return usage_error("--jobs takes a number, at least 1");
    }
  }
  if (parsed.inputs.empty()) return usage_error("name at least one movie or directory");
  if (parsed.out.empty()) return usage_error("--out DIR is needed");
  return true;
}

// One progress bar for the whole run, on stderr when it is a terminal.
class RunProgress {
 public:
  // The bar is drawn only when stderr is a terminal, so redirected output gets no carriage-return
  // lines.
  explicit RunProgress(size_t movies) : movies_(movies), draw_(isatty(STDERR_FILENO)) {}

  void item_done() {
    std::lock_guard<std::mutex> guard(lock_);
    ++items_;
    draw();
  }
  void movie_done() {
    std::lock_guard<std::mutex> guard(lock_);
    ++done_;
    draw();
  }
  void finish() {
    std::lock_guard<std::mutex> guard(lock_);
    // Ends the bar's line so the summary starts on a fresh one.
    if (drawn_) std::fputc('\n', stderr);
  }

 private:
  void draw() {
    if (!draw_) return;
    constexpr size_t kWidth = 30;
    // Filled in proportion to finished movies: with 3 of 10 done, 30 * 3 / 10 = 9 '#' and then 21
    // '.'. movies_ is not 0 because the command stops earlier when no movie is found.
    std::string bar(kWidth * done_ / movies_, '#');
    bar.resize(kWidth, '.');
    // "\r" returns to the start of the line and "\033[K" clears what a longer earlier line left
    // behind.
    std::fprintf(stderr, "\r[%s] %zu/%zu movies, %zu items\033[K", bar.c_str(), done_, movies_, items_);
    std::fflush(stderr);
    drawn_ = true;
  }

  std::mutex lock_;
  size_t movies_;
  bool draw_;
  bool drawn_ = false;
  size_t done_ = 0;
  size_t items_ = 0;
};

std::vector<MovieReport> extract_in_parallel(const std::vector<fs::path>& movies, const fs::path& out,
                                             const ExtractOptions& options, const CompressionComponent& compression,
                                             unsigned jobs) {
  std::vector<fs::path> folders = movie_folders(movies, out);
  std::vector<MovieReport> reports(movies.size());
  RunProgress progress(movies.size());
  // The largest movies first, so that no long one is left to a single worker at the end.
  std::vector<size_t> order(movies.size());
  std::vector<uintmax_t> sizes(movies.size());
  for (size_t i = 0; i < movies.size(); ++i) {
    std::error_code unknown;
    order[i] = i;
    // A size that cannot be read counts as 0 and puts the movie last; stable_sort keeps equal
    // sizes in input order.
    sizes[i] = fs::file_size(movies[i], unknown);
    if (unknown) sizes[i] = 0;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  std::atomic<size_t> next{0};
  auto work = [&](unsigned worker) {
    // Each worker's conversions and JPEG decoding get their own temporary file.
    fs::path scratch = scratch_directory() / ("extract-" + std::to_string(worker));
    std::error_code ignored;
    fs::create_directories(scratch, ignored);
    // Each fetch_add hands out a distinct position, so every movie is extracted by exactly one
    // worker. reports was sized up front, so concurrent writes to different slots never reallocate
    // it.
    for (size_t n; (n = next.fetch_add(1)) < movies.size();) {
      const size_t i = order[n];
      reports[i] = extract_movie(movies[i], folders[i], options, compression, scratch,
                                 [&] { progress.item_done(); });
      progress.movie_done();
    }
  };
  std::vector<std::thread> workers;
  // No more threads than movies, so no worker starts with nothing to take.
  for (unsigned w = 0; w < std::min<size_t>(jobs, movies.size()); ++w) workers.emplace_back(work, w);
  // All workers are joined before finish and return, so the reports are complete and the locals
  // the workers refer to are still alive.
  for (std::thread& worker : workers) worker.join();
  progress.finish();
  return reports;
}

// The summary: counts, then every failure with its reason. True when nothing failed.
bool print_summary(const std::vector<MovieReport>& reports, const std::vector<std::string>& find_errors) {
  size_t failed_movies = 0, sounds = 0, pictures = 0, not_converted = 0, kept = 0, failed_items = 0;
  for (const MovieReport& report : reports) {
    // A movie that did not open counts as one failed movie; its failure entry is not counted among
    // the failed items.
    failed_movies += !report.opened;
    sounds += report.sounds_written;
    pictures += report.pictures_written;
    not_converted += report.sounds_not_converted;
    kept += report.kept.size();
    failed_items += report.opened ? report.failures.size() : 0;
  }
  std::printf("movies: %zu extracted, %zu failed\n", reports.size() - failed_movies, failed_movies);
  std::printf("sounds: %zu written", sounds);
  if (not_converted) std::printf(", %zu in a format that is not converted", not_converted);
  std::printf("\npictures: %zu written\n", pictures);
  if (kept) std::printf("kept: %zu files that were already there (--force replaces them)\n", kept);
  if (failed_items) std::printf("failed items: %zu\n", failed_items);
  // Errors from finding the movies fail the run too, even when every movie found was extracted.
  bool any_failure = failed_movies || failed_items || !find_errors.empty();
  if (any_failure) std::printf("failures:\n");
  for (const std::string& error : find_errors) std::printf("  %s\n", error.c_str());
  for (const MovieReport& report : reports)
    for (const ItemFailure& failure : report.failures) {
      // A failure of the movie itself is printed as its reason alone; an item's failure is
      // prefixed with the movie path and the item's file name.
      if (failure.item.empty()) std::printf("  %s\n", failure.reason.c_str());
      else std::printf("  %s: %s: %s\n", report.movie.c_str(), failure.item.c_str(), failure.reason.c_str());
    }
  return !any_failure;
}

}  // namespace

int run_extract_command(std::span<char*> args) {
  ExtractArguments parsed;
  if (!parse_extract_arguments(args, parsed)) return kExitUsage;
  FoundMovies found = find_movies(parsed.inputs);
  if (found.movies.empty()) {
    for (const std::string& error : found.errors) std::fprintf(stderr, "%s\n", error.c_str());
    std::fprintf(stderr, "sorvex extract: no movies found\n");
    return kExitBadInput;
  }
  std::error_code ec;
  // Made before the component is bound, so an output that cannot be created fails with status 3
  // before any movie is read.
  fs::create_directories(parsed.out, ec);
  if (ec) {
    std::fprintf(stderr, "%s\n", system_error_text(parsed.out, ec.value()).c_str());
    return kExitWriteFailed;
  }
  CompressionComponent compression;
  if (bind_compression_component(compression, program_directory()) != 0) return kExitBadInput;
  // Installed before the workers start, so messages shown on a worker thread reach the report of
  // the item it is extracting.
  install_extraction_message_sink();
  std::vector<MovieReport> reports =
      extract_in_parallel(found.movies, parsed.out, parsed.options, compression, parsed.jobs);
  // Any failure gives status 2, even after partial success; files kept because they already exist
  // do not count as failures.
  return print_summary(reports, found.errors) ? kExitOk : kExitBadInput;
}
