/*
 * Extracts every sound and picture of a movie into its own folder, and finds the movies to
 * extract. extract_movie opens the movie, lists its sound places and image rows, and hands each
 * item to MovieExtraction. That class skips an existing target unless forced, writes a hidden
 * .part file beside it and renames it into place, recording every outcome in the MovieReport.
 * Sounds go through a ConversionWorker whose QuietJobView keeps only the last status text. The
 * extraction message sink sends messages shown on the extracting thread to the live MessageCapture
 * through a thread_local pointer, and they become the item's failure reason.
 */
#include "tool/batch_extraction.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#include "audio/mp3_job_output.h"
#include "audio/sound_extraction.h"
#include "image/bitmap_selection.h"
#include "image/image_export.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "swf/open_messages.h"

namespace fs = std::filesystem;

namespace {

// The messages of the item being extracted on this thread, while there is one.
thread_local std::vector<std::string>* captured_messages = nullptr;

class MessageCapture {
 public:
  // One capture per thread at a time: constructing one points this thread's messages at it, and
  // destroying it sets the pointer to null rather than to an earlier capture.
  MessageCapture() { captured_messages = &texts_; }
  ~MessageCapture() { captured_messages = nullptr; }
  std::string text(const std::string& fallback) const {
    std::string joined;
    // Messages are joined with "; ", so {"a", "b"} gives "a; b"; with no messages the caller's
    // fallback text is returned.
    for (const std::string& text : texts_) joined += (joined.empty() ? "" : "; ") + text;
    return joined.empty() ? fallback : joined;
  }

 private:
  std::vector<std::string> texts_;
};

std::string one_line(std::string text) {
  // Newlines become spaces and trailing spaces are dropped, so "x\ny\n" gives "x y", and the
  // summary can print each reason on one line.
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A conversion's view: nothing is shown, the last status text (the completion or failure text)
// is kept.
class QuietJobView : public JobView {
 public:
  std::string status() {
    // show_status may be called from the worker's thread while the extracting thread reads the
    // status after wait, hence the mutex on both sides.
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
  }
  void show_status(const std::string& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = text;
  }
  void show_progress(int64_t) override {}
  void enable_button(int, bool) override {}
  void show_levels(std::span<const uint8_t>) override {}
  SliderVolume volume() override { return {}; }

 private:
  std::mutex lock_;
  std::string status_;
};

bool is_movie_name(const fs::path& path) {
  // The extension is lower-cased first, so "A.SWF" and "b.Swf" both count as movies.
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".swf";
}

std::vector<fs::path> movies_below(const fs::path& directory, std::vector<std::string>& errors) {
  std::vector<fs::path> found;
  std::error_code ec;
  // skip_permission_denied leaves out unreadable subdirectories instead of ending the walk. Any
  // other error ends the loop and is recorded once for the directory, keeping the movies found so
  // far.
  fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (is_movie_name(it->path()) && it->is_regular_file(ec)) found.push_back(it->path());
  if (ec) errors.push_back(directory.string() + ": " + ec.message());
  // Sorted so that a directory's movies come in path order, whatever order the file system lists
  // them in.
  std::sort(found.begin(), found.end());
  return found;
}

// The DefineSound records and, when the movie streams its sound, the last stream block (the
// stream joined from every block), in record order; then each sprite's stream.
std::vector<SoundPlace> sound_places(const SwfMovie& movie) {
  std::vector<SoundPlace> top_level, sprites;
  std::optional<uint32_t> last_block;
  // Stream blocks share one joined output, so only the record number of the last block is kept;
  // rows that are neither a DefineSound nor a stream block are sprite streams, kept in list order.
  for (const SoundListRow& row : sound_list_rows(movie)) {
    if (movie.tags.records[row.record_number - 1].code == kDefineSoundCode) top_level.push_back(row.place());
    else if (movie.tags.records[row.record_number - 1].code == kSoundStreamBlockCode) last_block = row.record_number;
    else sprites.push_back(row.place());
  }
  if (last_block) top_level.push_back({*last_block, {}});
  // Sorting by record number puts the joined stream where its last block stands: sounds at 5 and
  // 20 with blocks up to 12 give 5, 12, 20.
  std::sort(top_level.begin(), top_level.end(),
            [](const SoundPlace& a, const SoundPlace& b) { return a.record_number < b.record_number; });
  top_level.insert(top_level.end(), sprites.begin(), sprites.end());
  return top_level;
}

// As item_file_name, for a number that may have parts behind a dot ("14.1" gives 0014.1-...).
std::string dotted_item_file_name(const std::string& number, std::string_view tag_name, std::string_view extension) {
  size_t dot = number.find('.');
  // For "14.1" the dot is at 2, so the name is first made from 14 as "0014-Name.ext" and then ".1"
  // is inserted before the first '-', giving "0014.1-Name.ext". Without a dot the name is
  // item_file_name's.
  std::string name = item_file_name(static_cast<uint32_t>(std::stoul(number.substr(0, dot))), tag_name, extension);
  if (dot != std::string::npos) name.insert(name.find('-'), number.substr(dot));
  return name;
}

// A sound's file: the record's file name, with the positions of nested sprites behind its number.
std::string sound_file_name(const SoundPlace& place, std::string_view tag_name, std::string_view extension) {
  return dotted_item_file_name(sound_place_text(place), tag_name, extension);
}

enum class Placed { Done, AlreadyThere, Failed };

// Renames the finished temporary file to its target; without `force` an existing target is kept
// (also one that appeared while the item was being written).
Placed move_into_place(const fs::path& part, const fs::path& target, bool force, std::string& error) {
  std::error_code ignored;
  // RENAME_NOREPLACE makes the existence check and the rename one step, so a target that appeared
  // meanwhile is not overwritten; with force, flags 0 replace it.
  if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), force ? 0 : RENAME_NOREPLACE) == 0)
    return Placed::Done;
  // errno is saved at once, because the calls below may change it.
  int error_number = errno;
  // File systems without the no-replace rename: check, then rename.
  if (error_number == EINVAL && !fs::exists(target, ignored) && std::rename(part.c_str(), target.c_str()) == 0)
    return Placed::Done;
  // Every path that did not place the file removes the part file, so nothing half-written stays
  // beside the target.
  fs::remove(part, ignored);
  // EEXIST from the no-replace rename means the target is there, which is reported as kept rather
  // than as a failure.
  if (error_number == EEXIST) return Placed::AlreadyThere;
  error = system_error_text(target, error_number);
  return Placed::Failed;
}

class MovieExtraction {
 public:
  MovieExtraction(const fs::path& folder, const ExtractOptions& options, const CompressionComponent& compression,
                  const fs::path& scratch, MovieReport& report)
      : folder_(folder), options_(options), compression_(compression), scratch_(scratch), report_(report) {}

  // A sound in a format select_sound does not take is only counted. Otherwise the conversion
  // writes its temporary data to "~tmp.dat" in the caller's scratch directory, so concurrent
  // extractions each need a scratch directory of their own.
  void extract_sound(const SwfMovie& movie, const SoundPlace& place) {
    ExtractedSound sound;
    int format = -1;
    if (!select_sound(movie, place, sound, format)) {
      ++report_.sounds_not_converted;
      return;
    }
    std::string name = sound_file_name(place, movie.tags.records[place.record_number - 1].name,
                                       *options_.sounds == JobMode::Wav ? "wav" : "mp3");
    fs::path part;
    if (!begin_item(name, part)) return;
    ConversionJob job;
    job.temp_path = scratch_ / "~tmp.dat";
    Mp3JobOutput mp3_output(job, program_directory());
    job.mp3 = &mp3_output;
    WaveOutRing sound_output;
    QuietJobView view;
    ConversionWorker worker;
    JobContext context{job, sound, view, sound_output, make_job_decoder};
    std::string error;
    if (worker.start(context, JobRequest{*options_.sounds, part, 1}, error) != kWorkerStarted)
      return fail(name, part, error);
    // wait blocks until the worker ends, so the job, view and outputs it refers to, all locals
    // here, stay alive for the whole conversion.
    worker.wait();
    if (job.outcome != JobOutcome::Completed) return fail(name, part, view.status());
    if (finish_item(name, part)) ++report_.sounds_written;
  }

  void extract_picture(const SwfMovie& movie, const ImageListRow& row) {
    std::string name = picture_file_name(row, options_.image_extension);
    fs::path part;
    if (!begin_item(name, part)) return;
    // Created before decoding, so that messages shown while decoding or exporting replace the
    // generic failure text below.
    MessageCapture messages;
    DecodedImage image;
    if (decode_bitmap_record(movie, row.record_number, compression_, scratch_ / "~tmp.dat", image) != kBitmapDecoded)
      return fail(name, part, messages.text("the picture could not be decoded"));
    if (export_image(image, ImageExportRequest{.mode = *options_.image_mode, .path = part}) != 0)
      return fail(name, part, messages.text("the picture could not be written"));
    if (finish_item(name, part)) ++report_.pictures_written;
  }

 private:
  // False when the item is not to be written: its file exists, or the folder cannot be made.
  bool begin_item(const std::string& name, fs::path& part) {
    std::error_code ec;
    if (!options_.force && fs::exists(folder_ / name, ec)) {
      report_.kept.push_back(name);
      return false;
    }
    // create_directories also returns false when the folder already exists, so only a set error
    // code counts as failure. The folder is thus made at the first item that gets this far.
    if (!fs::create_directories(folder_, ec) && ec) {
      report_.failures.push_back({name, folder_.string() + ": " + ec.message()});
      return false;
    }
    // The part file has a leading dot and sits in the target's own folder, so the final rename
    // stays on one file system.
    part = folder_ / ("." + name + ".part");
    return true;
  }

  bool finish_item(const std::string& name, const fs::path& part) {
    std::string error;
    switch (move_into_place(part, folder_ / name, options_.force, error)) {
      case Placed::Done: return true;
      case Placed::AlreadyThere: report_.kept.push_back(name); return false;
      case Placed::Failed: report_.failures.push_back({name, error}); return false;
    }
    // Not reached for the three Placed values; it only gives the function a return after the
    // switch.
    return false;
  }

  void fail(const std::string& name, const fs::path& part, const std::string& reason) {
    std::error_code ignored;
    fs::remove(part, ignored);
    report_.failures.push_back({name, one_line(reason)});
  }

  // All members are references: the extraction must not outlive the folder, options, component,
  // scratch path and report it was given, which extract_movie keeps in scope.
  const fs::path& folder_;
  const ExtractOptions& options_;
  const CompressionComponent& compression_;
  const fs::path& scratch_;
  MovieReport& report_;
};

}  // namespace

// Duplicates are detected by weakly_canonical path, so "a.swf" and "./a.swf" count once, and the
// first spelling seen is kept. A path that cannot be canonicalised is compared as given. A file
// argument is taken whatever its extension; only directory searches filter by name.
FoundMovies find_movies(const std::vector<fs::path>& arguments) {
  FoundMovies found;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& movie) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(movie, ec);
    if (seen.insert(ec ? movie : key).second) found.movies.push_back(movie);
  };
  for (const fs::path& argument : arguments) {
    std::error_code ec;
    fs::file_status status = fs::status(argument, ec);
    if (fs::is_directory(status)) {
      for (const fs::path& movie : movies_below(argument, found.errors)) add(movie);
    } else if (fs::exists(status)) {
      add(argument);
    } else {
      // A path that is neither a directory nor exists, including one whose status cannot be read,
      // is reported as not found.
      found.errors.push_back(system_error_text(argument, ENOENT));
    }
  }
  return found;
}

std::vector<fs::path> movie_folders(const std::vector<fs::path>& movies, const fs::path& out) {
  std::set<std::string> taken;
  std::vector<fs::path> folders;
  for (const fs::path& movie : movies) {
    std::string name = movie.stem().string();
    std::string folder = name;
    // a/x.swf, b/x.swf and c/x.swf give x, x-2 and x-3; a later movie named x-2 would then get
    // x-2-2.
    for (int n = 2; taken.count(folder); ++n) folder = name + "-" + std::to_string(n);
    taken.insert(folder);
    folders.push_back(out / folder);
  }
  return folders;
}

std::string item_file_name(uint32_t record_number, std::string_view tag_name, std::string_view extension) {
  char number[16];
  // %04u pads to at least four digits but never cuts: 7 gives "0007", 12345 stays "12345".
  std::snprintf(number, sizeof number, "%04u", record_number);
  return std::string(number) + "-" + std::string(tag_name) + "." + std::string(extension);
}

std::string picture_file_name(const ImageListRow& row, std::string_view extension) {
  return dotted_item_file_name(row.number, row.name, extension);
}

MovieReport extract_movie(const fs::path& movie_path, const fs::path& folder, const ExtractOptions& options,
                          const CompressionComponent& compression, const fs::path& scratch,
                          const std::function<void()>& item_done) {
  MovieReport report;
  report.movie = movie_path;
  SwfMovie movie;
  std::string error;
  int result = open_swf_movie(movie_path, movie, compression, error);
  // An unreadable movie and one that opens with no records both fail the whole movie. For the
  // empty case the first newline of empty_open_text's text becomes ": " so the reason fits one
  // line.
  if (result == kSwfUnreadable || movie.tags.count() == 0) {
    if (result != kSwfUnreadable) {
      error = empty_open_text(movie_path, result);
      error.replace(error.find('\n'), 1, ": ");
    }
    // The empty item name marks a failure of the movie itself; print_summary prints such a reason
    // without a movie or item prefix.
    report.failures.push_back({"", one_line(error)});
    return report;
  }
  report.opened = true;
  MovieExtraction extraction(folder, options, compression, scratch, report);
  // Sounds come before pictures. item_done is called after every item whatever its outcome, so the
  // progress count includes kept, skipped and failed items.
  if (options.sounds)
    for (const SoundPlace& place : sound_places(movie)) {
      extraction.extract_sound(movie, place);
      item_done();
    }
  if (options.image_mode)
    for (const ImageListRow& row : image_list_rows(movie)) {
      extraction.extract_picture(movie, row);
      item_done();
    }
  return report;
}

void install_extraction_message_sink() {
  // The earlier sink is kept in a static so the capture-free lambda can call it; messages on a
  // thread with no active capture go there unchanged.
  static MessageSink previous;
  previous = set_message_sink([](const MessageBoxCall& call) {
    if (!captured_messages) return previous(call);
    captured_messages->push_back(call.caption.empty() ? call.text : call.caption + ": " + call.text);
  });
}
