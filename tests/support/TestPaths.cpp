// The build's paths for the test programs (see TestPaths.h); the only test
// source compiled with QUIZMAP_ASSETS_DIR and QUIZMAP_BINARY_DIR.
#include "support/TestPaths.h"

namespace testsupport {

std::filesystem::path AssetsDir() { return QUIZMAP_ASSETS_DIR; }

std::filesystem::path BinaryDir() { return QUIZMAP_BINARY_DIR; }

std::filesystem::path CloudBinary() { return BinaryDir() / "app" / "quizmap-cloud"; }

std::filesystem::path GameBinary() { return BinaryDir() / "app" / "quizmap"; }

}  // namespace testsupport
