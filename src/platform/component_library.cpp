/*
 * Owns one dlopen handle, move-only: load closes any previous library first, symbol resolves only
 * the library's own exports, and unload or the destructor closes it.
 */
#include "component_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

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
  // The copy in `directory` wins over the search path. RTLD_NOW makes unresolved dependencies fail
  // here rather than at a first call, and RTLD_LOCAL keeps the component's symbols from later
  // loads.
  if (std::filesystem::exists(local, ec)) handle_ = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
  else handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

// dlsym also searches the libraries a component depends on (zlib exports its own "compress");
// only the component's own exports count, as they would for a DLL.
void* ComponentLibrary::symbol(const char* name) const {
  if (!handle_) return nullptr;
  void* address = dlsym(handle_, name);
  if (!address) return nullptr;
  link_map* own = nullptr;
  Dl_info found{};
  // Compares the file of the object holding the address with the handle's link-map name; an
  // address from a dependency has another file name and is refused.
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 || !dladdr(address, &found)) return nullptr;
  return std::strcmp(found.dli_fname, own->l_name) == 0 ? address : nullptr;
}

void ComponentLibrary::unload() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}
