#include "engine/Application.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

TEST(Resources, LoadsByNameAndRefusesPaths) {
    auto dir = std::filesystem::temp_directory_path() / "quizmap-resources-test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Sample.json") << R"({"a":1})";
    engine::Application::SetResourcesPath(dir);

    EXPECT_EQ(engine::Resources::LoadText("Sample"), std::optional<std::string>(R"({"a":1})"));
    for (const char* bad : {"", ".", "..", "../Sample", "sub/Sample", "Missing"})
        EXPECT_FALSE(engine::Resources::LoadText(bad).has_value()) << bad;

    std::filesystem::remove_all(dir);
}

}  // namespace
