#pragma once
// Run-time binding of the outside components (raziri.so, wave_enmp3.so, qelmplay.so), looked
// for in the program's own directory first, then by the loader's search path.
#include <filesystem>
#include <string>

class ComponentLibrary {
 public:
  ComponentLibrary() = default;
  ComponentLibrary(const ComponentLibrary&) = delete;
  ComponentLibrary& operator=(const ComponentLibrary&) = delete;
  ComponentLibrary(ComponentLibrary&& other) noexcept;
  ComponentLibrary& operator=(ComponentLibrary&& other) noexcept;
  ~ComponentLibrary();

  // Loads the component file `name` (e.g. "raziri.so") from `directory`, or, when that has no
  // such file, by the loader's search path. False when neither works.
  bool load(const std::string& name, const std::filesystem::path& directory);
  bool loaded() const { return handle_ != nullptr; }
  void* symbol(const char* name) const;
  void unload();

 private:
  void* handle_ = nullptr;
};
