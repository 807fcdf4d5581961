// SPDX-License-Identifier: BSD-2-Clause
// A new temporary folder, made the current folder, holding copies of one library under the
// names of system libraries: what a planted library looks like to a program that searches the
// current folder first. The previous current folder comes back, and the folder goes, at the end.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace testsupport::loader {

class PlantedFolder {
public:
    PlantedFolder(const std::filesystem::path& library, std::initializer_list<std::string> names);
    ~PlantedFolder();
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;

    const std::filesystem::path& Path() const { return folder; }

private:
    std::filesystem::path folder;
    std::filesystem::path previous;
};

}  // namespace testsupport::loader
