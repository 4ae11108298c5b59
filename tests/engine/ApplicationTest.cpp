/*
 * Writes one JSON file into a temporary folder, points the engine's resource lookup there, and
 * checks that the bare name finds it while empty, dotted, slashed and unknown names give no value.
 */
#include "engine/Application.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace {

TEST(Resources, LoadsByNameAndRefusesPaths) {
    const testsupport::TempFolder folder("quizmap-resources-test");
    const std::filesystem::path dir = folder.Path();
    std::ofstream(dir / "Sample.json") << R"({"a":1})";
    engine::Application::SetResourcesPath(dir);

    EXPECT_EQ(engine::Resources::LoadText("Sample"), std::optional<std::string>(R"({"a":1})"));
    for (const char* bad : {"", ".", "..", "../Sample", "sub/Sample", "Missing"})
        EXPECT_FALSE(engine::Resources::LoadText(bad).has_value()) << bad;
}

}  // namespace
