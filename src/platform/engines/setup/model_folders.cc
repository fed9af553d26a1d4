/*
 * Derives the model folders from the executable's place and searches such a list in order, for the
 * first folder holding a whole model or for the entries with an accepted name.
 */
#include "platform/engines/setup/model_folders.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/system/executable_path.h"
#include "platform/system/path_text.h"

namespace vorn {

std::vector<std::filesystem::path> modelFolders() {
  const std::optional<std::filesystem::path> directory = executableDirectory();
  if (!directory) return {};
  // The ".." is folded as text, without following links: /opt/x/bin gives
  // /opt/x/share/vorn-speech/models.
  return {*directory / "models",
          (*directory / ".." / "share" / "vorn-speech" / "models").lexically_normal()};
}

std::optional<std::filesystem::path> findInModelFolders(
    const std::vector<std::filesystem::path>& folders, const std::vector<ModelEntry>& entries) {
  for (const std::filesystem::path& folder : folders) {
    // An empty `entries` counts as whole, so the first folder is returned without a look at the
    // disk.
    const bool whole = std::all_of(entries.begin(), entries.end(), [&](const ModelEntry& entry) {
      std::error_code error;
      const std::filesystem::path path = folder / entry.relativePath;
      return entry.kind == ModelEntry::Kind::kFolder ? std::filesystem::is_directory(path, error)
                                                     : std::filesystem::is_regular_file(path, error);
    });
    if (whole) return folder;
  }
  return std::nullopt;
}

std::vector<ModelFolderEntry> listModelFolders(
    const std::vector<std::filesystem::path>& folders,
    const std::function<bool(std::string_view fileName)>& wanted) {
  std::vector<ModelFolderEntry> entries;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // A failed open or step ends this folder's loop without throwing; names found before the
    // failure are kept.
    for (std::filesystem::directory_iterator entry(folders[f], error), end;
         !error && entry != end; entry.increment(error)) {
      if (wanted(pathText(entry->path().filename()))) found.push_back(entry->path());
    }
    // Directory order is unspecified. Sorting each folder by itself keeps earlier folders ahead of
    // later ones.
    std::sort(found.begin(), found.end());
    for (std::filesystem::path& path : found) {
      entries.push_back({std::move(path), static_cast<int>(f)});
    }
  }
  return entries;
}

}  // namespace vorn
