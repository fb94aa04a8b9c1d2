#include "platform/process/Association.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"

namespace platform::process {

namespace {

struct GObjectFree {
  void operator()(gpointer p) const { g_object_unref(p); }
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
  GPtr<GFile> file(g_file_new_for_path(File.c_str()));
  GPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                         G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (!type) return SE_ERR_NOASSOC;
  GPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
  const char* executable = app ? g_app_info_get_executable(app.get()) : nullptr;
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
