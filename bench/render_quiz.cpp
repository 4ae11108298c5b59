// Frame time of the quiz screen in the window with SDL's software renderer
// (dummy video, no display): "Game:Quiz" with a question, four answers (one
// shown right, one wrong), five seats with their pictures and error marks,
// the time bar half full and the counters, stepped and drawn and presented
// once per iteration. Arguments: the window's pixel size (540 x 960, and a
// high-DPI 1080 x 1920).
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchWindow.h"

#include "core/SingletonRegistry.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/TextLabel.h"
#include "render/GameWindow.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"
#include "ui/WindowController.h"

namespace {

void SetText(ui::UIWindow& quiz, const std::string& id, const std::string& text) {
    if (engine::TextLabel* label = quiz.GetTextByName(id)) label->text = text;
}

void ShowWidget(ui::UIWindow& quiz, const std::string& id, const std::string& state) {
    if (ui::UIWidget* widget = quiz.GetWidgetById(id)) widget->Show(state, false);
}

// A question in the middle of its time, after the player's wrong answer.
void FillQuiz(ui::UIWindow& quiz) {
    quiz.Show("visible", false);
    quiz.AnimationEnded();
    SetText(quiz, "Text:Quiz:Question:Active", "Which planet is known as the Red Planet?");
    SetText(quiz, "Text:Quiz:Question:Previous", "What is the capital of Italy?");
    const char* answers[] = {"Venus", "Mars", "Jupiter", "Saturn"};
    for (int k = 1; k <= 4; ++k) SetText(quiz, "Text:Quiz:Answer:" + std::to_string(k), answers[k - 1]);
    ShowWidget(quiz, "Widget:Quiz:AnswerButton:1", "wrong");
    ShowWidget(quiz, "Widget:Quiz:AnswerButton:2", "correct");
    ShowWidget(quiz, "Widget:Quiz:AnswerButton:3", "disabled");
    ShowWidget(quiz, "Widget:Quiz:AnswerButton:4", "disabled");
    ShowWidget(quiz, "Widget:Quiz:QuestionDifficulty:Active", "difficulty:3");
    ShowWidget(quiz, "Widget:Quiz:QuestionDifficulty:Previous", "difficulty:1");
    SetText(quiz, "Text:Quiz:BankCounter", "@ 7");
    SetText(quiz, "Text:Quiz:StarsCounter", "4");
    for (int i = 0; i < 5; ++i) {
        if (engine::Image* avatar = quiz.GetImageByName("Player_" + std::to_string(i) + "_Avatar"))
            avatar->sprite = i == 0 ? "avatar_00" : "bot_0" + std::to_string(i);
        ShowWidget(quiz, "Widget:Quiz:PlayerErrors:" + std::to_string(i), "error:" + std::to_string(i % 3));
        ShowWidget(quiz, "Widget:Quiz:PlayerAnimations:" + std::to_string(i), i % 2 == 0 ? "correct" : "wrong");
    }
    if (ui::UIProgressBar* bar = quiz.GetProgressBar()) bar->SetValue(0.5f);
}

void BM_QuizScreenFrame(benchmark::State& state) {
    {
        engine::Engine engine;
        std::unique_ptr<render::GameWindow> window = bench::OpenBenchWindow(state);
        if (!window) return;
        ui::WindowController* windows = ui::WindowController::Instance();
        windows->Init();
        FillQuiz(*windows->GetWindow("Game:Quiz"));
        bench::MeasureFrames(engine, *window, state);
    }
    core::SingletonRegistry::ResetForTests();
}
BENCHMARK(BM_QuizScreenFrame)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
