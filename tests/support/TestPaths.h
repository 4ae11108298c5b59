// Where the test programs find the source tree's assets and the build's
// outputs (the programs they start, the pictures and sounds made by the
// build). The two paths are compiled into TestPaths.cpp alone, so every
// other test source compiles the same in any build folder.
#pragma once

#include <filesystem>

namespace testsupport {

// The authored data: <source>/assets.
std::filesystem::path AssetsDir();
// The build folder the tests belong to.
std::filesystem::path BinaryDir();
// The cloud service and the game as built here.
std::filesystem::path CloudBinary();
std::filesystem::path GameBinary();

}  // namespace testsupport
