// SPDX-License-Identifier: BSD-2-Clause
#include <loader/PlantedFolder.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport::loader {

// Fills a fresh folder before entering it, and the destructor leaves it before deleting it. The
// current folder belongs to the whole process, so nested instances must end in reverse order.
PlantedFolder::PlantedFolder(const std::filesystem::path& library, std::initializer_list<std::string> names)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "planted-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the string holds the real path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    folder = pattern;
    for (const std::string& name : names)
        std::filesystem::copy_file(library, folder / name);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
}

PlantedFolder::~PlantedFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace testsupport::loader
