#pragma once
// Batch extraction: every sound and picture of many movies, each movie into a folder of its own.
// It goes through the same code as `sorvex sound` and `sorvex image` (the conversion worker and
// the image export), so a file extracted here is byte for byte the file those commands write.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/conversion_job.h"
#include "image/bitmap_selection.h"
#include "swf/compression.h"

struct ExtractOptions {
  std::optional<JobMode> sounds;  // Wav or Mp3; none leaves the sounds out
  std::optional<int> image_mode;  // an ImageExportMode; none leaves the pictures out
  std::string image_extension;    // the pictures' file name extension, e.g. "bmp"
  bool force = false;             // replace files that are already there
};

struct FoundMovies {
  std::vector<std::filesystem::path> movies;
  std::vector<std::string> errors;  // arguments that name nothing readable
};

// The movies the arguments name: a file as it is, a directory searched recursively for *.swf in
// any letter case, in name order; each movie once.
FoundMovies find_movies(const std::vector<std::filesystem::path>& arguments);

// Each movie's folder under `out`: its file name without the extension, with "-2", "-3", ... for
// a name an earlier movie of the list already has.
std::vector<std::filesystem::path> movie_folders(const std::vector<std::filesystem::path>& movies,
                                                 const std::filesystem::path& out);

// The file an item goes to: the record's number in the tag list (four digits at least), its tag
// name and the format's extension, e.g. "0012-DefineSound.mp3".
std::string item_file_name(uint32_t record_number, std::string_view tag_name, std::string_view extension);

// The file a picture goes to: as item_file_name, numbered as the image list numbers it (a tag the
// tag list does not show, "14.1", gives "0014.1-DefineBitsJPEG4.bmp").
std::string picture_file_name(const ImageListRow& row, std::string_view extension);

struct ItemFailure {
  std::string item;  // the file name the item would have had; empty for the movie itself
  std::string reason;
};

struct MovieReport {
  std::filesystem::path movie;
  bool opened = false;
  int sounds_written = 0;
  int pictures_written = 0;
  int sounds_not_converted = 0;  // sound records in a format the converter does not take
  std::vector<std::string> kept;  // files left as they were because they exist
  std::vector<ItemFailure> failures;
};

// Extracts one movie into `folder` (made when the first file is written). Every file is written
// under a temporary name beside its target and renamed when it is complete, so a failed item
// leaves nothing. `scratch` is a directory of the caller's own for the conversion's temporary
// files; `item_done` is called after each item.
MovieReport extract_movie(const std::filesystem::path& movie, const std::filesystem::path& folder,
                          const ExtractOptions& options, const CompressionComponent& compression,
                          const std::filesystem::path& scratch, const std::function<void()>& item_done);

// Routes the messages show_message gives on the calling thread into the report of the item being
// extracted there; other threads' messages go to the sink that was installed before.
void install_extraction_message_sink();
