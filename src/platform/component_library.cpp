#include "component_library.h"

#include <dlfcn.h>

#include <utility>

ComponentLibrary::ComponentLibrary(ComponentLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

ComponentLibrary& ComponentLibrary::operator=(ComponentLibrary&& other) noexcept {
  if (this != &other) {
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

ComponentLibrary::~ComponentLibrary() { unload(); }

bool ComponentLibrary::load(const std::string& name, const std::filesystem::path& directory) {
  unload();
  std::filesystem::path local = directory / name;
  std::error_code ec;
  if (std::filesystem::exists(local, ec)) handle_ = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
  else handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void* ComponentLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void ComponentLibrary::unload() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}
