#include "platform/process/Association.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"

namespace platform::process {

namespace {

// GIO is loaded at the first lookup, not with the program: few programs ever
// ask, and loading GIO with its libraries costs every start.
struct TGio {
  decltype(&g_file_new_for_path) FileNewForPath;
  decltype(&g_file_query_info) FileQueryInfo;
  decltype(&g_file_info_get_content_type) FileInfoGetContentType;
  decltype(&g_app_info_get_default_for_type) AppInfoGetDefaultForType;
  decltype(&g_app_info_get_executable) AppInfoGetExecutable;
  decltype(&g_object_unref) ObjectUnref;
};

template <typename F>
bool Resolve(void* Library, const char* Name, F& Function) {
  Function = reinterpret_cast<F>(dlsym(Library, Name));
  return Function != nullptr;
}

// Null when GIO cannot be loaded. Loaded once, kept for the program's life.
const TGio* Gio() {
  static const std::optional<TGio> gio = []() -> std::optional<TGio> {
    void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    TGio g{};
    if (!library || !Resolve(library, "g_file_new_for_path", g.FileNewForPath) ||
        !Resolve(library, "g_file_query_info", g.FileQueryInfo) ||
        !Resolve(library, "g_file_info_get_content_type", g.FileInfoGetContentType) ||
        !Resolve(library, "g_app_info_get_default_for_type", g.AppInfoGetDefaultForType) ||
        !Resolve(library, "g_app_info_get_executable", g.AppInfoGetExecutable) ||
        !Resolve(library, "g_object_unref", g.ObjectUnref))
      return std::nullopt;
    return g;
  }();
  return gio ? &*gio : nullptr;
}

struct GObjectFree {
  void operator()(gpointer p) const { Gio()->ObjectUnref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectFree>;

constexpr int Found = 42;

}  // namespace

int FindAssociatedProgram(const std::string& File, std::string& Program, int& Error) {
  struct stat st {};
  if (File.empty() || stat(File.c_str(), &st) != 0) {
    Error = File.empty() ? ENOENT : errno;
    return SE_ERR_FNF;
  }
  Error = ENOEXEC;
  const TGio* gio = Gio();
  if (!gio) return SE_ERR_NOASSOC;
  GPtr<GFile> file(gio->FileNewForPath(File.c_str()));
  GPtr<GFileInfo> info(gio->FileQueryInfo(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                          G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? gio->FileInfoGetContentType(info.get()) : nullptr;
  if (!type) return SE_ERR_NOASSOC;
  GPtr<GAppInfo> app(gio->AppInfoGetDefaultForType(type, FALSE));
  const char* executable = app ? gio->AppInfoGetExecutable(app.get()) : nullptr;
  if (!executable || !*executable) return SE_ERR_NOASSOC;
  // The desktop file names its program; it is found by the same rules as any start.
  int why = 0;
  std::string path = FindProgram(executable, why);
  if (path.empty()) return SE_ERR_NOASSOC;
  Program = path;
  Error = 0;
  return Found;
}

}  // namespace platform::process
