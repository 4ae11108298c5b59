// Shared pieces of the missions tests: the economy fixture (a loaded game,
// the server clock on virtual time) with a resources folder of its own, so
// that a test can author the star-catcher settings and the mission pool.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "economy/EconomyTestSupport.h"
#include "missions/MissionsController.h"
#include "persistence/QuizCompleteData.h"
#include "support/TestPaths.h"

namespace missions_test {

// Multiplier steps [{0, 1}, {500, 2}, {1500, 3}], duration steps
// [{0, 1}, {800, 2}], 10 trophies, 2 hours.
inline nlohmann::json SmallStarCatcher() {
    return nlohmann::json::parse(R"({"Containers":{"MainTrophies":10,"StarscatcherDefaultTimer":2,"_Containers":[
        {"_StarsCatcher":1,"improvement":[{"price":0,"Improvement":1},{"price":500,"Improvement":2},{"price":1500,"Improvement":3}]},
        {"_StarsCatcher":0,"improvement":[{"price":0,"Improvement":1},{"price":800,"Improvement":2}]}]}})");
}

class MissionsTest : public economy_test::EconomyTest {
protected:
    void SetUp() override {
        _resources = std::filesystem::temp_directory_path() /
                     ("quizmap-missions-res-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(_resources);
        std::filesystem::create_directories(_resources);
        const std::filesystem::path authored = testsupport::AssetsDir() / "resources";
        for (const char* name : {"MissionsSettings.json", "ShopSetting.json", "Collections.json"})
            std::filesystem::copy_file(authored / name, _resources / name);
        WriteResource("StarsCatcherSettings", SmallStarCatcher());
        EconomyTest::SetUp();
        engine::Application::SetResourcesPath(_resources);
        persistence::Misc::ResetForTests();
    }
    void TearDown() override {
        EconomyTest::TearDown();
        std::filesystem::remove_all(_resources);
    }
    void WriteResource(const std::string& name, const nlohmann::json& value) {
        std::ofstream(_resources / (name + ".json")) << value.dump();
        persistence::Misc::ResetForTests();
    }

    static missions::MissionsController& Missions() { return *missions::MissionsController::Instance(); }
    // The mission in `slot`.
    static missions::IMission& Slot(std::size_t slot) { return *Missions().GetCurrentMission().at(slot); }

    // A finished match as the finish dialog reports it.
    static persistence::QuizCompleteData Match(bool won, int wrong = 0) {
        persistence::QuizCompleteData d;
        d.isWin = won;
        d.currentPlace = won ? 1 : 3;
        d.WrongAnswer = wrong;
        d.currentQuestion = 8;
        d.correctAnswer = 5;
        return d;
    }

private:
    std::filesystem::path _resources;
};

}  // namespace missions_test
